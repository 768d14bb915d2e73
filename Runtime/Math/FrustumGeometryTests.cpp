#include "Runtime/Math/FrustumGeometry.h"

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/GeometryUtilities.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// A slice looking down -z from the origin: near ring half size `nearHalf` at z = -nearZ, far ring
// half size `farHalf` at z = -farZ.
void SquareSlice(float nearHalf, float nearZ, float farHalf, float farZ, Vector3f corners[8])
{
    const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i)
    {
        corners[i] = Vector3f(signs[i][0] * nearHalf, signs[i][1] * nearHalf, -nearZ);
        corners[i + 4] = Vector3f(signs[i][0] * farHalf, signs[i][1] * farHalf, -farZ);
    }
}
}

TEST(FrustumGeometry, CornersOfAnInversePerspectiveLieOnTheNearAndFarPlanes)
{
    Matrix4x4f projection;
    projection.MakePerspective(60, 1, 0.3f, 1000);
    Matrix4x4f clipToView;
    ASSERT_TRUE(Matrix4x4f::InvertFull(projection, clipToView));
    Vector3f corners[8];
    GetFrustumCorners(clipToView, corners);
    const float tangent = std::tan(30.0f * kPI / 180.0f);
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(corners[i].z, -0.3f, 1e-5f);
        EXPECT_NEAR(corners[i + 4].z, -1000.0f, 1.0f);
        EXPECT_NEAR(Abs(corners[i].x), 0.3f * tangent, 1e-5f);
        EXPECT_NEAR(Abs(corners[i + 4].y), 1000.0f * tangent, 1.0f);
    }
    EXPECT_LT(corners[0].x, 0.0f);
    EXPECT_GT(corners[2].y, 0.0f);

    // A corner whose w is 0 (here every one: row 3 is zero) comes out at the origin.
    Matrix4x4f flat = Matrix4x4f::kIdentity;
    flat.Get(3, 3) = 0;
    flat.Get(0, 3) = 5;
    GetFrustumCorners(flat, corners);
    for (const Vector3f& corner : corners)
        EXPECT_EQ(corner, Vector3f::kZero);
}

TEST(FrustumGeometry, SlicesInterpolateAlongTheCornerEdges)
{
    Vector3f corners[8];
    SquareSlice(1, 1, 3, 3, corners);
    Vector3f slice[8];
    GetFrustumSliceCorners(corners, 0, 1, slice);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(slice[i], corners[i]) << i;
    GetFrustumSliceCorners(corners, 0.5f, 0.25f, slice);
    EXPECT_EQ(slice[2], Vector3f(2, 2, -2));
    EXPECT_EQ(slice[6], Vector3f(1.5f, 1.5f, -1.5f));
    // In place.
    GetFrustumSliceCorners(corners, 0.5f, 0.5f, corners);
    EXPECT_EQ(corners[0], corners[4]);
}

TEST(FrustumGeometry, SliceSpheresTakeTheFirstCandidateThatHoldsTheCorners)
{
    // Near half size 1, far half size 3, two deep: the far diagonal's sphere holds the near ring.
    Vector3f corners[8];
    SquareSlice(1, 1, 3, 3, corners);
    Vector3f center;
    float radius = 0;
    FrustumSliceBoundingSphere(corners, center, radius);
    EXPECT_EQ(center, Vector3f(0, 0, -3));
    EXPECT_FLOAT_EQ(radius, std::sqrt(18.0f));

    // A box-shaped slice, long and thin: neither diagonal holds the other, the four corners decide.
    SquareSlice(1, 0, 1, 10, corners);
    FrustumSliceBoundingSphere(corners, center, radius);
    EXPECT_NEAR(center.z, -5.0f, 1e-4f);
    EXPECT_NEAR(radius, std::sqrt(2.0f + 25.0f), 1e-4f);
    for (int i : {0, 3, 5, 7})
        EXPECT_NEAR(Magnitude(corners[i] - center), radius, 1e-4f) << i;
}

TEST(FrustumGeometry, CircumscribedSphereOfCoplanarPointsStaysFinite)
{
    const Vector3f tetrahedron[4] = {Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    Vector3f center;
    float radius = 0;
    CircumscribedSphere(tetrahedron, center, radius);
    EXPECT_TRUE(CompareApproximately(center, Vector3f::kZero, 1e-6f));
    EXPECT_NEAR(radius, 1.0f, 1e-6f);

    const Vector3f square[4] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(2, 2, 0), Vector3f(0, 4, 0)};
    CircumscribedSphere(square, center, radius);
    EXPECT_EQ(center, Vector3f(1, 1.5f, 0));
    EXPECT_FLOAT_EQ(radius, std::sqrt(1.0f + 6.25f));
}

