#include "Runtime/Math/GeometryUtilities.h"

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
std::vector<Vector3f> Clip(const std::vector<Vector3f>& polygon, const Vector4f& plane)
{
    std::vector<uint8_t> scratch(polygon.size());
    std::vector<Vector3f> out(polygon.size() * 2 + 1, Vector3f(99, 99, 99));
    const int count = ClipPolygonByPlane(int(polygon.size()), polygon.data(), plane, scratch.data(), out.data());
    out.resize(count < 0 ? 0 : size_t(count));
    return out;
}

void UnitCubeCorners(Vector3f corners[8], const Vector3f& origin)
{
    for (int i = 0; i < 8; ++i)
        corners[i] = origin + Vector3f(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1));
}
}

TEST(GeometryUtilities, TriangleAreasKeepTheirSignConvention)
{
    EXPECT_EQ(TriangleArea2D(Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)), -0.5f);
    EXPECT_EQ(TriangleArea2D(Vector2f(0, 0), Vector2f(0, 1), Vector2f(1, 0)), 0.5f);
    const Vector3f points[3] = {Vector3f(0, 0, 5), Vector3f(2, 0, -1), Vector3f(0, 3, 7)};
    EXPECT_EQ(TriangleArea2D(points), -3.0f);

    EXPECT_EQ(TriangleArea3D(Vector3f(0, 0, 0), Vector3f(1, 1, 1), Vector3f(2, 2, 2)), 0.0f);
    EXPECT_EQ(TriangleArea3D(Vector3f(0, 0, 0), Vector3f(4, 0, 0), Vector3f(0, 0, 3)), 6.0f);
}

TEST(GeometryUtilities, ClipPolygonKeepsThePositiveSide)
{
    const std::vector<Vector3f> square = {Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(1, 1, 0), Vector3f(-1, 1, 0)};
    const std::vector<Vector3f> right = Clip(square, Vector4f(1, 0, 0, 0));
    const std::vector<Vector3f> expected = {Vector3f(0, -1, 0), Vector3f(1, -1, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
    EXPECT_EQ(right, expected);

    // Against x = 1 (d = -1) the intersections still lie exactly on the plane.
    const std::vector<Vector3f> big = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(2, 2, 0), Vector3f(0, 2, 0)};
    const std::vector<Vector3f> clipped = Clip(big, Vector4f(1, 0, 0, -1));
    ASSERT_EQ(clipped.size(), 4u);
    int onPlane = 0;
    for (const Vector3f& p : clipped)
    {
        EXPECT_GE(p.x, 1.0f);
        onPlane += p.x == 1.0f ? 1 : 0;
    }
    EXPECT_EQ(onPlane, 2);

    // Cutting off one corner of a triangle adds a point.
    const std::vector<Vector3f> triangle = {Vector3f(0, 0, 0), Vector3f(4, 0, 0), Vector3f(0, 4, 0)};
    const std::vector<Vector3f> cut = Clip(triangle, Vector4f(-1, 0, 0, 2));
    const std::vector<Vector3f> cutExpected = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(2, 2, 0), Vector3f(0, 4, 0)};
    EXPECT_EQ(cut, cutExpected);
}

TEST(GeometryUtilities, ClipPolygonToleranceBand)
{
    // Every point within 0.001 of the plane: nothing is outside, the polygon comes back whole.
    const std::vector<Vector3f> flat = {Vector3f(0.0005f, 0, 0), Vector3f(-0.0009f, 1, 0), Vector3f(0, 1, 1)};
    EXPECT_EQ(Clip(flat, Vector4f(1, 0, 0, 0)), flat);

    // All outside: nothing.
    const std::vector<Vector3f> outside = {Vector3f(-2, 0, 0), Vector3f(-3, 1, 0), Vector3f(-2, 1, 1)};
    EXPECT_TRUE(Clip(outside, Vector4f(1, 0, 0, 0)).empty());

    // Points on the plane and outside, none inside: nothing either.
    const std::vector<Vector3f> touching = {Vector3f(0, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 1, 0)};
    EXPECT_TRUE(Clip(touching, Vector4f(1, 0, 0, 0)).empty());

    // A point on the plane is kept unchanged beside outside points, without an intersection.
    const std::vector<Vector3f> mixed = {Vector3f(0.0004f, 0, 0), Vector3f(-1, 0, 0), Vector3f(-1, 1, 0), Vector3f(1, 1, 0)};
    const std::vector<Vector3f> mixedExpected = {Vector3f(0.0004f, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0)};
    EXPECT_EQ(Clip(mixed, Vector4f(1, 0, 0, 0)), mixedExpected);

    uint8_t scratch[1];
    Vector3f out[1];
    EXPECT_EQ(ClipPolygonByPlane(0, nullptr, Vector4f(1, 0, 0, 0), scratch, out), 0);
    EXPECT_EQ(ClipPolygonByPlane(-3, nullptr, Vector4f(1, 0, 0, 0), scratch, out), -3);
}

