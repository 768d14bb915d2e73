// Rigid bodies and colliders over the real 2D solver: the body's defaults, pose and type mapping,
// the stored form with its upgrades, the depth lists, bodies and fixtures refused inside a step, the
// collider's body choice, its matrix and the rebuild rules, materials and density, and the box,
// circle and capsule shapes with their limits.

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/Solver/Collision/b2CapsuleShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2CircleShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2PolygonShape.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2WorldCallbacks.h"
#include "Runtime/Physics2D/Testing/Physics2DWorldTest.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Sprites/Polygon2D.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
class Collider2DTest : public Physics2DWorldTest
{
protected:
    static const b2PolygonShape& PolygonOf(const Collider2D& collider)
    {
        return *static_cast<const b2PolygonShape*>(collider.GetFixtures().front()->GetShape());
    }
    // The polygon's corners as a sorted list, for comparisons that do not depend on the hull's order.
    static std::vector<std::pair<float, float>> CornersOf(const Collider2D& collider)
    {
        const b2PolygonShape& polygon = PolygonOf(collider);
        std::vector<std::pair<float, float>> corners;
        for (int32_t i = 0; i < polygon.m_count; ++i)
            corners.emplace_back(polygon.m_vertices[i].x, polygon.m_vertices[i].y);
        std::sort(corners.begin(), corners.end());
        return corners;
    }
    static void ExpectCorners(const Collider2D& collider, float hx, float hy, float cx = 0, float cy = 0)
    {
        const std::vector<std::pair<float, float>> corners = CornersOf(collider);
        ASSERT_EQ(4u, corners.size());
        const std::pair<float, float> expected[4] = {
            {cx - hx, cy - hy}, {cx - hx, cy + hy}, {cx + hx, cy - hy}, {cx + hx, cy + hy}};
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(expected[i].first, corners[static_cast<size_t>(i)].first, 1e-5f) << i;
            EXPECT_NEAR(expected[i].second, corners[static_cast<size_t>(i)].second, 1e-5f) << i;
        }
    }
};

// ---- Rigidbody2D ------------------------------------------------------------------------------------

TEST_F(Collider2DTest, ANewBodyTakesTheDefaultsAndTheTransformsPlanePose)
{
    GameObject* gameObject = Make("Body");
    TransformOf(*gameObject)->SetPosition(Vector3f(2, -3, 7));
    const float half = 15.0f * 0.017453292f;
    TransformOf(*gameObject)->SetRotation(Quaternionf(0, 0, sinf(half), cosf(half)));
    Rigidbody2D* body = static_cast<Rigidbody2D*>(AddComponentByName(*gameObject, "Rigidbody2D", nullptr));
    ASSERT_NE(nullptr, body);
    EXPECT_EQ(0.05f, body->GetAngularDrag());
    EXPECT_EQ(kSleepModeStartAwake, body->GetSleepMode());
    EXPECT_TRUE(body->GetSimulated());
    EXPECT_EQ(kBodyTypeDynamic, body->GetBodyType());
    ASSERT_NE(nullptr, body->GetBody());
    EXPECT_EQ(b2_dynamicBody, body->GetBody()->GetType());
    EXPECT_EQ(2.0f, body->GetBody()->GetPosition().x);
    EXPECT_EQ(-3.0f, body->GetBody()->GetPosition().y);
    EXPECT_NEAR(2.0f * half, body->GetBody()->GetAngle(), 1e-6f);
    EXPECT_EQ(body, body->GetBody()->GetUserData());
    EXPECT_EQ(body, m_Manager->GetFirstRigidbodyAtDepth(0));
    EXPECT_TRUE(body->GetBody()->IsAwake());
    EXPECT_TRUE(body->GetBody()->IsSleepingAllowed());
}

