#include "Runtime/Camera/Lighting/SkyMeshes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
TEST(SkyMeshes, TheCubeHasSixFacesOfTwoTriangles)
{
    const SixSidedSkyVertex* vertices = GetSixSidedSkyVertices();
    // Vertex 6 is face 1's corner K.
    EXPECT_EQ(Vector3f(1, 1, -1), vertices[6].position);
    EXPECT_EQ(0.0f, vertices[6].uv.x);
    EXPECT_EQ(1.0f, vertices[6].uv.y);
    // Each face lies on its side: +z, -z, +x, -x, +y, -y.
    const Vector3f sides[6] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (int i = 0; i < kSixSidedSkyVertexCount; ++i)
    {
        const Vector3f& p = vertices[i].position;
        const Vector3f& side = sides[i / 6];
        EXPECT_EQ(1.0f, p.x * side.x + p.y * side.y + p.z * side.z) << i;
        EXPECT_EQ(255, vertices[i].color[3]);
    }
    EXPECT_EQ(vertices[0].position, vertices[3].position) << "triangles (K, L, M) and (K, M, N)";
}

TEST(SkyMeshes, TheSphereHas5040UnitVerticesWithTheirPositionAsCoordinate)
{
    dynamic_array<SkySphereVertex> sphere(kMemTest);
    GenerateSkySphereVertices(sphere);
    ASSERT_EQ(5040u, sphere.size());
    EXPECT_EQ(Vector3f(0, 1, 0), sphere[0].position) << "the north pole of the first octahedron triangle";
    for (const SkySphereVertex& v : sphere)
    {
        const float length = std::sqrt(v.position.x * v.position.x + v.position.y * v.position.y + v.position.z * v.position.z);
        ASSERT_NEAR(1.0f, length, 1e-6f);
        ASSERT_EQ(v.position, v.uv);
    }
    // Triangles away from the horizon are never split: the polar cap keeps its uniform triangles.
    int polar = 0;
    for (size_t i = 0; i < sphere.size(); i += 3)
        if (std::fabs(sphere[i].position.y) > 0.5f && std::fabs(sphere[i + 1].position.y) > 0.5f &&
            std::fabs(sphere[i + 2].position.y) > 0.5f)
            ++polar;
    EXPECT_GT(polar, 0);
}
} // namespace
