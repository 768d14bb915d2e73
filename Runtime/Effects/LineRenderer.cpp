#include "Runtime/Effects/LineRenderer.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Effects/LineParametersBinding.h"
#include "Runtime/Logging/Core/LogCore.h"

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
    RegisterLineParametersBinding(g_LineRendererClassRecord.classID, kLineParametersBindingKind);
}

void CleanupLineRendererClass()
{
    UnregisterLineParametersBinding(g_LineRendererClassRecord.classID);
}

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
    : Renderer(label, mode, kRendererTypeLine), m_Parameters(LineParameters::Create(label)),
      m_Positions(LinePositions::Create(label)), m_UseWorldSpace(true)
{
}

LineRenderer::~LineRenderer()
{
    LineParameters::Release(m_Parameters);
    LinePositions::Release(m_Positions);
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

// No geometry yet: the bounds are a point.
void LineRenderer::UpdateLocalAABB()
{
    m_RendererData.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

void LineRenderer::ResetToDefaults()
{
    Renderer::ResetToDefaults();
    m_UseWorldSpace = true;
    LinePositions::Unshare(m_Positions);
    m_Positions->points.clear();
    m_Positions->points.push_back(Vector3f(0.0f, 0.0f, 0.0f));
    m_Positions->points.push_back(Vector3f(0.0f, 0.0f, 1.0f));
    LineParameters::Unshare(m_Parameters);
    m_Parameters->ResetToDefaults();
}

void LineRenderer::SetVertexCount(int32_t count)
{
    if (count < 0)
    {
        LogLineError(kLineNegativeVertexCountMessage);
        count = 0;
    }
    LinePositions::Unshare(m_Positions);
    m_Positions->points.resize(static_cast<size_t>(count), Vector3f(0.0f, 0.0f, 0.0f));
}

void LineRenderer::SetPosition(int32_t index, const Vector3f& position)
{
    if (index < 0 || index >= GetVertexCount())
    {
        LogLineError(kLineSetPositionOutOfBoundsMessage);
        return;
    }
    LinePositions::Unshare(m_Positions);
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
    if (written == 0)
        return;
    LinePositions::Unshare(m_Positions);
    memcpy(m_Positions->points.data(), source, static_cast<size_t>(written) * sizeof(Vector3f));
}

TrailRenderer::TrailRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(label, mode, kRendererTypeTrail), m_Time(0.0f), m_MinVertexDistance(0.0f), m_Autodestruct(false), m_Parameters(LineParameters::Create(label)), m_Points(LinePositions::Create(label))
{
}

TrailRenderer::~TrailRenderer()
{
    LineParameters::Release(m_Parameters);
    LinePositions::Release(m_Points);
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
    LinePositions::Unshare(m_Points);
    m_Points->points.clear();
}