TEST_F(Collider2DTest, BodyTypesMapToSolverTypesAndStaticBodiesStartAsleep)
{
    struct Case
    {
        int32_t type;
        b2BodyType solver;
    };
    const Case cases[] = {{kBodyTypeDynamic, b2_dynamicBody}, {kBodyTypeKinematic, b2_kinematicBody},
                          {kBodyTypeStatic, b2_staticBody}, {5, b2_staticBody}, {-1, b2_staticBody}};
    for (const Case& c : cases)
    {
        Rigidbody2D* body = ComponentOf<Rigidbody2D>(*Make("Typed", "Rigidbody2D"), g_Rigidbody2DClassRecord);
        body->SetBodyType(c.type, false);
        // The stored value stands, out of range included, until the consistency check.
        EXPECT_EQ(c.type, body->GetBodyType());
        ASSERT_NE(nullptr, body->GetBody());
        EXPECT_EQ(c.solver, body->GetBody()->GetType()) << c.type;
    }

    // A static body made from scratch sleeps whatever its sleeping mode asks.
    GameObject* inactive = Make("Static");
    inactive->SetActive(false);
    Rigidbody2D* body = static_cast<Rigidbody2D*>(AddComponentByName(*inactive, "Rigidbody2D", nullptr));
    body->SetBodyType(kBodyTypeStatic, false);
    body->SetSleepMode(kSleepModeNeverSleep);
    EXPECT_EQ(nullptr, body->GetBody());
    inactive->SetActive(true);
    ASSERT_NE(nullptr, body->GetBody());
    EXPECT_FALSE(body->GetBody()->IsAwake());
}

TEST_F(Collider2DTest, TheConsistencyCheckComparesEnumerationsUnsigned)
{
    Rigidbody2D* body = ComponentOf<Rigidbody2D>(*Make("Checked", "Rigidbody2D"), g_Rigidbody2DClassRecord);
    struct Case
    {
        int32_t interpolate, sleeping, detection, type;
        int32_t expectInterpolate, expectSleeping, expectDetection, expectType;
    };
    const Case cases[] = {
        {3, 7, 2, 3, 0, 1, 0, 0},
        {-1, -1, -1, -1, 0, 1, 0, 0},
        {2, 2, 1, 2, 2, 2, 1, 2},
    };
    for (const Case& c : cases)
    {
        body->SetInterpolation(c.interpolate);
        body->SetSleepMode(c.sleeping);
        body->SetCollisionDetectionMode(c.detection);
        body->SetBodyType(c.type, false);
        body->CheckConsistency();
        EXPECT_EQ(c.expectInterpolate, body->GetInterpolation()) << c.interpolate;
        EXPECT_EQ(c.expectSleeping, body->GetSleepMode()) << c.sleeping;
        EXPECT_EQ(c.expectDetection, body->GetCollisionDetectionMode()) << c.detection;
        EXPECT_EQ(c.expectType, body->GetBodyType()) << c.type;
    }
    // A negative gravity scale is a body that falls upwards, not one out of range.
    body->SetGravityScale(-3.0f);
    body->CheckConsistency();
    EXPECT_EQ(-3.0f, body->GetGravityScale());
}

struct StoredRigidbody2DOld
{
    int32_t version;
    bool m_FixedAngle;
    bool m_IsKinematic;
    static const char* GetTypeName() { return "Rigidbody2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(m_FixedAngle, "m_FixedAngle");
        transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    }
};
struct CheckedRigidbodyRead
{
    Rigidbody2D* body;
    static const char* GetTypeName() { return "Rigidbody2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        body->Transfer(transfer);
    }
};

TEST_F(Collider2DTest, OlderStoredBodiesUpgradeFixedAngleAndIsKinematic)
{
    struct Case
    {
        int32_t version;
        bool fixedAngle;
        bool isKinematic;
        int32_t constraints;
        int32_t type;
    };
    // Version 2 no longer stored the fixed angle; version 4 neither.
    const Case cases[] = {
        {1, true, true, kConstraintFreezeRotation, kBodyTypeKinematic},
        {1, false, false, 0, kBodyTypeDynamic},
        {2, true, true, 0, kBodyTypeKinematic},
        {3, false, false, 0, kBodyTypeDynamic},
        {4, true, true, 0, kBodyTypeStatic},
    };
    for (const Case& c : cases)
    {
        GameObject* inactive = Make("Stored");
        inactive->SetActive(false);
        Rigidbody2D* body = static_cast<Rigidbody2D*>(AddComponentByName(*inactive, "Rigidbody2D", nullptr));
        body->SetBodyType(kBodyTypeStatic, false);
        StoredRigidbody2DOld stored{c.version, c.fixedAngle, c.isKinematic};
        CheckedRigidbodyRead target{body};
        ASSERT_TRUE(SafeReadStored(target, StoreLikeAFile(stored)));
        EXPECT_EQ(c.constraints, body->GetConstraints()) << c.version;
        EXPECT_EQ(c.type, body->GetBodyType()) << c.version;
    }
}

