// The transition display text and the file names of asset paths.
#include "Runtime/Animation/Animator/Controllers/AnimationNames.h"

#include <gtest/gtest.h>

namespace
{
TEST(AnimationNames, TransitionsAndFileNames)
{
    EXPECT_EQ("Idle -> Exit", TransitionDisplayName("Idle", ""));
    EXPECT_EQ("Entry -> Exit", TransitionDisplayName("", ""));
    EXPECT_EQ("Entry -> Run", TransitionDisplayName("", "Run"));
    EXPECT_EQ("Walk -> Run", TransitionDisplayName("Walk", "Run"));

    const struct
    {
        const char* path;
        const char* name;
        const char* stem;
    } cases[] = {
        {"Assets\\Characters\\Hero.fbx", "Hero.fbx", "Hero"},
        {"Assets/Characters\\Hero.anim.fbx", "Hero.anim.fbx", "Hero.anim"},
        {"Hero", "Hero", "Hero"},
        {"Assets\\Characters\\", "", ""},
        {"Assets/", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.name, PathFileName(c.path)) << c.path;
        EXPECT_EQ(c.stem, PathFileNameWithoutExtension(c.path)) << c.path;
    }
}
} // namespace
