#include "Runtime/Animation/Runtime/Human/HumanRetargeting.h"

#include "Runtime/Animation/Runtime/Constants/Human.h"
#include "Runtime/Animation/Runtime/Human/HumanMuscles.h"
#include "Runtime/Animation/Runtime/Human/HumanNames.h"
#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Animation/Runtime/Human/MuscleAxes.h"
#include "Runtime/Animation/Runtime/Human/Testing/HumanoidRig.h"
#include "Runtime/Animation/Runtime/Math/Rotation.h"
#include "Runtime/Animation/Runtime/Math/Testing/VectorTestSupport.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace HumanRetargetingTests
{
using namespace HumanoidRig;

const double kPi = 3.14159265358979323846;

struct RetargetFixture : testing::Test
{
    RecordingRuntimeAllocator allocator;
    Rig rig;
    WorkPoses* work = nullptr;

    void Build(const RigOptions& options = RigOptions())
    {
        BuildHumanoidRig(rig, allocator, options);
        work = new WorkPoses(rig, allocator);
    }
    void TearDown() override
    {
        delete work;
        if (rig.constant != nullptr)
            FreeHumanoidRig(rig, allocator);
    }
    SkeletonPose& Pose(int i) { return (*work)[i]; }
};

// Pseudo-random muscles inside ±0.8 and a root near the reference, one set per seed.
void FillPose(HumanPose& pose, uint32_t seed)
{
    ResetHumanPose(pose);
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return float((seed >> 8) & 0xFFFFu) / 65535.0f * 1.6f - 0.8f;
    };
    for (float& muscle : pose.m_DoFArray)
        muscle = next();
    pose.m_RootX.t = float3(0.3f * next(), 1.0f + 0.1f * next(), 0.3f * next());
    pose.m_RootX.q = Normalize4(float4{0.2f * next(), next(), 0.1f * next(), 1.0f});
}

void ExpectSameRotation(const float4& expected, const float4& actual, double tolerance)
{
    EXPECT_NEAR(1.0, std::fabs(double(Dot4(expected, actual))), tolerance);
}

TEST_F(RetargetFixture, TheReferencePoseReadsItsBodyRoot)
{
    Build();
    HumanPose pose;
    ResetHumanPose(pose);
    RetargetSkeletonToHumanPose(*rig.human, *rig.humanPose, pose, Pose(0), Pose(1), Pose(2), Pose(3), nullptr);
    HumanPose rest;
    ResetHumanPose(rest);
    SkeletonRotationsToHumanPose(*rig.human, *rig.humanPose, rest);
    for (int32_t m = 0; m < kHumanMuscleCount; ++m)
        EXPECT_NEAR(rest.m_DoFArray[m], pose.m_DoFArray[m], 2e-5f) << GetMuscleName(m);
    for (int32_t m : {0, 1, 2, 9, 10, 11, 23, 24, 34, 41, 50})
        EXPECT_NEAR(0.0f, pose.m_DoFArray[m], 2e-5f) << GetMuscleName(m);
    const float scale = rig.human->m_Scale;
    const float4 centre = GetHumanCentreOfMass(*rig.human, *rig.referenceGlobal);
    ExpectNear4(float4{centre.x / scale, centre.y / scale, centre.z / scale, 0.0f}, pose.m_RootX.t, 2e-6f, false);
    EXPECT_NEAR(1.0f, pose.m_RootX.t.y, 1e-6f);
    ExpectSameRotation(float4{0.0f, 0.0f, 0.0f, 1.0f}, pose.m_RootX.q, 1e-6);
    // The left foot goal sits on the sole: the foot's height along its post-rotated x axis (down).
    const xform& root = pose.m_RootX;
    const float4 goal = QuatRotate(root.q, pose.m_GoalArray[kLeftFootGoal].m_X.t * scale) + root.t * scale;
    const float4 ankle = rig.referenceGlobal->m_X[rig.Node(kLeftFoot)].t;
    ExpectNear4(ankle - float4{0.0f, 0.08f, 0.0f, 0.0f}, goal, 2e-6f, false);
    EXPECT_NEAR(0.0f, goal.y, 2e-6f);
    // Offsets are not written without the set-up's flag or a reference.
    for (const float3& offset : pose.m_TDoFArray)
        EXPECT_EQ(0.0f, offset.x);
}

