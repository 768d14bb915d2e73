// The hinge joint over the real kit: what its limits, spring and motor become on the kit's
// revolute and D6 joints (read back from the kit), the rebuilds that turning the spring or the
// motor on causes and what a rebuilt joint keeps, the angle and speed it reads from the bodies, a
// motor turning a box, limits holding one under gravity, and a hinge without a body.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Physics/ConfigurableJoint.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/PhysicsSimulation.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Testing/PhysicsWorldTest.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace
{
class HingeJointTest : public PhysicsWorldTest
{
protected:
    // A unit box at the position with a hinge (which brings its Rigidbody) about the axis.
    HingeJoint* HingedBox(const Vector3f& position, const Vector3f& axis, GameObject** made = nullptr)
    {
        GameObject* box = Keep(CreateGameObjectWithComponents("Box", "Transform", "BoxCollider", nullptr));
        TransformOf(*box)->SetPosition(position);
        std::string error;
        Component* joint = AddComponentByName(*box, "HingeJoint", &error);
        EXPECT_NE(nullptr, joint) << error;
        if (joint != nullptr)
            static_cast<HingeJoint*>(joint)->SetAxis(axis);
        if (made != nullptr)
            *made = box;
        return static_cast<HingeJoint*>(joint);
    }
    static PhysicsKit::KitRigidDynamic* ActorOf(GameObject& gameObject)
    {
        return static_cast<Rigidbody*>(gameObject.FindComponentOfType(g_RigidbodyClassRecord))->GetActor();
    }
    static void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
            PhysicsFixedStep(0.02f);
    }
    static PhysicsKit::KitRevoluteJoint& RevoluteOf(HingeJoint& joint)
    {
        EXPECT_FALSE(joint.KitJointIsD6());
        return *static_cast<PhysicsKit::KitRevoluteJoint*>(joint.GetKitJoint());
    }
    static PhysicsKit::KitD6Joint& D6Of(HingeJoint& joint)
    {
        EXPECT_TRUE(joint.KitJointIsD6());
        return *static_cast<PhysicsKit::KitD6Joint*>(joint.GetKitJoint());
    }
};

Quaternionf AboutX(float degrees)
{
    const float half = JointDegreesToRadians(degrees) * 0.5f;
    return Quaternionf(std::sin(half), 0.0f, 0.0f, std::cos(half));
}

TEST_F(HingeJointTest, LimitsReachTheKitTurnedToItsSenseWithTheirContactDistances)
{
    HingeJoint* joint = HingedBox(Vector3f(0, 3, 0), Vector3f(1, 0, 0));
    ASSERT_NE(nullptr, joint);
    ASSERT_NE(nullptr, joint->GetKitJoint());
    PhysicsKit::KitRevoluteJoint& kit = RevoluteOf(*joint);
    EXPECT_EQ(0, kit.getRevoluteJointFlags() & PhysicsKit::kRevoluteJointLimitEnabled);
    EXPECT_EQ(0.0f, joint->GetAngle());

    joint->SetLimits({-30.0f, 60.0f, 0.0f, 0.2f, 0.0f});
    // Sent while not in use: the limit stays off.
    EXPECT_EQ(0, kit.getRevoluteJointFlags() & PhysicsKit::kRevoluteJointLimitEnabled);
    EXPECT_EQ(JointDegreesToRadians(-60.0f), kit.getLimit().lower);
    EXPECT_EQ(JointDegreesToRadians(30.0f), kit.getLimit().upper);
    joint->SetUseLimits(true);
    EXPECT_NE(0, kit.getRevoluteJointFlags() & PhysicsKit::kRevoluteJointLimitEnabled);
    joint->SetLimits({200.0f, -200.0f, 0.0f, 0.2f, 0.0f});
    EXPECT_EQ(-200.0f, joint->GetLimits().min);
    EXPECT_EQ(JointDegreesToRadians(-177.0f), kit.getLimit().lower);
    EXPECT_EQ(JointDegreesToRadians(177.0f), kit.getLimit().upper);

    struct Case
    {
        JointLimits limits;
        float contactDistance;
    };
    const Case cases[] = {
        {{0.0f, 90.0f, 0.5f, 0.2f, 10.0f}, 0.00001f},
        {{0.0f, 90.0f, 0.0f, 0.2f, 0.0f}, 0.2f},
        {{0.0f, 90.0f, 0.0f, 0.2f, 50.0f}, JointDegreesToRadians(50.0f)},
        {{0.0f, 90.0f, 0.0f, 0.2f, 120.0f}, JointDegreesToRadians(0.0f) - JointDegreesToRadians(-90.0f)},
        {{0.0f, 90.0f, 0.0f, 0.2f, 5.0f}, 0.2f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.limits.contactDistance);
        joint->SetLimits(c.limits);
        EXPECT_EQ(c.contactDistance, kit.getLimit().contactDistance);
        EXPECT_EQ(c.limits.bounciness, kit.getLimit().restitution);
    }
    EXPECT_NEAR(0.8727f, JointDegreesToRadians(50.0f), 1e-4f);
}

