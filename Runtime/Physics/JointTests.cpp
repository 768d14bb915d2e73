// Joints over the real kit: a fixed joint pinning a box to the world or to another body, the frames
// the base builds from its anchor and axis, the limits and switches it hands the kit, the refused
// self-connection, and a break's message and destruction.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/PhysicsEvents.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsSimulation.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Testing/PhysicsWorldTest.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
// A component that hears "OnJointBreak" on its game object.
ClassRecord g_JointBreakProbeRecord = {};
std::vector<float> g_BreakForces;

class JointBreakProbe : public Component
{
public:
    JointBreakProbe(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return &g_JointBreakProbeRecord; }
};

void RegisterJointTestClasses(TypeRegistry& registry)
{
    RegisterClass(registry, ClassRegistration{&g_ComponentClassRecord, &ObjectFactory<JointBreakProbe>,
                                              "JointBreakProbe", "", 139001, sizeof(JointBreakProbe),
                                              kClassRecordUnnumbered, 0, false, false, false, false, false,
                                              &g_JointBreakProbeRecord, nullptr, nullptr, nullptr});
}

const bool g_JointTestClasses = ObjectTestFixtures::AddTestClassRegistration(&RegisterJointTestClasses);

void RecordBreak(Object*, int, MessageData* data)
{
    g_BreakForces.push_back(data->GetFloat());
}

class JointTest : public PhysicsWorldTest
{
protected:
    static void SetUpTestSuite()
    {
        InitializeWorldClasses();
        GetMessageTable().RegisterCallback(g_JointBreakProbeRecord, kOnJointBreak, &RecordBreak, &g_FloatClassRecord);
        GetMessageTable().ResolveHandlers();
    }
    void SetUp() override
    {
        g_BreakForces.clear();
        PhysicsWorldTest::SetUp();
    }

