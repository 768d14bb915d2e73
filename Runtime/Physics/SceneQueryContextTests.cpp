// The query context over the real kit: rays, casts, overlaps and body sweeps in their single, test,
// all and non-alloc forms, batches past one buffer, what starts inside a collider, the filter's
// rules per form and the clamps of endless sizes.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SceneQueryContext.h"
#include "Runtime/Physics/Testing/PhysicsWorldTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace SceneQueryContextTesting
{
const uint32_t kAllLayers = 0xFFFFFFFFu;
const Quaternionf kIdentity(0.0f, 0.0f, 0.0f, 1.0f);
const float kInfinity = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

Collider* ColliderOf(GameObject& gameObject)
{
    return static_cast<Collider*>(gameObject.FindComponentOfType(g_ColliderClassRecord));
}

class SceneQueryContextTest : public PhysicsWorldTest
{
protected:
    SceneQueryContext& Context() { return m_Manager->GetSceneQueryContext(); }

    // A box collider of the given size; on a rigid body when asked.
    Collider* Box(const Vector3f& position, const Vector3f& size = Vector3f(1, 1, 1), bool body = false,
                  bool trigger = false)
    {
        GameObject* gameObject = Keep(CreateGameObjectWithComponents(
            "Box", "Transform", body ? "Rigidbody" : "BoxCollider", body ? "BoxCollider" : nullptr, nullptr));
        TransformOf(*gameObject)->SetPosition(position);
        BoxCollider* collider = static_cast<BoxCollider*>(ColliderOf(*gameObject));
        collider->SetSize(size);
        if (trigger)
            collider->SetIsTrigger(true);
        if (body)
            BodyOf(*collider)->SetUseGravity(false);
        return collider;
    }
    static Rigidbody* BodyOf(Collider& collider)
    {
        return static_cast<Rigidbody*>(collider.GetGameObject()->FindComponentOfType(g_RigidbodyClassRecord));
    }
    static std::set<Collider*> HitColliders(const dynamic_array<RaycastHit>& hits)
    {
        std::set<Collider*> found;
        for (const RaycastHit& hit : hits)
            found.insert(hit.collider);
        return found;
    }
    static RaycastHit Untouched()
    {
        RaycastHit hit;
        hit.point = Vector3f(7, 7, 7);
        hit.normal = Vector3f(7, 7, 7);
        hit.faceIndex = 77;
        hit.distance = 77.0f;
        hit.textureCoordinate = Vector2f(7, 7);
        hit.collider = nullptr;
        return hit;
    }
};

TEST_F(SceneQueryContextTest, ARayFromInsideABoxPassesThatBoxAndHitsTheNext)
{
    Collider* around = Box(Vector3f(0, 0, 0), Vector3f(2, 2, 2));
    Collider* ahead = Box(Vector3f(0, 0, 5));
    const Ray ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1));

    RaycastHit hit = Untouched();
    ASSERT_TRUE(Context().Raycast(ray, 100.0f, hit, kAllLayers, kTriggerQueryUseGlobal));
    EXPECT_EQ(ahead, hit.collider);
    EXPECT_NEAR(4.5f, hit.distance, 1e-4f);
    EXPECT_NEAR(4.5f, hit.point.z, 1e-4f);
    EXPECT_FLOAT_EQ(-1.0f, hit.normal.z);
    EXPECT_EQ(0xFFFFFFFFu, hit.faceIndex);
    EXPECT_TRUE(Context().RaycastTest(ray, 100.0f, kAllLayers, kTriggerQueryUseGlobal));
    EXPECT_FALSE(Context().RaycastTest(ray, 4.0f, kAllLayers, kTriggerQueryUseGlobal));

    const dynamic_array<RaycastHit>& all = Context().RaycastAll(ray, 100.0f, kAllLayers, kTriggerQueryUseGlobal);
    ASSERT_EQ(1u, all.size());
    EXPECT_EQ(ahead, all[0].collider);
    EXPECT_EQ(0u, HitColliders(all).count(around));

    // A miss leaves the record as it was.
    RaycastHit miss = Untouched();
    EXPECT_FALSE(Context().Raycast(Ray(Vector3f(0, 10, 0), Vector3f(0, 1, 0)), 100.0f, miss, kAllLayers,
                                   kTriggerQueryUseGlobal));
    EXPECT_EQ(77.0f, miss.distance);
    EXPECT_EQ(77u, miss.faceIndex);
}

