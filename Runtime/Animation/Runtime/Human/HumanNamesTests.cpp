#include "Runtime/Animation/Runtime/Human/HumanNames.h"

#include "Runtime/Animation/Runtime/Constants/Human.h"
#include "Runtime/Animation/Runtime/Human/HumanBones.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace HumanNamesTests
{
TEST(HumanNames, NamesStandAsStoredAndAreDistinct)
{
    EXPECT_STREQ("Hips", GetHumanBoneName(kHips));
    EXPECT_STREQ("Chest", GetHumanBoneName(kChest));
    EXPECT_STREQ("Jaw", GetHumanBoneName(kJaw));
    EXPECT_STREQ("Spine Front-Back", GetMuscleName(0));
    EXPECT_STREQ("Left Lower Leg Stretch", GetMuscleName(21));
    EXPECT_STREQ("Right Hand In-Out", GetMuscleName(51));
    EXPECT_STREQ("Little", GetFingerName(kLittle));
    EXPECT_STREQ("Intermediate", GetPhalanxName(kIntermediate));
    EXPECT_STREQ("2 Stretched", GetFingerMuscleName(kFingerStretched2));
    std::set<std::string> names;
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
        names.insert(GetHumanBoneName(bone));
    for (int32_t muscle = 0; muscle < kHumanMuscleCount; ++muscle)
        names.insert(GetMuscleName(muscle));
    EXPECT_EQ(size_t(kHumanBoneCount + kHumanMuscleCount), names.size());
}

TEST(HumanNames, EveryMuscleMapsBackThroughItsBoneAndAxis)
{
    for (int32_t muscle = 0; muscle < kHumanMuscleCount; ++muscle)
    {
        const int32_t bone = GetBoneFromMuscle(muscle);
        ASSERT_GE(bone, 0) << muscle;
        EXPECT_EQ(muscle, GetMuscleFromBone(bone, GetMuscleAxis(muscle))) << muscle;
        // A muscle's name begins with its bone's words.
        const std::string boneName = GetHumanBoneName(bone);
        const std::string first = boneName.substr(0, boneName.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 1));
        EXPECT_EQ(0u, std::string(GetMuscleName(muscle)).find(first)) << GetMuscleName(muscle);
    }
    // Each bone's muscles are as many as its axes carry.
    int32_t mapped = 0;
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
        for (int32_t axis = 0; axis < 3; ++axis)
            mapped += GetMuscleFromBone(bone, axis) >= 0 ? 1 : 0;
    EXPECT_EQ(kHumanMuscleCount, mapped);
}

TEST(HumanNames, LookupsOutsideTheirTables)
{
    struct Case
    {
        const char* what;
        int32_t actual;
        int32_t expected;
    };
    const Case cases[] = {
        {"hips have no muscle", GetMuscleFromBone(kHips, 0), -1},
        {"hips y", GetMuscleFromBone(kHips, 1), -1},
        {"hips z", GetMuscleFromBone(kHips, 2), -1},
        {"left toes z", GetMuscleFromBone(kLeftToes, 2), 25},
        {"right eye y", GetMuscleFromBone(kRightEye, 1), 15},
        {"lower leg has no y", GetMuscleFromBone(kLeftLowerLeg, 1), -1},
        {"axis 3", GetMuscleFromBone(kSpine, 3), -1},
        {"axis -1 taken unsigned", GetMuscleFromBone(kSpine, -1), -1},
        {"bone 24", GetMuscleFromBone(24, 0), -1},
        {"muscle 52", GetBoneFromMuscle(52), -1},
        {"muscle -1", GetBoneFromMuscle(-1), -1},
        {"required -1 taken unsigned", IsHumanBoneRequired(-1), 0},
        {"required 24", IsHumanBoneRequired(24), 0},
        {"head required", IsHumanBoneRequired(kHead), 1},
        {"chest optional", IsHumanBoneRequired(kChest), 0},
        {"offset 0 bone", GetTDoFBone(0), kSpine},
        {"offset 2 parent", GetTDoFParentBone(2), kChest},
        {"offset 6 bone", GetTDoFBone(6), kRightShoulder},
        {"offset 6 parent", GetTDoFParentBone(6), kChest},
        {"offset 7", GetTDoFBone(7), -1},
        {"offset -1 parent", GetTDoFParentBone(-1), -1},
        {"index intermediate z", GetFingerMuscleFromBone(kIndex * 3 + kIntermediate, 2), 6},
        {"thumb proximal x", GetFingerMuscleFromBone(0, 0), -1},
        {"thumb proximal y is the spread", GetFingerMuscleFromBone(0, 1), 1},
        {"little distal z", GetFingerMuscleFromBone(14, 2), 19},
        {"ring spread", GetFingerBoneFromMuscle(kRing * 4 + kFingerSpread), kRing * 3 + kProximal},
        {"ring 3 stretched", GetFingerBoneFromMuscle(kRing * 4 + kFingerStretched3), kRing * 3 + kDistal},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.actual) << c.what;
    int32_t required = 0;
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        required += IsHumanBoneRequired(bone);
        EXPECT_EQ(IsRequiredHumanBone(bone), IsHumanBoneRequired(bone) == 1) << bone;
    }
    EXPECT_EQ(15, required);
    // Finger muscles and finger bones map onto each other.
    for (int32_t m = 0; m < 20; ++m)
    {
        const int32_t bone = GetFingerBoneFromMuscle(m);
        bool found = false;
        for (int32_t axis = 0; axis < 3; ++axis)
            found = found || GetFingerMuscleFromBone(bone, axis) == m;
        EXPECT_TRUE(found) << m;
    }
}

