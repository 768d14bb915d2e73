#include "Runtime/Mesh/DynamicGeometry.h"

#include "Runtime/Mesh/DrawBuffersRange.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Keeps one record per handle id, hands out memory of its own and records what reaches it.
class RecordingGeometry : public DynamicGeometry
{
public:
    explicit RecordingGeometry(bool nativeQuads) : DynamicGeometry(nativeQuads) {}

    DynamicGeometryChunkInfo* GetChunkInfo(const DynamicGeometryChunk& handle, bool create) override
    {
        if (handle.id < 0)
            return nullptr;
        const size_t index = static_cast<size_t>(handle.id);
        if (create && index >= records.size())
            records.resize(index + 1);
        return index < records.size() ? &records[index] : nullptr;
    }

    std::vector<DynamicGeometryChunkInfo> records;
    std::vector<uint8_t> vertexMemory = std::vector<uint8_t>(4096);
    std::vector<uint16_t> indexMemory = std::vector<uint16_t>(1024);
    bool refuseIndices = false;
    std::vector<uint32_t> vertexAsks, indexAsks;
    std::vector<std::vector<DrawBuffersRange>> draws;
    std::vector<uint32_t> drawStrides;
    std::vector<std::pair<uint32_t, uint32_t>> commits;

protected:
    void* AllocateVertices(uint32_t bytes, const DynamicGeometryChunk&) override
    {
        vertexAsks.push_back(bytes);
        return bytes <= vertexMemory.size() ? vertexMemory.data() : nullptr;
    }
    void* AllocateIndices(uint32_t bytes, const DynamicGeometryChunk&) override
    {
        indexAsks.push_back(bytes);
        return !refuseIndices && bytes <= indexMemory.size() * 2 ? indexMemory.data() : nullptr;
    }
    void DrawRanges(const DynamicGeometryChunk&, const void*, uint32_t, VertexDeclaration*, DrawBuffersRange* ranges,
                    int count, uint32_t stride) override
    {
        draws.emplace_back(ranges, ranges + count);
        drawStrides.push_back(stride);
    }
    void CommitChunk(const DynamicGeometryChunk&, uint32_t vertexCount, uint32_t indexCount) override
    {
        commits.emplace_back(vertexCount, indexCount);
    }
};

std::vector<uint16_t> Indices(const RecordingGeometry& geometry, size_t count)
{
    return std::vector<uint16_t>(geometry.indexMemory.begin(), geometry.indexMemory.begin() + count);
}

TEST(DynamicGeometry, HandleIsCurrentFromItsStampUntilTheNextAdvance)
{
    RecordingGeometry geometry(false);
    DynamicGeometryChunk handle;
    EXPECT_FALSE(geometry.IsChunkCurrent(handle));
    EXPECT_EQ(sizeof(void*) * 2 + 8, sizeof(DynamicGeometryChunk));

    ASSERT_TRUE(geometry.BeginWrite(16, 4, 0, 0, handle));
    EXPECT_TRUE(geometry.IsChunkCurrent(handle));
    EXPECT_EQ(0u, handle.renderThread);
    const int32_t id = handle.id;
    ASSERT_TRUE(geometry.BeginWrite(16, 2, 0, 0, handle));
    EXPECT_EQ(id, handle.id) << "a second write in the frame keeps the handle's id";

    AdvanceMainThreadGeometryFrame();
    EXPECT_FALSE(geometry.IsChunkCurrent(handle));
    ASSERT_TRUE(geometry.BeginWrite(16, 2, 0, 0, handle));
    EXPECT_EQ(0, handle.id) << "a stale handle is stamped anew in the new frame";
}

TEST(DynamicGeometry, AdvancesCountFramesOnAndRestartTheSequence)
{
    RecordingGeometry geometry(false);
    const uint32_t first = AdvanceMainThreadGeometryFrame();
    EXPECT_EQ(first + 1, AdvanceMainThreadGeometryFrame());
    EXPECT_EQ(first + 2, AdvanceMainThreadGeometryFrame());
    EXPECT_EQ(first + 3, GetMainGeometryFrame());
    EXPECT_EQ(0, geometry.NewChunkHandle().id);
    EXPECT_EQ(1, geometry.NewChunkHandle().id);
    AdvanceMainThreadGeometryFrame();
    EXPECT_EQ(0, geometry.NewChunkHandle().id);

    geometry.BeginFrame(41);
    EXPECT_EQ(42u, GetRenderGeometryFrame());
}

