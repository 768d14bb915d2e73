// Colliders and rigid bodies over the real kit: the actor rule, the filter data and shape flags
// they write, the primitives' scale rules, poses kept as transforms move, and the fixed step
// dropping a body onto a static box with its write-back and its messages.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsEvents.h"
#include "Runtime/Physics/PhysicsFilter.h"
#include "Runtime/Physics/PhysicsKitCallbacks.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsSimulation.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Testing/PhysicsWorldTest.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// A component whose game object listens to collisions: interest 1 asks for stays, 2 for enter and
// exit; it counts what it is told.
ClassRecord g_ContactListenerProbeRecord = {};
struct ContactCounts
{
    int enter = 0;
    int stay = 0;
    int exit = 0;
    int triggerEnter = 0;
    int triggerExit = 0;
    int triggerStay = 0;
    int velocityChanges = 0;
    Vector3f lastVelocity = Vector3f(0, 0, 0);
    Collider* lastOther = nullptr;
    int sideAEnters = 0;
    GameObject* sideAObject = nullptr;
    // Every trigger enter and exit in order: who heard it, and of which collider.
    struct TriggerMessage
    {
        bool enter;
        GameObject* receiver;
        Collider* other;
    };
    std::vector<TriggerMessage> triggerMessages;
    // Every collision enter and stay as its handler read it.
    struct CollisionRead
    {
        uint32_t events;
        Rigidbody* bodyA;
        Rigidbody* bodyB;
        Vector3f relativeVelocity;
    };
    std::vector<CollisionRead> collisions;
};
ContactCounts g_Counts;
uint32_t g_ProbeInterest = 2;

class ContactListenerProbe : public Component
{
public:
    ContactListenerProbe(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return &g_ContactListenerProbeRecord; }
    uint32_t GetMessageInterest() const override { return g_ProbeInterest; }
};

void RegisterColliderTestClasses(TypeRegistry& registry)
{
    RegisterClass(registry, ClassRegistration{&g_ComponentClassRecord, &ObjectFactory<ContactListenerProbe>,
                                              "ContactListenerProbe", "", 114001, sizeof(ContactListenerProbe),
                                              kClassRecordUnnumbered, 0, false, false, false, false, false,
                                              &g_ContactListenerProbeRecord, nullptr, nullptr, nullptr});
}

const bool g_ColliderTestClasses = ObjectTestFixtures::AddTestClassRegistration(&RegisterColliderTestClasses);

void ReadCollision(const Collision& collision)
{
    g_Counts.collisions.push_back({collision.events, collision.bodyA, collision.bodyB, collision.relativeVelocity});
}
void CountCollision(Object* receiver, int, MessageData* data)
{
    const Collision* collision = reinterpret_cast<const Collision*>(data->data);
    ReadCollision(*collision);
    ++g_Counts.enter;
    if (!collision->side)
    {
        ++g_Counts.sideAEnters;
        g_Counts.sideAObject = static_cast<Component*>(receiver)->GetGameObject();
    }
}
void CountStay(Object*, int, MessageData* data)
{
    ReadCollision(*reinterpret_cast<const Collision*>(data->data));
    ++g_Counts.stay;
}
void CountExit(Object*, int, MessageData*)
{
    ++g_Counts.exit;
}
void CountTriggerEnter(Object* receiver, int, MessageData* data)
{
    ++g_Counts.triggerEnter;
    g_Counts.lastOther = reinterpret_cast<Collider*>(data->data);
    g_Counts.triggerMessages.push_back({true, static_cast<Component*>(receiver)->GetGameObject(), g_Counts.lastOther});
}
void CountTriggerExit(Object* receiver, int, MessageData* data)
{
    ++g_Counts.triggerExit;
    g_Counts.triggerMessages.push_back(
        {false, static_cast<Component*>(receiver)->GetGameObject(), reinterpret_cast<Collider*>(data->data)});
}
void CountTriggerStay(Object*, int, MessageData*)
{
    ++g_Counts.triggerStay;
}
void CountVelocityChange(Object*, int, MessageData* data)
{
    ++g_Counts.velocityChanges;
    g_Counts.lastVelocity = *reinterpret_cast<const Vector3f*>(data->data);
}

template<class T>
T* ComponentOf(GameObject& gameObject, const ClassRecord& record)
{
    return static_cast<T*>(gameObject.FindComponentOfType(record));
}

class ColliderTest : public PhysicsWorldTest
{
protected:
    static void SetUpTestSuite()
    {
        InitializeWorldClasses();
        MessageTable& table = GetMessageTable();
        table.RegisterCallback(g_ContactListenerProbeRecord, kOnCollisionEnter, &CountCollision, &g_CollisionClassRecord);
        table.RegisterCallback(g_ContactListenerProbeRecord, kOnCollisionStay, &CountStay, &g_CollisionClassRecord);
        table.RegisterCallback(g_ContactListenerProbeRecord, kOnCollisionExit, &CountExit, &g_CollisionClassRecord);
        table.RegisterCallback(g_ContactListenerProbeRecord, kOnTriggerEnter, &CountTriggerEnter, &g_ColliderClassRecord);
        table.RegisterCallback(g_ContactListenerProbeRecord, kOnTriggerExit, &CountTriggerExit, &g_ColliderClassRecord);
        table.RegisterCallback(g_ContactListenerProbeRecord, kOnTriggerStay, &CountTriggerStay, &g_ColliderClassRecord);
        table.RegisterCallback(g_ContactListenerProbeRecord, kOnDidVelocityChange, &CountVelocityChange,
                               &g_Vector3fClassRecord);
        table.ResolveHandlers();
    }

    void SetUp() override
    {
        g_Counts = ContactCounts();
        g_ProbeInterest = 2;
        PhysicsWorldTest::SetUp();
    }

    // A game object with a Transform, then the named components; the first ones made are destroyed
    // last (children go with their roots).
    GameObject* Make(const char* name, const char* first, const char* second = nullptr, const char* third = nullptr)
    {
        return Keep(CreateGameObjectWithComponents(name, "Transform", first, second, third, nullptr));
    }
    GameObject* MakeAt(const char* name, const Vector3f& position, const char* first, const char* second = nullptr,
                       const char* third = nullptr)
    {
        GameObject* gameObject = Make(name, first, second, third);
        TransformOf(*gameObject)->SetPosition(position);
        return gameObject;
    }
    static void Parent(GameObject& child, GameObject& parent)
    {
        ASSERT_TRUE(TransformOf(child)->SetParent(TransformOf(parent), KeepWorldPose));
    }
};

