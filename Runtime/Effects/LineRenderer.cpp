#include "Runtime/Effects/LineRenderer.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Effects/LineParametersBinding.h"
#include "Runtime/Effects/LineStripBuilder.h"
#include "Runtime/Effects/StripBatch.h"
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

void BuildLineGeometryJob(void* jobData, unsigned index)
{
    StripJobData& data = *static_cast<StripJobData*>(jobData);
    StripJobItem& item = data.items[index];
    if (LineVertex* write = static_cast<LineVertex*>(StripJobVertices(data, index)))
        BuildLineStrip(write, *item.parameters, item.alignmentMatrix, item.outputMatrix, item.positions->points.data(),
                       item.pointCount);
    SharedLinePositions::Release(item.positions);
    LineParameters::Release(item.parameters);
}

} // namespace

LineRenderer::LineRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(label, mode, kRendererTypeLine), m_UseWorldSpace(true), m_Parameters(LineParameters::Create(label)),
      m_Positions(SharedLinePositions::Create(label))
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
    const uint32_t points = static_cast<uint32_t>(m_Positions->points.size());
    if (points < 2)
        return -1;
    return AddStripRenderNode(*this, queue, request, m_Geometry,
                              LineStripVertexCount(points, m_Parameters->numCornerVertices, m_Parameters->numCapVertices));
}

void LineRenderer::PrepareRenderBatch(RendererBase** renderers, int count, Camera* camera, const Matrix4x4f* worldToCamera)
{
    if (renderers == nullptr || count <= 0 || camera == nullptr || worldToCamera == nullptr || GetGfxDevice() == nullptr)
        return;
    StripBatch batch(count, *camera, *worldToCamera);
    if (!batch.IsReady())
        return;
    for (int i = 0; i < count; ++i)
    {
        LineRenderer& line = *static_cast<LineRenderer*>(renderers[i]);
        const uint32_t points = static_cast<uint32_t>(line.m_Positions->points.size());
        if (points < 2 || batch.IsCurrent(line.m_Geometry))
            continue;
        const LineParameters& parameters = *line.m_Parameters;
        StripJobItem* item = batch.Add(
            line.m_Geometry, LineStripVertexCount(points, parameters.numCornerVertices, parameters.numCapVertices));
        if (item == nullptr)
            continue;
        line.m_Parameters->AddRef();
        line.m_Positions->AddRef();
        item->parameters = line.m_Parameters;
        item->positions = line.m_Positions;
        item->pointCount = points;
        const Matrix4x4f localToWorld = line.GetLocalToWorldMatrix();
        batch.SetMatrices(*item, parameters.alignment, localToWorld);
        if (!line.m_UseWorldSpace)
        {
            // Local positions are taken to world space first.
            const Matrix4x4f alignment = item->alignmentMatrix;
            MultiplyMatrices4x4(alignment, localToWorld, item->alignmentMatrix);
        }
    }
    batch.Submit(&BuildLineGeometryJob);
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


const ClassRecord* LineRenderer::GetClassRecord() const
{
    return &g_LineRendererClassRecord;
}

void LineRenderer::InstallClassHooks()
{
    InstallCoreClassHooks(g_LineRendererClassRecord, CoreClassHooks{&ObjectFactory<LineRenderer>, &InitializeLineRendererClass,
                                                                    nullptr, &CleanupLineRendererClass});
}