TEST(DynamicGeometry, EmptyWriteSucceedsWithoutMemory)
{
    RecordingGeometry geometry(false);
    DynamicGeometryChunk handle;
    EXPECT_TRUE(geometry.BeginWrite(32, 0, 0, 0, handle));
    EXPECT_EQ(nullptr, handle.vertices);
    EXPECT_EQ(nullptr, handle.indices);
    EXPECT_TRUE(geometry.vertexAsks.empty());
    EXPECT_TRUE(geometry.LastWriteSucceeded());
}

TEST(DynamicGeometry, FailedOrOversizedWriteCommitsNothingAndClearsThePointers)
{
    RecordingGeometry geometry(false);
    DynamicGeometryChunk handle;
    EXPECT_FALSE(geometry.BeginWrite(16, 1000, 0, 0, handle)); // 16000 bytes: more than the double has
    EXPECT_EQ(nullptr, handle.vertices);
    ASSERT_EQ(1u, geometry.commits.size());
    EXPECT_EQ(std::make_pair(0u, 0u), geometry.commits[0]);
    EXPECT_FALSE(geometry.LastWriteSucceeded());

    // Stride times count passes 32 bits: refused before any memory is asked for.
    geometry.vertexAsks.clear();
    EXPECT_FALSE(geometry.BeginWrite(0x10000, 0x10000, 0, 0, handle));
    EXPECT_TRUE(geometry.vertexAsks.empty());
}

TEST(DynamicGeometry, QuadsBecomeTrianglesWithoutNativeQuads)
{
    struct Case
    {
        uint32_t vertices;
        std::vector<uint16_t> quadIndices;
        std::vector<uint16_t> triangles;
    };
    const Case cases[] = {
        {6, {}, {0, 1, 2, 0, 2, 3}},     // the last two vertices are no quad
        {8, {4, 5, 6, 7}, {4, 5, 6, 4, 6, 7}},
        {8, {0, 1, 2, 3, 4, 5, 6, 7, 1}, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}},
    };
    for (const Case& c : cases)
    {
        RecordingGeometry geometry(false);
        DynamicGeometryChunk handle;
        const uint32_t indexCount = static_cast<uint32_t>(c.quadIndices.size());
        ASSERT_TRUE(geometry.BeginWrite(12, c.vertices, indexCount, 2, handle));
        EXPECT_TRUE(geometry.indexAsks.empty()) << "quad indices are gathered by the base";
        if (indexCount != 0)
            memcpy(handle.indices, c.quadIndices.data(), indexCount * 2);
        geometry.EndWrite(handle, c.vertices, indexCount);
        const DynamicGeometryChunkInfo& info = geometry.records[static_cast<size_t>(handle.id)];
        EXPECT_EQ(0, info.primitiveType);
        EXPECT_TRUE(info.indexed);
        EXPECT_EQ(static_cast<int32_t>(c.triangles.size()), info.indexCount);
        EXPECT_EQ(c.triangles, Indices(geometry, c.triangles.size()));
        ASSERT_EQ(1u, geometry.commits.size());
        EXPECT_EQ(std::make_pair(c.vertices, static_cast<uint32_t>(c.triangles.size())), geometry.commits[0]);
    }
}

TEST(DynamicGeometry, QuadsStayWithNativeQuads)
{
    RecordingGeometry geometry(true);
    DynamicGeometryChunk handle;
    ASSERT_TRUE(geometry.BeginWrite(12, 8, 0, 2, handle));
    geometry.EndWrite(handle, 8, 0);
    const DynamicGeometryChunkInfo& info = geometry.records[static_cast<size_t>(handle.id)];
    EXPECT_EQ(2, info.primitiveType);
    EXPECT_FALSE(info.indexed);
    EXPECT_TRUE(geometry.indexAsks.empty());
    geometry.DrawChunk(handle, nullptr, 0, nullptr, nullptr, 0);
    ASSERT_EQ(1u, geometry.draws.size());
    EXPECT_EQ(2, geometry.draws[0][0].topology);
}

