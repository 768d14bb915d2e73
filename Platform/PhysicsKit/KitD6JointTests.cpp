// D6 joints: twist, swing and linear limits, drives per axis and the slerp drive, projection after
// the step, and what their setters keep or refuse.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Platform/PhysicsKit/Testing/KitTestFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace PhysicsKit;
using namespace PhysicsKitTesting;

namespace
{
float Degrees(float radians)
{
    return radians * 57.29578f;
}

// The angle of a rotation, degrees.
float RotationAngle(const Quaternionf& q)
{
    return Degrees(2.0f * std::acos(std::min(1.0f, std::fabs(q.w))));
}

// A turn of the given degrees about x.
Quaternionf TurnAboutX(float degrees)
{
    const float half = degrees * 0.5f * 3.14159265f / 180.0f;
    return Quaternionf(std::sin(half), 0.0f, 0.0f, std::cos(half));
}

// A unit box of 1 kg held at (0, 3, 0) by a D6 joint to the world, every linear axis locked; the
// angular motions are the case's.
KitD6Joint* PinnedD6(KitSdk& sdk, KitRigidDynamic& body, KitD6Motion twist, KitD6Motion swing1, KitD6Motion swing2)
{
    KitD6Joint* joint = KitD6JointCreate(sdk, &body, KitPose(), nullptr, At(0, 3, 0));
    if (joint == nullptr)
        return nullptr;
    joint->setMotion(kD6AxisTwist, twist);
    joint->setMotion(kD6AxisSwing1, swing1);
    joint->setMotion(kD6AxisSwing2, swing2);
    return joint;
}

// The limit tests' box, pinned as above with its twist limited to 30 degrees either way (contact
// distance 0.2, the restitution and bounce threshold given), turned by the degrees given about x and
// spinning at the rate given, without angular damping; null when the joint cannot be made.
KitD6Joint* TwistLimitedSpinning(KitSdk& sdk, KitRigidDynamic& body, float degrees, float spin, float restitution,
                                 float bounceThreshold)
{
    body.setAngularDamping(0.0f);
    KitD6Joint* joint = PinnedD6(sdk, body, kD6MotionLimited, kD6MotionLocked, kD6MotionLocked);
    if (joint == nullptr)
        return nullptr;
    KitJointAngularLimitPair twist;
    twist.lower = -0.5235988f;
    twist.upper = 0.5235988f;
    twist.contactDistance = 0.2f;
    twist.restitution = restitution;
    twist.bounceThreshold = bounceThreshold;
    joint->setTwistLimit(twist);
    body.setGlobalPose(KitPose(Vector3f(0, 3, 0), TurnAboutX(degrees)));
    body.setAngularVelocity(Vector3f(spin, 0, 0));
    return joint;
}

// Each limit holds the box against a torque well past what it could take without it, and the
// same torque turns it past the limit once the axis is free.
TEST_F(KitTest, AD6JointsTwistPairAndEllipticalSwingConeHoldTheirAnglesUnderTorque)
{
    struct Case
    {
        const char* name;
        KitD6Motion twist, swing1, swing2;
        Vector3f torque;
        float most;
    };
    const Case cases[] = {
        {"twist limited to +-30, pushed up", kD6MotionLimited, kD6MotionLocked, kD6MotionLocked, Vector3f(2, 0, 0), 31.0f},
        {"twist limited to +-30, pushed down", kD6MotionLimited, kD6MotionLocked, kD6MotionLocked, Vector3f(-2, 0, 0), 31.0f},
        {"twist free", kD6MotionFree, kD6MotionLocked, kD6MotionLocked, Vector3f(2, 0, 0), 1000.0f},
        {"cone 20 by 45, about y", kD6MotionLocked, kD6MotionLimited, kD6MotionLimited, Vector3f(0, 2, 0), 21.0f},
        {"cone 20 by 45, about z", kD6MotionLocked, kD6MotionLimited, kD6MotionLimited, Vector3f(0, 0, 2), 46.0f},
        {"cone 20 by 45, between", kD6MotionLocked, kD6MotionLimited, kD6MotionLimited, Vector3f(0, 1.4f, 1.4f), 46.0f},
        {"swing 1 alone limited to 20", kD6MotionLocked, kD6MotionLimited, kD6MotionLocked, Vector3f(0, -2, 0), 21.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitScene* scene = MakeScene(m_Inline);
        KitRigidDynamic* body = DynamicBox(*scene, At(0, 3, 0), Vector3f(0.5f, 0.5f, 0.5f));
        KitD6Joint* joint = PinnedD6(*m_Sdk, *body, c.twist, c.swing1, c.swing2);
        ASSERT_NE(nullptr, joint);
        KitJointAngularLimitPair twist;
        twist.lower = -0.5235988f;
        twist.upper = 0.5235988f;
        joint->setTwistLimit(twist);
        KitJointLimitCone cone;
        cone.yAngle = 0.3490659f;
        cone.zAngle = 0.7853982f;
        joint->setSwingLimit(cone);
        float largest = 0.0f;
        for (int step = 0; step < 100; ++step)
        {
            body->addTorque(c.torque, kForceModeForce);
            Step(*scene, 1);
            largest = std::max(largest, RotationAngle(body->getGlobalPose().q));
        }
        if (c.most < 1000.0f)
        {
            EXPECT_LT(largest, c.most);
            // The limit is reached, not merely approached.
            EXPECT_GT(largest, c.most - 3.0f);
        }
        else
        {
            EXPECT_GT(largest, 90.0f);
        }
        // The pin holds whatever the angles do.
        EXPECT_NEAR(3.0f, body->getGlobalPose().p.y, 0.01f);
        joint->release();
        scene->release();
    }
}

TEST_F(KitTest, AD6JointsSlerpDriveTurnsTheBoxToItsTargetWithinTwoSeconds)
{
    KitScene* scene = MakeScene(m_Inline);
    KitRigidDynamic* body = DynamicBox(*scene, At(0, 3, 0), Vector3f(0.5f, 0.5f, 0.5f));
    KitD6Joint* joint = PinnedD6(*m_Sdk, *body, kD6MotionFree, kD6MotionFree, kD6MotionFree);
    ASSERT_NE(nullptr, joint);
    KitD6JointDrive drive;
    drive.stiffness = 50.0f;
    drive.damping = 5.0f;
    joint->setDrive(kD6DriveSlerp, drive);
    // 90 degrees about y, then 45 about x: every axis of the drive has work to do.
    const Quaternionf target = QuaternionNormalizeSafe(Quaternionf(0.2705981f, 0.6532815f, 0.2705981f, 0.6532815f));
    joint->setDrivePosition(KitPose(Vector3f(0, 0, 0), target));
    Step(*scene, 100);
    // The drive aims the world's frame (actor 1) at the target in the box's frame (actor 0).
    const Quaternionf relative = Conjugate(body->getGlobalPose().q);
    EXPECT_LT(RotationAngle(relative * Conjugate(target)), 1.0f);

    // A drive not stronger than its force limit: a limit far below the spring's pull turns the box
    // much less far in the same time.
    body->setGlobalPose(At(0, 3, 0));
    body->setAngularVelocity(Vector3f(0, 0, 0));
    drive.forceLimit = 0.05f;
    joint->setDrive(kD6DriveSlerp, drive);
    Step(*scene, 10);
    EXPECT_LT(RotationAngle(body->getGlobalPose().q), 20.0f);
    joint->release();
    scene->release();
}

// A hard limit only pushes: a box turned to 25 degrees, within the limit's contact distance of its
// 30, and spinning back towards the middle keeps its spin; spinning on towards the limit, it is
// stopped there. Both limits, both ways.
TEST_F(KitTest, AD6JointsHardTwistLimitStopsAnApproachAndNeverHoldsBack)
{
    for (const float side : {1.0f, -1.0f})
    {
        for (const bool towards : {false, true})
        {
            SCOPED_TRACE(testing::Message() << (side > 0 ? "upper" : "lower") << (towards ? ", towards" : ", away"));
            KitScene* scene = MakeScene(m_Inline);
            // The box turned by 25 degrees; its own turn is the twist's opposite.
            const float spin = (towards ? -side : side) * 3.0f;
            KitRigidDynamic* body = DynamicBox(*scene, At(0, 3, 0), Vector3f(0.5f, 0.5f, 0.5f));
            KitD6Joint* joint = TwistLimitedSpinning(*m_Sdk, *body, -side * 25.0f, spin, 0.0f, 0.0f);
            ASSERT_NE(nullptr, joint);
            Step(*scene, towards ? 20 : 1);
            if (towards)
            {
                EXPECT_LT(RotationAngle(body->getGlobalPose().q), 31.0f);
                EXPECT_GT(RotationAngle(body->getGlobalPose().q), 29.0f);
                EXPECT_NEAR(0.0f, body->getAngularVelocity().x, 0.2f);
            }
            else
            {
                EXPECT_NEAR(spin, body->getAngularVelocity().x, 1e-3f);
            }
            joint->release();
            scene->release();
        }
    }
}

// A hard limit with restitution 0.5 sends a box that meets it faster than its bounce threshold back
// at half its speed, and stops one slower than the threshold at the limit: the box of the limit
// test at 25 degrees spinning at 3 rad/s towards the 30 degree limit meets it within two steps and,
// with threshold 1, leaves it at 1.5 rad/s the other way; with threshold 5 it stays at 30 degrees.
TEST_F(KitTest, AD6JointsTwistLimitBouncesOnlyAnApproachFasterThanItsThreshold)
{
    for (const float threshold : {1.0f, 5.0f})
    {
        SCOPED_TRACE(testing::Message() << "bounce threshold " << threshold);
        KitScene* scene = MakeScene(m_Inline);
        KitRigidDynamic* body = DynamicBox(*scene, At(0, 3, 0), Vector3f(0.5f, 0.5f, 0.5f));
        KitD6Joint* joint = TwistLimitedSpinning(*m_Sdk, *body, -25.0f, -3.0f, 0.5f, threshold);
        ASSERT_NE(nullptr, joint);
        Step(*scene, 20);
        if (threshold < 3.0f)
        {
            EXPECT_NEAR(1.5f, body->getAngularVelocity().x, 0.3f);
            EXPECT_LT(RotationAngle(body->getGlobalPose().q), 25.0f);
        }
        else
        {
            EXPECT_NEAR(0.0f, body->getAngularVelocity().x, 0.2f);
            EXPECT_NEAR(30.0f, RotationAngle(body->getGlobalPose().q), 1.0f);
        }
        joint->release();
        scene->release();
    }
}

// The twist drive turns the box towards its target twist, of either sign, and holds it there: the
// world's frame (actor 1) ends at the target in the box's frame (actor 0), the box itself turned
// the other way about x. Stiffness 50 and damping 5 on a unit box of 1 kg settle it well within a
// degree in two seconds.
TEST_F(KitTest, AD6JointsTwistDriveSettlesAtItsSignedTarget)
{
    for (const float degrees : {40.0f, -40.0f, 150.0f})
    {
        SCOPED_TRACE(degrees);
        KitScene* scene = MakeScene(m_Inline);
        KitRigidDynamic* body = DynamicBox(*scene, At(0, 3, 0), Vector3f(0.5f, 0.5f, 0.5f));
        KitD6Joint* joint = PinnedD6(*m_Sdk, *body, kD6MotionFree, kD6MotionLocked, kD6MotionLocked);
        ASSERT_NE(nullptr, joint);
        KitD6JointDrive drive;
        drive.stiffness = 50.0f;
        drive.damping = 5.0f;
        joint->setDrive(kD6DriveTwist, drive);
        const Quaternionf target = TurnAboutX(degrees);
        joint->setDrivePosition(KitPose(Vector3f(0, 0, 0), target));
        Step(*scene, 100);
        const Quaternionf turned = body->getGlobalPose().q;
        EXPECT_LT(RotationAngle(Conjugate(turned) * Conjugate(target)), 1.0f);
        // About x alone, in the sense opposite to the target's.
        EXPECT_NEAR(-target.x, turned.x * (turned.w < 0.0f ? -1.0f : 1.0f), 0.01f);
        joint->release();
        scene->release();
    }
}

// The limited linear axes share one radius; a locked axis holds and a free one moves.
TEST_F(KitTest, AD6JointsLinearLimitIsARadiusOverTheLimitedAxes)
{
    KitScene* scene = MakeScene(m_Inline);
    KitRigidDynamic* body = DynamicBox(*scene, At(0, 3, 0), Vector3f(0.5f, 0.5f, 0.5f));
    KitD6Joint* joint = KitD6JointCreate(*m_Sdk, body, KitPose(), nullptr, At(0, 3, 0));
    ASSERT_NE(nullptr, joint);
    joint->setMotion(kD6AxisX, kD6MotionLimited);
    joint->setMotion(kD6AxisZ, kD6MotionLimited);
    KitJointLinearLimit limit;
    limit.value = 0.5f;
    joint->setLinearLimit(limit);
    for (int step = 0; step < 100; ++step)
    {
        body->addForce(Vector3f(5, 0, 5), kForceModeForce);
        Step(*scene, 1);
    }
    const Vector3f p = body->getGlobalPose().p;
    EXPECT_NEAR(0.5f, std::sqrt(p.x * p.x + p.z * p.z), 0.01f);
    EXPECT_NEAR(p.x, p.z, 0.01f);
    EXPECT_NEAR(3.0f, p.y, 0.005f);

    // Y free: the box falls away from the anchor.
    joint->setMotion(kD6AxisY, kD6MotionFree);
    Step(*scene, 20);
    EXPECT_LT(body->getGlobalPose().p.y, 2.5f);
    joint->release();
    scene->release();
}

// A box started a metre from its anchor: the locked rows take most of it back in a step, and
// projection puts it back at once when it is on.
TEST_F(KitTest, AD6JointsProjectionPutsADriftedBoxBackAfterTheStep)
{
    for (bool projection : {false, true})
    {
        SCOPED_TRACE(projection ? "projection on" : "projection off");
        KitScene* scene = MakeScene(m_Inline);
        KitRigidDynamic* body = DynamicBox(*scene, At(1, 3, 0), Vector3f(0.5f, 0.5f, 0.5f));
        KitD6Joint* joint = KitD6JointCreate(*m_Sdk, body, KitPose(), nullptr, At(0, 3, 0));
        ASSERT_NE(nullptr, joint);
        joint->setProjectionLinearTolerance(0.1f);
        joint->setConstraintFlag(kConstraintProjection, projection);
        Step(*scene, 1);
        const float drift = std::fabs(body->getGlobalPose().p.x);
        if (projection)
            EXPECT_LT(drift, 0.001f);
        else
            EXPECT_GT(drift, 0.1f);
        joint->release();
        scene->release();
    }
}

// Projection measures the drift along each of the joint's three linear axes: a box without gravity
// started a metre from its anchor along any one of them is put back after one step while that axis
// is locked, and left a metre out while it alone is free (no row acts along it, nothing moves the
// box). With both frames turned a quarter about y the joint's x runs along the world's -z and its z
// along the world's x, so the axis that keeps the drift is the one the turn puts along it.
TEST_F(KitTest, AD6JointsProjectionPutsBackDriftAlongEachLockedAxisAndNoneAlongAFreeOne)
{
    const float s = std::sqrt(0.5f);
    const Quaternionf straight(0, 0, 0, 1);
    const Quaternionf turned(0, s, 0, s);
    const int kNone = -1;
    const struct
    {
        const char* name;
        Vector3f drift;
        const Quaternionf* frames;
        int free;
        float left;
    } cases[] = {
        {"along x, locked", Vector3f(1, 0, 0), &straight, kNone, 0.0f},
        {"along y, locked", Vector3f(0, 1, 0), &straight, kNone, 0.0f},
        {"along z, locked", Vector3f(0, 0, 1), &straight, kNone, 0.0f},
        {"along x, free", Vector3f(1, 0, 0), &straight, kD6AxisX, 1.0f},
        {"along y, free", Vector3f(0, 1, 0), &straight, kD6AxisY, 1.0f},
        {"along z, free", Vector3f(0, 0, 1), &straight, kD6AxisZ, 1.0f},
        {"along the world's z, turned, locked", Vector3f(0, 0, 1), &turned, kNone, 0.0f},
        {"along the world's x, turned, locked", Vector3f(1, 0, 0), &turned, kNone, 0.0f},
        {"along the world's z, turned, the joint's x free", Vector3f(0, 0, 1), &turned, kD6AxisX, 1.0f},
        {"along the world's x, turned, the joint's z free", Vector3f(1, 0, 0), &turned, kD6AxisZ, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitScene* scene = MakeScene(m_Inline);
        KitRigidDynamic* body = DynamicBox(*scene, At(c.drift.x, 3 + c.drift.y, c.drift.z), Vector3f(0.5f, 0.5f, 0.5f));
        body->setGravityDisabled(true);
        KitD6Joint* joint = KitD6JointCreate(*m_Sdk, body, KitPose(Vector3f(0, 0, 0), *c.frames), nullptr,
                                             KitPose(Vector3f(0, 3, 0), *c.frames));
        ASSERT_NE(nullptr, joint);
        if (c.free != kNone)
            joint->setMotion(static_cast<KitD6Axis>(c.free), kD6MotionFree);
        joint->setProjectionLinearTolerance(0.1f);
        joint->setConstraintFlag(kConstraintProjection, true);
        Step(*scene, 1);
        const Vector3f p = body->getGlobalPose().p;
        const Vector3f off(p.x, p.y - 3.0f, p.z);
        const float along = Dot(off, c.drift);
        EXPECT_NEAR(c.left, along, 1e-3f);
        // Nothing moves the box across its drift.
        EXPECT_NEAR(0.0f, Magnitude(off - c.drift * along), 1e-3f);
        joint->release();
        scene->release();
    }
}

// Projection puts back the second body when it can move, the first only when the second cannot:
// of two boxes a metre out of place, the first stays where the step left it (as it does with
// projection off) and the second is brought onto it.
TEST_F(KitTest, AD6JointsProjectionMovesTheSecondBodyUnlessOnlyTheFirstCanMove)
{
    enum Joined
    {
        kBoxToWorld,
        kWorldToBox,
        kBoxToBox
    };
    const struct
    {
        const char* name;
        Joined joined;
    } cases[] = {
        {"box, then the world: the box is put back", kBoxToWorld},
        {"the world, then the box: the box is put back", kWorldToBox},
        {"two boxes: the second is put back onto the first", kBoxToBox},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Vector3f first[2];
        Vector3f second[2];
        for (int projection = 0; projection < 2; ++projection)
        {
            KitScene* scene = MakeScene(m_Inline);
            KitRigidDynamic* box0 = c.joined != kWorldToBox ? DynamicBox(*scene, At(4, 3, 2), Vector3f(0.5f, 0.5f, 0.5f))
                                                            : nullptr;
            KitRigidDynamic* box1 = c.joined != kBoxToWorld ? DynamicBox(*scene, At(5, 3, 2), Vector3f(0.5f, 0.5f, 0.5f))
                                                            : nullptr;
            // The world's frames sit a metre from the box they hold.
            const KitPose frame0 = box0 != nullptr ? KitPose() : At(4, 3, 2);
            const KitPose frame1 = box1 != nullptr ? KitPose() : At(5, 3, 2);
            KitD6Joint* joint = KitD6JointCreate(*m_Sdk, box0, frame0, box1, frame1);
            ASSERT_NE(nullptr, joint);
            joint->setProjectionLinearTolerance(0.1f);
            joint->setConstraintFlag(kConstraintProjection, projection != 0);
            Step(*scene, 1);
            first[projection] = box0 != nullptr ? box0->getGlobalPose().p : frame0.p;
            second[projection] = box1 != nullptr ? box1->getGlobalPose().p : frame1.p;
            joint->release();
            scene->release();
        }
        // Off, the locks leave part of the metre; on, nothing is left.
        EXPECT_GT(Magnitude(second[0] - first[0]), 0.1f);
        EXPECT_LT(Magnitude(second[1] - first[1]), 0.001f);
        if (c.joined == kBoxToBox)
        {
            EXPECT_LT(Magnitude(first[1] - first[0]), 0.0001f);
        }
    }
}

// A box at its anchor, turned a radian about y out of its frame: the locked rows take part of the
// turn back in a step. Projection turns it back the rest of the way when the turn left is past the
// angular tolerance and every angular axis is locked; under the tolerance, or with the twist free,
// it leaves the box as the step did with projection off.
TEST_F(KitTest, AD6JointsAngularProjectionActsPastItsToleranceWithEveryAngularAxisLocked)
{
    const struct
    {
        const char* name;
        float tolerance;
        bool twistFree;
        bool putBack;
    } cases[] = {
        {"past the tolerance", 0.1f, false, true},
        {"under the tolerance", 0.9f, false, false},
        {"past the tolerance, twist free", 0.1f, true, false},
    };
    const auto turnLeft = [](const Quaternionf& q) { return 2.0f * std::acos(std::min(1.0f, std::fabs(q.w))); };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        float left[2] = {};
        for (int projection = 0; projection < 2; ++projection)
        {
            KitScene* scene = MakeScene(m_Inline);
            const float half = 0.5f;
            KitRigidDynamic* body = DynamicBox(*scene, KitPose(Vector3f(0, 3, 0), Quaternionf(0, std::sin(half), 0, std::cos(half))),
                                               Vector3f(0.5f, 0.5f, 0.5f));
            body->setGravityDisabled(true);
            KitD6Joint* joint = KitD6JointCreate(*m_Sdk, body, KitPose(), nullptr, At(0, 3, 0));
            ASSERT_NE(nullptr, joint);
            if (c.twistFree)
                joint->setMotion(kD6AxisTwist, kD6MotionFree);
            joint->setProjectionAngularTolerance(c.tolerance);
            joint->setConstraintFlag(kConstraintProjection, projection != 0);
            Step(*scene, 1);
            left[projection] = turnLeft(body->getGlobalPose().q);
            joint->release();
            scene->release();
        }
        // Off, the tolerances' cases are apart: the step leaves more than 0.1 and less than 0.9.
        EXPECT_GT(left[0], 0.1f);
        EXPECT_LT(left[0], 0.9f);
        if (c.putBack)
            EXPECT_LT(left[1], 0.001f);
        else
            EXPECT_FLOAT_EQ(left[0], left[1]);
    }
}

// What the joint keeps is what it was given; non-finite targets are refused.
TEST_F(KitTest, AD6JointKeepsItsSettingsAndRefusesNonFiniteTargets)
{
    KitScene* scene = MakeScene(m_Inline);
    KitRigidDynamic* body = DynamicBox(*scene, At(0, 3, 0), Vector3f(0.5f, 0.5f, 0.5f));
    KitD6Joint* joint = KitD6JointCreate(*m_Sdk, body, KitPose(), nullptr, At(0, 3, 0));
    ASSERT_NE(nullptr, joint);
    for (uint32_t axis = 0; axis < kD6AxisCount; ++axis)
        EXPECT_EQ(kD6MotionLocked, joint->getMotion(static_cast<KitD6Axis>(axis)));
    // A motion outside the three is kept as given, and moves freely.
    joint->setMotion(kD6AxisY, static_cast<KitD6Motion>(7));
    EXPECT_EQ(7u, static_cast<uint32_t>(joint->getMotion(kD6AxisY)));
    Step(*scene, 20);
    EXPECT_LT(body->getGlobalPose().p.y, 2.5f);

    joint->setDrivePosition(KitPose(Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1)));
    joint->setDrivePosition(KitPose(Vector3f(std::nanf(""), 0, 0), Quaternionf(0, 0, 0, 1)));
    EXPECT_FLOAT_EQ(2.0f, joint->getDrivePosition().p.y);
    joint->setDriveVelocity(Vector3f(1, 0, 0), Vector3f(0, 4, 0));
    joint->setDriveVelocity(Vector3f(1, 0, 0), Vector3f(0, INFINITY, 0));
    Vector3f linear, angular;
    joint->getDriveVelocity(linear, angular);
    EXPECT_FLOAT_EQ(4.0f, angular.y);
    joint->release();
    scene->release();
}

// A D6 drive is taken whole with any finite stiffness and damping and any force limit but NaN (an
// infinite one is no limit), and refused whole, with a report, when one of those is not; a drive
// past the six changes none of them nor the drive pose beside them, and reads back as a new one.
TEST_F(KitTest, AD6DriveIsTakenWholeOrRefusedWholeOnEachOfItsSix)
{
    KitRigidDynamic* body = m_Sdk->createRigidDynamic(At(0, 0, 0));
    KitD6Joint* joint = KitD6JointCreate(*m_Sdk, body, KitPose(), nullptr, At(0, 1, 0));
    ASSERT_NE(nullptr, joint);
    const float big = std::numeric_limits<float>::max();
    const float nan = std::nanf("");
    const struct
    {
        const char* name;
        KitD6JointDrive drive;
        bool taken;
    } cases[] = {
        {"all 0", {0.0f, 0.0f, 0.0f, 1u}, true},
        {"the largest finite, no force limit", {big, big, INFINITY, 0u}, true},
        {"NaN stiffness", {nan, 1.0f, 1.0f, 0u}, false},
        {"infinite stiffness", {INFINITY, 1.0f, 1.0f, 0u}, false},
        {"stiffness of minus infinity", {-INFINITY, 1.0f, 1.0f, 0u}, false},
        {"NaN damping", {1.0f, nan, 1.0f, 0u}, false},
        {"infinite damping", {1.0f, INFINITY, 1.0f, 0u}, false},
        {"NaN force limit", {1.0f, 1.0f, nan, 0u}, false},
    };
    const auto expectDrive = [](const KitD6JointDrive& expected, const KitD6JointDrive& read) {
        EXPECT_EQ(expected.stiffness, read.stiffness);
        EXPECT_EQ(expected.damping, read.damping);
        EXPECT_EQ(expected.forceLimit, read.forceLimit);
        EXPECT_EQ(expected.flags, read.flags);
    };
    const auto before = [](uint32_t index) {
        const float base = 2.0f + static_cast<float>(index);
        return KitD6JointDrive{base, base + 0.5f, base + 0.25f, index};
    };
    for (uint32_t index = 0; index < kD6DriveCount; ++index)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "drive " << index << ": " << c.name);
            joint->setDrive(static_cast<KitD6Drive>(index), before(index));
            m_Errors.m_Codes.clear();
            joint->setDrive(static_cast<KitD6Drive>(index), c.drive);
            expectDrive(c.taken ? c.drive : before(index), joint->getDrive(static_cast<KitD6Drive>(index)));
            EXPECT_EQ(c.taken ? 0u : 1u, m_Errors.m_Codes.size());
        }
    }
    for (uint32_t index = 0; index < kD6DriveCount; ++index)
        joint->setDrive(static_cast<KitD6Drive>(index), before(index));
    const KitPose pose(Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1));
    joint->setDrivePosition(pose);
    joint->setDrive(kD6DriveCount, KitD6JointDrive{9.0f, 9.0f, 9.0f, 9u});
    for (uint32_t index = 0; index < kD6DriveCount; ++index)
    {
        SCOPED_TRACE(testing::Message() << "drive " << index << " after one past the six");
        expectDrive(before(index), joint->getDrive(static_cast<KitD6Drive>(index)));
    }
    expectDrive(KitD6JointDrive(), joint->getDrive(kD6DriveCount));
    const KitPose read = joint->getDrivePosition();
    EXPECT_EQ(pose.p, read.p);
    EXPECT_EQ(pose.q.x, read.q.x);
    EXPECT_EQ(pose.q.w, read.q.w);
    joint->release();
    body->release();
}

