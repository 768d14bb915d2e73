// The geometry operations of a mesh: vertex channels written and read through their formats, the
// vertex-count rules of positions, indices of every topology, and the submesh list kept contiguous.
#include "Runtime/Mesh/Mesh.h"

#include "Runtime/Utilities/HalfConversion.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<Vector3f> Positions(uint32_t count)
{
    std::vector<Vector3f> positions;
    for (uint32_t i = 0; i < count; ++i)
        positions.push_back(Vector3f(float(i), float(2 * i), -1.0f));
    return positions;
}

std::vector<uint32_t> Values(const dynamic_array<uint32_t>& array)
{
    return std::vector<uint32_t>(array.begin(), array.end());
}

std::vector<int> Colors32(const Mesh& mesh)
{
    std::vector<uint8_t> bytes(4 * mesh.GetVertexCount());
    mesh.ExtractColors32(bytes.data());
    return std::vector<int>(bytes.begin(), bytes.end());
}

TEST(MeshVertices, TheCountIsLimitedAndMayNotDropVerticesTheIndicesUse)
{
    Mesh mesh;
    LogCapture log;
    std::vector<Vector3f> many(65536, Vector3f(0, 0, 0));
    mesh.SetVertices(many.data(), 65536);
    EXPECT_EQ(1, log.Count("Mesh.vertices is too large. A mesh may not have more than 65000 vertices."));
    EXPECT_EQ(0u, mesh.GetVertexCount());
    mesh.SetVertices(many.data(), 65535);
    EXPECT_EQ(65535u, mesh.GetVertexCount());

    const std::vector<Vector3f> four = Positions(4);
    mesh.SetVertices(four.data(), 4);
    const uint32_t triangle[3] = {0, 1, 3};
    ASSERT_TRUE(mesh.SetIndices(triangle, 3, 0, kTopologyTriangles, kMeshInvalidateCollision));
    log.Clear();
    mesh.SetVertices(four.data(), 3);
    EXPECT_EQ(1, log.Count("Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by "
                           "the triangles array."));
    EXPECT_EQ(4u, mesh.GetVertexCount());
    const float* stored = reinterpret_cast<const float*>(mesh.GetVertexData().GetChannelPointer(kVertexChannelVertex, 3));
    ASSERT_NE(nullptr, stored);
    EXPECT_EQ(6.0f, stored[1]);
}

TEST(MeshVertices, GrownVerticesAreWhiteWithZeroCoordinatesAndChannelsNeedTheVertexCount)
{
    Mesh mesh;
    const std::vector<Vector3f> three = Positions(3);
    mesh.SetVertices(three.data(), 3);
    const uint8_t colours[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    mesh.SetColors32(colours, 3);
    const float uvs[6] = {0.5f, 0.25f, 1, 1, 2, 2};
    mesh.SetUVs(0, uvs, 2, 3);
    const std::vector<Vector3f> five = Positions(5);
    mesh.SetVertices(five.data(), 5);
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 255, 255, 255, 255, 255, 255, 255, 255}), Colors32(mesh));
    const float* uv4 = reinterpret_cast<const float*>(mesh.GetVertexData().GetChannelPointer(kVertexChannelTexCoord0, 4));
    const float* uv0 = reinterpret_cast<const float*>(mesh.GetVertexData().GetChannelPointer(kVertexChannelTexCoord0, 0));
    EXPECT_EQ(0.0f, uv4[0]);
    EXPECT_EQ(0.25f, uv0[1]);

    LogCapture log;
    const Vector3f normals[3] = {};
    mesh.SetNormals(normals, 3);
    mesh.SetUVs(2, uvs, 2, 3);
    EXPECT_EQ(1, log.Count("Mesh.normals is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array."));
    EXPECT_EQ(1, log.Count("Mesh.uv3 is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array."));
    EXPECT_FALSE(mesh.GetVertexData().HasChannel(kVertexChannelNormal));
    // Sets and dimensions outside 0-3 and 1-4 do nothing at all, not even a removal.
    log.Clear();
    mesh.SetUVs(4, nullptr, 2, 0);
    mesh.SetUVs(0, nullptr, 5, 0);
    EXPECT_TRUE(mesh.GetVertexData().HasChannel(kVertexChannelTexCoord0));
    EXPECT_TRUE(log.Entries().empty());
    // A null array removes the channel.
    mesh.SetUVs(0, nullptr, 2, 0);
    EXPECT_FALSE(mesh.GetVertexData().HasChannel(kVertexChannelTexCoord0));
    mesh.SetColors32(nullptr, 0);
    EXPECT_EQ(std::vector<int>(20, 0), Colors32(mesh));
}

