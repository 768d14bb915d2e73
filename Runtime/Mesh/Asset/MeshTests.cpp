// The geometry operations of a mesh: vertex channels written and read through their formats, the
// vertex-count rules of positions, indices of every topology, and the submesh list kept contiguous.
#include "Runtime/Mesh/Asset/Mesh.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mesh/Asset/Testing/MeshTestSupport.h"

#include "Runtime/Utilities/HalfConversion.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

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
    NewMesh made;
    Mesh& mesh = *made;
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
    NewMesh made;
    Mesh& mesh = *made;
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

// Whichever setter gave the colours, and so whichever format the channel has, the vertices a
// growth adds are white and their normals, tangents and coordinates zero; the old ones keep theirs.
TEST(MeshVertices, GrownVerticesAreWhiteWhicheverSetterGaveTheColours)
{
    for (const bool asFloats : {true, false})
    {
        SCOPED_TRACE(asFloats ? "Color" : "Color32");
        NewMesh made;
        Mesh& mesh = *made;
        const std::vector<Vector3f> three = Positions(3);
        mesh.SetVertices(three.data(), 3);
        const float floats[12] = {0.2f, 0.4f, 0.6f, 0.8f, 0, 0, 0, 0, 1, 0.5f, 0, 1};
        const uint8_t bytes[12] = {51, 102, 153, 204, 0, 0, 0, 0, 255, 128, 0, 255};
        if (asFloats)
            mesh.SetColors(floats, 3);
        else
            mesh.SetColors32(bytes, 3);
        const Vector3f normals[3] = {Vector3f(0, 1, 0), Vector3f(0, 1, 0), Vector3f(0, 1, 0)};
        mesh.SetNormals(normals, 3);
        const Vector4f tangents[3] = {Vector4f(1, 0, 0, 1), Vector4f(1, 0, 0, 1), Vector4f(1, 0, 0, 1)};
        mesh.SetTangents(tangents, 3);
        const float uvs[6] = {0.5f, 0.25f, 1, 1, 2, 2};
        mesh.SetUVs(1, uvs, 2, 3);
        ASSERT_EQ(asFloats ? kVertexFormatFloat : kVertexFormatUNorm8,
                  mesh.GetVertexData().GetChannel(kVertexChannelColor).format);

        const std::vector<Vector3f> five = Positions(5);
        mesh.SetVertices(five.data(), 5);
        std::vector<int> expected32(bytes, bytes + 12);
        expected32.insert(expected32.end(), 8, 255);
        EXPECT_EQ(expected32, Colors32(mesh));
        float read[20];
        mesh.GetColors(read);
        for (int k = 12; k < 20; ++k)
            EXPECT_EQ(1.0f, read[k]) << k;
        Vector3f grownNormals[5];
        mesh.GetNormals(grownNormals);
        EXPECT_EQ(Vector3f(0, 1, 0), grownNormals[2]);
        EXPECT_EQ(Vector3f(0, 0, 0), grownNormals[3]);
        EXPECT_EQ(Vector3f(0, 0, 0), grownNormals[4]);
        const float* tangent = reinterpret_cast<const float*>(mesh.GetVertexData().GetChannelPointer(kVertexChannelTangent, 4));
        EXPECT_EQ((std::vector<float>{0, 0, 0, 0}), std::vector<float>(tangent, tangent + 4));
        const float* uv = reinterpret_cast<const float*>(mesh.GetVertexData().GetChannelPointer(kVertexChannelTexCoord1, 3));
        EXPECT_EQ((std::vector<float>{0, 0}), std::vector<float>(uv, uv + 2));
    }
}

