#include "Runtime/Mesh/Asset/SkinnedVertexBuffer.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"

SkinnedVertexBuffer::~SkinnedVertexBuffer()
{
    if (m_Buffer != nullptr && m_Device != nullptr)
        m_Device->DeleteBuffer(m_Buffer);
}

SkinnedVertexBuffer* SkinnedVertexBuffer::Create(GfxDevice& device, GfxBuffer* buffer)
{
    return ZANTH_NEW(SkinnedVertexBuffer, kMemGeometry)(&device, buffer);
}

SkinnedVertexBuffer* SkinnedVertexBuffer::MakeUnique()
{
    if (GetRefCount() == 1)
        return this;
    GfxDevice& device = m_Device != nullptr ? *m_Device : *GetGfxDeviceForThreadOrMain();
    const bool indices = m_Buffer != nullptr && m_Buffer->m_Kind == kGfxBufferIndex;
    SkinnedVertexBuffer* fresh = Create(device, indices ? device.CreateIndexBuffer() : device.CreateVertexBuffer());
    Release();
    return fresh;
}

void SkinnedVertexBuffer::Release()
{
    if (DropReference())
        ZANTH_DELETE(this, kMemGeometry);
}
