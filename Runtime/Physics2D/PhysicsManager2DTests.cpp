// The module's registration, then the fixed step and the per-frame interpolation over the real 2D
// solver: which sleeping bodies are written back, the tilt and z a write-back keeps, the
// interpolated pose at both ends of a step, the world made again after an unload, and a box falling
// onto a ground box until it sleeps.

#include "Runtime/Math/Rotations.h"
#include "Runtime/Physics2D/Effectors/ContactEffectors2D.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Physics2D/Testing/Physics2DWorldTest.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Startup/GlobalCallbacks.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class PhysicsManager2DTest : public Physics2DWorldTest
{
protected:
    static Quaternionf AboutAxis(float x, float y, float z, float degrees)
    {
        const float half = degrees * 0.017453292f * 0.5f;
        return Quaternionf(x * sinf(half), y * sinf(half), z * sinf(half), cosf(half));
    }
};

TEST_F(PhysicsManager2DTest, TheModuleInstallsItsHooksAndAFreshWorldFallsAtMinus981)
{
    EXPECT_EQ(&Physics2DFixedUpdateHook, GetPlayerLoopHook(kPhysics2DFixedUpdatePosition));
    EXPECT_EQ(&Physics2DInterpolationHook, GetPlayerLoopHook(kPhysics2DInterpolationPosition));
    EXPECT_EQ(0.0f, GetPhysics2DWorld()->GetGravity().x);
    EXPECT_EQ(-9.81f, GetPhysics2DWorld()->GetGravity().y);
    EXPECT_EQ(1, GetPhysics2DWorld()->GetBodyCount());
    EXPECT_EQ(nullptr, GetPhysics2DGroundBody()->GetUserData());
    EXPECT_EQ(b2_staticBody, GetPhysics2DGroundBody()->GetType());
    EXPECT_EQ(m_Manager, GetPhysics2DInterface());
}

// The module registers once per process, so both sides run in children of a parent that never
// registered it: a registry without the module's classes gets them, one that numbered them already
// keeps its records untouched.
TEST(Physics2DModuleRegistration, AnEmptyRegistryGetsTheClassesAndANumberedOneKeepsItsRecords)
{
    RunChecksInChildProcess([] {
        DestroyTypeRegistry();
        CreateTypeRegistry();
        ASSERT_NE(nullptr, GetTypeRegistry());
        ASSERT_EQ(nullptr, GetTypeRegistry()->FindByID(19));
        RegisterPhysics2DModule();
        const struct
        {
            int32_t classID;
            const ClassRecord* record;
        } expected[] = {{19, &g_Physics2DSettingsClassRecord}, {50, &g_Rigidbody2DClassRecord},
                        {62, &g_PhysicsMaterial2DClassRecord}, {58, &g_CircleCollider2DClassRecord},
                        {252, &g_SurfaceEffector2DClassRecord}};
        for (const auto& e : expected)
            EXPECT_EQ(e.record, GetTypeRegistry()->FindByID(e.classID)) << e.classID;
    });

    const uint32_t numberedIndex = g_Rigidbody2DClassRecord.runtimeTypeIndex;
    ASSERT_NE(kClassRecordUnnumbered, numberedIndex) << "the program's start numbered the module's classes";
    RunChecksInChildProcess([numberedIndex] {
        GlobalCallbacks& callbacks = GetGlobalCallbacks();
        const uint32_t initializeCount = callbacks.moduleInitialize.GetCount();
        LogCapture log;
        RegisterPhysics2DModule();
        RegisterPhysics2DModule();
        EXPECT_TRUE(log.Entries().empty()) << "no class is registered again over its own id";
        EXPECT_EQ(numberedIndex, g_Rigidbody2DClassRecord.runtimeTypeIndex);
        EXPECT_EQ(&g_Rigidbody2DClassRecord, GetTypeRegistry()->FindByID(50));
        EXPECT_EQ(initializeCount + 1, callbacks.moduleInitialize.GetCount()) << "the second call adds nothing";
        EXPECT_TRUE(callbacks.moduleRegisterBindings.IsRegistered(&RegisterPhysics2DBindings));
        EXPECT_TRUE(callbacks.moduleInitialize.IsRegistered(&CreatePhysicsManager2D));
        EXPECT_TRUE(callbacks.moduleCleanup.IsRegistered(&DestroyPhysicsManager2D));
    });
}

