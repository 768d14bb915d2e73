#include "Runtime/Physics2D/Solver/Collision/b2CapsuleShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2ChainShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2CircleShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2EdgeShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2PolygonShape.h"
#include "Runtime/Physics2D/Solver/Common/b2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/Testing/b2BoxTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace
{
using b2testing::Box;

constexpr float kShapeTolerance = 1e-5f;

void ExpectVec(const b2Vec2& actual, float x, float y, float tolerance = kShapeTolerance)
{
    EXPECT_NEAR(actual.x, x, tolerance);
    EXPECT_NEAR(actual.y, y, tolerance);
}

b2RayCastInput Ray(float x1, float y1, float x2, float y2, float maxFraction = 1.0f)
{
    b2RayCastInput input;
    input.p1.Set(x1, y1);
    input.p2.Set(x2, y2);
    input.maxFraction = maxFraction;
    return input;
}

b2Transform Placed(float x, float y, float angle = 0.0f)
{
    b2Transform xf;
    xf.Set(b2Vec2(x, y), angle);
    return xf;
}

// One row per shape kind, all placed at (1, 2) without rotation; every expected value is worked
// out by hand from the shape's geometry.
struct ShapeQueryCase
{
    const char* name;
    const b2Shape* shape;
    int32_t childIndex;
    b2Vec2 insidePoint;
    bool insideExpected;
    b2Vec2 outsidePoint;
    b2RayCastInput ray;
    bool rayHits;
    float fraction;
    b2Vec2 normal;
    b2AABB boxWithoutRadius;
    b2AABB boxWithRadius;
};

TEST(ShapeQueries, EveryKindAnswersPointRayAndBoxQueries)
{
    b2CircleShape circle;
    circle.m_radius = 0.5f;

    b2EdgeShape edge;
    edge.Set(b2Vec2(0.0f, 0.0f), b2Vec2(2.0f, 0.0f));

    b2PolygonShape box;
    box.SetAsBox(1.0f, 0.5f);

    const b2Vec2 chainPoints[] = {b2Vec2(0.0f, 0.0f), b2Vec2(2.0f, 0.0f), b2Vec2(2.0f, 2.0f)};
    b2ChainShape plainChain;
    plainChain.CreateChain(chainPoints, 3);
    b2ChainShape roundedChain;
    roundedChain.CreateChain(chainPoints, 3);
    roundedChain.m_radius = 0.3f;

    b2CapsuleShape capsule;
    capsule.SetHorizontal(0.5f, 2.0f);

    const ShapeQueryCase cases[] = {
        {"circle", &circle, 0, b2Vec2(1.4f, 2.0f), true, b2Vec2(1.6f, 2.0f), Ray(-1, 2, 3, 2), true, 0.375f,
         b2Vec2(-1, 0), Box(0.5f, 1.5f, 1.5f, 2.5f), Box(0.5f, 1.5f, 1.5f, 2.5f)},
        // An edge has no inside, not even on the segment; its ray test is two-sided.
        {"edge", &edge, 0, b2Vec2(2.0f, 2.0f), false, b2Vec2(2.0f, 3.0f), Ray(2, 3, 2, 1), true, 0.5f, b2Vec2(0, 1),
         Box(1.0f, 2.0f, 3.0f, 2.0f), Box(0.99f, 1.99f, 3.01f, 2.01f)},
        // The polygon's skin is ignored by its point test.
        {"polygon", &box, 0, b2Vec2(1.9f, 2.4f), true, b2Vec2(2.005f, 2.0f), Ray(-1, 2, 3, 2), true, 0.25f,
         b2Vec2(-1, 0), Box(0.0f, 1.5f, 2.0f, 2.5f), Box(-0.01f, 1.49f, 2.01f, 2.51f)},
        {"plain chain", &plainChain, 1, b2Vec2(2.0f, 2.0f), false, b2Vec2(3.0f, 3.0f), Ray(2, 3, 4, 3), true, 0.5f,
         b2Vec2(-1, 0), Box(3.0f, 2.0f, 3.0f, 4.0f), Box(3.0f, 2.0f, 3.0f, 4.0f)},
        // Above the skin the chain is a ring of capsules: of radius 0.3 for points and boxes and of
        // radius 0.3 − skin for rays.
        {"rounded chain", &roundedChain, 0, b2Vec2(2.0f, 2.25f), true, b2Vec2(2.0f, 2.35f), Ray(2, 4, 2, 0), true,
         0.4275f, b2Vec2(0, 1), Box(0.7f, 1.7f, 3.3f, 2.3f), Box(0.7f, 1.7f, 3.3f, 2.3f)},
        {"capsule", &capsule, 0, b2Vec2(2.4f, 2.0f), true, b2Vec2(2.6f, 2.0f), Ray(1, 4, 1, 0), true, 0.375f,
         b2Vec2(0, 1), Box(-0.5f, 1.5f, 2.5f, 2.5f), Box(-0.5f, 1.5f, 2.5f, 2.5f)},
    };

    b2Transform xf = Placed(1.0f, 2.0f);
    for (const ShapeQueryCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.shape->TestPoint(xf, c.insidePoint), c.insideExpected);
        EXPECT_FALSE(c.shape->TestPoint(xf, c.outsidePoint));

        b2RayCastOutput output;
        ASSERT_EQ(c.shape->RayCast(&output, c.ray, xf, c.childIndex), c.rayHits);
        EXPECT_NEAR(output.fraction, c.fraction, kShapeTolerance);
        ExpectVec(output.normal, c.normal.x, c.normal.y);
        // A ray that stops short of the hit misses.
        b2RayCastInput shortRay = c.ray;
        shortRay.maxFraction = c.fraction - 0.01f;
        EXPECT_FALSE(c.shape->RayCast(&output, shortRay, xf, c.childIndex));

        b2AABB aabb;
        c.shape->ComputeAABB(&aabb, xf, c.childIndex, false);
        ExpectVec(aabb.lowerBound, c.boxWithoutRadius.lowerBound.x, c.boxWithoutRadius.lowerBound.y);
        ExpectVec(aabb.upperBound, c.boxWithoutRadius.upperBound.x, c.boxWithoutRadius.upperBound.y);
        c.shape->ComputeAABB(&aabb, xf, c.childIndex, true);
        ExpectVec(aabb.lowerBound, c.boxWithRadius.lowerBound.x, c.boxWithRadius.lowerBound.y);
        ExpectVec(aabb.upperBound, c.boxWithRadius.upperBound.x, c.boxWithRadius.upperBound.y);
    }
}