TEST(MeshVertices, ColoursReadBackInEitherFormatAndUVsTakeTheirDimension)
{
    InitializeHalfConversionTables();
    NewMesh made;
    Mesh& mesh = *made;
    const std::vector<Vector3f> two = Positions(2);
    mesh.SetVertices(two.data(), 2);
    const float floats[8] = {1.0f, 0.0f, 0.2f, 1.0f, 0.5f, 1.5f, -1.0f, 0.0f};
    mesh.SetColors(floats, 2);
    EXPECT_EQ(kVertexFormatFloat, mesh.GetVertexData().GetChannel(kVertexChannelColor).format);
    EXPECT_EQ((std::vector<int>{255, 0, 51, 255, 128, 255, 0, 0}), Colors32(mesh));
    const uint8_t bytes[8] = {255, 0, 51, 255, 0, 128, 255, 0};
    mesh.SetColors32(bytes, 2);
    float read[8];
    mesh.GetColors(read);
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
    NewMesh m_Made;
    Mesh& m_Mesh = *m_Made;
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
    // A 16-bit list is checked as closely: its one index past the vertices refuses it.
    const uint16_t outside16[6] = {0, 1, 2, 3, 8, 4};
    LogCapture log;
    EXPECT_FALSE(m_Mesh.SetIndices(outside16, 6, 1, kTopologyTriangles, kMeshIndices16Bit));
    EXPECT_EQ(1, log.Count("Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 6, VertexCount: 8"));
    m_Mesh.GetTrianglesAllSubMeshes(out);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 2, 3, 0, 5, 6, 7}), Values(out));
    // The same count again is written over the old region; the later submesh stays where it was.
    const uint16_t same[6] = {4, 5, 6, 6, 7, 4};
    ASSERT_TRUE(m_Mesh.SetIndices(same, 6, 0, kTopologyTriangles, kMeshIndices16Bit | kMeshIndicesInRange));
    EXPECT_EQ(12u, m_Mesh.GetSubMesh(1).firstByte);
    m_Mesh.GetTrianglesAllSubMeshes(out);
    EXPECT_EQ((std::vector<uint32_t>{4, 5, 6, 6, 7, 4, 5, 6, 7}), Values(out));
    EXPECT_EQ(4u, m_Mesh.GetSubMesh(0).firstVertex);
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

// Draw data holds the geometry record it captured: later writes go to a copy of the mesh's own.
TEST(MeshSharedData, AHeldRecordKeepsItsGeometryThroughEveryWrite)
{
    NewMesh made;
    Mesh& mesh = *made;
    const std::vector<Vector3f> three = Positions(3);
    mesh.SetVertices(three.data(), 3);
    const uint32_t triangle[3] = {0, 1, 2};
    ASSERT_TRUE(mesh.SetIndices(triangle, 3, 0, kTopologyTriangles, 0));
    const uint8_t* const ownBytes = mesh.GetVertexData().GetData();

    SharedMeshData* held = mesh.AcquireSharedData();
    EXPECT_EQ(2, held->GetRefCount());
    const std::vector<Vector3f> five = Positions(5);
    mesh.SetVertices(five.data(), 5);
    EXPECT_EQ(5u, mesh.GetVertexCount());
    EXPECT_EQ(3u, held->vertexData.GetVertexCount());
    EXPECT_EQ(ownBytes, held->vertexData.GetData()) << "the holder's buffer is the one it captured";
    EXPECT_EQ(0, memcmp(three.data(), held->vertexData.GetData(), 3 * sizeof(Vector3f)));
    EXPECT_EQ(1, held->GetRefCount()) << "the mesh let go of the record it no longer owns";
    EXPECT_EQ(1, mesh.GetSharedData().GetRefCount());

    // Each kind of write copies again while the new record is held.
    SharedMeshData* second = mesh.AcquireSharedData();
    const uint32_t other[3] = {4, 3, 2};
    ASSERT_TRUE(mesh.SetIndices(other, 3, 0, kTopologyTriangles, 0));
    mesh.SetSubMeshCount(2, false);
    const Vector3f normals[5] = {};
    mesh.SetNormals(normals, 5);
    const uint16_t captured[3] = {0, 1, 2};
    ASSERT_EQ(6u, second->m_IndexBuffer.size());
    EXPECT_EQ(0, memcmp(captured, second->m_IndexBuffer.data(), sizeof(captured)));
    EXPECT_EQ(1u, second->m_SubMeshes.size());
    EXPECT_FALSE(second->vertexData.HasChannel(kVertexChannelNormal));
    EXPECT_EQ(5u, second->vertexData.GetVertexCount());
    EXPECT_EQ(0, memcmp(five.data(), second->vertexData.GetData(), 5 * sizeof(Vector3f)))
        << "the copy is the same layout block-copied";
    EXPECT_EQ(2u, mesh.GetSubMeshCount());
    EXPECT_TRUE(mesh.GetVertexData().HasChannel(kVertexChannelNormal));
    held->Release();
    second->Release();
}

