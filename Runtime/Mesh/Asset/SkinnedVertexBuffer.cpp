#include "Runtime/Mesh/Asset/SkinnedVertexBuffer.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"

SkinnedVertexBuffer::~SkinnedVertexBuffer()
{
    GfxDevice* device = GetGfxDeviceForThreadOrMain();
    if (m_Buffer != nullptr && device != nullptr)
        device->DeleteBuffer(m_Buffer);
}

SkinnedVertexBuffer* SkinnedVertexBuffer::Create(GfxBuffer* buffer)
{
    return ZANTH_NEW(SkinnedVertexBuffer, kMemGeometry)(buffer);
}

SkinnedVertexBuffer* SkinnedVertexBuffer::MakeUnique()
{
    if (GetRefCount() == 1)
        return this;
    GfxDevice& device = *GetGfxDeviceForThreadOrMain();
    const bool indices = m_Buffer != nullptr && m_Buffer->m_Kind == kGfxBufferIndex;
    SkinnedVertexBuffer* fresh = Create(indices ? device.CreateIndexBuffer() : device.CreateVertexBuffer());
    Release();
    return fresh;
}

void SkinnedVertexBuffer::Release()
{
    if (DropReference())
        ZANTH_DELETE(this, kMemGeometry);
}