TEST(ShapeQueries, ASegmentsRayTestTakesBothEndsAndMissesJustPastEither)
{
    // The segment (0, 0)–(2, 0) placed at (1, 2): vertical rays down through y = 2.
    b2EdgeShape edge;
    edge.Set(b2Vec2(0.0f, 0.0f), b2Vec2(2.0f, 0.0f));
    const b2Vec2 chainPoints[] = {b2Vec2(0.0f, 0.0f), b2Vec2(2.0f, 0.0f), b2Vec2(2.0f, 2.0f)};
    b2ChainShape chain;
    chain.CreateChain(chainPoints, 3);
    const b2Shape* shapes[] = {&edge, &chain};
    const struct
    {
        float x;
        bool hits;
    } rays[] = {{0.99f, false}, {1.0f, true}, {3.0f, true}, {3.01f, false}};
    const b2Transform xf = Placed(1.0f, 2.0f);
    for (const b2Shape* shape : shapes)
        for (const auto& ray : rays)
        {
            SCOPED_TRACE(testing::Message() << shape->GetType() << " at x " << ray.x);
            b2RayCastOutput output;
            output.fraction = -1.0f;
            EXPECT_EQ(ray.hits, shape->RayCast(&output, Ray(ray.x, 3, ray.x, 1), xf, 0));
            if (ray.hits)
            {
                EXPECT_NEAR(0.5f, output.fraction, kShapeTolerance);
            }
        }
}