TEST_F(ColliderTest, TheNearestActiveRigidbodyCarriesTheShapeElseAStaticActorOfItsOwn)
{
    GameObject* grand = Make("Grand", "Rigidbody");
    GameObject* parent = Make("Parent", "Rigidbody");
    GameObject* child = Make("Child", "BoxCollider");
    Parent(*parent, *grand);
    Parent(*child, *parent);
    BoxCollider* box = ComponentOf<BoxCollider>(*child, g_BoxColliderClassRecord);
    Rigidbody* parentBody = ComponentOf<Rigidbody>(*parent, g_RigidbodyClassRecord);
    Rigidbody* grandBody = ComponentOf<Rigidbody>(*grand, g_RigidbodyClassRecord);
    ASSERT_NE(nullptr, box->GetShape());
    // The parent change moved the shape from its own static actor onto the nearest body.
    EXPECT_EQ(parentBody, box->GetAttachedRigidbody());
    EXPECT_EQ(parentBody->GetActor(), box->GetShape()->getActor());

    // Ignoring the nearest falls through to the next ancestor, then to a static actor.
    box->CreateShape(parentBody);
    EXPECT_EQ(grandBody, box->GetAttachedRigidbody());
    box->CreateShapeAndActor(PhysicsKit::KitBoxGeometry(Vector3f(0.5f, 0.5f, 0.5f)), nullptr);
    EXPECT_EQ(parentBody, box->GetAttachedRigidbody());

    // A body of its own wins over every ancestor.
    Component* own = AddComponentByName(*child, "Rigidbody", nullptr);
    ASSERT_NE(nullptr, own);
    box->RecreateShape();
    EXPECT_EQ(own, box->GetAttachedRigidbody());

    // A body on an inactive game object does not count; the remaining body going away moves the
    // collider to a static actor.
    parent->SetActive(false);
    EXPECT_EQ(nullptr, box->GetShape());
    parent->SetActive(true);
    DestroyObjectWithRules(own, true);
    EXPECT_EQ(parentBody, box->GetAttachedRigidbody());
    DestroyObjectWithRules(parentBody, true);
    EXPECT_EQ(grandBody, box->GetAttachedRigidbody());
    DestroyObjectWithRules(grandBody, true);
    ASSERT_NE(nullptr, box->GetShape());
    EXPECT_EQ(nullptr, box->GetAttachedRigidbody());
    EXPECT_EQ(PhysicsKit::kActorRigidStatic, box->GetShape()->getActor()->getType());
}

TEST_F(ColliderTest, FilterDataCarryLayerReportCodeIdentityAndActorBits)
{
    struct Case
    {
        uint32_t interest;
        bool body;
        uint32_t word0;
        uint32_t word2;
    };
    const Case cases[] = {
        {1, false, (0x21Cu << 8) | 5, 1},
        {2, false, (0x214u << 8) | 5, 1},
        {0, false, 5, 1},
        {2, true, (0x214u << 8) | 5, 2},
    };
    for (const Case& c : cases)
    {
        g_ProbeInterest = c.interest;
        GameObject* gameObject = c.body ? Make("Filtered", "ContactListenerProbe", "Rigidbody") : Make("Filtered", "ContactListenerProbe");
        gameObject->SetLayer(5);
        Component* added = AddComponentByName(*gameObject, "SphereCollider", nullptr);
        ASSERT_NE(nullptr, added);
        SphereCollider* sphere = static_cast<SphereCollider*>(added);
        ASSERT_NE(nullptr, sphere->GetShape());
        const PhysicsKit::KitFilterData simulation = sphere->GetShape()->getSimulationFilterData();
        const PhysicsKit::KitFilterData query = sphere->GetShape()->getQueryFilterData();
        EXPECT_EQ(c.word0, simulation.word0) << c.interest;
        EXPECT_EQ(c.word2, simulation.word2) << c.interest;
        EXPECT_EQ(sphere, GetColliderFromFilterIdentity(simulation.word1, 0));
        EXPECT_EQ(simulation.word0, query.word0);
        EXPECT_EQ(simulation.word1, query.word1);
        EXPECT_EQ(0u, query.word2);
        EXPECT_EQ(PhysicsKit::kShapeSimulation | PhysicsKit::kShapeSceneQuery | PhysicsKit::kShapeVisualization,
                  sphere->GetShape()->getFlags());

        // A trigger drops simulation for scene query and trigger; a layer change rewrites byte 0 only.
        sphere->SetIsTrigger(true);
        EXPECT_EQ(PhysicsKit::kShapeSceneQuery | PhysicsKit::kShapeTrigger | PhysicsKit::kShapeVisualization,
                  sphere->GetShape()->getFlags());
        gameObject->SetLayer(9);
        sphere->RefreshLayerFilter();
        EXPECT_EQ((c.word0 & ~0xFFu) | 9, sphere->GetShape()->getSimulationFilterData().word0);
        EXPECT_EQ((c.word0 & ~0xFFu) | 9, sphere->GetShape()->getQueryFilterData().word0);
    }
}

TEST_F(ColliderTest, PrimitivesScaleTheirGeometryWithTheLossyScale)
{
    GameObject* gameObject = Make("Scaled", "SphereCollider", "BoxCollider");
    TransformOf(*gameObject)->SetLocalScale(Vector3f(2, -3, 1));
    SphereCollider* sphere = ComponentOf<SphereCollider>(*gameObject, g_SphereColliderClassRecord);
    BoxCollider* box = ComponentOf<BoxCollider>(*gameObject, g_BoxColliderClassRecord);
    PhysicsKit::KitSphereGeometry sphereGeometry;
    ASSERT_TRUE(sphere->GetShape()->getSphereGeometry(sphereGeometry));
    EXPECT_FLOAT_EQ(1.5f, sphereGeometry.radius);
    PhysicsKit::KitBoxGeometry boxGeometry;
    ASSERT_TRUE(box->GetShape()->getBoxGeometry(boxGeometry));
    EXPECT_FLOAT_EQ(1.0f, boxGeometry.halfExtents.x);
    EXPECT_FLOAT_EQ(1.5f, boxGeometry.halfExtents.y);
    EXPECT_FLOAT_EQ(0.5f, boxGeometry.halfExtents.z);

    sphere->SetRadius(0.0f);
    ASSERT_TRUE(sphere->GetShape()->getSphereGeometry(sphereGeometry));
    EXPECT_FLOAT_EQ(0.00001f, sphereGeometry.radius);
    box->SetSize(Vector3f(0, 2, 2));
    ASSERT_TRUE(box->GetShape()->getBoxGeometry(boxGeometry));
    EXPECT_FLOAT_EQ(1.1920929e-7f, boxGeometry.halfExtents.x);
    EXPECT_FLOAT_EQ(3.0f, boxGeometry.halfExtents.y);
}

