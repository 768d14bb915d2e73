#include "Runtime/Effects/LineRenderer.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Effects/LineParametersBinding.h"
#include "Runtime/Effects/LineStripBuilder.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Transform/Transform.h"

#include <cstring>

const char* const kLineNegativeVertexCountMessage = "LineRenderer.SetVertexCount: Vertex count can't be set to negative value!";
const char* const kLineSetPositionOutOfBoundsMessage = "LineRenderer.SetPosition index out of bounds!";
const char* const kLineGetPositionOutOfBoundsMessage = "LineRenderer.GetPosition index out of bounds!";
const char* const kLineGetPositionsTooSmallMessage = "LineRenderer.GetPositions array is too small!";

namespace
{
const float kDefaultTrailTime = 5.0f;
const float kDefaultMinVertexDistance = 0.1f;

void LogLineError(const char* message)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
}


void InitializeLineRendererClass()
{
    RegisterRenamedField("LineRenderer", "m_WorldSpace", "m_UseWorldSpace");
    GetEngineCallbackLists().rendererTypeCallbacks[kRendererTypeLine].Register(&LineRenderer::PrepareRenderBatch);
    RegisterLineParametersBinding(g_LineRendererClassRecord.classID, kLineParametersBindingKind);
}

void CleanupLineRendererClass()
{
    GetEngineCallbackLists().rendererTypeCallbacks[kRendererTypeLine].Unregister(&LineRenderer::PrepareRenderBatch);
    UnregisterLineParametersBinding(g_LineRendererClassRecord.classID);
}

// One queued line of a batch: its own references to what it builds from, and its matrices.
struct alignas(16) LineJobItem
{
    Matrix4x4f alignmentMatrix;
    Matrix4x4f outputMatrix;
    LineParameters* parameters;
    SharedLinePositions* positions;
    uint32_t pointCount;
};

// The job data of one batch, in one TempJobAlloc block: this header, the device's records, then the
// items.
struct LineJobData
{
    GeometryJobRecord* records;
    LineJobItem* items;
    uint32_t jobHandle;
    uint32_t itemCount;
};

constexpr size_t kLineJobAlignment = 16;

size_t RoundUpTo16(size_t bytes)
{
    return (bytes + 15) & ~size_t(15);
}

LineJobData* AllocateLineJobData(uint32_t count)
{
    const size_t headerBytes = RoundUpTo16(sizeof(LineJobData));
    const size_t recordBytes = RoundUpTo16(sizeof(GeometryJobRecord) * count);
    uint8_t* block = static_cast<uint8_t*>(
        ZANTH_MALLOC_ALIGNED(kMemTempJobAlloc, headerBytes + recordBytes + sizeof(LineJobItem) * count, kLineJobAlignment));
    if (block == nullptr)
        return nullptr;
    LineJobData* data = reinterpret_cast<LineJobData*>(block);
    data->records = reinterpret_cast<GeometryJobRecord*>(block + headerBytes);
    data->items = reinterpret_cast<LineJobItem*>(block + headerBytes + recordBytes);
    data->jobHandle = 0;
    data->itemCount = 0;
    return data;
}

// The device's clean-up of a batch, after every item's job ran (each released its references).
void FreeLineJobData(void* jobData)
{
    ZANTH_FREE(kMemTempJobAlloc, jobData);
}

void BuildLineGeometryJob(void* jobData, unsigned index)
{
    LineJobData& data = *static_cast<LineJobData*>(jobData);
    LineJobItem& item = data.items[index];
    if (LineVertex* write = static_cast<LineVertex*>(data.records[index].vertices))
        BuildLineStrip(write, *item.parameters, item.alignmentMatrix, item.outputMatrix, item.positions->points.data(),
                       item.pointCount);
    SharedLinePositions::Release(item.positions);
    LineParameters::Release(item.parameters);
}

bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return memcmp(a.GetPtr(), b.GetPtr(), sizeof(float) * 16) == 0;
}

// A transform's frame with its Z axis in place of its translation: lines aligned to it lie in its XY
// plane wherever the transform is.
Matrix4x4f AlignedFrame(const Matrix4x4f& localToWorld)
{
    Matrix4x4f frame = localToWorld;
    for (int row = 0; row < 3; ++row)
        frame.Get(row, 3) = frame.Get(row, 2);
    return frame;
}

// The node callbacks the batch renderer calls by the draw signature.
void DrawTransientGeometryNodeCallback(RenderNodeQueue& nodes, int nodeIndex, const uint32_t* channels, int)
{
    DrawTransientGeometryNode(nodes, nodeIndex, channels);
}

// Batch flags: drawn through the callbacks, keyed by the renderer type so that only lines batch with
// lines.
constexpr uintptr_t kLineNodeBatchFlags = (uintptr_t(kRendererTypeLine) << 16) | 1u;
// Strips whose bytes a device buffer cannot address are left without geometry.
constexpr uint64_t kMaxLineBatchBytes = 0x7FFFFFFFull;

