#include "Runtime/Mesh/DynamicGeometry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
struct DrawnChunk
{
    std::vector<uint8_t> vertices;
    uint32_t stride;
    uint32_t vertexCount;
    std::vector<uint16_t> indices;
    int topology;
    const void* channels;
};

std::vector<DrawnChunk> g_DrawnChunks;

void RecordChunkDraw(GfxDevice&, const DynamicGeometryDraw& draw, const void* channels, VertexDeclaration*)
{
    DrawnChunk chunk;
    const auto* bytes = static_cast<const uint8_t*>(draw.vertices);
    chunk.vertices.assign(bytes, bytes + draw.stride * draw.vertexCount);
    chunk.stride = draw.stride;
    chunk.vertexCount = draw.vertexCount;
    if (draw.indices != nullptr)
        chunk.indices.assign(draw.indices, draw.indices + draw.indexCount);
    chunk.topology = draw.topology;
    chunk.channels = channels;
    g_DrawnChunks.push_back(chunk);
}

// Never dereferenced: the draw function gets it back as given.
GfxDevice* FakeDevice()
{
    static int device;
    return reinterpret_cast<GfxDevice*>(&device);
}

TEST(DynamicGeometry, ReleasedChunkDrawsWhatWasWritten)
{
    g_DrawnChunks.clear();
    DynamicGeometry geometry(FakeDevice(), 1, 0, 0, &RecordChunkDraw);
    DynamicGeometryChunk chunk;
    ASSERT_TRUE(geometry.GetChunk(8, 4, 6, 0, chunk));
    ASSERT_NE(nullptr, chunk.vertices);
    ASSERT_NE(nullptr, chunk.indices);
    EXPECT_TRUE(geometry.OwnsChunk(chunk));
    const uint8_t vertexBytes[24] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    memcpy(chunk.vertices, vertexBytes, sizeof(vertexBytes));
    const uint16_t indices[3] = {0, 1, 2};
    memcpy(chunk.indices, indices, sizeof(indices));

    int channels = 0;
    geometry.DrawChunk(&channels, chunk, nullptr); // not released yet: nothing
    EXPECT_TRUE(g_DrawnChunks.empty());
    geometry.ReleaseChunk(chunk, 3, 3);
    geometry.DrawChunk(&channels, chunk, nullptr);
    ASSERT_EQ(1u, g_DrawnChunks.size());
    EXPECT_EQ(std::vector<uint8_t>(vertexBytes, vertexBytes + 24), g_DrawnChunks[0].vertices);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2}), g_DrawnChunks[0].indices);
    EXPECT_EQ(&channels, g_DrawnChunks[0].channels);

    // A chunk record of another chunk is not this geometry's.
    DynamicGeometryChunk stale = chunk;
    ASSERT_TRUE(geometry.GetChunk(8, 4, 0, 3, chunk));
    EXPECT_FALSE(geometry.OwnsChunk(stale));
    EXPECT_EQ(nullptr, chunk.indices);
    geometry.ReleaseChunk(chunk, 100, 0); // clamped to the 4 asked for
    geometry.DrawChunk(nullptr, chunk, nullptr);
    ASSERT_EQ(2u, g_DrawnChunks.size());
    EXPECT_EQ(4u, g_DrawnChunks[1].vertexCount);
    EXPECT_EQ(3, g_DrawnChunks[1].topology);
    geometry.DrawChunk(nullptr, stale, nullptr);
    EXPECT_EQ(2u, g_DrawnChunks.size());

    // Nothing written: nothing drawn.
    ASSERT_TRUE(geometry.GetChunk(8, 4, 0, 0, chunk));
    geometry.ReleaseChunk(chunk, 0, 0);
    geometry.DrawChunk(nullptr, chunk, nullptr);
    EXPECT_EQ(2u, g_DrawnChunks.size());
}

TEST(DynamicGeometry, FixedSizesRefuseLargerChunks)
{
    DynamicGeometry fixed(FakeDevice(), 2, 0, 0, &RecordChunkDraw);
    DynamicGeometryChunk chunk;
    EXPECT_TRUE(fixed.GetChunk(64, 16384, 32768, 0, chunk));   // exactly 1 MiB and 64 KiB
    EXPECT_FALSE(fixed.GetChunk(64, 16385, 0, 0, chunk));
    EXPECT_EQ(-1, chunk.chunkId);
    EXPECT_FALSE(fixed.GetChunk(4, 4, 32769, 0, chunk));
    DynamicGeometry unbounded(FakeDevice(), 1, 0, 0, &RecordChunkDraw);
    EXPECT_TRUE(unbounded.GetChunk(64, 16385, 0, 0, chunk));
    unbounded.EndFrame(3);
    EXPECT_EQ(3, unbounded.GetLastEndedFrame());
}

TEST(DynamicGeometry, AdvancingTheFrameAnswersTheEndedFrameAndRestartsTheSequence)
{
    const uint32_t start = GetMainGeometryFrame();
    const uint32_t stamped = GetMainGeometrySequence();
    EXPECT_EQ(stamped, NextMainGeometrySequence());
    EXPECT_EQ(stamped + 1u, NextMainGeometrySequence());
    EXPECT_EQ(stamped + 2u, GetMainGeometrySequence());

    EXPECT_EQ(static_cast<int>(start), AdvanceGeometryFrame());
    EXPECT_EQ(start + 1u, GetMainGeometryFrame());
    EXPECT_EQ(0u, GetMainGeometrySequence());
    EXPECT_EQ(0u, NextMainGeometrySequence());
    EXPECT_EQ(static_cast<int>(start + 1u), AdvanceGeometryFrame());
    EXPECT_EQ(0u, GetMainGeometrySequence());
}
} // namespace