TEST(ShapeQueries, RotatedShapesTakeTheRayIntoTheirFrameAndTheNormalBack)
{
    b2PolygonShape box;
    box.SetAsBox(1.0f, 0.5f);
    // Turned a quarter: the box spans x in [−0.5, 0.5] and y in [−1, 1] around (0, 0).
    b2Transform xf = Placed(0.0f, 0.0f, b2_pi / 2.0f);
    b2RayCastOutput output;
    ASSERT_TRUE(box.RayCast(&output, Ray(-2, 0, 2, 0), xf, 0));
    EXPECT_NEAR(output.fraction, 0.375f, kShapeTolerance);
    ExpectVec(output.normal, -1.0f, 0.0f);
    EXPECT_TRUE(box.TestPoint(xf, b2Vec2(0.4f, 0.9f)));
    EXPECT_FALSE(box.TestPoint(xf, b2Vec2(0.9f, 0.4f)));
    b2AABB aabb;
    box.ComputeAABB(&aabb, xf, 0, false);
    ExpectVec(aabb.lowerBound, -0.5f, -1.0f);
    ExpectVec(aabb.upperBound, 0.5f, 1.0f);
}

TEST(PolygonHull, SetBuildsTheCounterClockwiseHullOfTheFirstEightWeldedPoints)
{
    struct HullCase
    {
        const char* name;
        std::vector<b2Vec2> points;
        std::vector<b2Vec2> hull;
    };
    const std::vector<b2Vec2> unitBox = {b2Vec2(1, -1), b2Vec2(1, 1), b2Vec2(-1, 1), b2Vec2(-1, -1)};
    const HullCase cases[] = {
        {"clockwise square", {b2Vec2(-1, -1), b2Vec2(-1, 1), b2Vec2(1, 1), b2Vec2(1, -1)}, unitBox},
        {"collinear point on an edge",
         {b2Vec2(-1, -1), b2Vec2(0, -1), b2Vec2(1, -1), b2Vec2(1, 1), b2Vec2(-1, 1)},
         unitBox},
        {"point welded to a corner", {b2Vec2(-1, -1), b2Vec2(1, -1), b2Vec2(1, 1), b2Vec2(1.002f, 1), b2Vec2(-1, 1)},
         unitBox},
        {"ninth point ignored",
         {b2Vec2(-1, -1), b2Vec2(1, -1), b2Vec2(1, 1), b2Vec2(-1, 1), b2Vec2(0, 0), b2Vec2(0.5f, 0), b2Vec2(0, 0.5f),
          b2Vec2(-0.5f, 0), b2Vec2(10, 10)},
         unitBox},
        // Fewer than three usable points make the 2x2 box.
        {"two points", {b2Vec2(3, 3), b2Vec2(4, 5)}, {b2Vec2(-1, -1), b2Vec2(1, -1), b2Vec2(1, 1), b2Vec2(-1, 1)}},
        {"three points of which two weld",
         {b2Vec2(3, 3), b2Vec2(4, 5), b2Vec2(3.001f, 3)},
         {b2Vec2(-1, -1), b2Vec2(1, -1), b2Vec2(1, 1), b2Vec2(-1, 1)}},
        {"triangle from the rightmost lowest point",
         {b2Vec2(0, 0), b2Vec2(2, 2), b2Vec2(2, 0)},
         {b2Vec2(2, 0), b2Vec2(2, 2), b2Vec2(0, 0)}},
    };
    for (const HullCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        b2PolygonShape polygon;
        polygon.Set(c.points.data(), static_cast<int32_t>(c.points.size()));
        ASSERT_EQ(polygon.m_count, static_cast<int32_t>(c.hull.size()));
        for (int32_t i = 0; i < polygon.m_count; ++i)
        {
            ExpectVec(polygon.m_vertices[i], c.hull[i].x, c.hull[i].y);
            // Every normal is the unit outward normal of its edge.
            b2Vec2 edge = polygon.m_vertices[(i + 1) % polygon.m_count] - polygon.m_vertices[i];
            EXPECT_NEAR(b2Dot(polygon.m_normals[i], edge), 0.0f, kShapeTolerance);
            EXPECT_NEAR(b2Cross(polygon.m_normals[i], edge), edge.Length(), kShapeTolerance);
        }
    }
}