TEST(MeshVertices, ColoursReadBackInEitherFormatAndUVsTakeTheirDimension)
{
    InitializeHalfConversionTables();
    Mesh mesh;
    const std::vector<Vector3f> two = Positions(2);
    mesh.SetVertices(two.data(), 2);
    const float floats[8] = {1.0f, 0.0f, 0.2f, 1.0f, 0.5f, 1.5f, -1.0f, 0.0f};
    mesh.SetColors(floats, 2);
    EXPECT_EQ(kVertexFormatFloat, mesh.GetVertexData().GetChannel(kVertexChannelColor).format);
    EXPECT_EQ((std::vector<int>{255, 0, 51, 255, 128, 255, 0, 0}), Colors32(mesh));
    const uint8_t bytes[8] = {255, 0, 51, 255, 0, 128, 255, 0};
    mesh.SetColors32(bytes, 2);
    float read[8];
    mesh.ExtractColors(read);
    EXPECT_EQ((std::vector<float>{1.0f, 0.0f, 0.2f, 1.0f, 0.0f, 128.0f / 255.0f, 1.0f, 0.0f}), std::vector<float>(read, read + 8));
    const float uv3[6] = {1, 2, 3, 4, 5, 6};
    mesh.SetUVs(1, uv3, 3, 2);
    EXPECT_EQ(3, mesh.GetVertexData().GetChannel(kVertexChannelTexCoord1).dimension);
    const float* second = reinterpret_cast<const float*>(mesh.GetVertexData().GetChannelPointer(kVertexChannelTexCoord1, 1));
    EXPECT_EQ((std::vector<float>{4, 5, 6}), std::vector<float>(second, second + 3));
}

class MeshIndicesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const std::vector<Vector3f> eight = Positions(8);
        m_Mesh.SetVertices(eight.data(), 8);
        m_Mesh.SetSubMeshCount(2, false);
    }
    Mesh m_Mesh;
};

TEST_F(MeshIndicesTest, ASubMeshThatGrowsMovesTheLaterOnesAndEachCheckRefuses)
{
    const uint32_t first[3] = {0, 1, 2};
    const uint32_t second[3] = {5, 6, 7};
    ASSERT_TRUE(m_Mesh.SetIndices(first, 3, 0, kTopologyTriangles, kMeshInvalidateCollision));
    ASSERT_TRUE(m_Mesh.SetIndices(second, 3, 1, kTopologyTriangles, kMeshInvalidateCollision));
    EXPECT_EQ(6u, m_Mesh.GetSubMesh(1).firstByte);
    const uint16_t grown[6] = {0, 1, 2, 2, 3, 0};
    ASSERT_TRUE(m_Mesh.SetIndices(grown, 6, 0, kTopologyTriangles, kMeshIndices16Bit | kMeshInvalidateCollision));
    EXPECT_EQ(12u, m_Mesh.GetSubMesh(1).firstByte);
    dynamic_array<uint32_t> out(kMemTest);
    m_Mesh.GetIndices(out, 1);
    EXPECT_EQ((std::vector<uint32_t>{5, 6, 7}), Values(out));
    EXPECT_EQ(5u, m_Mesh.GetSubMesh(1).firstVertex);
    EXPECT_EQ(3u, m_Mesh.GetSubMesh(1).vertexCount);
    m_Mesh.GetTrianglesAllSubMeshes(out);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 2, 3, 0, 5, 6, 7}), Values(out));

    struct Refusal
    {
        const char* label;
        const void* indices;
        uint32_t count;
        uint32_t subMesh;
        const char* expected;
    };
    const uint32_t outside[3] = {0, 1, 70000};
    const Refusal refusals[] = {
        {"null", nullptr, 3, 0, "failed setting triangles. triangles is NULL"},
        {"submesh", first, 3, 2, "Failed setting triangles. Submesh index is out of bounds."},
        {"not triangles", first, 2, 0, "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3."},
        {"outside", outside, 3, 1,
         "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: 8"},
    };
    for (const Refusal& r : refusals)
    {
        LogCapture log;
        EXPECT_FALSE(m_Mesh.SetIndices(r.indices, r.count, r.subMesh, kTopologyTriangles, kMeshInvalidateCollision)) << r.label;
        EXPECT_EQ(1, log.Count(r.expected)) << r.label;
        m_Mesh.GetTrianglesAllSubMeshes(out);
        EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 2, 3, 0, 5, 6, 7}), Values(out)) << r.label;
    }
}