TEST_F(RetargetFixture, HumanPosesGoToTheSkeletonAndBack)
{
    for (bool optional : {true, false})
    {
        SCOPED_TRACE(optional ? "every bone" : "required bones only");
        TearDown();
        rig = Rig();
        Build(RigOptions{optional, false});
        for (uint32_t trial = 0; trial < 10; ++trial)
        {
            HumanPose pose, work, back;
            FillPose(pose, 77u + trial * 13u);
            // Absent bones carry no muscles of their own.
            FoldMissingBoneMuscles(*rig.human, pose);
            ResetHumanPose(back);
            RetargetHumanToSkeletonPose(*rig.human, pose, nullptr, IdentityXform(), work, Pose(0), Pose(1));
            RetargetSkeletonToHumanPose(*rig.human, Pose(0), back, Pose(2), Pose(3), Pose(4), Pose(5), nullptr);
            for (int32_t m = 0; m < kHumanMuscleCount; ++m)
            {
                if (rig.Node(GetBoneFromMuscle(m)) >= 0)
                {
                    EXPECT_NEAR(pose.m_DoFArray[m], back.m_DoFArray[m], 2e-3f) << trial << " " << GetMuscleName(m);
                }
            }
            ExpectNear4(pose.m_RootX.t, back.m_RootX.t, 1e-4f, false);
            ExpectSameRotation(pose.m_RootX.q, back.m_RootX.q, 1e-4);
        }
    }
}

TEST_F(RetargetFixture, ANodeThatIsNoBoneHandsItsTurnToTheBonesBelowIt)
{
    Build();
    SkeletonPose& posed = Pose(0);
    CopySkeletonPose(*rig.humanPose, posed);
    const int32_t upperChest = rig.humanSkeleton->m_Node[rig.Node(kNeck)].m_ParentId;
    ASSERT_EQ(-1, rig.humanSkeleton->m_Node[upperChest].m_AxesId);
    posed.m_X[upperChest].q = Normalize4(QuatMul(posed.m_X[upperChest].q, AxisRotation(2, 0.35)));
    SkeletonPose& before = Pose(1);
    ComposeSkeletonGlobalPoseAll(*rig.humanSkeleton, posed, before);
    HumanPose pose, work;
    ResetHumanPose(pose);
    RetargetSkeletonToHumanPose(*rig.human, posed, pose, Pose(2), Pose(3), Pose(4), Pose(5), nullptr);
    SkeletonPose& back = Pose(2);
    RetargetHumanToSkeletonPose(*rig.human, pose, nullptr, IdentityXform(), work, back, Pose(3));
    // The extra node is back at rest; the neck carries its turn, so the neck and head face as before.
    ExpectSameRotation(rig.humanPose->m_X[upperChest].q, back.m_X[upperChest].q, 1e-6);
    SkeletonPose& after = Pose(4);
    ComposeSkeletonGlobalPoseAll(*rig.humanSkeleton, back, after);
    const float4 turnBefore = QuatMul(QuatConj(before.m_X[rig.Node(kHips)].q), before.m_X[rig.Node(kNeck)].q);
    const float4 turnAfter = QuatMul(QuatConj(after.m_X[rig.Node(kHips)].q), after.m_X[rig.Node(kNeck)].q);
    ExpectSameRotation(turnBefore, turnAfter, 1e-5);
    EXPECT_GT(std::fabs(pose.m_DoFArray[6]), 0.1f);
}

TEST_F(RetargetFixture, RestMusclesGiveTheReferencePoseWithTheHipsBelowTheBodyRoot)
{
    Build();
    HumanPose body, work;
    ResetHumanPose(body);
    SkeletonRotationsToHumanPose(*rig.human, *rig.humanPose, body);
    SkeletonPose& local = Pose(0);
    RetargetHumanToSkeletonPose(*rig.human, body, nullptr, IdentityXform(), work, local, Pose(1));
    const int32_t hips = rig.Node(kHips);
    const int32_t thumb = rig.leftHand->m_HandBoneIndex[kThumb * 3];
    for (uint32_t n = 1; n < rig.nodeCount; ++n)
    {
        if (int32_t(n) == hips)
            continue;
        ExpectNear4(rig.humanPose->m_X[n].t, local.m_X[n].t, 0.0f, false);
        // The thumbs' rest rotations turn partly about axes their muscles lack.
        bool thumbBone = false;
        for (const Hand* hand : {rig.leftHand, rig.rightHand})
            for (int32_t p = 0; p < 3; ++p)
                thumbBone = thumbBone || hand->m_HandBoneIndex[kThumb * 3 + p] == int32_t(n);
        if (!thumbBone)
            ExpectSameRotation(rig.humanPose->m_X[n].q, local.m_X[n].q, 1e-5);
    }
    EXPECT_LT(std::fabs(Dot4(rig.humanPose->m_X[thumb].q, local.m_X[thumb].q)), 0.9999f);
    const float4 centre = GetHumanCentreOfMass(*rig.human, *rig.referenceGlobal);
    ExpectNear4(rig.referenceGlobal->m_X[hips].t - centre, local.m_X[hips].t, 1e-5f, false);
    ExpectSameRotation(rig.referenceGlobal->m_X[hips].q, local.m_X[hips].q, 1e-5);
    ExpectNear4(float4{0.0f, 0.0f, 0.0f, 0.0f}, local.m_X[0].t, 0.0f, false);
}

