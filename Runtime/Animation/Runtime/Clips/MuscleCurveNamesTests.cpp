#include "Runtime/Animation/Runtime/Clips/MuscleCurveNames.h"

#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Utilities/Crc32.h"

#include <gtest/gtest.h>

#include <cstring>

namespace MuscleCurveNamesTests
{
// The 155 names, written out in index order.
const char* const kExpectedNames[kMuscleCurveCount] = {
    "MotionT.x", "MotionT.y", "MotionT.z", "MotionQ.x", "MotionQ.y", "MotionQ.z", "MotionQ.w",
    "RootT.x", "RootT.y", "RootT.z", "RootQ.x", "RootQ.y", "RootQ.z", "RootQ.w",
    "LeftFootT.x", "LeftFootT.y", "LeftFootT.z", "LeftFootQ.x", "LeftFootQ.y", "LeftFootQ.z", "LeftFootQ.w",
    "RightFootT.x", "RightFootT.y", "RightFootT.z", "RightFootQ.x", "RightFootQ.y", "RightFootQ.z", "RightFootQ.w",
    "LeftHandT.x", "LeftHandT.y", "LeftHandT.z", "LeftHandQ.x", "LeftHandQ.y", "LeftHandQ.z", "LeftHandQ.w",
    "RightHandT.x", "RightHandT.y", "RightHandT.z", "RightHandQ.x", "RightHandQ.y", "RightHandQ.z", "RightHandQ.w",
    "Spine Front-Back", "Spine Left-Right", "Spine Twist Left-Right", "Chest Front-Back", "Chest Left-Right",
    "Chest Twist Left-Right", "Neck Nod Down-Up", "Neck Tilt Left-Right", "Neck Turn Left-Right", "Head Nod Down-Up",
    "Head Tilt Left-Right", "Head Turn Left-Right", "Left Eye Down-Up",
    "Left Eye In-Out", "Right Eye Down-Up", "Right Eye In-Out", "Jaw Close", "Jaw Left-Right",
    "Left Upper Leg Front-Back", "Left Upper Leg In-Out", "Left Upper Leg Twist In-Out", "Left Lower Leg Stretch",
    "Left Lower Leg Twist In-Out", "Left Foot Up-Down", "Left Foot Twist In-Out", "Left Toes Up-Down",
    "Right Upper Leg Front-Back", "Right Upper Leg In-Out", "Right Upper Leg Twist In-Out", "Right Lower Leg Stretch",
    "Right Lower Leg Twist In-Out", "Right Foot Up-Down", "Right Foot Twist In-Out", "Right Toes Up-Down",
    "Left Shoulder Down-Up", "Left Shoulder Front-Back", "Left Arm Down-Up", "Left Arm Front-Back",
    "Left Arm Twist In-Out",
    "Left Forearm Stretch", "Left Forearm Twist In-Out", "Left Hand Down-Up", "Left Hand In-Out",
    "Right Shoulder Down-Up", "Right Shoulder Front-Back", "Right Arm Down-Up", "Right Arm Front-Back",
    "Right Arm Twist In-Out", "Right Forearm Stretch", "Right Forearm Twist In-Out", "Right Hand Down-Up",
    "Right Hand In-Out",
    "LeftHand.Thumb.1 Stretched", "LeftHand.Thumb.Spread", "LeftHand.Thumb.2 Stretched", "LeftHand.Thumb.3 Stretched",
    "LeftHand.Index.1 Stretched", "LeftHand.Index.Spread", "LeftHand.Index.2 Stretched", "LeftHand.Index.3 Stretched",
    "LeftHand.Middle.1 Stretched", "LeftHand.Middle.Spread", "LeftHand.Middle.2 Stretched",
    "LeftHand.Middle.3 Stretched",
    "LeftHand.Ring.1 Stretched", "LeftHand.Ring.Spread", "LeftHand.Ring.2 Stretched", "LeftHand.Ring.3 Stretched",
    "LeftHand.Little.1 Stretched", "LeftHand.Little.Spread", "LeftHand.Little.2 Stretched",
    "LeftHand.Little.3 Stretched",
    "RightHand.Thumb.1 Stretched", "RightHand.Thumb.Spread", "RightHand.Thumb.2 Stretched",
    "RightHand.Thumb.3 Stretched",
    "RightHand.Index.1 Stretched", "RightHand.Index.Spread", "RightHand.Index.2 Stretched",
    "RightHand.Index.3 Stretched",
    "RightHand.Middle.1 Stretched", "RightHand.Middle.Spread", "RightHand.Middle.2 Stretched",
    "RightHand.Middle.3 Stretched",
    "RightHand.Ring.1 Stretched", "RightHand.Ring.Spread", "RightHand.Ring.2 Stretched", "RightHand.Ring.3 Stretched",
    "RightHand.Little.1 Stretched", "RightHand.Little.Spread", "RightHand.Little.2 Stretched",
    "RightHand.Little.3 Stretched",
    "SpineTDOF.x", "SpineTDOF.y", "SpineTDOF.z", "ChestTDOF.x", "ChestTDOF.y", "ChestTDOF.z",
    "NeckTDOF.x", "NeckTDOF.y", "NeckTDOF.z", "LeftUpperLegTDOF.x", "LeftUpperLegTDOF.y", "LeftUpperLegTDOF.z",
    "RightUpperLegTDOF.x", "RightUpperLegTDOF.y", "RightUpperLegTDOF.z", "LeftShoulderTDOF.x", "LeftShoulderTDOF.y",
    "LeftShoulderTDOF.z", "RightShoulderTDOF.x", "RightShoulderTDOF.y", "RightShoulderTDOF.z",
};

// The reflected CRC-32 bit by bit, apart from the shared table.
uint32_t BitwiseCrc32(const char* text)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
    {
        crc ^= *p;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

class MuscleCurveNames : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        BuildCrcTable();
        BuildMuscleCurveNameTable();
    }
};

