#include "Runtime/Physics2D/Solver/Collision/b2CapsuleShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2ChainShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2CircleShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2Collision.h"
#include "Runtime/Physics2D/Solver/Collision/b2EdgeShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2PolygonShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
constexpr float kManifoldTolerance = 2e-5f;

b2Transform At(float x, float y, float angle = 0.0f)
{
    b2Transform xf;
    xf.Set(b2Vec2(x, y), angle);
    return xf;
}

b2CircleShape Circle(float radius)
{
    b2CircleShape circle;
    circle.m_radius = radius;
    return circle;
}

b2PolygonShape Box(float hx, float hy)
{
    b2PolygonShape box;
    box.SetAsBox(hx, hy);
    return box;
}

// The two-vertex polygon the capsule and rounded-edge pairings collide: the core segment with the
// shape's own radius.
b2PolygonShape SegmentPolygon(const b2Vec2& a, const b2Vec2& b, float radius)
{
    b2PolygonShape polygon;
    polygon.SetAsSegment(a, b);
    polygon.m_radius = radius;
    return polygon;
}

uint32_t Key(uint8_t indexA, uint8_t indexB, uint8_t typeA, uint8_t typeB)
{
    return static_cast<uint32_t>(indexA) | static_cast<uint32_t>(indexB) << 8 | static_cast<uint32_t>(typeA) << 16 |
           static_cast<uint32_t>(typeB) << 24;
}

struct ExpectedPoint
{
    b2Vec2 localPoint;
    uint32_t key;
    b2Vec2 worldPoint;
    float separation;
};

// One pairing of the contact registry, collided the way its contact kind collides it, with the
// manifold and its world form worked out by hand.
struct ManifoldCase
{
    const char* name;
    std::function<void(b2Manifold*, b2Transform*, float*, b2Transform*, float*)> collide;
    int32_t type;
    b2Vec2 localNormal;
    b2Vec2 localPoint;
    b2Vec2 worldNormal;
    std::vector<ExpectedPoint> points;
};

void ExpectNear(const b2Vec2& actual, const b2Vec2& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, kManifoldTolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, kManifoldTolerance) << what;
}

const uint8_t kVertex = b2ContactFeature::e_vertex;
const uint8_t kFace = b2ContactFeature::e_face;

