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

// The kept descriptor comes back whole for its own key alone: one stream, then four, each with its
// buffer and stride, the index buffer, the count and the declaration; a descriptor without a
// declaration is not kept, and the one kept before stays.
TEST_F(MeshBuffersTest, TheKeptDescriptorComesBackWholeForItsOwnKeyAlone)
{
    MeshDrawEntryMemo memo;
    VertexDeclaration* declaration = reinterpret_cast<VertexDeclaration*>(&memo);
    GfxBuffer* index = VertexBuffer(6);
    GfxBuffer* vertices[kMaxMeshDrawStreams] = {VertexBuffer(12), VertexBuffer(16), VertexBuffer(20), VertexBuffer(24)};
    const auto built = [&](uint32_t count) {
        MeshDrawBuffers draw = {};
        draw.indexBuffer = index;
        draw.streamCount = count;
        for (uint32_t s = 0; s < count; ++s)
            draw.streams[s] = VertexStream{vertices[s], 12 + 4 * s};
        draw.vertexDeclaration = declaration;
        return draw;
    };
    const auto found = [&](const MeshDrawEntryMemo::Key& key, MeshDrawBuffers& out) {
        return memo.Find(key.words[0], key.words[1], key.words[2], out);
    };
    const MeshDrawEntryMemo::Key key = {{7, 0x1000, 1}};
    MeshDrawBuffers out;
    EXPECT_FALSE(found(key, out)) << "nothing kept yet";
    for (uint32_t count : {1u, 4u, 2u})
    {
        memo.Remember(key, built(count));
        out = MeshDrawBuffers{};
        ASSERT_TRUE(found(key, out)) << count;
        EXPECT_EQ(index, out.indexBuffer);
        ASSERT_EQ(count, out.streamCount);
        for (uint32_t s = 0; s < count; ++s)
        {
            EXPECT_EQ(vertices[s], out.streams[s].buffer) << count << " " << s;
            EXPECT_EQ(12 + 4 * s, out.streams[s].stride) << count << " " << s;
        }
        EXPECT_EQ(declaration, out.vertexDeclaration);
    }
    for (const MeshDrawEntryMemo::Key& other :
         {MeshDrawEntryMemo::Key{{8, 0x1000, 1}}, MeshDrawEntryMemo::Key{{7, 0x1001, 1}}, MeshDrawEntryMemo::Key{{7, 0x1000, 3}}})
        EXPECT_FALSE(found(other, out)) << other.words[0] << " " << other.words[1] << " " << other.words[2];

    MeshDrawBuffers undeclared = built(3);
    undeclared.vertexDeclaration = nullptr;
    const MeshDrawEntryMemo::Key undeclaredKey = {{9, 0x1000, 1}};
    memo.Remember(undeclaredKey, undeclared);
    EXPECT_FALSE(found(undeclaredKey, out));
    ASSERT_TRUE(found(key, out));
    EXPECT_EQ(2u, out.streamCount);
    EXPECT_EQ(vertices[1], out.streams[1].buffer);
    for (GfxBuffer* buffer : vertices)
        m_Device.DeleteBuffer(buffer);
    m_Device.DeleteBuffer(index);
}
} // namespace