TEST(PolygonHull, TheCentroidIsTheAreaCentreOfTheHull)
{
    // A right triangle (0,0), (3,0), (0,3): centroid (1, 1).
    const b2Vec2 points[] = {b2Vec2(0, 0), b2Vec2(3, 0), b2Vec2(0, 3)};
    b2PolygonShape polygon;
    polygon.Set(points, 3);
    ExpectVec(polygon.m_centroid, 1.0f, 1.0f);

    polygon.SetAsBox(1.0f, 0.5f, b2Vec2(2.0f, 1.0f), b2_pi / 2.0f);
    ExpectVec(polygon.m_centroid, 2.0f, 1.0f);
    ExpectVec(polygon.m_vertices[0], 2.5f, 0.0f);
    ExpectVec(polygon.m_normals[0], 1.0f, 0.0f);
}

TEST(PolygonHull, ValidateAcceptsOnlyProperHulls)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct ValidateCase
    {
        const char* name;
        std::vector<b2Vec2> points;
        bool valid;
    };
    const ValidateCase cases[] = {
        {"square", {b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(1, 1), b2Vec2(0, 1)}, true},
        {"two points", {b2Vec2(0, 0), b2Vec2(1, 0)}, false},
        {"nine points",
         {b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(2, 1), b2Vec2(2, 2), b2Vec2(1, 3), b2Vec2(0, 3), b2Vec2(-1, 2),
          b2Vec2(-1, 1), b2Vec2(-0.5f, 0.2f)},
         false},
        {"collinear", {b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(2, 0)}, false},
        {"welded to two", {b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(1.001f, 0)}, false},
        {"repeated point", {b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(1, 0), b2Vec2(0, 1)}, false},
        {"not a number", {b2Vec2(0, 0), b2Vec2(nan, 0), b2Vec2(1, 1), b2Vec2(0, 1)}, false},
        {"infinite", {b2Vec2(0, 0), b2Vec2(inf, 0), b2Vec2(1, 1)}, false},
    };
    for (const ValidateCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(b2PolygonShape::Validate(c.points.data(), static_cast<int32_t>(c.points.size())), c.valid);
    }
}

TEST(PolygonHull, InputThatFailsValidateStillEndsWithABoundedHull)
{
    // Stored colliders and scripts can hand over anything; the hull walk must end and stay inside
    // its arrays whatever the points are.
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 0.0f, 1.0f, 1e30f};
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, 9);
    for (int round = 0; round < 2000; ++round)
    {
        b2Vec2 points[12];
        int32_t count = 3 + round % 10;
        for (int32_t i = 0; i < count; ++i)
        {
            int kind = pick(random);
            float x = kind < 6 ? specials[kind] : static_cast<float>(pick(random)) * 0.5f;
            float y = round % 3 == 0 ? 0.0f : static_cast<float>(pick(random) % 3);
            points[i].Set(x, y);
        }
        b2PolygonShape polygon;
        polygon.Set(points, count);
        ASSERT_GE(polygon.m_count, 1);
        ASSERT_LE(polygon.m_count, b2_maxPolygonVertices);
        (void)b2PolygonShape::Validate(points, count);
    }

    const b2Vec2 collinear[] = {b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(2, 0), b2Vec2(3, 0)};
    b2PolygonShape line;
    line.Set(collinear, 4);
    EXPECT_EQ(line.m_count, 2);
    EXPECT_TRUE(line.m_centroid.IsValid());
}