TEST_F(PhysicsManager2DTest, SleepingStaticBodiesAreWrittenBackOnlyBelowTheRoot)
{
    GameObject* root = MakeAt("Root", Vector3f(1, 1, 0), "Rigidbody2D");
    GameObject* parent = MakeAt("Parent", Vector3f(0, 0, 0));
    GameObject* child = MakeAt("Child", Vector3f(2, 2, 0));
    Parent(*child, *parent);
    Rigidbody2D* childBody = static_cast<Rigidbody2D*>(AddComponentByName(*child, "Rigidbody2D", nullptr));
    Rigidbody2D* rootBody = ComponentOf<Rigidbody2D>(*root, g_Rigidbody2DClassRecord);
    rootBody->SetBodyType(kBodyTypeStatic, false);
    childBody->SetBodyType(kBodyTypeStatic, false);
    ASSERT_FALSE(rootBody->GetBody()->IsAwake());
    ASSERT_FALSE(childBody->GetBody()->IsAwake());
    EXPECT_EQ(rootBody, m_Manager->GetFirstRigidbodyAtDepth(0));
    EXPECT_EQ(childBody, m_Manager->GetFirstRigidbodyAtDepth(1));

    // Both Transforms moved away from their bodies (unheard, or the bodies would follow); the step
    // puts back only the child.
    TransformOf(*root)->SetPositionWithoutNotification(Vector3f(5, 5, 0));
    TransformOf(*child)->SetPositionWithoutNotification(Vector3f(6, 6, 0));
    m_Manager->SimulateStep(0.02f);
    EXPECT_EQ(Vector3f(5, 5, 0), TransformOf(*root)->GetPosition());
    EXPECT_NEAR(2.0f, TransformOf(*child)->GetPosition().x, 1e-6f);
    EXPECT_NEAR(2.0f, TransformOf(*child)->GetPosition().y, 1e-6f);
}

TEST_F(PhysicsManager2DTest, TheWriteBackKeepsTiltAboutXAndTheTransformsZ)
{
    GameObject* gameObject = Make("Tilted");
    // 40 degrees about z after 30 about x.
    const Quaternionf tilted = AboutAxis(0, 0, 1, 40) * AboutAxis(1, 0, 0, 30);
    TransformOf(*gameObject)->SetPositionAndRotationWithoutNotification(Vector3f(0, 0, 5), tilted);
    Rigidbody2D* body = static_cast<Rigidbody2D*>(AddComponentByName(*gameObject, "Rigidbody2D", nullptr));
    EXPECT_NEAR(40.0f * 0.017453292f, body->GetBody()->GetAngle(), 1e-5f);
    // A turn of the body by 10 degrees reaches only the rotation about z.
    body->GetBody()->SetTransform(body->GetBody()->GetPosition(), 50.0f * 0.017453292f);
    m_Manager->SimulateStep(0.02f);
    const Quaternionf expected = AboutAxis(0, 0, 1, 50) * AboutAxis(1, 0, 0, 30);
    const Quaternionf written = TransformOf(*gameObject)->GetRotation();
    const float sign = Dot(expected, written) < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(expected.x, sign * written.x, 1e-5f);
    EXPECT_NEAR(expected.y, sign * written.y, 1e-5f);
    EXPECT_NEAR(expected.z, sign * written.z, 1e-5f);
    EXPECT_NEAR(expected.w, sign * written.w, 1e-5f);
    EXPECT_EQ(5.0f, TransformOf(*gameObject)->GetPosition().z);
    EXPECT_LT(TransformOf(*gameObject)->GetPosition().y, 0.0f);

    // A rotation with w < 0 is the same rotation: the body's angle is read from its negation.
    GameObject* negated = Make("Negated");
    TransformOf(*negated)->SetRotation(-AboutAxis(0, 0, 1, 20));
    Rigidbody2D* negatedBody = static_cast<Rigidbody2D*>(AddComponentByName(*negated, "Rigidbody2D", nullptr));
    EXPECT_NEAR(20.0f * 0.017453292f, negatedBody->GetBody()->GetAngle(), 1e-5f);
}

