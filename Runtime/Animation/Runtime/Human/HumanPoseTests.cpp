#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Animation/Runtime/Math/Testing/VectorTestSupport.h"

#include "Runtime/Animation/Runtime/Constants/Human.h"
#include "Runtime/Animation/Runtime/Constants/Skeleton.h"
#include "Runtime/Animation/Runtime/Math/SkeletonPose.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"
#include "Runtime/Serialize/BlobArray.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// A pose whose every field has a value of its own.
void FillPose(HumanPose& pose, float base)
{
    pose.m_RootX.t = float3(base, base + 1.0f, base + 2.0f);
    pose.m_RootX.q = float4{0.0f, 0.6f, 0.0f, 0.8f};
    pose.m_LookAtPosition = float3(base * 2.0f, 0.0f, 1.0f);
    pose.m_LookAtWeight = float4{0.1f, 0.2f, 0.3f, 0.4f};
    for (int32_t goal = 0; goal < kGoalCount; ++goal)
    {
        pose.m_GoalArray[goal].m_X.t = float3(base + float(goal), 0.0f, 0.0f);
        pose.m_GoalArray[goal].m_WeightT = 0.5f + base;
        pose.m_GoalArray[goal].m_WeightR = 0.25f;
        pose.m_GoalArray[goal].m_HintT = float3(1.0f, base, 2.0f);
        pose.m_GoalArray[goal].m_HintWeightT = 0.75f;
    }
    for (HandPose* hand : {&pose.m_LeftHandPose, &pose.m_RightHandPose})
    {
        hand->m_GrabX.t = float3(base, base, base);
        for (int32_t i = 0; i < kHandMuscleCount; ++i)
            hand->m_DoFArray[i] = base + 0.01f * float(i);
        hand->m_Override = 0.5f;
        hand->m_CloseOpen = 0.25f;
        hand->m_InOut = -0.25f;
        hand->m_Grab = 1.0f;
    }
    for (int32_t i = 0; i < kHumanMuscleCount; ++i)
        pose.m_DoFArray[i] = base - 0.02f * float(i);
    for (int32_t i = 0; i < kTranslationOffsetCount; ++i)
        pose.m_TDoFArray[i] = float3(base, float(i), 0.5f);
}

bool IsIdentity(const xform& x)
{
    return x.t.x == 0.0f && x.t.y == 0.0f && x.t.z == 0.0f && x.q.x == 0.0f && x.q.w == 1.0f && x.s.x == 1.0f &&
           x.s.y == 1.0f && x.s.z == 1.0f;
}

TEST(HumanPose, ResetGivesNeutralRecords)
{
    HumanPose pose;
    FillPose(pose, 3.0f);
    ResetHumanPose(pose);
    EXPECT_TRUE(IsIdentity(pose.m_RootX));
    EXPECT_EQ(0.0f, pose.m_LookAtPosition.x);
    EXPECT_EQ(0.0f, pose.m_LookAtWeight.w);
    for (const HumanGoal& goal : pose.m_GoalArray)
    {
        EXPECT_TRUE(IsIdentity(goal.m_X));
        EXPECT_EQ(0.0f, goal.m_WeightT);
        EXPECT_EQ(0.0f, goal.m_WeightR);
        EXPECT_EQ(0.0f, goal.m_HintT.y);
        EXPECT_EQ(0.0f, goal.m_HintWeightT);
    }
    EXPECT_TRUE(IsIdentity(pose.m_RightHandPose.m_GrabX));
    EXPECT_EQ(0.0f, pose.m_RightHandPose.m_DoFArray[19]);
    for (const HandPose* hand : {&pose.m_LeftHandPose, &pose.m_RightHandPose})
    {
        EXPECT_TRUE(IsIdentity(hand->m_GrabX));
        EXPECT_EQ(0.0f, hand->m_Override);
        EXPECT_EQ(0.0f, hand->m_CloseOpen);
        EXPECT_EQ(0.0f, hand->m_InOut);
        EXPECT_EQ(0.0f, hand->m_Grab);
    }
    EXPECT_EQ(0.0f, pose.m_DoFArray[51]);
    EXPECT_EQ(0.0f, pose.m_TDoFArray[6].x);
}