TEST(MeshSharedData, AnUnheldRecordIsWrittenInPlace)
{
    NewMesh made;
    Mesh& mesh = *made;
    const std::vector<Vector3f> three = Positions(3);
    mesh.SetVertices(three.data(), 3);
    const SharedMeshData* record = &mesh.GetSharedData();
    mesh.SetNormals(reinterpret_cast<const Vector3f*>(three.data()), 3);
    const uint32_t triangle[3] = {0, 1, 2};
    ASSERT_TRUE(mesh.SetIndices(triangle, 3, 0, kTopologyTriangles, 0));
    EXPECT_EQ(record, &mesh.GetSharedData());
}

TEST(MeshSharedData, DirtyMarksSetOnlyTheFlagsTheyName)
{
    NewMesh made;
    Mesh& mesh = *made;
    EXPECT_EQ(kMeshVertexDataChanged | kMeshIndexDataChanged, mesh.GetFlags()) << "a new mesh is all dirty";
    mesh.MarkDataDirty(0, false);
    EXPECT_EQ(kMeshVertexDataChanged | kMeshIndexDataChanged, mesh.GetFlags()) << "nothing is cleared";
    EXPECT_EQ(&g_MeshClassRecord, mesh.GetClassRecord());
    EXPECT_TRUE(mesh.IsDerivedFrom(g_NamedObjectClassRecord));
}

TEST(MeshBounds, TheBoxCoversPositionsAndShapeDeltasAndSubMeshesOnlyTheirIndices)
{
    NewMesh made;
    Mesh& mesh = *made;
    mesh.RecalculateBounds();
    EXPECT_EQ(Vector3f(0, 0, 0), mesh.GetLocalAABB().m_Extent) << "no vertices, a zero box";

    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 4, 0), Vector3f(-8, -8, -8)};
    mesh.SetVertices(positions, 4);
    const uint32_t triangle[3] = {0, 1, 2};
    ASSERT_TRUE(mesh.SetIndices(triangle, 3, 0, kTopologyTriangles, 0));
    mesh.SetSubMeshCount(2, false);
    // One shape vertex moves vertex 1 to (10, 0, 0); another names a vertex the mesh lacks.
    BlendShapeVertex moved = {Vector3f(8, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), 1};
    BlendShapeVertex stale = {Vector3f(100, 100, 100), Vector3f(0, 0, 0), Vector3f(0, 0, 0), 4};
    mesh.GetBlendShapeData().vertices.push_back(moved);
    mesh.GetBlendShapeData().vertices.push_back(stale);
    mesh.RecalculateBounds();
    EXPECT_EQ(Vector3f(-8, -8, -8), mesh.GetLocalAABB().GetMin());
    EXPECT_EQ(Vector3f(10, 4, 0), mesh.GetLocalAABB().GetMax());
    EXPECT_EQ(Vector3f(0, 0, 0), mesh.GetSubMesh(0).localAABB.GetMin());
    EXPECT_EQ(Vector3f(2, 4, 0), mesh.GetSubMesh(0).localAABB.GetMax()) << "shapes do not reach submesh boxes";
    EXPECT_EQ(Vector3f(0, 0, 0), mesh.GetSubMesh(1).localAABB.m_Extent) << "an empty submesh has a zero box";
    EXPECT_EQ(Vector3f(0, 0, 0), mesh.GetSubMesh(1).localAABB.m_Center);

    // Bounds are a write: a held record keeps its submesh boxes.
    SharedMeshData* held = mesh.AcquireSharedData();
    mesh.SetSubMeshCount(1, false);
    const uint32_t smaller[3] = {0, 1, 3};
    ASSERT_TRUE(mesh.SetIndices(smaller, 3, 0, kTopologyTriangles, 0));
    mesh.RecalculateBounds();
    EXPECT_EQ(Vector3f(-8, -8, -8), mesh.GetSubMesh(0).localAABB.GetMin());
    EXPECT_EQ(Vector3f(0, 0, 0), held->m_SubMeshes[0].localAABB.GetMin());
    held->Release();
}

