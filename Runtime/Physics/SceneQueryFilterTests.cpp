// Scene queries over the real kit: the shape filter's rules case by case, the box overlap over a
// small scene of static, trigger, masked and dynamic colliders, and the closest-hit raycast that
// the camera's mouse events use. The physics classes are registered by the collider tests of this
// program.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsFilter.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SceneQueryFilter.h"
#include "Runtime/Physics/Testing/PhysicsWorldTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace SceneQueryFilterTesting
{
Collider* ColliderOf(GameObject& gameObject)
{
    return static_cast<Collider*>(gameObject.FindComponentOfType(g_ColliderClassRecord));
}

class SceneQueryTest : public PhysicsWorldTest
{
protected:
    void TearDown() override
    {
        PhysicsWorldTest::TearDown();
        // The module's clean-up takes the query interface away with the scene.
        EXPECT_EQ(nullptr, GetPhysicsQueryInterface());
    }

    // A unit box collider at a position on a layer; a trigger when asked, on a rigid body when asked.
    GameObject* Box(const char* name, const Vector3f& position, int32_t layer, bool trigger = false, bool body = false)
    {
        GameObject* gameObject = Keep(CreateGameObjectWithComponents(
            name, "Transform", body ? "Rigidbody" : "BoxCollider", body ? "BoxCollider" : nullptr, nullptr));
        gameObject->SetLayer(layer);
        TransformOf(*gameObject)->SetPosition(position);
        Collider* collider = ColliderOf(*gameObject);
        collider->RefreshLayerFilter();
        if (trigger)
            collider->SetIsTrigger(true);
        return gameObject;
    }
};

TEST_F(SceneQueryTest, TheFilterAppliesMaskTriggersIgnoredActorAndIgnoreLists)
{
    GameObject* plain = Box("Plain", Vector3f(0, 0, 0), 5);
    GameObject* trigger = Box("Trigger", Vector3f(3, 0, 0), 5, true);
    GameObject* other = Box("Other", Vector3f(6, 0, 0), 0);
    Collider* plainCollider = ColliderOf(*plain);
    Collider* triggerCollider = ColliderOf(*trigger);
    Collider* otherCollider = ColliderOf(*other);
    // The other collider ignores the plain one; queries made for it skip it.
    otherCollider->SetIgnoring(*plainCollider, true);

    struct Case
    {
        const char* what;
        Collider* shapeOf;
        uint32_t mask;
        bool hitTriggers;
        bool ignorePlainActor;
        uint32_t queryIdentity;
        PhysicsKit::KitQueryHitType expected;
    };
    const uint32_t all = 0xFFFFFFFFu;
    const Case cases[] = {
        {"layer bit set", plainCollider, 1u << 5, false, false, 0, PhysicsKit::kHitBlock},
        {"layer bit clear", plainCollider, all & ~(1u << 5), false, false, 0, PhysicsKit::kHitNone},
        {"mask 0", otherCollider, 0, true, false, 0, PhysicsKit::kHitNone},
        {"trigger skipped", triggerCollider, all, false, false, 0, PhysicsKit::kHitNone},
        {"trigger hit", triggerCollider, all, true, false, 0, PhysicsKit::kHitBlock},
        {"ignored actor", plainCollider, all, true, true, 0, PhysicsKit::kHitNone},
        {"another actor passes", otherCollider, all, true, true, 0, PhysicsKit::kHitBlock},
        {"ignore list", plainCollider, all, true, false, otherCollider->GetIdentity(), PhysicsKit::kHitNone},
        // The list is the querying collider's own: the plain one ignores nobody.
        {"list is one-sided", otherCollider, all, true, false, plainCollider->GetIdentity(), PhysicsKit::kHitBlock},
    };
    for (const Case& c : cases)
    {
        const PhysicsKit::KitShape* shape = c.shapeOf->GetShape();
        ASSERT_NE(nullptr, shape) << c.what;
        const PhysicsKit::KitRigidActor* ignored = c.ignorePlainActor ? plainCollider->GetShape()->getActor() : nullptr;
        SceneQueryFilter filter(PhysicsKit::kHitBlock, ignored, c.mask, c.hitTriggers);
        PhysicsKit::KitFilterData query;
        query.word1 = c.queryIdentity;
        uint16_t flags = 0;
        EXPECT_EQ(c.expected, filter.preFilter(query, shape, shape->getActor(), flags)) << c.what;
    }

    // An accepted shape is reported as what the caller asked for.
    SceneQueryFilter touch(PhysicsKit::kHitTouch, nullptr, all, true);
    uint16_t flags = 0;
    EXPECT_EQ(PhysicsKit::kHitTouch,
              touch.preFilter(PhysicsKit::KitFilterData(), plainCollider->GetShape(),
                              plainCollider->GetShape()->getActor(), flags));

    // Post-filtering drops hits at the start of a sweep, and hits with no distance at all.
    const struct
    {
        float distance;
        PhysicsKit::KitQueryHitType expected;
    } posts[] = {{0.001f, PhysicsKit::kHitTouch}, {0.0f, PhysicsKit::kHitNone}, {-1.0f, PhysicsKit::kHitNone},
                 {std::nanf(""), PhysicsKit::kHitNone}};
    for (const auto& post : posts)
    {
        PhysicsKit::KitRaycastHit hit;
        hit.distance = post.distance;
        EXPECT_EQ(post.expected, touch.postFilter(PhysicsKit::KitFilterData(), hit)) << post.distance;
    }
}

TEST_F(SceneQueryTest, TriggerModesFollowTheManagerOnlyForModeZero)
{
    const struct
    {
        int32_t mode;
        bool managerSetting;
        bool expected;
    } cases[] = {{0, true, true},   {0, false, false}, {1, true, false},
                 {2, false, true},  {7, false, false}, {7, true, true}};
    for (const auto& c : cases)
    {
        m_Manager->SetQueriesHitTriggers(c.managerSetting);
        EXPECT_EQ(c.expected, QueriesHitTriggers(static_cast<TriggerQueryMode>(c.mode))) << c.mode << c.managerSetting;
    }
}

TEST_F(SceneQueryTest, CollectShapesInBoxGathersWhatTheFilterAccepts)
{
    GameObject* a = Box("A", Vector3f(0, 0, 0), 0);
    GameObject* b = Box("B", Vector3f(3, 0, 0), 8);
    GameObject* t = Box("T", Vector3f(1.5f, 0, 0), 0, true);
    GameObject* d = Box("D", Vector3f(1.5f, 0, 1.5f), 0, false, true);
    Box("Far", Vector3f(20, 0, 0), 0);
    Collider* ca = ColliderOf(*a);
    Collider* cb = ColliderOf(*b);
    Collider* ct = ColliderOf(*t);
    Collider* cd = ColliderOf(*d);
    ASSERT_TRUE(cd->HasAttachedRigidbody());
    const AABB box(Vector3f(1.5f, 0, 0), Vector3f(2, 1, 2));

    struct Case
    {
        const char* what;
        uint32_t mask;
        bool includeDynamic;
        TriggerQueryMode mode;
        std::set<Collider*> expected;
    };
    const Case cases[] = {
        {"everything", 0xFFFFFFFFu, true, kTriggerQueryCollide, {ca, cb, ct, cd}},
        {"no triggers", 0xFFFFFFFFu, true, kTriggerQueryIgnore, {ca, cb, cd}},
        {"layer 8 masked", ~(1u << 8), true, kTriggerQueryCollide, {ca, ct, cd}},
        {"statics only", 0xFFFFFFFFu, false, kTriggerQueryCollide, {ca, cb, ct}},
        {"mask 0", 0, true, kTriggerQueryCollide, {}},
    };
    for (const Case& c : cases)
    {
        PhysicsKit::KitOverlapHit output[8];
        const uint32_t count = CollectShapesInBox(box, 8, output, c.mask, c.includeDynamic, c.mode);
        std::set<Collider*> found;
        for (uint32_t i = 0; i < count; ++i)
        {
            EXPECT_EQ(0xFFFFFFFFu, output[i].faceIndex);
            EXPECT_EQ(output[i].shape->getActor(), output[i].actor);
            found.insert(static_cast<Collider*>(output[i].shape->userData));
        }
        EXPECT_EQ(c.expected.size(), count) << c.what;
        EXPECT_EQ(c.expected, found) << c.what;
    }

    // A short buffer keeps the first found; a count of 0 writes nothing.
    PhysicsKit::KitOverlapHit two[3];
    two[2].faceIndex = 7;
    EXPECT_EQ(2u, CollectShapesInBox(box, 2, two, 0xFFFFFFFFu, true, kTriggerQueryCollide));
    EXPECT_NE(two[0].shape, two[1].shape);
    EXPECT_EQ(7u, two[2].faceIndex);
    PhysicsKit::KitOverlapHit untouched;
    untouched.faceIndex = 7;
    EXPECT_EQ(0u, CollectShapesInBox(box, 0, &untouched, 0xFFFFFFFFu, true, kTriggerQueryCollide));
    EXPECT_EQ(7u, untouched.faceIndex);
    EXPECT_EQ(nullptr, untouched.shape);

    // A collected shape's bounds: exact, grown by the margin.
    PhysicsKit::KitOverlapHit record;
    record.actor = cb->GetShape()->getActor();
    record.shape = cb->GetShape();
    const AABB bounds = ComputeShapeQueryBounds(record);
    EXPECT_FLOAT_EQ(3.0f, bounds.m_Center.x);
    EXPECT_FLOAT_EQ(0.0f, bounds.m_Center.y);
    EXPECT_FLOAT_EQ(0.5f + kShapeBoundsMargin, bounds.m_Extent.x);
    EXPECT_FLOAT_EQ(0.5f + kShapeBoundsMargin, bounds.m_Extent.z);
}

TEST_F(SceneQueryTest, CollectShapesInBoxPutsHeightFieldsLastInReverseOrder)
{
    // One static actor's shapes are met in the order they were made, which fixes discovery order.
    PhysicsKit::KitSdk* sdk = GetPhysicsSDK();
    PhysicsKit::KitScene* scene = GetPhysicsScene();
    ASSERT_NE(nullptr, sdk);
    ASSERT_NE(nullptr, scene);
    std::vector<PhysicsKit::KitHeightFieldSample> samples(9, PhysicsKit::KitHeightFieldSample{0, 0});
    PhysicsKit::KitHeightFieldDesc desc;
    desc.nbRows = 3;
    desc.nbColumns = 3;
    desc.samples = samples.data();
    PhysicsKit::KitHeightField* field = sdk->createHeightField(desc);
    ASSERT_NE(nullptr, field);
    const PhysicsKit::KitHeightFieldGeometry fieldGeometry(field, 1.0f, 1.0f, 1.0f);
    const PhysicsKit::KitBoxGeometry boxGeometry(Vector3f(0.25f, 0.25f, 0.25f));
    const uint8_t flags = PhysicsKit::kShapeSimulation | PhysicsKit::kShapeSceneQuery;
    PhysicsKit::KitMaterial& material = *GetDefaultKitMaterial();

    struct Case
    {
        const char* what;
        const char* made;      // 'S' an ordinary shape, 'H' a height field, in discovery order
        const char* expected;  // indices into made
    };
    const Case cases[] = {
        {"room to spare", "SHS", "021"},
        {"both exceed the count", "SSHH", "032"},
    };
    for (const Case& c : cases)
    {
        PhysicsKit::KitRigidStatic* actor = sdk->createRigidStatic(PhysicsKit::KitPose());
        std::vector<PhysicsKit::KitShape*> made;
        for (const char* kind = c.made; *kind != 0; ++kind)
            made.push_back(actor->createShape(*kind == 'H' ? static_cast<const PhysicsKit::KitGeometry&>(fieldGeometry)
                                                           : boxGeometry,
                                              material, flags));
        scene->addActor(*actor);
        PhysicsKit::KitOverlapHit output[3];
        const uint32_t count =
            CollectShapesInBox(AABB(Vector3f(1, 0, 1), Vector3f(2, 1, 2)), 3, output, 0xFFFFFFFFu, true, kTriggerQueryCollide);
        ASSERT_EQ(3u, count) << c.what;
        for (uint32_t i = 0; i < count; ++i)
            EXPECT_EQ(made[static_cast<size_t>(c.expected[i] - '0')], output[i].shape) << c.what << " place " << i;
        actor->release();
    }
    field->release();
}

TEST_F(SceneQueryTest, TheRaycastKeepsTheNearestAcceptedCollider)
{
    PhysicsQueryInterface* query = GetPhysicsQueryInterface();
    ASSERT_NE(nullptr, query);
    // Along +z from the origin: a trigger at 2, a box on layer 8 at 3, then two boxes at 10 and 5
    // (made farthest first), the nearer one a child of a rigid body.
    GameObject* trigger = Box("Trigger", Vector3f(0, 0, 2), 0, true);
    GameObject* masked = Box("Masked", Vector3f(0, 0, 3), 8);
    GameObject* far = Box("Far", Vector3f(0, 0, 10), 0);
    GameObject* body = Keep(CreateGameObjectWithComponents("Body", "Transform", "Rigidbody", nullptr));
    TransformOf(*body)->SetPosition(Vector3f(0, 0, 5));
    GameObject* near = Box("Near", Vector3f(0, 0, 5), 0);
    ASSERT_TRUE(TransformOf(*near)->SetParent(TransformOf(*body), KeepWorldPose));
    ASSERT_TRUE(ColliderOf(*near)->HasAttachedRigidbody());
    const Ray ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1));

    struct Case
    {
        const char* what;
        uint32_t mask;
        TriggerQueryMode mode;
        bool managerSetting;
        float maxDistance;
        GameObject* expected;
        float distance;
    };
    const Case cases[] = {
        {"the trigger when told to", 0xFFFFFFFFu, kTriggerQueryCollide, false, 100, trigger, 1.5f},
        {"triggers skipped", 0xFFFFFFFFu, kTriggerQueryIgnore, true, 100, masked, 2.5f},
        {"the manager's setting", 0xFFFFFFFFu, kTriggerQueryUseGlobal, false, 100, masked, 2.5f},
        {"nearest of two", ~(1u << 8), kTriggerQueryIgnore, true, 100, near, 4.5f},
        {"out of reach", ~(1u << 8), kTriggerQueryIgnore, true, 4, nullptr, 0},
        {"only the far one's layer", 1u << 8, kTriggerQueryIgnore, true, 100, masked, 2.5f},
        {"ignored layer only", 1u << 9, kTriggerQueryCollide, true, 100, nullptr, 0},
    };
    for (const Case& c : cases)
    {
        m_Manager->SetQueriesHitTriggers(c.managerSetting);
        RaycastHit hit = {};
        const bool found = query->Raycast(ray, c.maxDistance, c.mask, c.mode, hit);
        EXPECT_EQ(c.expected != nullptr, found) << c.what;
        if (!found || c.expected == nullptr)
            continue;
        EXPECT_EQ(ColliderOf(*c.expected), hit.collider) << c.what;
        EXPECT_NEAR(c.distance, hit.distance, 1e-4f) << c.what;
        EXPECT_NEAR(c.distance, hit.point.z, 1e-4f) << c.what;
        EXPECT_NEAR(-1.0f, hit.normal.z, 1e-4f) << c.what;
    }

    // The hit's game object is its rigid body's, else the collider's own.
    RaycastHit hit = {};
    ASSERT_TRUE(query->Raycast(ray, 100, ~(1u << 8), kTriggerQueryIgnore, hit));
    EXPECT_EQ(body, query->GetHitGameObject(hit));
    const Ray back(Vector3f(0, 0, 20), Vector3f(0, 0, -1));
    ASSERT_TRUE(query->Raycast(back, 100, 0xFFFFFFFFu, kTriggerQueryIgnore, hit));
    EXPECT_EQ(far, query->GetHitGameObject(hit));
    hit.collider = nullptr;
    EXPECT_EQ(nullptr, query->GetHitGameObject(hit));
}

} // namespace SceneQueryFilterTesting
