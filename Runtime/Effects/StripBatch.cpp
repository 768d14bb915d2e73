#include "Runtime/Effects/StripBatch.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Effects/LineParameters.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <cstring>

namespace
{
constexpr size_t kStripJobAlignment = 16;
// Strips whose bytes a device buffer cannot address are left without geometry.
constexpr uint64_t kMaxStripBatchBytes = 0x7FFFFFFFull;

size_t RoundUpTo16(size_t bytes)
{
    return (bytes + 15) & ~size_t(15);
}

bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return memcmp(a.GetPtr(), b.GetPtr(), sizeof(float) * 16) == 0;
}

// The device's clean-up of a batch, after every item's job ran (each released its references).
void FreeStripJobData(void* jobData)
{
    ZANTH_FREE(kMemTempJobAlloc, jobData);
}

// The node callbacks the batch renderer calls by the draw signature.
void DrawStripNode(RenderNodeQueue& nodes, int nodeIndex, const uint32_t* channels, int)
{
    DrawTransientGeometryNode(nodes, nodeIndex, channels);
}
} // namespace

void* StripJobVertices(const StripJobData& data, unsigned index)
{
    return data.records[index].vertices;
}

StripBatch::StripBatch(int count, Camera& camera, const Matrix4x4f& worldToCamera)
    : m_Data(nullptr), m_Queued(kMemTempAlloc), m_View(worldToCamera), m_Clip(camera.GetWorldToClipMatrix()),
      m_Mask(camera.GetCullingMask()), m_Bytes(0)
{
    if (!Matrix4x4f::InvertAffine(m_View, m_ViewInverse))
        m_ViewInverse = Matrix4x4f::kIdentity;
    if (count <= 0)
        return;
    const size_t headerBytes = RoundUpTo16(sizeof(StripJobData));
    const size_t recordBytes = RoundUpTo16(sizeof(GeometryJobRecord) * static_cast<size_t>(count));
    uint8_t* block = static_cast<uint8_t*>(ZANTH_MALLOC_ALIGNED(
        kMemTempJobAlloc, headerBytes + recordBytes + sizeof(StripJobItem) * static_cast<size_t>(count), kStripJobAlignment));
    if (block == nullptr || !m_Queued.reserve(static_cast<size_t>(count)))
    {
        if (block != nullptr)
            ZANTH_FREE(kMemTempJobAlloc, block);
        return;
    }
    m_Data = reinterpret_cast<StripJobData*>(block);
    m_Data->records = reinterpret_cast<GeometryJobRecord*>(block + headerBytes);
    m_Data->items = reinterpret_cast<StripJobItem*>(block + headerBytes + recordBytes);
    m_Data->itemCount = 0;
}

StripBatch::~StripBatch()
{
    if (m_Data == nullptr)
        return;
    // Never scheduled: the references the items took are dropped here.
    for (uint32_t i = 0; i < m_Data->itemCount; ++i)
    {
        StripJobItem& item = m_Data->items[i];
        LineParameters::Release(item.parameters);
        SharedPointList<Vector3f>::Release(item.positions);
        SharedPointList<TrailPoint>::Release(item.trailPoints);
    }
    for (StripGeometryCache* cache : m_Queued)
        cache->geometry = DynamicGeometryChunk{};
    FreeStripJobData(m_Data);
}

bool StripBatch::IsCurrent(const StripGeometryCache& cache) const
{
    GfxDevice* device = GetGfxDevice();
    DynamicGeometry* geometry = device != nullptr ? device->GetDynamicGeometry() : nullptr;
    return geometry != nullptr && geometry->IsChunkCurrent(cache.geometry) && cache.cullingMask == m_Mask &&
           SameMatrix(cache.worldToCamera, m_View) && SameMatrix(cache.worldToClip, m_Clip);
}

