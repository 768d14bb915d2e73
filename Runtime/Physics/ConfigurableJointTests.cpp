// The configurable joint over the real kit: the clamps its setters and its repair keep, what its
// settings become on the kit's D6 joint, the swapped bodies' frames, a limited twist and a slerp
// drive holding and turning a box, its stored form with the old versions.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Rotations.h"
#include "Runtime/Physics/ConfigurableJoint.h"
#include "Runtime/Physics/PhysicsSimulation.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Testing/PhysicsWorldTest.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
constexpr float kLargest = 3.40282347e38f;
constexpr float kStoredLargest = 3.40282326e38f;

class ConfigurableJointTest : public PhysicsWorldTest
{
protected:
    // A unit box at the position with a configurable joint (which brings its Rigidbody).
    ConfigurableJoint* JointedBox(const Vector3f& position, GameObject** made = nullptr)
    {
        GameObject* box = Keep(CreateGameObjectWithComponents("Box", "Transform", "BoxCollider", nullptr));
        TransformOf(*box)->SetPosition(position);
        std::string error;
        Component* joint = AddComponentByName(*box, "ConfigurableJoint", &error);
        EXPECT_NE(nullptr, joint) << error;
        if (made != nullptr)
            *made = box;
        return static_cast<ConfigurableJoint*>(joint);
    }
    GameObject* Body(const Vector3f& position)
    {
        GameObject* box = Keep(CreateGameObjectWithComponents("Other", "Transform", "BoxCollider", "Rigidbody", nullptr));
        TransformOf(*box)->SetPosition(position);
        return box;
    }
    static Rigidbody* BodyOf(GameObject& gameObject)
    {
        return static_cast<Rigidbody*>(gameObject.FindComponentOfType(g_RigidbodyClassRecord));
    }
    static void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
            PhysicsFixedStep(0.02f);
    }
    static void LockLinear(ConfigurableJoint& joint)
    {
        joint.SetXMotion(kJointMotionLocked);
        joint.SetYMotion(kJointMotionLocked);
        joint.SetZMotion(kJointMotionLocked);
    }
};

struct CheckedJointRead
{
    ConfigurableJoint* joint;
    static const char* GetTypeName() { return "ConfigurableJoint"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        joint->Transfer(transfer);
    }
};

// A stored joint written with out-of-range values by another writer: low 30 over high -30.
struct OutOfRangeJoint
{
    SoftJointLimit low{30.0f, 0.0f, 0.0f};
    SoftJointLimit high{-30.0f, 0.0f, 0.0f};
    float projectionAngle = -1.0f;
    SoftJointLimit swing{2.0f, 0.0f, 0.0f};
    static const char* GetTypeName() { return "ConfigurableJoint"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(low, "m_LowAngularXLimit");
        transfer.Transfer(high, "m_HighAngularXLimit");
        transfer.Transfer(swing, "m_AngularZLimit");
        transfer.Transfer(projectionAngle, "m_ProjectionAngle");
    }
};

// Version 1: five limits with their own springs, and drives without a force limit.
struct OldLimit
{
    float limit, bounciness, spring, damper;
    static const char* GetTypeName() { return "SoftJointLimit_Zanth4"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(limit, "limit");
        transfer.Transfer(bounciness, "bounciness");
        transfer.Transfer(spring, "spring");
        transfer.Transfer(damper, "damper");
    }
};

struct OldDrive
{
    float positionSpring = 4.0f, positionDamper = 5.0f, maximumForce = 50.0f;
    static const char* GetTypeName() { return "JointDrive"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(positionSpring, "positionSpring");
        transfer.Transfer(positionDamper, "positionDamper");
        transfer.Transfer(maximumForce, "maximumForce");
    }
};