TEST(MeshBounds, PositionsThatAreNotThreeFloatsGiveAZeroBox)
{
    InitializeHalfConversionTables();
    NewMesh made;
    Mesh& mesh = *made;
    const std::vector<Vector3f> three = Positions(3);
    mesh.SetVertices(three.data(), 3);
    const uint32_t triangle[3] = {0, 1, 2};
    ASSERT_TRUE(mesh.SetIndices(triangle, 3, 0, kTopologyTriangles, 0));
    mesh.UnshareData();
    // Half positions, as a stored mesh may have them.
    VertexData& data = const_cast<VertexData&>(mesh.GetVertexData());
    VertexChannelFormatInfo formats[kVertexChannelCount];
    data.GetChannelFormats(formats);
    formats[kVertexChannelVertex] = {kVertexFormatFloat16, 3};
    ASSERT_TRUE(data.Resize(3, 1u << kVertexChannelVertex, 0, kDefaultStreamMasks, formats));
    mesh.RecalculateBounds();
    EXPECT_EQ(Vector3f(0, 0, 0), mesh.GetLocalAABB().m_Extent);
    EXPECT_EQ(Vector3f(0, 0, 0), mesh.GetLocalAABB().m_Center);
    EXPECT_EQ(Vector3f(0, 0, 0), mesh.GetSubMesh(0).localAABB.m_Extent);
}

// A skinning job reads the influence caches through the record it holds: dropping them must not
// free what it reads.
TEST(MeshSharedData, DroppingCachesLeavesAHeldRecordsCachesIntact)
{
    NewMesh made;
    Mesh& mesh = *made;
    const std::vector<Vector3f> two = Positions(2);
    mesh.SetVertices(two.data(), 2);
    mesh.UnshareData();
    SharedMeshData* held = mesh.AcquireSharedData();
    held->twoBoneCache.push_back(BoneInfluence2{{0.75f, 0.25f}, {3, 1}});
    held->oneBoneCache.push_back(3);
    const BoneInfluence2* cache = held->twoBoneCache.data();

    mesh.DropDerivedData();
    ASSERT_EQ(1u, held->twoBoneCache.size());
    EXPECT_EQ(cache, held->twoBoneCache.data());
    EXPECT_EQ(0.75f, held->twoBoneCache[0].weight[0]);
    EXPECT_EQ(1u, held->oneBoneCache.size());
    EXPECT_TRUE(mesh.GetSharedData().twoBoneCache.empty());
    EXPECT_TRUE(mesh.GetSharedData().oneBoneCache.empty());
    EXPECT_EQ(-1, mesh.GetMaxBoneIndexCache());
    held->Release();

    // Clear drops them too, through the same copy.
    SharedMeshData* again = mesh.AcquireSharedData();
    again->twoBoneCache.push_back(BoneInfluence2{{1.0f, 0.0f}, {2, 0}});
    mesh.Clear(false);
    EXPECT_EQ(1u, again->twoBoneCache.size());
    EXPECT_EQ(2u, again->vertexData.GetVertexCount());
    again->Release();
}

