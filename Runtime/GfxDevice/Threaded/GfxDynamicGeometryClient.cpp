#include "Runtime/GfxDevice/Threaded/GfxDynamicGeometryClient.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include <cstring>

namespace
{
bool NativeQuads()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    return caps != nullptr && caps->hasNativeQuads;
}
} // namespace

// The client's handles belong to the frame the main thread builds, whichever thread first asks for
// the geometry: a job client's is made by its first render job on a worker. Stamped with the render
// thread's pair, a chunk the main client wrote would look stale to the job that draws it whenever
// the render thread lags a frame behind, and the job's own ids would clash with the main client's
// in the render thread's table of chunks.
GfxDynamicGeometryClient::GfxDynamicGeometryClient(GfxDeviceClient* owner)
    : DynamicGeometry(NativeQuads(), false), m_Owner(owner)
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

bool GfxDynamicGeometryClient::SameHandle(const DynamicGeometryChunk& a, const DynamicGeometryChunk& b)
{
    return a.id >= 0 && a.id == b.id && a.frame == b.frame && a.renderThread == b.renderThread;
}

bool GfxDynamicGeometryClient::BeginWrite(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, int primitiveType,
                                          DynamicGeometryChunk& handle)
{
    if (!m_Owner->IsSerializing())
    {
        DynamicGeometry* real = RealGeometry();
        if (real == nullptr)
        {
            handle.vertices = nullptr;
            handle.indices = nullptr;
            return false;
        }
        return real->BeginWrite(stride, maxVertices, maxIndices, primitiveType, handle);
    }
    if (!IsChunkCurrent(handle))
        handle = NewChunkHandle();
    handle.vertices = nullptr;
    handle.indices = nullptr;
    FreeStaging();
    m_Stride = stride;
    m_Topology = primitiveType;
    m_VertexCountAsked = maxVertices;
    m_IndexCountAsked = maxIndices;
    const uint64_t vertexBytes = static_cast<uint64_t>(stride) * maxVertices;
    m_IndexOffset = static_cast<size_t>((vertexBytes + 3) & ~static_cast<uint64_t>(3));
    const uint64_t total = m_IndexOffset + static_cast<uint64_t>(maxIndices) * sizeof(uint16_t);
    // The render thread receives one streamed block: it must fit a 32-bit size.
    if (total != 0 && total <= 0x7FFFFFFFu)
        m_Staging = static_cast<uint8_t*>(MallocWithLabel(static_cast<size_t>(total), 32, kMemTempAlloc,
                                                          kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    m_OpenChunk = handle;
    if (m_Staging != nullptr)
    {
        handle.vertices = maxVertices != 0 ? m_Staging : nullptr;
        handle.indices = maxIndices != 0 ? m_Staging + m_IndexOffset : nullptr;
    }
    m_WriteReady = total <= 0x7FFFFFFFu && (maxVertices == 0 || handle.vertices != nullptr) &&
                   (maxIndices == 0 || handle.indices != nullptr);
    return m_WriteReady;
}

void GfxDynamicGeometryClient::EndWrite(DynamicGeometryChunk& handle, uint32_t vertexCount, uint32_t indexCount)
{
    if (!m_Owner->IsSerializing())
    {
        if (DynamicGeometry* real = RealGeometry())
            real->EndWrite(handle, vertexCount, indexCount);
        return;
    }
    if (!SameHandle(handle, m_OpenChunk))
        return;
    m_OpenChunk = DynamicGeometryChunk();
    // Only what was asked for lies in the staging block.
    const uint32_t vertices = vertexCount < m_VertexCountAsked ? vertexCount : m_VertexCountAsked;
    const uint32_t indices = indexCount < m_IndexCountAsked ? indexCount : m_IndexCountAsked;
    m_LastVertexCount = vertices;
    m_LastIndexCount = indices;
    const bool ready = m_WriteReady;
    m_WriteReady = false;
    GfxDynamicGeometryWriteRecord record = {};
    record.chunkId = handle.id;
    record.frame = handle.frame;
    // Indices asked for and none written: a draw of the vertices alone would be another draw.
    if (ready && vertices != 0 && (indices != 0 || m_IndexCountAsked == 0))
    {
        record.stride = m_Stride;
        record.vertexCount = vertices;
        record.indexCount = indices;
        record.topology = m_Topology;
        record.indexOffset = static_cast<uint32_t>(m_IndexOffset);
        record.byteCount = static_cast<uint32_t>(indices != 0 ? m_IndexOffset + indices * sizeof(uint16_t)
                                                              : static_cast<size_t>(m_Stride) * vertices);
        m_Owner->EncodeDynamicGeometryWrite(record, m_Staging);
    }
    else
    {
        // Nothing to draw, and the render thread must not draw what an earlier write of the same
        // chunk in this frame brought: an empty write takes its place.
        m_Owner->EncodeDynamicGeometryWrite(record, nullptr);
    }
    FreeStaging();
}

void GfxDynamicGeometryClient::DrawChunk(const DynamicGeometryChunk& handle, const void* channelAssigns,
                                         uint32_t channelMask, VertexDeclaration* declaration,
                                         const DynamicGeometryRange* ranges, int rangeCount)
{
    if (!m_Owner->IsSerializing())
    {
        if (DynamicGeometry* real = RealGeometry())
            real->DrawChunk(handle, channelAssigns, channelMask, m_Owner->RealDeclarationOf(declaration), ranges,
                            rangeCount);
        return;
    }
    m_Owner->BeforeDrawCall();
    // The render thread knows which of this frame's chunks it received.
    if (!IsChunkCurrent(handle))
        return;
    GfxDynamicGeometryDrawRecord record = {};
    record.declaration = reinterpret_cast<ClientVertexDeclaration*>(declaration);
    record.chunkId = handle.id;
    record.frame = handle.frame;
    record.hasChannels = channelAssigns != nullptr ? 1u : 0u;
    if (channelAssigns != nullptr)
        memcpy(&record.channels, channelAssigns, sizeof(record.channels));
    record.channelMask = channelMask;
    if (ranges == nullptr || rangeCount <= 0)
    {
        m_Owner->EncodeDynamicGeometryDraw(record);
        return;
    }
    record.hasRange = 1;
    for (int i = 0; i < rangeCount; ++i)
    {
        record.range = ranges[i];
        // Only the first range's stride counts for the whole draw.
        record.range.stride = ranges[0].stride;
        m_Owner->EncodeDynamicGeometryDraw(record);
    }
}
