#include "Runtime/Modules/Hooks/AnimationBindingInterface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Text fits when it and its terminator fit: at one character below the capacity it is copied whole,
// at the capacity it is refused and the output emptied. Empty or missing text is no answer either.
TEST(CopyBindingText, TextIsCopiedWholeOnlyWhenItAndItsEndFit)
{
    const struct
    {
        const char* text;
        uint32_t capacity;
        bool copied;
    } cases[] = {
        {"abc", 8, true}, {"abcd", 5, true}, {"abcde", 5, false}, {"abcdef", 5, false},
        {"x", 2, true},   {"x", 1, false},   {"", 4, false},       {nullptr, 4, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.text != nullptr ? c.text : "(null)") << " in " << c.capacity);
        char out[16];
        memset(out, '#', sizeof(out));
        EXPECT_EQ(c.copied, CopyBindingText(c.text, out, c.capacity));
        if (c.copied)
        {
            EXPECT_EQ(std::string(c.text), std::string(out));
            EXPECT_EQ('#', out[strlen(c.text) + 1]);
        }
        else
        {
            EXPECT_EQ('\0', out[0]);
            EXPECT_EQ('#', out[1]);
        }
    }
}

TEST(CopyBindingText, NoOutputOrNoRoomLeavesTheOutputUntouched)
{
    char out[4] = {'#', '#', '#', '#'};
    EXPECT_FALSE(CopyBindingText("abc", out, 0));
    EXPECT_EQ('#', out[0]);
    EXPECT_FALSE(CopyBindingText("abc", nullptr, 4));
}
}