TEST(ShapeMass, MassCentreInertiaAndAreaOfEveryKind)
{
    b2MassData mass;

    b2CircleShape circle;
    circle.m_radius = 0.5f;
    circle.m_p.Set(1.0f, 0.0f);
    circle.ComputeMass(&mass, 2.0f);
    EXPECT_NEAR(mass.area, 0.78539819f, kShapeTolerance);
    EXPECT_NEAR(mass.mass, 1.5707964f, kShapeTolerance);
    ExpectVec(mass.center, 1.0f, 0.0f);
    EXPECT_NEAR(mass.I, 1.7671459f, kShapeTolerance);

    b2PolygonShape box;
    box.SetAsBox(1.0f, 0.5f);
    box.ComputeMass(&mass, 1.0f);
    EXPECT_NEAR(mass.area, 2.0f, kShapeTolerance);
    EXPECT_NEAR(mass.mass, 2.0f, kShapeTolerance);
    ExpectVec(mass.center, 0.0f, 0.0f);
    // m·(w² + h²)/12 = 2·(4 + 1)/12.
    EXPECT_NEAR(mass.I, 0.8333333f, kShapeTolerance);

    box.SetAsBox(1.0f, 0.5f, b2Vec2(2.0f, 0.0f), 0.0f);
    box.ComputeMass(&mass, 1.0f);
    ExpectVec(mass.center, 2.0f, 0.0f);
    EXPECT_NEAR(mass.I, 0.8333333f + 2.0f * 4.0f, 1e-4f);

    // The same box wound clockwise still has a positive mass.
    b2PolygonShape clockwise;
    clockwise.SetAsBox(1.0f, 0.5f);
    b2Swap(clockwise.m_vertices[1], clockwise.m_vertices[3]);
    clockwise.ComputeMass(&mass, 2.0f);
    EXPECT_NEAR(mass.area, 2.0f, kShapeTolerance);
    EXPECT_NEAR(mass.mass, 4.0f, kShapeTolerance);

    // The strip counts r·L, not 2r·L: π/4 + 1.
    b2CapsuleShape capsule;
    capsule.SetHorizontal(0.5f, 2.0f);
    capsule.ComputeMass(&mass, 1.0f);
    EXPECT_NEAR(mass.area, 1.7853982f, kShapeTolerance);
    EXPECT_NEAR(mass.mass, 1.7853982f, kShapeTolerance);
    ExpectVec(mass.center, 0.0f, 0.0f);
    EXPECT_NEAR(mass.I, 1.2377396f, kShapeTolerance);
    capsule.Set(0.5f, b2Vec2(1.0f, 0.0f), b2Vec2(3.0f, 0.0f));
    capsule.ComputeMass(&mass, 1.0f);
    ExpectVec(mass.center, 2.0f, 0.0f);
    EXPECT_NEAR(mass.I, 1.2377396f + 1.7853982f * 4.0f, 1e-4f);

    b2EdgeShape edge;
    edge.Set(b2Vec2(0.0f, 0.0f), b2Vec2(2.0f, 4.0f));
    edge.ComputeMass(&mass, 5.0f);
    EXPECT_EQ(mass.mass, 0.0f);
    EXPECT_EQ(mass.I, 0.0f);
    EXPECT_EQ(mass.area, 0.0f);
    ExpectVec(mass.center, 1.0f, 2.0f);

    const b2Vec2 points[] = {b2Vec2(0, 0), b2Vec2(2, 0)};
    b2ChainShape chain;
    chain.CreateChain(points, 2);
    chain.ComputeMass(&mass, 5.0f);
    EXPECT_EQ(mass.mass, 0.0f);
    EXPECT_EQ(mass.area, 0.0f);
    EXPECT_EQ(mass.center.x, 0.0f);
}

