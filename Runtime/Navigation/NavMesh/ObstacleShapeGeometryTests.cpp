#include "Runtime/Navigation/NavMesh/ObstacleShapeGeometry.h"

#include "Runtime/Navigation/NavMesh/NavMeshGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
void ObstacleTestsUnitBoxCorners(Vector3f* corners, const Vector3f& centre = Vector3f(0, 0, 0), const Vector3f& half = Vector3f(0.5f, 0.5f, 0.5f))
{
    NavMeshGeometry::BoxCorners(corners, centre, half, Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1));
}
} // namespace

TEST(ObstacleShapeGeometry, CapsuleAndBoxSizes)
{
    struct CapsuleCase
    {
        Vector3f extents;
        float radius;
        float halfHeight;
    };
    const CapsuleCase capsules[] = {{Vector3f(0.5f, 0.4f, 0.5f), 0.5f, 0.0f},
                                    {Vector3f(0.3f, 2.0f, 0.5f), 0.5f, 1.5f},
                                    {Vector3f(0.5f, 1.0f, 0.3f), 0.5f, 0.5f},
                                    {Vector3f(0.4f, 1.0f, 0.4f), 0.4f, 0.6f}};
    for (const CapsuleCase& c : capsules)
    {
        float radius = -1.0f, halfHeight = -1.0f;
        GetCapsuleRadiusAndHalfHeight(c.extents, &radius, &halfHeight);
        EXPECT_FLOAT_EQ(c.radius, radius) << c.extents.x << " " << c.extents.y << " " << c.extents.z;
        EXPECT_FLOAT_EQ(c.halfHeight, halfHeight) << c.extents.x << " " << c.extents.y << " " << c.extents.z;
    }
    EXPECT_EQ(Vector3f(0.5f, 2.0f, 0.5f), GetCapsuleWorldHalfExtents(Vector3f(0.5f, 2.0f, 0.5f), Vector3f(9, 9, 9), Vector3f(0, 1, 0)));
    EXPECT_EQ(Vector3f(2.0f, 0.5f, 0.5f), GetCapsuleWorldHalfExtents(Vector3f(0.5f, 2.0f, 0.5f), Vector3f(0, 1, 0), Vector3f(-1, 0, 0)));
    // A box turned a quarter about y: its first axis along z, its third along -x.
    EXPECT_EQ(Vector3f(3.0f, 2.0f, 1.0f), GetBoxWorldHalfExtents(Vector3f(1, 2, 3), Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(-1, 0, 0)));
    const float s = sqrtf(0.5f);
    const Vector3f turned = GetBoxWorldHalfExtents(Vector3f(1, 1, 1), Vector3f(s, 0, s), Vector3f(0, 1, 0), Vector3f(-s, 0, s));
    EXPECT_FLOAT_EQ(2.0f * s, turned.x);
    EXPECT_FLOAT_EQ(1.0f, turned.y);
}

