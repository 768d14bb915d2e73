#include "Runtime/Animation/Runtime/Human/LookAt.h"

#include "Runtime/Animation/Runtime/Constants/Human.h"
#include "Runtime/Animation/Runtime/Human/HumanIK.h"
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

namespace LookAtTests
{
using namespace HumanoidRig;

const double kDegrees = 180.0 / 3.14159265358979323846;

struct LookAtFixture : testing::Test
{
    RecordingRuntimeAllocator allocator;
    Rig rig;
    SkeletonPose* local = nullptr;
    SkeletonPose* global = nullptr;
    HumanPose pose;

    void Build(bool optional)
    {
        BuildHumanoidRig(rig, allocator, RigOptions{optional, false});
        local = AllocSkeletonPose(*rig.humanSkeleton, allocator);
        global = AllocSkeletonPose(*rig.humanSkeleton, allocator);
        CopySkeletonPose(*rig.humanPose, *local);
        ComposeSkeletonGlobalPoseAll(*rig.humanSkeleton, *local, *global);
        ResetHumanPose(pose);
    }
    void TearDown() override
    {
        FreeSkeletonPose(local, allocator);
        FreeSkeletonPose(global, allocator);
        FreeHumanoidRig(rig, allocator);
    }
    const xform& Global(int32_t bone) const { return global->m_X[rig.Node(bone)]; }
    float4 HeadFrame() const { return ApplyBonePostRotation(*rig.human, rig.Node(kHead), Global(kHead).q); }
    // Between the eyes, from the head's global transform.
    float4 Eyes() const
    {
        const SkeletonPose& rest = *rig.humanPose;
        const float4 between = (rest.m_X[rig.Node(kLeftEye)].t + rest.m_X[rig.Node(kRightEye)].t) * 0.5f;
        return Global(kHead).t + QuatRotate(Global(kHead).q, between);
    }
    bool PosesUnchanged() const
    {
        return memcmp(rig.humanPose->m_X.Get(), local->m_X.Get(), sizeof(xform) * rig.nodeCount) == 0;
    }
};

TEST_F(LookAtFixture, TheHeadLooksForwardFromBetweenTheEyes)
{
    Build(true);
    // The head's frame looks along −y, which for the T-pose is +z.
    ExpectNear4(float4{0.0f, 0.0f, 1.0f, 0.0f}, QuatRotate(HeadFrame(), float4{0.0f, -1.0f, 0.0f, 0.0f}), 1e-6f, false);
}

TEST_F(LookAtFixture, NoWeightOrOnlyTheClampChangesNothing)
{
    Build(true);
    pose.m_LookAtPosition = float3(1.0f, 1.5f, 2.0f);
    SolveLookAt(*rig.human, pose, *local, *global);
    EXPECT_TRUE(PosesUnchanged());
    pose.m_LookAtWeight = float4{1.0f, 0.0f, 0.0f, 0.0f};
    SolveLookAt(*rig.human, pose, *local, *global);
    EXPECT_TRUE(PosesUnchanged());
    // Negative weights count as 0.
    pose.m_LookAtWeight = float4{0.5f, -1.0f, -1.0f, -2.0f};
    SolveLookAt(*rig.human, pose, *local, *global);
    EXPECT_TRUE(PosesUnchanged());
}

// The clamped target at `degrees` off the look direction, 2 from the eyes; its angle off and distance.
void ClampCase(LookAtFixture& f, float clampWeight, double degrees, double& angle, double& distance)
{
    const float4 E = f.Eyes();
    const double a = degrees / kDegrees;
    const float4 target = E + float4{float(2.0 * std::sin(a)), 0.0f, float(2.0 * std::cos(a)), 0.0f};
    const float4 clamped = ClampLookAtTarget(*f.rig.human, *f.global, target, clampWeight) - E;
    distance = std::sqrt(double(Dot3(clamped, clamped)));
    angle = std::acos(std::fmax(-1.0, std::fmin(1.0, double(clamped.z) / distance))) * kDegrees;
}

TEST_F(LookAtFixture, TheClampPullsTargetsBackIntoTheAllowedTurn)
{
    Build(true);
    const struct
    {
        float weight;
        double degrees, angle, distance;
    } cases[] = {
        {0.5f, 45.0, 45.0, 2.0},   {0.5f, 90.0, 90.0, 2.0},   {0.5f, 135.0, 59.3, 1.958}, {0.5f, 170.0, 13.7, -1.0},
        {0.5f, 180.0, 0.0, -1.0},  {1.0f, 45.0, 43.3, 2.062}, {1.0f, 90.0, 63.4, 2.236},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.weight << " " << c.degrees);
        double angle, distance;
        ClampCase(*this, c.weight, c.degrees, angle, distance);
        EXPECT_NEAR(c.angle, angle, 0.1);
        if (c.distance > 0.0)
        {
            EXPECT_NEAR(c.distance, distance, 1e-3);
        }
    }
}