TEST(ShapeRays, RoundedPolygonsCastAgainstCapsulesOfTheirExtraRadius)
{
    b2PolygonShape box;
    box.SetAsBox(1.0f, 0.5f);
    b2Transform identity = Placed(0.0f, 0.0f);
    b2RayCastOutput output;

    // At the skin the outline itself is hit: x = −1 of a ray from −3 to 3.
    ASSERT_TRUE(box.RayCast(&output, Ray(-3, 0, 3, 0), identity, 0));
    EXPECT_NEAR(output.fraction, 2.0f / 6.0f, kShapeTolerance);

    // Above the skin the hit lies m_radius − skin outside it: x = −1.09, and the nearest capsule wins.
    box.m_radius = 0.1f;
    ASSERT_TRUE(box.RayCast(&output, Ray(-3, 0, 3, 0), identity, 0));
    EXPECT_NEAR(output.fraction, 1.91f / 6.0f, kShapeTolerance);
    ExpectVec(output.normal, -1.0f, 0.0f);
    // The point test still ignores the radius.
    EXPECT_FALSE(box.TestPoint(identity, b2Vec2(-1.05f, 0.0f)));
    // A rounded corner is hit on its arc: along the diagonal through the corner (−1, −0.5).
    ASSERT_TRUE(box.RayCast(&output, Ray(-4, -3.5f, 2, 2.5f), identity, 0));
    ExpectVec(output.normal, -0.70710677f, -0.70710677f);
}

TEST(ShapeRays, CapsuleRaysFromInsideMissAndCapHitsReportTheCapNormal)
{
    b2CapsuleShape capsule;
    capsule.Set(0.5f, b2Vec2(0.0f, 0.0f), b2Vec2(2.0f, 0.0f));
    b2Transform identity = Placed(0.0f, 0.0f);
    b2RayCastOutput output;

    EXPECT_FALSE(capsule.RayCast(&output, Ray(1, 0, 5, 0), identity, 0));

    // Along the axis onto the end cap at x = 2.5.
    ASSERT_TRUE(capsule.RayCast(&output, Ray(4, 0, 0, 0), identity, 0));
    EXPECT_NEAR(output.fraction, 0.375f, kShapeTolerance);
    ExpectVec(output.normal, 1.0f, 0.0f);

    // Down at x = 2.3 misses the flat side and grazes the cap at (2.3, 0.4).
    ASSERT_TRUE(capsule.RayCast(&output, Ray(2.3f, 2, 2.3f, -2), identity, 0));
    EXPECT_NEAR(output.fraction, 0.4f, kShapeTolerance);
    ExpectVec(output.normal, 0.6f, 0.8f);

    // Parallel beside it, and a zero-length ray, miss.
    EXPECT_FALSE(capsule.RayCast(&output, Ray(-2, 0.6f, 4, 0.6f), identity, 0));
    EXPECT_FALSE(capsule.RayCast(&output, Ray(4, 0, 4, 0), identity, 0));
}

TEST(ShapeRays, TheBoxSlabTest)
{
    b2AABB box = Box(0.0f, 0.0f, 2.0f, 1.0f);
    b2RayCastOutput output;
    ASSERT_TRUE(box.RayCast(&output, Ray(-1, 0.5f, 3, 0.5f)));
    EXPECT_NEAR(output.fraction, 0.25f, kShapeTolerance);
    ExpectVec(output.normal, -1.0f, 0.0f);
    ASSERT_TRUE(box.RayCast(&output, Ray(1, 3, 1, -1)));
    EXPECT_NEAR(output.fraction, 0.5f, kShapeTolerance);
    ExpectVec(output.normal, 0.0f, 1.0f);
    // Parallel outside the slab, starting inside, and stopping short all miss.
    EXPECT_FALSE(box.RayCast(&output, Ray(-1, 2, 3, 2)));
    EXPECT_FALSE(box.RayCast(&output, Ray(1, 0.5f, 3, 0.5f)));
    EXPECT_FALSE(box.RayCast(&output, Ray(-1, 0.5f, 3, 0.5f, 0.2f)));
}

