#include "Runtime/Animation/Runtime/Human/HumanUtilities.h"

#include "Runtime/Animation/Runtime/Constants/Human.h"
#include "Runtime/Animation/Runtime/Human/HumanMuscles.h"
#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Animation/Runtime/Human/MuscleAxes.h"
#include "Runtime/Animation/Runtime/Human/Testing/HumanoidRig.h"
#include "Runtime/Animation/Runtime/Math/Testing/VectorTestSupport.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace HumanUtilitiesTests
{
using namespace HumanoidRig;

TEST(AimRotation, TurnsThePointOntoTheTargetByTheWeights)
{
    const float4 origin{0.0f, 0.0f, 0.0f, 0.0f};
    const float4 none{0.0f, 0.0f, 0.0f, 0.0f};
    const float4 identity{0.0f, 0.0f, 0.0f, 1.0f};
    const float4 point{0.0f, 0.0f, 1.0f, 0.0f}, target{1.0f, 0.0f, 0.0f, 0.0f};
    ExpectNear4(float4{0.0f, 0.70711f, 0.0f, 0.70711f},
                ComputeAimRotation(origin, point, identity, none, target, float4{1.0f, 1.0f, 1.0f, 1.0f}), 1e-5f);
    ExpectNear4(float4{0.0f, 0.44721f, 0.0f, 0.89443f},
                ComputeAimRotation(origin, point, identity, none, target, float4{0.5f, 0.5f, 0.5f, 0.5f}), 1e-5f);
    // With an offset the point looked at lies the target's distance along −offset of the pivot's
    // frame; the rotation turns it onto the target as seen from the pivot.
    const float4 turned = AxisRotation(1, 3.14159265358979 / 2);
    const float4 offset{-1.0f, 0.0f, 0.0f, 0.0f};
    const float4 pivot{0.0f, 0.0f, -1.0f, 0.0f};
    const float4 q = ComputeAimRotation(pivot, point, turned, offset, target, float4{1.0f, 1.0f, 1.0f, 1.0f});
    const float distance = std::sqrt(2.0f);
    const float4 lookedAt = point - QuatRotate(turned, offset * distance);
    ExpectNear4(Normalize3(target - pivot), Normalize3(QuatRotate(q, lookedAt - pivot)), 1e-5f, false);
    // The toolkit's name gives the same rotation.
    ExpectNear4(q, ComputeWeightedAimRotation(pivot, point, turned, offset, target, float4{1.0f, 1.0f, 1.0f, 1.0f}), 0.0f);
}

TEST(HumanMassTree, SubtreeMassesAndTheRestFactor)
{
    float masses[kHumanBoneCount];
    EXPECT_FLOAT_EQ(38.0f, AccumulateHumanBoneSubtreeMass(kChest, masses));
    EXPECT_FLOAT_EQ(82.5f, AccumulateHumanBoneSubtreeMass(kHips, masses));
    EXPECT_FLOAT_EQ(82.5f, masses[kHips]);
    EXPECT_FLOAT_EQ(10.0f + 4.0f + 0.8f + 0.2f, masses[kLeftUpperLeg]);
    EXPECT_FLOAT_EQ(4.0f, masses[kHead]);
    EXPECT_FLOAT_EQ(0.5f, masses[kRightHand]);
    HumanPose pose;
    ResetHumanPose(pose);
    EXPECT_FLOAT_EQ(1.0f, GetHumanPoseRestFactor(pose, 0.2f));
    for (float& m : pose.m_DoFArray)
        m = -0.5f;
    EXPECT_FLOAT_EQ(0.0f, GetHumanPoseRestFactor(pose, 0.2f));
    // Half the threshold on every muscle: one half.
    for (float& m : pose.m_DoFArray)
        m = 0.1f;
    EXPECT_NEAR(0.5f, GetHumanPoseRestFactor(pose, 0.2f), 1e-6f);
    // One muscle off rest weighs by its bone's subtree: the spine's muscles carry 2.5 + 38.
    ResetHumanPose(pose);
    pose.m_DoFArray[0] = 1.0f;
    float total = 0.0f;
    for (int32_t m = 0; m < kHumanMuscleCount; ++m)
        total += masses[GetBoneFromMuscle(m)];
    EXPECT_NEAR(1.0f - 40.5f / total, GetHumanPoseRestFactor(pose, 0.2f), 1e-6f);
}

TEST(HumanUtilities, BoneRotationCopiesAndLimbEnds)
{
    RecordingRuntimeAllocator allocator;
    Rig rig;
    BuildHumanoidRig(rig, allocator);
    WorkPoses work(rig, allocator);
    SkeletonPose& local = work[0];
    SkeletonPose& global = work[1];
    CopySkeletonPose(*rig.humanPose, local);
    ComposeSkeletonGlobalPoseAll(*rig.humanSkeleton, local, global);
    SkeletonPose& source = work[2];
    CopySkeletonPose(global, source);
    const int32_t head = rig.Node(kHead);
    source.m_X[head].q = UnitQuaternion(0.2, 0.3, 0.0, 0.9);
    CopyBoneGlobalRotation(*rig.human, source, global, local, kHead);
    SkeletonPose& check = work[3];
    ComposeSkeletonGlobalPoseAll(*rig.humanSkeleton, local, check);
    EXPECT_NEAR(1.0f, std::fabs(Dot4(source.m_X[head].q, check.m_X[head].q)), 1e-6f);

    // The right foot takes a global rotation; its twist moves into the lower leg in one pass.
    const float4 rotation = Normalize4(QuatMul(AxisRotation(1, 0.4), global.m_X[rig.Node(kRightFoot)].q));
    const float knee = AxesRotationToMuscles(*rig.humanSkeleton, local, rig.Node(kRightLowerLeg)).x;
    SetLimbEndRotation(*rig.human, rotation, kRightFootGoal, local, global, work[4]);
    ComposeSkeletonGlobalPoseAll(*rig.humanSkeleton, local, check);
    EXPECT_NEAR(1.0f, std::fabs(Dot4(rotation, check.m_X[rig.Node(kRightFoot)].q)), 1e-5f);
    EXPECT_NE(knee, AxesRotationToMuscles(*rig.humanSkeleton, local, rig.Node(kRightLowerLeg)).x);
    FreeHumanoidRig(rig, allocator);
}
}
