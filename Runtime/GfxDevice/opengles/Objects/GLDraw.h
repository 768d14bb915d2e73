#pragma once
// Vertex and index buffers of the OpenGL device. A GeometryBufferGLES is the device's GfxBuffer: its
// contents live in a DataBufferGLES of the buffer pool, whose usage kind follows the caller's usage
// (static, dynamic, streamed, written by the GPU). A buffer that is too small, of the wrong kind or
// still read by the GPU is given back to the pool and replaced rather than waited for; writes map
// the GL buffer unsynchronised where the driver can map ranges, else they go through a staging copy.
//
// Device thread with the device's context current.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/opengles/Objects/GLBuffers.h"
#include "Runtime/Mesh/BatchVertices.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>


// The usage kind of the pool for a buffer kind and usage: vertex 0 static 0, 1 dynamic 1, 2 stream
// 2, 3 written by the GPU 3, larger 1; index 0 4, 1 5, 2 6, 3 and larger 5.
int GetGeometryBufferDataUsage(int bufferKind, int usage);

class GeometryBufferGLES : public GfxBuffer
{
public:
    // An empty buffer of the kind on the pool; no GL object until the first upload.
    GeometryBufferGLES(GfxBufferKind kind, BufferPoolGLES& pool);
    // Gives the GL buffer back to the pool and frees the staging copy.
    ~GeometryBufferGLES() override;

    // Replaces the whole contents with size bytes (data may be null: storage only). The usage
    // decides the pool kind; the caller value is stored and never read here.
    void Update(int usage, uint32_t callerValue, int size, const void* data);
    // Where to write size bytes at offset (0: to the stored size), or null: for a range outside
    // the stored size (logged), and for static and GPU-written buffers when the driver maps ranges
    // (callers then use Update).
    void* BeginWrite(size_t offset, size_t size);
    // Makes the first `written` bytes of the write visible to the GPU. A count beyond the write is
    // refused (logged): a mapping is closed with nothing flushed, a staged write uploads nothing.
    void EndWrite(size_t written);
    // The buffer is read by this frame's draws.
    void RecordUse()
    {
        if (m_Data != nullptr)
            m_Data->RecordUse();
    }

    DataBufferGLES* GetDataBuffer() const { return m_Data; }
    uint32_t GetGLName() const { return m_Data != nullptr ? m_Data->GetName() : 0; }
    int GetDataUsage() const { return m_DataUsage; }
    bool IsWriteMapped() const { return m_Mapped != 0; }
    size_t GetStagingSize() const { return m_Staging.size(); }

private:
    // A pool buffer of at least size bytes the GPU is not reading, reserved for GPU-written kinds.
    void EnsureWritable(int size);
    void ReleaseData();

    BufferPoolGLES& m_Pool;
    DataBufferGLES* m_Data = nullptr;
    int m_DataUsage;
    dynamic_array<uint8_t> m_Staging;
    uint8_t m_Mapped = 0;
    uint8_t m_Writing = 0;
    size_t m_WriteOffset = 0;
    size_t m_WriteSize = 0;
};

// The primitives a draw of `count` indices (or vertices) gives for a topology: triangles c/3,
// strip c-2, quads c/4*2, lines c/2, line strip c-1, points c; 0 for anything else or too few.
uint32_t GetDrawPrimitiveCount(int topology, uint32_t count);

// The OpenGL device's vertex declarations: each is a copy of the eight-channel layout it was asked
// for (label GfxDevice), kept until the cache is destroyed.
class GLVertexDeclarationCache : public VertexDeclarationCache
{
public:
    ~GLVertexDeclarationCache() override;
    // The declaration's layout: eight channels of stream, offset, format and dimension.
    static const VertexChannelLayout* GetLayout(const VertexDeclaration* declaration)
    {
        return reinterpret_cast<const VertexChannelLayout*>(declaration);
    }

protected:
    VertexDeclaration* CreateDeclaration(const Key& key) override;
    void ReleaseDeclaration(VertexDeclaration* declaration) override;
};
static_assert(sizeof(VertexChannelLayout) * kVertexChannelCount == VertexDeclarationCache::kKeySize,
              "a declaration is the eight-channel layout");