TEST_F(ColliderTest, ANegativeBoxScaleIsWarnedAtTheNextStepOnceAndOnlyWhileItHolds)
{
    const std::string warning = std::string(
        "BoxColliders does not support negative scale or size.\nThe effective box size has been forced positive and is "
        "likely to give unexpected collision geometry.\nIf you absolutely need to use negative scaling you can use the "
        "convex MeshCollider. Scene hierarchy path \"Cliff\"");
    LogCapture log;
    GameObject* cliff = Make("Cliff", "BoxCollider");
    BoxCollider* box = ComponentOf<BoxCollider>(*cliff, g_BoxColliderClassRecord);
    // Made with a negative scale: the shape did not exist yet while its extents were computed.
    TransformOf(*cliff)->SetLocalScale(Vector3f(1, -2, 1));
    box->RecreateShape();
    EXPECT_FALSE(box->IsNegativeScaleReported());
    PhysicsFixedStep(0.02f);
    EXPECT_EQ(0, log.Count(warning));

    // A scale change while it has a shape queues it; the step logs it as a warning, then once only.
    TransformOf(*cliff)->SetLocalScale(Vector3f(1, -3, 1));
    EXPECT_TRUE(box->IsNegativeScaleReported());
    PhysicsFixedStep(0.02f);
    ASSERT_EQ(1, log.Count(warning));
    for (const CapturedLogEntry& entry : log.Entries())
    {
        if (entry.message == warning)
        {
            EXPECT_EQ(box->GetInstanceID(), entry.instanceID);
            EXPECT_NE(0u, entry.mode & kLogModeWarning);
        }
    }
    EXPECT_FALSE(box->IsNegativeScaleReported());
    box->SetSize(Vector3f(1, 1, 2));
    PhysicsFixedStep(0.02f);
    EXPECT_EQ(1, log.Count(warning));

    // Positive again before the step: withdrawn, nothing logged; a released shape withdraws it too.
    log.Clear();
    TransformOf(*cliff)->SetLocalScale(Vector3f(1, -1, 1));
    TransformOf(*cliff)->SetLocalScale(Vector3f(1, 1, 1));
    EXPECT_FALSE(box->IsNegativeScaleReported());
    box->SetSize(Vector3f(-1, 1, 1));
    EXPECT_TRUE(box->IsNegativeScaleReported());
    box->SetEnabled(false);
    EXPECT_FALSE(box->IsNegativeScaleReported());
    PhysicsFixedStep(0.02f);
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(ColliderTest, FittingWithoutARendererGivesTheDefaultSphereAndBoxAtTheOrigin)
{
    GameObject* gameObject = Make("Unrendered", "SphereCollider", "BoxCollider");
    SphereCollider* sphere = ComponentOf<SphereCollider>(*gameObject, g_SphereColliderClassRecord);
    BoxCollider* box = ComponentOf<BoxCollider>(*gameObject, g_BoxColliderClassRecord);
    sphere->SetRadius(2.0f);
    sphere->SetCenter(Vector3f(1, 1, 1));
    box->SetSize(Vector3f(3, 3, 3));
    box->SetCenter(Vector3f(0, 2, 0));
    sphere->PostReset();
    box->PostReset();
    EXPECT_EQ(0.5f, sphere->GetRadius());
    EXPECT_EQ(Vector3f(0, 0, 0), sphere->GetCenter());
    EXPECT_EQ(Vector3f(1, 1, 1), box->GetSize());
    EXPECT_EQ(Vector3f(0, 0, 0), box->GetCenter());
    // The shapes follow at once.
    PhysicsKit::KitSphereGeometry sphereGeometry;
    ASSERT_TRUE(sphere->GetShape()->getSphereGeometry(sphereGeometry));
    EXPECT_FLOAT_EQ(0.5f, sphereGeometry.radius);
    PhysicsKit::KitBoxGeometry boxGeometry;
    ASSERT_TRUE(box->GetShape()->getBoxGeometry(boxGeometry));
    EXPECT_FLOAT_EQ(0.5f, boxGeometry.halfExtents.y);
    Vector3f center;
    Vector3f extents;
    box->GetWorldBounds(center, extents);
    EXPECT_NEAR(0.0f, center.y, 1e-5f);
    EXPECT_FALSE(box->IsStaticBatchReported());
}

TEST_F(ColliderTest, AStaticActorSitsAtTheWorldCentreAndFollowsItsTransform)
{
    GameObject* gameObject = MakeAt("Static", Vector3f(1, 2, 3), "BoxCollider");
    BoxCollider* box = ComponentOf<BoxCollider>(*gameObject, g_BoxColliderClassRecord);
    box->SetCenter(Vector3f(0, 1, 0));
    PhysicsKit::KitRigidActor* actor = box->GetShape()->getActor();
    EXPECT_EQ(nullptr, actor->userData);
    const PhysicsKit::KitPose identity = box->GetShape()->getLocalPose();
    EXPECT_EQ(0.0f, identity.p.x + identity.p.y + identity.p.z);
    EXPECT_FLOAT_EQ(3.0f, actor->getGlobalPose().p.y);
    TransformOf(*gameObject)->SetPosition(Vector3f(-4, 0, 0));
    EXPECT_FLOAT_EQ(-4.0f, actor->getGlobalPose().p.x);
    EXPECT_FLOAT_EQ(1.0f, actor->getGlobalPose().p.y);

    Vector3f center, extents;
    box->GetWorldBounds(center, extents);
    EXPECT_FLOAT_EQ(1.0f, center.y);
    EXPECT_FLOAT_EQ(0.5f, extents.x);
    // Without a shape: a zero box at the transform's position.
    box->SetEnabled(false);
    EXPECT_EQ(nullptr, box->GetShape());
    box->GetWorldBounds(center, extents);
    EXPECT_FLOAT_EQ(-4.0f, center.x);
    EXPECT_EQ(0.0f, extents.x + extents.y + extents.z);
}

TEST_F(ColliderTest, ContactOffsetNeedsAShapeAndAPositiveValue)
{
    GameObject* gameObject = Make("Offset", "SphereCollider");
    SphereCollider* sphere = ComponentOf<SphereCollider>(*gameObject, g_SphereColliderClassRecord);
    EXPECT_FLOAT_EQ(m_Manager->GetDefaultContactOffset(), sphere->GetContactOffset());
    LogCapture log;
    for (float bad : {0.0f, -1.0f, NAN})
        sphere->SetContactOffset(bad);
    EXPECT_EQ(3, log.Count("Contact offset must be greater than zero"));
    sphere->SetContactOffset(0.2f);
    EXPECT_FLOAT_EQ(0.2f, sphere->GetShape()->getContactOffset());
    sphere->SetEnabled(false);
    sphere->SetContactOffset(0.5f);
    EXPECT_FLOAT_EQ(0.2f, sphere->GetContactOffset());
}

TEST_F(ColliderTest, ABoxDroppedOntoAStaticBoxComesToRestOnItAndCollidesOnce)
{
    MakeAt("Ground", Vector3f(0, 0, 0), "BoxCollider");
    GameObject* falling = MakeAt("Falling", Vector3f(0, 3, 0), "BoxCollider", "Rigidbody", "ContactListenerProbe");
    Rigidbody* body = ComponentOf<Rigidbody>(*falling, g_RigidbodyClassRecord);
    ASSERT_NE(nullptr, body->GetActor());
    EXPECT_EQ(body, GetRigidbodyDepthList(0));
    for (int step = 0; step < 150; ++step)
        PhysicsFixedStep(0.02f);
    EXPECT_NEAR(1.0f, TransformOf(*falling)->GetPosition().y, 0.01f);
    EXPECT_TRUE(body->IsSleeping());
    EXPECT_EQ(1, g_Counts.enter);
    EXPECT_EQ(0, g_Counts.stay);

    // A sleeping world still steps, but nothing moves and nothing is reported again.
    const uint64_t steps = GetPhysicsStepCount();
    PhysicsFixedStep(0.02f);
    EXPECT_EQ(steps + 1, GetPhysicsStepCount());
    EXPECT_EQ(1, g_Counts.enter);
}

// Steps of 0.02 s in which every collision read must give body A's velocity minus body B's as the
// test read them just before the step (0 for the static ground); answers how many were read.
int StepExpectingVelocitiesBeforeTheStep(int steps, const std::vector<Rigidbody*>& bodies)
{
    int read = 0;
    for (int step = 0; step < steps; ++step)
    {
        std::vector<Vector3f> before;
        for (Rigidbody* body : bodies)
            before.push_back(body->GetVelocity());
        auto velocityOf = [&](Rigidbody* body) {
            for (size_t i = 0; i < bodies.size(); ++i)
                if (bodies[i] == body)
                    return before[i];
            EXPECT_EQ(nullptr, body) << "a body the test does not know";
            return Vector3f(0, 0, 0);
        };
        g_Counts.collisions.clear();
        PhysicsFixedStep(0.02f);
        for (const ContactCounts::CollisionRead& collision : g_Counts.collisions)
        {
            const Vector3f expected = velocityOf(collision.bodyA) - velocityOf(collision.bodyB);
            EXPECT_TRUE(expected.x == collision.relativeVelocity.x && expected.y == collision.relativeVelocity.y &&
                        expected.z == collision.relativeVelocity.z)
                << "step " << step << " events " << collision.events << ": expected (" << expected.x << ", " << expected.y
                << ", " << expected.z << "), read (" << collision.relativeVelocity.x << ", " << collision.relativeVelocity.y
                << ", " << collision.relativeVelocity.z << ")";
            ++read;
        }
    }
    return read;
}

// A box dropped from 2 above its resting height, moving along x at 6, lands on the ground at the
// speed of its fall (sqrt(2 g 2) = 6.26, more than 6), though the solve of that same step has all
// but stopped it; then it slides, friction slowing it step by step, and each stay reads the speed
// before its own step, not the one the step left.
TEST_F(ColliderTest, ACollisionReadsItsBodysVelocityAsItsStepBegan)
{
    g_ProbeInterest = 1;
    GameObject* ground = MakeAt("Ground", Vector3f(0, 0, 0), "BoxCollider");
    ComponentOf<BoxCollider>(*ground, g_BoxColliderClassRecord)->SetSize(Vector3f(40, 1, 40));
    GameObject* falling = MakeAt("Falling", Vector3f(0, 3, 0), "BoxCollider", "Rigidbody", "ContactListenerProbe");
    Rigidbody* body = ComponentOf<Rigidbody>(*falling, g_RigidbodyClassRecord);
    body->SetVelocity(Vector3f(6, 0, 0));
    int steps = 0;
    while (g_Counts.enter == 0 && steps++ < 100)
        StepExpectingVelocitiesBeforeTheStep(1, {body});
    ASSERT_EQ(1, g_Counts.enter);
    ASSERT_EQ(1u, g_Counts.collisions.size());
    const ContactCounts::CollisionRead landing = g_Counts.collisions[0];
    EXPECT_TRUE((landing.bodyA == body) != (landing.bodyB == body));
    const float sign = landing.bodyA == body ? 1.0f : -1.0f;
    EXPECT_GT(-sign * landing.relativeVelocity.y, 6.0f);
    EXPECT_EQ(6.0f, sign * landing.relativeVelocity.x);
    EXPECT_LT(std::fabs(body->GetVelocity().y), 3.0f) << "the solve stopped the fall";

    const int stays = g_Counts.stay;
    EXPECT_GE(StepExpectingVelocitiesBeforeTheStep(20, {body}), 20);
    EXPECT_EQ(stays + 20, g_Counts.stay);
    EXPECT_GT(body->GetVelocity().x, 0.0f) << "still sliding";
    EXPECT_LT(body->GetVelocity().x, 5.0f) << "slowed by friction";
}

// Two bodies without gravity meet head on, one at 3 along x and the other at 1 against it: the
// pair reads body A's velocity minus body B's, 4 apart whichever is A, from before the step that
// met, as both sides' handlers get it.
TEST_F(ColliderTest, ACollisionOfTwoBodiesReadsTheirDifferenceAsTheStepBegan)
{
    g_ProbeInterest = 2;
    GameObject* left = MakeAt("Left", Vector3f(-1.5f, 5, 0), "BoxCollider", "Rigidbody", "ContactListenerProbe");
    GameObject* right = MakeAt("Right", Vector3f(1.5f, 5, 0), "BoxCollider", "Rigidbody", "ContactListenerProbe");
    Rigidbody* leftBody = ComponentOf<Rigidbody>(*left, g_RigidbodyClassRecord);
    Rigidbody* rightBody = ComponentOf<Rigidbody>(*right, g_RigidbodyClassRecord);
    for (Rigidbody* body : {leftBody, rightBody})
        body->SetUseGravity(false);
    leftBody->SetVelocity(Vector3f(3, 0, 0));
    rightBody->SetVelocity(Vector3f(-1, 0, 0));
    int steps = 0;
    while (g_Counts.enter == 0 && steps++ < 100)
        StepExpectingVelocitiesBeforeTheStep(1, {leftBody, rightBody});
    ASSERT_EQ(2, g_Counts.enter);
    ASSERT_EQ(2u, g_Counts.collisions.size());
    const ContactCounts::CollisionRead& met = g_Counts.collisions[0];
    EXPECT_EQ(4.0f, std::fabs(met.relativeVelocity.x));
    EXPECT_EQ(met.bodyA == leftBody ? 4.0f : -4.0f, met.relativeVelocity.x);
}

TEST_F(ColliderTest, FrozenAxesHoldTheirPositionAndRotationThroughTheSteps)
{
    struct Case
    {
        const char* name;
        int32_t constraints;
        bool holdsHeight;
        bool holdsSideways;
        bool holdsSpin;
    };
    // Each body falls, drifts along x at 1 per second and spins about z at 5 radians per second when
    // its constraints are set.
    const Case cases[] = {
        {"none", 0, false, false, false},
        {"position y", 4, true, false, false},
        {"position x", 2, false, true, false},
        {"rotation x", 16, false, false, false},
        {"rotation z", 64, false, false, true},
        {"all", 2 | 4 | 8 | 112, true, true, true},
    };
    float apart = 0.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Far enough apart that the falling bodies never meet.
        apart += 10.0f;
        GameObject* object = MakeAt(c.name, Vector3f(0, 3, apart), "BoxCollider", "Rigidbody");
        Rigidbody* body = ComponentOf<Rigidbody>(*object, g_RigidbodyClassRecord);
        ASSERT_NE(nullptr, body->GetActor());
        body->SetVelocity(Vector3f(1, 0, 0));
        body->SetAngularVelocity(Vector3f(0, 0, 5));
        body->SetConstraints(c.constraints);
        for (int step = 0; step < 10; ++step)
            PhysicsFixedStep(0.02f);
        const Transform& transform = *TransformOf(*object);
        if (c.holdsHeight)
            EXPECT_NEAR(3.0f, transform.GetPosition().y, 1e-4f);
        else
            EXPECT_LT(transform.GetPosition().y, 2.9f);
        if (c.holdsSideways)
            EXPECT_NEAR(0.0f, transform.GetPosition().x, 1e-4f);
        else
            EXPECT_NEAR(0.2f, transform.GetPosition().x, 0.01f);
        const float turned = std::fabs(transform.GetRotation().z);
        if (c.holdsSpin)
        {
            EXPECT_LT(turned, 1e-4f);
            EXPECT_NEAR(0.0f, body->GetAngularVelocity().z, 1e-4f);
        }
        else
        {
            EXPECT_GT(turned, 0.3f);
        }
    }
}