TEST_F(SceneQueryContextTest, CastsFromInsideListTheColliderAtDistanceZeroWhileTheSingleCastReportsTheNext)
{
    Collider* around = Box(Vector3f(0, 0, 0), Vector3f(2, 2, 2));
    Collider* ahead = Box(Vector3f(0, 0, 5));
    const Vector3f half(0.25f, 0.25f, 0.25f);
    const Vector3f forward(0, 0, 1);

    RaycastHit hit = Untouched();
    ASSERT_TRUE(Context().BoxCast(Vector3f(0, 0, 0), half, forward, kIdentity, 100.0f, hit, kAllLayers,
                                  kTriggerQueryUseGlobal));
    EXPECT_EQ(ahead, hit.collider);
    EXPECT_NEAR(4.25f, hit.distance, 1e-3f);
    EXPECT_NEAR(4.5f, hit.point.z, 1e-3f);
    EXPECT_NEAR(-1.0f, hit.normal.z, 1e-3f);
    EXPECT_EQ(Vector2f(0, 0), hit.textureCoordinate);

    const dynamic_array<RaycastHit>& all =
        Context().BoxCastAll(Vector3f(0, 0, 0), half, forward, kIdentity, 100.0f, kAllLayers, kTriggerQueryUseGlobal);
    ASSERT_EQ(2u, all.size());
    const RaycastHit& inside = all[0].collider == around ? all[0] : all[1];
    const RaycastHit& next = all[0].collider == around ? all[1] : all[0];
    EXPECT_EQ(around, inside.collider);
    EXPECT_EQ(0.0f, inside.distance);
    EXPECT_EQ(Vector3f(0, 0, 0), inside.point);
    EXPECT_EQ(ahead, next.collider);
    EXPECT_NEAR(4.25f, next.distance, 1e-3f);

    RaycastHit array[3] = {Untouched(), Untouched(), Untouched()};
    EXPECT_EQ(2, Context().BoxCastNonAlloc(Vector3f(0, 0, 0), half, forward, array, 3, kIdentity, 100.0f, kAllLayers,
                                           kTriggerQueryUseGlobal));
    EXPECT_EQ(77.0f, array[2].distance);
    EXPECT_EQ(0, Context().BoxCastNonAlloc(Vector3f(0, 0, 0), half, forward, array, 0, kIdentity, 100.0f, kAllLayers,
                                           kTriggerQueryUseGlobal));

    // A capsule of one point is a sphere; from inside it too lists the box it starts in.
    RaycastHit sphereHit = Untouched();
    ASSERT_TRUE(Context().CapsuleCast(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0.25f, forward, 100.0f, sphereHit,
                                      kAllLayers, kTriggerQueryUseGlobal));
    EXPECT_EQ(ahead, sphereHit.collider);
    EXPECT_NEAR(4.25f, sphereHit.distance, 1e-3f);
    EXPECT_EQ(2u, Context()
                      .CapsuleCastAll(Vector3f(0, -0.5f, 0), Vector3f(0, 0.5f, 0), 0.25f, forward, 100.0f, kAllLayers,
                                      kTriggerQueryUseGlobal)
                      .size());
}

// Away from the origin the start of the cast is not the zero point the inside hit carries, and the
// hit met further on keeps the point where it is touched.
TEST_F(SceneQueryContextTest, ACastFromInsideABoxAwayFromTheOriginListsItWithTheZeroPoint)
{
    const Vector3f start(3, -2, 7);
    Collider* around = Box(start, Vector3f(2, 2, 2));
    Collider* ahead = Box(start + Vector3f(0, 0, 5));
    const Vector3f forward(0, 0, 1);
    auto expectInsideAndNext = [&](const dynamic_array<RaycastHit>& all) {
        ASSERT_EQ(2u, all.size());
        const RaycastHit& inside = all[0].collider == around ? all[0] : all[1];
        const RaycastHit& next = all[0].collider == around ? all[1] : all[0];
        EXPECT_EQ(around, inside.collider);
        EXPECT_EQ(0.0f, inside.distance);
        EXPECT_EQ(Vector3f(0, 0, 0), inside.point);
        EXPECT_EQ(ahead, next.collider);
        EXPECT_NEAR(4.25f, next.distance, 1e-3f);
        EXPECT_NEAR(start.z + 4.5f, next.point.z, 1e-3f);
    };
    {
        SCOPED_TRACE("box");
        expectInsideAndNext(Context().BoxCastAll(start, Vector3f(0.25f, 0.25f, 0.25f), forward, kIdentity, 100.0f,
                                                 kAllLayers, kTriggerQueryUseGlobal));
    }
    {
        SCOPED_TRACE("sphere");
        expectInsideAndNext(
            Context().CapsuleCastAll(start, start, 0.25f, forward, 100.0f, kAllLayers, kTriggerQueryUseGlobal));
    }
}

