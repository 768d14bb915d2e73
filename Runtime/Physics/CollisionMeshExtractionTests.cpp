// The collision mesh extraction over real meshes: triangle lists kept, strips turned into lists
// with their facing, equal positions merged with the remap, and the refusals with their messages
// (unsupported topologies, non-finite positions, indices past the vertices of stored data).

#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/SharedMeshData.h"
#include "Runtime/Mesh/Asset/Testing/MeshTestSupport.h"
#include "Runtime/Physics/CollisionMeshExtraction.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace CollisionMeshExtractionTesting
{
struct Extracted
{
    dynamic_array<Vector3f> vertices{kMemTempAlloc};
    dynamic_array<uint16_t> indices{kMemTempAlloc};
    dynamic_array<uint16_t> remap{kMemTempAlloc};
    bool ok = false;

    explicit Extracted(const Mesh& mesh) { ok = ExtractCollisionMesh(mesh, vertices, indices, remap); }
    std::vector<uint16_t> Indices() const { return std::vector<uint16_t>(indices.begin(), indices.end()); }
    std::vector<uint16_t> Remap() const { return std::vector<uint16_t>(remap.begin(), remap.end()); }
};

void Fill(Mesh& mesh, const std::vector<Vector3f>& positions, const std::vector<uint32_t>& indices, int32_t topology)
{
    mesh.SetName("Probe");
    mesh.SetVertices(positions.data(), uint32_t(positions.size()));
    ASSERT_TRUE(mesh.SetIndices(indices.data(), uint32_t(indices.size()), 0, topology, 0));
}

std::vector<Vector3f> Row(int count)
{
    std::vector<Vector3f> positions;
    for (int i = 0; i < count; ++i)
        positions.push_back(Vector3f(float(i), float(i % 2), 0.0f));
    return positions;
}

TEST(CollisionMeshExtraction, ListsStayStripsBecomeListsAndEqualPositionsMerge)
{
    struct Case
    {
        const char* what;
        std::vector<Vector3f> positions;
        std::vector<uint32_t> indices;
        int32_t topology;
        std::vector<uint16_t> triangles;
        std::vector<uint16_t> remap;
        size_t vertexCount;
    };
    std::vector<Vector3f> withDuplicate = Row(4);
    withDuplicate.push_back(withDuplicate[1]);
    // -0 and +0 are the same position.
    std::vector<Vector3f> signedZero = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(-0.0f, 0, 0)};
    const Case cases[] = {
        {"a quad as two triangles", Row(4), {0, 1, 2, 0, 2, 3}, kTopologyTriangles, {0, 1, 2, 0, 2, 3}, {0, 1, 2, 3}, 4},
        {"a later duplicate merges into the first", withDuplicate, {0, 1, 2, 2, 4, 3}, kTopologyTriangles,
         {0, 1, 2, 2, 1, 3}, {0, 1, 2, 3, 1}, 4},
        {"signed zeros", signedZero, {0, 1, 2, 3, 1, 2}, kTopologyTriangles, {0, 1, 2, 0, 1, 2}, {0, 1, 2, 0}, 3},
        {"a strip keeps its facing", Row(5), {0, 1, 2, 3, 4}, kTopologyTriangleStrip, {0, 1, 2, 2, 1, 3, 2, 3, 4},
         {0, 1, 2, 3, 4}, 5},
        {"a strip's repeated windows drop", Row(5), {0, 1, 2, 2, 3, 4}, kTopologyTriangleStrip, {0, 1, 2, 3, 2, 4},
         {0, 1, 2, 3, 4}, 5},
    };
    for (const Case& c : cases)
    {
        NewMesh mesh;
        Fill(*mesh, c.positions, c.indices, c.topology);
        const Extracted out(*mesh);
        ASSERT_TRUE(out.ok) << c.what;
        EXPECT_EQ(c.triangles, out.Indices()) << c.what;
        EXPECT_EQ(c.remap, out.Remap()) << c.what;
        EXPECT_EQ(c.vertexCount, out.vertices.size()) << c.what;
    }
}