TEST_F(HingeJointTest, TheSpringAndTheMotorChooseTheKitJointAndReachIt)
{
    HingeJoint* joint = HingedBox(Vector3f(0, 3, 0), Vector3f(0, 0, 1));
    ASSERT_NE(nullptr, joint);
    joint->SetMotor({90.0f, 25.0f, 2});
    EXPECT_FLOAT_EQ(-1.5707964f, RevoluteOf(*joint).getDriveVelocity());
    EXPECT_EQ(25.0f, RevoluteOf(*joint).getDriveForceLimit());
    EXPECT_NE(0, RevoluteOf(*joint).getRevoluteJointFlags() & PhysicsKit::kRevoluteJointDriveFreeSpin);
    EXPECT_EQ(0, RevoluteOf(*joint).getRevoluteJointFlags() & PhysicsKit::kRevoluteJointDriveEnabled);
    joint->SetSpring({50.0f, 4.0f, 45.0f});

    const PhysicsKit::KitPose pose0 = joint->GetKitJoint()->getLocalPose(PhysicsKit::kJointActor0);
    const PhysicsKit::KitPose pose1 = joint->GetKitJoint()->getLocalPose(PhysicsKit::kJointActor1);
    joint->SetUseSpring(true);
    PhysicsKit::KitD6Joint& d6 = D6Of(*joint);
    EXPECT_EQ(pose0.q, d6.getLocalPose(PhysicsKit::kJointActor0).q);
    EXPECT_EQ(pose1.p, d6.getLocalPose(PhysicsKit::kJointActor1).p);
    EXPECT_EQ(PhysicsKit::kD6MotionFree, d6.getMotion(PhysicsKit::kD6AxisTwist));
    EXPECT_EQ(PhysicsKit::kD6MotionLocked, d6.getMotion(PhysicsKit::kD6AxisSwing1));
    EXPECT_EQ(PhysicsKit::kD6MotionLocked, d6.getMotion(PhysicsKit::kD6AxisX));
    EXPECT_EQ(50.0f, d6.getDrive(PhysicsKit::kD6DriveTwist).stiffness);
    EXPECT_EQ(4.0f, d6.getDrive(PhysicsKit::kD6DriveTwist).damping);
    const Quaternionf target = d6.getDrivePosition().q;
    const Quaternionf expected = AboutX(-45.0f);
    EXPECT_FLOAT_EQ(expected.x, target.x);
    EXPECT_FLOAT_EQ(expected.w, target.w);

    // Limits on a D6 joint lock the twist for an empty range and limit it otherwise.
    joint->SetUseLimits(true);
    joint->SetLimits({10.0f, 10.0f, 0.0f, 0.2f, 0.0f});
    EXPECT_EQ(PhysicsKit::kD6MotionLocked, d6.getMotion(PhysicsKit::kD6AxisTwist));
    joint->SetLimits({-10.0f, 10.0f, 0.0f, 0.2f, 0.0f});
    EXPECT_EQ(PhysicsKit::kD6MotionLimited, d6.getMotion(PhysicsKit::kD6AxisTwist));
    joint->SetUseLimits(false);
    EXPECT_EQ(PhysicsKit::kD6MotionFree, d6.getMotion(PhysicsKit::kD6AxisTwist));

    // The motor wins over the spring: back to a revolute joint with the motor on.
    joint->SetUseMotor(true);
    EXPECT_TRUE(joint->GetUseMotor());
    PhysicsKit::KitRevoluteJoint& revolute = RevoluteOf(*joint);
    EXPECT_NE(0, revolute.getRevoluteJointFlags() & PhysicsKit::kRevoluteJointDriveEnabled);
    EXPECT_FLOAT_EQ(-1.5707964f, revolute.getDriveVelocity());
    // The motor off with the spring still on goes back to the D6 joint; the spring off keeps it
    // with a slack drive.
    joint->SetUseMotor(false);
    ASSERT_TRUE(joint->KitJointIsD6());
    joint->SetUseSpring(false);
    ASSERT_TRUE(joint->KitJointIsD6());
    EXPECT_EQ(0.0f, D6Of(*joint).getDrive(PhysicsKit::kD6DriveTwist).stiffness);
    EXPECT_EQ(0.0f, D6Of(*joint).getDrive(PhysicsKit::kD6DriveTwist).damping);
}