TEST(DynamicGeometry, QuadConversionWithoutIndexMemoryDrawsNothing)
{
    RecordingGeometry geometry(false);
    geometry.refuseIndices = true;
    DynamicGeometryChunk handle;
    ASSERT_TRUE(geometry.BeginWrite(12, 8, 0, 2, handle));
    geometry.EndWrite(handle, 8, 0);
    EXPECT_EQ(nullptr, handle.indices);
    EXPECT_EQ(0, geometry.records[static_cast<size_t>(handle.id)].indexCount);
    geometry.DrawChunk(handle, nullptr, 0, nullptr, nullptr, 0);
    EXPECT_TRUE(geometry.draws.empty());
}

TEST(DynamicGeometry, CountsPastTheAskedMaximaAreTakenAsTheMaxima)
{
    RecordingGeometry geometry(false);
    DynamicGeometryChunk handle;
    ASSERT_TRUE(geometry.BeginWrite(12, 4, 6, 0, handle));
    geometry.EndWrite(handle, 400, 600);
    ASSERT_EQ(1u, geometry.commits.size());
    EXPECT_EQ(std::make_pair(4u, 6u), geometry.commits[0]);
}

TEST(DynamicGeometry, DrawBuildsOneRecordPerRangeOrOneForTheWholeChunk)
{
    RecordingGeometry geometry(false);
    DynamicGeometryChunk indexed;
    ASSERT_TRUE(geometry.BeginWrite(20, 10, 30, 0, indexed));
    geometry.EndWrite(indexed, 10, 30);
    geometry.DrawChunk(indexed, nullptr, 0, nullptr, nullptr, 0);
    const DynamicGeometryRange ranges[2] = {{20, 0, 4, 0, 6}, {99, 80, 6, 12, 24}};
    geometry.DrawChunk(indexed, nullptr, 0, nullptr, ranges, 2);

    DynamicGeometryChunk plain;
    ASSERT_TRUE(geometry.BeginWrite(8, 12, 0, 3, plain));
    geometry.EndWrite(plain, 12, 0);
    const DynamicGeometryRange lines = {8, 16, 6, 0, 0};
    geometry.DrawChunk(plain, nullptr, 0, nullptr, &lines, 1);

    ASSERT_EQ(3u, geometry.draws.size());
    ASSERT_EQ(1u, geometry.draws[0].size());
    const DrawBuffersRange& whole = geometry.draws[0][0];
    EXPECT_EQ(0u, whole.firstIndexByte);
    EXPECT_EQ(30u, whole.indexCount);
    EXPECT_EQ(10u, whole.vertexCount);
    ASSERT_EQ(2u, geometry.draws[1].size());
    const DrawBuffersRange& second = geometry.draws[1][1];
    EXPECT_EQ(12u, second.firstIndexByte);
    EXPECT_EQ(24u, second.indexCount);
    EXPECT_EQ(80u, second.baseVertex) << "byte offsets: the implementation divides by the stride";
    EXPECT_EQ(0u, second.firstVertex);
    EXPECT_EQ(20u, geometry.drawStrides[1]) << "only the first range's stride counts";
    const DrawBuffersRange& line = geometry.draws[2][0];
    EXPECT_EQ(3, line.topology);
    EXPECT_EQ(16u, line.firstVertex);
    EXPECT_EQ(0u, line.baseVertex);
    EXPECT_EQ(0u, line.indexCount);
    EXPECT_EQ(0u, line.instanceCount);
}

TEST(DynamicGeometry, ChunksWithoutVerticesOrWithoutTheirIndicesDrawNothing)
{
    RecordingGeometry geometry(false);
    DynamicGeometryChunk handle;
    ASSERT_TRUE(geometry.BeginWrite(12, 4, 6, 0, handle));
    geometry.EndWrite(handle, 4, 0);
    geometry.DrawChunk(handle, nullptr, 0, nullptr, nullptr, 0);
    ASSERT_TRUE(geometry.BeginWrite(12, 4, 0, 0, handle));
    geometry.EndWrite(handle, 0, 0);
    geometry.DrawChunk(handle, nullptr, 0, nullptr, nullptr, 0);
    geometry.DrawChunk(DynamicGeometryChunk(), nullptr, 0, nullptr, nullptr, 0);
    EXPECT_TRUE(geometry.draws.empty());
}
} // namespace
