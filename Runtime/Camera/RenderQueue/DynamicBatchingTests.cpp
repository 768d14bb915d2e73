// Dynamic batching of mesh-node runs on a device that runs the geometry jobs into memory of its
// own (the index range ends at a page that faults), one thread per job: which nodes join a
// collection, how the jobs are cut, and the bytes they write.
#include "Runtime/Camera/RenderQueue/DynamicBatching.h"

#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/ObjectDrawSetup.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/RenderQueue/InstancedNodeDrawing.h"
#include "Runtime/Camera/RenderQueue/Testing/BatchedRunFixtures.h"
#include "Runtime/Camera/RenderQueue/Testing/DrawRecordingDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/MeshRenderData.h"
#include "Runtime/Mesh/Asset/Testing/MeshTestSupport.h"
#include "Runtime/Mesh/BatchVertices.h"
#include "Runtime/Mesh/DynamicGeometry.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr uint32_t kPosition = 1u << kVertexChannelVertex;
constexpr uint32_t kNormal = 1u << kVertexChannelNormal;
constexpr uint32_t kColor = 1u << kVertexChannelColor;
constexpr uint32_t kUV0 = 1u << kVertexChannelTexCoord0;
constexpr uint32_t kUV1 = 1u << kVertexChannelTexCoord1;

// Index memory whose last reserved index is followed by a page that faults on access.
class GuardedIndices
{
public:
    explicit GuardedIndices(size_t count)
    {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        m_Pages = (count * sizeof(uint16_t) + page - 1) / page + 1;
        m_Size = m_Pages * page;
        m_Memory = static_cast<uint8_t*>(mmap(nullptr, m_Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(m_Memory + m_Size - page, page, PROT_NONE);
        m_Indices = reinterpret_cast<uint16_t*>(m_Memory + m_Size - page) - count;
    }
    ~GuardedIndices() { munmap(m_Memory, m_Size); }
    uint16_t* data() const { return m_Indices; }

private:
    uint8_t* m_Memory;
    size_t m_Size;
    size_t m_Pages;
    uint16_t* m_Indices;
};

// Runs each geometry job on a thread of its own into the device's own memory and keeps what they
// wrote; the chunk draws are recorded by the base.
class BatchingDevice : public DrawRecordingDevice
{
public:
    struct Batch
    {
        int topology;
        std::vector<GeometryJobRecord> records;
        std::vector<uint8_t> vertices;
        std::vector<uint16_t> indices;
    };

    void ScheduleGeometryJobs(uint32_t, JobForEachFunction function, JobFunction cleanup, void* jobData,
                              GeometryJobRecord* records, int count, int topology, DynamicGeometryChunk& outChunk) override
    {
        size_t vertexBytes = 0;
        size_t indexCount = 0;
        for (int i = 0; i < count; ++i)
        {
            vertexBytes += records[i].vertexCount * records[i].vertexStride;
            indexCount += records[i].indexCount;
        }
        std::vector<uint8_t> vertices(vertexBytes + 1, 0xCD);
        GuardedIndices indices(indexCount);
        size_t vertexAt = 0;
        size_t indexAt = 0;
        for (int i = 0; i < count; ++i)
        {
            records[i].vertices = vertices.data() + vertexAt;
            records[i].indices = indices.data() + indexAt;
            vertexAt += records[i].vertexCount * records[i].vertexStride;
            indexAt += records[i].indexCount;
        }
        std::vector<std::thread> threads;
        for (int i = 0; i < count; ++i)
            threads.emplace_back([=] { function(jobData, static_cast<unsigned>(i)); });
        for (std::thread& thread : threads)
            thread.join();
        batches.push_back(Batch{topology, std::vector<GeometryJobRecord>(records, records + count), {}, {}});
        batches.back().vertices.assign(vertices.begin(), vertices.end() - 1);
        EXPECT_EQ(0xCD, vertices.back()) << "a job wrote past the vertices";
        batches.back().indices.assign(indices.data(), indices.data() + indexCount);
        cleanup(jobData);
        outChunk = DynamicGeometryChunk{};
        outChunk.id = static_cast<int32_t>(batches.size());
    }
    void EndGeometryJob(uint32_t) override {}
    // Kept for the test to look at, as a render thread would drop them later; dropped at the end.
    void ReleaseSharedVertexData(GfxSharedObject* object) override { pendingReleases.push_back(object); }
    void DropPendingReleases()
    {
        for (GfxSharedObject* object : pendingReleases)
            GfxDevice::ReleaseSharedVertexData(object);
        pendingReleases.clear();
    }
    ~BatchingDevice() override { DropPendingReleases(); }

    std::vector<Batch> batches;
    std::vector<GfxSharedObject*> pendingReleases;
};

struct MeshShape
{
    uint32_t vertexCount;
    uint32_t indexCount;
    int32_t topology;
    uint32_t channels; // beyond the positions: kNormal, kColor, kUV0, kUV1
};

class DynamicBatchingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetGfxDevice(&m_Device);
        m_SavedCaps = *GetGraphicsCaps();
        m_RenderData.reserve(256);
    }
    void TearDown() override
    {
        m_Queue.Cleanup();
        m_Meshes.clear();
        *GetGraphicsCaps() = m_SavedCaps;
        SetGfxDevice(nullptr);
        if (HasJobWorkerPool())
            DestroyMainJobWorkerPool();
    }

