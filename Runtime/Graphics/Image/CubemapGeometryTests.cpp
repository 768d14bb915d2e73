#include "Runtime/Graphics/Image/CubemapGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
struct Direction
{
    float x, y, z;
};

Direction TexelDirection(int face, float x, float y, int size, int kind)
{
    float d[3];
    CubemapTexelToDirection(face, x, y, size, kind, d);
    return {d[0], d[1], d[2]};
}

void ExpectDirection(const Direction& expected, const Direction& actual, float tolerance, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
    EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
    EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
}

const Direction kFaceNormals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
}

// The corner each face's corner texels point at agrees with the corner table, and every face's
// axes are orthonormal with its normal along the face's direction.
TEST(CubemapGeometryTest, TheFaceAxesSpanTheFacesTheCornerTableNames)
{
    for (int face = 0; face < 6; ++face)
    {
        const CubemapFaceAxes& axes = kCubemapFaceBasis[face];
        EXPECT_EQ(kFaceNormals[face].x, axes.n[0]) << face;
        EXPECT_EQ(kFaceNormals[face].y, axes.n[1]) << face;
        EXPECT_EQ(kFaceNormals[face].z, axes.n[2]) << face;
        auto dot = [](const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
        EXPECT_EQ(0.0f, dot(axes.u, axes.v)) << face;
        EXPECT_EQ(0.0f, dot(axes.u, axes.n)) << face;
        EXPECT_EQ(0.0f, dot(axes.v, axes.n)) << face;
        EXPECT_EQ(1.0f, dot(axes.u, axes.u)) << face;
        EXPECT_EQ(1.0f, dot(axes.v, axes.v)) << face;
        const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        for (int c = 0; c < 4; ++c)
        {
            float d[3];
            for (int i = 0; i < 3; ++i)
                d[i] = axes.u[i] * corners[c][0] + axes.v[i] * corners[c][1] + axes.n[i];
            const int id = 4 * (d[0] > 0) + 2 * (d[1] > 0) + (d[2] > 0);
            EXPECT_EQ(kCubemapCornerTable[face][c], id) << "face " << face << " corner " << c;
        }
    }
}

TEST(CubemapGeometryTest, TexelsMapToDirectionsByKind)
{
    struct Case
    {
        const char* what;
        int face;
        float x, y;
        int size;
        int kind;
        Direction expected;
    };
    const float third = 0.57735026f;
    const Case cases[] = {
        // Texel centres: (1, 0.75, 0.75) normalised.
        {"centre of a corner texel", 0, 0, 0, 4, kCubemapNoFixup, {0.68599434f, 0.51449576f, 0.51449576f}},
        {"one texel is the normal", 3, 0, 0, 1, kCubemapShiftSmooth, {0, -1, 0}},
        {"edge-aligned corner on the cube corner", 0, 0, 0, 4, kCubemapEdgeAligned, {third, third, third}},
        {"edge-aligned one texel falls back to its centre", 4, 0, 0, 1, kCubemapEdgeAligned, {0, 0, 1}},
        // k = 16 / 27 carries the outer centre (s = -0.75) onto the edge.
        {"cubic remap corner texel", 0, 0, 0, 4, kCubemapCubicRemap, {third, third, third}},
        {"cubic remap next texel", 0, 1, 0, 4, kCubemapCubicRemap, {0.69551602f, 0.69551602f, 0.18031897f}},
        {"cubic remap on -X", 1, 1, 3, 4, kCubemapCubicRemap, {-0.69551602f, -0.69551602f, -0.18031897f}},
        {"angular push centre of an odd face", 2, 2, 2, 5, kCubemapAngularPush, {0, 1, 0}},
        {"angular push corner texel", 0, 0, 0, 4, kCubemapAngularPush, {0.58686960f, 0.57253126f, 0.57253126f}},
        {"angular push on -Y", 3, 1, 5, 8, kCubemapAngularPush, {-0.53117965f, -0.78503090f, -0.31870779f}},
        {"angular push on an edge row", 4, 2, 0, 5, kCubemapAngularPush, {0.0f, 0.69697008f, 0.71710021f}},
        {"angular push of one texel is the normal", 5, 0, 0, 1, kCubemapAngularPush, {0, 0, -1}},
    };
    for (const Case& c : cases)
        ExpectDirection(c.expected, TexelDirection(c.face, c.x, c.y, c.size, c.kind), 2e-6f, c.what);
}

TEST(CubemapGeometryTest, DirectionsPickTheFaceOfTheirLargestComponent)
{
    struct Case
    {
        const char* what;
        float direction[3];
        int size;
        CubemapTexel expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"ties go to X", {1, 1, 1}, 4, {0, 0, 0}},
        {"then to Y", {0, 1, 1}, 4, {2, 1, 3}},
        {"-Z centre", {0, 0, -1}, 4, {5, 1, 1}},
        // p = (-1, 0.5, -0.25): u p = -0.25 gives floor(2.625), v p = -0.5 gives floor(1.75).
        {"-X off centre", {-2, 1, -0.5f}, 8, {1, 2, 1}},
        {"+Y far corner", {0.999f, 1, 0.999f}, 16, {2, 14, 14}},
        {"-Y", {0.25f, -1, 0.5f}, 4, {3, 1, 0}},
        {"zero points nowhere", {0, 0, 0}, 8, {0, 0, 0}},
        {"not a number points nowhere", {nan, nan, nan}, 8, {0, 0, 0}},
        // A NaN fails the X and Y tests; on +Z both coordinates are NaN (0 x NaN) and fall back to 0
        // instead of leaving the face.
        {"a component that is not a number stays on the face", {nan, 0.5f, 1}, 8, {4, 0, 0}},
    };
    for (const Case& c : cases)
    {
        const CubemapTexel texel = CubemapDirectionToTexel(c.direction, c.size);
        EXPECT_EQ(c.expected.face, texel.face) << c.what;
        EXPECT_EQ(c.expected.x, texel.x) << c.what;
        EXPECT_EQ(c.expected.y, texel.y) << c.what;
    }
}