TEST(GeometryUtilities, ProjectedBoxFaceAreas)
{
    Vector3f corners[8];
    UnitCubeCorners(corners, Vector3f(0, 0, 0));
    // Viewed along z: two faces of area 1, four seen edge-on.
    EXPECT_EQ(SumProjectedBoxFaceAreas(corners), 2.0f);

    // With a = 0, b = 1, c = 2 every corner is scaled by 2: four times the area.
    EXPECT_EQ(ProjectedBoxArea(corners, 0.0f, 1.0f, 2.0f), 8.0f);

    // A 2 x 3 x 4 box: outline 2 x 3 seen along z, so 12.
    Vector3f box[8];
    for (int i = 0; i < 8; ++i)
        box[i] = Vector3f(float(i & 1) * 2.0f, float((i >> 1) & 1) * 3.0f, float((i >> 2) & 1) * 4.0f);
    EXPECT_EQ(SumProjectedBoxFaceAreas(box), 12.0f);
}

TEST(GeometryUtilities, PerspectiveProjectedAreasShrinkWithDistance)
{
    Vector3f nearBox[8], farBox[8];
    UnitCubeCorners(nearBox, Vector3f(-0.5f, -0.5f, 4.5f));
    UnitCubeCorners(farBox, Vector3f(-0.5f, -0.5f, 9.5f));
    const float nearArea = PerspectiveProjectedBoxArea(nearBox, 60.0f, 0.3f, 1000.0f, 1.0f);
    const float farArea = PerspectiveProjectedBoxArea(farBox, 60.0f, 0.3f, 1000.0f, 1.0f);
    EXPECT_GT(nearArea, farArea);
    EXPECT_GT(farArea, 0.0f);

    // The factor for one point written out: cot(30 deg) * scale * 0.5 / (|p| v + w).
    const Vector3f triangle[3] = {Vector3f(0, 0, 10), Vector3f(1, 0, 10), Vector3f(0, 1, 10)};
    const double cotangent = 1.0 / std::tan(30.0 * 3.14159265358979323846 / 180.0);
    const double v = (1000.0 + 0.3) / (1000.0 - 0.3);
    const double w = 2.0 * 0.3 * 1000.0 / (1000.0 - 0.3);
    double area = 0.0;
    double scaled[3][2];
    for (int i = 0; i < 3; ++i)
    {
        const double length = std::sqrt(double(Dot(triangle[i], triangle[i])));
        const double k = cotangent * 2.0 * 0.5 / (length * v + w);
        scaled[i][0] = triangle[i].x * k;
        scaled[i][1] = triangle[i].y * k;
    }
    area = std::fabs(((scaled[1][0] - scaled[0][0]) * (scaled[2][1] - scaled[0][1]) - (scaled[2][0] - scaled[0][0]) * (scaled[1][1] - scaled[0][1])) * 0.5);
    EXPECT_NEAR(PerspectiveProjectedTriangleArea(triangle, 60.0f, 0.3f, 1000.0f, 2.0f), area, 1e-5 * area);

    // Plain scaling of the triangle by 3 multiplies its area by 9.
    EXPECT_EQ(ProjectedTriangleArea(triangle, 0.0f, 1.0f, 3.0f), 4.5f);
    const Vector3f reversed[3] = {triangle[0], triangle[2], triangle[1]};
    EXPECT_EQ(ProjectedTriangleArea(reversed, 0.0f, 1.0f, 3.0f), 4.5f);
}

TEST(GeometryUtilities, TriangleViewWeightFavoursFacingAndNearTriangles)
{
    const Vector3f triangle[3] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 2, 0)};
    const Vector3f centre(2.0f / 3.0f, 2.0f / 3.0f, 0.0f);
    // Area 2, viewer straight above at distance 4: 2 * J^2 * b * c * 1 / 4, J = sin(45 deg).
    const float j = std::sin(45.0f * 3.14159265f / 180.0f);
    const float facing = TriangleViewWeight(triangle, 90.0f, 1.0f, 1.0f, centre + Vector3f(0, 0, 4));
    EXPECT_NEAR(facing, 2.0f * j * j / 4.0f, 1e-6f);
    const float below = TriangleViewWeight(triangle, 90.0f, 1.0f, 1.0f, centre - Vector3f(0, 0, 4));
    EXPECT_NEAR(below, facing, 1e-6f);
    const float slanted = TriangleViewWeight(triangle, 90.0f, 1.0f, 1.0f, centre + Vector3f(4, 0, 4));
    EXPECT_LT(slanted, facing);
    EXPECT_NEAR(TriangleViewWeight(triangle, 90.0f, 2.0f, 3.0f, centre + Vector3f(0, 0, 4)), 6.0f * facing, 1e-5f);
}
