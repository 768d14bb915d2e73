#pragma once
// A device that records every buffer upload, name and deletion, and a test fixture that installs
// it and checks that the mesh's end deleted every buffer it made.

#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Mesh/Asset/Testing/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

struct Upload
{
    GfxBuffer* buffer;
    int usage;
    int mode;
    int size;
    std::vector<uint8_t> bytes;
    uint32_t flags;
};

class UploadRecordingDevice : public NullGfxDevice
{
public:
    void UpdateBuffer(GfxBuffer* buffer, int usage, int mode, int size, const void* data, uint32_t flags) override
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        uploads.push_back(Upload{buffer, usage, mode, size, std::vector<uint8_t>(bytes, bytes + size), flags});
        buffer->m_Size = static_cast<uint32_t>(size);
    }
    GfxBuffer* CreateVertexBuffer() override
    {
        ++created;
        return NullGfxDevice::CreateVertexBuffer();
    }
    GfxBuffer* CreateIndexBuffer() override
    {
        ++created;
        return NullGfxDevice::CreateIndexBuffer();
    }
    void SetBufferName(GfxBuffer*, const char* name) override { names.push_back(name); }
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        deleted.push_back(buffer);
        NullGfxDevice::DeleteBuffer(buffer);
    }
    bool IsShaderActive(int stage) const override { return stage >= 0 && stage < 6 && activeStages[stage]; }
    bool activeStages[6] = {};
    std::vector<Upload> uploads;
    std::vector<std::string> names;
    std::vector<GfxBuffer*> deleted;
    size_t created = 0;
};

inline std::vector<uint16_t> Indices(const Upload& upload)
{
    std::vector<uint16_t> indices(upload.bytes.size() / 2);
    memcpy(indices.data(), upload.bytes.data(), upload.bytes.size());
    return indices;
}

class MeshUploadTest : public testing::Test
{
protected:
    void SetUp() override { SetGfxDevice(&m_Device); }
    void TearDown() override
    {
        m_Made.Destroy();
        EXPECT_EQ(m_Device.created, m_Device.deleted.size()) << "the mesh's end deletes every buffer it made";
        SetGfxDevice(nullptr);
    }
    void SetPositions(uint32_t count)
    {
        std::vector<Vector3f> positions;
        for (uint32_t i = 0; i < count; ++i)
            positions.push_back(Vector3f(float(i), 0, 0));
        m_Mesh.SetVertices(positions.data(), count);
    }
    // Five vertices; submesh 0 the strip (0, 1, 2, 2, 3, 4), submesh 1 the quad (0, 1, 2, 3).
    void MakeStripAndQuad()
    {
        SetPositions(5);
        m_Mesh.SetSubMeshCount(2, false);
        const uint32_t strip[6] = {0, 1, 2, 2, 3, 4};
        const uint32_t quad[4] = {0, 1, 2, 3};
        ASSERT_TRUE(m_Mesh.SetIndices(strip, 6, 0, kTopologyTriangleStrip, 0));
        ASSERT_TRUE(m_Mesh.SetIndices(quad, 4, 1, kTopologyQuads, 0));
    }
    UploadRecordingDevice m_Device;
    NewMesh m_Made;
    Mesh& m_Mesh = *m_Made;
};