TEST(ObstacleShapeGeometry, HullIsClockwiseFromTheLowestPointWithoutInnerOrCollinearPoints)
{
    const Vector2f input[] = {Vector2f(1, 1), Vector2f(0.5f, 0.5f), Vector2f(0, 0), Vector2f(1, 0), Vector2f(0.5f, 1), Vector2f(0, 1), Vector2f(1, 1)};
    const Vector2f expected[] = {Vector2f(0, 0), Vector2f(0, 1), Vector2f(1, 1), Vector2f(1, 0)};

    dynamic_array<Vector2f> points(kMemDynamicArray);
    for (const Vector2f& p : input)
        points.push_back(p);
    dynamic_array<Vector2f> hull(kMemDynamicArray);
    hull.push_back(Vector2f(42, 42));
    ComputeConvexHull2D(points, hull);
    ASSERT_EQ(4u, hull.size());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(expected[i], hull[size_t(i)]) << i;

    ObstaclePointArray small;
    for (const Vector2f& p : input)
        small.push_back(p);
    ObstaclePointArray smallHull;
    ComputeConvexHull2D(small, smallHull);
    ASSERT_EQ(4u, smallHull.size());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(expected[i], smallHull[size_t(i)]) << i;

    // One point, and a line of three.
    dynamic_array<Vector2f> one(kMemDynamicArray);
    one.push_back(Vector2f(3, 4));
    ComputeConvexHull2D(one, hull);
    EXPECT_EQ(0u, hull.size());
    dynamic_array<Vector2f> line(kMemDynamicArray);
    line.push_back(Vector2f(2, 0));
    line.push_back(Vector2f(0, 0));
    line.push_back(Vector2f(1, 0));
    ComputeConvexHull2D(line, hull);
    ASSERT_EQ(2u, hull.size());
    EXPECT_EQ(Vector2f(0, 0), hull[0]);
    EXPECT_EQ(Vector2f(2, 0), hull[1]);
    EXPECT_TRUE(ComparePoints2D(Vector2f(0, 5), Vector2f(1, 0)));
    EXPECT_TRUE(ComparePoints2D(Vector2f(1, 0), Vector2f(1, 1)));
    EXPECT_FALSE(ComparePoints2D(Vector2f(1, 1), Vector2f(1, 1)));

    // More points than the small list's room: it grows.
    ObstaclePointArray ring, ringHull;
    for (int i = 0; i < 40; ++i)
        ring.push_back(Vector2f(cosf(float(i) * 0.157f), sinf(float(i) * 0.157f)));
    ComputeConvexHull2D(ring, ringHull);
    EXPECT_EQ(40u, ringHull.size());
}

TEST(ObstacleShapeGeometry, BoxSlices)
{
    Vector3f corners[8];
    ObstacleTestsUnitBoxCorners(corners);
    dynamic_array<Vector2f> points(kMemDynamicArray);
    SliceBoxPoints(points, corners, 8, -0.25f, 0.25f);
    // No corner inside the band, two crossings on each upright edge.
    EXPECT_EQ(8u, points.size());
    Vector3f outline[12];
    ASSERT_EQ(4, SliceBoxOutline(outline, corners, -0.25f, 0.25f));
    EXPECT_EQ(Vector3f(-0.5f, -0.25f, -0.5f), outline[0]);
    EXPECT_EQ(Vector3f(-0.5f, -0.25f, 0.5f), outline[1]);
    EXPECT_EQ(Vector3f(0.5f, -0.25f, 0.5f), outline[2]);
    EXPECT_EQ(Vector3f(0.5f, -0.25f, -0.5f), outline[3]);

    // A band that only touches the top face finds nothing; so does one above the box.
    EXPECT_EQ(0, SliceBoxOutline(outline, corners, 0.5f, 1.0f));
    float edges[12 * 4];
    Vector2f vertices[12];
    EXPECT_EQ(0, SliceBoxOffsetEdges(edges, vertices, corners, 0.5f, 1.0f, 0.1f));
    EXPECT_EQ(0, SliceBoxOffsetEdges(edges, vertices, corners, 2.0f, 3.0f, 0.1f));
    // The band holding the whole box takes its corners.
    SliceBoxPoints(points, corners, 8, -1.0f, 1.0f);
    EXPECT_EQ(8u, points.size());
    // The engine-array form wants exactly eight corners.
    SliceBoxPoints(points, corners, 7, -0.25f, 0.25f);
    EXPECT_EQ(0u, points.size());

    ASSERT_EQ(4, SliceBoxOffsetEdges(edges, vertices, corners, -0.25f, 0.25f, 0.1f));
    EXPECT_EQ(Vector2f(-0.5f, -0.5f), vertices[0]);
    // The first edge runs up the -x side, moved out along (-dz, dx) = -x.
    EXPECT_FLOAT_EQ(-0.6f, edges[0]);
    EXPECT_FLOAT_EQ(-0.5f, edges[1]);
    EXPECT_FLOAT_EQ(-0.6f, edges[2]);
    EXPECT_FLOAT_EQ(0.5f, edges[3]);
    // The third runs down the +x side, moved out to +x.
    EXPECT_FLOAT_EQ(0.6f, edges[8]);
    EXPECT_FLOAT_EQ(0.5f, edges[9]);

    // A sliver of a box: its short sides stay where they are.
    ObstacleTestsUnitBoxCorners(corners, Vector3f(0, 0, 0), Vector3f(2e-6f, 0.5f, 0.5f));
    ASSERT_EQ(4, SliceBoxOffsetEdges(edges, vertices, corners, -0.25f, 0.25f, 0.1f));
    EXPECT_FLOAT_EQ(vertices[1].x, edges[4]);
    EXPECT_FLOAT_EQ(vertices[1].y, edges[5]);
    EXPECT_FLOAT_EQ(vertices[2].x, edges[6]);
    EXPECT_FLOAT_EQ(vertices[2].y, edges[7]);
}

