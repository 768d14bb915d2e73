#pragma once
// The device client's transient geometry. While the client serializes, a chunk is staged in a
// block of the client's own (vertices, then the indices at the next 4-byte boundary), sent whole
// to the render thread when it is released, and drawn there from the real device's dynamic
// geometry; otherwise every operation goes to the real device's dynamic geometry. Used by the
// thread that uses the client.

#include "Runtime/Mesh/DynamicGeometry.h"

#include <cstddef>
#include <cstdint>

class GfxDeviceClient;

class GfxDynamicGeometryClient : public DynamicGeometry
{
public:
    explicit GfxDynamicGeometryClient(GfxDeviceClient* owner);
    ~GfxDynamicGeometryClient() override;

    // Serializing: the staging block for the counts (false, and null destinations, when it cannot
    // be had); the chunk carries this geometry's own chunk id.
    bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, int topology,
                  DynamicGeometryChunk& chunk) override;
    // Serializing: sends the staged bytes when there are vertices and, if indices were asked for,
    // indices; then frees the block. Counts beyond what was asked for are clamped.
    void ReleaseChunk(DynamicGeometryChunk& chunk, uint32_t verticesWritten, uint32_t indicesWritten) override;
    // Serializing: sends a draw of the chunk when it is the last one sent with vertices.
    void DrawChunk(const void* channelAssigns, const DynamicGeometryChunk& chunk,
                   VertexDeclaration* declaration) override;
    bool OwnsChunk(const DynamicGeometryChunk& chunk) const override;

    uint32_t GetLastVertexCount() const { return m_LastVertexCount; }
    uint32_t GetLastIndexCount() const { return m_LastIndexCount; }

private:
    DynamicGeometry* RealGeometry() const;
    void FreeStaging();

    GfxDeviceClient* m_Owner;
    uint8_t* m_Staging = nullptr;
    size_t m_IndexOffset = 0;
    uint32_t m_VertexCountAsked = 0;
    uint32_t m_IndexCountAsked = 0;
    uint32_t m_LastVertexCount = 0;
    uint32_t m_LastIndexCount = 0;
    uint32_t m_Stride = 0;
    int32_t m_Topology = 0;
    // The open chunk, and the last chunk the render thread received with vertices (-1 none).
    int32_t m_OpenChunkId = -1;
    int32_t m_SentChunkId = -1;
    int32_t m_NextChunkId = 0;
    bool m_WriteReady = false;
};