struct OldJoint
{
    OldLimit linear{0.5f, 0.2f, 10.0f, 1.0f};
    OldLimit low{-20.0f, 0.0f, 5.0f, 3.0f};
    OldLimit high{20.0f, 0.0f, 7.0f, 2.0f};
    OldLimit swingY{30.0f, 0.1f, 1.0f, 0.0f};
    bool withSwingZ = true;
    OldLimit swingZ{40.0f, 0.0f, 2.0f, 6.0f};
    OldDrive drive;
    static const char* GetTypeName() { return "ConfigurableJoint"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(linear, "m_LinearLimit");
        transfer.Transfer(low, "m_LowAngularXLimit");
        transfer.Transfer(high, "m_HighAngularXLimit");
        transfer.Transfer(swingY, "m_AngularYLimit");
        if (withSwingZ)
            transfer.Transfer(swingZ, "m_AngularZLimit");
        transfer.Transfer(drive, "m_XDrive");
    }
};


float AngleDegrees(const Quaternionf& q)
{
    return 2.0f * std::acos(std::min(1.0f, std::fabs(q.w))) * 57.29578f;
}

TEST_F(ConfigurableJointTest, StoredValuesKeepTheirRangesThroughSettersAndTheRepair)
{
    ConfigurableJoint* joint = JointedBox(Vector3f(0, 3, 0));
    ASSERT_NE(nullptr, joint);
    // The setters.
    joint->SetLinearLimit(SoftJointLimit{0.0005f, 1.5f, -2.0f});
    EXPECT_EQ(0.001f, joint->GetLinearLimit().limit);
    EXPECT_EQ(1.0f, joint->GetLinearLimit().bounciness);
    EXPECT_EQ(0.0f, joint->GetLinearLimit().contactDistance);
    joint->SetAngularYLimit(SoftJointLimit{200.0f, 0.0f, 0.0f});
    EXPECT_EQ(177.0f, joint->GetAngularYLimit().limit);
    joint->SetProjectionAngle(270.0f);
    EXPECT_EQ(180.0f, joint->GetProjectionAngle());
    joint->SetProjectionDistance(-1.0f);
    EXPECT_EQ(0.0f, joint->GetProjectionDistance());
    joint->SetHighAngularXLimit(SoftJointLimit{40.0f, 0.2f, 0.0f});
    joint->SetLowAngularXLimit(SoftJointLimit{60.0f, 0.0f, 0.0f});
    // The low limit may not pass the high one.
    EXPECT_EQ(40.0f, joint->GetLowAngularXLimit().limit);
    joint->SetTargetRotation(Quaternionf(0.0f, std::nanf(""), 0.0f, 1.0f));
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), joint->GetTargetRotation());
    joint->SetTargetPosition(Vector3f(INFINITY, std::nanf(""), -INFINITY));
    EXPECT_EQ(Vector3f(kStoredLargest, kStoredLargest, -kStoredLargest), joint->GetTargetPosition());
    // Motions are kept whatever they are.
    joint->SetYMotion(3);
    EXPECT_EQ(3, joint->GetYMotion());

    // The repair, on stored values no setter saw.
    ConfigurableJoint* loaded = static_cast<ConfigurableJoint*>(
        Object::CreateByFactory(&g_ConfigurableJointClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(kLargest, loaded->GetXDrive().maximumForce);
    EXPECT_EQ(Vector3f(0, 1, 0), loaded->GetSecondaryAxis());
    EXPECT_EQ(kJointMotionFree, loaded->GetAngularZMotion());
    EXPECT_EQ(180.0f, loaded->GetProjectionAngle());
    loaded->CheckConsistency();
    EXPECT_EQ(kStoredLargest, loaded->GetXDrive().maximumForce);
    EXPECT_EQ(kStoredLargest, loaded->GetSlerpDrive().maximumForce);
    DestroyObjectNow(loaded);
}

TEST_F(ConfigurableJointTest, TheRepairClampsEveryStoredLimitInOrder)
{
    // Stored as a file holds them: through the stored form, then repaired.
    ConfigurableJoint* joint = JointedBox(Vector3f(0, 3, 0));
    ASSERT_NE(nullptr, joint);
    OutOfRangeJoint writer;
    StoredObject stored = StoreLikeAFile(writer);
    CheckedJointRead target{joint};
    ASSERT_TRUE(SafeReadStored(target, stored));
    EXPECT_EQ(30.0f, joint->GetLowAngularXLimit().limit);
    joint->CheckConsistency();
    EXPECT_EQ(-30.0f, joint->GetLowAngularXLimit().limit);
    EXPECT_EQ(-30.0f, joint->GetHighAngularXLimit().limit);
    EXPECT_EQ(3.0f, joint->GetAngularZLimit().limit);
    EXPECT_EQ(0.0f, joint->GetProjectionAngle());
}

// What each setting becomes on the kit's D6 joint.
TEST_F(ConfigurableJointTest, SettingsReachTheKitJointAsItsLimitsMotionsAndDrives)
{
    using namespace PhysicsKit;
    ConfigurableJoint* joint = JointedBox(Vector3f(0, 3, 0));
    ASSERT_NE(nullptr, joint);
    KitD6Joint* kit = joint->GetD6();
    ASSERT_NE(nullptr, kit);

    // Contact distances: bouncy, none, a linear one, a twist range narrower than the distance.
    joint->SetLinearLimit(SoftJointLimit{1.0f, 0.3f, 0.0f});
    EXPECT_FLOAT_EQ(1e-5f, kit->getLinearLimit().contactDistance);
    joint->SetLinearLimit(SoftJointLimit{1.0f, 0.0f, 0.0f});
    EXPECT_FLOAT_EQ(0.2f, kit->getLinearLimit().contactDistance);
    joint->SetLinearLimit(SoftJointLimit{1.0f, 0.0f, 0.5f});
    EXPECT_FLOAT_EQ(0.5f, kit->getLinearLimit().contactDistance);
    joint->SetHighAngularXLimit(SoftJointLimit{5.0f, 0.0f, 0.0f});
    joint->SetLowAngularXLimit(SoftJointLimit{-5.0f, 0.0f, 30.0f});
    EXPECT_FLOAT_EQ(0.2f, kit->getTwistLimit().contactDistance);
    EXPECT_FLOAT_EQ(0.5f, kit->getTwistLimit().bounceThreshold);
    EXPECT_FLOAT_EQ(5.0f / 360.0f * 2.0f * 3.1415927f, kit->getTwistLimit().upper);

    // A linear limit of 0 locks the limited axes only and passes no limit.
    joint->SetLinearLimit(SoftJointLimit{0.0f, 0.0f, 0.5f});
    joint->SetXMotion(kJointMotionLimited);
    joint->SetYMotion(kJointMotionFree);
    EXPECT_EQ(kD6MotionLocked, kit->getMotion(kD6AxisX));
    EXPECT_EQ(kD6MotionFree, kit->getMotion(kD6AxisY));
    EXPECT_FLOAT_EQ(0.5f, kit->getLinearLimit().contactDistance);

    // A swing limit of 0: a quarter turn on the cone, and the swing locked only when limited.
    joint->SetAngularYLimit(SoftJointLimit{0.0f, 0.0f, 0.0f});
    joint->SetAngularYMotion(kJointMotionLimited);
    EXPECT_FLOAT_EQ(1.5707964f, kit->getSwingLimit().yAngle);
    EXPECT_EQ(kD6MotionLocked, kit->getMotion(kD6AxisSwing1));
    joint->SetAngularYMotion(kJointMotionFree);
    EXPECT_EQ(kD6MotionFree, kit->getMotion(kD6AxisSwing1));

    // Equal twist limits lock a limited twist.
    joint->SetHighAngularXLimit(SoftJointLimit{0.0f, 0.0f, 0.0f});
    joint->SetLowAngularXLimit(SoftJointLimit{0.0f, 0.0f, 0.0f});
    joint->SetAngularXMotion(kJointMotionLimited);
    EXPECT_EQ(kD6MotionLocked, kit->getMotion(kD6AxisTwist));

    // The drives of the mode not chosen keep what they last had.
    joint->SetSlerpDrive(JointDrive{10.0f, 1.0f, 50.0f});
    joint->SetRotationDriveMode(1);
    EXPECT_FLOAT_EQ(10.0f, kit->getDrive(kD6DriveSlerp).stiffness);
    joint->SetAngularXDrive(JointDrive{3.0f, 0.0f, 7.0f});
    EXPECT_FLOAT_EQ(0.0f, kit->getDrive(kD6DriveTwist).stiffness);
    joint->SetRotationDriveMode(0);
    EXPECT_FLOAT_EQ(3.0f, kit->getDrive(kD6DriveTwist).stiffness);
    EXPECT_FLOAT_EQ(7.0f, kit->getDrive(kD6DriveTwist).forceLimit);
    EXPECT_FLOAT_EQ(10.0f, kit->getDrive(kD6DriveSlerp).stiffness);

    // A target velocity leaves the angular one as the kit had it.
    joint->SetTargetAngularVelocity(Vector3f(0, 2, 0));
    joint->SetTargetVelocity(Vector3f(1, 0, 0));
    Vector3f linear, angular;
    kit->getDriveVelocity(linear, angular);
    EXPECT_EQ(Vector3f(1, 0, 0), linear);
    EXPECT_EQ(Vector3f(0, 2, 0), angular);

    // Projection is on for mode 1 only, with the angle in radians.
    joint->SetProjectionAngle(90.0f);
    joint->SetProjectionMode(1);
    EXPECT_EQ(kConstraintProjection, kit->getConstraintFlags() & kConstraintProjection);
    EXPECT_FLOAT_EQ(1.5707964f, kit->getProjectionAngularTolerance());
    joint->SetProjectionMode(2);
    EXPECT_EQ(0, kit->getConstraintFlags() & kConstraintProjection);
}

// With swapped bodies the connected side's frame sits in slot 0 and stays there: a second Create
// and a new axis do not hand it the own side's frame.
TEST_F(ConfigurableJointTest, SwappedBodiesKeepTheConnectedSidesFrameInSlotZero)
{
    GameObject* box = nullptr;
    ConfigurableJoint* joint = JointedBox(Vector3f(0, 3, 0), &box);
    ASSERT_NE(nullptr, joint);
    GameObject* other = Body(Vector3f(2, 3, 0));
    joint->SetAnchor(Vector3f(0.5f, 0, 0));
    joint->SetConnectedBody(BodyOf(*other)->GetInstanceID());
    joint->SetSwapBodies(true);
    PhysicsKit::KitJoint* kit = joint->GetKitJoint();
    ASSERT_NE(nullptr, kit);
    PhysicsKit::KitRigidActor* actors[2] = {nullptr, nullptr};
    kit->getActors(actors[0], actors[1]);
    EXPECT_EQ(BodyOf(*other)->GetActor(), actors[0]);
    EXPECT_EQ(BodyOf(*box)->GetActor(), actors[1]);
    // The anchor at x 0.5 of the box is x -1.5 of the other body.
    const auto expectFrames = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_NEAR(-1.5f, kit->getLocalPose(PhysicsKit::kJointActor0).p.x, 1e-5f);
        EXPECT_NEAR(0.5f, kit->getLocalPose(PhysicsKit::kJointActor1).p.x, 1e-5f);
    };
    expectFrames("first Create");
    joint->Create();
    expectFrames("second Create");
    joint->SetAxis(Vector3f(0, 0, 1));
    expectFrames("new axis");
    // Both frames turned alike to the new axis.
    const Quaternionf q0 = kit->getLocalPose(PhysicsKit::kJointActor0).q;
    const Quaternionf q1 = kit->getLocalPose(PhysicsKit::kJointActor1).q;
    EXPECT_NEAR(1.0f, std::fabs(Dot(q0, q1)), 1e-5f);
}