TEST_F(Collider2DTest, ABodyNestedSeventyDeepIsFiledInTheLastDepthList)
{
    GameObject* parent = Make("Level0");
    for (int depth = 1; depth <= 70; ++depth)
    {
        GameObject* child = Make("Level");
        Parent(*child, *parent);
        parent = child;
    }
    ASSERT_EQ(70, TransformOf(*parent)->GetDepth());
    Rigidbody2D* deep = static_cast<Rigidbody2D*>(AddComponentByName(*parent, "Rigidbody2D", nullptr));
    ASSERT_NE(nullptr, deep->GetBody());
    EXPECT_EQ(deep, m_Manager->GetFirstRigidbodyAtDepth(63));
    for (int depth = 0; depth < 63; ++depth)
        EXPECT_EQ(nullptr, m_Manager->GetFirstRigidbodyAtDepth(depth)) << depth;
    DestroyObjectWithRules(deep, true);
    EXPECT_EQ(nullptr, m_Manager->GetFirstRigidbodyAtDepth(63));
}

// Adds a Rigidbody2D and re-creates a collider from inside the step, where the world is locked.
class LockedStepProbe : public b2ContactListener
{
public:
    void BeginContact(b2Contact*) override
    {
        if (added != nullptr || target == nullptr)
            return;
        locked = GetPhysics2DWorld()->IsLocked();
        added = static_cast<Rigidbody2D*>(AddComponentByName(*target, "Rigidbody2D", nullptr));
        if (collider != nullptr)
            collider->RecreateCollider(true, nullptr);
    }
    GameObject* target = nullptr;
    Collider2D* collider = nullptr;
    Rigidbody2D* added = nullptr;
    bool locked = false;
};

TEST_F(Collider2DTest, InsideALockedStepNoBodyAndNoEmptyFixtureEntryIsMade)
{
    GameObject* ground = MakeAt("Ground", Vector3f(0, 0, 0), "BoxCollider2D");
    GameObject* falling = MakeAt("Falling", Vector3f(0, 0.9f, 0), "Rigidbody2D", "BoxCollider2D");
    GameObject* bystander = MakeAt("Bystander", Vector3f(20, 0, 0), "CircleCollider2D");
    (void)ground;
    (void)falling;
    LockedStepProbe probe;
    probe.target = bystander;
    probe.collider = ComponentOf<Collider2D>(*bystander, g_Collider2DClassRecord);
    ASSERT_EQ(1, probe.collider->GetShapeCount());
    GetPhysics2DWorld()->SetContactListener(&probe);
    m_Manager->SimulateStep(0.02f);
    GetPhysics2DWorld()->SetContactListener(nullptr);
    ASSERT_NE(nullptr, probe.added);
    EXPECT_TRUE(probe.locked);
    EXPECT_EQ(nullptr, probe.added->GetBody());
    // The fixtures went and none could be made: the list is empty, not a list of nothing.
    EXPECT_EQ(0, probe.collider->GetShapeCount());
    EXPECT_EQ(nullptr, probe.collider->GetBody());
    probe.collider->RecreateCollider(true, nullptr);
    EXPECT_EQ(1, probe.collider->GetShapeCount());
}

// ---- Collider2D ---------------------------------------------------------------------------------------