    // Positions (i, 0, 0), normals +z, colours, texture coordinates (i, 0.5); the indices walk the
    // vertices in order and wrap.
    Mesh& MakeMesh(const MeshShape& shape)
    {
        m_Meshes.push_back(std::make_unique<NewMesh>());
        Mesh& mesh = **m_Meshes.back();
        std::vector<Vector3f> positions(shape.vertexCount), normals(shape.vertexCount, Vector3f(0, 0, 1));
        std::vector<float> uvs(2 * shape.vertexCount);
        std::vector<uint8_t> colors(4 * shape.vertexCount, 0x80);
        for (uint32_t i = 0; i < shape.vertexCount; ++i)
        {
            positions[i] = Vector3f(float(i), 0, 0);
            uvs[2 * i] = float(i);
            uvs[2 * i + 1] = 0.5f;
        }
        mesh.SetVertices(positions.data(), shape.vertexCount);
        if ((shape.channels & kNormal) != 0)
            mesh.SetNormals(normals.data(), shape.vertexCount);
        if ((shape.channels & kColor) != 0)
            mesh.SetColors32(colors.data(), shape.vertexCount);
        if ((shape.channels & kUV0) != 0)
            mesh.SetUVs(0, uvs.data(), 2, shape.vertexCount);
        if ((shape.channels & kUV1) != 0)
            mesh.SetUVs(1, uvs.data(), 2, shape.vertexCount);
        std::vector<uint32_t> indices(shape.indexCount);
        for (uint32_t i = 0; i < shape.indexCount; ++i)
            indices[i] = i % shape.vertexCount;
        EXPECT_TRUE(mesh.SetIndices(indices.data(), shape.indexCount, 0, shape.topology, 0));
        mesh.UpdateGPUBuffers();
        return mesh;
    }
    // A mesh renderer's node of the mesh at x.
    int AddNode(Mesh& mesh, float x, uint32_t transformType = 0)
    {
        const int index = m_Queue.AddNode();
        RenderNode& node = m_Queue.GetNode(index);
        m_RenderData.push_back(MeshRenderData{});
        MeshRenderData::Init(m_RenderData.back(), mesh, nullptr, 0, nullptr, nullptr);
        node.kindWords[kRenderNodeDataKindWord] = reinterpret_cast<uintptr_t>(&m_RenderData.back());
        node.kindWords[kRenderNodeDrawKindWord] = reinterpret_cast<uintptr_t>(&DrawMeshRenderNode);
        node.kindWords[kRenderNodeCleanupKindWord] = reinterpret_cast<uintptr_t>(&ReleaseMeshRenderNode);
        node.block.rendererType = 1;
        node.block.transformType = transformType;
        node.block.worldMatrix = TranslationMatrix(x, 0, 0);
        m_Entries.push_back({index, 0});
        return index;
    }
    void Draw(uint32_t channels)
    {
        RenderNodeBatch batch{m_Entries.data(), static_cast<int32_t>(m_Entries.size())};
        batch.allowDynamicBatching = true;
        RenderMeshNodeBatch(m_Queue, batch, &channels);
    }
    // Per chunk draw its vertex and index counts, then "alone" for each ordinary draw, in order of
    // the kinds (chunk draws first).
    std::vector<std::pair<int32_t, int32_t>> ChunkDraws() const
    {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const RecordedChunkDraw& draw : m_Device.chunkDraws)
            out.push_back({draw.ranges.at(0).vertexCount, draw.ranges.at(0).indexCount});
        return out;
    }
    std::vector<uint32_t> JobIndexCounts(size_t batch) const
    {
        std::vector<uint32_t> out;
        for (const GeometryJobRecord& record : m_Device.batches.at(batch).records)
            out.push_back(record.indexCount);
        return out;
    }

    BatchingDevice m_Device;
    GraphicsCaps m_SavedCaps;
    RenderNodeQueue m_Queue{kMemTest};
    std::vector<MeshRenderData> m_RenderData;
    std::vector<RenderNodeBatchEntry> m_Entries;
    std::vector<std::unique_ptr<NewMesh>> m_Meshes;
};