TEST(CollisionMeshExtraction, RefusalsNameTheProblemAndTheMesh)
{
    const std::string diagnostic = " Mesh asset path \"\" Mesh name \"Probe\"";
    std::vector<Vector3f> withNaN = Row(8);
    withNaN[7] = Vector3f(1.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f);
    struct Case
    {
        const char* what;
        std::vector<Vector3f> positions;
        std::vector<uint32_t> indices;
        int32_t topology;
        // Stored data may hold fewer vertices than their indices reach: the vertices are cut to
        // this many after the indices are set (0 keeps them).
        uint32_t shrinkTo;
        std::string message;
    };
    const Case cases[] = {
        {"lines", Row(4), {0, 1, 2, 3}, kTopologyLines, 0,
         "Failed to extract collision data: Submesh 0 uses unsupported primitive type \"Lines\". Please use either "
         "\"TriangleStrip\" or \"Triangles\"."},
        {"quads", Row(4), {0, 1, 2, 3}, kTopologyQuads, 0,
         "Failed to extract collision data: Submesh 0 uses unsupported primitive type \"Quads\". Please use either "
         "\"TriangleStrip\" or \"Triangles\". Please make sure you have unchecked \"Keep Quads\" on your model's Import "
         "Settings."},
        {"a NaN coordinate", withNaN, {0, 1, 2}, kTopologyTriangles, 0,
         "Failed extracting collision mesh because vertex at index 7 contains a non-finite value (1.000000, nan, "
         "0.000000)."},
        {"an index past the vertices", Row(10), {0, 1, 9}, kTopologyTriangles, 4,
         "Failed extracting collision mesh because triangle index 9 at position 2 reaches past the 4 vertices."},
    };
    for (const Case& c : cases)
    {
        NewMesh mesh;
        Fill(*mesh, c.positions, c.indices, c.topology);
        if (c.shrinkTo != 0)
            mesh->ResizeVertices(c.shrinkTo, mesh->GetVertexData().GetChannelMask());
        LogCapture log;
        const Extracted out(*mesh);
        EXPECT_FALSE(out.ok) << c.what;
        EXPECT_EQ(1, log.Count(c.message + diagnostic)) << c.what << ": "
                                                        << (log.Entries().empty() ? "" : log.Entries()[0].message);
    }
    // No vertices: false, and nothing said.
    NewMesh empty;
    LogCapture log;
    EXPECT_FALSE(Extracted(*empty).ok);
    EXPECT_TRUE(log.Entries().empty());
}
} // namespace CollisionMeshExtractionTesting

namespace CollisionMeshExtractionTesting
{
TEST(CollisionMeshExtraction, MorePositionsThanSixteenBitsAddressAreRefusedUntouched)
{
    for (uint32_t distinct : {65536u, 65537u})
    {
        dynamic_array<Vector3f> vertices(kMemTempAlloc);
        for (uint32_t i = 0; i < distinct; ++i)
            vertices.push_back(Vector3f(float(i), 0.0f, 0.0f));
        // One duplicate on top: 65537 read, 65536 distinct still fit.
        vertices.push_back(Vector3f(0.0f, 0.0f, 0.0f));
        dynamic_array<uint16_t> indices(kMemTempAlloc);
        indices.push_back(0);
        indices.push_back(1);
        indices.push_back(2);
        dynamic_array<uint16_t> remap(kMemTempAlloc);
        const bool fits = distinct <= 65536u;
        EXPECT_EQ(fits, MergeDuplicatePositions(vertices, indices, remap)) << distinct;
        EXPECT_EQ(fits ? distinct : distinct + 1, vertices.size()) << distinct;
        if (fits)
            EXPECT_EQ(0, remap[distinct]);
        else
            EXPECT_EQ(0u, remap.size());
    }
}
} // namespace CollisionMeshExtractionTesting
