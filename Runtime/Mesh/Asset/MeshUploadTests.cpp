// The mesh's upload to device buffers: what each dirty flag writes, the triangle-list forms of strip
// and quad submeshes after the mesh's own indices, the ranges that draw them, and the record that
// draw data holding the old buffers keeps.
#include "Runtime/Mesh/Asset/Mesh.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mesh/Asset/MeshBuffers.h"
#include "Runtime/Mesh/Asset/SharedGfxBuffer.h"
#include "Runtime/Mesh/Asset/SkinnedVertexBuffer.h"
#include "Runtime/Mesh/Asset/Testing/UploadRecordingDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A holder made while no device was there has no buffer, and uploads nothing even once a device is
// there; one made with a device uploads through it.
TEST(SharedGfxBufferUpload, OnlyAHolderWithABufferUploadsThroughTheDevice)
{
    SetGfxDevice(nullptr);
    SharedGfxBuffer* orphan = SharedGfxBuffer::Create(SharedGfxBuffer::kVertexBuffer);
    ASSERT_NE(nullptr, orphan);
    EXPECT_EQ(nullptr, orphan->GetBuffer());
    UploadRecordingDevice device;
    SetGfxDevice(&device);
    const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    orphan->Upload(2, 6, bytes);
    EXPECT_TRUE(device.uploads.empty());
    EXPECT_EQ(0, orphan->GetSize());

    SharedGfxBuffer* made = SharedGfxBuffer::Create(SharedGfxBuffer::kIndexBuffer);
    ASSERT_NE(nullptr, made->GetBuffer());
    made->Upload(2, 6, bytes);
    ASSERT_EQ(1u, device.uploads.size());
    EXPECT_EQ(made->GetBuffer(), device.uploads[0].buffer);
    EXPECT_EQ(2, device.uploads[0].mode);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 6), device.uploads[0].bytes);
    EXPECT_EQ(6, made->GetSize());
    made->Release();
    orphan->Release();
    EXPECT_EQ(device.created, device.deleted.size());
    SetGfxDevice(nullptr);
}

// The last holder of a device buffer may let go on another thread: the render thread, whose own
// device is the real one, or a job's, which has none. Either way the buffer goes back to the device
// that made it (the main thread's), and a shared skinned buffer's replacement comes from it too.
TEST(SharedBufferHolders, TheLastReleaseOnAnotherThreadGivesTheBufferBackToTheDeviceThatMadeIt)
{
    const struct
    {
        const char* what;
        GfxSharedObject* (*make)(GfxDevice& maker);
        void (*release)(GfxSharedObject* holder);
    } holders[] = {
        {"skinned vertices",
         [](GfxDevice& maker) -> GfxSharedObject* { return SkinnedVertexBuffer::Create(maker, maker.CreateVertexBuffer()); },
         [](GfxSharedObject* holder) { static_cast<SkinnedVertexBuffer*>(holder)->Release(); }},
        {"terrain patch buffer",
         [](GfxDevice&) -> GfxSharedObject* { return SharedGfxBuffer::Create(SharedGfxBuffer::kVertexBuffer); },
         [](GfxSharedObject* holder) { holder->Release(); }},
    };
    for (const auto& holder : holders)
    {
        for (const bool threadHasADevice : {true, false})
        {
            UploadRecordingDevice maker;
            UploadRecordingDevice threadsOwn;
            SetGfxDevice(&maker);
            GfxSharedObject* made = holder.make(maker);
            std::thread([&] {
                SetThreadGfxDevice(threadHasADevice ? &threadsOwn : nullptr);
                holder.release(made);
                SetThreadGfxDevice(nullptr);
            }).join();
            const std::string where = std::string(holder.what) + (threadHasADevice ? ", a thread with a device" : ", a job");
            EXPECT_EQ(1u, maker.deleted.size()) << where;
            EXPECT_EQ(0u, threadsOwn.deleted.size()) << where;
            SetGfxDevice(nullptr);
        }
    }
    UploadRecordingDevice maker;
    UploadRecordingDevice threadsOwn;
    SetGfxDevice(&threadsOwn);
    SkinnedVertexBuffer* skinned = SkinnedVertexBuffer::Create(maker, maker.CreateVertexBuffer());
    skinned->AddRef(); // a queued draw's reference
    SkinnedVertexBuffer* fresh = skinned->MakeUnique();
    EXPECT_EQ(2u, maker.created);
    EXPECT_EQ(0u, threadsOwn.created);
    fresh->Release();
    skinned->Release();
    EXPECT_EQ(2u, maker.deleted.size());
    SetGfxDevice(nullptr);
}

