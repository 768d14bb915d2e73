#include "Runtime/Animation/Runtime/Clips/ClipMuscleConstant.h"

#include "Runtime/Animation/Runtime/AnimationRuntimeMessages.h"
#include "Runtime/Animation/Runtime/Clips/Clip.h"
#include "Runtime/Animation/Runtime/Clips/Testing/ClipWriter.h"
#include "Runtime/Animation/Runtime/Math/Testing/VectorTestSupport.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ClipFixtures;

namespace ClipMuscleConstantTests
{
void ExpectIdentity(const xform& x)
{
    ExpectNear4(float4{0.0f, 0.0f, 0.0f, 0.0f}, x.t, 0.0f);
    ExpectNear4(float4{0.0f, 0.0f, 0.0f, 1.0f}, x.q, 0.0f);
    ExpectNear4(float4{1.0f, 1.0f, 1.0f, 1.0f}, x.s, 0.0f);
}

TEST(ClipMuscleConstantCreation, NewConstantHoldsItsDefaultsAndOneZeroedDeltaPerCurve)
{
    RecordingRuntimeAllocator allocator;
    Clip* clip = WriteClip(FixtureClipDescription(), allocator);
    const size_t before = allocator.LiveBlocks();
    ClipMuscleConstant* constant = CreateClipMuscleConstant(clip, allocator);
    ASSERT_NE(nullptr, constant);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(constant) % 16);
    EXPECT_EQ(clip, constant->m_Clip.Get());
    ASSERT_EQ(9u, constant->m_ValueArrayDeltaCount);
    for (uint32_t i = 0; i < 9; ++i)
    {
        EXPECT_EQ(0.0f, constant->m_ValueArrayDelta[i].m_Start);
        EXPECT_EQ(0.0f, constant->m_ValueArrayDelta[i].m_Stop);
    }
    for (int32_t slot = 0; slot < kMuscleCurveCount; ++slot)
        EXPECT_EQ(-1, constant->m_IndexArray[slot]) << slot;
    EXPECT_EQ(0u, constant->m_ValueArrayReferencePoseCount);
    EXPECT_TRUE(constant->m_ValueArrayReferencePose.IsNull());
    ExpectIdentity(constant->m_StartX);
    ExpectIdentity(constant->m_StopX);
    ExpectIdentity(constant->m_LeftFootStartX);
    ExpectIdentity(constant->m_RightFootStartX);
    ExpectIdentity(constant->m_DeltaPose.m_RootX);
    EXPECT_EQ(0.0f, constant->m_DeltaPose.m_GoalArray[3].m_WeightR);
    EXPECT_EQ(0.0f, constant->m_StartTime);
    EXPECT_EQ(1.0f, constant->m_StopTime);
    EXPECT_EQ(0.0f, constant->m_AverageSpeed.w);
    const bool flags[] = {constant->m_Mirror, constant->m_LoopTime, constant->m_LoopBlend,
                          constant->m_LoopBlendOrientation, constant->m_LoopBlendPositionY,
                          constant->m_LoopBlendPositionXZ, constant->m_StartAtOrigin,
                          constant->m_KeepOriginalOrientation, constant->m_KeepOriginalPositionY,
                          constant->m_KeepOriginalPositionXZ, constant->m_HeightFromFeet};
    const bool expected[] = {false, false, false, false, false, false, true, false, true, false, false};
    for (size_t i = 0; i < sizeof(flags); ++i)
        EXPECT_EQ(expected[i], flags[i]) << i;
    EXPECT_EQ(9u, GetMuscleClipCurveCount(*constant));

    DestroyClipMuscleConstant(constant, allocator);
    EXPECT_EQ(before, allocator.LiveBlocks());
    FreeClip(clip, allocator);
    EXPECT_EQ(0u, allocator.LiveBlocks());
}

TEST(ClipMuscleConstantCreation, ClipWithoutCurvesGetsNoDeltaArrayAndDestroyReleasesOnlyTheRecord)
{
    RecordingRuntimeAllocator allocator;
    Clip* clip = AllocClip(allocator);
    ClipMuscleConstant* constant = CreateClipMuscleConstant(clip, allocator);
    EXPECT_EQ(0u, constant->m_ValueArrayDeltaCount);
    EXPECT_TRUE(constant->m_ValueArrayDelta.IsNull());
    const size_t deallocations = allocator.Deallocations();
    DestroyClipMuscleConstant(constant, allocator);
    EXPECT_EQ(deallocations + 1, allocator.Deallocations());
    DestroyClipMuscleConstant(nullptr, allocator);
    EXPECT_EQ(deallocations + 1, allocator.Deallocations());
    FreeClip(clip, allocator);

    // No block for the delta array: no constant, nothing kept.
    Clip* fixture = WriteClip(FixtureClipDescription(), allocator);
    const size_t live = allocator.LiveBlocks();
    allocator.RefuseFrom(allocator.Requests().size() + 2);
    EXPECT_EQ(nullptr, CreateClipMuscleConstant(fixture, allocator));
    EXPECT_EQ(live, allocator.LiveBlocks());
    allocator.RefuseFrom(0);
    FreeClip(fixture, allocator);
}