TEST(DynamicBatchIndicesTest, IndicesAreRebasedTwoAtATimeAndStripsJoinFromTheirOwnIndices)
{
    const uint16_t source[] = {10, 11, 12, 13, 14};
    uint16_t out[12] = {};
    struct Case
    {
        uint32_t count;
        bool strip;
        StripJoin join;
        std::vector<uint16_t> expected;
    };
    // Source vertex 10 becomes vertex 100.
    const Case cases[] = {
        {5, false, {false, false}, {100, 101, 102, 103, 104}},
        {4, false, {true, true}, {100, 101, 102, 103}},
        {4, true, {false, false}, {100, 101, 102, 103}},
        {5, true, {false, false}, {100, 101, 102, 103, 104, 104}},
        {4, true, {true, true}, {100, 100, 101, 102, 103, 103}},
        {3, true, {true, false}, {100, 100, 101, 102, 102}},
        {0, true, {true, true}, {}},
    };
    for (const Case& c : cases)
    {
        const uint32_t written = CopyIndicesWithOffset(out, source, c.count, 10, 100, c.strip, c.join);
        EXPECT_EQ(c.expected, std::vector<uint16_t>(out, out + written)) << c.count << " " << c.strip;
        EXPECT_EQ(written, BatchIndexCount(c.count, c.strip, c.join));
    }
    // Re-basing down: a low half below the delta borrows nothing from the high one.
    const uint16_t high[] = {0x0010, 0x0100};
    ASSERT_EQ(2u, CopyIndicesWithOffset(out, high, 2, 0x10, 0, false));
    EXPECT_EQ((std::vector<uint16_t>{0x0000, 0x00F0}), std::vector<uint16_t>(out, out + 2));

    const uint16_t quads[] = {0, 1, 2, 3, 4, 5, 6, 7};
    ASSERT_EQ(12u, CopyQuadIndicesAsTrianglesWithOffset(out, quads, 8, 0, 20));
    EXPECT_EQ((std::vector<uint16_t>{20, 21, 22, 20, 22, 23, 24, 25, 26, 24, 26, 27}), std::vector<uint16_t>(out, out + 12));
}

TEST(DynamicBatchIndicesTest, TheJobIndexTargetIsAShareOf32000AndAtLeast4000)
{
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 32000}, {1, 32000}, {4, 8000}, {8, 4000}, {15, 4000}};
    for (const auto& c : cases)
        EXPECT_EQ(c.second, DynamicBatchJobIndexTarget(c.first)) << c.first;
}