TEST(MeshClear, LeavesOneEmptySubMeshWithOrWithoutTheChannelSet)
{
    for (bool keepLayout : {true, false})
    {
        NewMesh made;
        Mesh& mesh = *made;
        const std::vector<Vector3f> three = Positions(3);
        mesh.SetVertices(three.data(), 3);
        mesh.SetNormals(three.data(), 3);
        const uint32_t triangle[3] = {0, 1, 2};
        ASSERT_TRUE(mesh.SetIndices(triangle, 3, 0, kTopologyTriangles, 0));
        mesh.SetSubMeshCount(3, false);
        mesh.Clear(keepLayout);
        EXPECT_EQ(0u, mesh.GetVertexCount()) << keepLayout;
        EXPECT_EQ(keepLayout ? 0x03u : 0u, mesh.GetVertexData().GetChannelMask()) << keepLayout;
        ASSERT_EQ(1u, mesh.GetSubMeshCount());
        EXPECT_EQ(0u, mesh.GetSubMesh(0).indexCount);
        EXPECT_EQ(0u, mesh.GetTotalIndexCount());
        EXPECT_EQ(kMeshVertexDataChanged | kMeshIndexDataChanged, mesh.GetFlags() & 0x03);
    }
}

TEST(MeshStreams, SkinnedOrShapedMeshesSplitTheRewrittenChannelsOthersKeepTheirStreams)
{
    NewMesh made;
    Mesh& mesh = *made;
    uint32_t masks[kMaxVertexStreams];
    mesh.GetStreamLayout(masks);
    EXPECT_EQ((std::vector<uint32_t>{0xFF, 0, 0, 0}), std::vector<uint32_t>(masks, masks + 4));
    MeshBlendShapeChannel channel;
    BlendShapeData::InitChannel("smile", 0, 0, channel);
    mesh.GetBlendShapeData().channels.push_back(channel);
    mesh.GetStreamLayout(masks);
    EXPECT_EQ((std::vector<uint32_t>{0x83, 0x7C, 0, 0}), std::vector<uint32_t>(masks, masks + 4));

    // The writes follow the layout: uvs go to stream 1, and stay there once the shapes are gone.
    const std::vector<Vector3f> two = Positions(2);
    mesh.SetVertices(two.data(), 2);
    const float uvs[4] = {1, 2, 3, 4};
    mesh.SetUVs(0, uvs, 2, 2);
    EXPECT_EQ(1, mesh.GetVertexData().GetStreamIndex(kVertexChannelTexCoord0));
    EXPECT_EQ(0, mesh.GetVertexData().GetStreamIndex(kVertexChannelVertex));
    mesh.GetBlendShapeData().Clear();
    mesh.SetNormals(two.data(), 2);
    EXPECT_EQ(1, mesh.GetVertexData().GetStreamIndex(kVertexChannelTexCoord0));
    EXPECT_EQ(0, mesh.GetVertexData().GetStreamIndex(kVertexChannelNormal));
}