TEST(NarrowPhase, OneManifoldPerRegistryPairingWithItsWorldPoints)
{
    const std::vector<ManifoldCase> cases = {
        {"circle-circle",
         [](b2Manifold* m, b2Transform* xfA, float* rA, b2Transform* xfB, float* rB) {
             b2CircleShape a = Circle(1.0f), b = Circle(0.5f);
             *xfA = At(0, 0);
             *xfB = At(1.4f, 0);
             *rA = a.m_radius;
             *rB = b.m_radius;
             b2CollideCircles(m, &a, *xfA, &b, *xfB);
         },
         b2Manifold::e_circles, b2Vec2(0, 0), b2Vec2(0, 0), b2Vec2(1, 0),
         {{b2Vec2(0, 0), 0, b2Vec2(0.95f, 0), -0.1f}}},

        {"edge-circle",
         [](b2Manifold* m, b2Transform* xfA, float* rA, b2Transform* xfB, float* rB) {
             b2EdgeShape a;
             a.Set(b2Vec2(0, 0), b2Vec2(4, 0));
             b2CircleShape b = Circle(0.5f);
             *xfA = At(0, 0);
             *xfB = At(2, 0.4f);
             *rA = a.m_radius;
             *rB = b.m_radius;
             b2CollideEdgeAndCircle(m, &a, *xfA, &b, *xfB);
         },
         b2Manifold::e_faceA, b2Vec2(0, 1), b2Vec2(0, 0), b2Vec2(0, 1),
         {{b2Vec2(0, 0), Key(0, 0, kFace, kVertex), b2Vec2(2, -0.045f), -0.11f}}},

        {"edge-polygon",
         [](b2Manifold* m, b2Transform* xfA, float* rA, b2Transform* xfB, float* rB) {
             b2EdgeShape a;
             a.Set(b2Vec2(-2, 0), b2Vec2(2, 0));
             b2PolygonShape b = Box(0.5f, 0.5f);
             *xfA = At(0, 0);
             *xfB = At(0, 0.49f);
             *rA = a.m_radius;
             *rB = b.m_radius;
             b2CollideEdgeAndPolygon(m, &a, *xfA, &b, *xfB);
         },
         b2Manifold::e_faceA, b2Vec2(0, 1), b2Vec2(2, 0), b2Vec2(0, 1),
         {{b2Vec2(-0.5f, -0.5f), Key(0, 0, kFace, kVertex), b2Vec2(-0.5f, -0.005f), -0.03f},
          {b2Vec2(0.5f, -0.5f), Key(0, 1, kFace, kVertex), b2Vec2(0.5f, -0.005f), -0.03f}}},

        {"edge-capsule",
         [](b2Manifold* m, b2Transform* xfA, float* rA, b2Transform* xfB, float* rB) {
             b2EdgeShape edge;
             edge.Set(b2Vec2(-2, 0), b2Vec2(2, 0));
             b2CapsuleShape capsule;
             capsule.SetHorizontal(0.25f, 1.0f);
             b2PolygonShape a = SegmentPolygon(edge.m_vertex1, edge.m_vertex2, edge.m_radius);
             b2PolygonShape b = SegmentPolygon(capsule.m_vertex1, capsule.m_vertex2, capsule.m_radius);
             *xfA = At(0, 0);
             *xfB = At(0, 0.25f);
             *rA = a.m_radius;
             *rB = b.m_radius;
             b2CollideRoundedPolygons(m, &a, *xfA, &b, *xfB);
         },
         b2Manifold::e_faceA, b2Vec2(0, 1), b2Vec2(0, 0), b2Vec2(0, 1),
         {{b2Vec2(-0.5f, 0), Key(1, 0, kFace, kVertex), b2Vec2(-0.5f, 0.005f), -0.01f},
          {b2Vec2(0.5f, 0), Key(1, 1, kFace, kVertex), b2Vec2(0.5f, 0.005f), -0.01f}}},

        {"polygon-circle",
         [](b2Manifold* m, b2Transform* xfA, float* rA, b2Transform* xfB, float* rB) {
             b2PolygonShape a = Box(1, 1);
             b2CircleShape b = Circle(0.5f);
             *xfA = At(0, 0);
             *xfB = At(1.3f, 0.2f);
             *rA = a.m_radius;
             *rB = b.m_radius;
             b2CollidePolygonAndCircle(m, &a, *xfA, &b, *xfB);
         },
         b2Manifold::e_faceA, b2Vec2(1, 0), b2Vec2(1, 0), b2Vec2(1, 0),
         {{b2Vec2(0, 0), 0, b2Vec2(0.905f, 0.2f), -0.21f}}},

        {"polygon-polygon",
         [](b2Manifold* m, b2Transform* xfA, float* rA, b2Transform* xfB, float* rB) {
             b2PolygonShape a = Box(1, 1), b = Box(0.5f, 0.5f);
             *xfA = At(0, 0);
             *xfB = At(0, 1.45f);
             *rA = a.m_radius;
             *rB = b.m_radius;
             b2CollidePolygons(m, &a, *xfA, &b, *xfB);
         },
         b2Manifold::e_faceA, b2Vec2(0, 1), b2Vec2(0, 1), b2Vec2(0, 1),
         {{b2Vec2(-0.5f, -0.5f), Key(2, 0, kFace, kVertex), b2Vec2(-0.5f, 0.975f), -0.07f},
          {b2Vec2(0.5f, -0.5f), Key(2, 1, kFace, kVertex), b2Vec2(0.5f, 0.975f), -0.07f}}},

        // A diamond's corner in a box's top face: the box is the reference, so the manifold is
        // flipped and its id describes A's vertex in indexA and typeA.
        {"polygon-polygon flipped",
         [](b2Manifold* m, b2Transform* xfA, float* rA, b2Transform* xfB, float* rB) {
             b2PolygonShape a = Box(0.5f, 0.5f), b = Box(1, 1);
             *xfA = At(0, 0.95f + 0.70710677f, b2_pi / 4.0f);
             *xfB = At(0, 0);
             *rA = a.m_radius;
             *rB = b.m_radius;
             b2CollidePolygons(m, &a, *xfA, &b, *xfB);
         },
         b2Manifold::e_faceB, b2Vec2(0, 1), b2Vec2(0, 1), b2Vec2(0, -1),
         {{b2Vec2(-0.5f, -0.5f), Key(0, 2, kVertex, kFace), b2Vec2(0, 0.975f), -0.07f}}},

        {"polygon-capsule",
         [](b2Manifold* m, b2Transform* xfA, float* rA, b2Transform* xfB, float* rB) {
             b2PolygonShape a = Box(1, 1);
             b2CapsuleShape capsule;
             capsule.SetVertical(0.2f, 1.0f);
             b2PolygonShape b = SegmentPolygon(capsule.m_vertex1, capsule.m_vertex2, capsule.m_radius);
             *xfA = At(0, 0);
             *xfB = At(1.15f, 0);
             *rA = a.m_radius;
             *rB = b.m_radius;
             b2CollideRoundedPolygons(m, &a, *xfA, &b, *xfB);
         },
         b2Manifold::e_faceA, b2Vec2(1, 0), b2Vec2(1, 0), b2Vec2(1, 0),
         {{b2Vec2(0, 0.5f), Key(1, 1, kFace, kVertex), b2Vec2(0.98f, 0.5f), -0.06f},
          {b2Vec2(0, -0.5f), Key(1, 0, kFace, kVertex), b2Vec2(0.98f, -0.5f), -0.06f}}},

        // The circle lies in child 1's vertex region behind its ghost: child 0 takes it on its face.
        {"chain-circle",
         [](b2Manifold* m, b2Transform* xfA, float* rA, b2Transform* xfB, float* rB) {
             const b2Vec2 points[] = {b2Vec2(0, 0), b2Vec2(2, 0), b2Vec2(4, 0)};
             b2ChainShape chain;
             chain.CreateChain(points, 3);
             b2CircleShape b = Circle(0.3f);
             *xfA = At(0, 0);
             *xfB = At(1.9f, 0.2f);
             b2EdgeShape edge;
             chain.GetChildEdge(&edge, 1);
             b2CollideEdgeAndCircle(m, &edge, *xfA, &b, *xfB);
             EXPECT_EQ(m->pointCount, 0) << "child 1 behind its ghost vertex";
             chain.GetChildEdge(&edge, 0);
             *rA = edge.m_radius;
             *rB = b.m_radius;
             b2CollideEdgeAndCircle(m, &edge, *xfA, &b, *xfB);
         },
         b2Manifold::e_faceA, b2Vec2(0, 1), b2Vec2(0, 0), b2Vec2(0, 1),
         {{b2Vec2(0, 0), Key(0, 0, kFace, kVertex), b2Vec2(1.9f, -0.045f), -0.11f}}},

        // A box sitting across the seam of two collinear chain edges: the first edge's ghost keeps
        // the box's side face out of its normal range, so only the second edge touches.
        {"chain-polygon",
         [](b2Manifold* m, b2Transform* xfA, float* rA, b2Transform* xfB, float* rB) {
             const b2Vec2 points[] = {b2Vec2(-4, 0), b2Vec2(0, 0), b2Vec2(4, 0)};
             b2ChainShape chain;
             chain.CreateChain(points, 3);
             b2PolygonShape b = Box(0.5f, 0.5f);
             *xfA = At(0, 0);
             *xfB = At(0.51f, 0.45f);
             b2EdgeShape edge;
             chain.GetChildEdge(&edge, 0);
             b2CollideEdgeAndPolygon(m, &edge, *xfA, &b, *xfB);
             EXPECT_EQ(m->pointCount, 0) << "child 0 must not catch the box's side";
             chain.GetChildEdge(&edge, 1);
             *rA = edge.m_radius;
             *rB = b.m_radius;
             b2CollideEdgeAndPolygon(m, &edge, *xfA, &b, *xfB);
         },
         b2Manifold::e_faceA, b2Vec2(0, 1), b2Vec2(4, 0), b2Vec2(0, 1),
         {{b2Vec2(-0.5f, -0.5f), Key(0, 0, kFace, kVertex), b2Vec2(0.01f, -0.025f), -0.07f},
          {b2Vec2(0.5f, -0.5f), Key(0, 1, kFace, kVertex), b2Vec2(1.01f, -0.025f), -0.07f}}},

        {"chain-capsule",
         [](b2Manifold* m, b2Transform* xfA, float* rA, b2Transform* xfB, float* rB) {
             const b2Vec2 points[] = {b2Vec2(0, 0), b2Vec2(4, 0)};
             b2ChainShape chain;
             chain.CreateChain(points, 2);
             b2CapsuleShape capsule;
             capsule.SetVertical(0.25f, 1.0f);
             b2PolygonShape a = SegmentPolygon(chain.m_vertices[0], chain.m_vertices[1], chain.m_radius);
             b2PolygonShape b = SegmentPolygon(capsule.m_vertex1, capsule.m_vertex2, capsule.m_radius);
             *xfA = At(0, 0);
             *xfB = At(1, 0.74f);
             *rA = a.m_radius;
             *rB = b.m_radius;
             b2CollideRoundedPolygons(m, &a, *xfA, &b, *xfB);
         },
         b2Manifold::e_faceA, b2Vec2(0, 1), b2Vec2(2, 0), b2Vec2(0, 1),
         {{b2Vec2(0, -0.5f), Key(1, 0, kFace, kVertex), b2Vec2(1, 0), -0.02f}}},

        {"capsule-circle",
         [](b2Manifold* m, b2Transform* xfA, float* rA, b2Transform* xfB, float* rB) {
             b2CapsuleShape capsule;
             capsule.SetHorizontal(0.25f, 2.0f);
             b2PolygonShape a = SegmentPolygon(capsule.m_vertex1, capsule.m_vertex2, capsule.m_radius);
             b2CircleShape b = Circle(0.5f);
             *xfA = At(0, 0);
             *xfB = At(0.2f, 0.7f);
             *rA = a.m_radius;
             *rB = b.m_radius;
             b2CollidePolygonAndCircle(m, &a, *xfA, &b, *xfB);
         },
         b2Manifold::e_faceA, b2Vec2(0, 1), b2Vec2(0, 0), b2Vec2(0, 1),
         {{b2Vec2(0, 0), 0, b2Vec2(0.2f, 0.225f), -0.05f}}},

        // Two cores end to end: clipping keeps nothing, and the nearest end points touch as circles.
        {"capsule-capsule",
         [](b2Manifold* m, b2Transform* xfA, float* rA, b2Transform* xfB, float* rB) {
             b2CapsuleShape capsule;
             capsule.SetHorizontal(0.25f, 2.0f);
             b2PolygonShape a = SegmentPolygon(capsule.m_vertex1, capsule.m_vertex2, capsule.m_radius);
             b2PolygonShape b = SegmentPolygon(capsule.m_vertex1, capsule.m_vertex2, capsule.m_radius);
             *xfA = At(0, 0);
             *xfB = At(2.3f, 0);
             *rA = a.m_radius;
             *rB = b.m_radius;
             b2CollideRoundedPolygons(m, &a, *xfA, &b, *xfB);
         },
         b2Manifold::e_circles, b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(1, 0),
         {{b2Vec2(-1, 0), 0, b2Vec2(1.15f, 0), -0.2f}}},
    };

    for (const ManifoldCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        b2Manifold manifold;
        manifold.pointCount = -1;
        b2Transform xfA, xfB;
        float rA = 0.0f, rB = 0.0f;
        c.collide(&manifold, &xfA, &rA, &xfB, &rB);

        ASSERT_EQ(manifold.pointCount, static_cast<int32_t>(c.points.size()));
        EXPECT_EQ(manifold.type, c.type);
        if (c.type != b2Manifold::e_circles)
            ExpectNear(manifold.localNormal, c.localNormal, "local normal");
        ExpectNear(manifold.localPoint, c.localPoint, "local point");

        b2WorldManifold world;
        world.Initialize(&manifold, xfA, rA, xfB, rB);
        ExpectNear(world.normal, c.worldNormal, "world normal");
        for (size_t i = 0; i < c.points.size(); ++i)
        {
            const ExpectedPoint& expected = c.points[i];
            ExpectNear(manifold.points[i].localPoint, expected.localPoint, "point's local point");
            EXPECT_EQ(manifold.points[i].id.GetKey(), expected.key) << i;
            ExpectNear(world.points[i], expected.worldPoint, "world point");
            EXPECT_NEAR(world.separations[i], expected.separation, kManifoldTolerance) << i;
        }
    }
}

