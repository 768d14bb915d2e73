#include "Runtime/Mesh/DynamicGeometry.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Mesh/DrawBuffersRange.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"

namespace
{
constexpr uint32_t kFrameBits = 0x7FFFFFFFu;
constexpr int kPrimitiveTriangles = 0;
constexpr int kPrimitiveQuads = 2;
// Device buffers take signed 32-bit sizes.
constexpr uint64_t kMaxChunkBytes = 0x7FFFFFFFu;
// Records of this many ranges or fewer are built on the stack.
constexpr int kLocalDrawRecords = 8;

// The frame counters are written only at the frame boundaries (main thread, device thread); the
// sequences are stamped from any thread that builds geometry.
struct GeometryCounters
{
    uint32_t frame;
    uint32_t sequence;
};
constinit GeometryCounters g_MainCounters = {0, 0};
constinit GeometryCounters g_RenderCounters = {0, 0};

GeometryCounters& CountersFor(bool renderThread)
{
    return renderThread ? g_RenderCounters : g_MainCounters;
}
} // namespace

DynamicGeometry::DynamicGeometry(bool hasNativeQuads) : DynamicGeometry(hasNativeQuads, !CurrentThreadIsMainThread())
{
}

DynamicGeometry::DynamicGeometry(bool hasNativeQuads, bool onRenderThread)
    : m_QuadIndices(kMemTempAlloc), m_LastWriteSucceeded(false), m_OnRenderThread(onRenderThread),
      m_HasNativeQuads(hasNativeQuads)
{
}

DynamicGeometry::~DynamicGeometry() = default;

bool DynamicGeometry::IsChunkCurrent(const DynamicGeometryChunk& handle) const
{
    if (handle.id == -1)
        return false;
    const uint32_t frame = __atomic_load_n(&CountersFor(m_OnRenderThread).frame, __ATOMIC_ACQUIRE);
    return handle.frame == (frame & kFrameBits);
}

DynamicGeometryChunk DynamicGeometry::NewChunkHandle()
{
    DynamicGeometryChunk handle;
    Stamp(handle);
    return handle;
}

void DynamicGeometry::Stamp(DynamicGeometryChunk& handle)
{
    GeometryCounters& counters = CountersFor(m_OnRenderThread);
    handle.id = static_cast<int32_t>(__atomic_fetch_add(&counters.sequence, 1u, __ATOMIC_ACQ_REL));
    handle.frame = __atomic_load_n(&counters.frame, __ATOMIC_ACQUIRE) & kFrameBits;
    handle.renderThread = m_OnRenderThread ? 1u : 0u;
    handle.vertices = nullptr;
    handle.indices = nullptr;
}

bool DynamicGeometry::BeginWrite(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, int primitiveType,
                                 DynamicGeometryChunk& handle)
{
    if (!IsChunkCurrent(handle))
        Stamp(handle);
    DynamicGeometryChunkInfo* info = GetChunkInfo(handle, true);
    if (info == nullptr)
        return FailWrite(handle);
    info->indexed = maxIndices != 0;
    info->stride = static_cast<int32_t>(stride);
    info->vertexCount = static_cast<int32_t>(maxVertices);
    info->indexCount = static_cast<int32_t>(maxIndices);
    info->primitiveType = primitiveType;

    const uint64_t vertexBytes = static_cast<uint64_t>(stride) * maxVertices;
    uint64_t indexBytes = static_cast<uint64_t>(maxIndices) * sizeof(uint16_t);
    if (vertexBytes > kMaxChunkBytes || indexBytes > kMaxChunkBytes)
        return FailWrite(handle);

    if (primitiveType == kPrimitiveQuads && !m_HasNativeQuads)
    {
        // The quad indices are gathered here and only the converted triangles reach the device.
        if (!m_QuadIndices.reserve(maxIndices))
            return FailWrite(handle);
        m_QuadIndices.resize_uninitialized(maxIndices);
        handle.indices = m_QuadIndices.data();
        if (maxIndices != 0 && handle.indices == nullptr)
            return FailWrite(handle);
        indexBytes = 0;
    }
    if (vertexBytes != 0)
    {
        handle.vertices = AllocateVertices(static_cast<uint32_t>(vertexBytes), handle);
        if (handle.vertices == nullptr)
            return FailWrite(handle);
    }
    if (indexBytes != 0)
    {
        handle.indices = AllocateIndices(static_cast<uint32_t>(indexBytes), handle);
        if (handle.indices == nullptr)
            return FailWrite(handle);
    }
    m_LastWriteSucceeded = true;
    return true;
}

bool DynamicGeometry::FailWrite(DynamicGeometryChunk& handle)
{
    if (GetChunkInfo(handle, false) != nullptr)
        CommitChunk(handle, 0, 0);
    handle.vertices = nullptr;
    handle.indices = nullptr;
    m_LastWriteSucceeded = false;
    return false;
}

void DynamicGeometry::EndWrite(DynamicGeometryChunk& handle, uint32_t vertexCount, uint32_t indexCount)
{
    DynamicGeometryChunkInfo* info = GetChunkInfo(handle, false);
    if (info == nullptr)
        return;
    if (vertexCount < static_cast<uint32_t>(info->vertexCount))
        info->vertexCount = static_cast<int32_t>(vertexCount);
    if (indexCount < static_cast<uint32_t>(info->indexCount))
        info->indexCount = static_cast<int32_t>(indexCount);
    if (info->primitiveType == kPrimitiveQuads && !m_HasNativeQuads)
    {
        ConvertQuadsToTriangles(handle);
        m_QuadIndices.free_memory();
    }
    CommitChunk(handle, static_cast<uint32_t>(info->vertexCount), static_cast<uint32_t>(info->indexCount));
}