// A D6 joint's linear drives bring the world's frame (actor 1) to the drive pose's position in the
// box's frame (actor 0), on each axis and on either side of the frame's origin; a drive target at
// the origin holds the box where the frames meet.
TEST_F(KitTest, AD6JointsLinearDrivesReachTheirTargetOnEitherSideOfEachAxis)
{
    KitD6JointDrive drive;
    drive.stiffness = 50.0f;
    drive.damping = 10.0f;
    for (const Vector3f& target : {Vector3f(0.3f, -0.2f, 0.4f), Vector3f(-0.3f, 0.2f, -0.4f), Vector3f(0, 0, 0)})
    {
        SCOPED_TRACE(testing::Message() << target.x << ", " << target.y << ", " << target.z);
        KitScene* scene = MakeScene(m_Inline);
        KitRigidDynamic* body = DynamicBox(*scene, At(0, 3, 0), Vector3f(0.5f, 0.5f, 0.5f));
        body->setGravityDisabled(true);
        KitD6Joint* joint = KitD6JointCreate(*m_Sdk, body, KitPose(), nullptr, At(0, 3, 0));
        ASSERT_NE(nullptr, joint);
        for (int axis = 0; axis < 3; ++axis)
        {
            joint->setMotion(static_cast<KitD6Axis>(kD6AxisX + axis), kD6MotionFree);
            joint->setDrive(static_cast<KitD6Drive>(kD6DriveX + axis), drive);
        }
        joint->setDrivePosition(KitPose(target, Quaternionf(0, 0, 0, 1)));
        Step(*scene, 200);
        const Vector3f anchor = body->getGlobalPose().getInverse().transform(Vector3f(0, 3, 0));
        EXPECT_NEAR(target.x, anchor.x, 0.01f);
        EXPECT_NEAR(target.y, anchor.y, 0.01f);
        EXPECT_NEAR(target.z, anchor.z, 0.01f);
        joint->release();
        scene->release();
    }
}