void InitializeTrailRendererClass()
{
    RegisterLineParametersBinding(g_TrailRendererClassRecord.classID, kTrailParametersBindingKind);
}

void CleanupTrailRendererClass()
{
    UnregisterLineParametersBinding(g_TrailRendererClassRecord.classID);
}
} // namespace

LineRenderer::LineRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(label, mode, kRendererTypeLine), m_UseWorldSpace(true), m_Parameters(LineParameters::Create(label)),
      m_Positions(SharedLinePositions::Create(label)), m_VertexOffset(0),
      m_CachedWorldToCamera(Matrix4x4f::kIdentity), m_CachedWorldToClip(Matrix4x4f::kIdentity), m_CachedCullingMask(0)
{
    SetVisibleFlag(false);
    // Lines write their own vertices each frame: no motion vectors, no probes.
    m_RendererData.motionVectors = 0;
    m_RendererData.lightProbeUsage = 0;
    m_RendererData.reflectionProbeUsage = 0;
}

LineRenderer::~LineRenderer()
{
    LineParameters::Release(m_Parameters);
    SharedLinePositions::Release(m_Positions);
}

template<class TransferFunction>
void LineRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    if constexpr (TransferFunction::kIsReading)
    {
        SharedLinePositions::Unshare(m_Positions);
        LineParameters::Unshare(m_Parameters);
    }
    transfer.Transfer(m_Positions->points, "m_Positions");
    transfer.Transfer(*m_Parameters, "m_Parameters");
    transfer.Transfer(m_UseWorldSpace, "m_UseWorldSpace");
}

IMPLEMENT_OBJECT_SERIALIZE(LineRenderer);

void LineRenderer::AfterLoad(int32_t mode)
{
    Renderer::AfterLoad(mode);
    SetVisibleFlag(m_Positions->points.size() > 1);
    if ((mode & 1) == 0)
        MarkBoundsDirty();
}

void LineRenderer::CheckConsistency()
{
    Renderer::CheckConsistency();
    LineParameters::Unshare(m_Parameters);
    m_Parameters->Clamp();
}

void LineRenderer::UpdateTransformInfo()
{
    if (m_TransformDirty)
    {
        if (Transform* transform = GetRenderTransform())
        {
            m_RendererData.transformType = static_cast<uint32_t>(transform->GetCombinedScaleFlags());
            transform->CopyLocalToWorldMatrix(m_RendererData.worldMatrix);
        }
    }
    if (!m_BoundsDirty)
        return;
    const dynamic_array<Vector3f>& points = m_Positions->points;
    AABB box(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    if (!points.empty())
    {
        Vector3f low = points[0], high = points[0];
        for (const Vector3f& p : points)
        {
            low = Vector3f(p.x < low.x ? p.x : low.x, p.y < low.y ? p.y : low.y, p.z < low.z ? p.z : low.z);
            high = Vector3f(p.x > high.x ? p.x : high.x, p.y > high.y ? p.y : high.y, p.z > high.z ? p.z : high.z);
        }
        box = AABB((low + high) * 0.5f, (high - low) * 0.5f);
    }
    if (m_UseWorldSpace)
    {
        m_RendererData.worldAABB = box;
        Matrix4x4f worldToLocal;
        if (!Matrix4x4f::InvertAffine(m_RendererData.worldMatrix, worldToLocal))
            worldToLocal = Matrix4x4f::kIdentity;
        TransformBounds(box, worldToLocal, m_RendererData.localAABB);
    }
    else
    {
        m_RendererData.localAABB = box;
        TransformBounds(box, m_RendererData.worldMatrix, m_RendererData.worldAABB);
    }
}

void LineRenderer::UpdateSceneMembership()
{
    Renderer::UpdateSceneMembership();
    if (m_BoundsDirty)
        MarkBoundsDirty();
}

int LineRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request)
{
    if (m_Positions->points.size() < 2)
        return -1;
    const int index = FillRenderNodeFromRenderer(queue, request);
    if (index < 0)
        return index;
    RenderNode& node = queue.GetNode(index);
    PageBlockWriter& pages = request.scratch != nullptr ? *request.scratch : queue.GetScratch();
    LineRenderNodeData* data = static_cast<LineRenderNodeData*>(AllocateFromPageBlock(pages, sizeof(LineRenderNodeData)));
    // Without its record the node draws nothing rather than another frame's vertices.
    if (data == nullptr)
        return index;
    data->handle = m_Geometry;
    data->firstVertex = m_VertexOffset;
    const uint64_t vertices = LineStripVertexCount(static_cast<uint32_t>(m_Positions->points.size()),
                                                   m_Parameters->numCornerVertices, m_Parameters->numCapVertices);
    data->vertexCount = vertices <= kMaxLineBatchBytes / kLineVertexStride ? static_cast<uint32_t>(vertices) : 0;
    node.kindWords[kRenderNodeDataKindWord] = reinterpret_cast<uintptr_t>(data);
    node.kindWords[kRenderNodeDrawKindWord] = reinterpret_cast<uintptr_t>(&DrawTransientGeometryNodeCallback);
    node.kindWords[kRenderNodeBatchDrawKindWord] = reinterpret_cast<uintptr_t>(&DrawTransientGeometryNodes);
    node.kindWords[kRenderNodeBatchFlagsKindWord] = kLineNodeBatchFlags;
    return index;
}