TEST_F(ColliderTest, ReleasedConstraintsWakeTheBodyAndGiveItsInertiaBack)
{
    MakeAt("Ground", Vector3f(0, 0, 0), "BoxCollider");
    GameObject* object = MakeAt("Resting", Vector3f(0, 3, 0), "BoxCollider", "Rigidbody");
    Rigidbody* body = ComponentOf<Rigidbody>(*object, g_RigidbodyClassRecord);
    ASSERT_NE(nullptr, body->GetActor());
    const Vector3f inertia = body->GetActor()->getMassSpaceInertiaTensor();
    body->SetConstraints(112);
    EXPECT_EQ(0.0f, body->GetActor()->getMassSpaceInertiaTensor().x);
    EXPECT_EQ(0.0f, body->GetActor()->getMassSpaceInertiaTensor().z);
    for (int step = 0; step < 150; ++step)
        PhysicsFixedStep(0.02f);
    ASSERT_TRUE(body->IsSleeping());
    // Dropping the rotation bits only: the body wakes and turns again.
    body->SetConstraints(0);
    EXPECT_FALSE(body->IsSleeping());
    EXPECT_FLOAT_EQ(inertia.y, body->GetActor()->getMassSpaceInertiaTensor().y);
    body->SetAngularVelocity(Vector3f(0, 2, 0));
    PhysicsFixedStep(0.02f);
    EXPECT_GT(std::fabs(TransformOf(*object)->GetRotation().y), 0.01f);
}

