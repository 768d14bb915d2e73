#include "Runtime/Mesh/Asset/SharedGfxBuffer.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <new>

SharedGfxBuffer* SharedGfxBuffer::Create(Kind kind)
{
    GfxDevice* device = GetGfxDevice();
    GfxBuffer* buffer = nullptr;
    if (device != nullptr)
        buffer = kind == kIndexBuffer ? device->CreateIndexBuffer() : device->CreateVertexBuffer();
    void* memory = NewWithLabel(sizeof(SharedGfxBuffer), kMemGeometry, alignof(SharedGfxBuffer), __FILE__, __LINE__);
    if (memory == nullptr)
    {
        if (buffer != nullptr)
            device->DeleteBuffer(buffer);
        return nullptr;
    }
    return new (memory) SharedGfxBuffer(kind, device, buffer);
}

SharedGfxBuffer::SharedGfxBuffer(Kind kind, GfxDevice* device, GfxBuffer* buffer)
    : GfxSharedObject(kMemGeometry), m_Device(device), m_Buffer(buffer), m_Kind(kind)
{
}

SharedGfxBuffer::~SharedGfxBuffer()
{
    if (m_Buffer != nullptr)
        m_Device->DeleteBuffer(m_Buffer);
}

void SharedGfxBuffer::Upload(int mode, int size, const void* data)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || m_Buffer == nullptr)
        return;
    // Usage 0: the static kind, as meshes upload theirs.
    device->UpdateBuffer(m_Buffer, 0, mode, size, data, 0);
    m_Size = size;
}