TEST_F(Collider2DTest, CollidersAttachToTheNearestActiveBodyElseTheGroundBody)
{
    GameObject* grand = MakeAt("Grand", Vector3f(1, 0, 0), "Rigidbody2D");
    GameObject* parent = MakeAt("Parent", Vector3f(1, 0, 0), "Rigidbody2D");
    GameObject* child = MakeAt("Child", Vector3f(4, 2, 0));
    Parent(*parent, *grand);
    Parent(*child, *parent);
    Rigidbody2D* grandBody = ComponentOf<Rigidbody2D>(*grand, g_Rigidbody2DClassRecord);
    Rigidbody2D* parentBody = ComponentOf<Rigidbody2D>(*parent, g_Rigidbody2DClassRecord);
    BoxCollider2D* box = static_cast<BoxCollider2D*>(AddComponentByName(*child, "BoxCollider2D", nullptr));
    ASSERT_EQ(1, box->GetShapeCount());
    EXPECT_EQ(parentBody->GetBody(), box->GetBody());
    // The box sits 3 units right and 2 up of its body.
    ExpectCorners(*box, 0.5f, 0.5f, 3, 2);
    EXPECT_EQ(parentBody, box->FindAttachedRigidbody(false));

    // Its body gone, it moves to the next one up, then to the ground body.
    parentBody->Deactivate(1);
    EXPECT_EQ(grandBody->GetBody(), box->GetBody());
    ExpectCorners(*box, 0.5f, 0.5f, 3, 2);
    grandBody->Deactivate(1);
    EXPECT_EQ(GetPhysics2DGroundBody(), box->GetBody());
    ExpectCorners(*box, 0.5f, 0.5f, 4, 2);
    EXPECT_EQ(Vector3f(1, 1, 1), box->GetStoredBodyScale());
    const Matrix4x4f localToWorld = TransformOf(*child)->GetLocalToWorldMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(localToWorld[i], box->GetStoredColliderToBodyMatrix()[i]) << i;
}

TEST_F(Collider2DTest, AnInactiveParentsBodyIsSkipped)
{
    GameObject* grand = MakeAt("Grand", Vector3f(0, 0, 0), "Rigidbody2D");
    GameObject* parent = MakeAt("Parent", Vector3f(0, 0, 0));
    GameObject* child = MakeAt("Child", Vector3f(0, 0, 0), "CircleCollider2D");
    Parent(*parent, *grand);
    Parent(*child, *parent);
    Collider2D* circle = ComponentOf<Collider2D>(*child, g_Collider2DClassRecord);
    // A Rigidbody2D on an inactive game object has no body; a child made active beneath it falls
    // through to the next body up.
    GameObject* inactiveHolder = MakeAt("Holder", Vector3f(0, 0, 0), "Rigidbody2D");
    Parent(*inactiveHolder, *grand);
    Rigidbody2D* holderBody = ComponentOf<Rigidbody2D>(*inactiveHolder, g_Rigidbody2DClassRecord);
    b2Body* body = nullptr;
    Matrix4x4f matrix;
    circle->FindBodyAndPose(nullptr, body, matrix);
    EXPECT_EQ(ComponentOf<Rigidbody2D>(*grand, g_Rigidbody2DClassRecord)->GetBody(), body);
    circle->FindBodyAndPose(ComponentOf<Rigidbody2D>(*grand, g_Rigidbody2DClassRecord), body, matrix);
    EXPECT_EQ(GetPhysics2DGroundBody(), body);
    inactiveHolder->SetActive(false);
    EXPECT_EQ(nullptr, holderBody->GetBody());
    Parent(*child, *inactiveHolder);
    Parent(*child, *grand);
    EXPECT_EQ(ComponentOf<Rigidbody2D>(*grand, g_Rigidbody2DClassRecord)->GetBody(), circle->GetBody());
}

TEST_F(Collider2DTest, OnlyMovesRelativeToTheBodyRebuildTheFixtures)
{
    GameObject* bodyObject = MakeAt("Body", Vector3f(0, 0, 0), "Rigidbody2D", "BoxCollider2D");
    GameObject* childObject = MakeAt("Child", Vector3f(2, 0, 0), "BoxCollider2D");
    Parent(*childObject, *bodyObject);
    BoxCollider2D* own = ComponentOf<BoxCollider2D>(*bodyObject, g_BoxCollider2DClassRecord);
    BoxCollider2D* child = ComponentOf<BoxCollider2D>(*childObject, g_BoxCollider2DClassRecord);
    ExpectCorners(*child, 0.5f, 0.5f, 2, 0);
    b2Fixture* ownFixture = own->GetFixtures().front();
    // The body's own collider moves rigidly with it: its matrix, and so its fixture, stays.
    TransformOf(*bodyObject)->SetPosition(Vector3f(5, 1, 0));
    EXPECT_EQ(ownFixture, own->GetFixtures().front());
    ExpectCorners(*own, 0.5f, 0.5f);
    ExpectCorners(*child, 0.5f, 0.5f, 2, 0);
    // A child moved against its body is rebuilt where it now sits.
    TransformOf(*childObject)->SetLocalPosition(Vector3f(0, 3, 0));
    ExpectCorners(*child, 0.5f, 0.5f, 0, 3);
}

