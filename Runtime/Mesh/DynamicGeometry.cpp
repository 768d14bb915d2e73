#include "Runtime/Mesh/DynamicGeometry.h"

#include "Runtime/Allocator/MemoryManager.h"

namespace
{
const size_t kFixedVertexBytes = 1024 * 1024;
const size_t kFixedIndexBytes = 64 * 1024;
} // namespace

DynamicGeometry::DynamicGeometry(GfxDevice* device, int mode, size_t vertexBytes, size_t indexBytes,
                                 DynamicGeometryDrawFunction draw)
    : m_Device(device), m_Draw(draw), m_MaxVertexBytes(0), m_MaxIndexBytes(0)
{
    (void)vertexBytes;
    (void)indexBytes;
    if (mode == 2)
    {
        m_MaxVertexBytes = kFixedVertexBytes;
        m_MaxIndexBytes = kFixedIndexBytes;
    }
}

DynamicGeometry::~DynamicGeometry()
{
    FreeWithLabel(m_VertexBlock, kMemDynamicGeometry);
    FreeWithLabel(m_IndexBlock, kMemDynamicGeometry);
}

bool DynamicGeometry::GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, int topology,
                               DynamicGeometryChunk& chunk)
{
    chunk = DynamicGeometryChunk();
    m_ChunkOpen = false;
    m_ChunkReleased = false;
    const size_t vertexBytes = static_cast<size_t>(stride) * vertexCount;
    const size_t indexBytes = static_cast<size_t>(indexCount) * sizeof(uint16_t);
    if (m_MaxVertexBytes != 0 && (vertexBytes > m_MaxVertexBytes || indexBytes > m_MaxIndexBytes))
        return false;
    if (!Reserve(m_VertexBlock, m_VertexCapacity, vertexBytes) || !Reserve(m_IndexBlock, m_IndexCapacity, indexBytes))
        return false;
    m_ChunkId = m_NextChunkId;
    m_NextChunkId = m_NextChunkId == INT32_MAX ? 0 : m_NextChunkId + 1;
    m_ChunkOpen = true;
    m_Stride = stride;
    m_VertexCapacityAsked = vertexCount;
    m_IndexCapacityAsked = indexCount;
    m_VerticesWritten = 0;
    m_IndicesWritten = 0;
    m_Topology = topology;
    chunk.vertices = m_VertexBlock;
    chunk.indices = indexCount != 0 ? m_IndexBlock : nullptr;
    chunk.chunkId = m_ChunkId;
    return true;
}

void DynamicGeometry::ReleaseChunk(DynamicGeometryChunk& chunk, uint32_t verticesWritten, uint32_t indicesWritten)
{
    if (!OwnsChunk(chunk) || !m_ChunkOpen)
        return;
    m_ChunkOpen = false;
    m_ChunkReleased = true;
    m_VerticesWritten = verticesWritten < m_VertexCapacityAsked ? verticesWritten : m_VertexCapacityAsked;
    m_IndicesWritten = indicesWritten < m_IndexCapacityAsked ? indicesWritten : m_IndexCapacityAsked;
}

void DynamicGeometry::DrawChunk(const void* channelAssigns, const DynamicGeometryChunk& chunk,
                                VertexDeclaration* declaration)
{
    if (!OwnsChunk(chunk) || !m_ChunkReleased || m_Draw == nullptr || m_Device == nullptr || m_VerticesWritten == 0)
        return;
    DynamicGeometryDraw draw;
    draw.vertices = m_VertexBlock;
    draw.stride = m_Stride;
    draw.vertexCount = m_VerticesWritten;
    draw.indices = m_IndicesWritten != 0 ? static_cast<const uint16_t*>(m_IndexBlock) : nullptr;
    draw.indexCount = m_IndicesWritten;
    draw.topology = m_Topology;
    m_Draw(*m_Device, draw, channelAssigns, declaration);
}

void DynamicGeometry::EndFrame(int frameIndex)
{
    m_LastEndedFrame = frameIndex;
}

bool DynamicGeometry::OwnsChunk(const DynamicGeometryChunk& chunk) const
{
    return chunk.chunkId >= 0 && chunk.chunkId == m_ChunkId && chunk.vertices == m_VertexBlock;
}

bool DynamicGeometry::Reserve(void*& block, size_t& capacity, size_t bytes)
{
    if (bytes <= capacity)
        return true;
    void* grown = ReallocWithLabel(block, bytes, 16, kMemDynamicGeometry, 0, __FILE__, __LINE__);
    if (grown == nullptr)
        return false;
    block = grown;
    capacity = bytes;
    return true;
}

namespace
{
// The frame counter is written only by the main thread at the frame boundary; the sequence is
// stamped from any thread that builds geometry.
constinit uint32_t g_MainGeometryFrame = 0;
constinit uint32_t g_MainGeometrySequence = 0;
} // namespace

uint32_t GetMainGeometryFrame()
{
    return __atomic_load_n(&g_MainGeometryFrame, __ATOMIC_ACQUIRE);
}

uint32_t GetMainGeometrySequence()
{
    return __atomic_load_n(&g_MainGeometrySequence, __ATOMIC_ACQUIRE);
}

uint32_t NextMainGeometrySequence()
{
    return __atomic_fetch_add(&g_MainGeometrySequence, 1u, __ATOMIC_ACQ_REL);
}

int AdvanceGeometryFrame()
{
    __atomic_store_n(&g_MainGeometrySequence, 0u, __ATOMIC_RELEASE);
    const uint32_t ended = __atomic_fetch_add(&g_MainGeometryFrame, 1u, __ATOMIC_ACQ_REL);
    return static_cast<int>(ended);
}