TEST_F(MuscleCurveNames, NameSlotsHoldTheExactNames)
{
    for (int32_t i = 0; i < kMuscleCurveCount; ++i)
    {
        const char* slot = GetMuscleCurveName(i);
        ASSERT_STREQ(kExpectedNames[i], slot) << i;
        // Each name is followed by zeros to the slot's end.
        for (size_t b = strlen(slot); b < size_t(kMuscleCurveNameSize); ++b)
            ASSERT_EQ(0, slot[b]) << i;
    }
    EXPECT_EQ(GetMuscleCurveName(0) + kMuscleCurveNameSize, GetMuscleCurveName(1));
}

TEST_F(MuscleCurveNames, FindsIndicesByTheCrcOfTheirNames)
{
    const struct
    {
        const char* name;
        int32_t index;
    } cases[] = {{"MotionT.x", 0}, {"RootQ.w", 13}, {"LeftHand.Thumb.Spread", 95}, {"RightShoulderTDOF.z", 154},
                 {"Jaw Close", 58}, {"RightHandQ.w", 41}};
    for (const auto& c : cases)
        EXPECT_EQ(c.index, FindMuscleCurveIndex(BitwiseCrc32(c.name))) << c.name;
    // Every curve is found under its own name: no two names share a key.
    for (int32_t i = 0; i < kMuscleCurveCount; ++i)
        EXPECT_EQ(i, FindMuscleCurveIndex(BitwiseCrc32(kExpectedNames[i]))) << kExpectedNames[i];
    EXPECT_EQ(-1, FindMuscleCurveIndex(BitwiseCrc32("RootQ.v")));
    EXPECT_EQ(-1, FindMuscleCurveIndex(BitwiseCrc32("rootq.w")));
}

TEST_F(MuscleCurveNames, CurveValuesReadTheirPartOfThePoseAndMotion)
{
    HumanPose pose;
    ResetHumanPose(pose);
    pose.m_RootX.t = float3(1.0f, 2.0f, 3.0f);
    pose.m_GoalArray[kLeftFootGoal].m_X.q = float4{0.25f, 0.5f, 0.75f, 1.0f};
    pose.m_GoalArray[kRightHandGoal].m_X.q.w = 0.625f;
    pose.m_DoFArray[2] = -0.5f;
    pose.m_LeftHandPose.m_DoFArray[19] = 0.125f;
    pose.m_RightHandPose.m_DoFArray[0] = 0.375f;
    pose.m_TDoFArray[kRightShoulderTDoF] = float3(7.0f, 8.0f, 9.0f);
    xform motion = IdentityXform();
    motion.t = float3(-1.0f, -2.0f, -3.0f);

    const struct
    {
        int32_t index;
        float value;
    } cases[] = {{-1, 0.0f},   {0, -1.0f},    {2, -3.0f},  {6, 1.0f},     {7, 1.0f},      {9, 3.0f},
                 {13, 1.0f},   {17, 0.25f},   {20, 1.0f},  {41, 0.625f},  {44, -0.5f},    {113, 0.125f},
                 {114, 0.375f}, {152, 7.0f},  {154, 9.0f}, {155, 0.0f},   {1000, 0.0f}};
    for (const auto& c : cases)
        EXPECT_EQ(c.value, GetMuscleCurveValue(pose, motion, c.index)) << c.index;

    EXPECT_EQ(0.0f, GetXformComponent(motion, 7));
    EXPECT_EQ(-2.0f, GetFloat3Component(motion.t, 1));
    EXPECT_EQ(0.0f, GetFloat3Component(motion.t, 3));
    EXPECT_EQ(6, GetGoalCurveComponent(41));
    EXPECT_EQ(0, GetGoalCurveComponent(14));
    EXPECT_EQ(-1, GetGoalCurveComponent(42));
}

TEST_F(MuscleCurveNames, MaskCoversEachCurveThroughItsPartsBit)
{
    const HumanPoseMask empty = {0, 0, 0};
    EXPECT_TRUE(IsMuscleCurveInMask(empty, 3));
    EXPECT_FALSE(IsMuscleCurveInMask(empty, 7));
    // index, the bit that alone admits it; muscles 30 and 31 and the translation offsets 4 and 5
    // sit on either side of a word's end.
    const struct
    {
        int32_t index;
        uint32_t bit;
    } cases[] = {{7, 0},   {13, 0},   {14, 53},  {20, 53},  {21, 54},  {41, 56},  {42, 1},   {72, 31},  {73, 32},
                 {93, 52}, {94, 57},  {100, 57}, {114, 58}, {134, 59}, {140, 61}, {146, 63}, {149, 64}, {154, 65}};
    for (const auto& c : cases)
    {
        HumanPoseMask mask = {0, 0, 0};
        (c.bit < 32 ? mask.word0 : (c.bit < 64 ? mask.word1 : mask.word2)) = 1u << (c.bit % 32);
        EXPECT_TRUE(IsMuscleCurveInMask(mask, c.index)) << c.index;
        HumanPoseMask all;
        InitFullHumanPoseMask(all);
        (c.bit < 32 ? all.word0 : (c.bit < 64 ? all.word1 : all.word2)) &= ~(1u << (c.bit % 32));
        EXPECT_FALSE(IsMuscleCurveInMask(all, c.index)) << c.index;
    }
    HumanPoseMask full;
    InitFullHumanPoseMask(full);
    EXPECT_FALSE(IsMuscleCurveInMask(full, 155));
    EXPECT_FALSE(IsMuscleCurveInMask(full, -1));
}
}