// A box turned a quarter about y, so that its own x is the world's -z: axes given in the box's
// space turn with it, axes configured in world space are taken as they stand (the world's x is
// the box's z).
TEST_F(ConfigurableJointTest, AxesConfiguredInWorldSpaceDoNotTurnWithTheBox)
{
    const struct
    {
        const char* name;
        bool worldSpace;
        Vector3f frameX;
    } cases[] = {
        {"in the box's space", false, Vector3f(1, 0, 0)},
        {"in world space", true, Vector3f(0, 0, 1)},
    };
    float x = 4.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject* box = Keep(CreateGameObjectWithComponents("Box", "Transform", "BoxCollider", nullptr));
        TransformOf(*box)->SetPosition(Vector3f(x, 3, -2));
        TransformOf(*box)->SetRotation(Quaternionf(0.0f, 0.70710678f, 0.0f, 0.70710678f));
        x += 3.0f;
        std::string error;
        ConfigurableJoint* joint = static_cast<ConfigurableJoint*>(AddComponentByName(*box, "ConfigurableJoint", &error));
        ASSERT_NE(nullptr, joint) << error;
        // The flag alone leaves a live joint's frames as they are; the axes set after it place them.
        joint->SetConfiguredInWorldSpace(c.worldSpace);
        joint->SetAxis(Vector3f(1, 0, 0));
        joint->SetSecondaryAxis(Vector3f(0, 1, 0));
        PhysicsKit::KitJoint* kit = joint->GetKitJoint();
        ASSERT_NE(nullptr, kit);
        Matrix3x3f frame;
        QuaternionToMatrix3x3(kit->getLocalPose(PhysicsKit::kJointActor0).q, frame);
        const Vector3f frameX = frame.GetColumn(0);
        const Vector3f frameY = frame.GetColumn(1);
        EXPECT_NEAR(c.frameX.x, frameX.x, 1e-5f);
        EXPECT_NEAR(c.frameX.y, frameX.y, 1e-5f);
        EXPECT_NEAR(c.frameX.z, frameX.z, 1e-5f);
        // Up is up in either space.
        EXPECT_NEAR(1.0f, frameY.y, 1e-5f);
    }
}