// Texel centres come back to their face, scaled onto 0..size - 1: floor((x + 0.5)(size - 1) / size).
TEST(CubemapGeometryTest, TexelCentresComeBackToTheirFace)
{
    for (int size : {1, 2, 5, 16})
    {
        for (int face = 0; face < 6; ++face)
        {
            for (int y = 0; y < size; ++y)
            {
                for (int x = 0; x < size; ++x)
                {
                    float d[3];
                    CubemapTexelToDirection(face, static_cast<float>(x), static_cast<float>(y), size, kCubemapNoFixup, d);
                    const CubemapTexel texel = CubemapDirectionToTexel(d, size);
                    ASSERT_EQ(face, texel.face) << size << " " << x << " " << y;
                    const int expectedX = static_cast<int>(std::floor((x + 0.5) * (size - 1) / size + 1e-9));
                    const int expectedY = static_cast<int>(std::floor((y + 0.5) * (size - 1) / size + 1e-9));
                    EXPECT_EQ(expectedX, texel.x) << size << " face " << face << " " << x << " " << y;
                    EXPECT_EQ(expectedY, texel.y) << size << " face " << face << " " << x << " " << y;
                }
            }
        }
    }
}

TEST(CubemapGeometryTest, TheTexelForADirectionIsTheChosenFacesTexel)
{
    CubemapFaceImage faces[6];
    for (int face = 0; face < 6; ++face)
    {
        ASSERT_TRUE(faces[face].Init(4, 4, 4, kMemTest));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                for (int c = 0; c < 4; ++c)
                    faces[face].GetTexel(x, y)[c] = static_cast<float>(face * 1000 + y * 100 + x * 10 + c);
    }
    const float down[3] = {0.25f, -1, 0.5f};
    float* texel = CubemapTexelForDirection(down, faces);
    ASSERT_NE(nullptr, texel);
    EXPECT_EQ(3010.0f, texel[0]);
    EXPECT_EQ(3013.0f, texel[3]);
    const float back[3] = {0, 0, -1};
    texel = CubemapTexelForDirection(back, faces);
    ASSERT_NE(nullptr, texel);
    EXPECT_EQ(5110.0f, texel[0]);

    CubemapFaceImage empty[6];
    EXPECT_EQ(nullptr, CubemapTexelForDirection(back, empty));
}

TEST(CubemapGeometryTest, TexelSolidAnglesCoverTheSphere)
{
    const double fourPi = 4.0 * 3.14159265358979323846;
    for (int size : {1, 2, 3, 7, 32, 128})
    {
        double total = 0.0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                total += 6.0 * CubemapTexelSolidAngle(static_cast<float>(x), static_cast<float>(y), size);
        EXPECT_NEAR(fourPi, total, 1e-5 * fourPi) << size;
    }
    // A whole face is a sixth of the sphere; the corner texel of a 4 x 4 face is the smallest.
    EXPECT_NEAR(2.0943951f, CubemapTexelSolidAngle(0, 0, 1), 1e-6f);
    EXPECT_NEAR(0.08145559f, CubemapTexelSolidAngle(0, 0, 4), 1e-7f);
    EXPECT_NEAR(0.08145559f, CubemapTexelSolidAngle(3, 0, 4), 1e-7f);
    EXPECT_NEAR(0.20135792f, CubemapTexelSolidAngle(1, 1, 4), 1e-7f);
}

TEST(CubemapGeometryTest, SlerpFollowsTheGreatCircle)
{
    struct Case
    {
        const char* what;
        float from[3];
        float to[3];
        float t;
        Direction expected;
    };
    const float half = 0.70710678f;
    const Case cases[] = {
        {"halfway", {1, 0, 0}, {0, 1, 0}, 0.5f, {half, half, 0}},
        {"start", {1, 0, 0}, {0, 1, 0}, 0.0f, {1, 0, 0}},
        {"end", {1, 0, 0}, {0, 1, 0}, 1.0f, {0, 1, 0}},
        {"beyond the end", {1, 0, 0}, {0, 1, 0}, 1.5f, {-half, half, 0}},
        {"equal vectors give the first whatever t", {0, 0, 1}, {0, 0, 1}, 7.0f, {0, 0, 1}},
        {"opposite vectors give nothing", {0, 0, 1}, {0, 0, -1}, 0.5f, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        float result[3];
        SlerpDirection(c.from, c.to, c.t, result);
        ExpectDirection(c.expected, {result[0], result[1], result[2]}, 1e-6f, c.what);
    }
}