TEST(ShapeRays, SegmentRoutines)
{
    ExpectVec(b2ClosestPointOnSegment(b2Vec2(1, 1), b2Vec2(0, 0), b2Vec2(2, 0)), 1.0f, 0.0f);
    ExpectVec(b2ClosestPointOnSegment(b2Vec2(-1, 1), b2Vec2(0, 0), b2Vec2(2, 0)), 0.0f, 0.0f);
    ExpectVec(b2ClosestPointOnSegment(b2Vec2(5, 1), b2Vec2(0, 0), b2Vec2(2, 0)), 2.0f, 0.0f);
    ExpectVec(b2ClosestPointOnSegment(b2Vec2(5, 1), b2Vec2(3, 3), b2Vec2(3, 3)), 3.0f, 3.0f);

    // One-sided: the front of (0,0)→(2,0) is the side of (0, −2), below it.
    b2RayCastOutput output;
    ASSERT_TRUE(b2TestSegment(&output, Ray(1, -1, 1, 1), b2Vec2(0, 0), b2Vec2(2, 0)));
    EXPECT_NEAR(output.fraction, 0.5f, kShapeTolerance);
    ExpectVec(output.normal, 0.0f, -1.0f);
    EXPECT_FALSE(b2TestSegment(&output, Ray(1, 1, 1, -1), b2Vec2(0, 0), b2Vec2(2, 0)));
    EXPECT_FALSE(b2TestSegment(&output, Ray(-1, -1, 3, -1), b2Vec2(0, 0), b2Vec2(2, 0)));
    EXPECT_FALSE(b2TestSegment(&output, Ray(3, -1, 3, 1), b2Vec2(0, 0), b2Vec2(2, 0)));
}

TEST(ChainShape, LoopsChildEdgesAndGhostVertices)
{
    const b2Vec2 square[] = {b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(1, 1), b2Vec2(0, 1)};
    b2ChainShape loop;
    loop.CreateLoop(square, 4);
    ASSERT_EQ(loop.m_count, 5);
    EXPECT_EQ(loop.GetChildCount(), 4);
    ExpectVec(loop.m_vertices[4], 0.0f, 0.0f);
    ExpectVec(loop.m_prevVertex, 0.0f, 1.0f);
    ExpectVec(loop.m_nextVertex, 1.0f, 0.0f);

    b2EdgeShape edge;
    loop.GetChildEdge(&edge, 0);
    EXPECT_EQ(edge.m_type, b2Shape::e_edge);
    ExpectVec(edge.m_vertex1, 0.0f, 0.0f);
    ExpectVec(edge.m_vertex2, 1.0f, 0.0f);
    EXPECT_TRUE(edge.m_hasVertex0);
    ExpectVec(edge.m_vertex0, 0.0f, 1.0f);
    EXPECT_TRUE(edge.m_hasVertex3);
    ExpectVec(edge.m_vertex3, 1.0f, 1.0f);

    loop.GetChildEdge(&edge, 3);
    ExpectVec(edge.m_vertex1, 0.0f, 1.0f);
    ExpectVec(edge.m_vertex2, 0.0f, 0.0f);
    ExpectVec(edge.m_vertex0, 1.0f, 1.0f);
    ExpectVec(edge.m_vertex3, 1.0f, 0.0f);

    b2ChainShape open;
    open.CreateChain(square, 3);
    open.GetChildEdge(&edge, 0);
    EXPECT_FALSE(edge.m_hasVertex0);
    EXPECT_TRUE(edge.m_hasVertex3);
    open.SetPrevVertex(b2Vec2(-1, 0));
    open.GetChildEdge(&edge, 0);
    EXPECT_TRUE(edge.m_hasVertex0);
    ExpectVec(edge.m_vertex0, -1.0f, 0.0f);
    open.GetChildEdge(&edge, 1);
    EXPECT_FALSE(edge.m_hasVertex3);

    // The clone owns a copy of the vertices.
    b2BlockAllocator allocator;
    b2Shape* clone = loop.Clone(&allocator);
    b2ChainShape* chainClone = static_cast<b2ChainShape*>(clone);
    EXPECT_NE(chainClone->m_vertices, loop.m_vertices);
    EXPECT_EQ(chainClone->m_count, 5);
    ExpectVec(chainClone->m_vertices[2], 1.0f, 1.0f);
    EXPECT_TRUE(chainClone->m_hasPrevVertex);
    chainClone->~b2ChainShape();
    allocator.Free(clone, sizeof(b2ChainShape));
}