TEST(MuscleClipCurves, TransformsTakeDefaultsForMissingSlotsAndNormaliseRotations)
{
    RecordingRuntimeAllocator allocator;
    Clip* clip = AllocClip(allocator);
    ClipMuscleConstant* constant = CreateClipMuscleConstant(clip, allocator);
    const float values[] = {3.0f, 4.0f, 0.0f, 2.0f, 7.0f};

    // No root curves: the identity.
    ExpectIdentity(RootXformFromValues(*constant, values));
    EXPECT_FALSE(ClipHasRootCurves(*constant));
    EXPECT_FALSE(ClipHasMotionCurves(*constant));

    // Only the motion rotation's w: a motion curve all the same.
    constant->m_IndexArray[kMotionCurveSlot + 6] = 1;
    EXPECT_TRUE(ClipHasMotionCurves(*constant));
    EXPECT_FALSE(ClipHasRootCurves(*constant));
    ExpectNear4(float4{0.0f, 0.0f, 0.0f, 1.0f}, MotionXformFromValues(*constant, values).q, 1e-6f);

    // Some rotation curves: normalised from what is there and the defaults.
    constant->m_IndexArray[kRootCurveSlot + 0] = 4;
    constant->m_IndexArray[kRootCurveSlot + 3] = 0;  // x = 3, w defaults to 1
    const xform root = RootXformFromValues(*constant, values);
    ExpectNear4(float4{7.0f, 0.0f, 0.0f, 0.0f}, root.t, 0.0f);
    ExpectNear4(UnitQuaternion(3.0, 0.0, 0.0, 1.0), root.q, 1e-6f);
    ExpectNear4(float4{1.0f, 1.0f, 1.0f, 1.0f}, root.s, 0.0f);

    // Goal 2 from slots 28-34.
    constant->m_IndexArray[kGoalCurveSlot + 14 + 2] = 1;
    constant->m_IndexArray[kGoalCurveSlot + 14 + 4] = 3;
    const xform goal = GoalXformFromValues(*constant, values, 2);
    ExpectNear4(float4{0.0f, 0.0f, 4.0f, 0.0f}, goal.t, 0.0f);
    ExpectNear4(UnitQuaternion(0.0, 2.0, 0.0, 1.0), goal.q, 1e-6f);

    // The start and stop values of the deltas.
    constant->m_IndexArray[kRootCurveSlot + 3] = -1;
    constant->m_IndexArray[kRootCurveSlot + 0] = 0;
    ValueDelta deltas[2] = {{-2.0f, 5.0f}, {1.0f, 1.0f}};
    constant->m_ValueArrayDelta.Set(deltas);
    EXPECT_EQ(-2.0f, RootStartXform(*constant).t.x);
    EXPECT_EQ(5.0f, RootStopXform(*constant).t.x);
    EXPECT_EQ(0.0f, MotionStartXform(*constant).t.x);
    constant->m_ValueArrayDelta.Set(nullptr);
    constant->m_ValueArrayDeltaCount = 0;
    DestroyClipMuscleConstant(constant, allocator);
    FreeClip(clip, allocator);
}