TEST_F(SceneQueryContextTest, ThreeHundredCollidersComeInThreeBatchesAndTheArrayFormsStopWhenFull)
{
    std::set<Collider*> made;
    for (int i = 0; i < 300; ++i)
        made.insert(Box(Vector3f(0, 0, 2.0f + 2.0f * float(i))));
    const Ray ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1));

    const dynamic_array<RaycastHit>& all = Context().RaycastAll(ray, kInfinity, kAllLayers, kTriggerQueryUseGlobal);
    ASSERT_EQ(300u, all.size());
    EXPECT_EQ(made, HitColliders(all));

    std::vector<RaycastHit> array(12, Untouched());
    EXPECT_EQ(10, Context().RaycastNonAlloc(ray, array.data(), 10, kInfinity, kAllLayers, kTriggerQueryUseGlobal));
    for (int i = 0; i < 10; ++i)
        EXPECT_NE(nullptr, array[i].collider) << i;
    EXPECT_EQ(77.0f, array[10].distance);

    const dynamic_array<RaycastHit>& cast = Context().BoxCastAll(Vector3f(0, 0, 0), Vector3f(0.1f, 0.1f, 0.1f),
                                                                 Vector3f(0, 0, 1), kIdentity, kInfinity, kAllLayers,
                                                                 kTriggerQueryUseGlobal);
    EXPECT_EQ(300u, cast.size());

    std::vector<Collider*> colliders(200, nullptr);
    EXPECT_EQ(200, Context().OverlapBoxNonAlloc(Vector3f(0, 0, 301), Vector3f(1, 1, 300), kIdentity, colliders.data(),
                                                200, kAllLayers, kTriggerQueryUseGlobal));
    EXPECT_EQ(300u, Context()
                        .OverlapBox(Vector3f(0, 0, 301), Vector3f(1, 1, 300), kIdentity, kAllLayers,
                                    kTriggerQueryUseGlobal)
                        .size());
}

TEST_F(SceneQueryContextTest, BodySweepsSkipTheBodyAndKeepOneBatch)
{
    Collider* own = Box(Vector3f(0, 0, 0), Vector3f(1, 1, 1), true);
    Rigidbody* body = BodyOf(*own);
    for (int i = 0; i < 200; ++i)
        Box(Vector3f(3.0f + 2.0f * float(i), 0, 0));

    RaycastHit hit = Untouched();
    ASSERT_TRUE(Context().SweepBody(body->GetActor(), Vector3f(1, 0, 0), kInfinity, hit, kAllLayers,
                                    kTriggerQueryUseGlobal));
    EXPECT_NE(own, hit.collider);
    EXPECT_NEAR(2.0f, hit.distance, 1e-3f);
    EXPECT_NEAR(2.5f, hit.point.x, 1e-3f);

    const dynamic_array<RaycastHit>& all =
        Context().SweepBodyAll(body->GetActor(), Vector3f(1, 0, 0), kInfinity, kAllLayers, kTriggerQueryUseGlobal);
    EXPECT_EQ(kSceneQueryBatchSize, all.size());
    EXPECT_EQ(0u, HitColliders(all).count(own));

    // No body: nothing, and the list is emptied.
    RaycastHit none = Untouched();
    EXPECT_FALSE(Context().SweepBody(nullptr, Vector3f(1, 0, 0), 10.0f, none, kAllLayers, kTriggerQueryUseGlobal));
    EXPECT_EQ(0u, Context().SweepBodyAll(nullptr, Vector3f(1, 0, 0), 10.0f, kAllLayers, kTriggerQueryUseGlobal).size());
}