TEST_F(Collider2DTest, OffsetChangesWithinTheToleranceChangeNothing)
{
    BoxCollider2D* box = ComponentOf<BoxCollider2D>(*Make("Offset", "BoxCollider2D"), g_BoxCollider2DClassRecord);
    box->SetOffset(Vector2f(1, 0));
    ExpectCorners(*box, 0.5f, 0.5f, 1, 0);
    box->SetOffset(Vector2f(1.000009f, 0));
    EXPECT_EQ(1.0f, box->GetOffset().x);
    ExpectCorners(*box, 0.5f, 0.5f, 1, 0);
    box->SetOffset(Vector2f(1.00002f, 0));
    EXPECT_EQ(1.00002f, box->GetOffset().x);

    // Non-finite stored offsets and sizes are repaired by the check.
    box->SetOffset(Vector2f(NAN, 0));
    box->CheckConsistency();
    EXPECT_EQ(Vector2f(0, 0), box->GetOffset());
}

struct StoredAutoMass
{
    bool m_UseAutoMass = true;
    static const char* GetTypeName() { return "Rigidbody2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(4);
        transfer.Transfer(m_UseAutoMass, "m_UseAutoMass");
    }
};

TEST_F(Collider2DTest, DensityIsSetOnlyOnDynamicAutoMassBodies)
{
    GameObject* gameObject = Make("Dense", "Rigidbody2D", "CircleCollider2D");
    Rigidbody2D* body = ComponentOf<Rigidbody2D>(*gameObject, g_Rigidbody2DClassRecord);
    Collider2D* circle = ComponentOf<Collider2D>(*gameObject, g_Collider2DClassRecord);
    const char* const warning =
        "Density cannot be set on the collider unless it is attached to a dynamic rigid-body that is using auto-mass.";
    {
        LogCapture log;
        circle->SetDensity(3);
        EXPECT_EQ(1, log.Count(warning));
        EXPECT_EQ(1.0f, circle->GetDensity());
    }
    // Auto mass is a mass setting; the stored form carries it.
    StoredAutoMass stored;
    CheckedRigidbodyRead target{body};
    ASSERT_TRUE(SafeReadStored(target, StoreLikeAFile(stored)));
    ASSERT_TRUE(body->GetUseAutoMass());
    struct Case
    {
        float value;
        float expected;
    };
    for (const Case& c : {Case{-3, 0}, Case{5e6f, 1e6f}, Case{2, 2}})
    {
        LogCapture log;
        circle->SetDensity(c.value);
        EXPECT_EQ(0, log.Count(warning));
        EXPECT_EQ(c.expected, circle->GetDensity());
        EXPECT_EQ(c.expected, circle->GetFixtures().front()->m_density);
    }
    // The mass follows the density: pi r^2 at density 2.
    EXPECT_NEAR(2.0f * 3.1415927f * 0.25f, body->GetMass(), 1e-4f);
    body->SetBodyType(kBodyTypeKinematic, false);
    LogCapture log;
    circle->SetDensity(4);
    EXPECT_EQ(1, log.Count(warning));
    EXPECT_EQ(2.0f, circle->GetDensity());
}

