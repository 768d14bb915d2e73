#include "Runtime/Animation/Runtime/Human/LimbIK.h"

#include "Runtime/Animation/Runtime/Constants/Human.h"
#include "Runtime/Animation/Runtime/Human/MuscleAxes.h"
#include "Runtime/Animation/Runtime/Human/Testing/HumanoidRig.h"
#include "Runtime/Animation/Runtime/Math/Approximations.h"
#include "Runtime/Animation/Runtime/Math/Rotation.h"
#include "Runtime/Animation/Runtime/Math/Testing/VectorTestSupport.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace LimbIKTests
{
using namespace HumanoidRig;

float Length3(const float4& v)
{
    return std::sqrt(Dot3(v, v));
}

// The rig's left leg, bent a little at the knee, composed.
struct Leg : testing::Test
{
    RecordingRuntimeAllocator allocator;
    Rig rig;
    SkeletonPose* local = nullptr;
    SkeletonPose* global = nullptr;
    int32_t U = 0, M = 0, E = 0;

    void SetUp() override
    {
        BuildHumanoidRig(rig, allocator);
        local = AllocSkeletonPose(*rig.humanSkeleton, allocator);
        global = AllocSkeletonPose(*rig.humanSkeleton, allocator);
        CopySkeletonPose(*rig.humanPose, *local);
        U = rig.Node(kLeftUpperLeg);
        M = rig.Node(kLeftLowerLeg);
        E = rig.Node(kLeftFoot);
        float4 knee = AxesRotationToMuscles(*rig.humanSkeleton, *local, M);
        knee.z = 0.6f;
        AxesMusclesToRotation(*rig.humanSkeleton, *local, knee, M);
        ComposeSkeletonGlobalPoseAll(*rig.humanSkeleton, *local, *global);
    }
    void TearDown() override
    {
        FreeSkeletonPose(local, allocator);
        FreeSkeletonPose(global, allocator);
        FreeHumanoidRig(rig, allocator);
    }
    float ChainLength() const
    {
        return Length3(global->m_X[M].t - global->m_X[U].t) + Length3(global->m_X[E].t - global->m_X[M].t);
    }
    // A point at `fraction` of the chain length from the upper node, towards the current end.
    float4 TargetAt(float fraction) const
    {
        const float4 U0 = global->m_X[U].t;
        return U0 + Normalize3(global->m_X[E].t - U0) * (fraction * ChainLength());
    }
};

TEST_F(Leg, StretchGrowsTheLimbBeyondItsShareOfTheLength)
{
    const struct
    {
        float fraction, stretch, factor;
    } cases[] = {{0.96f, 0.05f, 1.0005f}, {0.9f, 0.05f, 1.0f}, {1.2f, 0.05f, 1.05f}, {1.05f, 0.05f, 1.05f}, {1.5f, 0.0f, 1.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fraction);
        SkeletonPose* before = AllocSkeletonPose(*rig.humanSkeleton, allocator);
        CopySkeletonPose(*local, *before);
        const float4 stretch{c.stretch, c.stretch, c.stretch, c.stretch};
        StretchLimb(*rig.humanSkeleton, U, M, E, TargetAt(c.fraction), stretch, *local, *global);
        for (int32_t node : {M, E})
        {
            EXPECT_NEAR(c.factor * Length3(before->m_X[node].t), Length3(local->m_X[node].t), 2e-6f);
            EXPECT_EQ(before->m_X[node].t.w, local->m_X[node].t.w);
        }
        EXPECT_EQ(0, memcmp(&before->m_X[U], &local->m_X[U], sizeof(xform)));
        CopySkeletonPose(*before, *local);
        FreeSkeletonPose(before, allocator);
    }
}

TEST_F(Leg, TwoBoneSolveReachesReachableTargets)
{
    const float4 target = global->m_X[E].t + float4{0.05f, 0.12f, 0.1f, 0.0f};
    SolveTwoBoneLimb(*rig.humanSkeleton, U, M, E, target, 1.0f, *local, *global);
    ComposeSkeletonGlobalPoseAll(*rig.humanSkeleton, *local, *global);
    ExpectNear4(target, global->m_X[E].t, 1e-5f, false);
    // The middle joint lost its y muscle and bends in the limb's plane.
    EXPECT_NEAR(0.0f, AxesRotationToMuscles(*rig.humanSkeleton, *local, M).y, 1e-5f);
}

TEST_F(Leg, TwoBoneSolveStraightensTowardsTargetsOutOfReach)
{
    const float4 start = global->m_X[U].t;
    const float4 target = start + Normalize3(float4{0.3f, -1.0f, 0.2f, 0.0f}) * (2.0f * ChainLength());
    SolveTwoBoneLimb(*rig.humanSkeleton, U, M, E, target, 1.0f, *local, *global);
    ComposeSkeletonGlobalPoseAll(*rig.humanSkeleton, *local, *global);
    const float4 upper = global->m_X[M].t - global->m_X[U].t, lower = global->m_X[E].t - global->m_X[M].t;
    EXPECT_NEAR(1.0f, Dot3(Normalize3(upper), Normalize3(lower)), 2e-4f);
    ExpectNear4(Normalize3(target - start), Normalize3(global->m_X[E].t - start), 2e-4f, false);
    // Folding completely: a target at the hip leaves unit rotations (no direction to aim along).
    SolveTwoBoneLimb(*rig.humanSkeleton, U, M, E, start, 1.0f, *local, *global);
    for (int32_t node : {U, M})
        EXPECT_NEAR(1.0f, std::sqrt(Dot4(local->m_X[node].q, local->m_X[node].q)), 1e-5f);
}

TEST_F(Leg, TwoBoneWeightBlendsMiddleLinearlyAndUpperByTheFourthPower)
{
    const float4 target = global->m_X[E].t + float4{-0.05f, 0.2f, 0.15f, 0.0f};
    SkeletonPose* start = AllocSkeletonPose(*rig.humanSkeleton, allocator);
    SkeletonPose* startGlobal = AllocSkeletonPose(*rig.humanSkeleton, allocator);
    CopySkeletonPose(*local, *start);
    CopySkeletonPose(*global, *startGlobal);
    SolveTwoBoneLimb(*rig.humanSkeleton, U, M, E, target, 1.0f, *local, *global);
    const float4 fullMiddle = local->m_X[M].q;
    CopySkeletonPose(*start, *local);
    CopySkeletonPose(*startGlobal, *global);
    SolveTwoBoneLimb(*rig.humanSkeleton, U, M, E, target, 0.5f, *local, *global);
    const float4 halfMiddle = NlerpQuaternion(start->m_X[M].q, fullMiddle, 0.5f);
    EXPECT_NEAR(1.0f, std::fabs(Dot4(halfMiddle, local->m_X[M].q)), 1e-6f);
    // The global rotation left on the upper node is the aimed one; the local one keeps 1/16 of the
    // old rotation.
    const int32_t parent = rig.humanSkeleton->m_Node[U].m_ParentId;
    const float4 aimed = Normalize4(QuatMul(QuatConj(global->m_X[parent].q), global->m_X[U].q));
    EXPECT_NEAR(0.0625f, ApproxPow4(0.5f), 1e-5f);
    const float4 expected = NlerpQuaternion(aimed, start->m_X[U].q, ApproxPow4(0.5f));
    EXPECT_NEAR(1.0f, std::fabs(Dot4(expected, local->m_X[U].q)), 1e-6f);
    FreeSkeletonPose(start, allocator);
    FreeSkeletonPose(startGlobal, allocator);
}

TEST_F(Leg, HintSwingsTheKneeAboutTheLimbAxisWithItsRamp)
{
    const float4 hint = global->m_X[M].t + float4{1.0f, 0.0f, 0.0f, 0.0f};
    // The knee's distance from the hip-to-ankle line, against the chain length.
    auto bend = [&]() {
        const float4 h = Normalize3(global->m_X[E].t - global->m_X[U].t);
        const float4 t = global->m_X[M].t - global->m_X[U].t;
        return Length3(t - h * Dot3(t, h)) / ChainLength();
    };
    const float share = bend();
    ASSERT_GT(share, 0.0f);
    struct Case
    {
        float threshold;
        bool turns;
    };
    // Bent more than twice the threshold: the full turn; between once and twice: ramped; less: none.
    const Case cases[] = {{share * 0.4f, true}, {share * 0.75f, true}, {share * 1.2f, false}};
    float angles[3];
    for (int i = 0; i < 3; ++i)
    {
        SkeletonPose* before = AllocSkeletonPose(*rig.humanSkeleton, allocator);
        CopySkeletonPose(*global, *before);
        SkeletonPose* beforeLocal = AllocSkeletonPose(*rig.humanSkeleton, allocator);
        CopySkeletonPose(*local, *beforeLocal);
        ApplyLimbHint(*rig.humanSkeleton, U, M, E, hint, 1.0f, *local, *global, cases[i].threshold);
        const float4 turn = QuatMul(global->m_X[U].q, QuatConj(before->m_X[U].q));
        angles[i] = 2.0f * std::atan2(std::sqrt(Dot3(turn, turn)), std::fabs(turn.w));
        EXPECT_EQ(cases[i].turns, memcmp(&before->m_X[U].q, &global->m_X[U].q, sizeof(float4)) != 0) << i;
        ComposeSkeletonGlobalPoseAll(*rig.humanSkeleton, *local, *global);
        // The end stays on the limb axis.
        ExpectNear4(before->m_X[E].t, global->m_X[E].t, 2e-5f, false);
        CopySkeletonPose(*beforeLocal, *local);
        CopySkeletonPose(*before, *global);
        FreeSkeletonPose(before, allocator);
        FreeSkeletonPose(beforeLocal, allocator);
    }
    // At 0.75 the ramp is (v − d) / d = 1/0.75 − 1 of the full turn's tangent.
    EXPECT_LT(angles[1], angles[0]);
    EXPECT_NEAR((1.0f / 0.75f - 1.0f) * std::tan(angles[0] / 2.0f), std::tan(angles[1] / 2.0f), 1e-4f);
    // A hint on the limb axis changes nothing.
    SkeletonPose* before = AllocSkeletonPose(*rig.humanSkeleton, allocator);
    CopySkeletonPose(*local, *before);
    ApplyLimbHint(*rig.humanSkeleton, U, M, E, global->m_X[U].t, 1.0f, *local, *global, 0.0f);
    EXPECT_EQ(0, memcmp(before->m_X.Get(), local->m_X.Get(), sizeof(xform) * rig.nodeCount));
    FreeSkeletonPose(before, allocator);
}

// A chain root, a, b, c whose axes records sit at indices that are not their node indices.
struct Chain : testing::Test
{
    RecordingRuntimeAllocator allocator;
    Skeleton* skeleton = nullptr;
    SkeletonPose* local = nullptr;
    SkeletonPose* global = nullptr;

    void SetUp() override
    {
        skeleton = AllocSkeleton(4, 4, allocator);
        const int32_t axesOf[4] = {-1, 0, 3, 2};
        for (int32_t n = 1; n < 4; ++n)
        {
            skeleton->m_Node[n].m_ParentId = n - 1;
            skeleton->m_Node[n].m_AxesId = axesOf[n];
            Axes& axes = skeleton->m_AxesArray[axesOf[n]];
            axes.m_Length = 0.25f;
            axes.m_Limit.m_Min = float3(-1.0f, -1.0f, -1.0f);
            axes.m_Limit.m_Max = float3(1.0f, 1.0f, 1.0f);
            axes.m_Type = 1;
        }
        // The record at index 1 belongs to no node; node 1 read at its own index would find it.
        skeleton->m_AxesArray[1].m_Length = 100.0f;
        local = AllocSkeletonPose(*skeleton, allocator);
        global = AllocSkeletonPose(*skeleton, allocator);
        for (int32_t n = 2; n < 4; ++n)
            local->m_X[n].t = float3(0.25f, 0.0f, 0.0f);
        ComposeSkeletonGlobalPoseAll(*skeleton, *local, *global);
    }
    void TearDown() override
    {
        FreeSkeletonPose(local, allocator);
        FreeSkeletonPose(global, allocator);
        FreeSkeleton(skeleton, allocator);
    }
};

TEST_F(Chain, ThreeBoneCurlFollowsTheDistance)
{
    // The target at the first node: both outer joints curl to −1 (the full weight).
    SolveThreeBoneChain(*skeleton, 1, 2, 3, global->m_X[1].t, 1.0f, *local, *global);
    for (int32_t n : {2, 3})
        EXPECT_NEAR(-1.0f, AxesRotationToMuscles(*skeleton, *local, n).z, 1e-5f) << n;
    // Half the chain length (0.75 summed through the axes indices) away: 2 × 0.5⁴ − 1.
    ComposeSkeletonGlobalPoseAll(*skeleton, *local, *global);
    const float4 target = global->m_X[1].t + float4{0.0f, 0.375f, 0.0f, 0.0f};
    SolveThreeBoneChain(*skeleton, 1, 2, 3, target, 1.0f, *local, *global);
    EXPECT_NEAR(2.0f * ApproxPow4(0.5f) - 1.0f, AxesRotationToMuscles(*skeleton, *local, 2).z, 1e-5f);
    // The first bone is aimed so that the last bone's tip lies on the line to the target.
    ComposeSkeletonGlobalPoseAll(*skeleton, *local, *global);
    const float4 tip = GetBoneTipPosition(*skeleton, 3, *global);
    ExpectNear4(Normalize3(target - global->m_X[1].t), Normalize3(tip - global->m_X[1].t), 1e-5f, false);
    // Weight 0 changes nothing.
    SkeletonPose* before = AllocSkeletonPose(*skeleton, allocator);
    CopySkeletonPose(*local, *before);
    SolveThreeBoneChain(*skeleton, 1, 2, 3, target + float4{1.0f, 0.0f, 0.0f, 0.0f}, 0.0f, *local, *global);
    EXPECT_EQ(0, memcmp(before->m_X.Get(), local->m_X.Get(), sizeof(xform) * 4));
    FreeSkeletonPose(before, allocator);
}

TEST_F(Chain, BoneTipAlongThePostRotatedAxis)
{
    const float4 post = UnitQuaternion(0.0, 0.0, 0.6, 0.8);
    skeleton->m_AxesArray[skeleton->m_Node[3].m_AxesId].m_PostQ = post;
    global->m_X[3] = xform{float3(1.0f, 2.0f, 3.0f), UnitQuaternion(0.3, 0.1, 0.0, 0.9), float3(2.0f, 1.0f, 1.0f, 1.0f)};
    const float4 expected = global->m_X[3].t + QuatRotate(global->m_X[3].q, global->m_X[3].s * (QuatXAxis(post) * 0.25f));
    ExpectNear4(expected, GetBoneTipPosition(*skeleton, 3, *global), 1e-6f, false);
    // A node without axes uses the default record: length 1 along x.
    ExpectNear4(float4{1.0f, 0.0f, 0.0f, 0.0f}, GetBoneTipPosition(*skeleton, 0, *global), 0.0f, false);
}
}
