// The 2D queries over the real solver: the shared filter (depth, layers, triggers), the capacity and
// infinite-distance rules, rays and lines with the start-inside step, ray intersections through
// stacked planes, shape and collider casts with their temporary contacts, overlaps of every kind,
// and the particle system's casts and trigger tests.
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Testing/Physics2DWorldTest.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

namespace Physics2DQueriesTesting
{
constexpr float kUnbounded = INFINITY;
constexpr int32_t kEveryLayer = -1;

std::string NamesOf(const dynamic_array<Collider2D*>& colliders)
{
    std::string names;
    for (const Collider2D* collider : colliders)
        names += (names.empty() ? "" : " ") + std::string(collider->GetGameObject()->GetName());
    return names;
}

std::string NamesOf(const dynamic_array<RaycastHit2D>& hits)
{
    std::string names;
    for (const RaycastHit2D& hit : hits)
        names += (names.empty() ? "" : " ") + std::string(hit.collider->GetGameObject()->GetName());
    return names;
}
} // namespace Physics2DQueriesTesting

using namespace Physics2DQueriesTesting;

class Physics2DQueryTest : public Physics2DWorldTest
{
protected:
    // A static box collider of the size centred at the position.
    GameObject* Box(const char* name, const Vector3f& position, const Vector2f& size = Vector2f(1, 1))
    {
        GameObject* gameObject = MakeAt(name, position, "BoxCollider2D");
        ComponentOf<BoxCollider2D>(*gameObject, g_BoxCollider2DClassRecord)->SetSize(size);
        return gameObject;
    }
    GameObject* Circle(const char* name, const Vector3f& position, float radius)
    {
        GameObject* gameObject = MakeAt(name, position, "CircleCollider2D");
        ComponentOf<CircleCollider2D>(*gameObject, g_CircleCollider2DClassRecord)->SetRadius(radius);
        return gameObject;
    }
    static Collider2D* ColliderOf(GameObject& gameObject)
    {
        return ComponentOf<Collider2D>(gameObject, g_Collider2DClassRecord);
    }
    std::string PointNames(const Vector2f& point, float minDepth = -kUnbounded, float maxDepth = kUnbounded,
                           int32_t mask = kEveryLayer)
    {
        dynamic_array<Collider2D*> found(kMemTempAlloc);
        m_Manager->OverlapPointAll(point, mask, minDepth, maxDepth, nullptr, found);
        return NamesOf(found);
    }
};