TEST_F(RetargetFixture, PlacementGoalsAndTheSecondPose)
{
    Build();
    HumanPose body, second, work;
    FillPose(body, 5);
    FillPose(second, 9);
    body.m_GoalArray[kLeftFootGoal].m_X = xform{float3(0.1f, 0.05f, 0.2f), UnitQuaternion(0.1, 0.2, 0.0, 0.9), float3(2.0f, 2.0f, 2.0f, 1.0f)};
    second.m_GoalArray[kLeftFootGoal].m_X = xform{float3(-0.1f, 0.0f, 0.3f), UnitQuaternion(0.0, 0.3, 0.1, 0.9), float3(1.0f, 1.0f, 1.0f, 1.0f)};
    const xform placement{float3(1.0f, 0.0f, -2.0f), UnitQuaternion(0.0, 0.6, 0.0, 0.8), float3(1.5f, 1.5f, 1.5f, 1.0f)};
    const float s = rig.human->m_Scale;
    const float height = GetHumanFootBottomHeight(*rig.human, true);

    // Without a second pose the goals come from the body pose; a foot goal goes back from the sole
    // to the ankle by the height times the goal's and the placement's x scale.
    RetargetHumanToSkeletonPose(*rig.human, body, nullptr, placement, work, Pose(0), Pose(1));
    const xform& input = body.m_GoalArray[kLeftFootGoal].m_X;
    const float4 placedQ = QuatMul(placement.q, input.q);
    const float4 placedT = QuatRotate(placement.q, input.t * s * placement.s) + placement.t;
    const xform& goal = work.m_GoalArray[kLeftFootGoal].m_X;
    ExpectNear4(placedT + QuatRotate(placedQ, float4{-height * 2.0f * 1.5f, 0.0f, 0.0f, 0.0f}), goal.t, 1e-5f, false);
    ExpectNear4(placedQ, goal.q, 1e-6f);
    ExpectNear4(float4{3.0f, 3.0f, 3.0f, 1.0f}, goal.s, 0.0f, false);
    ExpectNear4(QuatRotate(placement.q, body.m_RootX.t * s * placement.s) + placement.t, work.m_RootX.t, 1e-5f, false);
    ExpectNear4(work.m_RootX.t, Pose(0).m_X[0].t, 0.0f, false);
    const xform hipsAlone = Pose(0).m_X[rig.Node(kHips)];

    // A second pose supplies goals and muscles; the hips still hang as the body pose's muscles put
    // them.
    RetargetHumanToSkeletonPose(*rig.human, body, &second, placement, work, Pose(2), Pose(1));
    EXPECT_EQ(0, memcmp(&hipsAlone, &Pose(2).m_X[rig.Node(kHips)], sizeof(xform)));
    ExpectNear4(QuatMul(placement.q, second.m_GoalArray[kLeftFootGoal].m_X.q), work.m_GoalArray[kLeftFootGoal].m_X.q, 1e-6f);
    EXPECT_EQ(second.m_DoFArray[30], work.m_DoFArray[30]);
    const int32_t knee = rig.Node(kRightLowerLeg);
    ExpectSameRotation(AxesRecordMusclesToRotation(GetNodeAxes(*rig.humanSkeleton, knee),
                                                   float4{second.m_DoFArray[30], 0.0f, second.m_DoFArray[29], 0.0f}),
                       Pose(2).m_X[knee].q, 1e-6);
    EXPECT_LT(std::fabs(Dot4(Pose(0).m_X[knee].q, Pose(2).m_X[knee].q)), 0.99999f);
}