TEST_F(MeshIndicesTest, EveryTopologyReadsAsTrianglesOrIsRefused)
{
    const uint32_t quad[4] = {0, 1, 2, 3};
    ASSERT_TRUE(m_Mesh.SetIndices(quad, 4, 0, kTopologyQuads, 0));
    dynamic_array<uint32_t> out(kMemTest);
    m_Mesh.GetTriangles(out, 0);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 0, 2, 3}), Values(out));
    // Odd positions swap their first two corners; a degenerate triangle is skipped.
    const uint32_t strip[6] = {0, 1, 2, 3, 3, 4};
    ASSERT_TRUE(m_Mesh.SetIndices(strip, 6, 1, kTopologyTriangleStrip, 0));
    m_Mesh.GetTriangles(out, 1);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 2, 1, 3}), Values(out));
    m_Mesh.GetIndices(out, 1);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3, 3, 4}), Values(out));

    LogCapture log;
    const uint32_t line[2] = {4, 5};
    ASSERT_TRUE(m_Mesh.SetIndices(line, 2, 1, kTopologyLines, 0));
    m_Mesh.GetTriangles(out, 1);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(1, log.Count("Failed getting triangles. Submesh topology is lines or points."));
    m_Mesh.GetTriangles(out, 2);
    EXPECT_EQ(1, log.Count("Failed getting triangles. Submesh index is out of bounds."));
    m_Mesh.GetIndices(out, 2);
    EXPECT_EQ(1, log.Count("Failed getting indices. Submesh index is out of bounds."));
    // All submeshes: the lines report and are left out.
    m_Mesh.GetTrianglesAllSubMeshes(out);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 0, 2, 3}), Values(out));
    EXPECT_EQ(2, log.Count("Failed getting triangles. Submesh topology is lines or points."));
}

TEST_F(MeshIndicesTest, TheSubMeshCountCutsTheIndicesOrAppendsEmptySubMeshes)
{
    const uint32_t first[3] = {0, 1, 2};
    const uint32_t second[6] = {3, 4, 5, 5, 6, 7};
    ASSERT_TRUE(m_Mesh.SetIndices(first, 3, 0, kTopologyTriangles, 0));
    ASSERT_TRUE(m_Mesh.SetIndices(second, 6, 1, kTopologyTriangles, 0));
    m_Mesh.SetSubMeshCount(4, true);
    EXPECT_EQ(4u, m_Mesh.GetSubMeshCount());
    EXPECT_EQ(18u, m_Mesh.GetSubMesh(3).firstByte);
    EXPECT_EQ(0u, m_Mesh.GetSubMesh(3).indexCount);
    m_Mesh.SetSubMeshCount(1, true);
    EXPECT_EQ(1u, m_Mesh.GetSubMeshCount());
    EXPECT_EQ(3u, m_Mesh.GetTotalIndexCount());
    m_Mesh.SetSubMeshCount(0, true);
    EXPECT_EQ(0u, m_Mesh.GetTotalIndexCount());
    EXPECT_EQ(0u, m_Mesh.GetSubMeshCount());
}
} // namespace
