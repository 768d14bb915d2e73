// The combined human numbering: muscle and bone maps across body and both hands, parents, required
// bones, default ranges, built hand names and the module's name lists.
#include "Runtime/Animation/Animator/Avatar/HumanTrait.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
TEST(HumanTraitTest, MusclesBonesAndParentsMapAcrossBodyAndHands)
{
    struct Case
    {
        const char* what;
        int32_t actual;
        int32_t expected;
    };
    const Case cases[] = {
        {"LeftHand twist has no muscle", HumanTrait::MuscleFromBone(17, 0), -1},
        {"LeftUpperLeg z", HumanTrait::MuscleFromBone(1, 2), 18},
        {"LeftUpperLeg x", HumanTrait::MuscleFromBone(1, 0), 20},
        {"Left Thumb Proximal z", HumanTrait::MuscleFromBone(24, 2), 52},
        {"Left Thumb Proximal y", HumanTrait::MuscleFromBone(24, 1), 53},
        {"Left Thumb Proximal x", HumanTrait::MuscleFromBone(24, 0), -1},
        {"Right Thumb Proximal z", HumanTrait::MuscleFromBone(39, 2), 72},
        {"Right Little Distal z", HumanTrait::MuscleFromBone(53, 2), 91},
        {"dof 3", HumanTrait::MuscleFromBone(24, 3), -1},
        {"body dof -1", HumanTrait::MuscleFromBone(1, -1), -1},
        {"bone 54", HumanTrait::MuscleFromBone(54, 2), -1},
        {"bone -1", HumanTrait::MuscleFromBone(-1, 2), -1},
        {"muscle 18", HumanTrait::BoneFromMuscle(18), 1},
        {"muscle 51", HumanTrait::BoneFromMuscle(51), 18},
        {"muscle 52", HumanTrait::BoneFromMuscle(52), 24},
        {"muscle 53", HumanTrait::BoneFromMuscle(53), 24},
        {"muscle 54", HumanTrait::BoneFromMuscle(54), 25},
        {"muscle 71", HumanTrait::BoneFromMuscle(71), 38},
        {"muscle 72", HumanTrait::BoneFromMuscle(72), 39},
        {"muscle 91", HumanTrait::BoneFromMuscle(91), 53},
        {"muscle 92", HumanTrait::BoneFromMuscle(92), -1},
        {"muscle -1", HumanTrait::BoneFromMuscle(-1), -1},
        {"parent of Hips", HumanTrait::GetParentBone(0), -1},
        {"parent of LeftShoulder", HumanTrait::GetParentBone(11), 8},
        {"parent of LeftUpperArm", HumanTrait::GetParentBone(13), 11},
        {"parent of Jaw", HumanTrait::GetParentBone(23), 10},
        {"parent of Left Thumb Proximal", HumanTrait::GetParentBone(24), 17},
        {"parent of Left Thumb Intermediate", HumanTrait::GetParentBone(25), 24},
        {"parent of Left Little Proximal", HumanTrait::GetParentBone(36), 17},
        {"parent of Right Thumb Proximal", HumanTrait::GetParentBone(39), 18},
        {"parent of Right Index Distal", HumanTrait::GetParentBone(44), 43},
        {"parent of 41", HumanTrait::GetParentBone(41), 40},
        {"parent of 54", HumanTrait::GetParentBone(54), -1},
        {"parent of -1", HumanTrait::GetParentBone(-1), -1},
        {"required count", HumanTrait::RequiredBoneCount(), 15},
        {"Hips required", HumanTrait::RequiredBone(0) ? 1 : 0, 1},
        {"Chest optional", HumanTrait::RequiredBone(8) ? 1 : 0, 0},
        {"hand bone optional", HumanTrait::RequiredBone(24) ? 1 : 0, 0},
        {"bone -1 optional", HumanTrait::RequiredBone(-1) ? 1 : 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.actual) << c.what;
}

TEST(HumanTraitTest, EveryMuscleMapsBackToTheBoneThatListsIt)
{
    int32_t found[HumanTrait::kMuscleCount] = {};
    for (int32_t bone = 0; bone < HumanTrait::kBoneCount; ++bone)
    {
        for (int32_t dof = 0; dof < 3; ++dof)
        {
            const int32_t muscle = HumanTrait::MuscleFromBone(bone, dof);
            if (muscle < 0)
                continue;
            ASSERT_LT(muscle, HumanTrait::kMuscleCount);
            ++found[muscle];
            EXPECT_EQ(bone, HumanTrait::BoneFromMuscle(muscle)) << "muscle " << muscle;
        }
    }
    for (int32_t muscle = 0; muscle < HumanTrait::kMuscleCount; ++muscle)
        EXPECT_EQ(1, found[muscle]) << "muscle " << muscle << " is on exactly one axis";
}

TEST(HumanTraitTest, DefaultRangesComeFromTheMusclesOwnAxis)
{
    struct Case
    {
        int32_t muscle;
        float min;
        float max;
    };
    const Case cases[] = {
        {18, -90.0f, 50.0f},   // LeftUpperLeg z
        {19, -60.0f, 60.0f},   // LeftUpperLeg y
        {34, -15.0f, 30.0f},   // LeftShoulder z
        {12, -10.0f, 15.0f},   // LeftEye z
        {52, -20.0f, 20.0f},   // Left Thumb 1 Stretched
        {53, -25.0f, 25.0f},   // Left Thumb Spread
        {54, -40.0f, 35.0f},   // Left Thumb 2 Stretched
        {61, -7.5f, 7.5f},     // Left Middle Spread
        {72, -20.0f, 20.0f},   // Right Thumb 1 Stretched
        {91, -45.0f, 45.0f},   // Right Little 3 Stretched
        {-1, 0.0f, 0.0f},
        {92, 0.0f, 0.0f},
        {200, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.min, HumanTrait::GetMuscleDefaultMin(c.muscle)) << "muscle " << c.muscle;
        EXPECT_EQ(c.max, HumanTrait::GetMuscleDefaultMax(c.muscle)) << "muscle " << c.muscle;
    }
}

TEST(HumanTraitTest, HandNamesAreBuiltFromSideFingerAndPart)
{
    EXPECT_EQ("Left Thumb Proximal", HumanTrait::HandBoneName(0, true));
    EXPECT_EQ("Right Little Distal", HumanTrait::HandBoneName(14, false));
    EXPECT_EQ("Left Index Intermediate", HumanTrait::LeftHandBoneName(4));
    EXPECT_EQ("Left Thumb Spread", HumanTrait::LeftHandMuscleName(1));
    EXPECT_EQ("Right Ring 3 Stretched", HumanTrait::RightHandMuscleName(15));
    EXPECT_EQ("Left ", HumanTrait::HandBoneName(15, true));
    EXPECT_EQ("Right ", HumanTrait::HandMuscleName(20, false));
    EXPECT_EQ("Jaw", HumanTrait::BoneNameString(23));
    EXPECT_EQ("Right Hand In-Out", HumanTrait::MuscleNameString(51));
}

TEST(HumanTraitTest, NameListsHoldEveryNameInIdOrderWhileTheModuleRuns)
{
    HumanTrait::CleanupNameLists();
    EXPECT_TRUE(HumanTrait::GetBoneNameListEntry(0).empty());

    HumanTrait::InitializeNameLists();
    struct Case
    {
        std::string_view actual;
        const char* expected;
    };
    const Case cases[] = {
        {HumanTrait::GetBoneNameListEntry(0), "Hips"},
        {HumanTrait::GetBoneNameListEntry(23), "Jaw"},
        {HumanTrait::GetBoneNameListEntry(24), "Left Thumb Proximal"},
        {HumanTrait::GetBoneNameListEntry(38), "Left Little Distal"},
        {HumanTrait::GetBoneNameListEntry(39), "Right Thumb Proximal"},
        {HumanTrait::GetBoneNameListEntry(53), "Right Little Distal"},
        {HumanTrait::GetBoneNameListEntry(54), ""},
        {HumanTrait::GetMuscleNameListEntry(0), "Spine Front-Back"},
        {HumanTrait::GetMuscleNameListEntry(51), "Right Hand In-Out"},
        {HumanTrait::GetMuscleNameListEntry(52), "Left Thumb 1 Stretched"},
        {HumanTrait::GetMuscleNameListEntry(53), "Left Thumb Spread"},
        {HumanTrait::GetMuscleNameListEntry(72), "Right Thumb 1 Stretched"},
        {HumanTrait::GetMuscleNameListEntry(91), "Right Little 3 Stretched"},
        {HumanTrait::GetMuscleNameListEntry(-1), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string_view(c.expected), c.actual);

    // Each name in a list is distinct, so name lookups over them are unambiguous.
    for (int32_t a = 0; a < HumanTrait::kBoneCount; ++a)
        for (int32_t b = a + 1; b < HumanTrait::kBoneCount; ++b)
            EXPECT_NE(HumanTrait::GetBoneNameListEntry(a), HumanTrait::GetBoneNameListEntry(b));
    for (int32_t a = 0; a < HumanTrait::kMuscleCount; ++a)
        for (int32_t b = a + 1; b < HumanTrait::kMuscleCount; ++b)
            EXPECT_NE(HumanTrait::GetMuscleNameListEntry(a), HumanTrait::GetMuscleNameListEntry(b));

    HumanTrait::CleanupNameLists();
    EXPECT_TRUE(HumanTrait::GetMuscleNameListEntry(0).empty());
}
} // namespace