TEST_F(RetargetFixture, TranslationOffsetsApplyOnlyWithTheFlagAndReadBack)
{
    Build(RigOptions{true, true});
    float4 reference[kTranslationOffsetCount];
    ComputeHumanTranslationDoFReference(*rig.human, Pose(1), reference);
    // The reference offset of the spine is the spine's rest position in the hips' frame.
    const int32_t hips = rig.Node(kHips), spine = rig.Node(kSpine);
    const float4 frame = ApplyBonePostRotation(*rig.human, hips, rig.referenceGlobal->m_X[hips].q);
    ExpectNear4(QuatRotate(QuatConj(frame), rig.referenceGlobal->m_X[spine].t - rig.referenceGlobal->m_X[hips].t), reference[0],
                1e-6f, false);

    HumanPose pose, work, back;
    FillPose(pose, 31);
    for (int32_t i = 0; i < kTranslationOffsetCount; ++i)
        pose.m_TDoFArray[i] = float3(0.01f * float(i + 1), -0.02f, 0.015f * float(i % 3));
    RetargetHumanToSkeletonPose(*rig.human, pose, nullptr, IdentityXform(), work, Pose(0), Pose(1));
    ResetHumanPose(back);
    RetargetSkeletonToHumanPose(*rig.human, Pose(0), back, Pose(2), Pose(3), Pose(4), Pose(5), reference);
    for (int32_t i = 0; i < kTranslationOffsetCount; ++i)
        ExpectNear4(pose.m_TDoFArray[i], back.m_TDoFArray[i], 2e-4f, false);
    const float4 withOffsets = Pose(0).m_X[spine].t;

    // Without the flag, or without a reference, the offsets are neither applied nor read.
    rig.human->m_HasTDoF = false;
    RetargetHumanToSkeletonPose(*rig.human, pose, nullptr, IdentityXform(), work, Pose(0), Pose(1));
    ExpectNear4(rig.humanPose->m_X[spine].t, Pose(0).m_X[spine].t, 0.0f, false);
    EXPECT_GT(std::fabs(withOffsets.x - Pose(0).m_X[spine].t.x) + std::fabs(withOffsets.y - Pose(0).m_X[spine].t.y), 1e-3f);
    const float4* const references[2] = {reference, nullptr};
    for (const float4* offsets : references)
    {
        ResetHumanPose(back);
        back.m_TDoFArray[3] = float3(7.0f, 7.0f, 7.0f);
        RetargetSkeletonToHumanPose(*rig.human, Pose(0), back, Pose(2), Pose(3), Pose(4), Pose(5), offsets);
        EXPECT_EQ(7.0f, back.m_TDoFArray[3].y);
        rig.human->m_HasTDoF = true;
    }
}

TEST_F(RetargetFixture, ATranslationOffsetMissingEitherEndHasNoReference)
{
    // Without the optional bones the chest is gone: the offsets from or to it read nothing.
    Build(RigOptions{false, true});
    float4 reference[kTranslationOffsetCount];
    ComputeHumanTranslationDoFReference(*rig.human, Pose(1), reference);
    for (int32_t i = 0; i < kTranslationOffsetCount; ++i)
    {
        SCOPED_TRACE(i);
        const bool bothEnds = rig.Node(GetTDoFBone(i)) >= 0 && rig.Node(GetTDoFParentBone(i)) >= 0;
        const float length = std::fabs(reference[i].x) + std::fabs(reference[i].y) + std::fabs(reference[i].z);
        if (bothEnds)
            EXPECT_GT(length, 0.0f);
        else
            ExpectNear4(float4{0.0f, 0.0f, 0.0f, 0.0f}, reference[i], 0.0f);
    }
    // The spine's end stays while the chest at its other end is gone.
    EXPECT_GE(rig.Node(kSpine), 0);
    EXPECT_LT(rig.Node(kChest), 0);
}

// A forearm twisted by `degrees` on top of the reference pose.
void TwistForearm(const Rig& rig, SkeletonPose& local, int32_t bone, float twistMuscle)
{
    const int32_t node = rig.Node(bone);
    float4 m = AxesRotationToMuscles(*rig.humanSkeleton, local, node);
    m.x = twistMuscle;
    AxesMusclesToRotation(*rig.humanSkeleton, local, m, node);
}