// The depth range is inclusive, used forwards when given backwards, and an exact z when both ends
// are equal; overlaps come back lowest z first; layers are bits of the mask.
TEST_F(Physics2DQueryTest, DepthRangeAndLayerMaskSelectColliders)
{
    for (float z : {6.0f, -5.0f, 2.0f, 0.0f, 5.0f, -6.0f})
    {
        std::string name = "z" + std::to_string(static_cast<int>(z));
        Box(name.c_str(), Vector3f(0, 0, z));
    }
    struct Case
    {
        float minDepth, maxDepth;
        const char* expected;
    } cases[] = {
        {5.0f, -5.0f, "z-5 z0 z2 z5"},
        {-5.0f, 5.0f, "z-5 z0 z2 z5"},
        {2.0f, 2.0f, "z2"},
        {-kUnbounded, kUnbounded, "z-6 z-5 z0 z2 z5 z6"},
        {5.5f, 5.9f, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, PointNames(Vector2f(0, 0), c.minDepth, c.maxDepth)) << c.minDepth << " " << c.maxDepth;

    GameObject* high = Box("layer31", Vector3f(10, 0, 0));
    high->SetLayer(31);
    EXPECT_EQ("", PointNames(Vector2f(10, 0), -kUnbounded, kUnbounded, 0x7FFFFFFF));
    EXPECT_EQ("layer31", PointNames(Vector2f(10, 0), -kUnbounded, kUnbounded, static_cast<int32_t>(0x80000000u)));
    EXPECT_EQ("", PointNames(Vector2f(0, 0), -kUnbounded, kUnbounded, 0));
}

TEST_F(Physics2DQueryTest, TriggersAreReportedOnlyWhileQueriesHitTriggers)
{
    GameObject* trigger = Box("Trigger", Vector3f(3, 0, 0));
    ColliderOf(*trigger)->SetIsTrigger(true);
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    for (bool hitTriggers : {true, false})
    {
        m_Settings->SetQueriesHitTriggers(hitTriggers);
        hits.clear();
        m_Manager->RaycastAll(Vector2f(0, 0), Vector2f(1, 0), 10, kEveryLayer, -kUnbounded, kUnbounded, nullptr, false,
                              hits);
        EXPECT_EQ(hitTriggers ? "Trigger" : "", NamesOf(hits));
        EXPECT_EQ(hitTriggers ? "Trigger" : "", PointNames(Vector2f(3, 0)));
        EXPECT_EQ(hitTriggers ? 1 : 0,
                  m_Manager->CircleCastAll(Vector2f(0, 0), 0.5f, Vector2f(1, 0), 10, kEveryLayer, -kUnbounded,
                                           kUnbounded, nullptr, false, hits));
    }
}

// Fractions of an infinite cast read as distances; a finite cast keeps fractions of its length.
TEST_F(Physics2DQueryTest, InfiniteCastsReportFractionsAsDistances)
{
    Box("Wall", Vector3f(13, 0, 0));
    struct Case
    {
        float distance;
        float fraction;
    } cases[] = {{kUnbounded, 12.5f}, {25.0f, 0.5f}};
    for (const Case& c : cases)
    {
        RaycastHit2D hit{};
        ASSERT_EQ(1, m_Manager->Raycast(Vector2f(0, 0), Vector2f(2, 0), c.distance, kEveryLayer, -kUnbounded, kUnbounded,
                                        nullptr, false, &hit, 1));
        EXPECT_NEAR(12.5f, hit.distance, 1e-4f);
        EXPECT_NEAR(c.fraction, hit.fraction, 1e-4f);
        EXPECT_NEAR(-1.0f, hit.normal.x, 1e-6f);

        ASSERT_EQ(1, m_Manager->BoxCast(Vector2f(0, 0), Vector2f(1, 1), 0, Vector2f(1, 0), c.distance, kEveryLayer,
                                        -kUnbounded, kUnbounded, nullptr, false, &hit, 1));
        EXPECT_NEAR(12.0f, hit.distance, 0.02f);
        EXPECT_NEAR(c.distance > FLT_MAX ? 12.0f : 12.0f / 25.0f, hit.fraction, 0.02f);
    }
}

// Array forms deliver the nearest hits up to their capacity and never write past it; a capacity
// of 0 or less delivers nothing.
TEST_F(Physics2DQueryTest, ArrayFormsStopAtTheirCapacity)
{
    for (int i = 4; i >= 0; --i)
    {
        std::string name = "B" + std::to_string(i);
        Box(name.c_str(), Vector3f(3.0f + 3.0f * static_cast<float>(i), 0, 0));
    }
    const Vector2f origin(0, 0), direction(1, 0);
    for (int32_t capacity : {-1, 0, 2, 8})
    {
        RaycastHit2D hits[9] = {};
        const float sentinel = 77.0f;
        for (RaycastHit2D& hit : hits)
            hit.distance = sentinel;
        const int32_t count = m_Manager->Raycast(origin, direction, 100, kEveryLayer, -kUnbounded, kUnbounded, nullptr,
                                                 false, hits, capacity);
        const int32_t expected = capacity < 0 ? 0 : (capacity < 5 ? capacity : 5);
        ASSERT_EQ(expected, count) << capacity;
        for (int32_t i = 0; i < count; ++i)
        {
            EXPECT_EQ("B" + std::to_string(i), hits[i].collider->GetGameObject()->GetName()) << capacity;
            EXPECT_NEAR(2.5f + 3.0f * static_cast<float>(i), hits[i].distance, 1e-4f);
        }
        EXPECT_EQ(sentinel, hits[count].distance) << capacity;
        EXPECT_EQ(expected, m_Manager->CircleCast(origin, 0.25f, direction, 100, kEveryLayer, -kUnbounded, kUnbounded,
                                                  nullptr, false, hits, capacity));
        EXPECT_EQ(sentinel, hits[count].distance) << capacity;
    }
}

// A ray starting inside a box reports it first at fraction 0, with the normal pointing back along
// the ray, or (0, 0) without a direction; a line without length finds only what holds its start.
TEST_F(Physics2DQueryTest, RaysStartingInsideReportTheColliderAtTheirOrigin)
{
    Box("Room", Vector3f(0, 0, 0), Vector2f(4, 4));
    Box("Far", Vector3f(6, 0, 0));
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    m_Manager->RaycastAll(Vector2f(0.5f, 0.25f), Vector2f(3, 0), 10, kEveryLayer, -kUnbounded, kUnbounded, nullptr, false,
                          hits);
    ASSERT_EQ("Room Far", NamesOf(hits));
    EXPECT_EQ(0.0f, hits[0].fraction);
    EXPECT_EQ(0.0f, hits[0].distance);
    EXPECT_EQ(Vector2f(0.5f, 0.25f), hits[0].point);
    EXPECT_EQ(Vector2f(0.5f, 0.25f), hits[0].centroid);
    EXPECT_EQ(Vector2f(-1, 0), hits[0].normal);

    struct Case
    {
        Vector2f direction;
        bool startInColliders, force;
        const char* expected;
    } cases[] = {
        {Vector2f(0, 0), true, false, "Room"},
        {Vector2f(0, 0), false, false, ""},
        {Vector2f(0, 0), false, true, "Room"},
    };
    for (const Case& c : cases)
    {
        m_Settings->SetQueriesStartInColliders(c.startInColliders);
        hits.clear();
        m_Manager->RaycastAll(Vector2f(0.5f, 0.25f), c.direction, 10, kEveryLayer, -kUnbounded, kUnbounded, nullptr,
                              c.force, hits);
        EXPECT_EQ(c.expected, NamesOf(hits)) << c.startInColliders << c.force;
        for (const RaycastHit2D& hit : hits)
            EXPECT_EQ(Vector2f(0, 0), hit.normal);
        hits.clear();
        m_Manager->LinecastAll(Vector2f(1, 1), Vector2f(1, 1), kEveryLayer, -kUnbounded, kUnbounded, nullptr, c.force,
                               hits);
        EXPECT_EQ(c.expected, NamesOf(hits)) << "line " << c.startInColliders << c.force;
    }
    // The depth range excludes a collider from the start-inside step as well.
    m_Settings->SetQueriesStartInColliders(true);
    hits.clear();
    m_Manager->RaycastAll(Vector2f(0.5f, 0.25f), Vector2f(1, 0), 10, kEveryLayer, 1, 2, nullptr, false, hits);
    EXPECT_EQ("", NamesOf(hits));
}

TEST_F(Physics2DQueryTest, BadScriptArgumentsAnswerWithoutWritingOutOfRange)
{
    Box("Wall", Vector3f(3, 0, 0));
    const float nan = std::nanf("");
    struct Case
    {
        Vector2f origin, direction;
        float distance;
    } cases[] = {
        {Vector2f(nan, 0), Vector2f(1, 0), 10},
        {Vector2f(0, 0), Vector2f(nan, nan), 10},
        {Vector2f(kUnbounded, 0), Vector2f(1, 0), 10},
        {Vector2f(0, 0), Vector2f(1, 0), nan},
        {Vector2f(0, 0), Vector2f(1, 0), -kUnbounded},
    };
    for (const Case& c : cases)
    {
        RaycastHit2D hits[2] = {};
        hits[1].distance = 77.0f;
        EXPECT_GE(1, m_Manager->Raycast(c.origin, c.direction, c.distance, kEveryLayer, -kUnbounded, kUnbounded, nullptr,
                                        false, hits, 1));
        EXPECT_GE(1, m_Manager->CircleCast(c.origin, 0.5f, c.direction, c.distance, kEveryLayer, -kUnbounded, kUnbounded,
                                           nullptr, false, hits, 1));
        EXPECT_GE(1, m_Manager->GetRayIntersection(Vector3f(c.origin.x, c.origin.y, -1), Vector3f(c.direction.x, 0, 1),
                                                   c.distance, kEveryLayer, nullptr, hits, 1));
        EXPECT_EQ(77.0f, hits[1].distance);
    }
}

// A 3D ray meets the colliders' planes in the order it travels in z; distance and fraction are
// its distance along the ray over its length.
TEST_F(Physics2DQueryTest, RayIntersectionsFollowTheRayThroughStackedPlanes)
{
    Box("z1", Vector3f(0, 0, 1));
    Box("z3", Vector3f(0, 0, 3));
    Box("z2", Vector3f(0, 0, 2));
    struct Case
    {
        Vector3f origin, direction;
        const char* expected;
        float fractions[3];
    } cases[] = {
        {Vector3f(0, 0, 0), Vector3f(0, 0, 1), "z1 z2 z3", {0.1f, 0.2f, 0.3f}},
        {Vector3f(0, 0, 10), Vector3f(0, 0, -1), "z3 z2 z1", {0.7f, 0.8f, 0.9f}},
        {Vector3f(0, 0, 0), Vector3f(1, 0, 0), "", {}},
    };
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    for (const Case& c : cases)
    {
        m_Manager->GetRayIntersectionAll(c.origin, c.direction, 10, kEveryLayer, nullptr, hits);
        EXPECT_EQ(c.expected, NamesOf(hits));
        for (size_t i = 0; i < hits.size() && i < 3; ++i)
        {
            EXPECT_NEAR(c.fractions[i], hits[i].fraction, 1e-6f) << i;
            EXPECT_EQ(hits[i].fraction, hits[i].distance);
        }
    }
    // A slanted ray misses a plane whose crossing lies outside the box, and an infinite one
    // reports its distance along the ray.
    m_Manager->GetRayIntersectionAll(Vector3f(0, 0, 0), Vector3f(0.3f, 0, 1), kUnbounded, kEveryLayer, nullptr, hits);
    ASSERT_EQ("z1", NamesOf(hits));
    EXPECT_NEAR(Magnitude(Vector3f(0.3f, 0, 1)), hits[0].distance, 1e-5f);
    EXPECT_NEAR(0.3f, hits[0].point.x, 1e-6f);

    // Slot 5 of the module interface: the first hit.
    RaycastHit2D hit{};
    ASSERT_EQ(m_Manager, GetPhysics2DInterface());
    EXPECT_TRUE(GetPhysics2DInterface()->GetRayIntersectionHit(Ray(Vector3f(0, 0, 10), Vector3f(0, 0, -1)), 100,
                                                               0xFFFFFFFFu, hit));
    EXPECT_EQ("z3", std::string(hit.collider->GetGameObject()->GetName()));
    EXPECT_FALSE(GetPhysics2DInterface()->GetRayIntersectionHit(Ray(Vector3f(5, 5, 10), Vector3f(0, 0, -1)), 100,
                                                                0xFFFFFFFFu, hit));
}

// The circle's radius and box's sizes at 1e-4 or less cast nothing; just above they cast.
TEST_F(Physics2DQueryTest, ShapeCastsRefuseDegenerateShapes)
{
    Box("Wall", Vector3f(5, 0, 0));
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    const Vector2f origin(0, 0), direction(1, 0);
    EXPECT_EQ(0, m_Manager->CircleCastAll(origin, 0.0001f, direction, 10, kEveryLayer, -kUnbounded, kUnbounded, nullptr,
                                          false, hits));
    EXPECT_EQ(1, m_Manager->CircleCastAll(origin, 0.00011f, direction, 10, kEveryLayer, -kUnbounded, kUnbounded, nullptr,
                                          false, hits));
    EXPECT_EQ(0, m_Manager->BoxCastAll(origin, Vector2f(1, 0), 0, direction, 10, kEveryLayer, -kUnbounded, kUnbounded,
                                       nullptr, false, hits));
    EXPECT_EQ(0, m_Manager->CapsuleCastAll(origin, Vector2f(0, 1), 0, 0, direction, 10, kEveryLayer, -kUnbounded,
                                           kUnbounded, nullptr, false, hits));
    EXPECT_EQ(1, m_Manager->CapsuleCastAll(origin, Vector2f(1, 1), 0, 0, direction, 10, kEveryLayer, -kUnbounded,
                                           kUnbounded, nullptr, false, hits));
}

// The circle stops with its centre half a unit before the face, the normal pointing back at it.
TEST_F(Physics2DQueryTest, CircleCastStopsAtTheFaceWithItsNormal)
{
    Box("Wall", Vector3f(3.5f, 0, 0));
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    ASSERT_EQ(1, m_Manager->CircleCastAll(Vector2f(0, 0), 0.5f, Vector2f(1, 0), 10, kEveryLayer, -kUnbounded, kUnbounded,
                                          nullptr, false, hits));
    const RaycastHit2D& hit = hits[0];
    EXPECT_NEAR(-1.0f, hit.normal.x, 1e-5f);
    EXPECT_NEAR(0.0f, hit.normal.y, 1e-5f);
    EXPECT_NEAR(2.5f, hit.centroid.x, 0.01f);
    EXPECT_NEAR(0.0f, hit.centroid.y, 1e-5f);
    EXPECT_NEAR(3.0f, hit.point.x, 0.01f);
    EXPECT_NEAR(0.0f, hit.point.y, 1e-5f);
    EXPECT_NEAR(10.0f * hit.fraction, hit.distance, 1e-4f);

    // Starting inside: reported at fraction 0 only while casts may start in colliders.
    for (bool startInside : {true, false})
    {
        m_Settings->SetQueriesStartInColliders(startInside);
        m_Manager->CircleCastAll(Vector2f(3.2f, 0), 0.5f, Vector2f(1, 0), 10, kEveryLayer, -kUnbounded, kUnbounded,
                                 nullptr, false, hits);
        ASSERT_EQ(startInside ? 1u : 0u, hits.size()) << startInside;
        if (startInside)
        {
            EXPECT_EQ(0.0f, hits[0].fraction);
        }
    }
    // Merely touching at the start is a hit even then.
    m_Manager->CircleCastAll(Vector2f(2.5f, 0), 0.5f, Vector2f(1, 0), 10, kEveryLayer, -kUnbounded, kUnbounded, nullptr,
                             false, hits);
    EXPECT_EQ(1u, hits.size());
}

// The temporary contacts of a cast must not wake what they touch.
TEST_F(Physics2DQueryTest, CastsWakeNoSleepingBody)
{
    GameObject* crate = MakeAt("Crate", Vector3f(4, 0, 0), "Rigidbody2D", "BoxCollider2D");
    Rigidbody2D* body = ComponentOf<Rigidbody2D>(*crate, g_Rigidbody2DClassRecord);
    body->SetSleeping(true);
    ASSERT_TRUE(body->IsSleeping());
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    EXPECT_EQ(1, m_Manager->CircleCastAll(Vector2f(0, 0), 0.5f, Vector2f(1, 0), 10, kEveryLayer, -kUnbounded, kUnbounded,
                                          nullptr, false, hits));
    EXPECT_EQ(1, m_Manager->BoxCastAll(Vector2f(0, 0), Vector2f(1, 1), 30, Vector2f(1, 0), 10, kEveryLayer, -kUnbounded,
                                       kUnbounded, nullptr, false, hits));
    EXPECT_TRUE(body->IsSleeping());
}

// A collider cast moves every shape of its collider from the body's pose: an edge collider is cast
// edge by edge and reports the box it meets once; the collider itself, and with the flag its
// body's other colliders, are never hit.
TEST_F(Physics2DQueryTest, ColliderCastsSweepEveryShapeAndReportEachColliderOnce)
{
    GameObject* rail = MakeAt("Rail", Vector3f(0, 0, 0), "Rigidbody2D", "EdgeCollider2D");
    ComponentOf<Rigidbody2D>(*rail, g_Rigidbody2DClassRecord)->SetBodyType(kBodyTypeKinematic, false);
    const Vector2f points[] = {Vector2f(-1, 0), Vector2f(0, 0), Vector2f(1, 0), Vector2f(2, 0)};
    EdgeCollider2D* edges = ComponentOf<EdgeCollider2D>(*rail, g_EdgeCollider2DClassRecord);
    ASSERT_TRUE(edges->SetPoints(points, 4));
    GameObject* sibling = Make("Sibling");
    Parent(*sibling, *rail);
    ASSERT_NE(nullptr, AddComponentByName(*sibling, "CircleCollider2D", nullptr));
    TransformOf(*sibling)->SetPosition(Vector3f(0, -1, 0));
    Box("Floor", Vector3f(0.5f, -4, 0), Vector2f(4, 1));

    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    m_Manager->CastColliderAll(*edges, Vector2f(0, -1), 10, kEveryLayer, false, hits);
    EXPECT_EQ("Sibling Floor", NamesOf(hits));
    hits.clear();
    m_Manager->CastColliderAll(*edges, Vector2f(0, -1), 10, kEveryLayer, true, hits);
    ASSERT_EQ("Floor", NamesOf(hits));
    EXPECT_NEAR(3.5f, hits[0].distance, 0.02f);
    EXPECT_EQ(0.0f, hits[0].centroid.x);

    // The array form casts even for capacity 0 but delivers nothing.
    RaycastHit2D one{};
    EXPECT_EQ(0, m_Manager->CastCollider(*edges, Vector2f(0, -1), 10, kEveryLayer, true, &one, 0));
    EXPECT_EQ(1, m_Manager->CastCollider(*edges, Vector2f(0, -1), kUnbounded, kEveryLayer, true, &one, 1));
    EXPECT_NEAR(3.5f, one.fraction, 0.02f);
}

TEST_F(Physics2DQueryTest, OverlapsTestTheExactShapes)
{
    Circle("Corner", Vector3f(0.9f, 0.9f, 0), 0.1f);
    Circle("Right", Vector3f(1.8f, 0, 0), 0.1f);
    Circle("Up", Vector3f(0, 1.8f, 0), 0.1f);
    GameObject* rail = MakeAt("Rail", Vector3f(0, 0, 0), "EdgeCollider2D");
    const Vector2f points[] = {Vector2f(-10, -5), Vector2f(-10, -3), Vector2f(-6, -3), Vector2f(-5, -3)};
    ASSERT_TRUE(ComponentOf<EdgeCollider2D>(*rail, g_EdgeCollider2DClassRecord)->SetPoints(points, 4));

    dynamic_array<Collider2D*> found(kMemTempAlloc);
    const Vector2f origin(0, 0);
    struct Case
    {
        const char* label;
        int32_t kind;
        Vector2f center, size;
        int32_t direction;
        float angle;
        const char* expected;
    } cases[] = {
        {"box", 0, origin, Vector2f(2, 2), 0, 0, "Corner"},
        {"box turned by 45 degrees", 0, origin, Vector2f(2, 2), 0, 45, ""},
        {"horizontal capsule (4, 1)", 1, origin, Vector2f(4, 1), 1, 0, "Right"},
        {"vertical capsule (1, 4)", 1, origin, Vector2f(1, 4), 0, 0, "Up"},
        {"vertical capsule turned by 90 degrees", 1, origin, Vector2f(1, 4), 0, 90, "Right"},
        {"box of size (0, 0) inside a circle", 0, Vector2f(1.8f, 0), Vector2f(0, 0), 0, 0, "Right"},
        {"second edge of the rail", 0, Vector2f(-8, -3), Vector2f(1, 1), 0, 0, "Rail"},
        {"several edges of the rail", 0, Vector2f(-7, -3), Vector2f(4, 1), 0, 0, "Rail"},
        // Five millionths outside the circle collider: a circle reaches it, a point does not.
        {"circle of radius 0.00001", 2, Vector2f(1.699995f, 0), Vector2f(0.00001f, 0), 0, 0, "Right"},
        {"circle of radius 0 is a point", 2, Vector2f(1.699995f, 0), Vector2f(0, 0), 0, 0, ""},
        {"circle of radius -1 is a point", 2, Vector2f(1.8f, 0), Vector2f(-1, 0), 0, 0, "Right"},
    };
    for (const Case& c : cases)
    {
        if (c.kind == 0)
            m_Manager->OverlapBoxAll(c.center, c.size, c.angle, kEveryLayer, -kUnbounded, kUnbounded, nullptr, found);
        else if (c.kind == 1)
            m_Manager->OverlapCapsuleAll(c.center, c.size, c.direction, c.angle, kEveryLayer, -kUnbounded, kUnbounded,
                                         nullptr, found);
        else
            m_Manager->OverlapCircleAll(c.center, c.size.x, kEveryLayer, -kUnbounded, kUnbounded, nullptr, found);
        EXPECT_EQ(c.expected, NamesOf(found)) << c.label;
    }
}

TEST_F(Physics2DQueryTest, OverlapsListLowestDepthFirstAndEachColliderOnce)
{
    Box("Front", Vector3f(0, 0, 3), Vector2f(2, 2));
    Box("Back", Vector3f(0.5f, 0, -1), Vector2f(2, 2));
    EXPECT_EQ("Back Front", PointNames(Vector2f(0.2f, 0)));
    Collider2D* first = m_Manager->OverlapPoint(Vector2f(0.2f, 0), kEveryLayer, -kUnbounded, kUnbounded, nullptr);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ("Back", std::string(first->GetGameObject()->GetName()));
    EXPECT_EQ(nullptr, m_Manager->OverlapPoint(Vector2f(9, 9), kEveryLayer, -kUnbounded, kUnbounded, nullptr));
    // The ignored collider is never listed.
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    m_Manager->OverlapCircleAll(Vector2f(0.2f, 0), 0.5f, kEveryLayer, -kUnbounded, kUnbounded, first, found);
    EXPECT_EQ("Front", NamesOf(found));
}

TEST_F(Physics2DQueryTest, ParticleCastsReportTheFirstHitOfEachParticle)
{
    GameObject* wall = MakeAt("Wall", Vector3f(3.5f, 0, 0), "Rigidbody2D", "BoxCollider2D");
    ComponentOf<Rigidbody2D>(*wall, g_Rigidbody2DClassRecord)->SetBodyType(kBodyTypeKinematic, false);
    GameObject* post = Box("Post", Vector3f(0, 5.5f, 0));
    dynamic_array<CastParticleBlock> blocks(1, kMemTempAlloc);
    CastParticleBlock& block = blocks[0];
    // Lane 0 meets the wall, lane 1 lies past the count, lane 2 is too small, lane 3 meets the post.
    const uint32_t indices[4] = {0, 7, 2, 3};
    const float starts[4][3] = {{0, 0, 4}, {0, 0, 0}, {0, 0, 0}, {0, 0, -2}};
    const float ends[4][2] = {{10, 0}, {10, 0}, {10, 0}, {0, 10}};
    const float radii[4] = {0.5f, 0.5f, 0.0001f, 0.25f};
    for (int lane = 0; lane < 4; ++lane)
    {
        block.particleIndex[lane] = indices[lane];
        block.startX[lane] = starts[lane][0];
        block.startY[lane] = starts[lane][1];
        block.startZ[lane] = starts[lane][2];
        block.endX[lane] = ends[lane][0];
        block.endY[lane] = ends[lane][1];
        block.endZ[lane] = 0;
        block.radius[lane] = radii[lane];
    }
    dynamic_array<ParticleCastHit> hits(kMemTempAlloc);
    hits.push_back(ParticleCastHit{});
    GetPhysics2DInterface()->CircleCastParticles(blocks, 4, hits, kEveryLayer);
    ASSERT_EQ(3u, hits.size()) << "the list is appended to";
    const ParticleCastHit& first = hits[1];
    EXPECT_EQ(0u, first.particleIndex);
    EXPECT_EQ(Vector3f(0, 0, 4), first.start);
    EXPECT_EQ(Vector3f(1, 0, 0), first.direction);
    EXPECT_NEAR(-1.0f, first.normal.x, 1e-5f);
    EXPECT_NEAR(2.5f - 1e-6f, first.position.x, 0.01f);
    EXPECT_EQ(4.0f, first.position.z);
    EXPECT_EQ(ColliderOf(*wall)->GetInstanceID(), first.colliderInstanceID);
    EXPECT_EQ(ComponentOf<Rigidbody2D>(*wall, g_Rigidbody2DClassRecord)->GetInstanceID(), first.rigidbodyInstanceID);
    const ParticleCastHit& second = hits[2];
    EXPECT_EQ(3u, second.particleIndex);
    EXPECT_NEAR(-1.0f, second.normal.y, 1e-5f);
    EXPECT_EQ(ColliderOf(*post)->GetInstanceID(), second.colliderInstanceID);
    EXPECT_EQ(second.colliderInstanceID, second.rigidbodyInstanceID);
}

TEST_F(Physics2DQueryTest, TriggerTestsFlagParticlesInsideOrCrossingAndNeverClear)
{
    GameObject* zone = Box("Zone", Vector3f(0, 0, 0), Vector2f(2, 2));
    TriggerTestBlock block = {};
    // Inside, crossing, outside, outside but flagged before.
    const float previous[4][2] = {{0.5f, 0}, {-5, 0.5f}, {-5, 5}, {5, 5}};
    const float current[4][2] = {{0.6f, 0}, {5, 0.5f}, {5, 5}, {6, 5}};
    for (int lane = 0; lane < 4; ++lane)
    {
        block.previousX[lane] = previous[lane][0];
        block.previousY[lane] = previous[lane][1];
        block.currentX[lane] = current[lane][0];
        block.currentY[lane] = current[lane][1];
    }
    block.inside[3] = 1;
    Collider2D* colliders[] = {nullptr, ColliderOf(*zone)};
    GetPhysics2DInterface()->FlagParticlesInColliders(&block, 1, colliders, 2);
    EXPECT_EQ(1u, block.inside[0]);
    EXPECT_EQ(1u, block.inside[1]);
    EXPECT_EQ(0u, block.inside[2]);
    EXPECT_EQ(1u, block.inside[3]);
}

// The components' own queries: a collider's ray starts at its offset point and never reports the
// collider itself; a body's cast gathers all its colliders' hits, none of its own, nearest first;
// a collider's cast meets the body's other colliders only when they are not to be ignored.
TEST_F(Physics2DQueryTest, ComponentsCastFromThemselvesAndNeverHitThemselves)
{
    GameObject* probe = MakeAt("Probe", Vector3f(0, 0, 0), "Rigidbody2D", "BoxCollider2D");
    Rigidbody2D* body = ComponentOf<Rigidbody2D>(*probe, g_Rigidbody2DClassRecord);
    body->SetBodyType(kBodyTypeKinematic, false);
    BoxCollider2D* box = ComponentOf<BoxCollider2D>(*probe, g_BoxCollider2DClassRecord);
    box->SetOffset(Vector2f(0, 3));
    GameObject* arm = Make("Arm");
    Parent(*arm, *probe);
    ASSERT_NE(nullptr, AddComponentByName(*arm, "CircleCollider2D", nullptr));
    TransformOf(*arm)->SetPosition(Vector3f(3, 3, 0));
    Box("Near", Vector3f(0, 6, 0));
    Box("Far", Vector3f(3, 9, 0));

    RaycastHit2D hits[4] = {};
    // From (0, 3), the offset point, inside the collider itself.
    ASSERT_EQ(1, box->Raycast(Vector2f(0, 1), 10, kEveryLayer, -kUnbounded, kUnbounded, hits, 4));
    EXPECT_EQ("Near", std::string(hits[0].collider->GetGameObject()->GetName()));
    EXPECT_NEAR(2.5f, hits[0].distance, 1e-5f);
    EXPECT_EQ(0, box->Raycast(Vector2f(0, 1), 10, kEveryLayer, -kUnbounded, kUnbounded, hits, 0));

    ASSERT_EQ(2, body->Cast(Vector2f(0, 1), 20, hits, 4));
    EXPECT_EQ("Near", std::string(hits[0].collider->GetGameObject()->GetName()));
    EXPECT_EQ("Far", std::string(hits[1].collider->GetGameObject()->GetName()));
    EXPECT_NEAR(2.0f, hits[0].distance, 0.02f);
    EXPECT_NEAR(5.0f, hits[1].distance, 0.02f);

    ASSERT_EQ(1, box->Cast(Vector2f(1, 0), 10, false, hits, 4));
    EXPECT_EQ("Arm", std::string(hits[0].collider->GetGameObject()->GetName()));
    EXPECT_EQ(0, box->Cast(Vector2f(1, 0), 10, true, hits, 4));
    EXPECT_EQ(0, box->Cast(Vector2f(0, 1), 20, true, hits, 0));
}