TEST(HumanPose, MuscleResetLeavesLookAtWeightsAndHandControls)
{
    HumanPose pose;
    FillPose(pose, 3.0f);
    ResetHumanPoseMuscles(pose);
    EXPECT_TRUE(IsIdentity(pose.m_RootX));
    EXPECT_TRUE(IsIdentity(pose.m_GoalArray[2].m_X));
    EXPECT_EQ(0.0f, pose.m_DoFArray[10]);
    EXPECT_EQ(0.0f, pose.m_LeftHandPose.m_DoFArray[3]);
    EXPECT_EQ(0.0f, pose.m_TDoFArray[3].y);
    EXPECT_EQ(6.0f, pose.m_LookAtPosition.x);
    EXPECT_EQ(3.5f, pose.m_GoalArray[1].m_WeightT);
    EXPECT_EQ(0.5f, pose.m_LeftHandPose.m_Override);
    EXPECT_EQ(3.0f, pose.m_LeftHandPose.m_GrabX.t.x);
}

TEST(HumanPose, CopyNeverTakesLookAtWeightsOrHandControls)
{
    HumanPose src, dst;
    FillPose(src, 3.0f);
    for (bool musclesOnly : {false, true})
    {
        FillPose(dst, 1.0f);
        CopyHumanPose(dst, src, musclesOnly);
        EXPECT_EQ(musclesOnly ? 1.0f : 3.0f, dst.m_RootX.t.x);
        EXPECT_EQ(musclesOnly ? 2.0f : 4.0f, dst.m_GoalArray[1].m_X.t.x);
        EXPECT_EQ(src.m_DoFArray[7], dst.m_DoFArray[7]);
        EXPECT_EQ(src.m_RightHandPose.m_DoFArray[5], dst.m_RightHandPose.m_DoFArray[5]);
        EXPECT_EQ(3.0f, dst.m_TDoFArray[2].x);
        EXPECT_EQ(2.0f, dst.m_LookAtPosition.x);
        EXPECT_EQ(1.5f, dst.m_GoalArray[0].m_WeightT);
        EXPECT_EQ(1.0f, dst.m_GoalArray[0].m_HintT.y);
        EXPECT_EQ(1.0f, dst.m_LeftHandPose.m_GrabX.t.x);
    }
}

TEST(HumanPose, MaskedCopyTakesTheBitPathUnlessTheMaskIsFull)
{
    HumanPose src, dst;
    FillPose(src, 3.0f);
    // word2 = 3 but a bit of word0 clear: the per-bit path, so the left hand (bit 57) and muscle 4
    // (bit 5) become neutral.
    HumanPoseMask mask;
    InitFullHumanPoseMask(mask);
    mask.word0 &= ~(1u << 5);
    mask.word1 &= ~(1u << (kHumanPoseMaskLeftHandBit - 32));
    FillPose(dst, 1.0f);
    CopyHumanPoseMasked(dst, src, mask);
    EXPECT_EQ(0.0f, dst.m_DoFArray[4]);
    EXPECT_EQ(src.m_DoFArray[5], dst.m_DoFArray[5]);
    for (int32_t i = 0; i < kHandMuscleCount; ++i)
        EXPECT_EQ(0.0f, dst.m_LeftHandPose.m_DoFArray[i]);
    EXPECT_EQ(src.m_RightHandPose.m_DoFArray[2], dst.m_RightHandPose.m_DoFArray[2]);
    EXPECT_EQ(3.0f, dst.m_RootX.t.x);
    // Goal 2 (bit 55) and offset 6 (bit 65) cleared.
    mask.word1 &= ~(1u << (kHumanPoseMaskFirstGoalBit + kLeftHandGoal - 32));
    mask.word2 &= ~(1u << 1);
    CopyHumanPoseMasked(dst, src, mask);
    EXPECT_TRUE(IsIdentity(dst.m_GoalArray[kLeftHandGoal].m_X));
    EXPECT_EQ(src.m_GoalArray[kRightHandGoal].m_X.t.x, dst.m_GoalArray[kRightHandGoal].m_X.t.x);
    EXPECT_EQ(0.0f, dst.m_TDoFArray[6].x);
    EXPECT_EQ(3.0f, dst.m_TDoFArray[5].x);
    EXPECT_FALSE(HumanPoseMaskHasLeftFootGoal(HumanPoseMask{0, 0, 0}));
    EXPECT_TRUE(HumanPoseMaskHasRightFootGoal(mask));
    EXPECT_EQ(54u, kHumanPoseMaskFirstGoalBit + kRightFootGoal);
    EXPECT_EQ(66u, kHumanPoseMaskBitCount);
}