TEST(NarrowPhase, CirclesTouchingExactlyCollideAndSlightlyApartDoNot)
{
    b2CircleShape a = Circle(1.0f), b = Circle(0.5f);
    b2Manifold manifold;
    b2CollideCircles(&manifold, &a, At(0, 0), &b, At(1.5f, 0));
    EXPECT_EQ(manifold.pointCount, 1);
    b2CollideCircles(&manifold, &a, At(0, 0), &b, At(1.501f, 0));
    EXPECT_EQ(manifold.pointCount, 0);

    // Coincident centres: the world normal falls back to (1, 0).
    b2CollideCircles(&manifold, &a, At(2, 3), &b, At(2, 3));
    b2WorldManifold world;
    world.Initialize(&manifold, At(2, 3), 1.0f, At(2, 3), 0.5f);
    EXPECT_EQ(world.normal.x, 1.0f);
    EXPECT_EQ(world.normal.y, 0.0f);
    EXPECT_FLOAT_EQ(world.separations[0], -1.5f);
}

TEST(NarrowPhase, PolygonAndCircleRegions)
{
    b2PolygonShape box = Box(1, 1);
    b2CircleShape circle = Circle(0.5f);
    b2Manifold manifold;

    // Past a corner: the normal runs from the corner to the centre.
    b2CollidePolygonAndCircle(&manifold, &box, At(0, 0), &circle, At(1.3f, 1.3f));
    ASSERT_EQ(manifold.pointCount, 1);
    ExpectNear(manifold.localPoint, b2Vec2(1, 1), "corner");
    ExpectNear(manifold.localNormal, b2Vec2(0.70710677f, 0.70710677f), "corner normal");
    b2CollidePolygonAndCircle(&manifold, &box, At(0, 0), &circle, At(1.3f, 1.3f), true);
    ExpectNear(manifold.localNormal, b2Vec2(1, 0), "face normal instead");

    // Centre inside: the least-penetrated face's normal and its midpoint.
    b2CollidePolygonAndCircle(&manifold, &box, At(0, 0), &circle, At(0.5f, 0.2f));
    ASSERT_EQ(manifold.pointCount, 1);
    ExpectNear(manifold.localNormal, b2Vec2(1, 0), "inside normal");
    ExpectNear(manifold.localPoint, b2Vec2(1, 0), "inside midpoint");

    // Too far from the corner, though within reach of both faces' lines.
    b2CollidePolygonAndCircle(&manifold, &box, At(0, 0), &circle, At(1.4f, 1.4f));
    EXPECT_EQ(manifold.pointCount, 0);

    // A capsule core's end point gives the round end's normal.
    b2PolygonShape core = SegmentPolygon(b2Vec2(-1, 0), b2Vec2(1, 0), 0.25f);
    b2CollidePolygonAndCircle(&manifold, &core, At(0, 0), &circle, At(1.3f, 0.3f));
    ASSERT_EQ(manifold.pointCount, 1);
    ExpectNear(manifold.localPoint, b2Vec2(1, 0), "end point");
    ExpectNear(manifold.localNormal, b2Vec2(0.70710677f, 0.70710677f), "end normal");
}

