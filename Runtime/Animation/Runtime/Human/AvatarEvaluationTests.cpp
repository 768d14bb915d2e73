#include "Runtime/Animation/Runtime/Human/AvatarEvaluation.h"

#include "Runtime/Animation/Runtime/Constants/Testing/AvatarConstantFixtures.h"
#include "Runtime/Animation/Runtime/Human/HumanMuscles.h"
#include "Runtime/Animation/Runtime/Human/Testing/AvatarAnimators.h"
#include "Runtime/Animation/Runtime/Math/Testing/VectorTestSupport.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace AvatarEvaluationTests
{
using namespace HumanoidRig;

struct AvatarStepFixture : testing::Test
{
    RecordingRuntimeAllocator allocator;
    Rig rig;
    ValueArrayConstant* values = nullptr;
    AnimatorRecords* animator = nullptr;

    void SetUp() override
    {
        BuildHumanoidRig(rig, allocator);
        values = CreateUniformValueArrayConstant(1, 1, allocator);
        animator = new AnimatorRecords(*rig.constant, *values, allocator);
    }
    void TearDown() override
    {
        delete animator;
        FreeValueArrayConstant(values, allocator);
        FreeHumanoidRig(rig, allocator);
    }
    const AvatarConstant& Constant() const { return *rig.constant; }
    AvatarEvalInput& Input() { return *animator->input; }
    AvatarEvalMemory& Memory() { return *animator->memory; }
    AvatarEvalOutput& Output() { return *animator->output; }
    AvatarEvalWorkspace& Workspace() { return *animator->workspace; }
    RootMotionResult& Motion() { return *animator->workspace->m_RootMotion; }
    HumanPose& IKPose() { return *animator->workspace->m_IKHumanPose; }
    float Scale() const { return rig.human->m_Scale; }

    void EvaluateRootMotion() { AvatarEvaluateRootMotion(Constant(), Input(), Workspace(), Memory(), Output()); }
    void SetFootGoal(bool left) { AvatarSetFootGoal(Constant(), Input(), Workspace(), Memory(), Output(), left); }

    // A frame of motion: dt, forward velocity, a turn about y, feet goals apart.
    void Moving(float dt)
    {
        ResetRootMotionResult(Motion());
        Motion().m_DeltaTime = dt;
        Motion().m_Velocity = float4{0.2f, 0.0f, 1.5f, 0.0f};
        Motion().m_AngularVelocity = float4{0.0f, 0.6f, 0.0f, 0.0f};
        Motion().m_FeetPivotActive = 1.0f;
        IKPose().m_GoalArray[kLeftFootGoal].m_X.t = float3(0.1f, 0.0f, 0.2f);
        IKPose().m_GoalArray[kRightFootGoal].m_X.t = float3(-0.1f, 0.0f, -0.1f);
        Memory().m_AvatarX = xform{float3(1.0f, 0.0f, 2.0f), AxisRotation(1, 0.5), float3(1.0f, 1.0f, 1.0f, 1.0f)};
    }
};

xform Scaled(const xform& x, float scale)
{
    return xform{float3(x.t.x * scale, x.t.y * scale, x.t.z * scale, x.t.w), x.q, x.s};
}

void ExpectXformNear(const xform& expected, const xform& actual, float tolerance)
{
    ExpectNear4(expected.t, actual.t, tolerance, false);
    ExpectNear4(expected.q, actual.q, tolerance);
    ExpectNear4(expected.s, actual.s, tolerance, false);
}

TEST_F(AvatarStepFixture, FirstEvaluationPlacesTheAvatarWithoutCorrection)
{
    Moving(0.5f);
    Memory().m_Pivot = float3(5.0f, 0.0f, 5.0f);
    const xform D = GetRootMotionDeltaX(Motion());
    ExpectNear4(float4{0.1f, 0.0f, 0.75f, 0.0f}, D.t, 1e-6f, false);
    EvaluateRootMotion();
    ExpectXformNear(XformMul(Memory().m_AvatarX, Scaled(D, Scale())), Output().m_AvatarX, 1e-6f);
    ExpectNear4(float4{0.2f, 0.0f, 1.5f, 0.0f}, Motion().m_Velocity, 0.0f, false);
    // Still feet: the pivot halfway between the feet goals.
    EXPECT_EQ(0.5f, Memory().m_PivotWeight);
    ExpectNear4(float4{0.0f, 0.0f, 0.05f, 0.0f}, Memory().m_Pivot, 1e-7f, false);
    // The memory's placement is not changed here; the integration moves it.
    const xform before = Memory().m_AvatarX;
    AvatarIntegrateRootMotion(Constant(), Input(), Workspace(), Memory());
    ExpectXformNear(XformMul(before, Scaled(D, Scale())), Memory().m_AvatarX, 1e-6f);
}

TEST_F(AvatarStepFixture, LaterEvaluationsCorrectTheHorizontalMotionTowardsThePivot)
{
    for (float factor : {1.0f, 0.5f})
    {
        SCOPED_TRACE(factor);
        Moving(0.5f);
        Memory().m_FirstEval = 0;
        Memory().m_PivotWeight = 0.5f;
        Memory().m_Pivot = float3(0.3f, 0.7f, 0.4f);
        Input().m_PivotCorrectionFactor = factor;
        xform D = GetRootMotionDeltaX(Motion());
        // The feet stand still, so each pivot is its goal moved by the frame's motion.
        const float4 mid = (XformMul(D, IKPose().m_GoalArray[0].m_X).t + XformMul(D, IKPose().m_GoalArray[1].m_X).t) * 0.5f;
        const float4 delta = Memory().m_Pivot - mid;
        D.t = float3(D.t + QuatRotate(D.q, float4{factor * delta.x, 0.0f, factor * delta.z, 0.0f}));
        EvaluateRootMotion();
        ExpectNear4(D.t * (1.0f / 0.5f), Motion().m_Velocity, 1e-5f, false);
        ExpectXformNear(XformMul(Memory().m_AvatarX, Scaled(D, Scale())), Output().m_AvatarX, 1e-5f);
        // The pivot's height (0.7 above the feet) never enters.
        EXPECT_EQ(0.0f, Motion().m_Velocity.y);
    }
}

TEST_F(AvatarStepFixture, PivotLeansTowardsTheFootThatMovesLeast)
{
    Moving(0.5f);
    Memory().m_FirstEval = 0;
    Motion().m_LeftFootX.t = float3(0.05f, 0.0f, 0.0f);
    Motion().m_RightFootX.t = float3(0.0f, 0.0f, 0.1f);
    EvaluateRootMotion();
    EXPECT_NEAR(1.0f / 3.0f, Memory().m_PivotWeight, 1e-6f);
    const float4 left = IKPose().m_GoalArray[0].m_X.t, right = IKPose().m_GoalArray[1].m_X.t;
    ExpectNear4(left + (right - left) * (1.0f / 3.0f), Memory().m_Pivot, 1e-6f, false);
    // Without the feet pivot there is no correction and the weight stays in the middle.
    Moving(0.5f);
    Motion().m_FeetPivotActive = 0.0f;
    Motion().m_LeftFootX.t = float3(0.05f, 0.0f, 0.0f);
    Memory().m_Pivot = float3(9.0f, 0.0f, 9.0f);
    EvaluateRootMotion();
    EXPECT_EQ(0.5f, Memory().m_PivotWeight);
    ExpectNear4(float4{0.2f, 0.0f, 1.5f, 0.0f}, Motion().m_Velocity, 1e-6f, false);
}

TEST_F(AvatarStepFixture, AZeroTimeStepGivesStillFeetAndNoVelocity)
{
    Moving(0.0f);
    Memory().m_FirstEval = 0;
    Memory().m_Pivot = float3(1.0f, 0.0f, 1.0f);
    Motion().m_LeftFootX.t = float3(0.3f, 0.0f, 0.0f);
    EvaluateRootMotion();
    EXPECT_EQ(0.5f, Memory().m_PivotWeight);
    ExpectNear4(float4{0.0f, 0.0f, 0.0f, 0.0f}, Motion().m_Velocity, 0.0f, false);
}

TEST_F(AvatarStepFixture, TheHumanScaleScalesThePlacementNotTheVelocity)
{
    rig.human->m_Scale = 2.0f;
    Moving(0.5f);
    EvaluateRootMotion();
    const xform D = GetRootMotionDeltaX(Motion());
    ExpectNear4(Memory().m_AvatarX.t + QuatRotate(Memory().m_AvatarX.q, D.t * 2.0f), Output().m_AvatarX.t, 1e-6f, false);
    EXPECT_EQ(1.5f, Motion().m_Velocity.z);
}

TEST_F(AvatarStepFixture, FootGoalsTurnOnAndShiftByTheFeetSpacing)
{
    rig.human->m_FeetSpacing = 0.1f;
    Input().m_DeltaTime = 0.1f;
    Memory().m_AvatarX.s = float3(2.0f, 1.0f, 3.0f, 1.0f);
    Output().m_AvatarX = Memory().m_AvatarX;
    const xform goal{float3(0.2f, 0.05f, 0.3f), AxisRotation(1, 0.7), float3(1.0f, 1.0f, 1.0f, 1.0f)};
    for (bool left : {true, false})
    {
        HumanGoal& g = IKPose().m_GoalArray[left ? 0 : 1];
        g.m_X = goal;
        SetFootGoal(left);
        EXPECT_EQ(1.0f, g.m_WeightT);
        EXPECT_EQ(1.0f, g.m_WeightR);
        const float4 o = QuatRotate(goal.q, float4{0.0f, 0.0f, (left ? -1.0f : 1.0f) * Scale() * 0.1f, 0.0f});
        ExpectNear4(float4{goal.t.x + o.x * 2.0f, goal.t.y, goal.t.z + o.z * 3.0f, 0.0f}, g.m_X.t, 1e-6f, false);
        ExpectNear4(goal.q, g.m_X.q, 0.0f);
    }
    // A goal turned 90 degrees about its x axis moves along y, which is not shifted.
    HumanGoal& g = IKPose().m_GoalArray[0];
    g.m_X = xform{float3(0.2f, 0.05f, 0.3f), AxisRotation(0, 3.14159265 / 2), float3(1.0f, 1.0f, 1.0f, 1.0f)};
    SetFootGoal(true);
    ExpectNear4(float4{0.2f, 0.05f, 0.3f, 0.0f}, g.m_X.t, 1e-6f, false);
    // No spacing, no stabilisation: the goal stays as retargeted.
    rig.human->m_FeetSpacing = 0.0f;
    g.m_X = goal;
    SetFootGoal(true);
    ExpectNear4(goal.t, g.m_X.t, 0.0f, false);
}

TEST_F(AvatarStepFixture, StabilisedFeetMoveOnlyAsFastAsTheirSpeedAllows)
{
    Input().m_StabilizeFeet = true;
    Input().m_DeltaTime = 0.1f;
    Memory().m_FirstEval = 0;
    const xform previous{float3(0.0f, 0.0f, 0.0f), AxisRotation(1, 0.2), float3(1.0f, 1.0f, 1.0f, 1.0f)};
    // The goal one unit from the previous foot goal along the foot's x axis.
    const float4 away = QuatRotate(previous.q, float4{1.0f, 0.0f, 0.0f, 0.0f});
    const struct
    {
        float avatarSpeed, footSpeed, moved;
    } cases[] = {{0.05f, 0.04f, 0.0f}, {0.5f, 0.0f, 0.05f}, {1.5f, 0.0f, 0.3f}, {1.0f, 0.5f, 0.3f},
                 // At and just past both speed limits: 0.1 still holds the foot, 1.0 is not yet doubled.
                 {0.0f, 0.1f, 0.0f}, {0.0f, 0.11f, 0.011f}, {0.0f, 1.0f, 0.1f}, {0.0f, 1.01f, 0.202f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.avatarSpeed);
        Memory().m_LeftFootX = previous;
        Memory().m_AvatarX = IdentityXform();
        Output().m_AvatarX = xform{float3(0.0f, 0.0f, c.avatarSpeed * 0.1f), float4{0.0f, 0.0f, 0.0f, 1.0f}, float3(1.0f, 1.0f, 1.0f, 1.0f)};
        Motion().m_LeftFootSpeedT = c.footSpeed;
        HumanGoal& g = IKPose().m_GoalArray[kLeftFootGoal];
        g.m_X = xform{float3(away), previous.q, float3(1.0f, 1.0f, 1.0f, 1.0f)};
        SetFootGoal(true);
        ExpectNear4(away * c.moved, g.m_X.t, 1e-6f, false);
        ExpectNear4(g.m_X.t, Memory().m_LeftFootX.t, 0.0f, false);
    }
    // A rotation below 10 degrees a second stays where the previous goal was.
    Memory().m_LeftFootX = previous;
    Memory().m_AvatarX = IdentityXform();
    Output().m_AvatarX = IdentityXform();
    HumanGoal& g = IKPose().m_GoalArray[kLeftFootGoal];
    g.m_X = xform{previous.t, Normalize4(QuatMul(previous.q, AxisRotation(2, 0.3))), float3(1.0f, 1.0f, 1.0f, 1.0f)};
    SetFootGoal(true);
    ExpectNear4(previous.q, g.m_X.q, 1e-6f);
    // Turning at 2 radians a second (beyond 100 degrees) allows twice that: 0.4 rad over 0.1 s, so
    // the 0.3 rad turn is taken whole.
    Output().m_AvatarX.q = AxisRotation(1, 0.2);
    Memory().m_LeftFootX = previous;
    const float4 turned = Normalize4(QuatMul(previous.q, AxisRotation(2, 0.3)));
    g.m_X = xform{previous.t, turned, float3(1.0f, 1.0f, 1.0f, 1.0f)};
    SetFootGoal(true);
    EXPECT_NEAR(1.0f, std::fabs(Dot4(turned, g.m_X.q)), 1e-5f);
}

TEST_F(AvatarStepFixture, AZeroTimeStepKeepsAStabilisedFootWhereItWas)
{
    Input().m_StabilizeFeet = true;
    Input().m_DeltaTime = 0.0f;
    Memory().m_FirstEval = 0;
    Memory().m_AvatarX = IdentityXform();
    Output().m_AvatarX = xform{float3(0.0f, 0.0f, 0.2f), AxisRotation(1, 0.1), float3(1.0f, 1.0f, 1.0f, 1.0f)};
    const xform previous{float3(0.1f, 0.0f, 0.3f), AxisRotation(1, 0.2), float3(1.0f, 1.0f, 1.0f, 1.0f)};
    Memory().m_RightFootX = previous;
    HumanGoal& g = IKPose().m_GoalArray[kRightFootGoal];
    g.m_X = xform{float3(0.4f, 0.0f, 0.5f), AxisRotation(1, 0.6), float3(1.0f, 1.0f, 1.0f, 1.0f)};
    SetFootGoal(false);
    ExpectNear4(previous.t, g.m_X.t, 1e-6f, false);
    ExpectNear4(previous.q, g.m_X.q, 1e-6f);
    EXPECT_FALSE(std::isnan(Memory().m_RightFootX.t.x));
}

TEST_F(AvatarStepFixture, IKWithoutWeightsOnlyPlacesTheRootAndStoresTheFeet)
{
    HumanPose& ik = IKPose();
    AvatarRetargetHumanPose(Constant(), Input(), Workspace(), Memory(), Output(), false);
    SkeletonPose* before = AllocSkeletonPose(*rig.humanSkeleton, allocator);
    CopySkeletonPose(*Output().m_LocalPose, *before);
    ik.m_RootX.t = float3(0.5f, 1.0f, 0.0f);
    ik.m_GoalArray[kLeftFootGoal].m_X.t = float3(0.3f, 0.0f, 0.1f);
    ik.m_GoalArray[kRightHandGoal].m_WeightT = -0.5f;
    ik.m_GoalArray[kRightHandGoal].m_HintT = float3(9.0f, 9.0f, 9.0f);
    AvatarEvaluateIK(Constant(), Input(), Workspace(), Memory(), Output(), false);
    ExpectNear4(ik.m_RootX.t, Output().m_LocalPose->m_X[0].t, 0.0f, false);
    EXPECT_EQ(0, memcmp(before->m_X.Get() + 1, Output().m_LocalPose->m_X.Get() + 1, sizeof(xform) * (rig.nodeCount - 1)));
    ExpectNear4(float4{0.3f, 0.0f, 0.1f, 0.0f}, Memory().m_LeftFootX.t, 0.0f, false);
    // A negative weight triggers nothing but is cleared; hints are not computed.
    EXPECT_EQ(0.0f, ik.m_GoalArray[kRightHandGoal].m_WeightT);
    EXPECT_EQ(9.0f, ik.m_GoalArray[kRightHandGoal].m_HintT.x);
    // With the compute-hints flag the hints are the knees and elbows, though no IK runs.
    AvatarEvaluateIK(Constant(), Input(), Workspace(), Memory(), Output(), true);
    EXPECT_EQ(0, memcmp(before->m_X.Get() + 1, Output().m_LocalPose->m_X.Get() + 1, sizeof(xform) * (rig.nodeCount - 1)));
    ExpectNear4(GetHumanGoalHintPosition(*rig.human, *Output().m_GlobalPose, kRightHandGoal), ik.m_GoalArray[kRightHandGoal].m_HintT,
                0.0f, false);
    ExpectNear4(Output().m_GlobalPose->m_X[rig.Node(kRightLowerArm)].t, ik.m_GoalArray[kRightHandGoal].m_HintT, 0.0f, false);
    FreeSkeletonPose(before, allocator);
}

TEST_F(AvatarStepFixture, RetargetingCopiesOrKeepsTheBodyPoseAndSetsFeetGoals)
{
    HumanPose& body = *Workspace().m_HumanPose;
    HumanPose& ik = IKPose();
    std::vector<HumanPose> cycle;
    BuildWalkCycle(rig, allocator, cycle);
    CopyHumanPose(body, cycle[3], false);
    CopyHumanPose(ik, cycle[11], false);
    ik.m_LookAtWeight = float4{1.0f, 1.0f, 1.0f, 1.0f};
    // Flag clear: the body pose places the body, the IK pose's muscles are the final ones.
    AvatarRetargetHumanPose(Constant(), Input(), Workspace(), Memory(), Output(), false);
    EXPECT_EQ(cycle[3].m_DoFArray[18], body.m_DoFArray[18]);
    EXPECT_EQ(cycle[11].m_DoFArray[18], ik.m_DoFArray[18]);
    EXPECT_EQ(0.0f, ik.m_LookAtWeight.y);
    EXPECT_EQ(0.0f, ik.m_GoalArray[kLeftFootGoal].m_WeightT);
    // Flag set: the IK pose is copied into the body pose first.
    CopyHumanPose(ik, cycle[11], false);
    Input().m_IKOnFeet = true;
    AvatarRetargetHumanPose(Constant(), Input(), Workspace(), Memory(), Output(), true);
    EXPECT_EQ(cycle[11].m_DoFArray[18], body.m_DoFArray[18]);
    EXPECT_EQ(1.0f, ik.m_GoalArray[kLeftFootGoal].m_WeightT);
    EXPECT_EQ(1.0f, ik.m_GoalArray[kRightFootGoal].m_WeightR);
    EXPECT_EQ(0.0f, ik.m_GoalArray[kLeftHandGoal].m_WeightT);
    // The IK then puts the ankles where the animation had them (the goals were moved back from the
    // soles by the retargeting).
    AvatarEvaluateIK(Constant(), Input(), Workspace(), Memory(), Output(), false);
    ComposeSkeletonGlobalPoseAll(*rig.humanSkeleton, *Output().m_LocalPose, *Output().m_GlobalPose);
    ExpectNear4(Memory().m_LeftFootX.t, Output().m_GlobalPose->m_X[rig.Node(kLeftFoot)].t, 1e-4f, false);
    ExpectNear4(Memory().m_RightFootX.t, Output().m_GlobalPose->m_X[rig.Node(kRightFoot)].t, 1e-4f, false);
}

TEST_F(AvatarStepFixture, TheSkeletonPoseGoesUnderTheAvatarNode)
{
    std::vector<HumanPose> cycle;
    BuildWalkCycle(rig, allocator, cycle);
    CopyHumanPose(*Workspace().m_HumanPose, cycle[5], false);
    Memory().m_AvatarX = xform{float3(2.0f, 0.0f, -1.0f), AxisRotation(1, 1.0), float3(1.0f, 1.0f, 1.0f, 1.0f)};
    AvatarRetargetHumanPose(Constant(), Input(), Workspace(), Memory(), Output(), true);
    AvatarEvaluateIK(Constant(), Input(), Workspace(), Memory(), Output(), false);
    AvatarWriteSkeletonPose(Constant(), Input(), Workspace(), Memory(), Output());
    // The human root stands on avatar node 0, which holds the placement again.
    const SkeletonPose& avatar = *Workspace().m_SkeletonPose;
    ExpectXformNear(Memory().m_AvatarX, avatar.m_X[0], 1e-6f);
    // The avatar pose composes to the human skeleton's pose in the placement's space, with the
    // limb twist spread.
    SkeletonPose* expected = AllocSkeletonPose(*rig.humanSkeleton, allocator);
    SkeletonPose* composed = AllocSkeletonPose(*rig.avatarSkeleton, allocator);
    CopySkeletonPose(*Output().m_LocalPose, *expected);
    ComposeSkeletonGlobalPoseAll(*rig.humanSkeleton, *expected, *expected);
    ComposeSkeletonGlobalPoseAll(*rig.avatarSkeleton, avatar, *composed);
    for (int32_t bone : {kHips, kLeftFoot, kHead, kRightHand})
        ExpectNear4(expected->m_X[rig.Node(bone)].t, composed->m_X[rig.Node(bone)].t, 1e-5f, false);
    FreeSkeletonPose(expected, allocator);
    FreeSkeletonPose(composed, allocator);
}

TEST(AvatarSteps, FirstEvaluationEndsWithTheFirstNonZeroTimeStep)
{
    AvatarEvalMemory memory;
    memory.m_FirstEval = 1;
    const float steps[] = {0.0f, 0.0f, 0.02f, 0.0f};
    const uint8_t expected[] = {1, 1, 0, 0};
    for (int i = 0; i < 4; ++i)
    {
        AvatarUpdateFirstEval(memory, steps[i]);
        EXPECT_EQ(expected[i], memory.m_FirstEval) << i;
    }
    memory.m_FirstEval = 1;
    AvatarUpdateFirstEval(memory, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(0, memory.m_FirstEval);
}

TEST(AvatarSteps, ConstantsWithoutAHumanSkeletonLeaveEveryRecordAlone)
{
    RecordingRuntimeAllocator allocator;
    AvatarFixtures::SampleAvatar sample(allocator);
    AvatarFixtures::BuildRootMotionSample(sample);
    ValueArrayConstant* values = CreateUniformValueArrayConstant(1, 1, allocator);
    {
        AnimatorRecords animator(*sample.constant, *values, allocator);
        animator.workspace->m_RootMotion->m_DeltaTime = 1.0f;
        animator.workspace->m_RootMotion->m_Velocity = float4{1.0f, 0.0f, 0.0f, 0.0f};
        const AvatarEvalMemory memory = *animator.memory;
        const xform output = animator.output->m_AvatarX;
        AvatarEvaluateRootMotion(*sample.constant, *animator.input, *animator.workspace, *animator.memory, *animator.output);
        AvatarRetargetHumanPose(*sample.constant, *animator.input, *animator.workspace, *animator.memory, *animator.output, true);
        AvatarEvaluateIK(*sample.constant, *animator.input, *animator.workspace, *animator.memory, *animator.output, true);
        AvatarWriteSkeletonPose(*sample.constant, *animator.input, *animator.workspace, *animator.memory, *animator.output);
        EXPECT_EQ(0, memcmp(&memory, animator.memory, sizeof(memory)));
        EXPECT_EQ(0, memcmp(&output, &animator.output->m_AvatarX, sizeof(output)));
        // The integration moves any avatar, unscaled without a human.
        AvatarIntegrateRootMotion(*sample.constant, *animator.input, *animator.workspace, *animator.memory);
        EXPECT_EQ(1.0f, animator.memory->m_AvatarX.t.x);
    }
    FreeValueArrayConstant(values, allocator);
}

TEST(AvatarSteps, HumanNodesWithoutAnAvatarNodeWriteNothing)
{
    RecordingRuntimeAllocator allocator;
    AvatarFixtures::SampleAvatar sample(allocator);
    AvatarFixtures::BuildHumanSample(sample);
    ASSERT_EQ(nullptr, ValidateAvatarConstant(*sample.constant));
    ASSERT_EQ(-1, sample.constant->m_HumanSkeletonIndexArray[AvatarFixtures::kUnmatchedHumanNode]);
    ValueArrayConstant* values = CreateUniformValueArrayConstant(1, 1, allocator);
    {
        AnimatorRecords animator(*sample.constant, *values, allocator);
        // The avatar pose inside a larger block, with a sentinel entry before it.
        SkeletonPose& W = *animator.workspace->m_SkeletonPose;
        const uint32_t count = W.m_Count;
        xform* block = static_cast<xform*>(allocator.Allocate(sizeof(xform) * (count + 1), 16));
        block[0] = xform{float3(7.0f, 7.0f, 7.0f), float4{0.0f, 0.0f, 0.0f, 1.0f}, float3(7.0f, 7.0f, 7.0f)};
        xform* own = W.m_X.Get();
        W.m_X.Set(block + 1);
        CopySkeletonPose(*sample.human->m_SkeletonPose, *animator.output->m_LocalPose);
        AvatarWriteSkeletonPose(*sample.constant, *animator.input, *animator.workspace, *animator.memory, *animator.output);
        EXPECT_EQ(7.0f, block[0].t.x);
        EXPECT_EQ(7.0f, block[0].s.z);
        // The prop, which no human node maps to, keeps the avatar's pose.
        EXPECT_EQ(0, memcmp(&sample.avatarPose->m_X[AvatarFixtures::kPropNode], &W.m_X[AvatarFixtures::kPropNode], sizeof(xform)));
        W.m_X.Set(own);
        allocator.Deallocate(block);
    }
    FreeValueArrayConstant(values, allocator);
}
}