TEST(HumanPose, ClearingUnmaskedPartsWithFullAndEmptyMasks)
{
    HumanPose pose, expected;
    FillPose(pose, 2.0f);
    memcpy(static_cast<void*>(&expected), &pose, sizeof(pose));
    HumanPoseMask full;
    InitFullHumanPoseMask(full);
    EXPECT_EQ(3u, full.word2);
    ClearHumanPoseUnmasked(pose, full);
    EXPECT_EQ(0, memcmp(&expected, &pose, sizeof(pose)));
    ClearHumanPoseUnmasked(pose, HumanPoseMask{0, 0, 0});
    ResetHumanPoseMuscles(expected);
    EXPECT_EQ(0, memcmp(&expected, &pose, sizeof(pose)));
}

TEST(HumanPose, HandControlsOverrideTheFingerMuscles)
{
    HandPose src, dst;
    ResetHandPose(src);
    ResetHandPose(dst);
    for (int32_t i = 0; i < kHandMuscleCount; ++i)
        src.m_DoFArray[i] = 0.5f;
    src.m_Override = 1.0f;
    src.m_CloseOpen = 0.3f;
    src.m_InOut = -0.7f;
    dst.m_Grab = 0.9f;
    ApplyHandPoseControls(src, dst);
    for (int32_t finger = 0; finger < kFingerCount; ++finger)
    {
        EXPECT_EQ(0.3f, dst.m_DoFArray[finger * kMusclesPerFinger + kFingerStretched1]);
        EXPECT_EQ(-0.7f, dst.m_DoFArray[finger * kMusclesPerFinger + kFingerSpread]);
        EXPECT_EQ(0.3f, dst.m_DoFArray[finger * kMusclesPerFinger + kFingerStretched3]);
    }
    EXPECT_EQ(0.9f, dst.m_Grab);
    src.m_Override = 0.5f;
    ApplyHandPoseControls(src, dst);
    EXPECT_EQ(0.5f * 0.5f + 0.3f, dst.m_DoFArray[0]);
}

// A human skeleton of one node per body bone (node = bone number), every node a child of the hips,
// its global pose placing bone b at the position given.
struct BodyFixture
{
    RecordingRuntimeAllocator allocator;
    Human human;
    Skeleton* skeleton;
    SkeletonPose* global;

    BodyFixture()
    {
        skeleton = AllocSkeleton(kHumanBoneCount, kHumanBoneCount, allocator);
        for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
        {
            skeleton->m_Node[bone].m_ParentId = bone == 0 ? -1 : 0;
            skeleton->m_Node[bone].m_AxesId = bone;
            human.m_HumanBoneIndex[bone] = bone;
        }
        human.m_Skeleton.Set(skeleton);
        global = AllocSkeletonPose(*skeleton, allocator);
        for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
            Place(bone, float(bone), float(bone * bone) * 0.1f, -float(bone) * 0.5f);
    }
    void Place(int32_t bone, float x, float y, float z) { global->m_X[bone].t = float3(x, y, z, 0.0f); }
    float4 At(int32_t bone) const { return global->m_X[bone].t; }
};

