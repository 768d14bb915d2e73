#include "Runtime/GfxDevice/Threaded/GfxDynamicGeometryClient.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include <cstring>

GfxDynamicGeometryClient::GfxDynamicGeometryClient(GfxDeviceClient* owner)
    : DynamicGeometry(owner, 1, 0, 0, nullptr), m_Owner(owner)
{
}

GfxDynamicGeometryClient::~GfxDynamicGeometryClient()
{
    FreeStaging();
}

DynamicGeometry* GfxDynamicGeometryClient::RealGeometry() const
{
    GfxDevice* real = m_Owner->GetRealDevice();
    return real != nullptr ? real->GetDynamicGeometry() : nullptr;
}

void GfxDynamicGeometryClient::FreeStaging()
{
    FreeWithLabel(m_Staging, kMemTempAlloc);
    m_Staging = nullptr;
}

bool GfxDynamicGeometryClient::GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, int topology,
                                        DynamicGeometryChunk& chunk)
{
    if (!m_Owner->IsSerializing())
    {
        DynamicGeometry* real = RealGeometry();
        if (real == nullptr)
        {
            chunk = DynamicGeometryChunk();
            return false;
        }
        return real->GetChunk(stride, vertexCount, indexCount, topology, chunk);
    }
    chunk = DynamicGeometryChunk();
    FreeStaging();
    m_Stride = stride;
    m_Topology = topology;
    m_VertexCountAsked = vertexCount;
    m_IndexCountAsked = indexCount;
    const size_t vertexBytes = static_cast<size_t>(stride) * vertexCount;
    m_IndexOffset = (vertexBytes + 3) & ~static_cast<size_t>(3);
    const size_t total = m_IndexOffset + static_cast<size_t>(indexCount) * sizeof(uint16_t);
    // The render thread receives one streamed block: it must fit a 32-bit size.
    if (total != 0 && total <= 0xffffffffu)
        m_Staging = static_cast<uint8_t*>(MallocWithLabel(total, 32, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory,
                                                          __FILE__, __LINE__));
    m_OpenChunkId = m_NextChunkId;
    m_NextChunkId = m_NextChunkId == INT32_MAX ? 0 : m_NextChunkId + 1;
    chunk.chunkId = m_OpenChunkId;
    if (m_Staging != nullptr)
    {
        chunk.vertices = vertexCount != 0 ? m_Staging : nullptr;
        chunk.indices = indexCount != 0 ? m_Staging + m_IndexOffset : nullptr;
    }
    m_WriteReady = (vertexCount == 0 || chunk.vertices != nullptr) && (indexCount == 0 || chunk.indices != nullptr);
    return m_WriteReady;
}

void GfxDynamicGeometryClient::ReleaseChunk(DynamicGeometryChunk& chunk, uint32_t verticesWritten,
                                            uint32_t indicesWritten)
{
    if (!m_Owner->IsSerializing())
    {
        if (DynamicGeometry* real = RealGeometry())
            real->ReleaseChunk(chunk, verticesWritten, indicesWritten);
        return;
    }
    if (chunk.chunkId < 0 || chunk.chunkId != m_OpenChunkId)
        return;
    m_OpenChunkId = -1;
    // Only what was asked for lies in the staging block.
    const uint32_t vertexCount = verticesWritten < m_VertexCountAsked ? verticesWritten : m_VertexCountAsked;
    const uint32_t indexCount = indicesWritten < m_IndexCountAsked ? indicesWritten : m_IndexCountAsked;
    m_LastVertexCount = vertexCount;
    m_LastIndexCount = indexCount;
    const bool ready = m_WriteReady;
    m_WriteReady = false;
    // Indices asked for and none written: a draw of the vertices alone would be another draw.
    if (ready && vertexCount != 0 && (indexCount != 0 || m_IndexCountAsked == 0))
    {
        GfxDynamicGeometryWriteRecord record = {};
        record.stride = m_Stride;
        record.vertexCount = vertexCount;
        record.indexCount = indexCount;
        record.topology = m_Topology;
        record.chunkId = chunk.chunkId;
        record.indexOffset = static_cast<uint32_t>(m_IndexOffset);
        record.byteCount = static_cast<uint32_t>(indexCount != 0 ? m_IndexOffset + indexCount * sizeof(uint16_t)
                                                                 : static_cast<size_t>(m_Stride) * vertexCount);
        m_Owner->EncodeDynamicGeometryWrite(record, m_Staging);
        m_SentChunkId = chunk.chunkId;
    }
    else
    {
        m_SentChunkId = -1;
    }
    FreeStaging();
}

void GfxDynamicGeometryClient::DrawChunk(const void* channelAssigns, const DynamicGeometryChunk& chunk,
                                         VertexDeclaration* declaration)
{
    if (!m_Owner->IsSerializing())
    {
        if (DynamicGeometry* real = RealGeometry())
            real->DrawChunk(channelAssigns, chunk, m_Owner->RealDeclarationOf(declaration));
        return;
    }
    m_Owner->BeforeDrawCall();
    if (chunk.chunkId < 0 || chunk.chunkId != m_SentChunkId)
        return;
    GfxDynamicGeometryDrawRecord record = {};
    record.declaration = reinterpret_cast<ClientVertexDeclaration*>(declaration);
    record.chunkId = chunk.chunkId;
    record.hasChannels = channelAssigns != nullptr ? 1u : 0u;
    if (channelAssigns != nullptr)
        memcpy(&record.channels, channelAssigns, sizeof(record.channels));
    m_Owner->EncodeDynamicGeometryDraw(record);
}

bool GfxDynamicGeometryClient::OwnsChunk(const DynamicGeometryChunk& chunk) const
{
    if (!m_Owner->IsSerializing())
    {
        DynamicGeometry* real = RealGeometry();
        return real != nullptr && real->OwnsChunk(chunk);
    }
    return chunk.chunkId >= 0 && chunk.chunkId == m_OpenChunkId;
}
