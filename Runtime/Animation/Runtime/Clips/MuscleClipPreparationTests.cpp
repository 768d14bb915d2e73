#include "Runtime/Animation/Runtime/Clips/MuscleClipPreparation.h"

#include "Runtime/Animation/Runtime/Clips/Clip.h"
#include "Runtime/Animation/Runtime/Clips/ClipMuscleConstant.h"
#include "Runtime/Animation/Runtime/Clips/Testing/ClipWriter.h"
#include "Runtime/Animation/Runtime/Human/HumanPoseAlgebra.h"
#include "Runtime/Animation/Runtime/Math/Testing/VectorTestSupport.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ClipFixtures;

namespace MuscleClipPreparationTests
{
// A muscle clip and the allocator of its temporary records.
struct Prepared : MuscleClipFixture
{
    RecordingRuntimeAllocator temporary;
    using MuscleClipFixture::MuscleClipFixture;
};

const int32_t kWalkSlots[] = {kRootCurveSlot + 2};
const int32_t kMotionWalkSlots[] = {kMotionCurveSlot + 2};

TEST(MuscleClipPreparation, DeltasHoldEachCurveAtStartAndStopAndLeaveNothingAllocated)
{
    Prepared p(FixtureClipDescription(), kFixtureSlots, kFixtureCurveCount);
    p.constant->m_StartTime = 0.2f;
    p.constant->m_StopTime = 0.8f;
    ASSERT_TRUE(InitClipMuscleDeltas(*p.constant, true, p.temporary));
    EXPECT_EQ(0u, p.temporary.LiveBlocks());
    EXPECT_GE(p.temporary.Requests().size(), 3u);

    ClipEvalCache* cache = AllocClipEvalCache(*p.clip, p.allocator);
    ClipSampleBuffer* buffer = AllocClipSampleBuffer(*p.clip, p.allocator);
    SampleClipCurves(*p.clip, 0.2f, *cache, *buffer);
    HumanPose start, stop, delta;
    ResetHumanPose(start);
    ClipValuesToHumanPose(*p.constant, buffer->m_Values, start);
    for (uint32_t i = 0; i < kFixtureCurveCount; ++i)
        EXPECT_EQ(buffer->m_Values[i], p.constant->m_ValueArrayDelta[i].m_Start) << i;
    const xform startRoot = RootXformFromValues(*p.constant, buffer->m_Values);
    EXPECT_EQ(0, memcmp(&startRoot, &p.constant->m_StartX, sizeof(xform)));
    SampleClipCurves(*p.clip, 0.8f, *cache, *buffer);
    for (uint32_t i = 0; i < kFixtureCurveCount; ++i)
        EXPECT_EQ(buffer->m_Values[i], p.constant->m_ValueArrayDelta[i].m_Stop) << i;
    ResetHumanPose(stop);
    ClipValuesToHumanPose(*p.constant, buffer->m_Values, stop);
    SubtractHumanPose(delta, start, stop);
    EXPECT_EQ(0, memcmp(&delta.m_RootX, &p.constant->m_DeltaPose.m_RootX, sizeof(xform)));
    EXPECT_EQ(delta.m_DoFArray[18], p.constant->m_DeltaPose.m_DoFArray[18]);
    EXPECT_EQ(0, memcmp(&start.m_GoalArray[kLeftFootGoal].m_X, &p.constant->m_LeftFootStartX, sizeof(xform)));
    FreeClipSampleBuffer(buffer, p.allocator);
    FreeClipEvalCache(cache, p.allocator);

    // The pose delta between any two times, with the roots and the start's feet.
    HumanPose between;
    xform rootA, rootB, leftA, rightA;
    ASSERT_TRUE(ComputeMuscleClipPoseDelta(*p.constant, 0.2f, 0.8f, between, rootA, rootB, leftA, rightA, p.temporary));
    EXPECT_EQ(0, memcmp(&between.m_RootX, &delta.m_RootX, sizeof(xform)));
    EXPECT_EQ(0, memcmp(&rootA, &start.m_RootX, sizeof(xform)));
    EXPECT_EQ(0, memcmp(&rootB, &stop.m_RootX, sizeof(xform)));
    EXPECT_EQ(0, memcmp(&rightA, &start.m_GoalArray[kRightFootGoal].m_X, sizeof(xform)));
    EXPECT_EQ(0u, p.temporary.LiveBlocks());
}

TEST(MuscleClipPreparation, NonHumanClipLeavesTheDeltaPoseAndFeetAlone)
{
    Prepared p(FixtureClipDescription(), kFixtureSlots, kFixtureCurveCount);
    p.constant->m_LeftFootStartX.t.x = 5.0f;
    p.constant->m_DeltaPose.m_DoFArray[0] = 3.0f;
    ASSERT_TRUE(InitClipMuscleDeltas(*p.constant, false, p.temporary));
    EXPECT_EQ(5.0f, p.constant->m_LeftFootStartX.t.x);
    EXPECT_EQ(3.0f, p.constant->m_DeltaPose.m_DoFArray[0]);
    EXPECT_NE(0.0f, p.constant->m_StopX.t.z);

    // Without memory nothing changes.
    p.constant->m_StopX = IdentityXform();
    p.temporary.RefuseAll(true);
    EXPECT_FALSE(InitClipMuscleDeltas(*p.constant, false, p.temporary));
    EXPECT_EQ(0.0f, p.constant->m_StopX.t.z);
    EXPECT_EQ(0u, p.temporary.LiveBlocks());

    // Through the temporary label, as the builder calls it.
    EXPECT_TRUE(InitClipMuscleDeltas(*p.constant, false));
    EXPECT_NE(0.0f, p.constant->m_StopX.t.z);
}

TEST(MuscleClipPreparation, AverageSpeedsOfAWalk)
{
    // slots, flags -> average speed
    Prepared root(WalkClipDescription(), kWalkSlots, 1);
    ASSERT_TRUE(InitClipMuscleDeltas(*root.constant, false, root.temporary));
    ASSERT_TRUE(ComputeClipAverageSpeeds(*root.constant, 20, root.temporary));
    EXPECT_EQ(0u, root.temporary.LiveBlocks());
    ExpectNear4(float4{0.0f, 0.0f, 1.0f, 0.0f}, root.constant->m_AverageSpeed, 1e-5f);
    EXPECT_EQ(0.0f, root.constant->m_AverageAngularSpeed);

    // The same walk 3 m out: only the steps between samples count, not where the first one stands.
    ClipDescription farWalk = WalkClipDescription();
    farWalk.streamed[0] = {StreamedKey{0.0f, 0.0f, 0.0f, 1.0f, 3.0f}, StreamedKey{1.0f, 0.0f, 0.0f, 0.0f, 4.0f}};
    Prepared far(farWalk, kWalkSlots, 1);
    ASSERT_TRUE(InitClipMuscleDeltas(*far.constant, false, far.temporary));
    ASSERT_TRUE(ComputeClipAverageSpeeds(*far.constant, 20, far.temporary));
    EXPECT_EQ(3.0f, far.constant->m_StartX.t.z);
    ExpectNear4(float4{0.0f, 0.0f, 1.0f, 0.0f}, far.constant->m_AverageSpeed, 1e-5f);

    // An orientation offset turns the root's frame: a quarter turn about y sees the walk along -x;
    // mirrored along +x.
    root.constant->m_OrientationOffsetY = 90.0f;
    ASSERT_TRUE(ComputeClipAverageSpeeds(*root.constant, 20, root.temporary));
    ExpectNear4(float4{-1.0f, 0.0f, 0.0f, 0.0f}, root.constant->m_AverageSpeed, 1e-5f);
    root.constant->m_Mirror = true;
    ASSERT_TRUE(ComputeClipAverageSpeeds(*root.constant, 20, root.temporary));
    ExpectNear4(float4{1.0f, 0.0f, 0.0f, 0.0f}, root.constant->m_AverageSpeed, 1e-5f);
    root.constant->m_Mirror = false;

    // Loop blending of both positions removes the speed altogether.
    root.constant->m_LoopBlendPositionXZ = true;
    root.constant->m_LoopBlendPositionY = true;
    ASSERT_TRUE(ComputeClipAverageSpeeds(*root.constant, 20, root.temporary));
    ExpectNear4(float4{0.0f, 0.0f, 0.0f, 0.0f}, root.constant->m_AverageSpeed, 0.0f);

    // Motion curves: the offset and the orientation flags are not consulted.
    Prepared motion(WalkClipDescription(), kMotionWalkSlots, 1);
    motion.constant->m_OrientationOffsetY = 90.0f;
    motion.constant->m_KeepOriginalOrientation = true;
    ASSERT_TRUE(InitClipMuscleDeltas(*motion.constant, false, motion.temporary));
    ASSERT_TRUE(ComputeClipAverageSpeeds(*motion.constant, 20, motion.temporary));
    ExpectNear4(float4{0.0f, 0.0f, 1.0f, 0.0f}, motion.constant->m_AverageSpeed, 1e-5f);
}

TEST(MuscleClipPreparation, TurningRootGivesAnAngularSpeedUnlessItsOrientationIsBlended)
{
    ClipDescription turning = WalkClipDescription();
    // RootQ.y grows with time; w stays 1 (normalised): a turn about y.
    turning.streamed.push_back({StreamedKey{0.0f, 0.0f, 0.0f, 0.5f, 0.0f}});
    const int32_t slots[] = {kRootCurveSlot + 2, kRootCurveSlot + 4};
    Prepared p(turning, slots, 2);
    ASSERT_TRUE(InitClipMuscleDeltas(*p.constant, false, p.temporary));
    ASSERT_TRUE(ComputeClipAverageSpeeds(*p.constant, 20, p.temporary));
    // From angle 0 to 2·atan(0.5) over one second.
    EXPECT_NEAR(2.0 * std::atan(0.5), p.constant->m_AverageAngularSpeed, 1e-5);
    p.constant->m_LoopBlendOrientation = true;
    ASSERT_TRUE(ComputeClipAverageSpeeds(*p.constant, 20, p.temporary));
    EXPECT_EQ(0.0f, p.constant->m_AverageAngularSpeed);
}

TEST(MuscleClipPreparation, NoIntervalsOrNoLengthGiveZeroAverages)
{
    Prepared p(WalkClipDescription(), kWalkSlots, 1);
    ASSERT_TRUE(InitClipMuscleDeltas(*p.constant, false, p.temporary));
    for (int32_t intervals : {-1, 0})
    {
        p.constant->m_AverageSpeed = float4{9.0f, 9.0f, 9.0f, 9.0f};
        p.constant->m_AverageAngularSpeed = 9.0f;
        ASSERT_TRUE(ComputeClipAverageSpeeds(*p.constant, intervals, p.temporary));
        ExpectNear4(float4{0.0f, 0.0f, 0.0f, 0.0f}, p.constant->m_AverageSpeed, 0.0f);
        EXPECT_EQ(0.0f, p.constant->m_AverageAngularSpeed);
    }
    p.constant->m_StopTime = p.constant->m_StartTime;
    p.constant->m_AverageAngularSpeed = 9.0f;
    ASSERT_TRUE(ComputeClipAverageSpeeds(*p.constant, 20, p.temporary));
    ExpectNear4(float4{0.0f, 0.0f, 0.0f, 0.0f}, p.constant->m_AverageSpeed, 0.0f);
    EXPECT_EQ(0.0f, p.constant->m_AverageAngularSpeed);
    EXPECT_EQ(0u, p.temporary.LiveBlocks());
}
}
