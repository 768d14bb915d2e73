#include "Runtime/Audio/Core/Sound/SoundLists.h"

#include <gtest/gtest.h>

namespace
{
struct Listed
{
    int value = 0;
    SoundListNode<Listed> node{this};
};

// A list dropped wholesale (its owner going away) must leave no node pointing into it: each node
// then reads as in no list and can join another one.
TEST(SoundList, UnlinkingAllLeavesEveryNodeFreeToJoinAnotherList)
{
    Listed items[3];
    SoundList<Listed> first;
    for (Listed& item : items)
        first.Append(item.node);
    ASSERT_EQ(3, first.Count());

    first.UnlinkAll();
    EXPECT_TRUE(first.IsEmpty());
    EXPECT_EQ(0, first.Count());
    for (const Listed& item : items)
    {
        EXPECT_FALSE(item.node.IsInList());
        EXPECT_EQ(nullptr, item.node.next);
    }

    SoundList<Listed> second;
    second.Append(items[1].node);
    EXPECT_EQ(1, second.Count());
    EXPECT_FALSE(first.Contains(items[1].node));
    // The emptied list takes nodes again.
    first.Append(items[0].node);
    EXPECT_EQ(1, first.Count());
    EXPECT_EQ(&items[0], first.First());
    first.UnlinkAll();
    second.UnlinkAll();
}
} // namespace