void LineRenderer::PrepareRenderBatch(RendererBase** renderers, int count, Camera* camera, const Matrix4x4f* worldToCamera)
{
    GfxDevice* device = GetGfxDevice();
    if (renderers == nullptr || count <= 0 || camera == nullptr || worldToCamera == nullptr || device == nullptr)
        return;
    const Matrix4x4f view = *worldToCamera;
    Matrix4x4f viewInverse;
    if (!Matrix4x4f::InvertAffine(view, viewInverse))
        viewInverse = Matrix4x4f::kIdentity;
    const Matrix4x4f clip = camera->GetWorldToClipMatrix();
    const uint32_t mask = camera->GetCullingMask();
    DynamicGeometry* geometry = device->GetDynamicGeometry();

    LineJobData* job = AllocateLineJobData(static_cast<uint32_t>(count));
    if (job == nullptr)
        return;
    dynamic_array<LineRenderer*> queued(kMemTempAlloc);
    queued.reserve(static_cast<size_t>(count));
    uint64_t byteOffset = 0;
    for (int i = 0; i < count; ++i)
    {
        LineRenderer& line = *static_cast<LineRenderer*>(renderers[i]);
        if (geometry != nullptr && geometry->IsChunkCurrent(line.m_Geometry) && line.m_CachedCullingMask == mask &&
            SameMatrix(line.m_CachedWorldToCamera, view) && SameMatrix(line.m_CachedWorldToClip, clip))
            continue;
        const uint32_t points = static_cast<uint32_t>(line.m_Positions->points.size());
        if (points < 2)
            continue;
        const uint64_t vertices =
            LineStripVertexCount(points, line.m_Parameters->numCornerVertices, line.m_Parameters->numCapVertices);
        const uint64_t bytes = vertices * kLineVertexStride;
        if (byteOffset + bytes > kMaxLineBatchBytes)
        {
            // Too much for one transient area: this line draws nothing this time.
            line.m_Geometry = DynamicGeometryChunk{};
            continue;
        }

        LineJobItem& item = job->items[job->itemCount];
        line.m_Parameters->AddRef();
        line.m_Positions->AddRef();
        item.parameters = line.m_Parameters;
        item.positions = line.m_Positions;
        item.pointCount = points;
        if (line.m_Parameters->alignment == 0)
        {
            item.alignmentMatrix = view;
            item.outputMatrix = viewInverse;
        }
        else
        {
            const Matrix4x4f localToWorld = line.GetLocalToWorldMatrix();
            item.outputMatrix = AlignedFrame(localToWorld);
            if (!Matrix4x4f::InvertAffine(item.outputMatrix, item.alignmentMatrix))
                item.alignmentMatrix = Matrix4x4f::kIdentity;
        }
        if (!line.m_UseWorldSpace)
        {
            // Local positions are taken to world space first.
            const Matrix4x4f alignment = item.alignmentMatrix;
            MultiplyMatrices4x4(alignment, line.GetLocalToWorldMatrix(), item.alignmentMatrix);
        }
        job->records[job->itemCount] = GeometryJobRecord{nullptr, nullptr, static_cast<uint32_t>(vertices), 0,
                                                         static_cast<uint32_t>(kLineVertexStride)};
        line.m_VertexOffset = static_cast<uint32_t>(byteOffset);
        line.m_CachedWorldToCamera = view;
        line.m_CachedWorldToClip = clip;
        line.m_CachedCullingMask = mask;
        byteOffset += bytes;
        ++job->itemCount;
        queued.push_back(&line);
    }
    if (job->itemCount == 0)
    {
        FreeLineJobData(job);
        return;
    }
    job->jobHandle = device->AllocateGeometryJobHandle();
    const uint32_t jobHandle = job->jobHandle;
    DynamicGeometryChunk chunk;
    // The block is the device's clean-up's from here, which may have run by the time the call returns.
    device->ScheduleGeometryJobs(jobHandle, &BuildLineGeometryJob, &FreeLineJobData, job, job->records,
                                 static_cast<int>(queued.size()), kPrimitiveTriangleStrip, chunk);
    for (LineRenderer* line : queued)
        line->m_Geometry = chunk;
    device->EndGeometryJob(jobHandle);
}