TEST_F(LookAtFixture, BodyWeightSharesTheTurnBetweenSpineAndChest)
{
    for (bool optional : {true, false})
    {
        SCOPED_TRACE(optional ? "with a chest" : "without a chest");
        if (optional == false)
        {
            TearDown();
            rig = Rig();
        }
        Build(optional);
        const float4 target{1.5f, 1.2f, 2.0f, 0.0f};
        pose.m_LookAtPosition = float3(target);
        pose.m_LookAtWeight = float4{0.0f, 1.0f, 0.0f, 0.0f};
        const float spineWeight = optional ? 0.5f : 1.0f;
        const float4 R = ComputeAimRotation(Global(kSpine).t, Global(kHead).t, HeadFrame(), float4{0.0f, 1.0f, 0.0f, 0.0f}, target,
                                            float4{spineWeight, spineWeight, spineWeight, spineWeight});
        const float4 expectedSpine = Normalize4(QuatMul(R, Global(kSpine).q));
        SolveLookAt(*rig.human, pose, *local, *global);
        ExpectNear4(expectedSpine, Global(kSpine).q, 1e-6f);
        if (optional)
        {
            // The chest takes the rest from where the spine's turn left the head: the head then
            // faces the target.
            ComposeSkeletonGlobalPoseAll(*rig.humanSkeleton, *local, *global);
            const float4 look = QuatRotate(HeadFrame(), float4{0.0f, -1.0f, 0.0f, 0.0f});
            EXPECT_GT(Dot3(look, Normalize3(target - Global(kHead).t)), 0.99f);
        }
    }
}

TEST_F(LookAtFixture, HeadWeightHalvesOnTheNeckAndSquaresOnTheHead)
{
    Build(true);
    const float4 target{-1.0f, 2.0f, 1.5f, 0.0f};
    pose.m_LookAtPosition = float3(target);
    pose.m_LookAtWeight = float4{0.0f, 0.0f, 0.6f, 0.0f};
    const float4 R = ComputeAimRotation(Global(kNeck).t, Eyes(), HeadFrame(), float4{0.0f, 1.0f, 0.0f, 0.0f}, target,
                                        float4{0.3f, 0.3f, 0.3f, 0.3f});
    const float4 expectedNeck = Normalize4(QuatMul(R, Global(kNeck).q));
    SkeletonPose* probe = AllocSkeletonPose(*rig.humanSkeleton, allocator);
    SolveLookAt(*rig.human, pose, *local, *global);
    ExpectNear4(expectedNeck, Global(kNeck).q, 1e-6f);
    // Full head weight turns the head onto the target within the three iterations.
    CopySkeletonPose(*rig.humanPose, *local);
    ComposeSkeletonGlobalPoseAll(*rig.humanSkeleton, *local, *global);
    pose.m_LookAtWeight = float4{0.0f, 0.0f, 1.0f, 0.0f};
    SolveLookAt(*rig.human, pose, *local, *global);
    ComposeSkeletonGlobalPoseAll(*rig.humanSkeleton, *local, *probe);
    const float4 look = QuatRotate(ApplyBonePostRotation(*rig.human, rig.Node(kHead), probe->m_X[rig.Node(kHead)].q),
                                   float4{0.0f, -1.0f, 0.0f, 0.0f});
    EXPECT_GT(Dot3(look, Normalize3(target - Eyes())), std::cos(1.0f / float(kDegrees)));
    FreeSkeletonPose(probe, allocator);
}

TEST_F(LookAtFixture, EyesAimAlongTheirXAxis)
{
    Build(true);
    const float4 target{0.4f, 1.9f, 1.0f, 0.0f};
    pose.m_LookAtPosition = float3(target);
    pose.m_LookAtWeight = float4{0.0f, 0.0f, 0.0f, 1.0f};
    SolveLookAt(*rig.human, pose, *local, *global);
    for (int32_t eye : {kLeftEye, kRightEye})
    {
        const float4 frame = ApplyBonePostRotation(*rig.human, rig.Node(eye), Global(eye).q);
        ExpectNear4(Normalize3(target - Global(eye).t), QuatRotate(frame, float4{1.0f, 0.0f, 0.0f, 0.0f}), 1e-5f, false);
    }
    // Only the eyes moved.
    for (uint32_t n = 0; n < rig.nodeCount; ++n)
    {
        if (int32_t(n) != rig.Node(kLeftEye) && int32_t(n) != rig.Node(kRightEye))
        {
            EXPECT_EQ(0, memcmp(&rig.humanPose->m_X[n], &local->m_X[n], sizeof(xform))) << n;
        }
    }
}

TEST_F(LookAtFixture, WithoutEyesTheHeadIsTheLookFromPoint)
{
    Build(false);
    const float4 head = Global(kHead).t;
    const double a = 135.0 / kDegrees;
    const float4 target = head + float4{float(2.0 * std::sin(a)), 0.0f, float(2.0 * std::cos(a)), 0.0f};
    const float4 clamped = ClampLookAtTarget(*rig.human, *global, target, 0.5f) - head;
    EXPECT_NEAR(59.3, std::acos(double(clamped.z) / std::sqrt(double(Dot3(clamped, clamped)))) * kDegrees, 0.1);
    // No eyes to turn.
    pose.m_LookAtPosition = float3(target);
    pose.m_LookAtWeight = float4{0.0f, 0.0f, 0.0f, 1.0f};
    SolveLookAt(*rig.human, pose, *local, *global);
    EXPECT_TRUE(PosesUnchanged());
}
}