TEST_F(RetargetFixture, ScaledTwistKeepsTheChildsOrientation)
{
    Build();
    const Skeleton& skeleton = *rig.humanSkeleton;
    SkeletonPose& local = Pose(0);
    CopySkeletonPose(*rig.humanPose, local);
    // 40 degrees of the forearm's 90-degree twist range.
    TwistForearm(rig, local, kLeftLowerArm, 40.0f / 90.0f);
    SkeletonPose& before = Pose(1);
    ComposeSkeletonGlobalPoseAll(skeleton, local, before);
    ScaleMidBoneTwist(*rig.human, local, Pose(2), kLeftLowerArm, kLeftHand, 0.5f);
    EXPECT_NEAR(20.0f / 90.0f, AxesRotationToMuscles(skeleton, local, rig.Node(kLeftLowerArm)).x, 1e-5f);
    SkeletonPose& after = Pose(3);
    ComposeSkeletonGlobalPoseAll(skeleton, local, after);
    ExpectSameRotation(before.m_X[rig.Node(kLeftHand)].q, after.m_X[rig.Node(kLeftHand)].q, 1e-6);
    ExpectNear4(before.m_X[rig.Node(kLeftHand)].t, after.m_X[rig.Node(kLeftHand)].t, 1e-5f, false);

    // Weight 1 keeps both bones; weight 0 gives the child all of it.
    CopySkeletonPose(local, before);
    ScaleMidBoneTwist(*rig.human, local, Pose(2), kLeftLowerArm, kLeftHand, 1.0f);
    for (int32_t bone : {kLeftLowerArm, kLeftHand})
        ExpectSameRotation(before.m_X[rig.Node(bone)].q, local.m_X[rig.Node(bone)].q, 1e-6);
    ScaleMidBoneTwist(*rig.human, local, Pose(2), kLeftLowerArm, kLeftHand, 0.0f);
    EXPECT_NEAR(0.0f, AxesRotationToMuscles(skeleton, local, rig.Node(kLeftLowerArm)).x, 1e-5f);
}

TEST_F(RetargetFixture, LimbTwistIsSpreadLowerPairFirst)
{
    Build();
    rig.human->m_ArmTwist = 0.25f;
    rig.human->m_ForeArmTwist = 0.75f;
    rig.human->m_UpperLegTwist = 0.4f;
    rig.human->m_LegTwist = 0.6f;
    SkeletonPose& local = Pose(0);
    CopySkeletonPose(*rig.humanPose, local);
    for (int32_t bone : {kLeftUpperArm, kRightUpperArm, kLeftLowerArm, kRightLowerArm, kLeftUpperLeg, kRightUpperLeg,
                         kLeftLowerLeg, kRightLowerLeg})
        TwistForearm(rig, local, bone, 0.3f);
    SkeletonPose& expected = Pose(1);
    CopySkeletonPose(local, expected);
    const struct
    {
        int32_t mid, end;
        float weight;
    } order[] = {{kLeftLowerArm, kLeftHand, 0.75f},    {kLeftUpperArm, kLeftLowerArm, 0.25f},
                 {kRightLowerArm, kRightHand, 0.75f},  {kRightUpperArm, kRightLowerArm, 0.25f},
                 {kLeftLowerLeg, kLeftFoot, 0.6f},     {kLeftUpperLeg, kLeftLowerLeg, 0.4f},
                 {kRightLowerLeg, kRightFoot, 0.6f},   {kRightUpperLeg, kRightLowerLeg, 0.4f}};
    for (const auto& pair : order)
        ScaleMidBoneTwist(*rig.human, expected, Pose(2), pair.mid, pair.end, pair.weight);
    DistributeLimbTwist(*rig.human, local, Pose(2));
    EXPECT_EQ(0, memcmp(expected.m_X.Get(), local.m_X.Get(), sizeof(xform) * rig.nodeCount));
    // The upper pair first would leave the forearm a different twist.
    SkeletonPose& reversed = Pose(3);
    CopySkeletonPose(*rig.humanPose, reversed);
    TwistForearm(rig, reversed, kLeftUpperArm, 0.3f);
    TwistForearm(rig, reversed, kLeftLowerArm, 0.3f);
    ScaleMidBoneTwist(*rig.human, reversed, Pose(2), kLeftUpperArm, kLeftLowerArm, 0.25f);
    ScaleMidBoneTwist(*rig.human, reversed, Pose(2), kLeftLowerArm, kLeftHand, 0.75f);
    EXPECT_GT(std::fabs(AxesRotationToMuscles(*rig.humanSkeleton, reversed, rig.Node(kLeftLowerArm)).x -
                        AxesRotationToMuscles(*rig.humanSkeleton, local, rig.Node(kLeftLowerArm)).x),
              1e-3f);
}
}
