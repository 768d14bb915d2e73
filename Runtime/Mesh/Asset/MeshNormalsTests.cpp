// Smooth normals: area-weighted face normals summed per vertex, then unit length.
#include "Runtime/Mesh/Asset/MeshNormals.h"

#include "Runtime/Math/Vector3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Position and normal interleaved, as a mesh's stream 0 holds them.
struct Vertex
{
    Vector3f position;
    Vector3f normal;
};

std::vector<Vertex> Calculate(const std::vector<Vector3f>& positions, const std::vector<uint32_t>& triangles)
{
    std::vector<Vertex> vertices(positions.size());
    for (size_t v = 0; v < positions.size(); ++v)
        vertices[v] = {positions[v], Vector3f(9, 9, 9)};
    CalculateVertexNormals(reinterpret_cast<const uint8_t*>(&vertices[0].position), sizeof(Vertex), triangles.data(),
                           vertices.size(), triangles.size() / 3, reinterpret_cast<uint8_t*>(&vertices[0].normal),
                           sizeof(Vertex));
    return vertices;
}

TEST(CalculateVertexNormals, AFlatQuadHasOneUnitNormalAndUnusedOrDegenerateInputAddsNothing)
{
    // A quad in the xy plane, a vertex no triangle uses, and a degenerate triangle on vertex 0.
    const std::vector<Vector3f> positions = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0),
                                             Vector3f(5, 5, 5)};
    const std::vector<Vertex> vertices = Calculate(positions, {0, 1, 2, 0, 2, 3, 0, 0, 0});
    for (int v = 0; v < 4; ++v)
        EXPECT_EQ(Vector3f(0, 0, 1), vertices[v].normal) << v;
    EXPECT_EQ(Vector3f(0, 0, 0), vertices[4].normal);
    EXPECT_EQ(Vector3f(5, 5, 5), vertices[4].position) << "positions are only read";
}

TEST(CalculateVertexNormals, LargerFacesWeighMoreAndIndicesPastTheVerticesAreSkipped)
{
    // Vertex 0 is shared by a large face along z and a small one along x; the same faces moved away
    // from the origin have the same normals.
    for (const Vector3f& corner : {Vector3f(0, 0, 0), Vector3f(3, -2, 5)})
    {
        SCOPED_TRACE(corner.x);
        const std::vector<Vector3f> positions = {corner, corner + Vector3f(4, 0, 0), corner + Vector3f(0, 4, 0),
                                                 corner + Vector3f(0, 1, 0), corner + Vector3f(0, 0, 1)};
        const std::vector<Vertex> vertices = Calculate(positions, {0, 1, 2, 0, 3, 4, 0, 1, 7});
        // (0, 0, 16) + (1, 0, 0), made unit.
        const float length = std::sqrt(257.0f);
        EXPECT_NEAR(1.0f / length, vertices[0].normal.x, 1e-6f);
        EXPECT_NEAR(0.0f, vertices[0].normal.y, 1e-6f);
        EXPECT_NEAR(16.0f / length, vertices[0].normal.z, 1e-6f);
        EXPECT_EQ(Vector3f(0, 0, 1), vertices[1].normal);
        EXPECT_EQ(Vector3f(1, 0, 0), vertices[3].normal);
    }
}
} // namespace