void DynamicGeometry::ConvertQuadsToTriangles(DynamicGeometryChunk& handle)
{
    DynamicGeometryChunkInfo* info = GetChunkInfo(handle, false);
    if (info == nullptr)
        return;
    const bool fromIndices = info->indexed;
    const uint32_t corners = static_cast<uint32_t>(fromIndices ? info->indexCount : info->vertexCount);
    if (corners == 0)
        return;
    const uint32_t quads = corners / 4;
    uint16_t* triangles = nullptr;
    if (quads != 0)
    {
        triangles = static_cast<uint16_t*>(AllocateIndices(12 * quads, handle));
        handle.indices = triangles;
    }
    info->primitiveType = kPrimitiveTriangles;
    info->indexed = true;
    if (triangles == nullptr)
    {
        info->indexCount = 0;
        return;
    }
    const uint16_t* quadIndices = m_QuadIndices.data();
    if (fromIndices && quadIndices != nullptr && m_QuadIndices.size() >= 4 * static_cast<size_t>(quads))
    {
        for (uint32_t q = 0; q < quads; ++q)
        {
            const uint16_t* quad = quadIndices + 4 * q;
            uint16_t* out = triangles + 6 * q;
            out[0] = quad[0];
            out[1] = quad[1];
            out[2] = quad[2];
            out[3] = quad[0];
            out[4] = quad[2];
            out[5] = quad[3];
        }
    }
    else
    {
        for (uint32_t q = 0; q < quads; ++q)
        {
            const uint16_t first = static_cast<uint16_t>(4 * q);
            uint16_t* out = triangles + 6 * q;
            out[0] = first;
            out[1] = static_cast<uint16_t>(first + 1);
            out[2] = static_cast<uint16_t>(first + 2);
            out[3] = first;
            out[4] = static_cast<uint16_t>(first + 2);
            out[5] = static_cast<uint16_t>(first + 3);
        }
    }
    info->indexCount = static_cast<int32_t>(6 * quads);
}

void DynamicGeometry::DrawChunk(const DynamicGeometryChunk& handle, const void* channelAssigns, uint32_t channelMask,
                                VertexDeclaration* declaration, const DynamicGeometryRange* ranges, int rangeCount)
{
    const DynamicGeometryChunkInfo* info = GetChunkInfo(handle, false);
    if (info == nullptr || (info->indexed && info->indexCount == 0) || info->vertexCount == 0)
        return;
    const DynamicGeometryRange whole = {info->stride, 0, info->vertexCount, 0, info->indexCount};
    if (ranges == nullptr || rangeCount <= 0)
    {
        ranges = &whole;
        rangeCount = 1;
    }
    DrawBuffersRange localRecords[kLocalDrawRecords];
    DrawBuffersRange* records = localRecords;
    if (rangeCount > kLocalDrawRecords)
        records = static_cast<DrawBuffersRange*>(
            MallocWithLabel(sizeof(DrawBuffersRange) * static_cast<size_t>(rangeCount), alignof(DrawBuffersRange),
                            kMemTempAlloc, 0, __FILE__, __LINE__));
    for (int i = 0; i < rangeCount; ++i)
    {
        const DynamicGeometryRange& range = ranges[i];
        DrawBuffersRange& record = records[i];
        record = DrawBuffersRange{};
        record.topology = info->primitiveType;
        record.vertexCount = static_cast<uint32_t>(range.vertexCount);
        if (info->indexed)
        {
            record.firstIndexByte = static_cast<uint32_t>(range.firstIndexByte);
            record.indexCount = static_cast<uint32_t>(range.indexCount);
            record.baseVertex = static_cast<uint32_t>(range.firstVertexByte);
        }
        else
        {
            record.firstVertex = static_cast<uint32_t>(range.firstVertexByte);
        }
    }
    DrawRanges(handle, channelAssigns, channelMask, declaration, records, rangeCount,
               static_cast<uint32_t>(ranges[0].stride));
    if (records != localRecords)
        FreeWithLabel(records, kMemTempAlloc);
}

void DynamicGeometry::BeginFrame(uint32_t frame)
{
    AdvanceRenderThreadGeometryFrame(frame);
}

DynamicGeometryChunkInfo* DynamicGeometry::GetChunkInfo(const DynamicGeometryChunk&, bool)
{
    return nullptr;
}

uint32_t GetMainGeometryFrame()
{
    return __atomic_load_n(&g_MainCounters.frame, __ATOMIC_ACQUIRE);
}

uint32_t GetRenderGeometryFrame()
{
    return __atomic_load_n(&g_RenderCounters.frame, __ATOMIC_ACQUIRE);
}

uint32_t AdvanceMainThreadGeometryFrame()
{
    __atomic_store_n(&g_MainCounters.sequence, 0u, __ATOMIC_RELEASE);
    return __atomic_fetch_add(&g_MainCounters.frame, 1u, __ATOMIC_ACQ_REL);
}

void AdvanceRenderThreadGeometryFrame(uint32_t frame)
{
    __atomic_store_n(&g_RenderCounters.frame, frame + 1, __ATOMIC_RELEASE);
    __atomic_store_n(&g_RenderCounters.sequence, 0u, __ATOMIC_RELEASE);
}