// The device's capabilities for one test, put back after it.
class DeviceFormatsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        InitializeHalfConversionTables();
        m_Saved = *GetGraphicsCaps();
    }
    void TearDown() override
    {
        GraphicsCaps& caps = *GetGraphicsCaps();
        caps.hasHalfVertexFormat = m_Saved.hasHalfVertexFormat;
        caps.hasSNorm8VertexFormat = m_Saved.hasSNorm8VertexFormat;
        caps.hasBGRAVertexColors = m_Saved.hasBGRAVertexColors;
    }
    static void SetCaps(bool halves, bool signedBytes, bool bgra)
    {
        GraphicsCaps& caps = *GetGraphicsCaps();
        caps.hasHalfVertexFormat = halves;
        caps.hasSNorm8VertexFormat = signedBytes;
        caps.hasBGRAVertexColors = bgra;
    }
    // Half uv0 and a signed-byte normal of four components, as a stored mesh may bring them.
    static void StoreCompactChannels(Mesh& mesh)
    {
        const Vector3f positions[2] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0)};
        mesh.SetVertices(positions, 2);
        const Vector3f normals[2] = {Vector3f(0, 0, 1), Vector3f(0, -1, 0)};
        mesh.SetNormals(normals, 2);
        const float uvs[4] = {0.5f, 0.25f, 1.0f, 2.0f};
        mesh.SetUVs(0, uvs, 2, 2);
        VertexData& data = const_cast<VertexData&>(mesh.GetVertexData());
        VertexChannelFormatInfo formats[kVertexChannelCount];
        data.GetChannelFormats(formats);
        formats[kVertexChannelTexCoord0] = {kVertexFormatFloat16, 2};
        formats[kVertexChannelNormal] = {kVertexFormatSNorm8, 4};
        ASSERT_TRUE(data.Resize(2, (1u << kVertexChannelTexCoord0) | (1u << kVertexChannelNormal), 0, kDefaultStreamMasks,
                                formats));
    }
    static std::vector<float> Floats(const Mesh& mesh, int channel, uint32_t vertex, int count)
    {
        const float* values = reinterpret_cast<const float*>(mesh.GetVertexData().GetChannelPointer(channel, vertex));
        return std::vector<float>(values, values + count);
    }
    GraphicsCaps m_Saved;
};

TEST_F(DeviceFormatsTest, ChannelsTheDeviceCannotReadBecomeFloatsWithTheirValues)
{
    SetCaps(false, false, false);
    NewMesh made;
    Mesh& mesh = *made;
    StoreCompactChannels(mesh);
    const uint8_t flags = mesh.GetFlags() & 0x03;
    mesh.ConvertToDeviceFormats();
    const VertexData& data = mesh.GetVertexData();
    EXPECT_EQ(kVertexFormatFloat, data.GetChannel(kVertexChannelTexCoord0).format);
    EXPECT_EQ(2, data.GetChannel(kVertexChannelTexCoord0).dimension);
    EXPECT_EQ((std::vector<float>{1.0f, 2.0f}), Floats(mesh, kVertexChannelTexCoord0, 1, 2));
    EXPECT_EQ(kVertexFormatFloat, data.GetChannel(kVertexChannelNormal).format);
    EXPECT_EQ(3, data.GetChannel(kVertexChannelNormal).dimension) << "a converted normal has three components";
    EXPECT_EQ((std::vector<float>{0.0f, -1.0f, 0.0f}), Floats(mesh, kVertexChannelNormal, 1, 3));
    EXPECT_EQ(flags, mesh.GetFlags() & 0x03);
}

TEST_F(DeviceFormatsTest, ADeviceThatReadsCompactChannelsKeepsThem)
{
    SetCaps(true, true, false);
    NewMesh made;
    Mesh& mesh = *made;
    StoreCompactChannels(mesh);
    const SharedMeshData* record = &mesh.GetSharedData();
    mesh.ConvertToDeviceFormats();
    EXPECT_EQ(kVertexFormatFloat16, mesh.GetVertexData().GetChannel(kVertexChannelTexCoord0).format);
    EXPECT_EQ(kVertexFormatSNorm8, mesh.GetVertexData().GetChannel(kVertexChannelNormal).format);
    EXPECT_EQ(4, mesh.GetVertexData().GetChannel(kVertexChannelNormal).dimension);
    EXPECT_EQ(record, &mesh.GetSharedData());
}

