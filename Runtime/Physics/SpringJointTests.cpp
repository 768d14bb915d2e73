// The spring joint over the real kit: its defaults and clamps, the distances the kit gets in order
// while the stored ones keep theirs, what a broken joint or a non-finite value leaves on the kit,
// its stored form without an axis, and bodies held together or hung from the world by the spring.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Physics/PhysicsSimulation.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SpringJoint.h"
#include "Runtime/Physics/Testing/PhysicsWorldTest.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>

namespace
{
const float kSpringInfinity = std::numeric_limits<float>::infinity();
const float kSpringNaN = std::numeric_limits<float>::quiet_NaN();

class SpringJointTest : public PhysicsWorldTest
{
protected:
    // A unit box at the position with a spring joint (which brings its Rigidbody).
    SpringJoint* SprungBox(const Vector3f& position, GameObject** made = nullptr)
    {
        GameObject* box = Keep(CreateGameObjectWithComponents("Box", "Transform", "BoxCollider", nullptr));
        TransformOf(*box)->SetPosition(position);
        std::string error;
        Component* joint = AddComponentByName(*box, "SpringJoint", &error);
        EXPECT_NE(nullptr, joint) << error;
        if (made != nullptr)
            *made = box;
        return static_cast<SpringJoint*>(joint);
    }
    GameObject* Body(const Vector3f& position)
    {
        GameObject* box = Keep(CreateGameObjectWithComponents("Other", "Transform", "BoxCollider", "Rigidbody", nullptr));
        TransformOf(*box)->SetPosition(position);
        return box;
    }
    static void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
            PhysicsFixedStep(0.02f);
    }
};

struct CheckedSpringRead
{
    SpringJoint* joint;
    static const char* GetTypeName() { return "SpringJoint"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        joint->Transfer(transfer);
    }
};

// Stored data of another writer that lacks the tolerance.
struct SpringWithoutTolerance
{
    float spring = 40.0f;
    float minDistance = 1.5f;
    static const char* GetTypeName() { return "SpringJoint"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(spring, "m_Spring");
        transfer.Transfer(minDistance, "m_MinDistance");
    }
};

TEST_F(SpringJointTest, ANewJointHasItsDefaultsOnTheKitWithBothEndsAndTheSpringOn)
{
    SpringJoint* joint = SprungBox(Vector3f(0, 3, 0));
    ASSERT_NE(nullptr, joint);
    EXPECT_EQ(0.0f, joint->GetMinDistance());
    EXPECT_EQ(0.0f, joint->GetMaxDistance());
    EXPECT_EQ(10.0f, joint->GetSpring());
    EXPECT_EQ(0.2f, joint->GetDamper());
    EXPECT_EQ(0.025f, joint->GetTolerance());
    PhysicsKit::KitDistanceJoint* kit = joint->GetDistanceJoint();
    ASSERT_NE(nullptr, kit);
    EXPECT_EQ(0.0f, kit->getMinDistance());
    EXPECT_EQ(0.0f, kit->getMaxDistance());
    EXPECT_EQ(10.0f, kit->getStiffness());
    EXPECT_EQ(0.2f, kit->getDamping());
    EXPECT_EQ(0.025f, kit->getTolerance());
    EXPECT_EQ(0xE, kit->getDistanceJointFlags() & 0xE);
    // Create again keeps the kit joint and its flags.
    joint->Create();
    EXPECT_EQ(kit, joint->GetDistanceJoint());
    EXPECT_EQ(0xE, kit->getDistanceJointFlags() & 0xE);
}