TEST(ObstacleShapeGeometry, CirclePenetrationOfOutlines)
{
    const Vector2f square[] = {Vector2f(-1, -1), Vector2f(-1, 1), Vector2f(1, 1), Vector2f(1, -1)};
    struct Case
    {
        Vector2f centre;
        float radius;
        int result;
        float depth;
    };
    const Case cases[] = {
        // At the centroid: the edge from the last point to the first, from inside.
        {Vector2f(0, 0), 0.25f, 1, 1.25f},
        {Vector2f(0.5f, 0.0f), 0.25f, 1, 0.75f},
        {Vector2f(1.4f, 0.0f), 0.5f, 1, 0.1f},
        // Exactly the radius away from outside: not penetrating.
        {Vector2f(1.5f, 0.0f), 0.5f, 0, 0.0f},
        {Vector2f(3.0f, 3.0f), 0.5f, 0, 0.0f},
        // Beyond a corner: the distance to the corner.
        {Vector2f(1.3f, 1.4f), 0.6f, 1, 0.1f},
    };
    // The same square and circles round the origin and moved away from it, where the outline's
    // points and their offsets from the centroid differ.
    for (const Vector2f& offset : {Vector2f(0, 0), Vector2f(5, -3)})
    {
        Vector2f moved[4];
        for (int i = 0; i < 4; ++i)
            moved[i] = square[i] + offset;
        for (const Case& c : cases)
        {
            float depth = -1.0f;
            EXPECT_EQ(c.result, CircleConvexPolygonPenetration(&depth, moved, 4, c.centre + offset, c.radius))
                << c.centre.x << " " << c.centre.y << " moved by " << offset.x;
            EXPECT_NEAR(c.depth, depth, 1e-5f) << c.centre.x << " " << c.centre.y << " moved by " << offset.x;
        }
    }
    float depth = -1.0f;
    EXPECT_EQ(0, CircleConvexPolygonPenetration(&depth, square, 0, Vector2f(0, 0), 1.0f));
    EXPECT_EQ(0.0f, depth);

    Vector3f corners[8];
    ObstacleTestsUnitBoxCorners(corners);
    EXPECT_EQ(1, BoxSlabCirclePenetration(&depth, corners, Vector3f(0.7f, 99.0f, 0.0f), 0.3f, -0.25f, 0.25f));
    EXPECT_NEAR(0.1f, depth, 1e-5f);
    EXPECT_EQ(0, BoxSlabCirclePenetration(&depth, corners, Vector3f(0.7f, 0.0f, 0.0f), 0.3f, 1.0f, 2.0f));
    EXPECT_EQ(0.0f, depth);
}