StripJobItem* StripBatch::Add(StripGeometryCache& cache, uint64_t vertexCount)
{
    const uint64_t bytes = vertexCount * kLineVertexStride;
    if (m_Data == nullptr || bytes > kMaxStripBatchBytes || m_Bytes + bytes > kMaxStripBatchBytes)
    {
        // Too much for one transient area: this strip draws nothing this time.
        cache.geometry = DynamicGeometryChunk{};
        return nullptr;
    }
    const uint32_t index = m_Data->itemCount++;
    m_Data->records[index] =
        GeometryJobRecord{nullptr, nullptr, static_cast<uint32_t>(vertexCount), 0, static_cast<uint32_t>(kLineVertexStride)};
    cache.vertexByteOffset = static_cast<uint32_t>(m_Bytes);
    cache.worldToCamera = m_View;
    cache.worldToClip = m_Clip;
    cache.cullingMask = m_Mask;
    m_Bytes += bytes;
    m_Queued.push_back(&cache);
    StripJobItem& item = m_Data->items[index];
    item = StripJobItem{};
    return &item;
}

void StripBatch::SetMatrices(StripJobItem& item, int32_t alignment, const Matrix4x4f& localToWorld) const
{
    if (alignment == 0)
    {
        item.alignmentMatrix = m_View;
        item.outputMatrix = m_ViewInverse;
        return;
    }
    Matrix4x4f frame = localToWorld;
    for (int row = 0; row < 3; ++row)
        frame.Get(row, 3) = frame.Get(row, 2);
    item.outputMatrix = frame;
    if (!Matrix4x4f::InvertAffine(frame, item.alignmentMatrix))
        item.alignmentMatrix = Matrix4x4f::kIdentity;
}

void StripBatch::Submit(void (*job)(void* data, unsigned index))
{
    GfxDevice* device = GetGfxDevice();
    if (m_Data == nullptr || m_Data->itemCount == 0 || device == nullptr)
        return;
    StripJobData* data = m_Data;
    // The block is the device's clean-up's from here, which may have run by the time the call returns.
    m_Data = nullptr;
    const uint32_t jobHandle = device->AllocateGeometryJobHandle();
    DynamicGeometryChunk chunk;
    device->ScheduleGeometryJobs(jobHandle, job, &FreeStripJobData, data, data->records,
                                 static_cast<int>(m_Queued.size()), kPrimitiveTriangleStrip, chunk);
    for (StripGeometryCache* cache : m_Queued)
        cache->geometry = chunk;
    device->EndGeometryJob(jobHandle);
}

int AddStripRenderNode(Renderer& renderer, RenderNodeQueue& queue, const RenderNodeRequest& request,
                       const StripGeometryCache& cache, uint64_t vertexCount)
{
    const int index = FillRenderNodeFromRenderer(queue, request);
    if (index < 0)
        return index;
    RenderNode& node = queue.GetNode(index);
    PageBlockWriter& pages = request.scratch != nullptr ? *request.scratch : queue.GetScratch();
    LineRenderNodeData* data = static_cast<LineRenderNodeData*>(AllocateFromPageBlock(pages, sizeof(LineRenderNodeData)));
    // Without its record the node draws nothing rather than another frame's vertices.
    if (data == nullptr)
        return index;
    data->handle = cache.geometry;
    data->firstVertex = cache.vertexByteOffset;
    data->vertexCount = vertexCount * kLineVertexStride <= kMaxStripBatchBytes ? static_cast<uint32_t>(vertexCount) : 0;
    node.kindWords[kRenderNodeDataKindWord] = reinterpret_cast<uintptr_t>(data);
    node.kindWords[kRenderNodeDrawKindWord] = reinterpret_cast<uintptr_t>(&DrawStripNode);
    node.kindWords[kRenderNodeBatchDrawKindWord] = reinterpret_cast<uintptr_t>(&DrawTransientGeometryNodes);
    // Drawn through the callbacks, keyed by the renderer type so that lines batch with lines only.
    node.kindWords[kRenderNodeBatchFlagsKindWord] = (uintptr_t(renderer.GetRendererType()) << 16) | 1u;
    return index;
}