TEST(HumanPose, BoneCentresFollowTheTable)
{
    BodyFixture body;
    auto mid = [&](int32_t a, int32_t b) { return (body.At(a) + body.At(b)) * 0.5f; };
    struct Case
    {
        int32_t bone;
        float4 expected;
    };
    const Case cases[] = {
        {kHips, (body.At(kLeftUpperLeg) + body.At(kRightUpperLeg) + body.At(kSpine)) * 0.33333334f},
        {kRightUpperLeg, mid(kRightUpperLeg, kRightLowerLeg)},
        {kLeftLowerLeg, mid(kLeftLowerLeg, kLeftFoot)},
        {kSpine, mid(kSpine, kChest)},
        {kChest, (body.At(kChest) + body.At(kNeck) + body.At(kLeftShoulder) + body.At(kRightShoulder)) * 0.25f},
        {kNeck, mid(kNeck, kHead)},
        {kRightShoulder, mid(kRightShoulder, kRightUpperArm)},
        {kLeftUpperArm, mid(kLeftUpperArm, kLeftLowerArm)},
        // The left lower arm starts from the upper arm, the right one from itself.
        {kLeftLowerArm, mid(kLeftUpperArm, kLeftHand)},
        {kRightLowerArm, mid(kRightLowerArm, kRightHand)},
        {kLeftFoot, body.At(kLeftFoot)},
        {kJaw, body.At(kJaw)},
    };
    for (const Case& c : cases)
        ExpectNear4(c.expected, GetHumanBoneCentre(body.human, *body.global, c.bone), 0.0f);

    // Without a chest the spine's centre leans on the upper arms; without a neck the chest's too.
    body.human.m_HumanBoneIndex[kChest] = -1;
    ExpectNear4(body.At(kSpine) * 0.1f + (body.At(kLeftUpperArm) + body.At(kRightUpperArm)) * 0.45f,
                GetHumanBoneCentre(body.human, *body.global, kSpine), 0.0f);
    body.human.m_HumanBoneIndex[kChest] = kChest;
    body.human.m_HumanBoneIndex[kNeck] = -1;
    ExpectNear4((body.At(kChest) + body.At(kLeftUpperArm) + body.At(kRightUpperArm)) * 0.33333334f,
                GetHumanBoneCentre(body.human, *body.global, kChest), 0.0f);
}

TEST(HumanPose, CentreOfMassAndSpreadWeighThePresentBones)
{
    BodyFixture body;
    for (int32_t bone = kLeftToes; bone <= kJaw; ++bone)
        body.human.m_HumanBoneIndex[bone] = -1;
    double sum[3] = {0, 0, 0};
    double massSum = 0;
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        if (body.human.m_HumanBoneIndex[bone] < 0)
            continue;
        const float4 c = GetHumanBoneCentre(body.human, *body.global, bone);
        const double m = body.human.m_HumanBoneMass[bone];
        sum[0] += m * c.x;
        sum[1] += m * c.y;
        sum[2] += m * c.z;
        massSum += m;
    }
    const float4 centre = GetHumanCentreOfMass(body.human, *body.global);
    EXPECT_NEAR(sum[0] / massSum, centre.x, 1e-4);
    EXPECT_NEAR(sum[1] / massSum, centre.y, 1e-4);
    EXPECT_NEAR(sum[2] / massSum, centre.z, 1e-4);
    EXPECT_EQ(0.0f, centre.w);

    double spread = 0;
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        if (body.human.m_HumanBoneIndex[bone] < 0)
            continue;
        const float4 c = GetHumanBoneCentre(body.human, *body.global, bone);
        const double dx = c.x - centre.x, dy = c.y - centre.y, dz = c.z - centre.z;
        spread += body.human.m_HumanBoneMass[bone] * (dx * dx + dy * dy + dz * dz);
    }
    EXPECT_NEAR(spread, GetHumanMassSpread(body.human, *body.global), 1e-3 * spread);
    const xform bodyX = GetHumanBodyXform(body.human, *body.global);
    EXPECT_EQ(centre.x, bodyX.t.x);
    EXPECT_EQ(1.0f, bodyX.s.z);
}

TEST(HumanPose, StandingReferencePoseFacesForwardAndItsOrientationIsIdentity)
{
    BodyFixture body;
    // Standing with the left side at +x, so facing −z: legs below, arms above.
    body.Place(kLeftUpperLeg, 0.1f, 1.0f, 0.0f);
    body.Place(kRightUpperLeg, -0.1f, 1.0f, 0.0f);
    body.Place(kLeftUpperArm, 0.2f, 1.5f, 0.0f);
    body.Place(kRightUpperArm, -0.2f, 1.5f, 0.0f);
    // With the human's reference orientation the identity, the body orientation is the standing F.
    ExpectNear4(float4{0.0f, 1.0f, 0.0f, 0.0f}, GetHumanBodyOrientation(body.human, *body.global), 1e-6f);
    // The set-up stores that F as the reference: the reference pose then reads as identity.
    body.human.m_RootX.q = float4{0.0f, 1.0f, 0.0f, 0.0f};
    ExpectNear4(float4{0.0f, 0.0f, 0.0f, 1.0f}, GetHumanBodyOrientation(body.human, *body.global), 1e-6f);
    // Turned a quarter about y, the body reads the quarter turn.
    for (int32_t bone : {kLeftUpperLeg, kRightUpperLeg, kLeftUpperArm, kRightUpperArm})
    {
        const float4 p = body.At(bone);
        body.Place(bone, p.z, p.y, -p.x);
    }
    const float4 turned = GetHumanBodyOrientation(body.human, *body.global);
    EXPECT_NEAR(0.70710677f, std::fabs(turned.y), 1e-6f);
    EXPECT_NEAR(0.70710677f, std::fabs(turned.w), 1e-6f);
}