TEST_F(PhysicsManager2DTest, InterpolationShowsThePreviousPoseAtTheStepAndTheCurrentOneAStepLater)
{
    GameObject* gameObject = MakeAt("Smooth", Vector3f(0, 10, 2), "Rigidbody2D");
    Rigidbody2D* body = ComponentOf<Rigidbody2D>(*gameObject, g_Rigidbody2DClassRecord);
    body->SetInterpolation(kInterpolationInterpolate);
    // The list is rebuilt by the step after a registration change: this one files the record.
    m_Manager->SimulateStep(0.02f);
    ASSERT_EQ(&body->GetPoseRecord(), m_Manager->GetFirstInterpolatedRecord());
    m_Manager->SimulateStep(0.02f);
    const Rigidbody2DPoseRecord& record = body->GetPoseRecord();
    ASSERT_TRUE(record.hasPreviousPose);
    ASSERT_LT(record.current.position.y, record.previous.position.y);

    struct Case
    {
        float current, fixedStep;
        float expectedY;
    };
    const float previousY = record.previous.position.y;
    const float currentY = record.current.position.y;
    const Case cases[] = {
        {1.0f, 1.0f, previousY},
        {0.9f, 1.0f, previousY},
        {1.02f, 1.0f, currentY},
        {1.5f, 1.0f, currentY},
        {1.01f, 1.0f, previousY * 0.5f + currentY * 0.5f},
    };
    for (const Case& c : cases)
    {
        m_Manager->InterpolateAt(c.current, 0.02f, c.fixedStep);
        EXPECT_NEAR(c.expectedY, TransformOf(*gameObject)->GetPosition().y, 1e-4f) << c.current;
        EXPECT_EQ(2.0f, TransformOf(*gameObject)->GetPosition().z);
        EXPECT_TRUE(m_Manager->GetColliderTransformMessages());
    }

    // Extrapolation runs on from the current pose with the body's velocity.
    body->SetInterpolation(kInterpolationExtrapolate);
    m_Manager->SimulateStep(0.02f);
    const float velocityY = body->GetVelocity().y;
    const float extrapolatedFrom = body->GetPoseRecord().current.position.y;
    m_Manager->InterpolateAt(1.01f, 0.02f, 1.0f);
    EXPECT_NEAR(extrapolatedFrom + velocityY * 0.01f, TransformOf(*gameObject)->GetPosition().y, 1e-4f);
}

TEST_F(PhysicsManager2DTest, AnEmptyInterpolationListTogglesNoMessageSwitch)
{
    m_Manager->SimulateStep(0.02f);
    ASSERT_EQ(nullptr, m_Manager->GetFirstInterpolatedRecord());
    m_Manager->SetColliderTransformMessages(false);
    m_Manager->InterpolateAt(1.0f, 0.02f, 1.0f);
    EXPECT_FALSE(m_Manager->GetColliderTransformMessages());
    m_Manager->SetColliderTransformMessages(true);
}

TEST_F(PhysicsManager2DTest, AnUnloadLeavingAnEmptyGroundBodyRebuildsTheWorldWithTheSettingsGravity)
{
    m_Settings->SetGravity(Vector2f(0, -2));
    GameObject* ground = Make("Ground", "BoxCollider2D");
    const b2World* before = GetPhysics2DWorld();
    RecreatePhysics2DWorldIfEmpty();
    EXPECT_EQ(before, GetPhysics2DWorld());
    GameObject* body = Make("Body", "Rigidbody2D");
    DestroyObjectWithRules(ground, true);
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), ground));
    RecreatePhysics2DWorldIfEmpty();
    EXPECT_EQ(before, GetPhysics2DWorld());
    DestroyObjectWithRules(body, true);
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), body));

    // Only an empty ground body is left: a new world with the settings' gravity.
    m_Settings->SetGravity(Vector2f(0, -3));
    GetPhysics2DWorld()->SetGravity(b2Vec2(0, -9.81f));
    RecreatePhysics2DWorldIfEmpty();
    EXPECT_EQ(-3.0f, GetPhysics2DWorld()->GetGravity().y);
    EXPECT_EQ(1, GetPhysics2DWorld()->GetBodyCount());
    ASSERT_NE(nullptr, GetPhysics2DGroundBody());
    EXPECT_EQ(nullptr, GetPhysics2DGroundBody()->GetFixtureList());
}