TEST(NarrowPhase, EdgeAndCircleVertexRegionsAndTheGhostVertex)
{
    b2EdgeShape edge;
    edge.Set(b2Vec2(0, 0), b2Vec2(4, 0));
    b2CircleShape circle = Circle(0.5f);
    b2Manifold manifold;

    b2CollideEdgeAndCircle(&manifold, &edge, At(0, 0), &circle, At(-0.3f, 0.2f));
    ASSERT_EQ(manifold.pointCount, 1);
    EXPECT_EQ(manifold.type, b2Manifold::e_circles);
    ExpectNear(manifold.localPoint, b2Vec2(0, 0), "vertex A");
    EXPECT_EQ(manifold.points[0].id.GetKey(), Key(0, 0, kVertex, kVertex));

    b2CollideEdgeAndCircle(&manifold, &edge, At(0, 0), &circle, At(4.3f, 0.2f));
    ASSERT_EQ(manifold.pointCount, 1);
    ExpectNear(manifold.localPoint, b2Vec2(4, 0), "vertex B");
    EXPECT_EQ(manifold.points[0].id.GetKey(), Key(1, 0, kVertex, kVertex));

    // With a previous edge the circle at vertex A belongs to that edge.
    edge.m_vertex0.Set(-4, 0);
    edge.m_hasVertex0 = 1;
    b2CollideEdgeAndCircle(&manifold, &edge, At(0, 0), &circle, At(-0.3f, 0.2f));
    EXPECT_EQ(manifold.pointCount, 0);
    edge.m_vertex3.Set(8, 0);
    edge.m_hasVertex3 = 1;
    b2CollideEdgeAndCircle(&manifold, &edge, At(0, 0), &circle, At(4.3f, 0.2f));
    EXPECT_EQ(manifold.pointCount, 0);
}