TEST(HumanPose, GoalHintsAndFootHeight)
{
    BodyFixture body;
    body.human.m_Scale = 2.0f;
    ExpectNear4(body.At(kRightLowerArm), GetHumanGoalHintPosition(body.human, *body.global, kRightHandGoal), 0.0f);
    // The foot's post-rotated up axis is +z here (a quarter turn about x): the knee moves 0.5 back.
    Axes& footAxes = body.skeleton->m_AxesArray[kLeftFoot];
    footAxes.m_PostQ = float4{0.70710677f, 0.0f, 0.0f, 0.70710677f};
    footAxes.m_Length = 0.08f;
    const float4 knee = body.At(kLeftLowerLeg);
    ExpectNear4(float4{knee.x, knee.y, knee.z - 0.5f, 0.0f}, GetHumanGoalHintPosition(body.human, *body.global, kLeftFootGoal),
                1e-6f);
    EXPECT_EQ(0.08f, GetHumanFootBottomHeight(body.human, true));
    EXPECT_EQ(0.08f, GetHumanFootBottomHeightVector(body.human, true).x);
    EXPECT_EQ(0.0f, GetHumanFootBottomHeightVector(body.human, true).y);
    EXPECT_EQ(1.0f, GetHumanFootBottomHeight(body.human, false));
    ExpectNear4(float4{0.70710677f, 0.0f, 0.70710677f, 0.0f}, GetHumanGoalRotationOffset(kLeftHandGoal), 0.0f);
    ExpectNear4(float4{0.5f, -0.5f, 0.5f, 0.5f}, GetHumanGoalRotationOffset(kRightFootGoal), 0.0f);
}

TEST(HumanPose, StoredFormRoundTripsInEveryKind)
{
    HumanPose pose;
    FillPose(pose, 0.75f);
    TypeTree tree(kMemTest);
    GenerateValueTypeTree(pose, tree, 0);
    TypeTreeIterator goals = tree.Root().FindChildByPath("m_GoalArray");
    EXPECT_STREQ("staticvector", goals.Type());
    EXPECT_STREQ("HumanGoal", goals.FindChildByPath("Array.data").Type());
    EXPECT_STREQ("float3", tree.Root().FindChildByPath("m_TDoFArray.Array.data").Type());
    EXPECT_STREQ("HandPose", tree.Root().FindChildByPath("m_LeftHandPose").Type());

    for (bool swapped : {false, true})
    {
        StoredObject stored = StoreLikeAFile(pose, swapped);
        HumanPose checked;
        ResetHumanPose(checked);
        EXPECT_TRUE(SafeReadStoredWithAllocator(checked, stored, nullptr, swapped ? uint32_t(kTransferFlagSwapEndian) : 0u));
        HumanPose streamed;
        ResetHumanPose(streamed);
        if (!swapped)
            StreamedReadStored(streamed, stored);
        const HumanPose* reads[2] = {&checked, &streamed};
        for (uint32_t r = 0; r < (swapped ? 1u : 2u); ++r)
        {
            const HumanPose* read = reads[r];
            EXPECT_EQ(pose.m_RootX.t.y, read->m_RootX.t.y);
            EXPECT_EQ(pose.m_LookAtWeight.w, read->m_LookAtWeight.w);
            EXPECT_EQ(pose.m_GoalArray[3].m_HintT.y, read->m_GoalArray[3].m_HintT.y);
            EXPECT_EQ(pose.m_GoalArray[3].m_HintWeightT, read->m_GoalArray[3].m_HintWeightT);
            EXPECT_EQ(pose.m_RightHandPose.m_DoFArray[19], read->m_RightHandPose.m_DoFArray[19]);
            EXPECT_EQ(pose.m_RightHandPose.m_InOut, read->m_RightHandPose.m_InOut);
            EXPECT_EQ(pose.m_DoFArray[51], read->m_DoFArray[51]);
            EXPECT_EQ(pose.m_TDoFArray[6].x, read->m_TDoFArray[6].x);
        }
    }
}
}