// A box joined to the world with every linear axis locked and the twist limited to +-30 degrees,
// turned hard about the joint's axis.
TEST_F(ConfigurableJointTest, ALimitedTwistHoldsUnderTorqueAndASlerpDriveReachesItsTarget)
{
    {
        SCOPED_TRACE("twist limited to +-30");
        GameObject* box = nullptr;
        ConfigurableJoint* joint = JointedBox(Vector3f(0, 3, 0), &box);
        ASSERT_NE(nullptr, joint);
        LockLinear(*joint);
        joint->SetAngularYMotion(kJointMotionLocked);
        joint->SetAngularZMotion(kJointMotionLocked);
        joint->SetHighAngularXLimit(SoftJointLimit{30.0f, 0.0f, 0.0f});
        joint->SetLowAngularXLimit(SoftJointLimit{-30.0f, 0.0f, 0.0f});
        joint->SetAngularXMotion(kJointMotionLimited);
        float largest = 0.0f;
        for (int step = 0; step < 100; ++step)
        {
            BodyOf(*box)->AddTorque(Vector3f(3, 0, 0), 0);
            Steps(1);
            largest = std::max(largest, AngleDegrees(TransformOf(*box)->GetRotation()));
        }
        EXPECT_LT(largest, 31.0f);
        EXPECT_GT(largest, 28.0f);
        EXPECT_NEAR(3.0f, TransformOf(*box)->GetPosition().y, 0.01f);
    }
    {
        SCOPED_TRACE("slerp drive");
        GameObject* box = nullptr;
        ConfigurableJoint* joint = JointedBox(Vector3f(3, 3, 0), &box);
        ASSERT_NE(nullptr, joint);
        LockLinear(*joint);
        joint->SetSlerpDrive(JointDrive{50.0f, 5.0f, kLargest});
        joint->SetRotationDriveMode(1);
        // 60 degrees about y.
        const Quaternionf target(0.0f, 0.5f, 0.0f, 0.8660254f);
        joint->SetTargetRotation(target);
        Steps(100);
        // The target is the world's frame seen from the box: the box turns the other way.
        const Quaternionf reached = Conjugate(TransformOf(*box)->GetRotation());
        EXPECT_LT(AngleDegrees(reached * Conjugate(target)), 1.0f);
    }
}