TEST_F(DynamicBatchingTest, FortyCubesOnFourWorkersAreOneJobAndOneDraw)
{
    CreateMainJobWorkerPool("Batch Test", "Batch Worker", 4);
    ASSERT_EQ(4u, GetJobWorkerCount());
    Mesh& cube = MakeMesh({24, 36, kTopologyTriangles, kNormal | kUV0});
    for (int i = 0; i < 40; ++i)
        AddNode(cube, float(i));
    Draw(kPosition | kNormal | kUV0);
    EXPECT_TRUE(m_Device.draws.empty());
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{960, 1440}}), ChunkDraws());
    ASSERT_EQ(1u, m_Device.batches.size());
    EXPECT_EQ((std::vector<uint32_t>{1440}), JobIndexCounts(0));
    EXPECT_EQ(32u, m_Device.batches[0].records[0].vertexStride) << "position, normal, one texture coordinate";

    // The second cube's first triangle is re-based past the first cube, its vertices moved by x = 1.
    const BatchingDevice::Batch& written = m_Device.batches[0];
    EXPECT_EQ((std::vector<uint16_t>{24, 25, 26}), std::vector<uint16_t>(written.indices.begin() + 36, written.indices.begin() + 39));
    float position[3];
    memcpy(position, written.vertices.data() + 25 * 32, sizeof(position));
    EXPECT_EQ(2.0f, position[0]) << "vertex 1 of the cube at x = 1";
    EXPECT_EQ(0, memcmp(m_Device.GetWorldMatrix().m_Data, Matrix4x4f::kIdentity.m_Data, sizeof(Matrix4x4f)))
        << "the batch draws in world space";
}

TEST_F(DynamicBatchingTest, PayloadsCloseAt64InstancesWithoutWorkers)
{
    Mesh& mesh = MakeMesh({100, 300, kTopologyTriangles, 0});
    for (int i = 0; i < 100; ++i)
        AddNode(mesh, 0);
    Draw(kPosition);
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{10000, 30000}}), ChunkDraws());
    ASSERT_EQ(1u, m_Device.batches.size());
    EXPECT_EQ((std::vector<uint32_t>{64 * 300, 36 * 300}), JobIndexCounts(0));
}

TEST_F(DynamicBatchingTest, TheCollectionRuleKeepsLargeAndMirroredMeshesApart)
{
    Mesh& small = MakeMesh({24, 36, kTopologyTriangles, kNormal | kUV0});
    Mesh& large = MakeMesh({301, 303, kTopologyTriangles, kNormal | kUV0});
    for (int i = 0; i < 50; ++i)
        AddNode(small, 0);
    AddNode(large, 0);
    AddNode(small, 0);
    AddNode(small, 0, kTransformTypeOddNegativeScale);
    AddNode(small, 0);
    AddNode(small, 0);
    Draw(kPosition | kNormal | kUV0);
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{50 * 24, 50 * 36}, {48, 72}}), ChunkDraws())
        << "the 301-vertex mesh ends the run; the last two small ones batch";
    ASSERT_EQ(3u, m_Device.draws.size()) << "large, the small one before the mirrored one, and the mirrored one alone";
    EXPECT_EQ(301u, m_Device.draws[0].ranges[0].vertexCount);
}

// 300 vertices is the largest mesh that batches, as 301 (above) is the smallest that does not.
TEST_F(DynamicBatchingTest, AMeshOf300VerticesStillBatches)
{
    Mesh& largest = MakeMesh({300, 300, kTopologyTriangles, kNormal | kUV0});
    AddNode(largest, 0);
    AddNode(largest, 1);
    Draw(kPosition | kNormal | kUV0);
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{600, 600}}), ChunkDraws());
    EXPECT_TRUE(m_Device.draws.empty());
}

// A sub-mesh of 31,999 indices may open a batch; of 32,000 it is drawn alone. Points let a one-index
// mesh follow it within the collection's 32,000 (the chunks may cut the collection where they like).
TEST_F(DynamicBatchingTest, ASubMeshOfExactlyTheIndexLimitBatchesAndOneMoreIsDrawnAlone)
{
    struct Case
    {
        uint32_t firstIndices;
        int32_t batchedIndices;
        size_t ordinaryDraws;
    };
    const Case cases[] = {
        {31999, 32000, 0},
        {32000, 0, 2},
    };
    Mesh& single = MakeMesh({1, 1, kTopologyPoints, 0});
    for (const Case& c : cases)
    {
        Mesh& large = MakeMesh({300, c.firstIndices, kTopologyPoints, 0});
        m_Entries.clear();
        m_Device.chunkDraws.clear();
        m_Device.draws.clear();
        AddNode(large, 0);
        AddNode(single, 1);
        Draw(kPosition);
        int32_t batchedIndices = 0;
        for (const std::pair<int32_t, int32_t>& draw : ChunkDraws())
            batchedIndices += draw.second;
        EXPECT_EQ(c.batchedIndices, batchedIndices) << c.firstIndices;
        EXPECT_EQ(c.ordinaryDraws, m_Device.draws.size()) << c.firstIndices;
    }
}

