#include "Runtime/Math/SurfaceMeasures.h"

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/VectorHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

TEST(SurfaceMeasures, TangentFramesFollowTheTextureAxes)
{
    // A unit quad in the xy plane, u along x and v along y, facing +z.
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
    const Vector2f uvs[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
    const Vector3f normals[4] = {Vector3f::kZAxis, Vector3f::kZAxis, Vector3f::kZAxis, Vector3f::kZAxis};
    const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    Matrix3x3f frames[4];
    ComputeTangentFrames(positions, uvs, normals, frames, 4, indices, 2);
    for (int v = 0; v < 4; ++v)
    {
        SCOPED_TRACE(v);
        EXPECT_TRUE(CompareApproximately(frames[v].GetColumn(0), Vector3f::kXAxis, 1e-6f));
        EXPECT_TRUE(CompareApproximately(frames[v].GetColumn(1), Vector3f::kYAxis, 1e-6f));
        EXPECT_EQ(frames[v].GetColumn(2), Vector3f::kZAxis);
    }

    // Mirrored u: the tangent turns round.
    const Vector2f mirrored[4] = {Vector2f(1, 0), Vector2f(0, 0), Vector2f(0, 1), Vector2f(1, 1)};
    ComputeTangentFrames(positions, mirrored, normals, frames, 4, indices, 2);
    EXPECT_TRUE(CompareApproximately(frames[2].GetColumn(0), -Vector3f::kXAxis, 1e-6f));
}

TEST(SurfaceMeasures, VerticesWithoutUsableTrianglesGetTheFallbackFrame)
{
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    const Vector2f collinear[3] = {Vector2f(0, 0), Vector2f(1, 1), Vector2f(2, 2)};
    const Vector3f normal = Normalize(Vector3f(1, 0, 1));
    const Vector3f normals[3] = {normal, normal, normal};
    const Vector3f expectedTangent = NormalizeRobust(Cross(Vector3f::kYAxis, normal));
    Matrix3x3f frames[3];

    struct Case
    {
        const char* name;
        uint32_t indices[3];
    };
    // Collinear texture coordinates add nothing; nor does a triangle whose index is out of range.
    const Case cases[] = {{"collinear", {0, 1, 2}}, {"index past the vertices", {0, 1, 3}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Vector2f usable[3] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)};
        ComputeTangentFrames(positions, c.indices[2] == 2 ? collinear : usable, normals, frames, 3, c.indices, 1);
        for (int v = 0; v < 3; ++v)
        {
            EXPECT_EQ(frames[v].GetColumn(1), Vector3f::kYAxis) << v;
            EXPECT_EQ(frames[v].GetColumn(0), expectedTangent) << v;
            EXPECT_EQ(frames[v].GetColumn(2), normal) << v;
        }
    }

    // A triangle without extent (all positions equal) has zero-length directions: they add nothing.
    const Vector3f point[3] = {Vector3f(1, 1, 1), Vector3f(1, 1, 1), Vector3f(1, 1, 1)};
    const Vector2f usable[3] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)};
    const uint32_t one[3] = {0, 1, 2};
    ComputeTangentFrames(point, usable, normals, frames, 3, one, 1);
    EXPECT_EQ(frames[0].GetColumn(1), Vector3f::kYAxis);
    EXPECT_TRUE(IsFinite(frames[0].GetColumn(0)));
}

TEST(SurfaceMeasures, StandardDeviationAllAboveOrBelowTheMean)
{
    const float values[4] = {1, 2, 3, 4};
    struct Case
    {
        int count;
        int mode;
        float expected;
    };
    const Case cases[] = {
        {4, kDeviationAll, std::sqrt((2.25f + 0.25f + 0.25f + 2.25f) / 4.0f)},
        {4, kDeviationAboveMean, std::sqrt((0.25f + 2.25f) / 2.0f)},
        {4, kDeviationBelowMean, std::sqrt((2.25f + 0.25f) / 2.0f)},
        {1, kDeviationAboveMean, 0.0f},
        {0, kDeviationAll, 0.0f},
        {4, 2, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(CalculateStandardDeviation(values, c.count, c.mode), c.expected) << c.count << " " << c.mode;
}

TEST(SurfaceMeasures, UVStretchTakesTheLargestEdgeRatio)
{
    const Vector3f p0(0, 0, 0), p1(2, 0, 0), p2(0, 3, 0);
    EXPECT_FLOAT_EQ(TriangleUVStretch(p0, p1, p2, Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)), 9.0f);
    EXPECT_EQ(TriangleUVStretch(p0, p1, p2, Vector2f(0, 0), Vector2f(0.0005f, 0), Vector2f(0, 0.0005f)), 0.0f);
    EXPECT_EQ(TriangleUVStretch(p0, p0, p0, Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)), 0.0f);
}

TEST(SurfaceMeasures, ScaleVolumeAndDescendingOrder)
{
    Matrix4x4f m;
    m.MakeTRS(Vector3f(5, 5, 5), Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f)), Vector3f(2, -3, 4));
    EXPECT_NEAR(ScaleVolumeSqr(m), 576.0f, 1e-3f);

    EXPECT_GT(CompareFloatsDescending(1.0f, 2.0f), 0);
    EXPECT_LT(CompareFloatsDescending(2.0f, 1.0f), 0);
    EXPECT_EQ(CompareFloatsDescending(2.0f, 2.0f), 0);
    float areas[5] = {0.5f, 3, 1, 3, 2};
    std::sort(areas, areas + 5, [](const float& a, const float& b) { return CompareFloatsDescending(a, b) < 0; });
    EXPECT_EQ(areas[0], 3.0f);
    EXPECT_EQ(areas[4], 0.5f);
}
