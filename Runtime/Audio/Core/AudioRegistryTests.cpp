#include "Runtime/Audio/Core/AudioRegistry.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct Registered
{
    int value = 0;
    AudioRegistryNode<Registered> node;
};

std::vector<int> Walk(AudioRegistry<Registered>& registry)
{
    std::vector<int> values;
    registry.ForEach([&values](Registered& owner) { values.push_back(owner.value); });
    return values;
}

// A registry cleared as the manager goes away must leave no object pointing into it: each then
// reads as unregistered and can register again.
TEST(AudioRegistry, ClearingLeavesEveryObjectUnlinkedAndFreeToRegisterAgain)
{
    Registered objects[3];
    AudioRegistry<Registered> registry;
    for (int i = 0; i < 3; ++i)
    {
        objects[i].value = i + 1;
        objects[i].node.owner = &objects[i];
        registry.Insert(objects[i].node);
    }
    ASSERT_EQ(std::vector<int>({1, 2, 3}), Walk(registry));

    registry.Clear();
    EXPECT_TRUE(registry.IsEmpty());
    EXPECT_TRUE(Walk(registry).empty());
    for (const Registered& object : objects)
    {
        EXPECT_FALSE(object.node.IsLinked());
        EXPECT_EQ(nullptr, object.node.previous);
    }

    registry.Insert(objects[2].node);
    registry.Insert(objects[0].node);
    EXPECT_EQ(std::vector<int>({3, 1}), Walk(registry));
    registry.Clear();
}
} // namespace