TEST(FrustumGeometry, PyramidCornersScaleTheBaseByDepthOverDivisor)
{
    Matrix4x4f m;
    m.MakeTranslation(Vector3f(1, 2, 3));
    Vector3f corners[5];
    GetPyramidCorners(4, 2, m, corners);
    EXPECT_EQ(corners[0], Vector3f(1, 2, 3));
    EXPECT_EQ(corners[1], Vector3f(-1, 0, 7));
    EXPECT_EQ(corners[2], Vector3f(3, 0, 7));
    EXPECT_EQ(corners[3], Vector3f(3, 4, 7));
    EXPECT_EQ(corners[4], Vector3f(-1, 4, 7));
}

TEST(FrustumGeometry, ClipWithoutBandStartsAtVertexOneAndRecordsCreatedPoints)
{
    const Plane keepPositiveX(1, 0, 0, 0);
    Vector3f out[16];
    Vector3f created[8];
    uint8_t outCount = 99;
    uint8_t createdCount = 0;

    const Vector3f inside[3] = {Vector3f(1, 0, 0), Vector3f(2, 0, 0), Vector3f(1, 1, 0)};
    EXPECT_TRUE(ClipPolygonByPlane(3, inside, keepPositiveX, outCount, out, createdCount, created));
    ASSERT_EQ(outCount, 3);
    EXPECT_EQ(out[0], inside[1]);
    EXPECT_EQ(out[1], inside[2]);
    EXPECT_EQ(out[2], inside[0]);
    EXPECT_EQ(createdCount, 0);

    const Vector3f outside[3] = {Vector3f(-1, 0, 0), Vector3f(-2, 0, 0), Vector3f(-1, 1, 0)};
    EXPECT_FALSE(ClipPolygonByPlane(3, outside, keepPositiveX, outCount, out, createdCount, created));
    EXPECT_EQ(outCount, 0);
    EXPECT_EQ(createdCount, 0);

    // A vertex on the plane is inside; both crossing points of its edges coincide with it.
    const Vector3f touching[3] = {Vector3f(0, 0, 0), Vector3f(-1, 0, 0), Vector3f(-1, 1, 0)};
    EXPECT_TRUE(ClipPolygonByPlane(3, touching, keepPositiveX, outCount, out, createdCount, created));
    ASSERT_EQ(outCount, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(out[i], touching[0]) << i;

    EXPECT_EQ(createdCount, 2);
    const Vector3f quad[4] = {Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(1, 1, 0), Vector3f(-1, 1, 0)};
    EXPECT_TRUE(ClipPolygonByPlane(4, quad, keepPositiveX, outCount, out, createdCount, created));
    ASSERT_EQ(outCount, 4);
    EXPECT_EQ(out[0], Vector3f(0, -1, 0));
    EXPECT_EQ(out[1], Vector3f(1, -1, 0));
    EXPECT_EQ(out[2], Vector3f(1, 1, 0));
    EXPECT_EQ(out[3], Vector3f(0, 1, 0));
    // Appended after the two the caller already had.
    ASSERT_EQ(createdCount, 4);
    EXPECT_EQ(created[2], Vector3f(0, -1, 0));
    EXPECT_EQ(created[3], Vector3f(0, 1, 0));

    outCount = 99;
    EXPECT_FALSE(ClipPolygonByPlane(2, quad, keepPositiveX, outCount, out, createdCount, created));
    EXPECT_EQ(outCount, 0);
}

TEST(FrustumGeometry, ClippedPolygonsProjectIntoAClampedRectangle)
{
    // Projects (x, y, z) to (x, y, z) / 2.
    Matrix4x4f halve = Matrix4x4f::kIdentity;
    halve.Get(3, 3) = 2;
    const Plane keepPositiveZ(0, 0, 1, 0);
    const Vector3f polygons[6] = {Vector3f(1, 1, 1), Vector3f(3, 1, 1), Vector3f(1, 4, 1),
                                  Vector3f(-9, -9, -1), Vector3f(9, -9, -1), Vector3f(9, 9, -1)};
    const uint8_t counts[2] = {3, 3};

    MinMaxAABB box;
    ProjectClippedPolygonsToRect(polygons + 3, counts, 1, keepPositiveZ, halve, box);
    EXPECT_FALSE(box.IsValid());
    EXPECT_EQ(box.min.z, MinMaxAABB().min.z);

    box.Init();
    ProjectClippedPolygonsToRect(polygons, counts, 2, keepPositiveZ, halve, box);
    EXPECT_EQ(box.min, Vector3f(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(box.max, Vector3f(1, 1, 0.5f));

    // A volume covering the whole view is clamped in x and y, not in z.
    const Vector3f wide[3] = {Vector3f(-10, -10, 8), Vector3f(10, -10, 8), Vector3f(0, 10, 8)};
    box.Init();
    ProjectClippedPolygonsToRect(wide, counts, 1, keepPositiveZ, halve, box);
    EXPECT_EQ(box.min, Vector3f(-1, -1, 4));
    EXPECT_EQ(box.max, Vector3f(1, 1, 4));
}

TEST(FrustumGeometry, ProjectionTakesAtMost64PolygonsAnd128Vertices)
{
    const Plane keepAll(0, 0, 1, 100);
    struct Case
    {
        int polygons;
        int sides;
        // Polygons before this one lie behind the plane and clip away entirely.
        int firstInFront;
        float farthestX;
    };
    // Polygon p lies at x = p / 100; those past a limit are dropped without being read.
    const Case cases[] = {{65, 3, 63, 63}, {40, 4, 0, 31}, {30, 3, 0, 29}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.polygons);
        std::vector<Vector3f> vertices;
        std::vector<uint8_t> counts;
        for (int p = 0; p < c.polygons; ++p)
        {
            for (int k = 0; k < c.sides; ++k)
                vertices.push_back(Vector3f(float(p) * 0.01f, float(k) * 0.01f, p < c.firstInFront ? -200.0f : 0.0f));
            counts.push_back(uint8_t(c.sides));
        }
        MinMaxAABB box;
        ProjectClippedPolygonsToRect(vertices.data(), counts.data(), uint8_t(c.polygons), keepAll, Matrix4x4f::kIdentity, box);
        EXPECT_FLOAT_EQ(box.max.x, c.farthestX * 0.01f);
    }
}

TEST(FrustumGeometry, ClippedFrustumPointsReachBackToTheBoxAgainstTheDirection)
{
    Vector3f corners[8];
    SquareSlice(1, 1, 2, 3, corners);
    dynamic_array<Vector3f> points(kMemTempAlloc);

    // Entirely outside the box: nothing.
    CollectClippedFrustumPoints(corners, Vector3f(0, -1, 0), MinMaxAABB(Vector3f(10, 10, 10), Vector3f(20, 20, 20)), points);
    EXPECT_TRUE(points.empty());

    // Inside a larger box, light along -y: every point is followed by its image on the box's top.
    const MinMaxAABB box(Vector3f(-5, -5, -5), Vector3f(5, 5, 5));
    CollectClippedFrustumPoints(corners, Vector3f(0, -1, 0), box, points);
    ASSERT_EQ(points.size(), 2u * 24u);
    for (size_t i = 0; i < points.size(); i += 2)
    {
        EXPECT_EQ(points[i + 1], Vector3f(points[i].x, 5, points[i].z)) << i;
        EXPECT_TRUE(MinMaxAABBContainsPoint(box, points[i])) << i;
    }

    // Cut by the box's top (y <= 0.5): every point lies at or below it, and the cut face is closed
    // with the points created on the plane.
    points.clear();
    const MinMaxAABB low(Vector3f(-5, -5, -5), Vector3f(5, 0.5f, 5));
    CollectClippedFrustumPoints(corners, Vector3f(1, 0, 0), low, points);
    ASSERT_FALSE(points.empty());
    int onTop = 0;
    for (size_t i = 0; i < points.size(); i += 2)
    {
        EXPECT_LE(points[i].y, 0.5f + 1e-5f) << i;
        onTop += Abs(points[i].y - 0.5f) < 1e-5f ? 1 : 0;
        EXPECT_NEAR(points[i + 1].x, -5.0f, 1e-5f) << i;
        EXPECT_EQ(points[i + 1].y, points[i].y) << i;
        EXPECT_EQ(points[i + 1].z, points[i].z) << i;
    }
    EXPECT_GE(onTop, 4);
}