TEST_F(SpringJointTest, SettersClampAndTheKitGetsTheDistancesInOrder)
{
    SpringJoint* joint = SprungBox(Vector3f(0, 3, 0));
    ASSERT_NE(nullptr, joint);
    PhysicsKit::KitDistanceJoint& kit = *joint->GetDistanceJoint();
    joint->SetSpring(-3.0f);
    EXPECT_EQ(0.0f, joint->GetSpring());
    joint->SetDamper(kSpringInfinity);
    EXPECT_EQ(std::bit_cast<float>(0x7F7FFFFEu), joint->GetDamper());
    EXPECT_EQ(joint->GetDamper(), kit.getDamping());
    for (float tolerance : {0.0f, -1.0f})
    {
        joint->SetTolerance(tolerance);
        EXPECT_EQ(0x1E3CE509u, std::bit_cast<uint32_t>(joint->GetTolerance()));
        EXPECT_EQ(joint->GetTolerance(), kit.getTolerance());
    }

    joint->SetMaxDistance(2.0f);
    joint->SetMinDistance(5.0f);
    EXPECT_EQ(5.0f, joint->GetMinDistance());
    EXPECT_EQ(2.0f, joint->GetMaxDistance());
    EXPECT_EQ(2.0f, kit.getMinDistance());
    EXPECT_EQ(5.0f, kit.getMaxDistance());
    joint->SetMaxDistance(3.0f);
    joint->SetMinDistance(3.0f);
    EXPECT_EQ(3.0f, kit.getMinDistance());
    EXPECT_EQ(3.0f, kit.getMaxDistance());

    // A NaN is stored as given; the kit refuses it and keeps what it had.
    joint->SetSpring(40.0f);
    joint->SetSpring(kSpringNaN);
    EXPECT_TRUE(std::isnan(joint->GetSpring()));
    EXPECT_EQ(40.0f, kit.getStiffness());
    joint->SetMinDistance(kSpringNaN);
    EXPECT_EQ(3.0f, kit.getMinDistance());
    EXPECT_EQ(3.0f, kit.getMaxDistance());

    // A broken joint only stores; the next Create makes a new kit joint with every stored value.
    kit.setConstraintFlag(PhysicsKit::kConstraintBroken, true);
    joint->SetDamper(7.0f);
    EXPECT_NE(7.0f, kit.getDamping());
    joint->SetMinDistance(6.0f);
    joint->Create();
    PhysicsKit::KitDistanceJoint* made = joint->GetDistanceJoint();
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(0, made->getConstraintFlags() & PhysicsKit::kConstraintBroken);
    EXPECT_EQ(7.0f, made->getDamping());
    EXPECT_EQ(3.0f, made->getMinDistance());
    EXPECT_EQ(6.0f, made->getMaxDistance());
}