TEST_F(ColliderTest, StaysAreReportedOnlyWhenAListenerAsksForThem)
{
    g_ProbeInterest = 1;
    MakeAt("Ground", Vector3f(0, 0, 0), "BoxCollider");
    MakeAt("Falling", Vector3f(0, 1.5f, 0), "BoxCollider", "Rigidbody", "ContactListenerProbe");
    for (int step = 0; step < 30; ++step)
        PhysicsFixedStep(0.02f);
    EXPECT_EQ(1, g_Counts.enter);
    EXPECT_GT(g_Counts.stay, 0);
}

TEST_F(ColliderTest, ATriggerReportsEnterAndExitToBothSides)
{
    GameObject* trigger = MakeAt("Trigger", Vector3f(0, 0, 0), "SphereCollider", "ContactListenerProbe");
    SphereCollider* sphere = ComponentOf<SphereCollider>(*trigger, g_SphereColliderClassRecord);
    sphere->SetIsTrigger(true);
    sphere->SetRadius(1.0f);
    GameObject* falling = MakeAt("Falling", Vector3f(0, 3, 0), "SphereCollider", "Rigidbody", "ContactListenerProbe");
    SphereCollider* ball = ComponentOf<SphereCollider>(*falling, g_SphereColliderClassRecord);
    for (int step = 0; step < 120 && g_Counts.triggerExit == 0; ++step)
        PhysicsFixedStep(0.02f);
    // Enter and exit each reach the trigger's game object and the body's.
    EXPECT_EQ(2, g_Counts.triggerEnter);
    EXPECT_EQ(2, g_Counts.triggerExit);
    EXPECT_TRUE(g_Counts.lastOther == sphere || g_Counts.lastOther == ball);
    EXPECT_LT(TransformOf(*falling)->GetPosition().y, -1.0f);
}

// A static trigger sphere of the given radius at the origin and a falling ball starting at y,
// both with a probe.
struct TriggerScene
{
    GameObject* trigger;
    SphereCollider* triggerSphere;
    GameObject* ball;
    SphereCollider* ballSphere;
};

class TriggerStayTest : public ColliderTest
{
protected:
    TriggerScene MakeTriggerScene(float radius, float y)
    {
        TriggerScene scene;
        scene.trigger = MakeAt("Trigger", Vector3f(0, 0, 0), "SphereCollider", "ContactListenerProbe");
        scene.triggerSphere = ComponentOf<SphereCollider>(*scene.trigger, g_SphereColliderClassRecord);
        scene.triggerSphere->SetIsTrigger(true);
        scene.triggerSphere->SetRadius(radius);
        scene.ball = MakeAt("Ball", Vector3f(0, y, 0), "SphereCollider", "Rigidbody", "ContactListenerProbe");
        scene.ballSphere = ComponentOf<SphereCollider>(*scene.ball, g_SphereColliderClassRecord);
        return scene;
    }
    size_t PairCount() const
    {
        PhysicsEventRecords& records = m_Manager->GetEventRecords();
        return records.triggerStayPairs.pairs.size() + records.triggerPairs.pairs.size();
    }
    // Pairs not flagged for removal.
    size_t TouchingPairCount() const
    {
        size_t count = 0;
        PhysicsEventRecords& records = m_Manager->GetEventRecords();
        for (const TriggerPairMap* map : {&records.triggerStayPairs, &records.triggerPairs})
        {
            for (const auto& entry : map->pairs)
                count += entry.second.removed ? 0u : 1u;
        }
        return count;
    }
};

TEST_F(TriggerStayTest, AStayHandlerGetsStaysFromTheEnteringStepUntilTheExit)
{
    g_ProbeInterest = 2 | kListenerTriggerStay;
    MakeTriggerScene(1.0f, 3.0f);
    bool stayedWhenEntering = false;
    for (int step = 0; step < 120 && g_Counts.triggerExit == 0; ++step)
    {
        const int entersBefore = g_Counts.triggerEnter;
        PhysicsFixedStep(0.02f);
        if (entersBefore == 0 && g_Counts.triggerEnter > 0)
            stayedWhenEntering = g_Counts.triggerStay > 0;
    }
    ASSERT_EQ(2, g_Counts.triggerExit);
    EXPECT_TRUE(stayedWhenEntering);
    // Each touching step tells both game objects.
    EXPECT_GT(g_Counts.triggerStay, 4);
    EXPECT_EQ(0, g_Counts.triggerStay % 2);
    const int stays = g_Counts.triggerStay;
    PhysicsFixedStep(0.02f);
    EXPECT_EQ(stays, g_Counts.triggerStay);
    EXPECT_EQ(0u, PairCount());
}

TEST_F(TriggerStayTest, WithoutAStayHandlerNoStaysUntilOneIsAdded)
{
    TriggerScene scene = MakeTriggerScene(5.0f, 0.0f);
    for (int step = 0; step < 3; ++step)
        PhysicsFixedStep(0.02f);
    ASSERT_EQ(2, g_Counts.triggerEnter);
    EXPECT_EQ(0, g_Counts.triggerStay);
    EXPECT_EQ(1u, m_Manager->GetEventRecords().triggerPairs.pairs.size());
    EXPECT_EQ(0u, m_Manager->GetEventRecords().triggerStayPairs.pairs.size());

    // The trigger's game object gains a stay handler: its pair is promoted and stays from the next step.
    g_ProbeInterest = 2 | kListenerTriggerStay;
    scene.trigger->UpdateMessageInterest();
    EXPECT_EQ(1u, m_Manager->GetEventRecords().triggerStayPairs.pairs.size());
    PhysicsFixedStep(0.02f);
    EXPECT_EQ(2, g_Counts.triggerStay);
    EXPECT_EQ(0, g_Counts.triggerExit);
}

TEST_F(TriggerStayTest, ADisabledColliderLeavesItsTriggersWithoutAnExit)
{
    g_ProbeInterest = 2 | kListenerTriggerStay;
    TriggerScene scene = MakeTriggerScene(5.0f, 0.0f);
    PhysicsFixedStep(0.02f);
    ASSERT_EQ(2, g_Counts.triggerEnter);
    ASSERT_EQ(1u, PairCount());
    scene.ballSphere->SetEnabled(false);
    const int stays = g_Counts.triggerStay;
    for (int step = 0; step < 3; ++step)
        PhysicsFixedStep(0.02f);
    EXPECT_EQ(0, g_Counts.triggerExit);
    EXPECT_EQ(stays, g_Counts.triggerStay);
    EXPECT_EQ(0u, PairCount());
}

TEST_F(TriggerStayTest, ADestroyedBodyLeavesItsTriggersWithoutAnExit)
{
    g_ProbeInterest = 2 | kListenerTriggerStay;
    TriggerScene scene = MakeTriggerScene(5.0f, 0.0f);
    PhysicsFixedStep(0.02f);
    ASSERT_EQ(1u, PairCount());
    DestroyObjectWithRules(scene.ball->FindComponentOfType(g_RigidbodyClassRecord), true);
    EXPECT_EQ(0u, TouchingPairCount());
    // A world of static colliders does not step, so the flagged pair waits for the next real step.
    const int stays = g_Counts.triggerStay;
    for (int step = 0; step < 3; ++step)
        PhysicsFixedStep(0.02f);
    EXPECT_EQ(0, g_Counts.triggerExit);
    EXPECT_EQ(stays, g_Counts.triggerStay);
    EXPECT_EQ(0u, TouchingPairCount());
}

