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
}

void MeshBuffers::ReleaseIndexBuffer()
{
    DeleteDeviceBuffer(indexBuffer);
}

void MeshBuffers::ReleaseVertexBuffer(int stream)
{
    if (stream < 0 || stream >= 4)
        return;
    DeleteDeviceBuffer(streams[stream].buffer);
    streams[stream].stride = 0;
}

void MeshBuffers::CreateIndexBuffer()
{
    if (GfxDevice* device = GetGfxDeviceForThreadOrMain())
        indexBuffer = device->CreateIndexBuffer();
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