template<class T>
T ReadAt(const dynamic_array<uint8_t>& data, size_t offset)
{
    T value;
    memcpy(&value, data.data() + offset, sizeof(T));
    return value;
}

TEST_F(ConfigurableJointTest, TheStoredFormKeepsEveryFieldAndReadsTheOldVersions)
{
    ConfigurableJoint* joint = JointedBox(Vector3f(0, 3, 0));
    ASSERT_NE(nullptr, joint);
    joint->SetSecondaryAxis(Vector3f(0, 0, 1));
    joint->SetZMotion(kJointMotionLimited);
    joint->SetLinearLimit(SoftJointLimit{0.5f, 0.2f, 0.1f});
    joint->SetSlerpDrive(JointDrive{1.0f, 2.0f, 3.0f});
    joint->SetTargetRotation(Quaternionf(0.0f, 0.6f, 0.0f, 0.8f));
    joint->SetSwapBodies(true);
    joint->SetBreakForce(40.0f);
    dynamic_array<uint8_t> data(kMemTempAlloc);
    auto write = [](StreamedBinaryWriter& writer, void* object) { static_cast<Object*>(object)->SerializeWrite(writer); };
    auto read = [](StreamedBinaryReader& reader, void* object) { static_cast<Object*>(object)->SerializeRead(reader); };
    WriteSerializedDataToVector(joint, write, data, 0);
    // The tail: projection mode, distance, angle, the two flags and their padding, the base's
    // break limits and switches.
    ASSERT_GE(data.size(), 26u);
    const size_t tail = data.size() - 26;
    EXPECT_EQ(0.1f, ReadAt<float>(data, tail + 4));
    EXPECT_EQ(180.0f, ReadAt<float>(data, tail + 8));
    EXPECT_EQ(1u, ReadAt<uint8_t>(data, tail + 13));
    EXPECT_EQ(40.0f, ReadAt<float>(data, tail + 16));

    ConfigurableJoint* copy = static_cast<ConfigurableJoint*>(
        Object::CreateByFactory(&g_ConfigurableJointClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, copy);
    ASSERT_TRUE(ReadSerializedDataFromVector(copy, read, data, 0, kMemBaseObject));
    EXPECT_EQ(Vector3f(0, 0, 1), copy->GetSecondaryAxis());
    EXPECT_EQ(kJointMotionLimited, copy->GetZMotion());
    EXPECT_EQ(0.2f, copy->GetLinearLimit().bounciness);
    EXPECT_EQ(3.0f, copy->GetSlerpDrive().maximumForce);
    EXPECT_EQ(0.6f, copy->GetTargetRotation().y);
    EXPECT_TRUE(copy->GetSwapBodies());
    EXPECT_EQ(40.0f, copy->GetBreakForce());
    DestroyObjectNow(copy);

    for (bool withSwingZ : {true, false})
    {
        SCOPED_TRACE(withSwingZ ? "all five limits" : "no swing z limit");
        OldJoint old;
        old.withSwingZ = withSwingZ;
        StoredObject stored = StoreLikeAFile(old);
        CheckedJointRead target{joint};
        ASSERT_TRUE(SafeReadStored(target, stored));
        EXPECT_EQ(10.0f, joint->GetLinearLimitSpring().spring);
        EXPECT_EQ(1.0f, joint->GetLinearLimitSpring().damper);
        EXPECT_EQ(0.5f, joint->GetLinearLimit().limit);
        EXPECT_EQ(0.2f, joint->GetLinearLimit().bounciness);
        EXPECT_EQ(0.0f, joint->GetLinearLimit().contactDistance);
        EXPECT_EQ(7.0f, joint->GetAngularXLimitSpring().spring);
        EXPECT_EQ(3.0f, joint->GetAngularXLimitSpring().damper);
        EXPECT_EQ(-20.0f, joint->GetLowAngularXLimit().limit);
        EXPECT_EQ(30.0f, joint->GetAngularYLimit().limit);
        EXPECT_EQ(withSwingZ ? 40.0f : 0.0f, joint->GetAngularZLimit().limit);
        EXPECT_EQ(withSwingZ ? 2.0f : 1.0f, joint->GetAngularYZLimitSpring().spring);
        EXPECT_EQ(withSwingZ ? 6.0f : 0.0f, joint->GetAngularYZLimitSpring().damper);
        EXPECT_EQ(4.0f, joint->GetXDrive().positionSpring);
        EXPECT_EQ(kLargest, joint->GetXDrive().maximumForce);
    }
}

} // namespace