TEST(HumanNames, TemplatesHoldTheirRows)
{
    const AxesTemplate& leg = GetHumanBoneAxesTemplate(kRightUpperLeg);
    EXPECT_EQ(-0.268f, leg.m_PreRotation.x);
    EXPECT_EQ(1.0f, leg.m_PreRotation.w);
    EXPECT_EQ(-90.0f, leg.m_Minimum.z);
    EXPECT_EQ(50.0f, leg.m_Maximum.z);
    EXPECT_EQ(-1.0f, leg.m_Sign.x);
    EXPECT_EQ(-1.0f, leg.m_Sign.y);
    EXPECT_EQ(1u, leg.m_Type);
    EXPECT_EQ(0, leg.m_AxisRule);
    EXPECT_EQ(-2, GetHumanBoneAxesTemplate(kLeftFoot).m_AxisRule);
    EXPECT_EQ(2, GetHumanBoneAxesTemplate(kHead).m_AxisRule);
    EXPECT_EQ(3, GetHumanBoneAxesTemplate(kJaw).m_AxisRule);
    EXPECT_EQ(0.09f, GetHumanBoneAxesTemplate(kJaw).m_PreRotation.x);
    EXPECT_EQ(-0.364f, GetHumanBoneAxesTemplate(kRightUpperArm).m_PreRotation.z);
    EXPECT_EQ(15.0f, GetHumanBoneAxesTemplate(kRightEye).m_Maximum.z);
    EXPECT_EQ(-1.0f, GetHumanBoneAxesTemplate(kRightEye).m_Sign.y);
    const AxesTemplate& middle = GetFingerBoneAxesTemplate(kMiddle * 3 + kProximal);
    EXPECT_EQ(7.5f, middle.m_Maximum.y);
    EXPECT_EQ(0.04f, middle.m_PreRotation.y);
    EXPECT_EQ(-1.0f, middle.m_Sign.w);
    EXPECT_EQ(35.0f, GetFingerBoneAxesTemplate(kThumb * 3 + kDistal).m_Maximum.z);
    EXPECT_EQ(1.0f, GetFingerBoneAxesTemplate(kLittle * 3 + kProximal).m_Sign.y);
    // Every template's pre-rotation has w 1 and its limits bracket 0.
    for (int32_t bone = 0; bone < kHumanBoneCount + kHandBoneCount; ++bone)
    {
        const AxesTemplate& t = bone < kHumanBoneCount ? GetHumanBoneAxesTemplate(bone) : GetFingerBoneAxesTemplate(bone - kHumanBoneCount);
        EXPECT_EQ(1.0f, t.m_PreRotation.w) << bone;
        EXPECT_LE(t.m_Minimum.x, 0.0f);
        EXPECT_GE(t.m_Maximum.z, 0.0f);
    }
}

TEST(HumanNames, ClearHandBoneIndicesMarksEveryFingerBoneAbsent)
{
    Hand hand;
    for (int32_t i = 0; i < kHandBoneCount; ++i)
        hand.m_HandBoneIndex[i] = i + 3;
    ClearHandBoneIndices(hand);
    for (int32_t index : hand.m_HandBoneIndex)
        EXPECT_EQ(-1, index);
}
}
