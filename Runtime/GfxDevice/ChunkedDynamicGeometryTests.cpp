#include "Runtime/GfxDevice/ChunkedDynamicGeometry.h"

#include "Runtime/GfxDevice/Testing/BufferMemoryDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
typedef BufferMemoryDevice::MemoryBuffer MemoryBuffer;

// Writes `vertices` vertices of `stride` bytes, each byte the piece's tag, and draws the piece.
DynamicGeometryChunk WritePiece(ChunkedDynamicGeometry& geometry, uint32_t stride, uint32_t vertices, uint8_t tag,
                                uint32_t indices = 0)
{
    DynamicGeometryChunk handle;
    EXPECT_TRUE(geometry.BeginWrite(stride, vertices, indices, 0, handle));
    if (handle.vertices != nullptr)
        memset(handle.vertices, tag, static_cast<size_t>(stride) * vertices);
    for (uint32_t i = 0; i < indices; ++i)
        static_cast<uint16_t*>(handle.indices)[i] = static_cast<uint16_t>(i);
    geometry.EndWrite(handle, vertices, indices);
    return handle;
}

const ChunkedDynamicGeometryRecord& RecordOf(ChunkedDynamicGeometry& geometry, const DynamicGeometryChunk& handle)
{
    return *static_cast<const ChunkedDynamicGeometryRecord*>(geometry.GetChunkInfo(handle, false));
}

class ChunkedDynamicGeometryTest : public ::testing::Test
{
protected:
    void SetUp() override { AdvanceMainThreadGeometryFrame(); }
    BufferMemoryDevice device;
};

TEST_F(ChunkedDynamicGeometryTest, AppendModePacksPiecesAndMovesOnWhenAPieceWouldFillTheChunk)
{
    ChunkedDynamicGeometry geometry(&device, false, ChunkedDynamicGeometry::kModeAppend, 64, 16);
    const DynamicGeometryChunk first = WritePiece(geometry, 16, 2, 1);
    const DynamicGeometryChunk second = WritePiece(geometry, 12, 1, 2);
    // 32 + 4 (aligned to 12 gives 36) + 12 = 48: still inside; then 48 + 16 reaches 64 exactly.
    const DynamicGeometryChunk third = WritePiece(geometry, 16, 1, 3);
    ASSERT_EQ(2u, geometry.GetVertexChunkCount());
    EXPECT_EQ(geometry.GetVertexChunk(0), RecordOf(geometry, first).vertexBuffer);
    EXPECT_EQ(0u, RecordOf(geometry, first).vertexByteOffset);
    EXPECT_EQ(36u, RecordOf(geometry, second).vertexByteOffset);
    EXPECT_EQ(geometry.GetVertexChunk(1), RecordOf(geometry, third).vertexBuffer);
    EXPECT_EQ(0u, RecordOf(geometry, third).vertexByteOffset);
    EXPECT_EQ(64u, geometry.GetVertexChunk(0)->m_Size);
    EXPECT_EQ(2, device.resizes[0].usage) << "the buffer mode goes to the device";
    EXPECT_EQ(1, device.resizes[0].mode);

    geometry.DrawChunk(second, nullptr, 0, nullptr, nullptr, 0);
    ASSERT_EQ(1u, device.draws.size());
    EXPECT_EQ(nullptr, device.draws[0].indexBuffer);
    EXPECT_EQ(3u, device.draws[0].range.firstVertex) << "36 bytes at stride 12";
    EXPECT_EQ(std::vector<uint8_t>(12, 2), device.draws[0].vertices);
}

TEST_F(ChunkedDynamicGeometryTest, APieceLargerThanTheMinimumGrowsItsChunkToAPowerOfTwo)
{
    ChunkedDynamicGeometry geometry(&device, false, ChunkedDynamicGeometry::kModeAppend, 64, 16);
    const DynamicGeometryChunk piece = WritePiece(geometry, 20, 5, 7, 9);
    EXPECT_EQ(128u, geometry.GetVertexChunk(0)->m_Size);
    EXPECT_EQ(32u, geometry.GetIndexChunk(0)->m_Size);
    geometry.DrawChunk(piece, nullptr, 0, nullptr, nullptr, 0);
    ASSERT_EQ(1u, device.draws.size());
    EXPECT_EQ(std::vector<uint8_t>(100, 7), device.draws[0].vertices);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}), device.draws[0].indices);
}

