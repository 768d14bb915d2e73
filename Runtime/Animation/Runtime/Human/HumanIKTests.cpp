#include "Runtime/Animation/Runtime/Human/HumanIK.h"

#include "Runtime/Animation/Runtime/Constants/Human.h"
#include "Runtime/Animation/Runtime/Human/HumanMuscles.h"
#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Animation/Runtime/Human/HumanUtilities.h"
#include "Runtime/Animation/Runtime/Human/MuscleAxes.h"
#include "Runtime/Animation/Runtime/Human/Testing/HumanoidRig.h"
#include "Runtime/Animation/Runtime/Math/Rotation.h"
#include "Runtime/Animation/Runtime/Math/Testing/VectorTestSupport.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace HumanIKTests
{
using namespace HumanoidRig;

// A humanoid in a walking-like muscle pose, composed; goals and look-at off.
struct IKFixture : testing::Test
{
    RecordingRuntimeAllocator allocator;
    Rig rig;
    SkeletonPose* local = nullptr;
    SkeletonPose* global = nullptr;
    SkeletonPose* work = nullptr;
    SkeletonPose* start = nullptr;
    HumanPose pose;

    void SetUp() override
    {
        BuildHumanoidRig(rig, allocator);
        local = AllocSkeletonPose(*rig.humanSkeleton, allocator);
        global = AllocSkeletonPose(*rig.humanSkeleton, allocator);
        work = AllocSkeletonPose(*rig.humanSkeleton, allocator);
        start = AllocSkeletonPose(*rig.humanSkeleton, allocator);
        ResetHumanPose(pose);
        SkeletonRotationsToHumanPose(*rig.human, *rig.humanPose, pose);
        pose.m_DoFArray[18] = 0.3f;  // left upper leg forward
        pose.m_DoFArray[21] = 0.5f;  // left knee bent
        pose.m_DoFArray[29] = 0.6f;  // right knee bent
        pose.m_DoFArray[39] = 0.4f;  // left elbow bent
        CopySkeletonPose(*rig.humanPose, *local);
        HumanPoseToSkeletonRotations(*rig.human, pose, *local);
        CopySkeletonPose(*local, *start);
        ResetHumanPose(pose);
        Compose();
    }
    void TearDown() override
    {
        for (SkeletonPose* p : {local, global, work, start})
            FreeSkeletonPose(p, allocator);
        FreeHumanoidRig(rig, allocator);
    }
    void Compose() { ComposeSkeletonGlobalPoseAll(*rig.humanSkeleton, *local, *global); }
    const xform& Global(int32_t bone) const { return global->m_X[rig.Node(bone)]; }
    bool Unchanged(int32_t node) const { return memcmp(&start->m_X[node], &local->m_X[node], sizeof(xform)) == 0; }
};

TEST_F(IKFixture, AFootGoalIsReachedAndNothingElseMoves)
{
    const float4 target = Global(kLeftFoot).t + float4{0.05f, 0.1f, 0.08f, 0.0f};
    pose.m_GoalArray[kLeftFootGoal].m_X.t = float3(target);
    pose.m_GoalArray[kLeftFootGoal].m_WeightT = 1.0f;
    EvaluateHumanIK(*rig.human, pose, *local, *global, *work);
    Compose();
    ExpectNear4(target, Global(kLeftFoot).t, 1e-4f, false);
    const int32_t leg[3] = {rig.Node(kLeftUpperLeg), rig.Node(kLeftLowerLeg), rig.Node(kLeftFoot)};
    for (uint32_t n = 0; n < rig.nodeCount; ++n)
    {
        if (int32_t(n) != leg[0] && int32_t(n) != leg[1] && int32_t(n) != leg[2])
        {
            EXPECT_TRUE(Unchanged(n)) << n;
        }
    }
    EXPECT_FALSE(Unchanged(leg[0]));
}

TEST_F(IKFixture, WeightsAboveOneActAsOneAndNegativeOnesAsNone)
{
    const float4 target = Global(kRightHand).t + float4{-0.1f, 0.15f, 0.2f, 0.0f};
    pose.m_GoalArray[kRightHandGoal].m_X.t = float3(target);
    pose.m_GoalArray[kRightHandGoal].m_WeightT = 3.0f;
    EvaluateHumanIK(*rig.human, pose, *local, *global, *work);
    SkeletonPose* three = AllocSkeletonPose(*rig.humanSkeleton, allocator);
    CopySkeletonPose(*local, *three);
    CopySkeletonPose(*start, *local);
    Compose();
    pose.m_GoalArray[kRightHandGoal].m_WeightT = 1.0f;
    EvaluateHumanIK(*rig.human, pose, *local, *global, *work);
    EXPECT_EQ(0, memcmp(three->m_X.Get(), local->m_X.Get(), sizeof(xform) * rig.nodeCount));
    CopySkeletonPose(*start, *local);
    Compose();
    pose.m_GoalArray[kRightHandGoal].m_WeightT = -1.0f;
    pose.m_GoalArray[kRightHandGoal].m_WeightR = -1.0f;
    pose.m_GoalArray[kRightHandGoal].m_HintWeightT = 0.0f;
    EvaluateHumanIK(*rig.human, pose, *local, *global, *work);
    EXPECT_EQ(0, memcmp(start->m_X.Get(), local->m_X.Get(), sizeof(xform) * rig.nodeCount));

    // The rotation weight likewise: 3 turns the hand as far as 1 does, no further.
    pose.m_GoalArray[kRightHandGoal].m_X.q = Normalize4(float4{0.3f, -0.2f, 0.4f, 0.8f});
    for (float weight : {3.0f, 1.0f})
    {
        CopySkeletonPose(*start, *local);
        Compose();
        pose.m_GoalArray[kRightHandGoal].m_WeightT = 0.0f;
        pose.m_GoalArray[kRightHandGoal].m_WeightR = weight;
        EvaluateHumanIK(*rig.human, pose, *local, *global, *work);
        if (weight == 3.0f)
            CopySkeletonPose(*local, *three);
    }
    EXPECT_EQ(0, memcmp(three->m_X.Get(), local->m_X.Get(), sizeof(xform) * rig.nodeCount));
    EXPECT_NE(0, memcmp(start->m_X.Get(), local->m_X.Get(), sizeof(xform) * rig.nodeCount)) << "the hand turned";
    FreeSkeletonPose(three, allocator);
}

TEST_F(IKFixture, HalfAPositionWeightStretchesTowardsTheMidpoint)
{
    // A goal far out of reach: with weight 1 the leg grows by the full 1 + m_LegStretch.
    const float4 hip = Global(kLeftUpperLeg).t;
    const float4 far = hip + float4{0.0f, -3.0f, 0.0f, 0.0f};
    const int32_t knee = rig.Node(kLeftLowerLeg);
    const float rest = std::sqrt(Dot3(start->m_X[knee].t, start->m_X[knee].t));
    pose.m_GoalArray[kLeftFootGoal].m_X.t = float3(far);
    pose.m_GoalArray[kLeftFootGoal].m_WeightT = 1.0f;
    EvaluateHumanIK(*rig.human, pose, *local, *global, *work);
    EXPECT_NEAR(1.05f * rest, std::sqrt(Dot3(local->m_X[knee].t, local->m_X[knee].t)), 1e-5f);
    // At 0.5 the stretch sees the midpoint (still far beyond reach) with half the allowance.
    CopySkeletonPose(*start, *local);
    Compose();
    pose.m_GoalArray[kLeftFootGoal].m_WeightT = 0.5f;
    EvaluateHumanIK(*rig.human, pose, *local, *global, *work);
    EXPECT_NEAR(1.025f * rest, std::sqrt(Dot3(local->m_X[knee].t, local->m_X[knee].t)), 1e-5f);
}

// Within the stretch band (reach ratio r between 1 - s and 1 + s, s the leg stretch times the
// weight) the leg grows by s k^2 with k = (r - (1 - s)) / 2s, where r is measured to the goal
// blended by the weight from where the foot is. The body stands away from the origin so that a
// target measured from anywhere but the foot lands elsewhere.
TEST_F(IKFixture, APartWayStretchMeasuresTheReachToTheGoalBlendedFromTheFoot)
{
    local->m_X[0].t = local->m_X[0].t + float4{3.0f, 2.0f, -4.0f, 0.0f};
    CopySkeletonPose(*local, *start);
    const int32_t knee = rig.Node(kLeftLowerLeg);
    const float rest = std::sqrt(Dot3(start->m_X[knee].t, start->m_X[knee].t));
    ASSERT_EQ(0.05f, rig.human->m_LegStretch);
    // weight, reach ratio, growth: s = 0.05 at weight 1 and 0.025 at 0.5.
    const struct
    {
        float weight, reach, grown;
    } cases[] = {{1.0f, 1.0f, 1.0125f}, {0.5f, 1.0f, 1.00625f}, {1.0f, 0.925f, 1.0f}, {0.5f, 1.0125f, 1.0140625f}};
    for (const auto& c : cases)
    {
        CopySkeletonPose(*start, *local);
        Compose();
        const float4 hip = Global(kLeftUpperLeg).t, middle = Global(kLeftLowerLeg).t, foot = Global(kLeftFoot).t;
        const float length = std::sqrt(Dot3(middle - hip, middle - hip)) + std::sqrt(Dot3(foot - middle, foot - middle));
        const float4 toFoot = foot - hip;
        const float4 blended = hip + toFoot * (c.reach * length / std::sqrt(Dot3(toFoot, toFoot)));
        // The goal whose blend from the foot with this weight is the target above.
        const float4 goal = foot + (blended - foot) * (1.0f / c.weight);
        pose.m_GoalArray[kLeftFootGoal].m_X.t = float3(goal);
        pose.m_GoalArray[kLeftFootGoal].m_WeightT = c.weight;
        EvaluateHumanIK(*rig.human, pose, *local, *global, *work);

        EXPECT_NEAR(c.grown * rest, std::sqrt(Dot3(local->m_X[knee].t, local->m_X[knee].t)), 1e-5f)
            << c.weight << " " << c.reach;
    }
}

TEST_F(IKFixture, AHintAloneSwingsTheKneeWithoutASolve)
{
    const float4 foot = Global(kLeftFoot).t;
    pose.m_GoalArray[kLeftFootGoal].m_HintT = float3(Global(kLeftLowerLeg).t + float4{1.0f, 0.0f, 0.0f, 0.0f});
    pose.m_GoalArray[kLeftFootGoal].m_HintWeightT = 1.0f;
    const float4 kneeBefore = Global(kLeftLowerLeg).t;
    EvaluateHumanIK(*rig.human, pose, *local, *global, *work);
    Compose();
    ExpectNear4(foot, Global(kLeftFoot).t, 2e-5f, false);
    EXPECT_GT(Global(kLeftLowerLeg).t.x, kneeBefore.x + 1e-3f);
    // No two-bone solve: the knee's own local rotation keeps its bytes.
    EXPECT_TRUE(Unchanged(rig.Node(kLeftLowerLeg)));
}

TEST_F(IKFixture, ARotationGoalTurnsTheEndFrameAndMovesItsTwistIntoTheLimb)
{
    const float4 goalRotation = Normalize4(QuatMul(UnitQuaternion(0.3, 0.2, -0.1, 0.9),
                                                   ApplyBonePostRotation(*rig.human, rig.Node(kLeftHand), Global(kLeftHand).q)));
    pose.m_GoalArray[kLeftHandGoal].m_X.q = goalRotation;
    pose.m_GoalArray[kLeftHandGoal].m_WeightR = 1.0f;
    const float forearmTwist = AxesRotationToMuscles(*rig.humanSkeleton, *local, rig.Node(kLeftLowerArm)).x;
    EvaluateHumanIK(*rig.human, pose, *local, *global, *work);
    Compose();
    const float4 frame = ApplyBonePostRotation(*rig.human, rig.Node(kLeftHand), Global(kLeftHand).q);
    EXPECT_NEAR(1.0f, std::fabs(Dot4(goalRotation, frame)), 1e-5f);
    EXPECT_NE(forearmTwist, AxesRotationToMuscles(*rig.humanSkeleton, *local, rig.Node(kLeftLowerArm)).x);
    // What twist the hand keeps after one pass is small.
    EXPECT_LT(std::fabs(AxesRotationToMuscles(*rig.humanSkeleton, *local, rig.Node(kLeftHand)).x), 0.05f);
}

TEST_F(IKFixture, TheLookAtRunsBeforeTheLimbs)
{
    // A goal in from the stretched right arm, so that it stays within reach.
    const float4 target = Global(kRightHand).t + float4{-0.05f, 0.1f, 0.1f, 0.0f};
    pose.m_GoalArray[kRightHandGoal].m_X.t = float3(target);
    pose.m_GoalArray[kRightHandGoal].m_WeightT = 1.0f;
    pose.m_LookAtPosition = float3(1.0f, 1.2f, 1.0f);
    pose.m_LookAtWeight = float4{0.0f, 1.0f, 0.0f, 0.0f};
    EvaluateHumanIK(*rig.human, pose, *local, *global, *work);
    Compose();
    // The spine turned, and the hand still reached its goal from the turned body.
    EXPECT_FALSE(Unchanged(rig.Node(kSpine)));
    ExpectNear4(target, Global(kRightHand).t, 1e-4f, false);
}
}