TEST_F(DynamicBatchingTest, TheVertexLimitScalesWithTheChannelCount)
{
    // Four channels: 226 vertices make 904 channel vertices, above 900.
    struct Case
    {
        uint32_t vertices;
        size_t chunkDraws;
        size_t ordinaryDraws;
    };
    const Case cases[] = {{225, 1, 0}, {226, 0, 2}};
    for (const Case& c : cases)
    {
        // Every vertex indexed: the submesh's vertex range is what the rule counts.
        Mesh& mesh = MakeMesh({c.vertices, (c.vertices + 2) / 3 * 3, kTopologyTriangles, kNormal | kUV0 | kUV1});
        m_Entries.clear();
        m_Device.chunkDraws.clear();
        m_Device.draws.clear();
        AddNode(mesh, 0);
        AddNode(mesh, 1);
        Draw(kPosition | kNormal | kUV0 | kUV1);
        EXPECT_EQ(c.chunkDraws, m_Device.chunkDraws.size()) << c.vertices;
        EXPECT_EQ(c.ordinaryDraws, m_Device.draws.size()) << c.vertices;
    }
}

TEST_F(DynamicBatchingTest, QuadsBecomeTwoTrianglesEach)
{
    Mesh& mesh = MakeMesh({8, 8, kTopologyQuads, 0});
    AddNode(mesh, 0);
    AddNode(mesh, 0);
    Draw(kPosition);
    ASSERT_EQ(1u, m_Device.batches.size());
    EXPECT_EQ(kTopologyTriangles, m_Device.batches[0].topology);
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{16, 24}}), ChunkDraws());
    const std::vector<uint16_t>& indices = m_Device.batches[0].indices;
    EXPECT_EQ((std::vector<uint16_t>{8, 9, 10, 8, 10, 11}), std::vector<uint16_t>(indices.begin() + 12, indices.begin() + 18));
}

TEST_F(DynamicBatchingTest, ADefaultColourGrowsTheStride)
{
    GetGraphicsCaps()->defaultVertexChannelMask = static_cast<int>(kColor);
    Mesh& mesh = MakeMesh({4, 6, kTopologyTriangles, 0});
    AddNode(mesh, 0);
    AddNode(mesh, 0);
    Draw(kPosition | kColor);
    ASSERT_EQ(1u, m_Device.batches.size());
    EXPECT_EQ(16u, m_Device.batches[0].records[0].vertexStride);
    EXPECT_EQ(kPosition | kColor, m_Device.chunkDraws.at(0).channelMask);
    uint32_t color = 0;
    memcpy(&color, m_Device.batches[0].vertices.data() + 12, sizeof(color));
    EXPECT_EQ(0xFFFFFFFFu, color);

    GetGraphicsCaps()->defaultVertexChannelMask = 0;
    m_Device.batches.clear();
    Draw(kPosition | kColor);
    EXPECT_EQ(12u, m_Device.batches.at(0).records[0].vertexStride) << "the device fills no default colour";
}