TEST(MuscleClipCurves, HumanPoseTakesRootGoalsMusclesAndOffsetsAndLeavesTheRest)
{
    RecordingRuntimeAllocator allocator;
    Clip* clip = AllocClip(allocator);
    ClipMuscleConstant* constant = CreateClipMuscleConstant(clip, allocator);
    std::vector<float> values(kMuscleCurveCount);
    for (int32_t slot = 0; slot < kMuscleCurveCount; ++slot)
    {
        constant->m_IndexArray[slot] = kMuscleCurveCount - 1 - slot;
        values[kMuscleCurveCount - 1 - slot] = 0.001f * float(slot);
    }
    HumanPose pose;
    ResetHumanPose(pose);
    pose.m_GoalArray[1].m_X.s = float3(2.0f, 2.0f, 2.0f, 2.0f);
    pose.m_GoalArray[1].m_WeightT = 0.75f;
    pose.m_LookAtWeight = float4{0.1f, 0.2f, 0.3f, 0.4f};
    pose.m_LeftHandPose.m_CloseOpen = 0.5f;
    ClipValuesToHumanPose(*constant, values.data(), pose);

    ExpectNear4(float4{0.007f, 0.008f, 0.009f, 0.0f}, pose.m_RootX.t, 1e-7f);
    ExpectNear4(UnitQuaternion(0.010, 0.011, 0.012, 0.013), pose.m_RootX.q, 1e-6f);
    ExpectNear4(float4{0.021f, 0.022f, 0.023f, 0.0f}, pose.m_GoalArray[1].m_X.t, 1e-7f);
    // The goal's scale and weight, the look-at and the hand controls stay.
    EXPECT_EQ(2.0f, pose.m_GoalArray[1].m_X.s.y);
    EXPECT_EQ(0.75f, pose.m_GoalArray[1].m_WeightT);
    EXPECT_EQ(0.4f, pose.m_LookAtWeight.w);
    EXPECT_EQ(0.5f, pose.m_LeftHandPose.m_CloseOpen);
    EXPECT_FLOAT_EQ(0.042f, pose.m_DoFArray[0]);
    EXPECT_FLOAT_EQ(0.093f, pose.m_DoFArray[51]);
    EXPECT_FLOAT_EQ(0.094f, pose.m_LeftHandPose.m_DoFArray[0]);
    EXPECT_FLOAT_EQ(0.133f, pose.m_RightHandPose.m_DoFArray[19]);
    ExpectNear4(float4{0.152f, 0.153f, 0.154f, 0.0f}, pose.m_TDoFArray[6], 1e-7f);

    // Missing slots read 0.
    for (int32_t& index : constant->m_IndexArray)
        index = -1;
    ClipValuesToHumanPose(*constant, values.data(), pose);
    EXPECT_EQ(0.0f, pose.m_DoFArray[0]);
    EXPECT_EQ(0.0f, pose.m_TDoFArray[6].z);
    DestroyClipMuscleConstant(constant, allocator);
    FreeClip(clip, allocator);
}

TEST(ClipValidation, RefusesMuscleConstantsThatIndexPastTheirClip)
{
    RecordingRuntimeAllocator allocator;
    Clip* clip = WriteClip(FixtureClipDescription(), allocator);
    ClipMuscleConstant* constant = CreateFixtureMuscleConstant(clip, allocator);
    EXPECT_EQ(nullptr, ValidateClip(*constant));

    constant->m_IndexArray[50] = 9;
    EXPECT_STREQ(AnimationRuntimeMessages::kClipIndexPastCurves, ValidateClip(*constant));
    constant->m_IndexArray[50] = -2;
    EXPECT_STREQ(AnimationRuntimeMessages::kClipIndexPastCurves, ValidateClip(*constant));
    constant->m_IndexArray[50] = 8;
    EXPECT_EQ(nullptr, ValidateClip(*constant));

    // Fewer value deltas or reference values than curves would be read past; more are never read.
    constant->m_ValueArrayDeltaCount = 8;
    EXPECT_STREQ(AnimationRuntimeMessages::kClipDeltaCountMismatch, ValidateClip(*constant));
    constant->m_ValueArrayDeltaCount = 9;

    float reference[12] = {};
    constant->m_ValueArrayReferencePose.Set(reference);
    constant->m_ValueArrayReferencePoseCount = 3;
    EXPECT_STREQ(AnimationRuntimeMessages::kClipReferencePoseCountMismatch, ValidateClip(*constant));
    constant->m_ValueArrayReferencePoseCount = 12;
    EXPECT_EQ(nullptr, ValidateClip(*constant));
    constant->m_ValueArrayReferencePoseCount = 9;
    EXPECT_EQ(nullptr, ValidateClip(*constant));
    constant->m_ValueArrayReferencePose.Set(nullptr);
    EXPECT_STREQ(AnimationRuntimeMessages::kClipArrayMissing, ValidateClip(*constant));
    constant->m_ValueArrayReferencePoseCount = 0;

    // The clip's own faults come through.
    clip->m_DenseClip.m_SampleArraySize = 1;
    EXPECT_STREQ(AnimationRuntimeMessages::kClipDenseSamplesShort, ValidateClip(*constant));
    clip->m_DenseClip.m_SampleArraySize = 62;
    constant->m_Clip.Set(nullptr);
    EXPECT_STREQ(AnimationRuntimeMessages::kClipMuscleClipMissing, ValidateClip(*constant));
    constant->m_Clip.Set(clip);
    DestroyClipMuscleConstant(constant, allocator);
    FreeClip(clip, allocator);
}
}
