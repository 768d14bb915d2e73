#include "Runtime/Mesh/Asset/MeshBuffers.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
void DeleteDeviceBuffer(GfxBuffer*& buffer)
{
    if (buffer == nullptr)
        return;
    if (GfxDevice* device = GetGfxDeviceForThreadOrMain())
        device->DeleteBuffer(buffer);
    buffer = nullptr;
}
} // namespace

MeshBuffers::MeshBuffers(const MeshBuffers& source)
    : GfxSharedObject(), indexBuffer(source.indexBuffer), vertexLayout(source.vertexLayout)
{
    for (int stream = 0; stream < 4; ++stream)
        streams[stream] = source.streams[stream];
}

void MeshBuffers::Release()
{
    if (DropReference())
        ZANTH_DELETE(this, kMemVertexData);
}

void MeshBuffers::ReleaseAll()
{
    ReleaseIndexBuffer();
    for (int stream = 0; stream < 4; ++stream)
        ReleaseVertexBuffer(stream);
    vertexLayout = nullptr;
    NoteChanged();
}

void MeshBuffers::ReleaseIndexBuffer()
{
    DeleteDeviceBuffer(indexBuffer);
    NoteChanged();
}

void MeshBuffers::ReleaseVertexBuffer(int stream)
{
    if (stream < 0 || stream >= 4)
        return;
    DeleteDeviceBuffer(streams[stream].buffer);
    streams[stream].stride = 0;
    NoteChanged();
}

void MeshBuffers::CreateIndexBuffer()
{
    if (GfxDevice* device = GetGfxDeviceForThreadOrMain())
        indexBuffer = device->CreateIndexBuffer();
    NoteChanged();
}

void MeshDrawEntryMemo::Remember(const Key& key, const MeshDrawBuffers& built) const
{
    if (built.vertexDeclaration == nullptr)
        return;
    uint32_t expected = m_Sequence.load(std::memory_order_relaxed);
    if ((expected & 1u) != 0 ||
        !m_Sequence.compare_exchange_strong(expected, expected + 1, std::memory_order_acquire, std::memory_order_relaxed))
        return;
    std::atomic_thread_fence(std::memory_order_release);
    for (int w = 0; w < 3; ++w)
        m_Key[w].store(key.words[w], std::memory_order_relaxed);
    // Streams past the count are not read by a draw; they are kept empty.
    MeshDrawBuffers kept = {};
    kept.indexBuffer = built.indexBuffer;
    kept.streamCount = built.streamCount;
    for (uint32_t s = 0; s < built.streamCount && s < kMaxMeshDrawStreams; ++s)
        kept.streams[s] = built.streams[s];
    kept.vertexDeclaration = built.vertexDeclaration;
    uint64_t value[kValueWords];
    memcpy(value, &kept, sizeof(value));
    for (int w = 0; w < kValueWords; ++w)
        m_Value[w].store(value[w], std::memory_order_relaxed);
    m_Sequence.store(expected + 2, std::memory_order_release);
}

size_t MeshBuffers::GetTotalSize() const
{
    size_t total = indexBuffer != nullptr ? indexBuffer->m_Size : 0;
    for (const MeshBufferStream& stream : streams)
    {
        if (stream.buffer != nullptr)
            total += stream.buffer->m_Size;
    }
    return total;
}