TEST_F(DynamicBatchingTest, StripsJoinWithinTheirOwnReservationOnAnyWorkerCount)
{
    // Odd and even strips, so that the parity repeats and the joins meet across jobs.
    for (int workers : {0, 4})
    {
        if (workers != 0)
            CreateMainJobWorkerPool("Batch Test", "Batch Worker", workers);
        m_Entries.clear();
        m_Device.batches.clear();
        m_Device.chunkDraws.clear();
        Mesh& odd = MakeMesh({150, 2999, kTopologyTriangleStrip, 0});
        Mesh& even = MakeMesh({150, 3000, kTopologyTriangleStrip, 0});
        for (int i = 0; i < 8; ++i)
            AddNode(i % 2 == 0 ? odd : even, 0);
        Draw(kPosition);
        ASSERT_EQ(1u, m_Device.batches.size()) << workers;
        const BatchingDevice::Batch& batch = m_Device.batches[0];
        EXPECT_EQ(workers == 0 ? 1u : 3u, batch.records.size()) << "jobs of at least 8,000 indices on four workers";
        // Every mesh's strip starts at an even position after its join, the join's degenerate
        // triangles repeat the last index before and the first index after.
        const std::vector<uint16_t>& indices = batch.indices;
        size_t at = 0;
        for (int i = 0; i < 8; ++i)
        {
            const uint32_t count = i % 2 == 0 ? 2999 : 3000;
            const uint16_t first = static_cast<uint16_t>(150 * i);
            if (i != 0)
            {
                ASSERT_EQ(first, indices.at(at)) << i;
                ++at;
            }
            ASSERT_EQ(0u, at % 2) << i;
            EXPECT_EQ(first, indices.at(at));
            at += count;
            const uint16_t last = indices.at(at - 1);
            if (count % 2 != 0)
            {
                EXPECT_EQ(last, indices.at(at));
                ++at;
            }
            if (i != 7)
            {
                EXPECT_EQ(last, indices.at(at));
                ++at;
            }
        }
        EXPECT_EQ(indices.size(), at);
        EXPECT_EQ(static_cast<int32_t>(indices.size()), m_Device.chunkDraws.at(0).ranges[0].indexCount);
        m_Queue.ReleaseNodes();
        if (workers != 0)
            DestroyMainJobWorkerPool();
    }
}

// The jobs may run after the batch returned (a threaded device runs them behind its caller): the
// batch holds one reference on the meshes of each run of nodes that share one and hands them to the
// device, which drops them behind the jobs.
TEST_F(DynamicBatchingTest, TheBatchHoldsItsMeshesUntilTheDeviceDropsThem)
{
    Mesh& first = MakeMesh({24, 36, kTopologyTriangles, 0});
    Mesh& second = MakeMesh({24, 36, kTopologyTriangles, 0});
    for (Mesh* mesh : {&first, &first, &first, &second, &second, &first})
        AddNode(*mesh, 0);
    // The meshes' uploads hand theirs back too.
    m_Device.DropPendingReleases();
    const SharedMeshData* firstData = &first.GetSharedData();
    const SharedMeshData* secondData = &second.GetSharedData();
    const int firstCount = firstData->GetRefCount();
    const int secondCount = secondData->GetRefCount();
    Draw(kPosition);
    ASSERT_EQ((std::vector<std::pair<int32_t, int32_t>>{{144, 216}}), ChunkDraws()) << "one collection";
    const std::vector<GfxSharedObject*> expected = {const_cast<SharedMeshData*>(firstData),
                                                    const_cast<SharedMeshData*>(secondData),
                                                    const_cast<SharedMeshData*>(firstData)};
    EXPECT_EQ(expected, m_Device.pendingReleases);
    EXPECT_EQ(firstCount + 2, firstData->GetRefCount());
    EXPECT_EQ(secondCount + 1, secondData->GetRefCount());
    m_Device.DropPendingReleases();
    EXPECT_EQ(firstCount, firstData->GetRefCount());
    EXPECT_EQ(secondCount, secondData->GetRefCount());
}

TEST_F(DynamicBatchingTest, ACollectionPastTheLimitsIsNotWritten)
{
    Mesh& mesh = MakeMesh({300, 2001, kTopologyTriangles, 0});
    for (int i = 0; i < 17; ++i)
        AddNode(mesh, 0);
    VertexChannelFormatInfo formats[kVertexChannelCount];
    m_RenderData[0].meshData->vertexData.GetChannelFormats(formats);
    const uint32_t channels = kPosition;
    EXPECT_FALSE(DynamicBatchNodes(m_Device, m_Queue, m_Entries.data(), 17, &channels, kPosition, formats,
                                   kTopologyTriangles))
        << "34,017 indices";
    EXPECT_TRUE(m_Device.batches.empty());
    EXPECT_TRUE(DynamicBatchNodes(m_Device, m_Queue, m_Entries.data(), 15, &channels, kPosition, formats,
                                  kTopologyTriangles));
    EXPECT_EQ(1u, m_Device.batches.size());
}