TEST_F(TriggerStayTest, MessagesReachTheBodysGameObjectAndASecondTriggersOwn)
{
    // A trigger with a probe, and a trigger collider on a child of a body's game object; only the
    // body's game object and the child carry probes.
    GameObject* trigger = MakeAt("Trigger", Vector3f(0, 0, 0), "SphereCollider", "ContactListenerProbe");
    SphereCollider* triggerSphere = ComponentOf<SphereCollider>(*trigger, g_SphereColliderClassRecord);
    triggerSphere->SetIsTrigger(true);
    GameObject* body = MakeAt("Body", Vector3f(0, 10, 0), "Rigidbody", "ContactListenerProbe");
    GameObject* child = MakeAt("Child", Vector3f(0, 10, 0), "SphereCollider", "ContactListenerProbe");
    Parent(*child, *body);
    SphereCollider* childSphere = ComponentOf<SphereCollider>(*child, g_SphereColliderClassRecord);
    ASSERT_EQ(ComponentOf<Rigidbody>(*body, g_RigidbodyClassRecord), childSphere->GetAttachedRigidbody());
    PhysicsEventRecords& records = m_Manager->GetEventRecords();

    struct DeliveryCase
    {
        bool childIsTrigger;
        int enters;
    };
    // The trigger's game object and the body's; the child's own as well only when it is a trigger.
    for (const DeliveryCase& c : {DeliveryCase{false, 2}, DeliveryCase{true, 3}})
    {
        SCOPED_TRACE(c.childIsTrigger);
        childSphere->SetIsTrigger(c.childIsTrigger);
        g_Counts = ContactCounts();
        records.RecordTrigger(PhysicsKit::kPairNotifyTouchFound, triggerSphere->GetShape(), childSphere->GetShape(), false);
        DeliverPhysicsEvents(records);
        EXPECT_EQ(c.enters, g_Counts.triggerEnter);
    }

    // A collision of the child's collider goes to the body's game object only.
    childSphere->SetIsTrigger(false);
    g_Counts = ContactCounts();
    Collision collision;
    collision.events = PhysicsKit::kPairNotifyTouchFound;
    collision.bodyA = ComponentOf<Rigidbody>(*body, g_RigidbodyClassRecord);
    collision.colliderA = childSphere;
    collision.colliderB = triggerSphere;
    records.collisions.push_back(collision);
    DeliverPhysicsEvents(records);
    // Side A is the body's game object; side B the static collider's own.
    EXPECT_EQ(2, g_Counts.enter);
    EXPECT_EQ(1, g_Counts.sideAEnters);
    EXPECT_EQ(body, g_Counts.sideAObject);
}

TEST_F(TriggerStayTest, FoundAndLostInOneStepFollowTheirOrder)
{
    g_ProbeInterest = 2 | kListenerTriggerStay;
    TriggerScene scene = MakeTriggerScene(1.0f, 10.0f);
    PhysicsEventRecords& records = m_Manager->GetEventRecords();
    const PhysicsKit::KitShape* triggerShape = scene.triggerSphere->GetShape();
    const PhysicsKit::KitShape* ballShape = scene.ballSphere->GetShape();
    ASSERT_NE(nullptr, triggerShape);
    ASSERT_NE(nullptr, ballShape);
    const TriggerPairKey key(triggerShape, ballShape);

    // Found, then lost: enter, exit, no stay, and the pair is gone after the step.
    records.RecordTrigger(PhysicsKit::kPairNotifyTouchFound, triggerShape, ballShape, false);
    records.RecordTrigger(PhysicsKit::kPairNotifyTouchLost, triggerShape, ballShape, false);
    DeliverPhysicsEvents(records);
    EXPECT_EQ(2, g_Counts.triggerEnter);
    EXPECT_EQ(2, g_Counts.triggerExit);
    EXPECT_EQ(0, g_Counts.triggerStay);
    EXPECT_EQ(0u, PairCount());

    // Lost, then found again: the flag is cleared and the pair survives the end of the step.
    records.triggerStayPairs.pairs[key] = {false, scene.triggerSphere, scene.ballSphere};
    records.RecordTrigger(PhysicsKit::kPairNotifyTouchLost, triggerShape, ballShape, false);
    records.RecordTrigger(PhysicsKit::kPairNotifyTouchFound, triggerShape, ballShape, false);
    DeliverPhysicsEvents(records);
    ASSERT_EQ(1u, records.triggerStayPairs.pairs.size());
    EXPECT_FALSE(records.triggerStayPairs.pairs.begin()->second.removed);

    // A report naming a removed shape takes its colliders from the stored pair, once.
    records.RecordTrigger(PhysicsKit::kPairNotifyTouchLost, triggerShape, ballShape, true);
    records.RecordTrigger(PhysicsKit::kPairNotifyTouchLost, triggerShape, ballShape, true);
    ASSERT_EQ(1u, records.triggerEvents.size());
    EXPECT_EQ(scene.triggerSphere, records.triggerEvents[0].triggerCollider);
    EXPECT_EQ(scene.ballSphere, records.triggerEvents[0].otherCollider);
    const int exits = g_Counts.triggerExit;
    DeliverPhysicsEvents(records);
    EXPECT_EQ(exits + 2, g_Counts.triggerExit);
    EXPECT_EQ(0u, PairCount());
}

TEST_F(ColliderTest, AGoingColliderHasTheCollidersItIgnoredFilteredAgain)
{
    MakeAt("Ground", Vector3f(0, 0, 0), "BoxCollider");
    GameObject* resting = MakeAt("Resting", Vector3f(0, 1.0f, 0), "BoxCollider", "Rigidbody");
    GameObject* ignoring = MakeAt("Ignoring", Vector3f(10, 0, 0), "BoxCollider");
    Collider* restingBox = ComponentOf<Collider>(*resting, g_BoxColliderClassRecord);
    Collider* ignoringBox = ComponentOf<Collider>(*ignoring, g_BoxColliderClassRecord);
    ignoringBox->SetIgnoring(*restingBox, true);
    PhysicsFixedStep(0.02f);
    PhysicsFixedStep(0.02f);
    auto filterRuns = [] {
        PhysicsKit::KitSimulationStatistics statistics;
        GetPhysicsScene()->getSimulationStatistics(statistics);
        return statistics.nbFilterShaderRuns;
    };
    const uint64_t runs = filterRuns();
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), ignoring));
    DestroyObjectWithRules(ignoring, true);
    PhysicsFixedStep(0.02f);
    // The resting box's pair with the ground is filtered once more.
    EXPECT_EQ(runs + 1, filterRuns());
}

TEST_F(ColliderTest, ANestedBodyIsWrittenAfterItsParentAndTooDeepBodiesShareTheLastList)
{
    GameObject* parent = MakeAt("Parent", Vector3f(0, 5, 0), "SphereCollider", "Rigidbody");
    GameObject* child = MakeAt("Child", Vector3f(3, 5, 0), "SphereCollider", "Rigidbody");
    Parent(*child, *parent);
    Rigidbody* childBody = ComponentOf<Rigidbody>(*child, g_RigidbodyClassRecord);
    EXPECT_EQ(childBody, GetRigidbodyDepthList(1));
    EXPECT_EQ(1, childBody->depthIndex);
    for (int step = 0; step < 10; ++step)
        PhysicsFixedStep(0.02f);
    // Both fell freely; the child's world pose is its own kit pose although its parent moved too.
    const PhysicsKit::KitPose kit = childBody->GetActor()->getGlobalPose();
    EXPECT_NEAR(kit.p.y, TransformOf(*child)->GetPosition().y, 1e-4f);
    EXPECT_NEAR(3.0f, TransformOf(*child)->GetPosition().x, 1e-4f);
    EXPECT_LT(TransformOf(*parent)->GetPosition().y, 5.0f);

    LogCapture log;
    SetRigidbodyDepth(70, *childBody);
    EXPECT_EQ(1, log.Count("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange"));
    EXPECT_EQ(childBody, GetRigidbodyDepthList(63));
    EXPECT_EQ(63, childBody->depthIndex);
}