TEST(NarrowPhase, ALoneEdgeCatchesABoxSideThatAChainGhostExcludes)
{
    // The same box as across the chain seam, against the first edge without its neighbour.
    b2EdgeShape edge;
    edge.Set(b2Vec2(-4, 0), b2Vec2(0, 0));
    b2PolygonShape box = Box(0.5f, 0.5f);
    b2Manifold manifold;
    b2CollideEdgeAndPolygon(&manifold, &edge, At(0, 0), &box, At(0.51f, 0.45f));
    ASSERT_EQ(manifold.pointCount, 1);
    EXPECT_EQ(manifold.type, b2Manifold::e_faceB);
    b2WorldManifold world;
    world.Initialize(&manifold, At(0, 0), edge.m_radius, At(0.51f, 0.45f), box.m_radius);
    ExpectNear(world.normal, b2Vec2(1, 0), "sideways normal");
    EXPECT_EQ(manifold.points[0].id.GetKey(), Key(3, 0, kFace, kVertex));
}

TEST(NarrowPhase, EqualPolygonSeparationsKeepAAsTheReference)
{
    b2PolygonShape a = Box(0.5f, 0.5f), b = Box(0.5f, 0.5f);
    b2Manifold manifold;
    b2CollidePolygons(&manifold, &a, At(0, 0), &b, At(0, 0.99f));
    ASSERT_EQ(manifold.pointCount, 2);
    EXPECT_EQ(manifold.type, b2Manifold::e_faceA);
    b2CollidePolygons(&manifold, &a, At(0, 0), &b, At(0, 1.03f));
    EXPECT_EQ(manifold.pointCount, 0);
}