// A collection may hold exactly 32,000 indices and 65,535 vertices; one more of either is refused.
// Quads count by their own indices there (2,000 each), so that 16 of them reach the index limit.
TEST_F(DynamicBatchingTest, TheCollectionLimitsHoldAtTheirValueAndRefuseOneMore)
{
    const uint32_t channels = kPosition;
    VertexChannelFormatInfo formats[kVertexChannelCount];
    Mesh& quads = MakeMesh({300, 2000, kTopologyQuads, 0});
    Mesh& oneQuad = MakeMesh({4, 4, kTopologyQuads, 0});
    for (int i = 0; i < 16; ++i)
        AddNode(quads, 0);
    AddNode(oneQuad, 0);
    m_RenderData[0].meshData->vertexData.GetChannelFormats(formats);
    const auto drawnIndices = [&] {
        int32_t total = 0;
        for (const std::pair<int32_t, int32_t>& draw : ChunkDraws())
            total += draw.second;
        return total;
    };
    EXPECT_TRUE(DynamicBatchNodes(m_Device, m_Queue, m_Entries.data(), 16, &channels, kPosition, formats, kTopologyQuads))
        << "32,000 indices";
    EXPECT_EQ(16 * 3000, drawnIndices());
    m_Device.chunkDraws.clear();
    EXPECT_FALSE(DynamicBatchNodes(m_Device, m_Queue, m_Entries.data(), 17, &channels, kPosition, formats, kTopologyQuads))
        << "32,004 indices";
    EXPECT_TRUE(m_Device.chunkDraws.empty());

    // 218 meshes of 300 vertices and one of 135 make 65,535 vertices; one of 136 makes one too many.
    // One triangle from the first to the last vertex spans each mesh's vertices.
    m_Entries.clear();
    const auto spanning = [&](uint32_t vertices) -> Mesh& {
        Mesh& mesh = MakeMesh({vertices, 3, kTopologyTriangles, 0});
        const uint32_t corners[3] = {0, 1, vertices - 1};
        EXPECT_TRUE(mesh.SetIndices(corners, 3, 0, kTopologyTriangles, 0));
        mesh.UpdateGPUBuffers();
        return mesh;
    };
    Mesh& wide = spanning(300);
    Mesh& last135 = spanning(135);
    Mesh& last136 = spanning(136);
    for (int i = 0; i < 218; ++i)
        AddNode(wide, 0);
    AddNode(last135, 0);
    AddNode(last136, 0);
    std::vector<RenderNodeBatchEntry> many(m_Entries.begin(), m_Entries.begin() + 219);
    EXPECT_TRUE(DynamicBatchNodes(m_Device, m_Queue, many.data(), 219, &channels, kPosition, formats, kTopologyTriangles));
    ASSERT_EQ(1u, m_Device.chunkDraws.size());
    EXPECT_EQ(65535, m_Device.chunkDraws[0].ranges.at(0).vertexCount);
    many.back() = m_Entries[219];
    m_Device.chunkDraws.clear();
    EXPECT_FALSE(DynamicBatchNodes(m_Device, m_Queue, many.data(), 219, &channels, kPosition, formats, kTopologyTriangles));
    EXPECT_TRUE(m_Device.chunkDraws.empty());
    m_Queue.ReleaseNodes();
}

