#include "Runtime/Shaders/Asset/ComputeBuffer.h"

#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
// Circular: an empty list's head points to itself. Constant-initialised, so that buffers made by
// other static initialisers find it ready.
constinit ComputeBuffer::ListLink g_BufferList{&g_BufferList, &g_BufferList, nullptr};

struct ListShutdown
{
    ~ListShutdown() { ComputeBuffer::ShutdownList(); }
} g_ListShutdown;
} // namespace

ComputeBuffer::ComputeBuffer(int32_t count, int32_t stride, uint32_t type)
    : m_Count(count > 0 ? count : 0), m_Stride(stride > 0 ? stride : 0), m_Type(type), m_BufferHandle(0),
      m_Link{nullptr, nullptr, this}
{
    // New buffers join at the front, next to the head.
    if (g_BufferList.next != nullptr)
    {
        m_Link.previous = &g_BufferList;
        m_Link.next = g_BufferList.next;
        g_BufferList.next->previous = &m_Link;
        g_BufferList.next = &m_Link;
    }
    CreateDeviceBuffer();
}

ComputeBuffer::~ComputeBuffer()
{
    UnloadBuffer();
    if (m_Link.next != nullptr)
    {
        m_Link.next->previous = m_Link.previous;
        m_Link.previous->next = m_Link.next;
    }
}

void ComputeBuffer::CreateDeviceBuffer()
{
    GfxDevice* ids = GetRealGfxDeviceOrMain();
    GfxDevice* device = GetGfxDevice();
    if (ids == nullptr || device == nullptr)
        return;
    m_BufferHandle = ids->AllocComputeBufferID();
    device->CreateComputeBuffer(m_BufferHandle, static_cast<size_t>(m_Count), static_cast<size_t>(m_Stride), m_Type);
}

uint32_t ComputeBuffer::ClampedSize(size_t byteCount) const
{
    if (m_Stride == 0)
        return 0;
    // 64 bits, so that no count and stride wrap past the buffer's real size.
    const uint64_t held = static_cast<uint64_t>(m_Count) * static_cast<uint64_t>(m_Stride);
    const uint64_t wanted = byteCount < held ? byteCount : held;
    const uint64_t size = wanted / static_cast<uint64_t>(m_Stride) * static_cast<uint64_t>(m_Stride);
    return size <= 0xFFFFFFFFu ? static_cast<uint32_t>(size) : 0xFFFFFFFFu / m_Stride * m_Stride;
}

void ComputeBuffer::SetData(const void* data, size_t byteCount)
{
    if (byteCount == 0 || data == nullptr || m_BufferHandle == 0)
        return;
    if (GfxDevice* device = GetGfxDevice())
        device->SetComputeBufferData(m_BufferHandle, data, ClampedSize(byteCount));
}

void ComputeBuffer::GetData(void* destination, size_t byteCount)
{
    if (byteCount == 0 || destination == nullptr || m_BufferHandle == 0)
        return;
    if (GfxDevice* device = GetGfxDevice())
        device->GetComputeBufferData(m_BufferHandle, destination, ClampedSize(byteCount));
}

void ComputeBuffer::SetCounterValue(uint32_t value)
{
    if (m_BufferHandle == 0 || !HasCounter())
        return;
    if (GfxDevice* device = GetGfxDevice())
        device->SetComputeBufferCounterValue(m_BufferHandle, value);
}

void ComputeBuffer::CopyCount(ComputeBuffer* source, ComputeBuffer* destination, uint32_t destinationOffset)
{
    if (source == nullptr || destination == nullptr || source->m_BufferHandle == 0 ||
        destination->m_BufferHandle == 0 || !source->HasCounter())
        return;
    if (GfxDevice* device = GetGfxDevice())
        device->CopyComputeBufferCount(source->m_BufferHandle, destination->m_BufferHandle, destinationOffset);
}

void ComputeBuffer::UnloadBuffer()
{
    if (m_BufferHandle == 0)
        return;
    if (GfxDevice* device = GetGfxDevice())
        device->DestroyComputeBuffer(m_BufferHandle);
    if (GfxDevice* ids = GetRealGfxDeviceOrMain())
        ids->FreeComputeBufferID(m_BufferHandle);
    m_BufferHandle = 0;
}

void ComputeBuffer::ReloadBuffer()
{
    UnloadBuffer();
    CreateDeviceBuffer();
}

void ComputeBuffer::UnloadAllBuffers()
{
    for (ComputeBuffer* buffer = GetOldest(); buffer != nullptr; buffer = buffer->GetNewer())
        buffer->UnloadBuffer();
}

void ComputeBuffer::ReloadAllBuffers()
{
    for (ComputeBuffer* buffer = GetOldest(); buffer != nullptr; buffer = buffer->GetNewer())
        buffer->ReloadBuffer();
}

ComputeBuffer* ComputeBuffer::GetOldest()
{
    if (g_BufferList.previous == nullptr || g_BufferList.previous == &g_BufferList)
        return nullptr;
    return g_BufferList.previous->owner;
}

ComputeBuffer* ComputeBuffer::GetNewer() const
{
    if (m_Link.previous == nullptr || m_Link.previous == &g_BufferList)
        return nullptr;
    return m_Link.previous->owner;
}

void ComputeBuffer::ShutdownList()
{
    g_BufferList.previous = nullptr;
    g_BufferList.next = nullptr;
}