TEST_F(PhysicsManager2DTest, ABoxFallsOntoAGroundBoxAndSleepsThere)
{
    GameObject* ground = MakeAt("Ground", Vector3f(0, -2, 0), "BoxCollider2D");
    ComponentOf<BoxCollider2D>(*ground, g_BoxCollider2DClassRecord)->SetSize(Vector2f(10, 1));
    GameObject* cube = MakeAt("Falling Cube", Vector3f(0, 3, 0.5f), "Rigidbody2D", "BoxCollider2D");
    Rigidbody2D* body = ComponentOf<Rigidbody2D>(*cube, g_Rigidbody2DClassRecord);
    ASSERT_EQ(3.0f, body->GetBody()->GetPosition().y);
    for (int step = 0; step < 20; ++step)
        m_Manager->SimulateStep(0.02f);
    // Falling freely for 0.4 seconds: 3 - 9.81 * 0.4^2 / 2, within the integrator's step.
    EXPECT_NEAR(3.0f - 0.5f * 9.81f * 0.16f, TransformOf(*cube)->GetPosition().y, 0.05f);
    for (int step = 20; step < 200; ++step)
        m_Manager->SimulateStep(0.02f);
    const Vector3f position = TransformOf(*cube)->GetPosition();
    EXPECT_NEAR(-1.0f, position.y, 0.03f);
    // Float noise of the contact solver, far below a pixel.
    EXPECT_NEAR(0.0f, position.x, 1e-5f);
    EXPECT_EQ(0.5f, position.z);
    const Quaternionf rotation = TransformOf(*cube)->GetRotation();
    EXPECT_NEAR(1.0f, fabsf(rotation.w), 1e-6f);
    EXPECT_TRUE(body->IsSleeping());
    EXPECT_EQ(Vector3f(0, -2, 0), TransformOf(*ground)->GetPosition());
}
TEST_F(PhysicsManager2DTest, IgnoringALayerPairRefiltersTheContactsOfBodiesOnThoseLayersOnly)
{
    GameObject* ground = MakeAt("Ground", Vector3f(0, 0, 0), "BoxCollider2D");
    ComponentOf<BoxCollider2D>(*ground, g_BoxCollider2DClassRecord)->SetSize(Vector2f(20, 1));
    GameObject* onLayer = MakeAt("On layer 3", Vector3f(-3, 0.95f, 0), "Rigidbody2D", "BoxCollider2D");
    GameObject* elsewhere = MakeAt("On layer 4", Vector3f(3, 0.95f, 0), "Rigidbody2D", "BoxCollider2D");
    onLayer->SetLayer(3);
    elsewhere->SetLayer(4);
    ground->SetLayer(5);
    m_Manager->SimulateStep(0.02f);
    auto flagged = [](GameObject& gameObject) {
        b2Body* body = ComponentOf<Rigidbody2D>(gameObject, g_Rigidbody2DClassRecord)->GetBody();
        int count = 0;
        int contacts = 0;
        for (b2ContactEdge* edge = body->GetContactList(); edge != nullptr; edge = edge->next, ++contacts)
            count += (edge->contact->m_flags & b2Contact::e_filterFlag) != 0 ? 1 : 0;
        EXPECT_GT(contacts, 0) << gameObject.GetName();
        return count;
    };
    ASSERT_EQ(0, flagged(*onLayer));
    ASSERT_EQ(0, flagged(*elsewhere));
    // The ground's layer names no body: only the body on layer 3 has its contacts filtered again.
    m_Manager->IgnoreLayerCollision(3, 5, true);
    EXPECT_TRUE(m_Manager->GetIgnoreLayerCollision(5, 3));
    EXPECT_EQ(1, flagged(*onLayer));
    EXPECT_EQ(0, flagged(*elsewhere));
    m_Manager->SetLayerCollisionMask(4, 0);
    EXPECT_EQ(0u, m_Manager->GetLayerCollisionMask(4));
    EXPECT_EQ(0, flagged(*elsewhere));
}

TEST_F(PhysicsManager2DTest, TheInterfaceFindsCollidersBodiesAndTheirGameObjects)
{
    GameObject* parent = MakeAt("Parent", Vector3f(0, 0, 0), "Rigidbody2D");
    GameObject* child = MakeAt("Child", Vector3f(1, 0, 0), "CircleCollider2D");
    GameObject* bare = MakeAt("Bare", Vector3f(5, 0, 0));
    GameObject* alone = MakeAt("Alone", Vector3f(9, 0, 0), "BoxCollider2D");
    Parent(*child, *parent);
    Collider2D* circle = ComponentOf<Collider2D>(*child, g_Collider2DClassRecord);
    Collider2D* box = ComponentOf<Collider2D>(*alone, g_Collider2DClassRecord);
    Rigidbody2D* body = ComponentOf<Rigidbody2D>(*parent, g_Rigidbody2DClassRecord);

    RaycastHit2D hit = {};
    EXPECT_EQ(nullptr, m_Manager->GetHitGameObject(hit));
    hit.collider = circle;
    EXPECT_EQ(parent, m_Manager->GetHitGameObject(hit));
    hit.collider = box;
    EXPECT_EQ(alone, m_Manager->GetHitGameObject(hit));

    // Ids of objects that are not loaded and of game objects without a collider are skipped.
    const int32_t ids[] = {child->GetInstanceID(), 123456789, bare->GetInstanceID(), alone->GetInstanceID()};
    Collider2D* found[4] = {};
    ASSERT_EQ(2, m_Manager->GetCollidersFromInstanceIDs(ids, 4, found));
    EXPECT_EQ(circle, found[0]);
    EXPECT_EQ(box, found[1]);

    EXPECT_FALSE(m_Manager->IsRigidbodyKinematic(*body));
    body->SetBodyType(kBodyTypeKinematic, false);
    EXPECT_TRUE(m_Manager->IsRigidbodyKinematic(*body));
    body->GetBody()->m_linearVelocity = b2Vec2(2, -1);
    EXPECT_EQ(Vector2f(2, -1), m_Manager->GetRigidbodyVelocity(*body));
}
} // namespace