// The vertex transform reads three floats a position: a mesh with fewer components is drawn on its
// own, while the same mesh with three batches.
TEST_F(DynamicBatchingTest, PositionsOfFewerThanThreeComponentsAreDrawnAlone)
{
    struct Case
    {
        uint8_t positionDimension;
        size_t chunkDraws;
        size_t ordinaryDraws;
    };
    const Case cases[] = {{2, 0, 2}, {3, 1, 0}};
    for (const Case& c : cases)
    {
        Mesh& mesh = MakeMesh({4, 6, kTopologyTriangles, 0});
        VertexChannelFormatInfo formats[kVertexChannelCount];
        mesh.GetVertexData().GetChannelFormats(formats);
        formats[kVertexChannelVertex] = VertexChannelFormatInfo{kVertexFormatFloat, c.positionDimension};
        mesh.SetVertexLayout(4, kPosition, kPosition, formats);
        mesh.UpdateGPUBuffers();
        ASSERT_EQ(c.positionDimension, mesh.GetVertexData().GetChannel(kVertexChannelVertex).dimension);
        m_Entries.clear();
        m_Device.chunkDraws.clear();
        m_Device.draws.clear();
        AddNode(mesh, 0);
        AddNode(mesh, 1);
        Draw(kPosition);
        EXPECT_EQ(c.chunkDraws, m_Device.chunkDraws.size()) << int(c.positionDimension);
        EXPECT_EQ(c.ordinaryDraws, m_Device.draws.size()) << int(c.positionDimension);
    }
}

// Renderer kinds 1 and from 9 on are written; 2 to 8 are left out of the chunk.
TEST_F(DynamicBatchingTest, RendererKindsOneAndNineOnAreBatchedAndTheOnesBetweenAreNot)
{
    Mesh& mesh = MakeMesh({4, 6, kTopologyTriangles, 0});
    for (uint8_t kind : {1, 8, 9, 2, 12})
        m_Queue.GetNode(AddNode(mesh, 0)).block.rendererType = kind;
    VertexChannelFormatInfo formats[kVertexChannelCount];
    m_RenderData[0].meshData->vertexData.GetChannelFormats(formats);
    const uint32_t channels = kPosition;
    ASSERT_TRUE(DynamicBatchNodes(m_Device, m_Queue, m_Entries.data(), 5, &channels, kPosition, formats, kTopologyTriangles));
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{12, 18}}), ChunkDraws());
    m_Queue.ReleaseNodes();
}
} // namespace

// A frame's batched runs of mesh nodes take what they need from the temporary allocators, so that a
// steady scene makes no heap block once the device's transient buffers have grown. Those take two
// frames: an exact-mode device starts each frame after the first at its second chunk.
TEST(BatchedRunHeapTest, RunsMakeNoHeapBlockOnceTheDeviceBuffersHaveGrown)
{
#if ZANTH_SYSTEM_ALLOCATOR
    GTEST_SKIP() << "every label is served by the system allocator in this build";
#endif
    using namespace BatchedRunFixtures;
    MappingDevice device;
    SetGfxDevice(&device);
    {
        CubeMesh cube;
        CubeRun run(*cube);
        const InstancingLayout layout = MatrixOnlyLayout();
        RenderNodeBatch dynamicBatch{run.entries.data(), kNodes};
        dynamicBatch.allowDynamicBatching = true;
        const struct
        {
            const char* name;
            std::function<void()> draw;
        } cases[] = {
            {"dynamic batching", [&] { RenderMeshNodeBatch(run.queue, dynamicBatch, &kCubeChannels); }},
            {"instanced", [&] { RenderNodesInstanced(layout, run.queue, run.entries.data(), kNodes, &kCubeChannels); }},
        };
        // The frame's end as the player loop makes it.
        const auto endFrame = [&] { device.EndDynamicGeometryFrame(static_cast<int>(AdvanceMainThreadGeometryFrame())); };
        for (const auto& c : cases)
        {
            const size_t draws = device.drawCount + device.chunkDrawCount;
            for (int frame = 1; frame <= 2; ++frame)
            {
                c.draw();
                endFrame();
            }
            EXPECT_LT(draws, device.drawCount + device.chunkDrawCount) << c.name << ": the run is drawn";
            const uint64_t before = GetMemoryManager().GetMainThreadHeapAllocationsMade();
            for (int frame = 3; frame <= 8; ++frame)
            {
                c.draw();
                endFrame();
            }
            EXPECT_EQ(before, GetMemoryManager().GetMainThreadHeapAllocationsMade()) << c.name;
        }
    }
    device.DestroyDynamicGeometry();
    SetGfxDevice(nullptr);
}