TEST_F(SceneQueryContextTest, ABodyThatDetectsNoCollisionsIsSkippedByAllButTheVisit)
{
    Collider* quiet = Box(Vector3f(0, 0, 3), Vector3f(1, 1, 1), true);
    BodyOf(*quiet)->SetDetectCollisions(false);
    const Ray ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1));
    const Vector3f centre(0, 0, 3);
    const Vector3f half(1, 1, 1);
    RaycastHit hit = Untouched();
    Collider* array[4] = {};

    EXPECT_FALSE(Context().Raycast(ray, 10.0f, hit, kAllLayers, kTriggerQueryUseGlobal));
    EXPECT_FALSE(Context().RaycastTest(ray, 10.0f, kAllLayers, kTriggerQueryUseGlobal));
    EXPECT_EQ(0u, Context().RaycastAll(ray, 10.0f, kAllLayers, kTriggerQueryUseGlobal).size());
    EXPECT_FALSE(Context().BoxCast(Vector3f(0, 0, 0), Vector3f(0.1f, 0.1f, 0.1f), Vector3f(0, 0, 1), kIdentity, 10.0f,
                                   hit, kAllLayers, kTriggerQueryUseGlobal));
    EXPECT_EQ(0u, Context().OverlapSphere(centre, 1.0f, kAllLayers, kTriggerQueryUseGlobal).size());
    EXPECT_EQ(0, Context().OverlapBoxNonAlloc(centre, half, kIdentity, array, 4, kAllLayers, kTriggerQueryUseGlobal));
    EXPECT_FALSE(Context().CheckBox(centre, half, kIdentity, kAllLayers, kTriggerQueryUseGlobal));
    EXPECT_FALSE(Context().CheckCapsule(Vector3f(0, 0, 2), Vector3f(0, 0, 4), 0.5f, kAllLayers, kTriggerQueryUseGlobal));

    struct Recorder : ColliderVisitor
    {
        void Visit(Collider* collider) override { seen.push_back(collider); }
        std::vector<Collider*> seen;
    } recorder;
    // Neither the mask nor the body's rule applies to the engine's own walk.
    Context().OverlapBoxVisit(centre, half, kIdentity, 0u, kTriggerQueryIgnore, recorder);
    ASSERT_EQ(1u, recorder.seen.size());
    EXPECT_EQ(quiet, recorder.seen[0]);

    BodyOf(*quiet)->SetDetectCollisions(true);
    EXPECT_TRUE(Context().CheckBox(centre, half, kIdentity, kAllLayers, kTriggerQueryUseGlobal));
    EXPECT_TRUE(Context().Raycast(ray, 10.0f, hit, kAllLayers, kTriggerQueryUseGlobal));
}

TEST_F(SceneQueryContextTest, TriggerModesAndLayerMasks)
{
    Collider* trigger = Box(Vector3f(0, 0, 3), Vector3f(1, 1, 1), false, true);
    trigger->GetGameObject()->SetLayer(4);
    trigger->RefreshLayerFilter();
    const Vector3f centre(0, 0, 3);
    struct Case
    {
        bool setting;
        int32_t mode;
        uint32_t mask;
        bool hit;
    };
    const Case cases[] = {
        {true, kTriggerQueryUseGlobal, kAllLayers, true},   {false, kTriggerQueryUseGlobal, kAllLayers, false},
        {true, kTriggerQueryIgnore, kAllLayers, false},     {false, kTriggerQueryCollide, kAllLayers, true},
        {false, 7, kAllLayers, false},                      {true, -3, kAllLayers, true},
        {true, kTriggerQueryCollide, ~(1u << 4), false},    {true, kTriggerQueryCollide, 1u << 4, true},
    };
    for (const Case& c : cases)
    {
        m_Manager->SetQueriesHitTriggers(c.setting);
        const TriggerQueryMode mode = static_cast<TriggerQueryMode>(c.mode);
        RaycastHit hit = Untouched();
        EXPECT_EQ(c.hit, Context().Raycast(Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), 10.0f, hit, c.mask, mode))
            << c.setting << " " << c.mode;
        EXPECT_EQ(c.hit, Context().CheckSphere(centre, 0.5f, c.mask, mode)) << c.setting << " " << c.mode;
        EXPECT_EQ(c.hit ? 1u : 0u, Context().OverlapCapsule(centre, centre + Vector3f(1, 0, 0), 0.5f, c.mask, mode).size());
    }
}

