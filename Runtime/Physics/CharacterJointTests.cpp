// The character joint over the real kit: the clamps of its limits and what they become on the
// kit's D6 joint (read back from it), older data's limits with their own springs, a twist held
// between its limits under torque, projection pulling a dragged body back, and a ragdoll arm of
// ten joints coming to rest.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Math/FloatUtilities.h"
#include "Runtime/Physics/CharacterJoint.h"
#include "Runtime/Physics/ConfigurableJoint.h"
#include "Runtime/Physics/PhysicsSimulation.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Testing/PhysicsWorldTest.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
class CharacterJointTest : public PhysicsWorldTest
{
protected:
    // A unit box at the position with a character joint (which brings its Rigidbody).
    CharacterJoint* JointedBox(const Vector3f& position, GameObject** made = nullptr)
    {
        GameObject* box = Keep(CreateGameObjectWithComponents("Box", "Transform", "BoxCollider", nullptr));
        TransformOf(*box)->SetPosition(position);
        std::string error;
        Component* joint = AddComponentByName(*box, "CharacterJoint", &error);
        EXPECT_NE(nullptr, joint) << error;
        if (made != nullptr)
            *made = box;
        return static_cast<CharacterJoint*>(joint);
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
};

struct CheckedCharacterRead
{
    CharacterJoint* joint;
    static const char* GetTypeName() { return "CharacterJoint"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        joint->Transfer(transfer);
    }
};

// Version 1: each limit with its own spring; the second swing limit may be missing.
struct OldCharacterJoint
{
    LegacySoftJointLimit low{-30.0f, 0.5f, 5.0f, 2.0f};
    LegacySoftJointLimit high{60.0f, 2.0f, 10.0f, 1.0f};
    LegacySoftJointLimit swing1{20.0f, 0.0f, 3.0f, 4.0f};
    bool withSwing2 = true;
    LegacySoftJointLimit swing2{25.0f, 0.0f, 1.0f, 1.0f};
    static const char* GetTypeName() { return "CharacterJoint"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(low, "m_LowTwistLimit");
        transfer.Transfer(high, "m_HighTwistLimit");
        transfer.Transfer(swing1, "m_Swing1Limit");
        if (withSwing2)
            transfer.Transfer(swing2, "m_Swing2Limit");
    }
};

float TurnAboutX(const Quaternionf& q)
{
    return 2.0f * std::atan2(q.x, q.w) * 57.29578f;
}

TEST_F(CharacterJointTest, LimitsKeepTheirRangesAndReachTheKitsTwistPairAndCone)
{
    CharacterJoint* joint = JointedBox(Vector3f(0, 3, 0));
    ASSERT_NE(nullptr, joint);
    ASSERT_NE(nullptr, joint->GetD6());
    PhysicsKit::KitD6Joint& kit = *joint->GetD6();
    EXPECT_EQ(PhysicsKit::kD6MotionLocked, kit.getMotion(PhysicsKit::kD6AxisY));
    EXPECT_EQ(PhysicsKit::kD6MotionLimited, kit.getMotion(PhysicsKit::kD6AxisTwist));
    EXPECT_EQ(JointDegreesToRadians(-20.0f), kit.getTwistLimit().lower);
    EXPECT_EQ(JointDegreesToRadians(70.0f), kit.getTwistLimit().upper);

    joint->SetLowTwistLimit({100.0f, 0.0f, 0.0f});
    EXPECT_EQ(70.0f, joint->GetLowTwistLimit().limit);
    EXPECT_EQ(PhysicsKit::kD6MotionLocked, kit.getMotion(PhysicsKit::kD6AxisTwist));
    joint->SetLowTwistLimit({-200.0f, 1.5f, 0.0f});
    EXPECT_EQ(-177.0f, joint->GetLowTwistLimit().limit);
    EXPECT_EQ(1.0f, joint->GetLowTwistLimit().bounciness);
    EXPECT_EQ(0.00001f, kit.getTwistLimit().contactDistance);
    EXPECT_EQ(PhysicsKit::kD6MotionLimited, kit.getMotion(PhysicsKit::kD6AxisTwist));
    joint->SetHighTwistLimit({200.0f, -1.0f, 30.0f});
    EXPECT_EQ(177.0f, joint->GetHighTwistLimit().limit);
    EXPECT_EQ(0.0f, joint->GetHighTwistLimit().bounciness);
    EXPECT_FLOAT_EQ(0.5235988f, kit.getTwistLimit().contactDistance);

    struct SwingCase
    {
        float in;
        float stored;
    };
    const SwingCase swings[] = {{1.0f, 3.0f}, {-10.0f, 3.0f}, {200.0f, 177.0f}, {45.0f, 45.0f}};
    for (const SwingCase& c : swings)
    {
        SCOPED_TRACE(c.in);
        joint->SetSwing1Limit({c.in, 0.0f, 0.0f});
        EXPECT_EQ(c.stored, joint->GetSwing1Limit().limit);
        EXPECT_EQ(JointDegreesToRadians(c.stored), kit.getSwingLimit().yAngle);
        EXPECT_EQ(0.2f, kit.getSwingLimit().contactDistance);
        EXPECT_EQ(PhysicsKit::kD6MotionLimited, kit.getMotion(PhysicsKit::kD6AxisSwing1));
    }
    joint->SetSwing2Limit({0.0f, 0.0f, 0.0f});
    EXPECT_EQ(0.0f, joint->GetSwing2Limit().limit);
    EXPECT_EQ(1.5707964f, kit.getSwingLimit().zAngle);
    EXPECT_EQ(PhysicsKit::kD6MotionLocked, kit.getMotion(PhysicsKit::kD6AxisSwing2));
    // The cone's other angle keeps what it had.
    EXPECT_EQ(JointDegreesToRadians(45.0f), kit.getSwingLimit().yAngle);

    // A NaN limit is stored as given; the kit refuses it and keeps its cone.
    joint->SetSwing1Limit({std::nanf(""), 0.0f, 0.0f});
    EXPECT_TRUE(std::isnan(joint->GetSwing1Limit().limit));
    EXPECT_EQ(JointDegreesToRadians(45.0f), kit.getSwingLimit().yAngle);
    joint->SetSwing1Limit({45.0f, 0.0f, 0.0f});
    joint->SetSwingLimitSpring({-3.0f, 7.0f});
    EXPECT_EQ(0.0f, kit.getSwingLimit().stiffness);
    EXPECT_EQ(7.0f, kit.getSwingLimit().damping);
    joint->SetProjectionAngle(270.0f);
    EXPECT_EQ(180.0f, joint->GetProjectionAngle());
    joint->SetProjectionAngle(-5.0f);
    EXPECT_EQ(0.0f, joint->GetProjectionAngle());
    joint->SetProjectionDistance(-1.0f);
    EXPECT_EQ(0.0f, joint->GetProjectionDistance());
    joint->SetEnableProjection(true);
    EXPECT_EQ(PhysicsKit::kConstraintProjection, kit.getConstraintFlags() & PhysicsKit::kConstraintProjection);

    // A broken kit joint only stores; the next Create builds one with every stored value.
    kit.setConstraintFlag(PhysicsKit::kConstraintBroken, true);
    joint->SetSwing1Limit({30.0f, 0.0f, 0.0f});
    EXPECT_EQ(JointDegreesToRadians(45.0f), kit.getSwingLimit().yAngle);
    joint->Create();
    ASSERT_NE(nullptr, joint->GetD6());
    EXPECT_EQ(JointDegreesToRadians(30.0f), joint->GetD6()->getSwingLimit().yAngle);
    EXPECT_EQ(PhysicsKit::kD6MotionLocked, joint->GetD6()->getMotion(PhysicsKit::kD6AxisSwing2));
}

TEST_F(CharacterJointTest, OlderDataConvertsEachPairAndWritesThePresentRecords)
{
    CharacterJoint* joint = JointedBox(Vector3f(0, 3, 0));
    ASSERT_NE(nullptr, joint);
    for (bool withSwing2 : {true, false})
    {
        SCOPED_TRACE(withSwing2 ? "four limits" : "no second swing limit");
        joint->ResetToDefaults();
        joint->SetSwingLimitSpring({8.0f, 0.5f});
        OldCharacterJoint old;
        old.withSwing2 = withSwing2;
        StoredObject stored = StoreLikeAFile(old);
        CheckedCharacterRead target{joint};
        ASSERT_TRUE(SafeReadStored(target, stored));
        EXPECT_EQ(-30.0f, joint->GetLowTwistLimit().limit);
        EXPECT_EQ(0.0f, joint->GetLowTwistLimit().contactDistance);
        // Not clamped by the read: the repair does that.
        EXPECT_EQ(2.0f, joint->GetHighTwistLimit().bounciness);
        EXPECT_EQ(10.0f, joint->GetTwistLimitSpring().spring);
        EXPECT_EQ(2.0f, joint->GetTwistLimitSpring().damper);
        EXPECT_EQ(20.0f, joint->GetSwing1Limit().limit);
        // A missing second swing limit converts from the joint's own: 40 degrees and the spring it had.
        EXPECT_EQ(withSwing2 ? 25.0f : 40.0f, joint->GetSwing2Limit().limit);
        EXPECT_EQ(withSwing2 ? 3.0f : 8.0f, joint->GetSwingLimitSpring().spring);
        EXPECT_EQ(4.0f, joint->GetSwingLimitSpring().damper);
        joint->CheckConsistency();
        EXPECT_EQ(1.0f, joint->GetHighTwistLimit().bounciness);
    }

    TypeTree tree(kMemTypeTree);
    CheckedCharacterRead generated{joint};
    GenerateValueTypeTree(generated, tree, 0);
    const TypeTreeIterator low = tree.Root().FindChildByPath("m_LowTwistLimit");
    ASSERT_FALSE(low.IsNull());
    EXPECT_STREQ("SoftJointLimit", low.Type());
    EXPECT_STREQ("SoftJointLimitSpring", tree.Root().FindChildByPath("m_TwistLimitSpring").Type());

    dynamic_array<uint8_t> data(kMemTempAlloc);
    auto write = [](StreamedBinaryWriter& writer, void* object) { static_cast<Object*>(object)->SerializeWrite(writer); };
    auto read = [](StreamedBinaryReader& reader, void* object) { static_cast<Object*>(object)->SerializeRead(reader); };
    joint->SetSwingAxis(Vector3f(0, 0, 0));
    WriteSerializedDataToVector(joint, write, data, 0);
    CharacterJoint* copy = static_cast<CharacterJoint*>(
        Object::CreateByFactory(&g_CharacterJointClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, copy);
    ASSERT_TRUE(ReadSerializedDataFromVector(copy, read, data, 0, kMemBaseObject));
    EXPECT_EQ(Vector3f(0, 0, 0), copy->GetSwingAxis());
    EXPECT_EQ(joint->GetSwing2Limit().limit, copy->GetSwing2Limit().limit);
    EXPECT_EQ(joint->GetTwistLimitSpring().spring, copy->GetTwistLimitSpring().spring);
    EXPECT_EQ(joint->GetProjectionAngle(), copy->GetProjectionAngle());
    DestroyObjectNow(copy);
}

TEST_F(CharacterJointTest, TheTwistHoldsBetweenItsLimitsAndProjectionPullsADraggedBodyBack)
{
    GameObject* twisted = nullptr;
    CharacterJoint* joint = JointedBox(Vector3f(0, 3, 0), &twisted);
    ASSERT_NE(nullptr, joint);
    BodyOf(*twisted)->SetUseGravity(false);
    PhysicsKit::KitRigidDynamic& actor = *BodyOf(*twisted)->GetActor();
    // The kit measures the world's frame against the box's: the box turns the other way round.
    for (float sign : {1.0f, -1.0f})
    {
        SCOPED_TRACE(sign);
        float most = 0.0f;
        for (int i = 0; i < 100; ++i)
        {
            actor.addTorque(Vector3f(sign * 20.0f, 0, 0), PhysicsKit::kForceModeForce);
            Steps(1);
            const float turn = TurnAboutX(actor.getGlobalPose().q);
            EXPECT_GE(turn, -71.0f);
            EXPECT_LE(turn, 21.0f);
            most = sign > 0.0f ? std::max(most, turn) : std::min(most, turn);
        }
        EXPECT_GT(std::fabs(most), sign > 0.0f ? 15.0f : 60.0f);
    }

    GameObject* dragged = nullptr;
    CharacterJoint* projected = JointedBox(Vector3f(5, 3, 0), &dragged);
    ASSERT_NE(nullptr, projected);
    BodyOf(*dragged)->SetUseGravity(false);
    projected->SetEnableProjection(true);
    projected->SetProjectionDistance(0.1f);
    PhysicsKit::KitRigidDynamic& body = *BodyOf(*dragged)->GetActor();
    body.setGlobalPose(PhysicsKit::KitPose(Vector3f(6, 3, 0), Quaternionf(0, 0, 0, 1)));
    Steps(1);
    EXPECT_LE(Magnitude(body.getGlobalPose().p - Vector3f(5, 3, 0)), 0.11f);
}

TEST_F(CharacterJointTest, ARagdollArmOfTenJointsComesToRestWithFinitePoses)
{
    std::vector<GameObject*> links;
    for (int i = 0; i < 10; ++i)
    {
        GameObject* link = nullptr;
        CharacterJoint* joint = JointedBox(Vector3f(1.0f + 1.1f * static_cast<float>(i), 10, 0), &link);
        ASSERT_NE(nullptr, joint);
        joint->SetAnchor(Vector3f(-0.55f, 0, 0));
        // Limbs lose their swing to the air, as a ragdoll's are set up to.
        BodyOf(*link)->SetDrag(1.0f);
        BodyOf(*link)->SetAngularDrag(1.0f);
        if (!links.empty())
            joint->SetConnectedBody(BodyOf(*links.back())->GetInstanceID());
        links.push_back(link);
    }
    Steps(500);
    for (GameObject* link : links)
    {
        const Vector3f p = TransformOf(*link)->GetPosition();
        ASSERT_TRUE(IsFinite(p.x) && IsFinite(p.y) && IsFinite(p.z));
        const PhysicsKit::KitRigidDynamic& actor = *BodyOf(*link)->GetActor();
        EXPECT_LT(Magnitude(actor.getLinearVelocity()), 0.5f);
        // Hanging from the world anchor, no link is further than the arm is long.
        EXPECT_LT(Magnitude(p - Vector3f(0.45f, 10, 0)), 11.5f);
    }
}
} // namespace
