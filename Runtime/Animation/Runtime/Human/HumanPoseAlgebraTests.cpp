#include "Runtime/Animation/Runtime/Human/HumanPoseAlgebra.h"

#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Animation/Runtime/Human/Testing/HumanPoseSamples.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"

#include <gtest/gtest.h>

using namespace HumanPoseSamples;

namespace HumanPoseAlgebraTests
{
TEST(HumanPoseAlgebra, SubtractingAPoseFromItselfGivesIdentityAndZeros)
{
    HumanPose a, d;
    FillDistinctPose(a, 1.5f);
    FillDistinctPose(d, 9.0f);
    SubtractHumanPose(d, a, a);
    for (int32_t i = 0; i < 1 + kGoalCount; ++i)
    {
        ExpectNear4(float4{0.0f, 0.0f, 0.0f, 0.0f}, PoseXform(d, i).t, 1e-6f, false);
        ExpectNear4(float4{0.0f, 0.0f, 0.0f, 1.0f}, PoseXform(d, i).q, 1e-6f);
        ExpectNear4(float4{1.0f, 1.0f, 1.0f, 1.0f}, PoseXform(d, i).s, 0.0f);
    }
    EXPECT_EQ(0.0f, d.m_DoFArray[7]);
    EXPECT_EQ(0.0f, d.m_RightHandPose.m_DoFArray[3]);
    ExpectNear4(float4{0.0f, 0.0f, 0.0f, 0.0f}, d.m_TDoFArray[4], 0.0f);
}

TEST(HumanPoseAlgebra, AddingTheDifferenceGivesBackThePoseAndKeepsTheDestinationsOtherFields)
{
    HumanPose a, b, delta, sum;
    FillDistinctPose(a, 1.0f);
    FillDistinctPose(b, -0.5f);
    FillDistinctPose(sum, 7.0f);
    SubtractHumanPose(delta, a, b);
    AddHumanPose(sum, b, delta);
    ExpectSameMotion(a, sum, 2e-6f);
    // Look-at, goal weights and hints, grab transforms and controls of the destination stay.
    EXPECT_EQ(14.0f, sum.m_LookAtPosition.x);
    EXPECT_EQ(7.5f, sum.m_GoalArray[2].m_WeightT);
    EXPECT_EQ(7.0f, sum.m_GoalArray[1].m_HintT.y);
    EXPECT_EQ(7.0f, sum.m_LeftHandPose.m_GrabX.t.x);

    // The composition base ∘ delta with a scaled base.
    b.m_RootX.s = float3(2.0f, 2.0f, 2.0f, 2.0f);
    AddHumanPose(sum, b, delta);
    const xform expected = XformMul(b.m_RootX, delta.m_RootX);
    EXPECT_EQ(0, memcmp(&expected, &sum.m_RootX, sizeof(xform)));
}

TEST(HumanPoseAlgebra, ScalingByOneKeepsMotionAndByZeroGivesIdentity)
{
    HumanPose a, scaled;
    FillDistinctPose(a, 0.75f);
    a.m_GoalArray[1].m_X.s = float3(3.0f, 3.0f, 3.0f, 3.0f);
    ScaleHumanPose(scaled, a, 1.0f);
    ExpectSameMotion(a, scaled, 1e-6f);
    ExpectNear4(float4{1.0f, 1.0f, 1.0f, 1.0f}, scaled.m_GoalArray[1].m_X.s, 0.0f);

    ScaleHumanPose(scaled, a, 0.0f);
    for (int32_t i = 0; i < 1 + kGoalCount; ++i)
    {
        ExpectNear4(float4{0.0f, 0.0f, 0.0f, 0.0f}, PoseXform(scaled, i).t, 0.0f, false);
        ExpectNear4(float4{0.0f, 0.0f, 0.0f, 1.0f}, PoseXform(scaled, i).q, 1e-6f);
    }
    EXPECT_EQ(0.0f, scaled.m_DoFArray[30]);

    // Half: translations halved, rotation (xyz / 2, w) normalised.
    ScaleHumanPose(scaled, a, 0.5f);
    const float4 q = a.m_RootX.q;
    ExpectNear4(UnitQuaternion(0.5 * q.x, 0.5 * q.y, 0.5 * q.z, q.w), scaled.m_RootX.q, 1e-6f);
    EXPECT_FLOAT_EQ(0.5f * a.m_TDoFArray[3].x, scaled.m_TDoFArray[3].x);
}

TEST(HumanPoseAlgebra, MirroringExchangesSidesAndTwiceRestoresThePose)
{
    HumanPose pose, mirrored;
    FillDistinctPose(pose, 0.3f);
    mirrored = pose;
    MirrorHumanPose(mirrored);
    // Negated: spine left-right; kept: spine front-back; exchanged: left and right upper legs, arms.
    EXPECT_FLOAT_EQ(-pose.m_DoFArray[1], mirrored.m_DoFArray[1]);
    EXPECT_FLOAT_EQ(-pose.m_DoFArray[17], mirrored.m_DoFArray[17]);
    EXPECT_EQ(pose.m_DoFArray[0], mirrored.m_DoFArray[0]);
    EXPECT_EQ(pose.m_DoFArray[12], mirrored.m_DoFArray[12]);
    EXPECT_EQ(pose.m_DoFArray[26], mirrored.m_DoFArray[18]);
    EXPECT_EQ(pose.m_DoFArray[18], mirrored.m_DoFArray[26]);
    EXPECT_EQ(pose.m_DoFArray[51], mirrored.m_DoFArray[42]);
    EXPECT_EQ(pose.m_DoFArray[34], mirrored.m_DoFArray[43]);
    EXPECT_EQ(pose.m_RightHandPose.m_DoFArray[5], mirrored.m_LeftHandPose.m_DoFArray[5]);
    // Goals exchange sides, reflected across x = 0.
    EXPECT_EQ(-pose.m_GoalArray[kRightFootGoal].m_X.t.x, mirrored.m_GoalArray[kLeftFootGoal].m_X.t.x);
    EXPECT_EQ(pose.m_GoalArray[kLeftHandGoal].m_X.t.y, mirrored.m_GoalArray[kRightHandGoal].m_X.t.y);
    const float4 source = pose.m_GoalArray[kRightHandGoal].m_X.q;
    ExpectNear4(Normalize4(QuatMul(float4{source.x, -source.y, -source.z, source.w}, float4{0.0f, 0.0f, 1.0f, 0.0f})),
                mirrored.m_GoalArray[kLeftHandGoal].m_X.q, 1e-6f);
    EXPECT_EQ(pose.m_GoalArray[kLeftFootGoal].m_WeightR, mirrored.m_GoalArray[kLeftFootGoal].m_WeightR);
    // The root reflects; the offsets of the spine reflect, those of the legs exchange.
    EXPECT_EQ(-pose.m_RootX.t.x, mirrored.m_RootX.t.x);
    EXPECT_EQ(-pose.m_RootX.q.y, mirrored.m_RootX.q.y);
    EXPECT_EQ(pose.m_RootX.q.x, mirrored.m_RootX.q.x);
    EXPECT_EQ(-pose.m_TDoFArray[kChestTDoF].x, mirrored.m_TDoFArray[kChestTDoF].x);
    EXPECT_EQ(-pose.m_TDoFArray[kRightUpperLegTDoF].x, mirrored.m_TDoFArray[kLeftUpperLegTDoF].x);
    EXPECT_EQ(pose.m_TDoFArray[kLeftShoulderTDoF].y, mirrored.m_TDoFArray[kRightShoulderTDoF].y);

    MirrorHumanPose(mirrored);
    ExpectSameMotion(pose, mirrored, 1e-6f);
}
}
