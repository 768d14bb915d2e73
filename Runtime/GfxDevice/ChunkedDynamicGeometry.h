#pragma once
// The transient geometry of the OpenGL and null devices: two growing lists of device buffers
// ("chunks"), one for vertices and one for 16-bit indices. In append mode (2) the pieces of a
// frame are packed behind one another into shared chunks written through range mapping; in exact
// mode (1) each piece gets a chunk of its own, sized to it. Chunks only grow and are reused every
// frame. Used by the thread that owns the device.

#include "Runtime/Mesh/DynamicGeometry.h"

class GfxBuffer;
class GfxDevice;

// The record kept for each handle: the base's fields, then where the piece was placed.
struct ChunkedDynamicGeometryRecord : DynamicGeometryChunkInfo
{
    GfxBuffer* vertexBuffer;
    GfxBuffer* indexBuffer;
    uint32_t vertexByteOffset;
    uint32_t indexByteOffset;
};

class ChunkedDynamicGeometry : public DynamicGeometry
{
public:
    enum
    {
        kModeExact = 1,
        kModeAppend = 2,
    };

    // Minimum sizes are the least a chunk is grown to; pieces larger than them grow their chunk.
    ChunkedDynamicGeometry(GfxDevice* device, bool hasNativeQuads, int mode, uint32_t minimumVertexChunkSize,
                           uint32_t minimumIndexChunkSize);
    ~ChunkedDynamicGeometry() override;

    void BeginFrame(uint32_t frame) override;
    // Lookups without `create` never grow the record lists: an unknown handle answers null.
    DynamicGeometryChunkInfo* GetChunkInfo(const DynamicGeometryChunk& handle, bool create) override;

    int GetMode() const { return m_Mode; }
    size_t GetVertexChunkCount() const { return m_VertexChunks.size(); }
    size_t GetIndexChunkCount() const { return m_IndexChunks.size(); }
    GfxBuffer* GetVertexChunk(size_t index) const { return m_VertexChunks[index]; }
    GfxBuffer* GetIndexChunk(size_t index) const { return m_IndexChunks[index]; }

protected:
    void* AllocateVertices(uint32_t bytes, const DynamicGeometryChunk& handle) override;
    void* AllocateIndices(uint32_t bytes, const DynamicGeometryChunk& handle) override;
    void DrawRanges(const DynamicGeometryChunk& handle, const void* channelAssigns, uint32_t channelMask,
                    VertexDeclaration* declaration, DrawBuffersRange* records, int recordCount,
                    uint32_t stride) override;
    void CommitChunk(const DynamicGeometryChunk& handle, uint32_t vertexCount, uint32_t indexCount) override;

private:
    struct ChunkCursor
    {
        dynamic_array<GfxBuffer*>& chunks;
        uint32_t& writeOffset;
        int32_t& current;
        uint32_t minimumSize;
        bool index;
    };
    void* Allocate(const ChunkCursor& cursor, uint32_t bytes, ChunkedDynamicGeometryRecord& record,
                   GfxBuffer*& placed);
    bool FitChunk(GfxBuffer* chunk, uint32_t need);

    GfxDevice* m_Device;
    int m_Mode;
    dynamic_array<GfxBuffer*> m_VertexChunks;
    dynamic_array<GfxBuffer*> m_IndexChunks;
    // Where the next piece goes in the current chunk of each kind (-1: none used yet).
    uint32_t m_VertexWriteOffset = 0;
    uint32_t m_IndexWriteOffset = 0;
    int32_t m_CurrentVertexChunk = -1;
    int32_t m_CurrentIndexChunk = -1;
    uint32_t m_MinimumVertexChunkSize;
    uint32_t m_MinimumIndexChunkSize;
};

// Creates the process-wide record lists when they do not exist yet (the init table does it at
// start-up; constructing a buffer does it too).
void CreateDynamicGeometryRecordLists();