// A drive acts with a spring or a damper alone, and not without either or without force: a spring
// alone still pulls the box towards its target, a damper alone still brings it to the drive's
// velocity (that of the world's frame seen from the box, so the box moves the other way).
TEST_F(KitTest, AD6JointsDriveActsWithASpringOrADamperAloneButNotWithoutForce)
{
    const struct
    {
        const char* name;
        float stiffness;
        float damping;
        float forceLimit;
        bool acts;
    } cases[] = {
        {"spring alone", 50.0f, 0.0f, 1e30f, true},
        {"damper alone", 0.0f, 10.0f, 1e30f, true},
        {"both", 50.0f, 10.0f, 1e30f, true},
        {"neither", 0.0f, 0.0f, 1e30f, false},
        {"no force", 50.0f, 10.0f, 0.0f, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitScene* scene = MakeScene(m_Inline);
        KitRigidDynamic* body = DynamicBox(*scene, At(0, 3, 0), Vector3f(0.5f, 0.5f, 0.5f));
        body->setGravityDisabled(true);
        KitD6Joint* joint = KitD6JointCreate(*m_Sdk, body, KitPose(), nullptr, At(0, 3, 0));
        ASSERT_NE(nullptr, joint);
        joint->setMotion(kD6AxisX, kD6MotionFree);
        KitD6JointDrive drive;
        drive.stiffness = c.stiffness;
        drive.damping = c.damping;
        drive.forceLimit = c.forceLimit;
        joint->setDrive(kD6DriveX, drive);
        // The spring's target half a unit along x, the damper's a speed of 1 along x.
        joint->setDrivePosition(At(0.5f, 0, 0));
        joint->setDriveVelocity(Vector3f(1, 0, 0), Vector3f(0, 0, 0));
        Step(*scene, 50);
        const float x = body->getGlobalPose().p.x;
        if (!c.acts)
            EXPECT_EQ(0.0f, x);
        else if (c.stiffness > 0.0f)
            EXPECT_LT(x, -0.1f);
        else
            EXPECT_NEAR(-1.0f, body->getLinearVelocity().x, 0.05f);
        joint->release();
        scene->release();
    }
}

// A D6 joint whose swing is limited leaves a box that has not swung where it is: no limit side
// acts at no swing, step after step, whatever the twist does.
TEST_F(KitTest, AD6JointsSwingLimitLeavesAnUnswungBoxAlone)
{
    for (const KitD6Motion twist : {kD6MotionLocked, kD6MotionFree})
    {
        SCOPED_TRACE(twist);
        KitScene* scene = MakeScene(m_Inline);
        KitRigidDynamic* body = DynamicBox(*scene, At(0, 3, 0), Vector3f(0.5f, 0.5f, 0.5f));
        KitD6Joint* joint = PinnedD6(*m_Sdk, *body, twist, kD6MotionLimited, kD6MotionLimited);
        ASSERT_NE(nullptr, joint);
        KitJointLimitCone cone;
        cone.yAngle = 0.3490659f;
        cone.zAngle = 0.7853982f;
        joint->setSwingLimit(cone);
        // Spinning about the twist axis alone, if it may: the swing stays 0 throughout.
        if (twist == kD6MotionFree)
            body->setAngularVelocity(Vector3f(1, 0, 0));
        for (int step = 0; step < 50; ++step)
        {
            Step(*scene, 1);
            const Vector3f spin = body->getAngularVelocity();
            ASSERT_NEAR(0.0f, spin.y, 1e-4f) << step;
            ASSERT_NEAR(0.0f, spin.z, 1e-4f) << step;
        }
        joint->release();
        scene->release();
    }
}

// A swing of exactly half a turn leaves no twist to measure (the relative rotation has neither a
// twist part nor a real part): the locked twist then has nothing to correct, and a box held at
// that swing, about either swing axis, stays still with its twist locked, as with it free.
TEST_F(KitTest, AD6JointsLockedTwistLeavesABoxSwungHalfATurnStill)
{
    const Quaternionf halfTurns[] = {Quaternionf(0, 1, 0, 0), Quaternionf(0, 0, 1, 0)};
    for (const Quaternionf& halfTurn : halfTurns)
    {
        for (const KitD6Motion twist : {kD6MotionLocked, kD6MotionFree})
        {
            SCOPED_TRACE(testing::Message() << halfTurn.y << " " << twist);
            KitScene* scene = MakeScene(m_Inline);
            KitRigidDynamic* body = DynamicBox(*scene, KitPose(Vector3f(0, 3, 0), halfTurn), Vector3f(0.5f, 0.5f, 0.5f));
            KitD6Joint* joint = PinnedD6(*m_Sdk, *body, twist, kD6MotionFree, kD6MotionFree);
            ASSERT_NE(nullptr, joint);
            for (int step = 0; step < 20; ++step)
            {
                Step(*scene, 1);
                const Vector3f spin = body->getAngularVelocity();
                ASSERT_NEAR(0.0f, Magnitude(spin), 1e-4f) << step;
            }
            EXPECT_NEAR(180.0f, RotationAngle(body->getGlobalPose().q), 1e-2f);
            joint->release();
            scene->release();
        }
    }
}

// Angular drives move no linear axis: with every linear axis locked, the twist free and the swing
// and twist drives on, the box turns about its twist axis and its centre stays on the pin.
TEST_F(KitTest, AD6JointsAngularDrivesLeaveTheLockedLinearAxesAlone)
{
    KitScene* scene = MakeScene(m_Inline);
    KitRigidDynamic* body = DynamicBox(*scene, At(0, 3, 0), Vector3f(0.5f, 0.5f, 0.5f));
    body->setGravityDisabled(true);
    KitD6Joint* joint = PinnedD6(*m_Sdk, *body, kD6MotionFree, kD6MotionLocked, kD6MotionLocked);
    ASSERT_NE(nullptr, joint);
    KitD6JointDrive drive;
    drive.stiffness = 50.0f;
    drive.damping = 5.0f;
    joint->setDrive(kD6DriveSwing, drive);
    joint->setDrive(kD6DriveTwist, drive);
    joint->setDrivePosition(KitPose(Vector3f(0.5f, 0.5f, 0.5f), Quaternionf(0.3826834f, 0, 0, 0.9238795f)));
    joint->setDriveVelocity(Vector3f(1, 1, 1), Vector3f(0, 0, 0));
    for (int step = 0; step < 100; ++step)
    {
        Step(*scene, 1);
        const Vector3f p = body->getGlobalPose().p;
        ASSERT_NEAR(0.0f, p.x, 1e-3f) << step;
        ASSERT_NEAR(3.0f, p.y, 1e-3f) << step;
        ASSERT_NEAR(0.0f, p.z, 1e-3f) << step;
    }
    // Turned by the twist drive towards its 45 degrees.
    EXPECT_GT(RotationAngle(body->getGlobalPose().q), 30.0f);
    joint->release();
    scene->release();
}

// A D6 joint with every axis locked between two free bodies far from the origin keeps them as they
// were joined while the second is set spinning and moving: their distance and relative turn hold.
TEST_F(KitTest, AD6JointBetweenTwoBodiesAwayFromTheOriginHoldsThemTogether)
{
    KitScene* scene = MakeScene(m_Inline);
    KitRigidDynamic* first = DynamicBox(*scene, At(20, 5, -10), Vector3f(0.5f, 0.5f, 0.5f));
    KitRigidDynamic* second = DynamicBox(*scene, At(22, 5, -10), Vector3f(0.5f, 0.5f, 0.5f));
    first->setGravityDisabled(true);
    second->setGravityDisabled(true);
    KitD6Joint* joint = KitD6JointCreate(*m_Sdk, first, At(1, 0, 0), second, At(-1, 0, 0));
    ASSERT_NE(nullptr, joint);
    second->setAngularVelocity(Vector3f(0, 2, 1));
    second->setLinearVelocity(Vector3f(0, 1, 0));
    for (int step = 0; step < 100; ++step)
    {
        Step(*scene, 1);
        const KitPose a = first->getGlobalPose();
        const KitPose b = second->getGlobalPose();
        const Vector3f between(b.p.x - a.p.x, b.p.y - a.p.y, b.p.z - a.p.z);
        ASSERT_NEAR(2.0f, std::sqrt(between.x * between.x + between.y * between.y + between.z * between.z), 0.02f)
            << step;
        ASSERT_LT(RotationAngle(Conjugate(a.q) * b.q), 2.0f) << step;
    }
    joint->release();
    scene->release();
}

// A D6 joint's angular drive measures the second body's spin against the first's: a wheel on a
// heavy hub (a thousand times its mass), free to twist about x with a twist drive of damping alone
// towards no relative spin, is brought to turn with the hub, whichever way the hub turns.
TEST_F(KitTest, AD6JointsTwistDriveMeasuresTheSecondBodysSpinAgainstTheFirsts)
{
    const struct
    {
        float hub;
        float wheel;
    } cases[] = {{3.0f, 0.0f}, {-3.0f, 1.0f}, {0.0f, 2.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "hub " << c.hub << ", wheel " << c.wheel);
        KitScene* scene = MakeScene(m_Inline);
        KitRigidDynamic* hub = nullptr;
        KitRigidDynamic* wheel = nullptr;
        HubAndWheel(*scene, hub, wheel);
        KitD6Joint* joint = KitD6JointCreate(*m_Sdk, hub, KitPose(), wheel, At(-2, 0, 0));
        ASSERT_NE(nullptr, joint);
        joint->setMotion(kD6AxisTwist, kD6MotionFree);
        joint->setDrive(kD6DriveTwist, KitD6JointDrive{0.0f, 100.0f, 3.40282347e38f, 0u});
        hub->setAngularVelocity(Vector3f(c.hub, 0.0f, 0.0f));
        wheel->setAngularVelocity(Vector3f(c.wheel, 0.0f, 0.0f));
        Step(*scene, 30);
        EXPECT_NEAR(c.hub, hub->getAngularVelocity().x, 0.05f);
        EXPECT_NEAR(c.hub, wheel->getAngularVelocity().x, 0.05f);
        joint->release();
        scene->release();
    }
}
} // namespace