TEST(NarrowPhase, NoContactLeavesTheManifoldAsItWas)
{
    b2PolygonShape a = Box(0.5f, 0.5f);
    b2PolygonShape core = SegmentPolygon(b2Vec2(-1, 0), b2Vec2(1, 0), 0.25f);
    b2Manifold manifold;
    manifold.type = 7;
    manifold.localPoint.Set(9, 9);
    manifold.localNormal.Set(8, 8);
    b2CollidePolygons(&manifold, &a, At(0, 0), &a, At(3, 0));
    b2CollideRoundedPolygons(&manifold, &a, At(0, 0), &core, At(0, 3));
    b2CollideRoundedPolygons(&manifold, &core, At(0, 0), &core, At(2.6f, 0));
    EXPECT_EQ(manifold.pointCount, 0);
    EXPECT_EQ(manifold.type, 7);
    EXPECT_EQ(manifold.localPoint.x, 9.0f);
    EXPECT_EQ(manifold.localNormal.y, 8.0f);
}

TEST(NarrowPhase, ContactIdKeysClippingAndPointStates)
{
    b2ContactID id;
    id.cf.indexA = 1;
    id.cf.indexB = 2;
    id.cf.typeA = 3;
    id.cf.typeB = 4;
    EXPECT_EQ(id.GetKey(), 0x04030201u);
    id.SetKey(0x0A0B0C0Du);
    EXPECT_EQ(id.cf.indexA, 0x0D);
    EXPECT_EQ(id.cf.typeB, 0x0A);

    b2ClipVertex in[2];
    in[0].v.Set(-1, 0);
    in[0].id.SetKey(Key(0, 5, kFace, kVertex));
    in[1].v.Set(3, 0);
    in[1].id.SetKey(Key(0, 6, kFace, kVertex));
    b2ClipVertex out[2];
    // Keep x ≤ 1: the first point and the crossing at x = 1, which names the clipping vertex.
    ASSERT_EQ(b2ClipSegmentToLine(out, in, b2Vec2(1, 0), 1.0f, 9), 2);
    ExpectNear(out[0].v, b2Vec2(-1, 0), "kept");
    ExpectNear(out[1].v, b2Vec2(1, 0), "crossing");
    EXPECT_EQ(out[1].id.GetKey(), Key(9, 5, kVertex, kFace));
    EXPECT_EQ(b2ClipSegmentToLine(out, in, b2Vec2(1, 0), -2.0f, 9), 0);

    b2Manifold m1, m2;
    m1.pointCount = 2;
    m1.points[0].id.SetKey(1);
    m1.points[1].id.SetKey(2);
    m2.pointCount = 1;
    m2.points[0].id.SetKey(2);
    b2PointState s1[2], s2[2];
    b2GetPointStates(s1, s2, &m1, &m2);
    EXPECT_EQ(s1[0], b2_removeState);
    EXPECT_EQ(s1[1], b2_persistState);
    EXPECT_EQ(s2[0], b2_persistState);
    EXPECT_EQ(s2[1], b2_nullState);
    m2.points[0].id.SetKey(3);
    b2GetPointStates(s1, s2, &m1, &m2);
    EXPECT_EQ(s2[0], b2_addState);
}