// A spring with a target turns the box to that angle in the hinge's own sense, whichever sign the
// target has and whichever way the axis points, and holds it there: with a stiffness of 50 and a
// damper of 4 on a unit box of 1 kg (inertia 1/6), about 0.7 of critical damping, two seconds settle
// it well within half a degree.
TEST_F(HingeJointTest, ASpringSettlesTheBoxAtItsSignedTarget)
{
    const struct
    {
        Vector3f axis;
        float target;
    } cases[] = {{Vector3f(0, 0, 1), 45.0f}, {Vector3f(0, 0, 1), -45.0f}, {Vector3f(-1, 0, 0), 30.0f},
                 {Vector3f(-1, 0, 0), -30.0f}};
    float x = 0.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "axis " << c.axis.x << " " << c.axis.z << ", target " << c.target);
        GameObject* box = nullptr;
        HingeJoint* joint = HingedBox(Vector3f(x, 3, 0), c.axis, &box);
        x += 5.0f;
        ASSERT_NE(nullptr, joint);
        static_cast<Rigidbody*>(box->FindComponentOfType(g_RigidbodyClassRecord))->SetUseGravity(false);
        joint->SetSpring({50.0f, 4.0f, c.target});
        joint->SetUseSpring(true);
        Steps(100);
        EXPECT_NEAR(c.target, joint->GetAngle(), 0.5f);
        EXPECT_NEAR(0.0f, joint->GetVelocity(), 0.5f);
    }
}

TEST_F(HingeJointTest, ARebuiltJointKeepsItsBreakLimitsAndBreaksAsItsComponent)
{
    GameObject* box = nullptr;
    HingeJoint* joint = HingedBox(Vector3f(0, 3, 0), Vector3f(0, 0, 1), &box);
    ASSERT_NE(nullptr, joint);
    joint->SetBreakForce(5.0f);
    joint->SetUseSpring(true);
    ASSERT_TRUE(joint->KitJointIsD6());
    float force = 0.0f, torque = 0.0f;
    joint->GetKitJoint()->getBreakForce(force, torque);
    EXPECT_EQ(5.0f, force);
    EXPECT_EQ(joint, joint->GetKitJoint()->userData);
    // The box's weight breaks it, and the break finds the component.
    Steps(1);
    EXPECT_EQ(nullptr, box->FindComponentOfType(g_HingeJointClassRecord));
}

TEST_F(HingeJointTest, TheAngleAndSpeedAreTheOwnBodysAboutTheAxisInTheHingesSense)
{
    GameObject* box = nullptr;
    HingeJoint* joint = HingedBox(Vector3f(0, 3, 0), Vector3f(1, 0, 0), &box);
    ASSERT_NE(nullptr, joint);
    PhysicsKit::KitRigidDynamic& actor = *ActorOf(*box);
    const struct
    {
        float turn;
        float angle;
    } cases[] = {{30.0f, 30.0f}, {-30.0f, -30.0f}, {200.0f, -160.0f}, {0.0f, 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.turn);
        actor.setGlobalPose(PhysicsKit::KitPose(Vector3f(0, 3, 0), AboutX(c.turn)));
        EXPECT_NEAR(c.angle, joint->GetAngle(), 1e-3f);
    }
    // The axis's length scales the speed.
    joint->SetAxis(Vector3f(2, 0, 0));
    actor.setAngularVelocity(Vector3f(1.5f, 0, 0));
    EXPECT_NEAR(2.0f * 1.5f * 57.29578f, joint->GetVelocity(), 1e-2f);
}

