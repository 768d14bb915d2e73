#include "Runtime/Animation/Runtime/Human/MuscleAxes.h"

#include "Runtime/Animation/Runtime/Constants/Human.h"
#include "Runtime/Animation/Runtime/Human/HumanMuscles.h"
#include "Runtime/Animation/Runtime/Human/HumanNames.h"
#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Animation/Runtime/Human/Testing/HumanoidRig.h"
#include "Runtime/Animation/Runtime/Math/Approximations.h"
#include "Runtime/Animation/Runtime/Math/Rotation.h"
#include "Runtime/Animation/Runtime/Math/Testing/VectorTestSupport.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace MuscleAxesTests
{
using namespace HumanoidRig;

const double kPi = 3.14159265358979323846;

Axes MakeAxes(uint32_t type, const float4& lo, const float4& hi, const float4& sign = float4{1.0f, 1.0f, 1.0f, 1.0f})
{
    Axes axes;
    axes.m_Type = type;
    axes.m_Limit.m_Min = float3(lo);
    axes.m_Limit.m_Max = float3(hi);
    axes.m_Sgn = float3(sign);
    return axes;
}

// The same rotation, either sign.
void ExpectSameRotation(const float4& expected, const float4& actual, double tolerance)
{
    EXPECT_NEAR(1.0, std::fabs(double(Dot4(expected, actual))), tolerance)
        << actual.x << " " << actual.y << " " << actual.z << " " << actual.w;
}

TEST(MuscleAxes, EulerAxesDivideByTheirLimits)
{
    // Type 3 with limits ±0.5: 0.25 rad about x reads 0.5, and muscle 0.5 writes 0.5 rad.
    const Axes axes = MakeAxes(3, float4{-0.5f, -0.5f, -0.5f, 0.0f}, float4{0.5f, 0.5f, 0.5f, 0.0f});
    const float4 m = AxesRecordRotationToMuscles(&axes, AxisRotation(0, 0.25));
    EXPECT_NEAR(0.5f, m.x, 1e-6f);
    EXPECT_NEAR(0.0f, m.y, 1e-6f);
    ExpectSameRotation(AxisRotation(0, 0.5), AxesRecordMusclesToRotation(&axes, float4{0.5f, 0.0f, 0.0f, 0.0f}), 1e-6);
    // The default record passes raw Euler angles both ways.
    const Axes raw;
    const float4 angles{0.3f, -0.2f, 0.4f, 0.0f};
    const float4 q = AxesRecordMusclesToRotation(&raw, angles);
    ExpectSameRotation(QuatMul(QuatMul(AxisRotation(2, 0.4), AxisRotation(1, -0.2)), AxisRotation(0, 0.3)), q, 1e-6);
    ExpectNear4(angles, AxesRecordRotationToMuscles(&raw, q), 1e-5f, false);
}

TEST(MuscleAxes, NodesWithoutAxesUseTheTangentVector)
{
    const float4 q = UnitQuaternion(0.2, -0.1, 0.3, 0.9);
    const float4 v = AxesRecordRotationToMuscles(nullptr, q);
    ExpectNear4(float4{q.x / q.w, q.y / q.w, q.z / q.w, 1.0f}, v, 1e-6f);
    ExpectNear4(q, AxesRecordMusclesToRotation(nullptr, v), 1e-6f);
    // A half turn divides by the guard.
    const float4 half = AxesRecordRotationToMuscles(nullptr, float4{0.0f, 1.0f, 0.0f, 0.0f});
    EXPECT_EQ(1e6f, half.y);
}

TEST(MuscleAxes, SwingTwistAxesMeasureTheirLimits)
{
    const float4 lo{-1.2f, -0.6f, -0.4f, 0.0f}, hi{0.8f, 0.5f, 1.4f, 0.0f};
    const Axes axes = MakeAxes(1, lo, hi);
    // Muscle ±1 on one axis is the rotation by that side's limit about it.
    for (int axis = 0; axis < 3; ++axis)
    {
        float m[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        m[axis] = 1.0f;
        const float limits[3] = {hi.x, hi.y, hi.z};
        ExpectSameRotation(AxisRotation(axis, limits[axis]), AxesRecordMusclesToRotation(&axes, float4{m[0], m[1], m[2], 0.0f}), 1e-6);
        m[axis] = -1.0f;
        const float lows[3] = {lo.x, lo.y, lo.z};
        ExpectSameRotation(AxisRotation(axis, lows[axis]), AxesRecordMusclesToRotation(&axes, float4{m[0], m[1], m[2], 0.0f}), 1e-6);
    }
    // A negative sign turns the other way; a zero limit ignores its muscle.
    const Axes flipped = MakeAxes(1, lo, hi, float4{1.0f, 1.0f, -1.0f, 1.0f});
    ExpectSameRotation(AxisRotation(2, -hi.z), AxesRecordMusclesToRotation(&flipped, float4{0.0f, 0.0f, 1.0f, 0.0f}), 1e-6);
    const Axes stiff = MakeAxes(1, float4{-1.0f, 0.0f, -1.0f, 0.0f}, float4{1.0f, 0.0f, 1.0f, 0.0f});
    ExpectSameRotation(float4{0.0f, 0.0f, 0.0f, 1.0f}, AxesRecordMusclesToRotation(&stiff, float4{0.0f, 0.7f, 0.0f, 0.0f}), 1e-7);
    // Type 1 is swing × twist, type 2 twist × swing.
    const Axes wide1 = MakeAxes(1, float4{-1.0f, -1.0f, -1.0f, 0.0f}, float4{1.0f, 1.0f, 1.0f, 0.0f});
    const Axes wide2 = MakeAxes(2, float4{-1.0f, -1.0f, -1.0f, 0.0f}, float4{1.0f, 1.0f, 1.0f, 0.0f});
    const double tx = std::tan(0.25), ty = std::tan(-0.15), tz = std::tan(0.35);
    const float4 swing = UnitQuaternion(0.0, ty, tz, 1.0), twist = UnitQuaternion(tx, 0.0, 0.0, 1.0);
    ExpectSameRotation(QuatMul(swing, twist), AxesRecordMusclesToRotation(&wide1, float4{0.5f, -0.3f, 0.7f, 0.0f}), 1e-6);
    ExpectSameRotation(QuatMul(twist, swing), AxesRecordMusclesToRotation(&wide2, float4{0.5f, -0.3f, 0.7f, 0.0f}), 1e-6);
}

TEST(MuscleAxes, MusclesSurviveTheRoundTripForEveryType)
{
    const float4 lo{-1.1f, -0.7f, -0.9f, 0.0f}, hi{0.6f, 1.3f, 0.4f, 0.0f};
    const float4 pre = UnitQuaternion(0.1, 0.2, -0.1, 0.95), post = UnitQuaternion(-0.3, 0.1, 0.2, 0.9);
    const float4 samples[] = {{0.9f, -0.8f, 0.3f, 0.0f}, {-1.0f, 1.0f, -1.0f, 0.0f}, {0.0f, 0.4f, -0.6f, 0.0f}};
    for (uint32_t type : {1u, 2u, 5u})
    {
        Axes axes = MakeAxes(type, lo, hi, float4{-1.0f, 1.0f, -1.0f, 1.0f});
        axes.m_PreQ = pre;
        axes.m_PostQ = post;
        for (const float4& m : samples)
            ExpectNear4(m, AxesRecordRotationToMuscles(&axes, AxesRecordMusclesToRotation(&axes, m)), 2e-5f, false);
    }
    // An angle past half a turn wraps: 270 degrees is −90.
    const Axes wide = MakeAxes(5, float4{-6.0f, -6.0f, -6.0f, 0.0f}, float4{4.712389f, 1.0f, 1.0f, 0.0f});
    ExpectSameRotation(AxisRotation(0, -kPi / 2), AxesRecordMusclesToRotation(&wide, float4{1.0f, 0.0f, 0.0f, 0.0f}), 1e-6);
    // A half turn about the twist axis reads as twist ±π.
    const Axes unit = MakeAxes(1, float4{-1.0f, -1.0f, -1.0f, 0.0f}, float4{1.0f, 1.0f, 1.0f, 0.0f});
    EXPECT_NEAR(kPi, std::fabs(AxesRecordRotationToMuscles(&unit, float4{1.0f, 0.0f, 0.0f, 0.0f}).x), 1e-5);
}

TEST(MuscleAxes, HalfAngleTangentsUseTheTurnPolynomial)
{
    for (int i = -40; i <= 40; ++i)
    {
        const float a = 0.37f * float(i);
        const float4 t = HalfAngleTangents(float4{a, -a, 0.5f * a, 0.0f});
        // The scalar path of the same arithmetic, lane x.
        const float shifted = std::fabs(a) + 3.1415927f;
        const float wrapped = (a < 0.0f ? -1.0f : 1.0f) * (shifted - 6.2831855f * std::trunc(shifted / 6.2831855f) - 3.1415927f);
        float half = wrapped * 0.5f;
        half = half < -1.5707954f ? -1.5707954f : (half > 1.5707954f ? 1.5707954f : half);
        const float turns = half * 0.15915494f;
        EXPECT_EQ(SinTurns(turns) / CosTurns(turns), t.x) << a;
        EXPECT_NEAR(std::tan(std::remainder(double(a), 2 * kPi) / 2), double(t.x), 1e-4 * (1.0 + t.x * t.x)) << a;
        EXPECT_NEAR(-t.x, t.y, 1e-6f * (1.0f + t.x * t.x));
        EXPECT_EQ(0.0f, t.w);
    }
}

TEST(MuscleAxes, RotationChainsComposeAndDecomposeOnlyTheirNodes)
{
    RecordingRuntimeAllocator allocator;
    Rig rig;
    BuildHumanoidRig(rig, allocator);
    WorkPoses work(rig, allocator);
    const Skeleton& skeleton = *rig.humanSkeleton;
    SkeletonPose& full = work[0];
    SkeletonPose& chain = work[1];
    ComposeSkeletonGlobalPoseAll(skeleton, *rig.humanPose, full);
    const int32_t hand = rig.Node(kLeftHand), upper = rig.Node(kLeftUpperArm);
    for (uint32_t n = 0; n < rig.nodeCount; ++n)
        chain.m_X[n].q = float4{9.0f, 9.0f, 9.0f, 9.0f};
    chain.m_X[skeleton.m_Node[upper].m_ParentId].q = full.m_X[skeleton.m_Node[upper].m_ParentId].q;
    ComposeSkeletonGlobalRotations(skeleton, *rig.humanPose, chain, hand, upper);
    for (int32_t node : {hand, rig.Node(kLeftLowerArm), upper})
        ExpectSameRotation(full.m_X[node].q, chain.m_X[node].q, 1e-6);
    EXPECT_EQ(9.0f, chain.m_X[rig.Node(kRightHand)].q.x);
    EXPECT_EQ(9.0f, chain.m_X[skeleton.m_Node[skeleton.m_Node[upper].m_ParentId].m_ParentId].q.x);
    // A top that is not an ancestor runs to the root.
    ComposeSkeletonGlobalRotations(skeleton, *rig.humanPose, chain, hand, rig.Node(kRightHand));
    ExpectSameRotation(full.m_X[rig.Node(kSpine)].q, chain.m_X[rig.Node(kSpine)].q, 1e-6);
    // The whole skeleton, and back.
    ComposeSkeletonGlobalRotationsAll(skeleton, *rig.humanPose, chain);
    SkeletonPose& local = work[2];
    CopySkeletonPose(*rig.humanPose, local);
    for (uint32_t n = 0; n < rig.nodeCount; ++n)
    {
        ExpectSameRotation(full.m_X[n].q, chain.m_X[n].q, 1e-6);
        local.m_X[n].q = float4{0.0f, 0.0f, 0.0f, 1.0f};
    }
    DecomposeSkeletonLocalRotationsAll(skeleton, chain, local);
    for (uint32_t n = 0; n < rig.nodeCount; ++n)
        ExpectSameRotation(rig.humanPose->m_X[n].q, local.m_X[n].q, 1e-6);
    // Decomposing one node reads only its parent.
    local.m_X[hand].q = float4{0.0f, 0.0f, 0.0f, 1.0f};
    DecomposeSkeletonLocalRotations(skeleton, chain, local, hand, hand);
    ExpectSameRotation(rig.humanPose->m_X[hand].q, local.m_X[hand].q, 1e-6);
    FreeHumanoidRig(rig, allocator);
}

TEST(HumanMuscles, PoseToRotationsAndBack)
{
    RecordingRuntimeAllocator allocator;
    Rig rig;
    BuildHumanoidRig(rig, allocator);
    WorkPoses work(rig, allocator);
    HumanPose pose, back;
    ResetHumanPose(pose);
    ResetHumanPose(back);
    for (int32_t m = 0; m < kHumanMuscleCount; ++m)
        pose.m_DoFArray[m] = 0.7f * std::sin(1.7f * float(m) + 0.3f);
    for (int32_t m = 0; m < kHandMuscleCount; ++m)
    {
        pose.m_LeftHandPose.m_DoFArray[m] = 0.6f * std::cos(0.9f * float(m));
        pose.m_RightHandPose.m_DoFArray[m] = -0.5f * std::sin(1.1f * float(m));
    }
    SkeletonPose& skeletonPose = work[0];
    CopySkeletonPose(*rig.humanPose, skeletonPose);
    const xform hips = skeletonPose.m_X[rig.Node(kHips)];
    HumanPoseToSkeletonRotations(*rig.human, pose, skeletonPose);
    // The hips have no muscles and never change.
    EXPECT_EQ(0, memcmp(&hips, &skeletonPose.m_X[rig.Node(kHips)], sizeof(xform)));
    SkeletonRotationsToHumanPose(*rig.human, skeletonPose, back);
    for (int32_t m = 0; m < kHumanMuscleCount; ++m)
        EXPECT_NEAR(pose.m_DoFArray[m], back.m_DoFArray[m], 2e-5f) << GetMuscleName(m);
    for (int32_t m = 0; m < kHandMuscleCount; ++m)
    {
        EXPECT_NEAR(pose.m_LeftHandPose.m_DoFArray[m], back.m_LeftHandPose.m_DoFArray[m], 2e-5f) << m;
        EXPECT_NEAR(pose.m_RightHandPose.m_DoFArray[m], back.m_RightHandPose.m_DoFArray[m], 2e-5f) << m;
    }
    // A finger without its intermediate bone keeps that muscle when read; its distal one still reads.
    Hand gap = *rig.leftHand;
    gap.m_HandBoneIndex[kMiddle * 3 + kIntermediate] = -1;
    HandPose hand = back.m_LeftHandPose;
    hand.m_DoFArray[kMiddle * 4 + kFingerStretched2] = 5.0f;
    hand.m_DoFArray[kMiddle * 4 + kFingerStretched3] = 5.0f;
    SkeletonRotationsToHandPose(gap, *rig.humanSkeleton, skeletonPose, hand, 0.25f);
    EXPECT_EQ(5.0f, hand.m_DoFArray[kMiddle * 4 + kFingerStretched2]);
    EXPECT_NEAR(pose.m_LeftHandPose.m_DoFArray[kMiddle * 4 + kFingerStretched3] + 0.25f, hand.m_DoFArray[kMiddle * 4 + kFingerStretched3],
                2e-5f);
    FreeHumanoidRig(rig, allocator);
}

// The bone templates' rest rotations are turns in the avatar's space: they give the muscles the
// meaning of their names only for a body that faces +z with its right side at +x, as the rig does.
// From the T-pose's own muscles, raising one muscle swings the bone's far end the way the name's
// second word says (the first word is the negative side): up, back, out, to the right, straight.
TEST(HumanMuscles, APositiveMuscleTurnsItsBoneTheWayItsNameSaysInWorldSpace)
{
    RecordingRuntimeAllocator allocator;
    Rig rig;
    BuildHumanoidRig(rig, allocator);
    WorkPoses work(rig, allocator);
    const float4 kUp{0.0f, 1.0f, 0.0f, 0.0f}, kBack{0.0f, 0.0f, -1.0f, 0.0f}, kFront{0.0f, 0.0f, 1.0f, 0.0f};
    const float4 kRight{1.0f, 0.0f, 0.0f, 0.0f}, kLeft{-1.0f, 0.0f, 0.0f, 0.0f};
    struct Case
    {
        const char* name;
        int32_t bone;
        // The bone whose position is the far end of the one turned.
        int32_t end;
        float4 way;
    };
    const Case cases[] = {
        {"Left Arm Down-Up", kLeftUpperArm, kLeftLowerArm, kUp},
        {"Right Arm Down-Up", kRightUpperArm, kRightLowerArm, kUp},
        {"Left Arm Front-Back", kLeftUpperArm, kLeftLowerArm, kBack},
        {"Right Arm Front-Back", kRightUpperArm, kRightLowerArm, kBack},
        {"Left Shoulder Down-Up", kLeftShoulder, kLeftUpperArm, kUp},
        {"Right Shoulder Down-Up", kRightShoulder, kRightUpperArm, kUp},
        // A stretched elbow opens away from the front, where it bends.
        {"Left Forearm Stretch", kLeftLowerArm, kLeftHand, kBack},
        {"Right Forearm Stretch", kRightLowerArm, kRightHand, kBack},
        {"Left Upper Leg Front-Back", kLeftUpperLeg, kLeftLowerLeg, kBack},
        {"Right Upper Leg Front-Back", kRightUpperLeg, kRightLowerLeg, kBack},
        {"Left Upper Leg In-Out", kLeftUpperLeg, kLeftLowerLeg, kLeft},
        {"Right Upper Leg In-Out", kRightUpperLeg, kRightLowerLeg, kRight},
        // A knee bends backwards, so stretching it swings the foot to the front.
        {"Left Lower Leg Stretch", kLeftLowerLeg, kLeftFoot, kFront},
        {"Spine Front-Back", kSpine, kChest, kBack},
        {"Spine Left-Right", kSpine, kChest, kRight},
        {"Head Nod Down-Up", kHead, kJaw, kUp},
    };

    HumanPose rest;
    ResetHumanPose(rest);
    SkeletonRotationsToHumanPose(*rig.human, *rig.humanPose, rest);
    // The T-pose's arms stand above the muscles' zero, the rest rotation's 2·atan(0.364) of the
    // 100 degrees up (within the elbows' slight turn back): a lower value lowers them.
    EXPECT_NEAR(2.0 * std::atan(0.364) / (100.0 * kPi / 180.0), rest.m_DoFArray[36], 1e-2);
    EXPECT_NEAR(2.0 * std::atan(0.364) / (100.0 * kPi / 180.0), rest.m_DoFArray[45], 1e-2);

    // The direction from the bone to its far end in the global pose of the muscles given.
    auto direction = [&](const HumanPose& pose, const Case& c) {
        SkeletonPose& local = work[0];
        SkeletonPose& global = work[1];
        CopySkeletonPose(*rig.humanPose, local);
        HumanPoseToSkeletonRotations(*rig.human, pose, local);
        ComposeSkeletonGlobalPoseAll(*rig.humanSkeleton, local, global);
        return Normalize3(global.m_X[rig.Node(c.end)].t - global.m_X[rig.Node(c.bone)].t);
    };
    for (const Case& c : cases)
    {
        int32_t muscle = -1;
        for (int32_t m = 0; m < kHumanMuscleCount; ++m)
            muscle = std::strcmp(GetMuscleName(m), c.name) == 0 ? m : muscle;
        ASSERT_NE(-1, muscle) << c.name;
        ASSERT_EQ(c.bone, GetBoneFromMuscle(muscle)) << c.name;
        HumanPose lower = rest, higher = rest;
        lower.m_DoFArray[muscle] -= 0.1f;
        higher.m_DoFArray[muscle] += 0.1f;
        const float4 swing = direction(higher, c) - direction(lower, c);
        const float length = std::sqrt(Dot3(swing, swing));
        // A tenth of the range each side turns these bones by 4.5 degrees or more (the shoulder's
        // is the narrowest range), so the end moves by 0.078 of the bone's length or more, and
        // mostly the named way (the jaw, 27 degrees above the head's front, swings up and back).
        EXPECT_GT(length, 0.05f) << c.name;
        EXPECT_GT(Dot3(swing, c.way), 0.8f * length)
            << c.name << ": the end swings by (" << swing.x << ", " << swing.y << ", " << swing.z << ")";
    }
    FreeHumanoidRig(rig, allocator);
}

TEST(HumanMuscles, MusclesOfAbsentBonesFoldIntoTheirNeighbours)
{
    Human human;
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
        human.m_HumanBoneIndex[bone] = bone + 1;
    HumanPose base;
    ResetHumanPose(base);
    for (int32_t m = 0; m < kHumanMuscleCount; ++m)
        base.m_DoFArray[m] = 0.01f * float(m + 1);
    {
        HumanPose pose = base;
        human.m_HumanBoneIndex[kNeck] = -1;
        FoldMissingBoneMuscles(human, pose);
        for (int32_t m = 0; m < kHumanMuscleCount; ++m)
        {
            if (m >= 6 && m <= 8)
                EXPECT_EQ(0.0f, pose.m_DoFArray[m]);
            else if (m >= 9 && m <= 11)
                EXPECT_EQ(base.m_DoFArray[m] + base.m_DoFArray[m - 3], pose.m_DoFArray[m]);
            else
                EXPECT_EQ(base.m_DoFArray[m], pose.m_DoFArray[m]) << m;
        }
    }
    {
        // With chest and neck absent the neck's muscles go to the head, the chest's to the spine.
        HumanPose pose = base;
        human.m_HumanBoneIndex[kChest] = -1;
        FoldMissingBoneMuscles(human, pose);
        for (int32_t k = 0; k < 3; ++k)
        {
            EXPECT_EQ(base.m_DoFArray[k] + base.m_DoFArray[3 + k], pose.m_DoFArray[k]);
            EXPECT_EQ(base.m_DoFArray[9 + k] + base.m_DoFArray[6 + k], pose.m_DoFArray[9 + k]);
            EXPECT_EQ(0.0f, pose.m_DoFArray[3 + k]);
        }
    }
    {
        HumanPose pose = base;
        human.m_HumanBoneIndex[kLeftShoulder] = -1;
        human.m_HumanBoneIndex[kRightShoulder] = -1;
        FoldMissingBoneMuscles(human, pose);
        EXPECT_EQ(base.m_DoFArray[36] + 0.15f * base.m_DoFArray[34], pose.m_DoFArray[36]);
        EXPECT_EQ(base.m_DoFArray[37] + 0.28125f * base.m_DoFArray[35], pose.m_DoFArray[37]);
        EXPECT_EQ(base.m_DoFArray[45] + 0.15f * base.m_DoFArray[43], pose.m_DoFArray[45]);
        EXPECT_EQ(base.m_DoFArray[46] + 0.28125f * base.m_DoFArray[44], pose.m_DoFArray[46]);
        for (int32_t m : {34, 35, 43, 44})
            EXPECT_EQ(0.0f, pose.m_DoFArray[m]);
        EXPECT_EQ(base.m_DoFArray[38], pose.m_DoFArray[38]);
    }
}

TEST(HumanMuscles, PostRotationsAndHandles)
{
    RecordingRuntimeAllocator allocator;
    Rig rig;
    BuildHumanoidRig(rig, allocator);
    const Human& human = *rig.human;
    const int32_t node = rig.Node(kHead);
    const float4 q = UnitQuaternion(0.3, -0.2, 0.5, 0.7);
    ExpectSameRotation(q, RemoveBonePostRotation(human, node, ApplyBonePostRotation(human, node, q)), 1e-6);
    const Axes& axes = rig.humanSkeleton->m_AxesArray[rig.humanSkeleton->m_Node[node].m_AxesId];
    ExpectSameRotation(QuatMul(q, axes.m_PostQ), ApplyBonePostRotation(human, node, q), 1e-6);
    Handle handle;
    handle.m_X = xform{float3(0.1f, 0.2f, 0.3f), UnitQuaternion(0.0, 0.5, 0.0, 0.8), float3(2.0f, 2.0f, 2.0f, 1.0f)};
    handle.m_ParentHumanIndex = kHead;
    const xform inFrame = GetHandleXformInBoneFrame(human, handle);
    ExpectNear4(QuatRotate(QuatConj(axes.m_PostQ), handle.m_X.t), inFrame.t, 1e-6f, false);
    ExpectSameRotation(QuatMul(QuatConj(axes.m_PostQ), handle.m_X.q), inFrame.q, 1e-6);
    ExpectNear4(handle.m_X.s, inFrame.s, 0.0f, false);
    handle.m_ParentHumanIndex = kJaw + 1;
    ExpectNear4(float4{0.0f, 0.0f, 0.0f, 0.0f}, GetHandleXformInBoneFrame(human, handle).t, 0.0f);
    FreeHumanoidRig(rig, allocator);
}

// The rig's reference local pose with the left hand turned about its own bone axis.
void TwistHand(const Rig& rig, SkeletonPose& local, int32_t handBone, double degrees)
{
    const int32_t hand = rig.Node(handBone);
    const Axes& axes = rig.humanSkeleton->m_AxesArray[rig.humanSkeleton->m_Node[hand].m_AxesId];
    const float4 axis = QuatXAxis(axes.m_PostQ);
    const double half = degrees * kPi / 360.0;
    const float4 turn{float(axis.x * std::sin(half)), float(axis.y * std::sin(half)), float(axis.z * std::sin(half)),
                      float(std::cos(half))};
    local.m_X[hand].q = Normalize4(QuatMul(local.m_X[hand].q, turn));
}

float EndTwistDegrees(const Rig& rig, const SkeletonPose& local, int32_t bone)
{
    const int32_t node = rig.Node(bone);
    const Axes& axes = rig.humanSkeleton->m_AxesArray[rig.humanSkeleton->m_Node[node].m_AxesId];
    const float4 r = Normalize4(QuatMul(QuatMul(QuatConj(axes.m_PreQ), local.m_X[node].q), axes.m_PostQ));
    return float(std::fabs(2.0 * std::atan(r.x / r.w)) * 180.0 / kPi);
}

TEST(LimbOperations, HandTwistMovesIntoTheForearm)
{
    RecordingRuntimeAllocator allocator;
    Rig rig;
    BuildHumanoidRig(rig, allocator);
    WorkPoses work(rig, allocator);
    SkeletonPose& local = work[0];
    CopySkeletonPose(*rig.humanPose, local);
    TwistHand(rig, local, kLeftHand, 30.0);
    EXPECT_NEAR(30.0f, EndTwistDegrees(rig, local, kLeftHand), 0.5f);
    SkeletonPose& before = work[1];
    ComposeSkeletonGlobalPoseAll(*rig.humanSkeleton, local, before);
    const float forearmTwist = AxesRotationToMuscles(*rig.humanSkeleton, local, rig.Node(kLeftLowerArm)).x;

    TransferEndBoneTwist(*rig.human, local, work[2], kLeftLowerArm, kLeftHand, 0.1f, 5);
    EXPECT_LT(EndTwistDegrees(rig, local, kLeftHand), 0.1f);
    const float moved = AxesRotationToMuscles(*rig.humanSkeleton, local, rig.Node(kLeftLowerArm)).x - forearmTwist;
    // 30 degrees over the forearm's 90-degree twist limit.
    EXPECT_NEAR(1.0f / 3.0f, std::fabs(moved), 0.01f);
    SkeletonPose& after = work[3];
    ComposeSkeletonGlobalPoseAll(*rig.humanSkeleton, local, after);
    for (int32_t bone : {kLeftHand, kLeftLowerArm})
        ExpectNear4(before.m_X[rig.Node(bone)].t, after.m_X[rig.Node(bone)].t, 1e-5f, false);
    ExpectSameRotation(before.m_X[rig.Node(kLeftHand)].q, after.m_X[rig.Node(kLeftHand)].q, 1e-6);

    // No passes, no change; a twist already below the threshold, no change.
    SkeletonPose& copy = work[4];
    CopySkeletonPose(local, copy);
    TwistHand(rig, copy, kRightHand, 20.0);
    CopySkeletonPose(copy, local);
    TransferEndBoneTwist(*rig.human, local, work[2], kRightLowerArm, kRightHand, 0.1f, 0);
    EXPECT_EQ(0, memcmp(copy.m_X.Get(), local.m_X.Get(), sizeof(xform) * rig.nodeCount));
    TransferEndBoneTwist(*rig.human, local, work[2], kRightLowerArm, kRightHand, 25.0f, 5);
    EXPECT_EQ(0, memcmp(copy.m_X.Get(), local.m_X.Get(), sizeof(xform) * rig.nodeCount));
    FreeHumanoidRig(rig, allocator);
}

TEST(LimbOperations, ElbowSideRotationMovesIntoTheUpperArm)
{
    RecordingRuntimeAllocator allocator;
    Rig rig;
    BuildHumanoidRig(rig, allocator);
    WorkPoses work(rig, allocator);
    SkeletonPose& local = work[0];
    CopySkeletonPose(*rig.humanPose, local);
    // A hinge-only elbow: nothing to move, nothing changes.
    TransferLowerLimbSideRotation(*rig.human, local, work[1], kLeftUpperArm, kLeftLowerArm);
    EXPECT_EQ(0, memcmp(rig.humanPose->m_X.Get(), local.m_X.Get(), sizeof(xform) * rig.nodeCount));

    // Bend the elbow, then turn it 15 degrees about its frame's y axis (which has no muscle). A
    // straight limb could not take it: twisting the upper arm would not move the forearm.
    const int32_t elbow = rig.Node(kLeftLowerArm);
    AxesMusclesToRotation(*rig.humanSkeleton, local, float4{0.1f, 0.0f, 0.2f, 0.0f}, elbow);
    const Axes& axes = rig.humanSkeleton->m_AxesArray[rig.humanSkeleton->m_Node[elbow].m_AxesId];
    const float4 r = Normalize4(QuatMul(QuatMul(QuatConj(axes.m_PreQ), local.m_X[elbow].q), axes.m_PostQ));
    const float4 side = QuatMul(AxisRotation(1, 15.0 * kPi / 180.0), r);
    local.m_X[elbow].q = Normalize4(QuatMul(QuatMul(axes.m_PreQ, side), QuatConj(axes.m_PostQ)));
    SkeletonPose& before = work[2];
    ComposeSkeletonGlobalPoseAll(*rig.humanSkeleton, local, before);
    TransferLowerLimbSideRotation(*rig.human, local, work[1], kLeftUpperArm, kLeftLowerArm);
    const float4 v = GuardedTangentVector(Normalize4(QuatMul(QuatMul(QuatConj(axes.m_PreQ), local.m_X[elbow].q), axes.m_PostQ)));
    const float ty = (v.y - v.x * v.z) / (1.0f + v.x * v.x);
    EXPECT_LT(std::fabs(2.0 * std::atan(ty)) * 180.0 / kPi, 1.0);
    SkeletonPose& after = work[3];
    ComposeSkeletonGlobalPoseAll(*rig.humanSkeleton, local, after);
    ExpectSameRotation(before.m_X[elbow].q, after.m_X[elbow].q, 1e-5);
    // The upper arm keeps its direction.
    const int32_t upper = rig.Node(kLeftUpperArm);
    ExpectNear4(before.m_X[elbow].t, after.m_X[elbow].t, 1e-5f, false);
    EXPECT_GT(std::fabs(Dot4(before.m_X[upper].q, after.m_X[upper].q) - 1.0f), 1e-4f);
    FreeHumanoidRig(rig, allocator);
}

TEST(LimbOperations, ProjectionKeepsTheDirectionAndAimingReachesTheLine)
{
    RecordingRuntimeAllocator allocator;
    Rig rig;
    BuildHumanoidRig(rig, allocator);
    WorkPoses work(rig, allocator);
    const Skeleton& skeleton = *rig.humanSkeleton;
    SkeletonPose& posed = work[0];
    CopySkeletonPose(*rig.humanPose, posed);
    // The lower leg bent sideways, which its muscles cannot express.
    const int32_t knee = rig.Node(kLeftLowerLeg);
    posed.m_X[knee].q = Normalize4(QuatMul(posed.m_X[knee].q, AxisRotation(0, 0.3)));
    SkeletonPose& G = work[1];
    SkeletonPose& A = work[2];
    SkeletonPose& L = work[3];
    ComposeSkeletonGlobalPoseAll(skeleton, posed, G);
    CopySkeletonPose(G, A);
    CopySkeletonPose(posed, L);
    HumanPose pose;
    ResetHumanPose(pose);
    ProjectLimbBoneToMuscles(*rig.human, G, pose, A, L, kLeftLowerLeg, kLeftUpperLeg);
    const Axes& axes = skeleton.m_AxesArray[skeleton.m_Node[knee].m_AxesId];
    ExpectNear4(QuatXAxis(QuatMul(G.m_X[knee].q, axes.m_PostQ)), QuatXAxis(QuatMul(A.m_X[knee].q, axes.m_PostQ)), 1e-5f, false);
    EXPECT_NE(0.0f, pose.m_DoFArray[21]);
    // L now holds only what muscles express: reading and writing it changes nothing more.
    const float4 projected = L.m_X[knee].q;
    HumanBoneMusclesToRotation(*rig.human, pose, L, kLeftLowerLeg);
    AlignBoneAxisRotation(skeleton, projected, L.m_X[knee].q, knee);
    ExpectSameRotation(projected, L.m_X[knee].q, 1e-5);

    // The leg swings about the hip so that the foot lies on the line to G's foot.
    ComposeSkeletonGlobalPoseAll(skeleton, L, A);
    const int32_t hip = rig.Node(kLeftUpperLeg), foot = rig.Node(kLeftFoot);
    G.m_X[foot].t = G.m_X[foot].t + float4{0.05f, 0.0f, 0.1f, 0.0f};
    const float4 length = A.m_X[foot].t - A.m_X[hip].t;
    AimLimbAtTarget(*rig.human, G, A, L, kLeftFoot, kLeftUpperLeg);
    const float4 aimed = A.m_X[foot].t - A.m_X[hip].t;
    const float4 wanted = G.m_X[foot].t - A.m_X[hip].t;
    EXPECT_NEAR(std::sqrt(Dot3(length, length)), std::sqrt(Dot3(aimed, aimed)), 1e-5f);
    ExpectNear4(Normalize3(wanted), Normalize3(aimed), 1e-5f, false);
    SkeletonPose& check = work[4];
    ComposeSkeletonGlobalPoseAll(skeleton, L, check);
    ExpectNear4(A.m_X[foot].t, check.m_X[foot].t, 1e-5f, false);
    FreeHumanoidRig(rig, allocator);
}
}
