#pragma once
// The per-device transient geometry: vertices (and indices) that the CPU writes each frame into a
// chunk, drawn once the chunk is released. Immediate-mode drawing, dynamic batching and geometry
// jobs take their chunks here through GfxDevice::GetDynamicGeometry.
//
// This least form keeps one chunk at a time in CPU memory (label DynamicGeometry) and draws a
// released chunk through the function its device gives, which passes the memory to the device's
// DrawBuffers. Used by the thread that owns its device.

#include <cstddef>
#include <cstdint>

class GfxDevice;
class VertexDeclaration;

// The chunk a caller writes into: the vertex and index destinations, the chunk's id (-1 none) and
// flags.
struct DynamicGeometryChunk
{
    void* vertices = nullptr;
    void* indices = nullptr;
    int32_t chunkId = -1;
    uint32_t flags = 0;
};

// A released chunk as the device draws it.
struct DynamicGeometryDraw
{
    const void* vertices;
    uint32_t stride;
    uint32_t vertexCount;
    const uint16_t* indices; // null without indices
    uint32_t indexCount;
    int32_t topology;
};

typedef void (*DynamicGeometryDrawFunction)(GfxDevice& device, const DynamicGeometryDraw& draw,
                                            const void* channelAssigns, VertexDeclaration* declaration);

class DynamicGeometry
{
public:
    // Mode 1: no fixed sizes; mode 2: 1 MiB of vertices and 64 KiB of indices at most.
    DynamicGeometry(GfxDevice* device, int mode, size_t vertexBytes, size_t indexBytes, DynamicGeometryDrawFunction draw);
    virtual ~DynamicGeometry();

    // The four chunk operations are virtual: a device that replays on another thread stages the
    // chunks of its callers and hands them on (the threaded device client).
    // A chunk for vertexCount vertices of `stride` bytes and indexCount 16-bit indices; false (and a
    // cleared chunk) when it cannot be had. A chunk still open is given up.
    virtual bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, int topology, DynamicGeometryChunk& chunk);
    // Ends the writes; counts beyond what was asked for are clamped.
    virtual void ReleaseChunk(DynamicGeometryChunk& chunk, uint32_t verticesWritten, uint32_t indicesWritten);
    // Draws the last released chunk when `chunk` is it; nothing otherwise.
    virtual void DrawChunk(const void* channelAssigns, const DynamicGeometryChunk& chunk, VertexDeclaration* declaration);
    // Frame `frameIndex` ended: its chunks may be reused.
    void EndFrame(int frameIndex);
    virtual bool OwnsChunk(const DynamicGeometryChunk& chunk) const;

    int GetLastEndedFrame() const { return m_LastEndedFrame; }

private:
    bool Reserve(void*& block, size_t& capacity, size_t bytes);

    GfxDevice* m_Device;
    DynamicGeometryDrawFunction m_Draw;
    size_t m_MaxVertexBytes;
    size_t m_MaxIndexBytes;

    void* m_VertexBlock = nullptr;
    size_t m_VertexCapacity = 0;
    void* m_IndexBlock = nullptr;
    size_t m_IndexCapacity = 0;

    // The chunk being written or last released.
    int32_t m_ChunkId = -1;
    int32_t m_NextChunkId = 0;
    bool m_ChunkOpen = false;
    bool m_ChunkReleased = false;
    uint32_t m_Stride = 0;
    uint32_t m_VertexCapacityAsked = 0;
    uint32_t m_IndexCapacityAsked = 0;
    uint32_t m_VerticesWritten = 0;
    uint32_t m_IndicesWritten = 0;
    int32_t m_Topology = 0;
    int m_LastEndedFrame = -1;
};

// The main thread's frame counters of the transient geometry: the frame being built and the
// number of chunk handles stamped in it. Both start at 0.
uint32_t GetMainGeometryFrame();
uint32_t GetMainGeometrySequence();
// Stamps one more handle of the current frame: the sequence number before the increment. Any thread.
uint32_t NextMainGeometrySequence();
// Once per frame, main thread: the frame that ends (the counter before the increment); the
// sequence starts again at 0.
int AdvanceGeometryFrame();
