#include "Runtime/Math/Ray.h"

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Sphere.h"

#include <gtest/gtest.h>

namespace
{
struct RayBoxCase
{
    const char* name;
    Ray ray;
    bool hit;
    float entry;
    float exit;
};
}

// Unit box around the origin; entry and exit worked out by hand per slab, in multiples of the
// direction.
TEST(Ray, AABBSlabTestGivesEntryAndExit)
{
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    const RayBoxCase cases[] = {
        {"along x from outside", Ray(Vector3f(-5, 0, 0), Vector3f(1, 0, 0)), true, 4, 6},
        {"from the centre", Ray(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), true, -1, 1},
        {"inside, off centre", Ray(Vector3f(0.5f, 0, 0), Vector3f(-1, 0, 0)), true, -0.5f, 1.5f},
        {"along z, zero x and y", Ray(Vector3f(0.5f, -0.5f, -5), Vector3f(0, 0, 1)), true, 4, 6},
        {"longer direction", Ray(Vector3f(-5, 0, 0), Vector3f(2, 0, 0)), true, 2, 3},
        {"diagonal", Ray(Vector3f(-3, -3, -3), Vector3f(1, 1, 1)), true, 2, 4},
        {"entry set by the last axis", Ray(Vector3f(0, 0, 4), Vector3f(0.25f, 0, -1)), true, 3, 4},
        {"pointing away", Ray(Vector3f(5, 0, 0), Vector3f(1, 0, 0)), false, 0, 0},
        {"parallel outside the y slab", Ray(Vector3f(-5, 2, 0), Vector3f(1, 0, 0)), false, 0, 0},
        {"slabs do not overlap", Ray(Vector3f(-5, 0, 0), Vector3f(1, 1, 0)), false, 0, 0},
        {"past the box on z only", Ray(Vector3f(0, 0, 5), Vector3f(0.5f, 0, 1)), false, 0, 0},
    };
    for (const RayBoxCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        float entry = -99;
        float exit = -99;
        EXPECT_EQ(IntersectRayAABBInterval(c.ray, box, entry, exit), c.hit);
        float distance = -99;
        EXPECT_EQ(IntersectRayAABBDistance(c.ray, box, distance), c.hit);
        EXPECT_EQ(IntersectRayAABB(c.ray, box), c.hit);
        if (c.hit)
        {
            EXPECT_EQ(entry, c.entry);
            EXPECT_EQ(exit, c.exit);
            EXPECT_EQ(distance, c.entry);
        }
        else
        {
            // A miss leaves the outputs alone.
            EXPECT_EQ(entry, -99);
            EXPECT_EQ(exit, -99);
            EXPECT_EQ(distance, -99);
        }
    }
}

TEST(Ray, AABBOffCentreBoxUsesItsCentreAndExtent)
{
    const AABB box(Vector3f(10, 2, 0), Vector3f(2, 1, 3));
    float entry = 0;
    float exit = 0;
    ASSERT_TRUE(IntersectRayAABBInterval(Ray(Vector3f(0, 2.5f, 1), Vector3f(1, 0, 0)), box, entry, exit));
    EXPECT_EQ(entry, 8);
    EXPECT_EQ(exit, 12);
    EXPECT_FALSE(IntersectRayAABB(Ray(Vector3f(0, 3.5f, 1), Vector3f(1, 0, 0)), box));
    EXPECT_EQ(Ray(Vector3f(0, 2.5f, 1), Vector3f(2, 0, 0)).GetPoint(4), Vector3f(8, 2.5f, 1));
}

