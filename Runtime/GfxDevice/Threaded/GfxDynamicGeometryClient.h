#pragma once
// The device client's transient geometry: it replaces the base's begin, end and draw. While the
// client serializes, a chunk is staged in a block of the client's own (vertices, then the indices
// at the next 4-byte boundary), sent whole to the render thread when its write ends, and drawn
// there from the real device's transient geometry; otherwise every operation goes to the real
// device's geometry. Used by the thread that uses the client.

#include "Runtime/Mesh/DynamicGeometry.h"

#include <cstddef>
#include <cstdint>

class GfxDeviceClient;

class GfxDynamicGeometryClient : public DynamicGeometry
{
public:
    explicit GfxDynamicGeometryClient(GfxDeviceClient* owner);
    ~GfxDynamicGeometryClient() override;

    // Serializing: the staging block for the counts (false, and null pointers, when it cannot be
    // had); the handle is stamped by this geometry.
    bool BeginWrite(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, int primitiveType,
                    DynamicGeometryChunk& handle) override;
    // Serializing: sends the staged bytes when there are vertices and, if indices were asked for,
    // indices; then frees the block. Counts beyond what was asked for are clamped.
    void EndWrite(DynamicGeometryChunk& handle, uint32_t vertexCount, uint32_t indexCount) override;
    // Serializing: sends one draw per range (one for the whole chunk without ranges) of a current
    // handle; the render thread draws it when it received the handle's chunk.
    void DrawChunk(const DynamicGeometryChunk& handle, const void* channelAssigns, uint32_t channelMask,
                   VertexDeclaration* declaration, const DynamicGeometryRange* ranges, int rangeCount) override;

    uint32_t GetLastVertexCount() const { return m_LastVertexCount; }
    uint32_t GetLastIndexCount() const { return m_LastIndexCount; }

protected:
    // The client keeps no chunk memory of its own: begin, end and draw are replaced.
    void* AllocateVertices(uint32_t, const DynamicGeometryChunk&) override { return nullptr; }
    void* AllocateIndices(uint32_t, const DynamicGeometryChunk&) override { return nullptr; }
    void DrawRanges(const DynamicGeometryChunk&, const void*, uint32_t, VertexDeclaration*, DrawBuffersRange*, int,
                    uint32_t) override
    {
    }
    void CommitChunk(const DynamicGeometryChunk&, uint32_t, uint32_t) override {}

private:
    DynamicGeometry* RealGeometry() const;
    void FreeStaging();
    static bool SameHandle(const DynamicGeometryChunk& a, const DynamicGeometryChunk& b);

    GfxDeviceClient* m_Owner;
    uint8_t* m_Staging = nullptr;
    size_t m_IndexOffset = 0;
    uint32_t m_VertexCountAsked = 0;
    uint32_t m_IndexCountAsked = 0;
    uint32_t m_LastVertexCount = 0;
    uint32_t m_LastIndexCount = 0;
    uint32_t m_Stride = 0;
    int32_t m_Topology = 0;
    // The handle being written.
    DynamicGeometryChunk m_OpenChunk;
    bool m_WriteReady = false;
};
