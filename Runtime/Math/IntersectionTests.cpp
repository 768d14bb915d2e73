#include "Runtime/Math/Intersection.h"

#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Sphere.h"
#include "Runtime/Math/Vector3.h"

#include <gtest/gtest.h>

#include <functional>

#include <cmath>

TEST(Intersection, SegmentPlaneHitsWithinTheSegmentOnly)
{
    const Plane plane(0, 0, 1, -1);
    struct Case
    {
        const char* name;
        Vector3f a, b;
        bool hit;
        Vector3f point;
    };
    const Case cases[] = {
        {"crossing", Vector3f(0, 0, 0), Vector3f(2, 0, 2), true, Vector3f(1, 0, 1)},
        {"end on the plane", Vector3f(3, 4, 5), Vector3f(3, 4, 1), true, Vector3f(3, 4, 1)},
        {"start on the plane", Vector3f(3, 4, 1), Vector3f(0, 0, 0), true, Vector3f(3, 4, 1)},
        {"short of the plane", Vector3f(0, 0, 0), Vector3f(0, 0, 0.5f), false, Vector3f()},
        {"parallel", Vector3f(0, 0, 0), Vector3f(5, 0, 0), false, Vector3f()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Vector3f point(-99, -99, -99);
        EXPECT_EQ(IntersectSegmentPlane(c.a, c.b, plane, point), c.hit);
        EXPECT_EQ(point, c.hit ? c.point : Vector3f(-99, -99, -99));
    }
}

// The triangle (0,0,0), (4,0,0), (0,4,0); each sphere's nearest triangle point worked out by hand.
TEST(Intersection, SphereTriangleMeasuresToTheNearestPointOfEachRegion)
{
    const Vector3f t0(0, 0, 0), t1(4, 0, 0), t2(0, 4, 0);
    struct Case
    {
        const char* name;
        Vector3f center;
        float distance;
    };
    const Case cases[] = {
        {"above the inside", Vector3f(1, 1, 3), 3},
        {"beyond the long edge", Vector3f(3, 3, 0), std::sqrt(2.0f)},
        {"beyond vertex 1", Vector3f(6, -1, 0), std::sqrt(5.0f)},
        {"beyond vertex 0", Vector3f(-3, -4, 0), 5},
        {"below edge 0-1", Vector3f(2, -2, 1), std::sqrt(5.0f)},
        {"left of edge 0-2", Vector3f(-3, 2, 0), 3},
        {"beyond vertex 2", Vector3f(-1, 7, 0), std::sqrt(10.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(IntersectSphereTriangle(Sphere(c.center, c.distance * 1.001f), t0, t1, t2));
        EXPECT_FALSE(IntersectSphereTriangle(Sphere(c.center, c.distance * 0.999f), t0, t1, t2));
    }
    // A degenerate triangle has no inside to be near.
    EXPECT_FALSE(IntersectSphereTriangle(Sphere(Vector3f(1, 0, 0.5f), 0.6f), Vector3f(0, 0, 0), Vector3f(2, 0, 0),
                                         Vector3f(4, 0, 0)));
}

TEST(Intersection, TrianglePairsCrossingApartAndCoplanar)
{
    const Vector3f t0(-2, -2, 0), t1(2, -2, 0), t2(0, 2, 0);
    Vector3f start(-99, -99, -99);
    Vector3f end(-99, -99, -99);
    int coplanar = -1;

    // A vertical triangle through the middle of the flat one, spanning x from -1 to 1 at y = 0.
    EXPECT_TRUE(IntersectTriangleTriangleWithLine(t0, t1, t2, Vector3f(-1, 0, -1), Vector3f(1, 0, -1), Vector3f(0, 0, 5),
                                                  coplanar, start, end));
    EXPECT_EQ(coplanar, 0);
    EXPECT_NEAR(start.y, 0.0f, 1e-6f);
    EXPECT_NEAR(end.y, 0.0f, 1e-6f);
    EXPECT_NEAR(start.z, 0.0f, 1e-6f);
    EXPECT_NEAR(Abs(end.x - start.x), 5.0f / 3.0f, 1e-5f);

    // The same pair turned so that the planes meet along y and along z: the crossing is measured on
    // whichever axis the line runs along.
    const auto alongY = [](float x, float y, float z) { return Vector3f(z, x, y); };
    const auto alongZ = [](float x, float y, float z) { return Vector3f(y, z, x); };
    for (const auto& turn : {std::function<Vector3f(float, float, float)>(alongY), std::function<Vector3f(float, float, float)>(alongZ)})
    {
        Vector3f turnedStart, turnedEnd;
        EXPECT_TRUE(IntersectTriangleTriangleWithLine(turn(-2, -2, 0), turn(2, -2, 0), turn(0, 2, 0), turn(-1, 0, -1),
                                                      turn(1, 0, -1), turn(0, 0, 5), coplanar, turnedStart, turnedEnd));
        EXPECT_EQ(coplanar, 0);
        const Vector3f along = turn(1, 0, 0);
        EXPECT_NEAR(Abs(Dot(turnedEnd - turnedStart, along)), 5.0f / 3.0f, 1e-5f);
        EXPECT_NEAR(Magnitude(turnedEnd - turnedStart), 5.0f / 3.0f, 1e-5f);
        // Crossing the plane beside the triangle, further along the line.
        EXPECT_FALSE(IntersectTriangleTriangleWithLine(turn(-2, -2, 0), turn(2, -2, 0), turn(0, 2, 0), turn(5, 0, -1),
                                                       turn(7, 0, -1), turn(6, 0, 1), coplanar, turnedStart, turnedEnd));
    }

    // Parallel planes a distance apart never meet.
    start = Vector3f(-99, -99, -99);
    EXPECT_FALSE(IntersectTriangleTriangleWithLine(t0, t1, t2, Vector3f(-2, -2, 1), Vector3f(2, -2, 1), Vector3f(0, 2, 1),
                                                   coplanar, start, end));
    EXPECT_EQ(start, Vector3f(-99, -99, -99));

    // Coplanar and overlapping: decided in the plane, no segment written.
    bool flat = false;
    EXPECT_TRUE(IntersectTriangleTriangle(t0, t1, t2, Vector3f(0, 0, 0), Vector3f(5, 0, 0), Vector3f(0, 5, 0), start, end, flat));
    EXPECT_TRUE(flat);
    EXPECT_EQ(start, Vector3f(-99, -99, -99));
    // One inside the other: no edges cross, the point-in-triangle test decides.
    EXPECT_TRUE(IntersectTriangleTriangleWithLine(t0, t1, t2, Vector3f(-0.1f, 0, 0), Vector3f(0.1f, 0, 0), Vector3f(0, 0.1f, 0),
                                                  coplanar, start, end));
    EXPECT_EQ(coplanar, 1);
    // Coplanar and apart.
    EXPECT_FALSE(IntersectTriangleTriangle(t0, t1, t2, Vector3f(10, 0, 0), Vector3f(12, 0, 0), Vector3f(10, 2, 0), start, end, flat));
    EXPECT_TRUE(flat);
    // Crossing the plane beside the triangle.
    EXPECT_FALSE(IntersectTriangleTriangleWithLine(t0, t1, t2, Vector3f(5, 0, -1), Vector3f(7, 0, -1), Vector3f(6, 0, 1),
                                                   coplanar, start, end));
}