const ClassRecord* LineRenderer::GetClassRecord() const
{
    return &g_LineRendererClassRecord;
}

void LineRenderer::InstallClassHooks()
{
    InstallCoreClassHooks(g_LineRendererClassRecord, CoreClassHooks{&ObjectFactory<LineRenderer>, &InitializeLineRendererClass,
                                                                    nullptr, &CleanupLineRendererClass});
}


void LineRenderer::PositionsChanged()
{
    SetInUpdateList(true);
    MarkBoundsDirty();
}

void LineRenderer::SetUseWorldSpace(bool useWorldSpace)
{
    m_UseWorldSpace = useWorldSpace;
    PositionsChanged();
}

void LineRenderer::ResetToDefaults()
{
    Renderer::ResetToDefaults();
    m_UseWorldSpace = true;
    SharedLinePositions::Unshare(m_Positions);
    m_Positions->points.clear();
    m_Positions->points.push_back(Vector3f(0.0f, 0.0f, 0.0f));
    m_Positions->points.push_back(Vector3f(0.0f, 0.0f, 1.0f));
    LineParameters::Unshare(m_Parameters);
    m_Parameters->ResetToDefaults();
    SetVisibleFlag(true);
}

void LineRenderer::SetVertexCount(int32_t count)
{
    if (count < 0)
    {
        LogLineError(kLineNegativeVertexCountMessage);
        count = 0;
    }
    SetInUpdateList(true);
    SharedLinePositions::Unshare(m_Positions);
    m_Positions->points.resize(static_cast<size_t>(count), Vector3f(0.0f, 0.0f, 0.0f));
    SetVisibleFlag(count > 1);
    MarkBoundsDirty();
}

void LineRenderer::SetPosition(int32_t index, const Vector3f& position)
{
    SharedLinePositions::Unshare(m_Positions);
    PositionsChanged();
    if (index < 0 || index >= GetVertexCount())
    {
        LogLineError(kLineSetPositionOutOfBoundsMessage);
        return;
    }
    m_Positions->points[static_cast<size_t>(index)] = position;
}

Vector3f LineRenderer::GetPosition(int32_t index) const
{
    if (index < 0 || index >= GetVertexCount())
    {
        LogLineError(kLineGetPositionOutOfBoundsMessage);
        return Vector3f(0.0f, 0.0f, 0.0f);
    }
    return m_Positions->points[static_cast<size_t>(index)];
}

int32_t LineRenderer::GetPositions(Vector3f* destination, int32_t count) const
{
    const int32_t positions = GetVertexCount();
    if (count < positions)
        LogLineError(kLineGetPositionsTooSmallMessage);
    const int32_t copied = count < positions ? (count > 0 ? count : 0) : positions;
    if (copied > 0)
        memcpy(destination, m_Positions->points.data(), static_cast<size_t>(copied) * sizeof(Vector3f));
    return copied;
}

void LineRenderer::SetPositions(const Vector3f* source, int32_t count)
{
    const int32_t positions = GetVertexCount();
    const int32_t written = count < positions ? (count > 0 ? count : 0) : positions;
    SharedLinePositions::Unshare(m_Positions);
    PositionsChanged();
    if (written == 0 || source == nullptr)
        return;
    memcpy(m_Positions->points.data(), source, static_cast<size_t>(written) * sizeof(Vector3f));
}

TrailRenderer::TrailRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(label, mode, kRendererTypeTrail), m_Time(0.0f), m_MinVertexDistance(0.0f), m_Autodestruct(false), m_Parameters(LineParameters::Create(label)), m_Points(SharedTrailPoints::Create(label))
{
}

TrailRenderer::~TrailRenderer()
{
    LineParameters::Release(m_Parameters);
    SharedTrailPoints::Release(m_Points);
}

const ClassRecord* TrailRenderer::GetClassRecord() const
{
    return &g_TrailRendererClassRecord;
}

void TrailRenderer::InstallClassHooks()
{
    InstallCoreClassHooks(g_TrailRendererClassRecord, CoreClassHooks{&ObjectFactory<TrailRenderer>, &InitializeTrailRendererClass,
                                                                     nullptr, &CleanupTrailRendererClass});
}

void TrailRenderer::UpdateLocalAABB()
{
    m_RendererData.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

void TrailRenderer::ResetToDefaults()
{
    Renderer::ResetToDefaults();
    m_Time = kDefaultTrailTime;
    m_MinVertexDistance = kDefaultMinVertexDistance;
    LineParameters::Unshare(m_Parameters);
    m_Parameters->ResetToDefaults();
    Clear();
}

void TrailRenderer::Clear()
{
    SharedTrailPoints::Unshare(m_Points);
    m_Points->points.clear();
}