TEST(ObstacleShapeGeometry, CapsuleSlices)
{
    const Vector3f centre(0, 0, 0);
    const Vector3f extents(0.5f, 1.5f, 0.5f);  // radius 0.5, straight half height 1: ends at y -1 and 1
    const Vector3f up(0, 1, 0);
    const Vector3f tilted(0.6f, 0.8f, 0.0f);
    struct Case
    {
        Vector3f axis;
        float lo, hi;
        int result;
        float radius;
    };
    const float capRadius = sqrtf(0.25f - 0.04f);
    const Case cases[] = {
        {up, -2.0f, -1.2f, 1, capRadius},      // below the bottom end, within the radius: a circle
        {tilted, -2.0f, -1.0f, 2, capRadius},  // tilted: a segment, the cap's cut as its radius
        {tilted, -2.0f, -0.85f, 2, sqrtf(0.25f - 0.0025f)},
        {up, -2.0f, -1.6f, 0, 0.0f},           // below the bottom beyond the radius
        {up, -0.5f, 0.5f, 2, 0.5f},            // across the middle
        {up, 1.2f, 2.0f, 1, capRadius},        // above the top, within the radius
        {up, 1.6f, 2.0f, 0, 0.0f},
        {Vector3f(1, 0, 0), -0.1f, 0.1f, 2, 0.5f},  // lying down
    };
    for (const Case& c : cases)
    {
        Vector2f points[2] = {Vector2f(9, 9), Vector2f(9, 9)};
        float radius = -1.0f;
        EXPECT_EQ(c.result, SliceCapsule(points, &radius, centre, extents, c.axis, c.lo, c.hi)) << c.lo << " " << c.hi;
        if (c.result != 0)
        {
            EXPECT_NEAR(c.radius, radius, 1e-6f) << c.lo << " " << c.hi;
        }
    }
    Vector2f points[2];
    float radius;
    // Lying down along x: the cut is the whole straight part.
    ASSERT_EQ(2, SliceCapsule(points, &radius, centre, extents, Vector3f(1, 0, 0), -0.1f, 0.1f));
    EXPECT_EQ(Vector2f(-1, 0), points[0]);
    EXPECT_EQ(Vector2f(1, 0), points[1]);
    // Tilted and cut below: the segment starts at the bottom end.
    ASSERT_EQ(2, SliceCapsule(points, &radius, centre, extents, tilted, -2.0f, -0.85f));
    EXPECT_NEAR(-0.6f, points[0].x, 1e-6f);

    float depth = -1.0f;
    EXPECT_EQ(1, CapsuleSlabCirclePenetration(&depth, centre, extents, up, Vector3f(0.7f, 5.0f, 0.0f), 0.3f, -0.5f, 0.5f));
    EXPECT_NEAR(0.1f, depth, 1e-5f);
    EXPECT_EQ(0, CapsuleSlabCirclePenetration(&depth, centre, extents, up, Vector3f(0.9f, 0.0f, 0.0f), 0.3f, -0.5f, 0.5f));
    EXPECT_EQ(0.0f, depth);
    EXPECT_EQ(1, CapsuleSlabCirclePenetration(&depth, centre, extents, Vector3f(1, 0, 0), Vector3f(0.5f, 0.0f, 0.7f), 0.3f, -0.1f, 0.1f));
    EXPECT_NEAR(0.1f, depth, 1e-5f);
    EXPECT_EQ(0, CapsuleSlabCirclePenetration(&depth, centre, extents, up, Vector3f(0.0f, 0.0f, 0.0f), 0.3f, 1.6f, 2.0f));
    // A sphere-like capsule (0.5, 0.4, 0.5) is a disc of radius 0.5 in a band through its centre.
    EXPECT_EQ(1, CapsuleSlabCirclePenetration(&depth, centre, Vector3f(0.5f, 0.4f, 0.5f), up, Vector3f(0.6f, 0.0f, 0.0f), 0.2f, -0.1f, 0.1f));
    EXPECT_NEAR(0.1f, depth, 1e-5f);
}