TEST_F(ChunkedDynamicGeometryTest, ExactModeGivesEachPieceAChunkOfItsSizeAndRestartsAfterTheFrame)
{
    ChunkedDynamicGeometry geometry(&device, false, ChunkedDynamicGeometry::kModeExact, 0, 0);
    WritePiece(geometry, 12, 4, 1);
    const DynamicGeometryChunk second = WritePiece(geometry, 8, 10, 2);
    ASSERT_EQ(2u, geometry.GetVertexChunkCount());
    EXPECT_EQ(48u, geometry.GetVertexChunk(0)->m_Size);
    EXPECT_EQ(80u, geometry.GetVertexChunk(1)->m_Size);
    EXPECT_EQ(0u, RecordOf(geometry, second).vertexByteOffset);

    geometry.BeginFrame(AdvanceMainThreadGeometryFrame());
    const DynamicGeometryChunk next = WritePiece(geometry, 4, 3, 3);
    EXPECT_EQ(geometry.GetVertexChunk(1), RecordOf(geometry, next).vertexBuffer);
    EXPECT_EQ(12u, geometry.GetVertexChunk(1)->m_Size);
    EXPECT_EQ(2u, geometry.GetVertexChunkCount());
}

TEST_F(ChunkedDynamicGeometryTest, StrideZeroPieceIsPlacedAtTheOffsetAndDrawnFromVertexZero)
{
    ChunkedDynamicGeometry geometry(&device, false, ChunkedDynamicGeometry::kModeAppend, 64, 16);
    WritePiece(geometry, 12, 1, 1, 3);
    const DynamicGeometryChunk procedural = WritePiece(geometry, 0, 3, 0, 3);
    EXPECT_EQ(12u, RecordOf(geometry, procedural).vertexByteOffset);
    geometry.DrawChunk(procedural, nullptr, 0, nullptr, nullptr, 0);
    ASSERT_EQ(1u, device.draws.size());
    EXPECT_EQ(0u, device.draws[0].range.baseVertex);
    EXPECT_EQ(0u, device.draws[0].stride);
}

TEST_F(ChunkedDynamicGeometryTest, IndexedPieceIsRebasedOntoItsChunkOffsets)
{
    ChunkedDynamicGeometry geometry(&device, false, ChunkedDynamicGeometry::kModeAppend, 256, 64);
    WritePiece(geometry, 16, 2, 1, 3);
    const DynamicGeometryChunk piece = WritePiece(geometry, 16, 3, 2, 6);
    const DynamicGeometryRange ranges[2] = {{16, 0, 3, 0, 3}, {16, 16, 2, 6, 3}};
    geometry.DrawChunk(piece, nullptr, 0, nullptr, ranges, 2);
    ASSERT_EQ(2u, device.draws.size());
    // The first piece's 6 index bytes, aligned to the vertex stride: 16.
    EXPECT_EQ(16u, device.draws[0].range.firstIndexByte);
    EXPECT_EQ(2u, device.draws[0].range.baseVertex);
    EXPECT_EQ(22u, device.draws[1].range.firstIndexByte);
    EXPECT_EQ(3u, device.draws[1].range.baseVertex);
    EXPECT_EQ((std::vector<uint16_t>{3, 4, 5}), device.draws[1].indices);
}

TEST_F(ChunkedDynamicGeometryTest, StaleHandleDrawsNothingAndAnUnmadeChunkFailsTheWrite)
{
    ChunkedDynamicGeometry geometry(&device, false, ChunkedDynamicGeometry::kModeAppend, 64, 16);
    WritePiece(geometry, 16, 1, 1);
    WritePiece(geometry, 16, 1, 1);
    const DynamicGeometryChunk stale = WritePiece(geometry, 16, 1, 1);
    geometry.BeginFrame(AdvanceMainThreadGeometryFrame());
    geometry.BeginFrame(AdvanceMainThreadGeometryFrame());
    EXPECT_EQ(nullptr, geometry.GetChunkInfo(stale, false));
    geometry.DrawChunk(stale, nullptr, 0, nullptr, nullptr, 0);
    DynamicGeometryChunk copy = stale;
    geometry.EndWrite(copy, 1, 0);
    EXPECT_TRUE(device.draws.empty());

    device.maximumBufferSize = 1024;
    DynamicGeometryChunk handle;
    EXPECT_FALSE(geometry.BeginWrite(16, 100, 0, 0, handle));
    EXPECT_EQ(nullptr, handle.vertices);
    EXPECT_FALSE(geometry.LastWriteSucceeded());
}

TEST_F(ChunkedDynamicGeometryTest, ChunksAreDeletedWithTheGeometry)
{
    {
        ChunkedDynamicGeometry geometry(&device, false, ChunkedDynamicGeometry::kModeExact, 0, 0);
        WritePiece(geometry, 16, 2, 1, 3);
        WritePiece(geometry, 16, 2, 1, 3);
        EXPECT_EQ(4, device.createdBuffers);
    }
    EXPECT_EQ(4, device.deletedBuffers);
}

TEST_F(ChunkedDynamicGeometryTest, DevicesMakeExactChunkedGeometryWithoutNativeQuads)
{
    DynamicGeometry* geometry = device.GetDynamicGeometry();
    ASSERT_NE(nullptr, geometry);
    EXPECT_FALSE(geometry->HasNativeQuads());
    EXPECT_EQ(ChunkedDynamicGeometry::kModeExact, static_cast<ChunkedDynamicGeometry*>(geometry)->GetMode());
}
} // namespace