TEST(Ray, TriangleTestIsTwoSidedAndMissesBehindAndParallel)
{
    const Vector3f t0(0, 0, 0);
    const Vector3f t1(2, 0, 0);
    const Vector3f t2(0, 2, 0);
    struct Case
    {
        const char* name;
        Ray ray;
        bool hit;
        float distance;
    };
    const Case cases[] = {
        {"from above", Ray(Vector3f(0.5f, 0.5f, 4), Vector3f(0, 0, -1)), true, 4},
        {"from below (back face)", Ray(Vector3f(0.5f, 0.5f, -2), Vector3f(0, 0, 2)), true, 1},
        {"through vertex 0", Ray(Vector3f(0, 0, 3), Vector3f(0, 0, -1)), true, 3},
        {"through the long edge", Ray(Vector3f(1, 1, 3), Vector3f(0, 0, -1)), true, 3},
        {"behind the origin", Ray(Vector3f(0.5f, 0.5f, 4), Vector3f(0, 0, 1)), false, 0},
        {"beside the triangle", Ray(Vector3f(1.5f, 1.5f, 4), Vector3f(0, 0, -1)), false, 0},
        {"parallel in the plane", Ray(Vector3f(-1, 0.5f, 0), Vector3f(1, 0, 0)), false, 0},
        {"nearly parallel", Ray(Vector3f(-1, 0.5f, 0.0000001f), Vector3f(1, 0, -0.0000001f)), false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        float distance = -99;
        EXPECT_EQ(IntersectRayTriangleDistance(c.ray, t0, t1, t2, distance), c.hit);
        EXPECT_EQ(IntersectRayTriangle(c.ray, t0, t1, t2), c.hit);
        EXPECT_EQ(distance, c.hit ? c.distance : -99.0f);
    }
}

TEST(Ray, SphereTestsFromOutsideInsideAndBehind)
{
    const Sphere sphere(Vector3f(0, 0, 10), 2);
    float entry = -99;
    float exit = -99;
    const Ray towards(Vector3f(0, 0, 0), Vector3f(0, 0, 1));
    EXPECT_TRUE(IntersectRaySphere(towards, sphere));
    ASSERT_TRUE(IntersectRaySphereDistances(towards, sphere, entry, exit));
    EXPECT_EQ(entry, 8.0f);
    EXPECT_EQ(exit, 12.0f);

    const Ray inside(Vector3f(0, 0, 11), Vector3f(0, 0, 1));
    EXPECT_TRUE(IntersectRaySphere(inside, sphere));
    ASSERT_TRUE(IntersectRaySphereDistances(inside, sphere, entry, exit));
    EXPECT_EQ(entry, -3.0f);
    EXPECT_EQ(exit, 1.0f);

    entry = exit = -99;
    const Ray away(Vector3f(0, 0, 0), Vector3f(0, 0, -1));
    EXPECT_FALSE(IntersectRaySphere(away, sphere));
    EXPECT_FALSE(IntersectRaySphereDistances(away, sphere, entry, exit));
    const Ray past(Vector3f(3, 0, 0), Vector3f(0, 0, 1));
    EXPECT_FALSE(IntersectRaySphere(past, sphere));
    EXPECT_FALSE(IntersectRaySphereDistances(past, sphere, entry, exit));
    EXPECT_EQ(entry, -99.0f);
    EXPECT_TRUE(IntersectRaySphere(Ray(Vector3f(2, 0, 0), Vector3f(0, 0, 1)), sphere));
}

TEST(Ray, PlaneHitsOnlyAhead)
{
    const Plane floor(0, 1, 0, -2);
    float distance = -99;
    EXPECT_TRUE(IntersectRayPlane(Ray(Vector3f(0, 5, 0), Vector3f(0, -1, 0)), floor, distance));
    EXPECT_EQ(distance, 3.0f);
    // On the plane: t = 0 is not ahead.
    EXPECT_FALSE(IntersectRayPlane(Ray(Vector3f(1, 2, 1), Vector3f(0, -1, 0)), floor, distance));
    EXPECT_EQ(distance, 0.0f);
    // Behind it, pointing away: the negative distance is still written.
    EXPECT_FALSE(IntersectRayPlane(Ray(Vector3f(0, 5, 0), Vector3f(0, 1, 0)), floor, distance));
    EXPECT_EQ(distance, -3.0f);
    distance = -99;
    EXPECT_FALSE(IntersectRayPlane(Ray(Vector3f(0, 5, 0), Vector3f(1, 0, 0)), floor, distance));
    EXPECT_EQ(distance, -99.0f);
}

TEST(Ray, SqrDistanceToLineReachesBehindTheOrigin)
{
    const Ray ray(Vector3f(1, 1, 0), Vector3f(2, 0, 0));
    EXPECT_EQ(SqrDistanceToLine(ray, Vector3f(5, 4, 0)), 9.0f);
    EXPECT_EQ(SqrDistanceToLine(ray, Vector3f(-7, 1, 2)), 4.0f);
    EXPECT_EQ(SqrDistanceToLine(ray, Vector3f(3, 1, 0)), 0.0f);
}