TEST(ChainShape, TooFewVerticesMakeAnEmptyChainWithNoChildren)
{
    const b2Vec2 points[] = {b2Vec2(0, 0), b2Vec2(1, 0)};
    b2ChainShape chain;
    chain.CreateChain(points, 1);
    EXPECT_EQ(chain.m_count, 0);
    EXPECT_EQ(chain.m_vertices, nullptr);
    EXPECT_EQ(chain.GetChildCount(), 0);
    chain.CreateChain(points, 0);
    EXPECT_EQ(chain.GetChildCount(), 0);

    chain.CreateLoop(points, 2);
    EXPECT_EQ(chain.m_count, 0);
    EXPECT_EQ(chain.GetChildCount(), 0);
    EXPECT_FALSE(chain.m_hasPrevVertex);

    b2BlockAllocator allocator;
    b2Shape* clone = chain.Clone(&allocator);
    EXPECT_EQ(clone->GetChildCount(), 0);
    clone->~b2Shape();
    allocator.Free(clone, sizeof(b2ChainShape));

    chain.CreateChain(points, 2);
    EXPECT_EQ(chain.GetChildCount(), 1);
}

TEST(ShapeConstruction, SkinRadiusIsTakenWhenAShapeIsMadeAndClonesCopyEverything)
{
    b2SolverSettings saved = b2GetSolverSettings();
    b2SolverSettings thicker = saved;
    thicker.minPenetrationForPenalty = 0.05f;
    b2SetSolverSettings(thicker);
    b2PolygonShape polygon;
    b2EdgeShape edge;
    b2CapsuleShape capsule;
    b2ChainShape chain;
    b2CircleShape circle;
    b2SetSolverSettings(saved);

    EXPECT_EQ(polygon.m_radius, 0.05f);
    EXPECT_EQ(edge.m_radius, 0.05f);
    EXPECT_EQ(capsule.m_radius, 0.05f);
    EXPECT_EQ(chain.m_radius, 0.05f);
    EXPECT_EQ(circle.m_radius, 0.0f);
    // With the skin back at 0.01 this chain now counts as rounded.
    EXPECT_TRUE(chain.IsRounded());

    const b2Shape* shapes[] = {&polygon, &edge, &capsule, &circle};
    const size_t sizes[] = {sizeof(b2PolygonShape), sizeof(b2EdgeShape), sizeof(b2CapsuleShape),
                            sizeof(b2CircleShape)};
    const int32_t types[] = {b2Shape::e_polygon, b2Shape::e_edge, b2Shape::e_capsule, b2Shape::e_circle};
    polygon.SetAsBox(2.0f, 1.0f);
    capsule.SetVertical(0.3f, 4.0f, b2Vec2(1.0f, 1.0f), b2_pi / 2.0f);
    ExpectVec(capsule.m_vertex1, 3.0f, 1.0f);
    ExpectVec(capsule.m_vertex2, -1.0f, 1.0f);
    b2BlockAllocator allocator;
    for (int i = 0; i < 4; ++i)
    {
        b2Shape* clone = shapes[i]->Clone(&allocator);
        EXPECT_EQ(clone->m_type, types[i]);
        EXPECT_EQ(clone->m_radius, shapes[i]->m_radius);
        b2AABB original, copy;
        shapes[i]->ComputeAABB(&original, Placed(0, 0), 0, true);
        clone->ComputeAABB(&copy, Placed(0, 0), 0, true);
        EXPECT_EQ(original.lowerBound, copy.lowerBound);
        EXPECT_EQ(original.upperBound, copy.upperBound);
        clone->~b2Shape();
        allocator.Free(clone, static_cast<int32_t>(sizes[i]));
    }
}
} // namespace