TEST_F(SpringJointTest, TheStoredFormHasNoAxisAndKeepsTheDistancesUnordered)
{
    SpringJoint* joint = SprungBox(Vector3f(0, 3, 0));
    ASSERT_NE(nullptr, joint);
    joint->SetMaxDistance(2.0f);
    joint->SetMinDistance(5.0f);
    joint->SetTolerance(0.5f);
    joint->SetBreakForce(40.0f);
    joint->SetAxis(Vector3f(0, 1, 0));

    TypeTree tree(kMemTypeTree);
    CheckedSpringRead generated{joint};
    GenerateValueTypeTree(generated, tree, 0);
    EXPECT_TRUE(tree.Root().FindChildByPath("m_Axis").IsNull());
    const char* const order[] = {"m_ConnectedBody", "m_Anchor", "m_AutoConfigureConnectedAnchor", "m_ConnectedAnchor",
                                 "m_Spring", "m_Damper", "m_MinDistance", "m_MaxDistance", "m_Tolerance",
                                 "m_BreakForce", "m_BreakTorque", "m_EnableCollision", "m_EnablePreprocessing"};
    int last = -1;
    for (const char* name : order)
    {
        SCOPED_TRACE(name);
        const TypeTreeIterator field = tree.Root().FindChildByPath(name);
        ASSERT_FALSE(field.IsNull());
        EXPECT_GT(field.GetPosition(), last);
        last = field.GetPosition();
    }

    dynamic_array<uint8_t> data(kMemTempAlloc);
    auto write = [](StreamedBinaryWriter& writer, void* object) { static_cast<Object*>(object)->SerializeWrite(writer); };
    auto read = [](StreamedBinaryReader& reader, void* object) { static_cast<Object*>(object)->SerializeRead(reader); };
    WriteSerializedDataToVector(joint, write, data, 0);
    SpringJoint* copy = static_cast<SpringJoint*>(
        Object::CreateByFactory(&g_SpringJointClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, copy);
    ASSERT_TRUE(ReadSerializedDataFromVector(copy, read, data, 0, kMemBaseObject));
    EXPECT_EQ(5.0f, copy->GetMinDistance());
    EXPECT_EQ(2.0f, copy->GetMaxDistance());
    EXPECT_EQ(0.5f, copy->GetTolerance());
    EXPECT_EQ(40.0f, copy->GetBreakForce());
    EXPECT_EQ(Vector3f(1, 0, 0), copy->GetAxis());
    DestroyObjectNow(copy);

    // A field missing from the stored data keeps what the joint had; the repair clamps afterwards.
    SpringWithoutTolerance old;
    old.spring = -4.0f;
    StoredObject stored = StoreLikeAFile(old);
    CheckedSpringRead target{joint};
    ASSERT_TRUE(SafeReadStored(target, stored));
    EXPECT_EQ(-4.0f, joint->GetSpring());
    EXPECT_EQ(1.5f, joint->GetMinDistance());
    EXPECT_EQ(0.5f, joint->GetTolerance());
    joint->CheckConsistency();
    EXPECT_EQ(0.0f, joint->GetSpring());
}

TEST_F(SpringJointTest, TwoBodiesSettleAtTheSpringsLengthAndAWorldSpringHoldsABodyUp)
{
    GameObject* box = nullptr;
    SpringJoint* joint = SprungBox(Vector3f(0, 3, 0), &box);
    ASSERT_NE(nullptr, joint);
    GameObject* other = Body(Vector3f(1.5f, 3, 0));
    static_cast<Rigidbody*>(box->FindComponentOfType(g_RigidbodyClassRecord))->SetUseGravity(false);
    static_cast<Rigidbody*>(other->FindComponentOfType(g_RigidbodyClassRecord))->SetUseGravity(false);
    joint->SetAutoConfigureConnectedAnchor(false);
    joint->SetConnectedAnchor(Vector3f(0, 0, 0));
    joint->SetConnectedBody(other->FindComponentOfType(g_RigidbodyClassRecord)->GetInstanceID());
    joint->SetSpring(1000.0f);
    joint->SetMinDistance(1.0f);
    joint->SetMaxDistance(1.0f);
    Steps(100);
    const float apart = Magnitude(TransformOf(*other)->GetPosition() - TransformOf(*box)->GetPosition());
    EXPECT_NEAR(1.0f, apart, 0.05f);

    // Without a connected body the box hangs from the world point, the spring's length and the
    // stretch that holds its weight below it: 1 + m g / k = 1 + 1 * 9.81 / 100 = 1.0981, to 2 % of
    // the stretch (critically damped, c = 2 sqrt(k m) = 20, it has settled well within the 3 s).
    GameObject* hung = nullptr;
    SpringJoint* world = SprungBox(Vector3f(4, 3, 0), &hung);
    ASSERT_NE(nullptr, world);
    world->SetAutoConfigureConnectedAnchor(false);
    world->SetConnectedAnchor(Vector3f(4, 5, 0));
    world->SetSpring(100.0f);
    world->SetDamper(20.0f);
    world->SetMaxDistance(1.0f);
    Steps(150);
    const Vector3f position = TransformOf(*hung)->GetPosition();
    EXPECT_NEAR(4.0f, position.x, 0.05f);
    const float stretch = 9.81f / 100.0f;
    EXPECT_NEAR(1.0f + stretch, 5.0f - position.y, 0.02f * stretch);
}
} // namespace