TEST_F(DeviceFormatsTest, ASkinnedMeshKeepsFloatPositionsNormalsAndTangentsOnADeviceThatReadsCompactOnes)
{
    SetCaps(true, true, false);
    struct Case
    {
        const char* name;
        bool boneWeights;
        bool blendShapes;
    };
    const Case cases[] = {{"bone weights", true, false}, {"blend shapes", false, true}, {"neither", false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NewMesh made;
        Mesh& mesh = *made;
        StoreCompactChannels(mesh);
        if (c.boneWeights)
        {
            const BoneInfluence influences[2] = {{{1, 0, 0, 0}, {0, 0, 0, 0}}, {{1, 0, 0, 0}, {0, 0, 0, 0}}};
            ASSERT_TRUE(mesh.SetBoneWeights(influences, 2));
        }
        if (c.blendShapes)
        {
            MeshBlendShapeChannel channel;
            BlendShapeData::InitChannel("open", 0, 0, channel);
            mesh.GetBlendShapeData().channels.push_back(channel);
        }
        mesh.ConvertToDeviceFormats();
        const VertexData& data = mesh.GetVertexData();
        const bool skinned = c.boneWeights || c.blendShapes;
        EXPECT_EQ(skinned ? kVertexFormatFloat : kVertexFormatSNorm8, data.GetChannel(kVertexChannelNormal).format);
        EXPECT_EQ(kVertexFormatFloat16, data.GetChannel(kVertexChannelTexCoord0).format) << "only skinned channels";
        if (skinned)
        {
            EXPECT_EQ(3, data.GetChannel(kVertexChannelNormal).dimension);
            EXPECT_EQ((std::vector<float>{0.0f, -1.0f, 0.0f}), Floats(mesh, kVertexChannelNormal, 1, 3));
        }
    }
}

TEST_F(DeviceFormatsTest, ByteColoursTakeTheDevicesOrderAndReadBackAsGiven)
{
    SetCaps(true, true, true);
    NewMesh made;
    Mesh& mesh = *made;
    const Vector3f positions[2] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0)};
    mesh.SetVertices(positions, 2);
    const uint8_t colors[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    mesh.SetColors32(colors, 2);
    EXPECT_EQ(kMeshColorsSwizzled, mesh.GetFlags() & kMeshColorsSwizzled) << "written in the device's order";
    EXPECT_EQ(30, mesh.GetVertexData().GetChannelPointer(kVertexChannelColor, 0)[0]);
    mesh.ConvertToDeviceFormats();
    EXPECT_EQ(kMeshColorsSwizzled, mesh.GetFlags() & kMeshColorsSwizzled);
    std::vector<int> stored;
    for (uint32_t v = 0; v < 2; ++v)
    {
        const uint8_t* bytes = mesh.GetVertexData().GetChannelPointer(kVertexChannelColor, v);
        stored.insert(stored.end(), bytes, bytes + 4);
    }
    EXPECT_EQ((std::vector<int>{30, 20, 10, 40, 70, 60, 50, 80}), stored);
    EXPECT_EQ((std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80}), Colors32(mesh));
    mesh.ConvertToDeviceFormats();
    EXPECT_EQ(30, mesh.GetVertexData().GetChannelPointer(kVertexChannelColor, 0)[0]) << "swizzled once only";

    mesh.UnswizzleColors(true);
    EXPECT_EQ(0, mesh.GetFlags() & kMeshColorsSwizzled);
    EXPECT_EQ(10, mesh.GetVertexData().GetChannelPointer(kVertexChannelColor, 0)[0]);

    // Float colours carry no mark.
    const float floats[8] = {1, 0, 0, 1, 0, 1, 0, 1};
    mesh.SetColors(floats, 2);
    mesh.ApplyColorSwizzle(true);
    EXPECT_EQ(0, mesh.GetFlags() & kMeshColorsSwizzled);
    EXPECT_EQ((std::vector<float>{1, 0, 0, 1}), Floats(mesh, kVertexChannelColor, 0, 4));
}

