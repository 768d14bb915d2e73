#pragma once
// The device's transient geometry: vertices and 16-bit indices written fresh each frame and drawn
// within it (immediate mode, dynamic batching, geometry jobs, warm-up). A user keeps a handle,
// begins a write for at most so many vertices and indices, writes through the handle's pointers,
// ends the write with the counts written and draws the chunk, whole or in ranges, until the frame
// ends; the next frame boundary makes every handle of the frame stale.
//
// This base owns the handle protocol, the frame counters and the quad conversion for devices
// without quad primitives; an implementation supplies the memory and the drawing (the device's
// ChunkedDynamicGeometry), or replaces begin, end and draw (the threaded client's recorder). One
// thread at a time uses a buffer: the thread that owns its device.

#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>

class VertexDeclaration;
struct DrawBuffersRange;

// The handle a user keeps. Cleared: both pointers null, id -1, frame 0.
struct DynamicGeometryChunk
{
    void* vertices = nullptr;
    void* indices = nullptr;
    // Sequence number within its frame; -1 for a handle not in use.
    int32_t id = -1;
    uint32_t frame : 31 = 0;
    // Stamped from the render thread's counters.
    uint32_t renderThread : 1 = 0;
};

// The per-chunk record an implementation keeps for each handle; implementations append fields.
struct DynamicGeometryChunkInfo
{
    bool indexed;
    int32_t stride;
    // The maxima asked for until the write ends, the counts written afterwards.
    int32_t vertexCount;
    int32_t indexCount;
    int32_t primitiveType; // GfxPrimitiveType
};

// One part of a chunk to draw; only the first range's stride is used.
struct DynamicGeometryRange
{
    int32_t stride;
    int32_t firstVertexByte;
    int32_t vertexCount;
    int32_t firstIndexByte;
    int32_t indexCount;
};

class DynamicGeometry
{
public:
    // The device says whether it draws quads itself; without, quad chunks become triangles. The
    // buffer stamps and checks handles with the counters of the thread that builds it.
    explicit DynamicGeometry(bool hasNativeQuads);
    // The same with the counters named: the render thread's pair when `onRenderThread`, else the
    // main thread's, whichever thread builds it.
    DynamicGeometry(bool hasNativeQuads, bool onRenderThread);
    virtual ~DynamicGeometry();

    // Room for `maxVertices` vertices of `stride` bytes and `maxIndices` 16-bit indices. False,
    // with both pointers null, when the memory cannot be had (also when the byte counts pass what a
    // device buffer holds); a stale or cleared handle is stamped anew.
    virtual bool BeginWrite(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, int primitiveType,
                            DynamicGeometryChunk& handle);
    // Counts beyond those asked for are taken as the maxima: nothing past them was room to write.
    virtual void EndWrite(DynamicGeometryChunk& handle, uint32_t vertexCount, uint32_t indexCount);
    // channelAssigns is the vertex input of the applied pass, channelMask the channels the user
    // wrote. Without ranges the whole chunk is drawn; a stale handle draws nothing.
    virtual void DrawChunk(const DynamicGeometryChunk& handle, const void* channelAssigns, uint32_t channelMask,
                           VertexDeclaration* declaration, const DynamicGeometryRange* ranges, int rangeCount);
    // Frame boundary on the device's thread: the render thread's frame becomes frame + 1.
    virtual void BeginFrame(uint32_t frame);
    // The handle's record, made when `create` is set; null for a handle the buffer does not know.
    virtual DynamicGeometryChunkInfo* GetChunkInfo(const DynamicGeometryChunk& handle, bool create);

    bool IsChunkCurrent(const DynamicGeometryChunk& handle) const;
    // A freshly stamped handle with null pointers, for implementations that replace BeginWrite.
    DynamicGeometryChunk NewChunkHandle();
    // Turns the handle's quad chunk into an indexed triangle chunk; when the index memory cannot be
    // had the chunk is left with no indices and draws nothing.
    void ConvertQuadsToTriangles(DynamicGeometryChunk& handle);

    bool LastWriteSucceeded() const { return m_LastWriteSucceeded; }
    bool IsOnRenderThread() const { return m_OnRenderThread; }
    bool HasNativeQuads() const { return m_HasNativeQuads; }

protected:
    // Writable memory for the handle's chunk, or null.
    virtual void* AllocateVertices(uint32_t bytes, const DynamicGeometryChunk& handle) = 0;
    virtual void* AllocateIndices(uint32_t bytes, const DynamicGeometryChunk& handle) = 0;
    // Draws device records whose offsets are bytes within the chunk; `stride` turns them into
    // vertex numbers.
    virtual void DrawRanges(const DynamicGeometryChunk& handle, const void* channelAssigns, uint32_t channelMask,
                            VertexDeclaration* declaration, DrawBuffersRange* records, int recordCount,
                            uint32_t stride) = 0;
    // Ends the chunk's writes with the counts its record holds (0, 0 after a failed begin).
    virtual void CommitChunk(const DynamicGeometryChunk& handle, uint32_t vertexCount, uint32_t indexCount) = 0;

private:
    void Stamp(DynamicGeometryChunk& handle);
    bool FailWrite(DynamicGeometryChunk& handle);

    // Indices of an indexed quad chunk while it is written, for the conversion at its end.
    dynamic_array<uint16_t> m_QuadIndices;
    bool m_LastWriteSucceeded;
    // Stamps and checks with the render thread's pair (by default when built on another thread
    // than the main one).
    bool m_OnRenderThread;
    bool m_HasNativeQuads;
};

// The frame counters: the frame being built and the handles stamped in it, per thread kind. All
// start at 0.
uint32_t GetMainGeometryFrame();
uint32_t GetRenderGeometryFrame();
// Once per frame, main thread: the frame number before the increment; the sequence restarts at 0.
uint32_t AdvanceMainThreadGeometryFrame();
// The render thread's pair follows the frame handed to the device (BeginFrame does it); exposed for
// devices that start frames themselves.
void AdvanceRenderThreadGeometryFrame(uint32_t frame);
