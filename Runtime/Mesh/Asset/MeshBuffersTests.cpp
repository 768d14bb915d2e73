// The mesh's device buffer record: its releases go through the device and leave the record empty,
// and copies share the handles without owning anything more.
#include "Runtime/Mesh/Asset/MeshBuffers.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
class DeletionRecordingDevice : public NullGfxDevice
{
public:
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        deleted.push_back(buffer);
        NullGfxDevice::DeleteBuffer(buffer);
    }
    std::vector<GfxBuffer*> deleted;
};

class MeshBuffersTest : public testing::Test
{
protected:
    void SetUp() override { SetGfxDevice(&m_Device); }
    void TearDown() override { SetGfxDevice(nullptr); }
    GfxBuffer* VertexBuffer(uint32_t size)
    {
        GfxBuffer* buffer = m_Device.CreateVertexBuffer();
        buffer->m_Size = size;
        return buffer;
    }
    DeletionRecordingDevice m_Device;
};

TEST_F(MeshBuffersTest, TheTotalSizeCountsEveryBufferPresent)
{
    MeshBuffers buffers;
    EXPECT_EQ(0u, buffers.GetTotalSize());
    buffers.CreateIndexBuffer();
    ASSERT_NE(nullptr, buffers.indexBuffer);
    buffers.indexBuffer->m_Size = 600;
    EXPECT_EQ(600u, buffers.GetTotalSize());
    buffers.streams[2] = {VertexBuffer(96), 12};
    EXPECT_EQ(696u, buffers.GetTotalSize());
    buffers.ReleaseAll();
}

TEST_F(MeshBuffersTest, ReleasesDeleteThroughTheDeviceAndClearStridesAndTheLayout)
{
    MeshBuffers buffers;
    buffers.CreateIndexBuffer();
    GfxBuffer* index = buffers.indexBuffer;
    GfxBuffer* first = VertexBuffer(32);
    GfxBuffer* second = VertexBuffer(64);
    buffers.streams[0] = {first, 32};
    buffers.streams[1] = {second, 8};
    buffers.vertexLayout = reinterpret_cast<VertexLayout*>(&buffers);

    buffers.ReleaseVertexBuffer(1);
    buffers.ReleaseVertexBuffer(4);
    EXPECT_EQ((std::vector<GfxBuffer*>{second}), m_Device.deleted);
    EXPECT_EQ(nullptr, buffers.streams[1].buffer);
    EXPECT_EQ(0u, buffers.streams[1].stride);
    EXPECT_EQ(32u, buffers.streams[0].stride);

    buffers.ReleaseAll();
    EXPECT_EQ((std::vector<GfxBuffer*>{second, index, first}), m_Device.deleted);
    EXPECT_EQ(nullptr, buffers.indexBuffer);
    EXPECT_EQ(nullptr, buffers.streams[0].buffer);
    EXPECT_EQ(0u, buffers.streams[0].stride);
    EXPECT_EQ(nullptr, buffers.vertexLayout);
    buffers.ReleaseAll();
    EXPECT_EQ(3u, m_Device.deleted.size()) << "nothing is deleted twice";
}

TEST_F(MeshBuffersTest, ACopyHoldsTheSameHandlesAndTheLastReferenceFreesOnlyTheRecord)
{
    MeshBuffers* original = ZANTH_NEW(MeshBuffers, kMemVertexData)();
    original->streams[0] = {VertexBuffer(32), 32};
    MeshBuffers* copy = ZANTH_NEW(MeshBuffers, kMemVertexData)(*original);
    EXPECT_EQ(1, copy->GetRefCount());
    EXPECT_EQ(original->streams[0].buffer, copy->streams[0].buffer);
    EXPECT_EQ(32u, copy->streams[0].stride);
    original->AddRef();
    original->Release();
    original->Release();
    EXPECT_TRUE(m_Device.deleted.empty()) << "destroying a record releases no buffer";
    copy->ReleaseAll();
    EXPECT_EQ(1u, m_Device.deleted.size());
    copy->Release();
}
} // namespace