TEST_F(MeshIndicesTest, PrimitivesCountByTopologyAndTrianglesSkipDegenerateStripOnes)
{
    struct Case
    {
        int32_t topology;
        std::vector<uint32_t> indices;
        uint32_t primitives;
        uint32_t triangles;
    };
    const Case cases[] = {
        {kTopologyTriangles, {0, 1, 2, 2, 3, 4}, 2, 2},
        {kTopologyTriangleStrip, {0, 1, 2, 2, 3, 4}, 4, 2},
        {kTopologyTriangleStrip, {0}, 0, 0},
        {kTopologyQuads, {0, 1, 2, 3, 4, 5, 6, 7, 0}, 4, 0},
        {kTopologyLines, {0, 1, 2, 3, 4}, 2, 0},
        {kTopologyLineStrip, {0, 1, 2}, 2, 0},
        {kTopologyPoints, {0, 1, 2}, 3, 0},
    };
    m_Mesh.SetSubMeshCount(1, false);
    for (const Case& c : cases)
    {
        ASSERT_TRUE(m_Mesh.SetIndices(c.indices.data(), static_cast<uint32_t>(c.indices.size()), 0, c.topology, 0));
        EXPECT_EQ(c.primitives, m_Mesh.GetPrimitiveCount()) << c.topology << " " << c.indices.size();
        EXPECT_EQ(c.triangles, m_Mesh.GetTriangleCount()) << c.topology << " " << c.indices.size();
    }
    // Submeshes add up.
    m_Mesh.SetSubMeshCount(2, false);
    const uint32_t triangle[3] = {0, 1, 2};
    ASSERT_TRUE(m_Mesh.SetIndices(triangle, 3, 1, kTopologyTriangles, 0));
    EXPECT_EQ(4u, m_Mesh.GetPrimitiveCount());
    EXPECT_EQ(1u, m_Mesh.GetTriangleCount());
}

TEST(MeshVertices, ResizingKeepsWhatSurvivesAndTheSkinFollowsTheCount)
{
    NewMesh made;
    Mesh& mesh = *made;
    const std::vector<Vector3f> three = Positions(3);
    mesh.SetVertices(three.data(), 3);
    mesh.UnshareData();
    SharedMeshData* held = mesh.AcquireSharedData();
    held->m_Skin.resize(3);
    held->m_Skin[2] = BoneInfluence{{1, 0, 0, 0}, {7, 0, 0, 0}};
    held->Release();
    mesh.MarkDataDirty(0, false);
    const uint8_t before = mesh.GetFlags();

    mesh.ResizeVertices(3, mesh.GetVertexData().GetChannelMask());
    EXPECT_EQ(before, mesh.GetFlags()) << "nothing changes";
    mesh.ResizeVertices(5, (1u << kVertexChannelVertex) | (1u << kVertexChannelNormal));
    EXPECT_EQ(5u, mesh.GetVertexCount());
    EXPECT_TRUE(mesh.GetVertexData().HasChannel(kVertexChannelNormal));
    EXPECT_EQ(kVertexFormatFloat, mesh.GetVertexData().GetChannel(kVertexChannelNormal).format);
    EXPECT_EQ(0, memcmp(three.data() + 2, mesh.GetVertexData().GetChannelPointer(kVertexChannelVertex, 2), sizeof(Vector3f)));
    ASSERT_EQ(5u, mesh.GetSharedData().m_Skin.size());
    EXPECT_EQ(7, mesh.GetSharedData().m_Skin[2].boneIndex[0]);
    EXPECT_EQ(0.0f, mesh.GetSharedData().m_Skin[4].weight[0]);
    EXPECT_EQ(0, mesh.GetSharedData().m_Skin[4].boneIndex[0]);
    uint32_t masks[kMaxVertexStreams];
    mesh.GetStreamLayout(masks);
    EXPECT_EQ(0x83u, masks[0]) << "a skinned mesh splits its streams";
    EXPECT_EQ(0, mesh.GetVertexData().GetStreamIndex(kVertexChannelNormal));
}

TEST(MeshSharedData, MarkingDynamicOnceSetsTheHintAndMarksEverythingChanged)
{
    NewMesh made;
    Mesh& mesh = *made;
    mesh.MarkDynamic();
    EXPECT_EQ(kMeshDynamic | kMeshVertexDataChanged | kMeshIndexDataChanged, mesh.GetFlags());
}
} // namespace