// A trigger box 2 a side on a body without gravity and with every axis frozen, the trigger's game
// object listening, in each of four lanes 10 apart along z. Through the first three a mover goes at
// 0.04 a step along x from x -4 to 4 and back again: a character controller moved each step, a
// kinematic body moved to its next position each step, and a body without gravity at a speed of 2.
// The fourth trigger's bottom face lies on a floor's top, and a controller walks the floor through
// it the same way.
class TriggerPassTest : public ColliderTest
{
protected:
    static constexpr int kTurnStep = 200;
    static constexpr int kSteps = 400;
    static constexpr float kAlong = 0.04f;

    GameObject* FrozenTrigger(float z, float y = 1.0f)
    {
        GameObject* trigger = MakeAt("Trigger", Vector3f(0, y, z), "BoxCollider", "Rigidbody", "ContactListenerProbe");
        BoxCollider* box = ComponentOf<BoxCollider>(*trigger, g_BoxColliderClassRecord);
        box->SetIsTrigger(true);
        box->SetSize(Vector3f(2, 2, 2));
        Rigidbody* body = ComponentOf<Rigidbody>(*trigger, g_RigidbodyClassRecord);
        body->SetUseGravity(false);
        body->SetConstraints(126);
        return trigger;
    }
    CharacterController* Walker(float z)
    {
        GameObject* walker = MakeAt("Walker", Vector3f(-4, 1.1f, z), "CharacterController");
        CharacterController* controller = ComponentOf<CharacterController>(*walker, g_CharacterControllerClassRecord);
        controller->SetRadius(0.3f);
        controller->SetHeight(2.0f);
        return controller;
    }
    // The messages the trigger's game object heard, as "+" for an enter and "-" for an exit, each
    // followed by the name of the other collider's game object.
    static std::string Heard(const GameObject* trigger)
    {
        std::string heard;
        for (const ContactCounts::TriggerMessage& message : g_Counts.triggerMessages)
        {
            if (message.receiver != trigger)
                continue;
            heard += message.enter ? " +" : " -";
            heard += message.other != nullptr && message.other->GetGameObject() != nullptr
                         ? message.other->GetGameObject()->GetName()
                         : "?";
        }
        return heard;
    }
};

TEST_F(TriggerPassTest, EachPassEntersAndExitsAFrozenTriggerOnceWhateverTheMover)
{
    GameObject* triggers[4] = {FrozenTrigger(0), FrozenTrigger(10), FrozenTrigger(20), FrozenTrigger(30)};
    GameObject* floor = MakeAt("Floor", Vector3f(0, -0.5f, 30), "BoxCollider");
    ComponentOf<BoxCollider>(*floor, g_BoxColliderClassRecord)->SetSize(Vector3f(20, 1, 4));
    CharacterController* walker = Walker(0);
    CharacterController* floorWalker = Walker(30);
    GameObject* carried = MakeAt("Kinematic", Vector3f(-4, 1, 10), "BoxCollider", "Rigidbody");
    Rigidbody* kinematic = ComponentOf<Rigidbody>(*carried, g_RigidbodyClassRecord);
    kinematic->SetIsKinematic(true);
    GameObject* thrown = MakeAt("Dynamic", Vector3f(-4, 1, 20), "BoxCollider", "Rigidbody");
    Rigidbody* dynamic = ComponentOf<Rigidbody>(*thrown, g_RigidbodyClassRecord);
    dynamic->SetUseGravity(false);
    dynamic->SetVelocity(Vector3f(2, 0, 0));

    const std::string pass[4] = {" +Walker -Walker", " +Kinematic -Kinematic", " +Dynamic -Dynamic",
                                 " +Floor +Walker -Walker"};
    float x = -4.0f;
    for (int step = 1; step <= kSteps; ++step)
    {
        const float along = step <= kTurnStep ? kAlong : -kAlong;
        x += along;
        walker->Move(Vector3f(along, 0, 0));
        floorWalker->Move(Vector3f(along, -0.05f, 0));
        kinematic->MovePosition(Vector3f(x, 1, 10));
        if (step == kTurnStep + 1)
            dynamic->SetVelocity(Vector3f(-2, 0, 0));
        PhysicsFixedStep(0.02f);
        if (step == kTurnStep)
        {
            for (int lane = 0; lane < 4; ++lane)
                EXPECT_EQ(pass[lane], Heard(triggers[lane])) << "there, lane " << lane;
        }
    }
    // Back the same way: one enter and one exit more each, the floor's enter not told again.
    const std::string back[4] = {" +Walker -Walker", " +Kinematic -Kinematic", " +Dynamic -Dynamic", " +Walker -Walker"};
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(pass[lane] + back[lane], Heard(triggers[lane])) << "back, lane " << lane;
    EXPECT_NEAR(-4.0f, TransformOf(*carried)->GetPosition().x, 1e-3f);
    EXPECT_NEAR(-4.0f, TransformOf(*thrown)->GetPosition().x, 1e-3f);
    EXPECT_NEAR(-4.0f, TransformOf(*walker->GetGameObject())->GetPosition().x, 1e-3f);
}

TEST_F(ColliderTest, AWorldOfStaticCollidersNeverSteps)
{
    MakeAt("Ground", Vector3f(0, 0, 0), "BoxCollider");
    const uint64_t steps = GetPhysicsStepCount();
    PhysicsFixedStep(0.02f);
    EXPECT_EQ(steps, GetPhysicsStepCount());
}
} // namespace

namespace
{
TEST_F(ColliderTest, TheModuleInstallsAndRemovesItsLoopHooks)
{
    InstallPhysicsLoopHooks();
    EXPECT_EQ(&PhysicsBeforeFixedLoopHook, GetPlayerLoopHook(kPhysicsBeforeFixedLoopPosition));
    EXPECT_EQ(&PhysicsFixedStepHook, GetPlayerLoopHook(kPhysicsFixedStepPosition));
    EXPECT_EQ(&PhysicsAfterFixedLoopHook, GetPlayerLoopHook(kPhysicsAfterFixedLoopPosition));
    RemovePhysicsLoopHooks();
    EXPECT_EQ(nullptr, GetPlayerLoopHook(kPhysicsBeforeFixedLoopPosition));
    EXPECT_EQ(nullptr, GetPlayerLoopHook(kPhysicsFixedStepPosition));
    EXPECT_EQ(nullptr, GetPlayerLoopHook(kPhysicsAfterFixedLoopPosition));
}

void ExpectNear(const Vector3f& expected, const Vector3f& actual)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-5f);
    EXPECT_NEAR(expected.y, actual.y, 1e-5f);
    EXPECT_NEAR(expected.z, actual.z, 1e-5f);
}