TEST_F(HingeJointTest, AMotorTurnsABoxAtItsSpeedAndLimitsHoldOneUnderGravity)
{
    GameObject* spun = nullptr;
    HingeJoint* motor = HingedBox(Vector3f(0, 3, 0), Vector3f(0, 0, 1), &spun);
    ASSERT_NE(nullptr, motor);
    static_cast<Rigidbody*>(spun->FindComponentOfType(g_RigidbodyClassRecord))->SetUseGravity(false);
    motor->SetMotor({90.0f, 1000.0f, 0});
    motor->SetUseMotor(true);

    GameObject* swung = nullptr;
    HingeJoint* limited = HingedBox(Vector3f(5, 3, 0), Vector3f(0, 0, -1), &swung);
    ASSERT_NE(nullptr, limited);
    // Pivoting about the box's left edge, its weight turns it the axis's way.
    limited->SetAnchor(Vector3f(-1, 0, 0));
    limited->SetLimits({0.0f, 45.0f, 0.0f, 0.2f, 0.0f});
    limited->SetUseLimits(true);
    Steps(50);
    EXPECT_NEAR(90.0f, motor->GetVelocity(), 2.0f);
    Steps(50);
    EXPECT_LE(limited->GetAngle(), 46.0f);
    EXPECT_GT(limited->GetAngle(), 30.0f);
}

TEST_F(HingeJointTest, AHingeWithoutABodyMakesNoKitJointAndReadsZero)
{
    HingeJoint* joint = static_cast<HingeJoint*>(
        Object::CreateByFactory(&g_HingeJointClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, joint);
    joint->Create();
    EXPECT_EQ(nullptr, joint->GetKitJoint());
    EXPECT_EQ(0.0f, joint->GetAngle());
    EXPECT_EQ(0.0f, joint->GetVelocity());
    joint->SetUseSpring(true);
    EXPECT_TRUE(joint->GetUseSpring());
    DestroyObjectNow(joint);
}

TEST_F(HingeJointTest, TheStoredFormKeepsTheRecordsAndSwitches)
{
    HingeJoint* joint = HingedBox(Vector3f(0, 3, 0), Vector3f(0, 1, 0));
    ASSERT_NE(nullptr, joint);
    joint->SetUseLimits(true);
    joint->SetLimits({-10.0f, 20.0f, 0.4f, 0.6f, 3.0f});
    joint->SetMotor({-30.0f, 7.0f, 1});
    joint->SetSpring({4.0f, 1.0f, 270.0f});
    joint->SetBreakTorque(11.0f);
    dynamic_array<uint8_t> data(kMemTempAlloc);
    auto write = [](StreamedBinaryWriter& writer, void* object) { static_cast<Object*>(object)->SerializeWrite(writer); };
    auto read = [](StreamedBinaryReader& reader, void* object) { static_cast<Object*>(object)->SerializeRead(reader); };
    WriteSerializedDataToVector(joint, write, data, 0);
    HingeJoint* copy = static_cast<HingeJoint*>(
        Object::CreateByFactory(&g_HingeJointClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, copy);
    ASSERT_TRUE(ReadSerializedDataFromVector(copy, read, data, 0, kMemBaseObject));
    EXPECT_TRUE(copy->GetUseLimits());
    EXPECT_FALSE(copy->GetUseMotor());
    EXPECT_EQ(Vector3f(0, 1, 0), copy->GetAxis());
    EXPECT_EQ(0.6f, copy->GetLimits().bounceMinVelocity);
    EXPECT_EQ(3.0f, copy->GetLimits().contactDistance);
    EXPECT_EQ(-30.0f, copy->GetMotor().targetVelocity);
    EXPECT_EQ(1, copy->GetMotor().freeSpin);
    EXPECT_EQ(180.0f, copy->GetSpring().targetPosition);
    EXPECT_EQ(11.0f, copy->GetBreakTorque());
    DestroyObjectNow(copy);
}
} // namespace