// Keeping x ≤ 1 on a segment at y = 4: a point on the line is kept as it is (no crossing is made
// for it), and a point one float past the line is dropped for the crossing, whichever end it is.
TEST(NarrowPhase, ClippingKeepsAPointOnTheLineAndDropsOnePastIt)
{
    const float past = std::nextafter(1.0f, 2.0f);
    const struct
    {
        float x0, x1;
        int32_t count;
        float outX0, outX1;
        bool crossing; // the second point out is the crossing, naming the clipping vertex
    } cases[] = {
        {1.0f, -2.0f, 2, 1.0f, -2.0f, false}, {-2.0f, 1.0f, 2, -2.0f, 1.0f, false},
        {1.0f, 1.0f, 2, 1.0f, 1.0f, false},   {past, -2.0f, 2, -2.0f, 1.0f, true},
        {-2.0f, past, 2, -2.0f, 1.0f, true},  {past, past, 0, 0.0f, 0.0f, false},
    };
    for (const auto& c : cases)
    {
        b2ClipVertex in[2];
        in[0].v.Set(c.x0, 4);
        in[0].id.SetKey(Key(0, 5, kFace, kVertex));
        in[1].v.Set(c.x1, 4);
        in[1].id.SetKey(Key(0, 6, kFace, kVertex));
        b2ClipVertex out[2];
        const int32_t count = b2ClipSegmentToLine(out, in, b2Vec2(1, 0), 1.0f, 9);
        ASSERT_EQ(c.count, count) << c.x0 << " to " << c.x1;
        if (count == 0)
            continue;
        EXPECT_EQ(c.outX0, out[0].v.x) << c.x0 << " to " << c.x1;
        EXPECT_NEAR(c.outX1, out[1].v.x, 1e-6f) << c.x0 << " to " << c.x1;
        EXPECT_EQ(4.0f, out[1].v.y) << c.x0 << " to " << c.x1;
        EXPECT_EQ(c.crossing, out[1].id.cf.typeA == kVertex) << c.x0 << " to " << c.x1;
    }
}
} // namespace