TEST_F(ColliderTest, InterpolatedBodiesShowPosesBetweenStepsAndExtrapolatedOnesMoveOn)
{
    GameObject* interpolated = MakeAt("Interpolated", Vector3f(0, 10, 0), "SphereCollider", "Rigidbody");
    GameObject* extrapolated = MakeAt("Extrapolated", Vector3f(5, 10, 0), "SphereCollider", "Rigidbody");
    Rigidbody* first = ComponentOf<Rigidbody>(*interpolated, g_RigidbodyClassRecord);
    Rigidbody* second = ComponentOf<Rigidbody>(*extrapolated, g_RigidbodyClassRecord);
    first->SetInterpolation(1);
    second->SetInterpolation(2);
    second->SetAngularVelocity(Vector3f(0, 1e-6f, 0));
    PhysicsFixedStep(0.02f);
    PhysicsFixedStep(0.02f);
    const Vector3f before = first->previousPosition;
    const Vector3f after = first->GetActor()->getGlobalPose().p;
    ASSERT_LT(after.y, before.y);
    ExpectNear(after, TransformOf(*interpolated)->GetPosition());

    InterpolateRigidbodies(0.0, 0.02f);
    ExpectNear(before, TransformOf(*interpolated)->GetPosition());
    InterpolateRigidbodies(0.01, 0.02f);
    ExpectNear((before + after) * 0.5f, TransformOf(*interpolated)->GetPosition());
    InterpolateRigidbodies(0.05, 0.02f);
    ExpectNear(after, TransformOf(*interpolated)->GetPosition());
    // Beyond the fixed delta the extrapolated body keeps moving; a tiny spin keeps its rotation.
    const PhysicsKit::KitPose pose = second->GetActor()->getGlobalPose();
    ExpectNear(pose.p + second->GetVelocity() * 0.05f, TransformOf(*extrapolated)->GetPosition());
    const Quaternionf rotation = TransformOf(*extrapolated)->GetRotation();
    EXPECT_FLOAT_EQ(pose.q.w, rotation.w);
    EXPECT_FLOAT_EQ(pose.q.y, rotation.y);
    // The kit was not told of the interpolated poses.
    ExpectNear(after, first->GetActor()->getGlobalPose().p);
    RestoreInterpolatedPoses();
    ExpectNear(after, TransformOf(*interpolated)->GetPosition());

    // A pose set directly is not interpolated until the next fixed step.
    TransformOf(*interpolated)->SetPosition(Vector3f(0, 20, 0));
    InterpolateRigidbodies(0.0, 0.02f);
    ExpectNear(Vector3f(0, 20, 0), TransformOf(*interpolated)->GetPosition());
    PhysicsFixedStep(0.02f);
    InterpolateRigidbodies(0.0, 0.02f);
    ExpectNear(Vector3f(0, 20, 0), TransformOf(*interpolated)->GetPosition());

    // Without a mode the body leaves the list.
    first->SetInterpolation(0);
    second->SetInterpolation(0);
    EXPECT_EQ(nullptr, GetInterpolatedRigidbodies());
}

TEST_F(ColliderTest, ASleepingInterpolatedBodyIsLeftAlone)
{
    GameObject* resting = MakeAt("Resting", Vector3f(0, 10, 0), "SphereCollider", "Rigidbody");
    Rigidbody* body = ComponentOf<Rigidbody>(*resting, g_RigidbodyClassRecord);
    body->SetInterpolation(1);
    PhysicsFixedStep(0.02f);
    body->GetActor()->putToSleep();
    const Vector3f shown = TransformOf(*resting)->GetPosition();
    InterpolateRigidbodies(0.0, 0.02f);
    ExpectNear(shown, TransformOf(*resting)->GetPosition());
}

TEST_F(ColliderTest, TheWriteBackTellsVelocityListenersTheirBodysVelocity)
{
    g_ProbeInterest = kListenerDidVelocityChange;
    GameObject* falling = MakeAt("Falling", Vector3f(0, 10, 0), "SphereCollider", "Rigidbody", "ContactListenerProbe");
    MakeAt("Quiet", Vector3f(5, 10, 0), "SphereCollider", "Rigidbody");
    Rigidbody* body = ComponentOf<Rigidbody>(*falling, g_RigidbodyClassRecord);
    PhysicsFixedStep(0.02f);
    PhysicsFixedStep(0.02f);
    EXPECT_EQ(2, g_Counts.velocityChanges);
    ExpectNear(body->GetVelocity(), g_Counts.lastVelocity);
    EXPECT_LT(g_Counts.lastVelocity.y, 0.0f);
}
} // namespace

namespace
{
TEST_F(ColliderTest, NonFiniteGeometryGetsNoShapeAndLeavesNoActorBehind)
{
    GameObject* gameObject = Make("Broken", "SphereCollider", "BoxCollider");
    SphereCollider* sphere = ComponentOf<SphereCollider>(*gameObject, g_SphereColliderClassRecord);
    BoxCollider* box = ComponentOf<BoxCollider>(*gameObject, g_BoxColliderClassRecord);
    PhysicsKit::KitScene* scene = GetPhysicsScene();
    ASSERT_EQ(2u, scene->getNbActors(PhysicsKit::kActorRigidStatic));
    // A shape keeps its old geometry; a new one is refused and its static actor goes with it.
    sphere->SetRadius(NAN);
    PhysicsKit::KitSphereGeometry geometry;
    ASSERT_TRUE(sphere->GetShape()->getSphereGeometry(geometry));
    EXPECT_FLOAT_EQ(0.5f, geometry.radius);
    sphere->RecreateShape();
    EXPECT_EQ(nullptr, sphere->GetShape());
    box->SetEnabled(false);
    box->SetSize(Vector3f(INFINITY, 1, 1));
    box->SetEnabled(true);
    EXPECT_EQ(nullptr, box->GetShape());
    EXPECT_EQ(0u, scene->getNbActors(PhysicsKit::kActorRigidStatic));
}
} // namespace

namespace
{
TEST_F(ColliderTest, StoredCollidersReadBackTheirFieldsInOrder)
{
    GameObject* gameObject = Make("Stored", "BoxCollider", "SphereCollider");
    BoxCollider* box = ComponentOf<BoxCollider>(*gameObject, g_BoxColliderClassRecord);
    SphereCollider* sphere = ComponentOf<SphereCollider>(*gameObject, g_SphereColliderClassRecord);
    box->SetSize(Vector3f(1, 2, 4));
    box->SetCenter(Vector3f(0, 1, 0));
    box->SetIsTrigger(true);
    sphere->SetRadius(2.5f);
    sphere->SetCenter(Vector3f(3, 0, 0));
    dynamic_array<uint8_t> boxData(kMemTempAlloc);
    dynamic_array<uint8_t> sphereData(kMemTempAlloc);
    auto write = [](StreamedBinaryWriter& writer, void* object) { static_cast<Object*>(object)->SerializeWrite(writer); };
    auto read = [](StreamedBinaryReader& reader, void* object) { static_cast<Object*>(object)->SerializeRead(reader); };
    WriteSerializedDataToVector(box, write, boxData, 0);
    WriteSerializedDataToVector(sphere, write, sphereData, 0);

    BoxCollider* boxCopy = static_cast<BoxCollider*>(
        Object::CreateByFactory(&g_BoxColliderClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    SphereCollider* sphereCopy = static_cast<SphereCollider*>(
        Object::CreateByFactory(&g_SphereColliderClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_TRUE(ReadSerializedDataFromVector(boxCopy, read, boxData, 0, kMemBaseObject));
    ASSERT_TRUE(ReadSerializedDataFromVector(sphereCopy, read, sphereData, 0, kMemBaseObject));
    EXPECT_EQ(Vector3f(1, 2, 4), boxCopy->GetSize());
    EXPECT_EQ(Vector3f(0, 1, 0), boxCopy->GetCenter());
    EXPECT_TRUE(boxCopy->GetIsTrigger());
    EXPECT_TRUE(boxCopy->GetEnabled());
    EXPECT_FLOAT_EQ(2.5f, sphereCopy->GetRadius());
    EXPECT_EQ(Vector3f(3, 0, 0), sphereCopy->GetCenter());
    // Without a game object nothing reaches the kit.
    EXPECT_EQ(nullptr, boxCopy->GetShape());
    DestroyObjectNow(boxCopy);
    DestroyObjectNow(sphereCopy);
}
} // namespace