TEST_F(SceneQueryContextTest, EndlessSizesAreClampedAndNaNsHitNothing)
{
    Collider* far = Box(Vector3f(0, 0, 1e6f));
    RaycastHit hit = Untouched();
    ASSERT_TRUE(Context().Raycast(Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), kInfinity, hit, kAllLayers,
                                  kTriggerQueryUseGlobal));
    EXPECT_EQ(far, hit.collider);
    const dynamic_array<Collider*>& everything =
        Context().OverlapSphere(Vector3f(0, 0, 0), kInfinity, kAllLayers, kTriggerQueryUseGlobal);
    ASSERT_EQ(1u, everything.size());
    EXPECT_EQ(far, everything[0]);
    EXPECT_TRUE(Context().CheckSphere(Vector3f(0, 0, 0), kInfinity, kAllLayers, kTriggerQueryUseGlobal));

    hit = Untouched();
    EXPECT_FALSE(Context().Raycast(Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), kNaN, hit, kAllLayers,
                                   kTriggerQueryUseGlobal));
    EXPECT_EQ(77.0f, hit.distance);
    EXPECT_EQ(0u, Context().OverlapSphere(Vector3f(0, 0, 1e6f), kNaN, kAllLayers, kTriggerQueryUseGlobal).size());
    EXPECT_FALSE(Context().CheckBox(Vector3f(0, 0, 1e6f), Vector3f(kNaN, 1, 1), kIdentity, kAllLayers,
                                    kTriggerQueryUseGlobal));
    EXPECT_EQ(0u, Context()
                      .BoxCastAll(Vector3f(0, 0, 0), Vector3f(1, 1, 1), Vector3f(0, 0, 1), kIdentity, kNaN, kAllLayers,
                                  kTriggerQueryUseGlobal)
                      .size());
    // An overlap into no room still queries and answers 0, writing nothing.
    Collider* slot = nullptr;
    EXPECT_EQ(0, Context().OverlapSphereNonAlloc(Vector3f(0, 0, 1e6f), 2.0f, &slot, 0, kAllLayers,
                                                 kTriggerQueryUseGlobal));
    EXPECT_EQ(nullptr, slot);
}

TEST(SceneQueryCapsulePose, TheShortestArcTakesXOntoTheSegment)
{
    struct Case
    {
        Vector3f p0, p1;
        float halfHeight;
        Vector3f centre;
        Vector3f axis;
    };
    const Case cases[] = {
        {Vector3f(0, 0, 0), Vector3f(2, 0, 0), 1.0f, Vector3f(1, 0, 0), Vector3f(1, 0, 0)},
        {Vector3f(0, -1, 0), Vector3f(0, 1, 0), 1.0f, Vector3f(0, 0, 0), Vector3f(0, 1, 0)},
        {Vector3f(0, 0, 4), Vector3f(0, 0, 0), 2.0f, Vector3f(0, 0, 2), Vector3f(0, 0, -1)},
        // Along -x and a single point: a half turn about z.
        {Vector3f(3, 0, 0), Vector3f(1, 0, 0), 1.0f, Vector3f(2, 0, 0), Vector3f(-1, 0, 0)},
        {Vector3f(5, 5, 5), Vector3f(5, 5, 5), 0.0f, Vector3f(5, 5, 5), Vector3f(-1, 0, 0)},
    };
    for (const Case& c : cases)
    {
        float halfHeight = -1.0f;
        const PhysicsKit::KitPose pose = SceneQueryContext::MakeCapsulePose(c.p0, c.p1, halfHeight);
        EXPECT_FLOAT_EQ(c.halfHeight, halfHeight);
        EXPECT_EQ(c.centre, pose.p);
        const Vector3f axis = pose.transform(Vector3f(1, 0, 0)) - pose.p;
        EXPECT_NEAR(c.axis.x, axis.x, 1e-5f);
        EXPECT_NEAR(c.axis.y, axis.y, 1e-5f);
        EXPECT_NEAR(c.axis.z, axis.z, 1e-5f);
    }
}
} // namespace SceneQueryContextTesting