    // A unit box at the position, then a fixed joint (which brings its Rigidbody) made there.
    FixedJoint* PinnedBox(const Vector3f& position, GameObject** made = nullptr)
    {
        GameObject* box = Keep(CreateGameObjectWithComponents("Box", "Transform", "BoxCollider", "JointBreakProbe", nullptr));
        TransformOf(*box)->SetPosition(position);
        std::string error;
        Component* joint = AddComponentByName(*box, "FixedJoint", &error);
        EXPECT_NE(nullptr, joint) << error;
        if (made != nullptr)
            *made = box;
        return static_cast<FixedJoint*>(joint);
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

TEST_F(JointTest, AFixedJointToTheWorldHoldsABoxWhereItWasMade)
{
    GameObject* box = nullptr;
    FixedJoint* joint = PinnedBox(Vector3f(0, 3, 0), &box);
    ASSERT_NE(nullptr, joint);
    ASSERT_NE(nullptr, joint->GetKitJoint());
    Rigidbody* body = BodyOf(*box);
    ASSERT_NE(nullptr, body);
    PhysicsKit::KitRigidActor* actors[2] = {nullptr, nullptr};
    joint->GetKitJoint()->getActors(actors[0], actors[1]);
    EXPECT_EQ(body->GetActor(), actors[0]);
    EXPECT_EQ(nullptr, actors[1]);
    // With auto-configure, the world frame sits at the anchor's world point.
    EXPECT_EQ(Vector3f(0, 3, 0), joint->GetKitJoint()->getLocalPose(PhysicsKit::kJointActor1).p);
    Steps(150);
    EXPECT_NEAR(3.0f, TransformOf(*box)->GetPosition().y, 0.001f);
    EXPECT_TRUE(g_BreakForces.empty());
}

// Auto-configured to the world, a joint just added reads its anchor's world point as its connected
// anchor, the point its world frame sits at, in every kind.
TEST_F(JointTest, AnAddedJointToTheWorldReadsItsAnchorsWorldPointAsItsConnectedAnchor)
{
    const Vector3f where(2.0f, 3.0f, -1.5f);
    for (const char* kind : {"FixedJoint", "HingeJoint", "SpringJoint", "CharacterJoint", "ConfigurableJoint"})
    {
        SCOPED_TRACE(kind);
        GameObject* box = Keep(CreateGameObjectWithComponents("Box", "Transform", "BoxCollider", nullptr));
        TransformOf(*box)->SetPosition(where);
        std::string error;
        Joint* joint = static_cast<Joint*>(AddComponentByName(*box, kind, &error));
        ASSERT_NE(nullptr, joint) << error;
        ASSERT_NE(nullptr, joint->GetKitJoint());
        EXPECT_TRUE(joint->GetAutoConfigureConnectedAnchor());
        EXPECT_EQ(Vector3f(0, 0, 0), joint->GetAnchor());
        EXPECT_EQ(where, joint->GetConnectedAnchor());
        PhysicsKit::KitRigidActor* actors[2] = {nullptr, nullptr};
        joint->GetKitJoint()->getActors(actors[0], actors[1]);
        const PhysicsKit::KitJointActorIndex world =
            actors[0] == nullptr ? PhysicsKit::kJointActor0 : PhysicsKit::kJointActor1;
        EXPECT_EQ(where, joint->GetKitJoint()->getLocalPose(world).p);
    }
}

TEST_F(JointTest, ABrokenJointSendsOnJointBreakWithItsForceOnceAndIsDestroyed)
{
    GameObject* box = nullptr;
    FixedJoint* joint = PinnedBox(Vector3f(0, 3, 0), &box);
    ASSERT_NE(nullptr, joint);
    joint->SetBreakForce(5.0f);
    Steps(1);
    ASSERT_EQ(1u, g_BreakForces.size());
    EXPECT_NEAR(9.81f, g_BreakForces[0], 0.2f);
    EXPECT_EQ(nullptr, box->FindComponentOfType(g_FixedJointClassRecord));
    Steps(30);
    EXPECT_EQ(1u, g_BreakForces.size());
    EXPECT_LT(TransformOf(*box)->GetPosition().y, 2.5f);
}

TEST_F(JointTest, ABreakOnAnInactiveGameObjectDestroysTheJointWithoutTheMessage)
{
    GameObject* box = nullptr;
    FixedJoint* joint = PinnedBox(Vector3f(0, 3, 0), &box);
    ASSERT_NE(nullptr, joint);
    PhysicsKit::KitConstraintInfo info = {joint->GetKitJoint()->getConstraint(), joint->GetKitJoint(),
                                          PhysicsKit::kConstraintTypeJoint};
    m_Manager->onConstraintBreak(&info, 1);
    box->SetActive(false);
    // Deactivation let the kit joint go; the component waits for the delivery.
    EXPECT_EQ(nullptr, joint->GetKitJoint());
    DeliverPhysicsEvents(m_Manager->GetEventRecords());
    EXPECT_TRUE(g_BreakForces.empty());
    EXPECT_EQ(nullptr, box->FindComponentOfType(g_FixedJointClassRecord));
}

TEST_F(JointTest, AScaledObjectsAnchorReachesFrameZeroInWorldLengths)
{
    GameObject* box = Keep(CreateGameObjectWithComponents("Box", "Transform", "BoxCollider", nullptr));
    TransformOf(*box)->SetPosition(Vector3f(0, 3, 0));
    TransformOf(*box)->SetLocalScale(Vector3f(2, 2, 2));
    std::string error;
    FixedJoint* joint = static_cast<FixedJoint*>(AddComponentByName(*box, "FixedJoint", &error));
    ASSERT_NE(nullptr, joint) << error;
    joint->SetAnchor(Vector3f(1, 0, 0));
    const PhysicsKit::KitPose frame0 = joint->GetKitJoint()->getLocalPose(PhysicsKit::kJointActor0);
    EXPECT_NEAR(2.0f, frame0.p.x, 1e-5f);
    EXPECT_NEAR(0.0f, frame0.p.y, 1e-5f);
    // The world frame follows the auto-configured connected anchor: the anchor's world point.
    const PhysicsKit::KitPose frame1 = joint->GetKitJoint()->getLocalPose(PhysicsKit::kJointActor1);
    EXPECT_NEAR(2.0f, frame1.p.x, 1e-5f);
    EXPECT_NEAR(3.0f, frame1.p.y, 1e-5f);
    // A zero axis falls back to x; any anchor still gives a unit rotation.
    joint->SetAxis(Vector3f(0, 0, 0));
    const Quaternionf q = joint->GetKitJoint()->getLocalPose(PhysicsKit::kJointActor0).q;
    EXPECT_NEAR(1.0f, Magnitude(q), 1e-5f);
    // A non-finite anchor is stored but never reaches the solver: the frame keeps its last pose.
    joint->SetAnchor(Vector3f(std::nanf(""), 0, 0));
    EXPECT_TRUE(std::isnan(joint->GetAnchor().x));
    EXPECT_NEAR(2.0f, joint->GetKitJoint()->getLocalPose(PhysicsKit::kJointActor0).p.x, 1e-5f);
}

TEST_F(JointTest, AStoredFixedJointKeepsItsLimitsAndSwitchesButNotItsAnchors)
{
    FixedJoint* joint = PinnedBox(Vector3f(0, 3, 0));
    ASSERT_NE(nullptr, joint);
    joint->SetBreakForce(40.0f);
    joint->SetBreakTorque(50.0f);
    joint->SetEnableCollision(true);
    joint->SetEnablePreprocessing(false);
    joint->SetAnchor(Vector3f(1, 2, 3));
    joint->SetAxis(Vector3f(0, 1, 0));
    joint->SetAutoConfigureConnectedAnchor(false);
    dynamic_array<uint8_t> data(kMemTempAlloc);
    auto write = [](StreamedBinaryWriter& writer, void* object) { static_cast<Object*>(object)->SerializeWrite(writer); };
    auto read = [](StreamedBinaryReader& reader, void* object) { static_cast<Object*>(object)->SerializeRead(reader); };
    WriteSerializedDataToVector(joint, write, data, 0);
    FixedJoint* copy = static_cast<FixedJoint*>(
        Object::CreateByFactory(&g_FixedJointClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, copy);
    ASSERT_TRUE(ReadSerializedDataFromVector(copy, read, data, 0, kMemBaseObject));
    EXPECT_EQ(40.0f, copy->GetBreakForce());
    EXPECT_EQ(50.0f, copy->GetBreakTorque());
    EXPECT_TRUE(copy->GetEnableCollision());
    EXPECT_FALSE(copy->GetEnablePreprocessing());
    EXPECT_EQ(Vector3f(0, 0, 0), copy->GetAnchor());
    EXPECT_EQ(Vector3f(1, 0, 0), copy->GetAxis());
    EXPECT_TRUE(copy->GetAutoConfigureConnectedAnchor());
    // Without a game object nothing reaches the kit.
    EXPECT_EQ(nullptr, copy->GetKitJoint());
    DestroyObjectNow(copy);
}

TEST_F(JointTest, LimitsAndSwitchesReachTheKitJointUntilItBreaks)
{
    FixedJoint* joint = PinnedBox(Vector3f(0, 3, 0));
    ASSERT_NE(nullptr, joint);
    PhysicsKit::KitJoint& kit = *joint->GetKitJoint();
    float force = 0.0f, torque = 0.0f;
    kit.getBreakForce(force, torque);
    EXPECT_EQ(std::numeric_limits<float>::infinity(), joint->GetBreakForce());
    EXPECT_EQ(3.4028235e38f, force);
    EXPECT_EQ(3.4028235e38f, torque);
    joint->SetBreakTorque(12.0f);
    kit.getBreakForce(force, torque);
    EXPECT_EQ(12.0f, torque);

    joint->SetEnablePreprocessing(false);
    EXPECT_NE(0, kit.getConstraintFlags() & PhysicsKit::kConstraintDisablePreprocessing);
    EXPECT_EQ(1e-8f, kit.getConstraint()->getMinResponseThreshold());
    joint->SetEnablePreprocessing(true);
    EXPECT_EQ(0, kit.getConstraintFlags() & PhysicsKit::kConstraintDisablePreprocessing);
    EXPECT_EQ(0.0f, kit.getConstraint()->getMinResponseThreshold());
    joint->SetEnableCollision(true);
    EXPECT_NE(0, kit.getConstraintFlags() & PhysicsKit::kConstraintCollisionEnabled);

    // Broken, the joint takes new values but writes none to the kit; its forces still read.
    kit.setConstraintFlag(PhysicsKit::kConstraintBroken, true);
    joint->SetBreakForce(7.0f);
    joint->SetEnableCollision(false);
    kit.getBreakForce(force, torque);
    EXPECT_EQ(7.0f, joint->GetBreakForce());
    EXPECT_EQ(3.4028235e38f, force);
    EXPECT_NE(0, kit.getConstraintFlags() & PhysicsKit::kConstraintCollisionEnabled);
}

TEST_F(JointTest, ConnectingTheOwnBodyIsRefusedAndAStoredOneDropped)
{
    GameObject* box = nullptr;
    FixedJoint* joint = PinnedBox(Vector3f(0, 3, 0), &box);
    GameObject* other = Keep(CreateGameObjectWithComponents("Other", "Transform", "BoxCollider", "Rigidbody", nullptr));
    TransformOf(*other)->SetPosition(Vector3f(2, 3, 0));
    ASSERT_NE(nullptr, joint);
    joint->SetConnectedBody(BodyOf(*other)->GetInstanceID());
    EXPECT_EQ(BodyOf(*other)->GetInstanceID(), joint->GetConnectedBody());
    PhysicsKit::KitRigidActor* actors[2] = {nullptr, nullptr};
    joint->GetKitJoint()->getActors(actors[0], actors[1]);
    EXPECT_EQ(BodyOf(*other)->GetActor(), actors[1]);
    // The connected anchor is the own anchor's world point seen from the other body.
    EXPECT_NEAR(-2.0f, joint->GetConnectedAnchor().x, 1e-5f);

    LogCapture log;
    joint->SetConnectedBody(BodyOf(*box)->GetInstanceID());
    EXPECT_EQ(1, log.Count("A joint can't connect the body to itself."));
    EXPECT_EQ(BodyOf(*other)->GetInstanceID(), joint->GetConnectedBody());

    // A reference to an object of another class counts as none: the joint holds to the world.
    joint->SetConnectedBody(TransformOf(*other)->GetInstanceID());
    joint->GetKitJoint()->getActors(actors[0], actors[1]);
    EXPECT_EQ(nullptr, actors[1]);
}

TEST_F(JointTest, TwoBodiesJoinedFallTogetherInTheirRelativePose)
{
    GameObject* box = nullptr;
    FixedJoint* joint = PinnedBox(Vector3f(0, 3, 0), &box);
    GameObject* other = Keep(CreateGameObjectWithComponents("Other", "Transform", "BoxCollider", "Rigidbody", nullptr));
    TransformOf(*other)->SetPosition(Vector3f(1.5f, 3, 0));
    ASSERT_NE(nullptr, joint);
    joint->SetConnectedBody(BodyOf(*other)->GetInstanceID());
    Steps(30);
    const Vector3f a = TransformOf(*box)->GetPosition();
    const Vector3f b = TransformOf(*other)->GetPosition();
    EXPECT_LT(a.y, 2.0f);
    EXPECT_NEAR(1.5f, Magnitude(b - a), 0.01f);
    EXPECT_NEAR(a.y, b.y, 0.01f);
}
} // namespace