TEST_F(Collider2DTest, MaterialsComeFromTheColliderTheBodyTheSettingsOrTheDefaults)
{
    GameObject* gameObject = Make("Surface", "Rigidbody2D", "BoxCollider2D");
    Rigidbody2D* body = ComponentOf<Rigidbody2D>(*gameObject, g_Rigidbody2DClassRecord);
    Collider2D* box = ComponentOf<Collider2D>(*gameObject, g_Collider2DClassRecord);
    EXPECT_EQ(0.4f, box->GetFriction());
    EXPECT_EQ(0.0f, box->GetBounciness());
    auto makeMaterial = [](float friction, float bounciness) {
        PhysicsMaterial2D* material = static_cast<PhysicsMaterial2D*>(
            Object::CreateByFactory(&g_PhysicsMaterial2DClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        material->ResetToDefaults();
        material->SetFriction(friction);
        material->SetBounciness(bounciness);
        return material;
    };
    PhysicsMaterial2D* defaults = makeMaterial(0.1f, 0.2f);
    PhysicsMaterial2D* bodyMaterial = makeMaterial(0.3f, 0.4f);
    PhysicsMaterial2D* own = makeMaterial(0.5f, 0.6f);

    m_Settings->SetDefaultMaterialInstanceID(defaults->GetInstanceID());
    box->UpdateMaterial();
    EXPECT_EQ(0.1f, box->GetFriction());
    body->SetSharedMaterial(bodyMaterial->GetInstanceID());
    EXPECT_EQ(0.3f, box->GetFriction());
    EXPECT_EQ(0.4f, box->GetBounciness());
    box->SetSharedMaterial(own->GetInstanceID());
    EXPECT_EQ(0.5f, box->GetFriction());
    // The fixture keeps its value until the material is applied again.
    own->SetFriction(0.9f);
    EXPECT_EQ(0.5f, box->GetFriction());
    box->UpdateMaterial();
    EXPECT_EQ(0.9f, box->GetFriction());
    EXPECT_EQ(0.6f, box->GetBounciness());

    box->SetSharedMaterial(0);
    body->SetSharedMaterial(0);
    m_Settings->SetDefaultMaterialInstanceID(0);
    DestroyObjectNow(defaults);
    DestroyObjectNow(bodyMaterial);
    DestroyObjectNow(own);
}

// ---- Box, circle, capsule ------------------------------------------------------------------------------

TEST_F(Collider2DTest, TheBoxFollowsScaleRelativeToItsBodyAndCollapsesToAnErrorState)
{
    GameObject* bodyObject = MakeAt("Body", Vector3f(0, 0, 0), "Rigidbody2D");
    GameObject* boxObject = MakeAt("Box", Vector3f(0, 0, 0));
    Parent(*boxObject, *bodyObject);
    TransformOf(*boxObject)->SetLocalScale(Vector3f(2, 0.5f, 1));
    BoxCollider2D* box = static_cast<BoxCollider2D*>(AddComponentByName(*boxObject, "BoxCollider2D", nullptr));
    ExpectCorners(*box, 1.0f, 0.25f);
    EXPECT_EQ(b2GetSkinRadius(), PolygonOf(*box).m_radius);
    EXPECT_EQ(kCollider2DNoError, box->GetErrorState());

    TransformOf(*boxObject)->SetLocalScale(Vector3f(2, 0, 1));
    EXPECT_EQ(kCollider2DNoShape, box->GetErrorState());
    EXPECT_EQ(0, box->GetShapeCount());

    TransformOf(*boxObject)->SetLocalScale(Vector3f(1, 1, 1));
    box->SetSize(Vector2f(0, -5));
    EXPECT_EQ(Vector2f(0.0001f, 0.0001f), box->GetSize());
    // Too thin for the solver's polygon: no shape, no fixture.
    EXPECT_EQ(kCollider2DNoShape, box->GetErrorState());
    EXPECT_EQ(0, box->GetShapeCount());
    box->SetSize(Vector2f(NAN, 3));
    EXPECT_EQ(Vector2f(0.0001f, 3), box->GetSize());
    box->SetSize(Vector2f(2, 3));
    EXPECT_EQ(1, box->GetShapeCount());
    EXPECT_EQ(kCollider2DNoError, box->GetErrorState());
    ExpectCorners(*box, 1.0f, 1.5f);
}

TEST_F(Collider2DTest, TheBoxFitsAPolygonAndIgnoresOneWithoutPoints)
{
    BoxCollider2D* box = ComponentOf<BoxCollider2D>(*Make("Fitted", "BoxCollider2D"), g_BoxCollider2DClassRecord);
    Polygon2D polygon;
    const Vector2f points[] = {{1, 1}, {4, 1}, {4, 2}, {2, 3}};
    polygon.SetPoints(points, 4);
    box->ApplyPolygon2D(polygon);
    EXPECT_EQ(Vector2f(2.5f, 2), box->GetOffset());
    EXPECT_EQ(Vector2f(3, 2), box->GetSize());
    ExpectCorners(*box, 1.5f, 1.0f, 2.5f, 2);

    Polygon2D empty;
    empty.SetPathCount(0);
    box->ApplyPolygon2D(empty);
    EXPECT_EQ(Vector2f(2.5f, 2), box->GetOffset());
    EXPECT_EQ(Vector2f(3, 2), box->GetSize());
}

// A renderer whose local box is whatever the test sets.
class LocalBoxRenderer : public Renderer
{
public:
    LocalBoxRenderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(label, mode, kRendererTypeMesh) {}
    void UpdateLocalAABB() override { m_RendererData.localAABB = localBox; }
    AABB localBox = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
};

TEST_F(Collider2DTest, CollidersAddedByCodeFitThemselvesToTheRenderersLocalBox)
{
    struct Case
    {
        const char* kind;
        // An empty box leaves the defaults.
        Vector3f extent;
        Vector2f size;
        float radius;
        Vector2f offset;
    };
    const Case cases[] = {
        {"BoxCollider2D", Vector3f(1.5f, 0.75f, 2), Vector2f(3, 1.5f), 0, Vector2f(0.25f, -0.5f)},
        {"CapsuleCollider2D", Vector3f(1.5f, 0.75f, 2), Vector2f(3, 1.5f), 0, Vector2f(0.25f, -0.5f)},
        {"CircleCollider2D", Vector3f(0.75f, 1.25f, 9), Vector2f(0, 0), 1.25f, Vector2f(0.25f, -0.5f)},
        // The circle's clamp: the larger planar extent below the least radius.
        {"CircleCollider2D", Vector3f(0.00001f, 0, 3), Vector2f(0, 0), 0.0001f, Vector2f(0.25f, -0.5f)},
        {"BoxCollider2D", Vector3f(0, 0, 0), Vector2f(1, 1), 0, Vector2f(0, 0)},
        {"CapsuleCollider2D", Vector3f(0, 0, 0), Vector2f(0.5f, 1), 0, Vector2f(0, 0)},
        {"CircleCollider2D", Vector3f(0, 0, 0), Vector2f(0, 0), 0.5f, Vector2f(0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.kind << " extent " << c.extent.x << ", " << c.extent.y);
        // The box is in the game object's own space: its position does not enter the offset.
        GameObject* gameObject = MakeAt("Drawn", Vector3f(4, 5, 0));
        LocalBoxRenderer* renderer = TransformTestFixtures::NewObject<LocalBoxRenderer>();
        renderer->localBox = AABB(Vector3f(0.25f, -0.5f, 7), c.extent);
        gameObject->AddComponentInternal(*renderer);
        Collider2D* collider = static_cast<Collider2D*>(AddComponentByName(*gameObject, c.kind, nullptr));
        ASSERT_NE(nullptr, collider);
        EXPECT_EQ(c.offset, collider->GetOffset());
        if (collider->IsDerivedFrom(g_CircleCollider2DClassRecord))
        {
            EXPECT_EQ(c.radius, static_cast<CircleCollider2D*>(collider)->GetRadius());
            ASSERT_EQ(1, collider->GetShapeCount());
            EXPECT_EQ(c.radius, collider->GetFixtures().front()->GetShape()->m_radius);
        }
        else if (collider->IsDerivedFrom(g_BoxCollider2DClassRecord))
        {
            EXPECT_EQ(c.size, static_cast<BoxCollider2D*>(collider)->GetSize());
            // Built after the reset, with the fitted values, around the ground body's origin.
            ExpectCorners(*collider, c.size.x / 2, c.size.y / 2, 4 + c.offset.x, 5 + c.offset.y);
        }
        else
        {
            EXPECT_EQ(c.size, static_cast<CapsuleCollider2D*>(collider)->GetSize());
        }
    }
}

TEST_F(Collider2DTest, TheCircleRadiusFollowsTheLossyScale)
{
    GameObject* gameObject = Make("Round");
    TransformOf(*gameObject)->SetLocalScale(Vector3f(3, -1, 1));
    CircleCollider2D* circle = static_cast<CircleCollider2D*>(AddComponentByName(*gameObject, "CircleCollider2D", nullptr));
    ASSERT_EQ(1, circle->GetShapeCount());
    const b2Shape* shape = circle->GetFixtures().front()->GetShape();
    EXPECT_EQ(b2Shape::e_circle, shape->GetType());
    EXPECT_EQ(1.5f, shape->m_radius);

    b2Fixture* before = circle->GetFixtures().front();
    circle->SetRadius(0.5000005f);
    EXPECT_EQ(0.5f, circle->GetRadius());
    EXPECT_EQ(before, circle->GetFixtures().front());

    // A disabled circle stores the radius and builds nothing.
    circle->SetEnabled(false);
    EXPECT_EQ(0, circle->GetShapeCount());
    circle->SetRadius(2e6f);
    EXPECT_EQ(1e6f, circle->GetRadius());
    EXPECT_EQ(0, circle->GetShapeCount());
}

TEST_F(Collider2DTest, CapsulesBuildTheirCentresAndRefuseThinOnes)
{
    CapsuleCollider2D* capsule =
        ComponentOf<CapsuleCollider2D>(*Make("Capsule", "CapsuleCollider2D"), g_CapsuleCollider2DClassRecord);
    struct Case
    {
        Vector2f size;
        int32_t direction;
        float radius;
        b2Vec2 first, second;
    };
    const Case cases[] = {
        {{1, 1}, 0, 0.5f, {0, -0.00005f}, {0, 0.00005f}},
        {{1, 3}, 0, 0.5f, {0, -1}, {0, 1}},
        {{3, 1}, 1, 0.5f, {-1, 0}, {1, 0}},
        // Any direction other than 0 builds horizontally.
        {{3, 1}, 7, 0.5f, {-1, 0}, {1, 0}},
    };
    for (const Case& c : cases)
    {
        capsule->SetSize(c.size);
        capsule->SetDirection(c.direction);
        EXPECT_EQ(c.direction, capsule->GetDirection());
        ASSERT_EQ(1, capsule->GetShapeCount());
        const b2CapsuleShape& shape = *static_cast<const b2CapsuleShape*>(capsule->GetFixtures().front()->GetShape());
        EXPECT_EQ(c.radius, shape.m_radius);
        EXPECT_NEAR(c.first.x, shape.m_vertex1.x, 1e-6f);
        EXPECT_NEAR(c.first.y, shape.m_vertex1.y, 1e-6f);
        EXPECT_NEAR(c.second.x, shape.m_vertex2.x, 1e-6f);
        EXPECT_NEAR(c.second.y, shape.m_vertex2.y, 1e-6f);
    }
    capsule->CheckConsistency();
    EXPECT_EQ(0, capsule->GetDirection());

    capsule->SetSize(Vector2f(0.004f, 2));
    EXPECT_EQ(kCollider2DNoShape, capsule->GetErrorState());
    EXPECT_EQ(0, capsule->GetShapeCount());
}

struct StoredBoxV1
{
    Vector2f m_Center = Vector2f(2, 3);
    Vector2f m_Size = Vector2f(4, 5);
    static const char* GetTypeName() { return "BoxCollider2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_Center, "m_Center");
        transfer.Transfer(m_Size, "m_Size");
    }
};
struct CheckedBoxRead
{
    BoxCollider2D* box;
    static const char* GetTypeName() { return "BoxCollider2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        box->Transfer(transfer);
    }
};

TEST_F(Collider2DTest, AVersion1BoxReadsItsCentreAsTheOffset)
{
    GameObject* inactive = Make("Stored");
    inactive->SetActive(false);
    BoxCollider2D* box = static_cast<BoxCollider2D*>(AddComponentByName(*inactive, "BoxCollider2D", nullptr));
    StoredBoxV1 stored;
    CheckedBoxRead target{box};
    ASSERT_TRUE(SafeReadStored(target, StoreLikeAFile(stored)));
    EXPECT_EQ(Vector2f(2, 3), box->GetOffset());
    EXPECT_EQ(Vector2f(4, 5), box->GetSize());
    stored.m_Center = Vector2f(INFINITY, 1);
    ASSERT_TRUE(SafeReadStored(target, StoreLikeAFile(stored)));
    EXPECT_EQ(Vector2f(0, 0), box->GetOffset());
}

// The solver holds at most eight corners and needs three: a regular polygon away from the origin is
// refused with two corners and with nine, and taken at both limits.
TEST(SolverPolygon, TakesThreeToEightCornersAndRefusesTwoAndNine)
{
    for (int32_t count = 2; count <= 9; ++count)
    {
        std::vector<Vector2f> corners;
        for (int32_t i = 0; i < count; ++i)
        {
            const float angle = 6.2831853f * static_cast<float>(i) / static_cast<float>(count);
            corners.emplace_back(5.0f + 2.0f * cosf(angle), -3.0f + 2.0f * sinf(angle));
        }
        EXPECT_EQ(count >= 3 && count <= 8, IsValidSolverPolygon(corners.data(), count)) << count;
    }
}
} // namespace