TEST_F(MeshUploadTest, EachDirtyFlagUploadsItsBufferOnceAndTheFlagsClear)
{
    m_Mesh.SetName("Cube");
    SetPositions(3);
    const uint32_t triangle[3] = {0, 1, 2};
    ASSERT_TRUE(m_Mesh.SetIndices(triangle, 3, 0, kTopologyTriangles, 0));
    m_Mesh.UpdateGPUBuffers();
    ASSERT_EQ(2u, m_Device.uploads.size());
    const Upload& vertices = m_Device.uploads[0];
    EXPECT_EQ(m_Mesh.GetBuffers().streams[0].buffer, vertices.buffer);
    EXPECT_EQ(36, vertices.size);
    EXPECT_EQ(1u, vertices.flags) << "the device may keep the pointer";
    EXPECT_EQ(0, vertices.usage);
    EXPECT_EQ(12u, m_Mesh.GetBuffers().streams[0].stride);
    EXPECT_NE(nullptr, m_Mesh.GetBuffers().vertexLayout);
    EXPECT_EQ(m_Mesh.GetBuffers().indexBuffer, m_Device.uploads[1].buffer);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2}), Indices(m_Device.uploads[1]));
    EXPECT_EQ((std::vector<std::string>{"Cube", "Cube"}), m_Device.names);
    EXPECT_EQ(0, m_Mesh.GetFlags() & (kMeshVertexDataChanged | kMeshIndexDataChanged));
    EXPECT_EQ(1, m_Mesh.GetSharedData().GetRefCount()) << "the upload's reference went back through the device";

    m_Mesh.UpdateGPUBuffers();
    EXPECT_EQ(2u, m_Device.uploads.size()) << "nothing dirty, nothing written";
    m_Mesh.MarkDynamic();
    m_Mesh.UpdateGPUBuffers();
    ASSERT_EQ(4u, m_Device.uploads.size());
    EXPECT_EQ(1, m_Device.uploads[2].usage);
    EXPECT_EQ(1, m_Device.uploads[3].usage);
}

TEST_F(MeshUploadTest, StripsAndQuadsAppendTheirTriangleListsAndTheirRangesDrawThem)
{
    ASSERT_NO_FATAL_FAILURE(MakeStripAndQuad());
    m_Mesh.UpdateGPUBuffers();
    ASSERT_EQ(2u, m_Device.uploads.size());
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 3, 4, 0, 1, 2, 3, 0, 1, 2, 3, 2, 4, 0, 1, 2, 0, 2, 3}),
              Indices(m_Device.uploads[1]));
    EXPECT_EQ(0u, m_Device.uploads[1].flags) << "a temporary array is not kept";

    const DrawBuffersRange asStrip = m_Mesh.GetSubMeshDrawRange(0, false);
    EXPECT_EQ(kTopologyTriangleStrip, asStrip.topology);
    EXPECT_EQ(0u, asStrip.firstIndexByte);
    EXPECT_EQ(6u, asStrip.indexCount);
    EXPECT_EQ(5u, asStrip.vertexCount);
    const DrawBuffersRange stripList = m_Mesh.GetSubMeshDrawRange(0, true);
    EXPECT_EQ(kTopologyTriangles, stripList.topology);
    EXPECT_EQ(20u, stripList.firstIndexByte);
    EXPECT_EQ(6u, stripList.indexCount);
    const DrawBuffersRange quadList = m_Mesh.GetSubMeshDrawRange(1, false);
    EXPECT_EQ(kTopologyTriangles, quadList.topology);
    EXPECT_EQ(32u, quadList.firstIndexByte);
    EXPECT_EQ(6u, quadList.indexCount);
    EXPECT_EQ(kTopologyQuads, m_Mesh.GetSubMeshDrawRange(1, true).topology);
    EXPECT_EQ(0u, m_Mesh.GetSubMeshDrawRange(2, true).indexCount) << "no submesh, an empty range";
}

TEST_F(MeshUploadTest, BoneWeightsSplitTheStreamsIntoTwoBuffersAndHeldBuffersKeepTheirHandles)
{
    GraphicsCaps& caps = *GetGraphicsCaps();
    const bool bgra = caps.hasBGRAVertexColors;
    caps.hasBGRAVertexColors = false;
    SetPositions(3);
    const uint8_t colors[12] = {};
    m_Mesh.SetColors32(colors, 3);
    m_Mesh.UpdateGPUBuffers();
    ASSERT_NE(nullptr, m_Mesh.GetBuffers().streams[0].buffer);
    EXPECT_EQ(nullptr, m_Mesh.GetBuffers().streams[1].buffer);
    MeshBuffers* held = m_Mesh.AcquireBuffers();
    GfxBuffer* heldStream = held->streams[0].buffer;

    m_Mesh.UnshareData();
    SharedMeshData* record = m_Mesh.AcquireSharedData();
    record->m_Skin.resize(3);
    memset(record->m_Skin.data(), 0, 3 * sizeof(BoneInfluence));
    record->Release();
    m_Mesh.ConvertToDeviceFormats();
    m_Mesh.MarkDataDirty(m_Mesh.GetVertexData().GetChannelMask(), false);
    m_Device.uploads.clear();
    m_Mesh.UpdateGPUBuffers();
    ASSERT_EQ(2u, m_Device.uploads.size()) << "positions and colours in two streams";
    EXPECT_EQ(36, m_Device.uploads[0].size);
    EXPECT_EQ(12, m_Device.uploads[1].size);
    EXPECT_NE(held, &m_Mesh.GetBuffers()) << "the held record was not changed";
    EXPECT_EQ(heldStream, held->streams[0].buffer);
    EXPECT_EQ(nullptr, held->streams[1].buffer);
    EXPECT_EQ(4u, m_Mesh.GetBuffers().streams[1].stride);
    held->Release();
    caps.hasBGRAVertexColors = bgra;
}
} // namespace
