#include "Runtime/Effects/TrailRenderer.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Effects/LineParametersBinding.h"
#include "Runtime/Effects/LineStripBuilder.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Transform/Transform.h"

#include <cstring>
#include <limits>
#include <type_traits>

namespace
{
const float kDefaultTrailTime = 5.0f;
const float kDefaultMinVertexDistance = 0.1f;
// Due at once, whatever the time scale.
const float kAutodestructDelay = -100.0f;
// Buffers below this many bytes live on the stack.
constexpr size_t kTrailStackBytes = 2000;
const float kInfinity = std::numeric_limits<float>::infinity();

void HandleTrailTransformChanged(Object* receiver, int, MessageData*)
{
    static_cast<TrailRenderer*>(receiver)->OnTransformChanged();
}

void InitializeTrailRendererClass()
{
    GetMessageTable().RegisterCallback(g_TrailRendererClassRecord, kOnTransformChanged, &HandleTrailTransformChanged,
                                       &g_IntClassRecord);
    GetEngineCallbackLists().rendererTypeCallbacks[kRendererTypeTrail].Register(&TrailRenderer::PrepareRenderBatch);
    RegisterLineParametersBinding(g_TrailRendererClassRecord.classID, kTrailParametersBindingKind);
}

void CleanupTrailRendererClass()
{
    GetEngineCallbackLists().rendererTypeCallbacks[kRendererTypeTrail].Unregister(&TrailRenderer::PrepareRenderBatch);
    UnregisterLineParametersBinding(g_TrailRendererClassRecord.classID);
}

uint64_t TrailVertexCount(int32_t pointCount, const LineParameters& parameters)
{
    return LineStripVertexCount(static_cast<uint32_t>(pointCount) + 1, parameters.numCornerVertices,
                                parameters.numCapVertices);
}

// The ribbon runs from the object through the points from newest to oldest: entry 0 is the head,
// the oldest point the last entry.
void BuildTrailGeometryJob(void* jobData, unsigned index)
{
    StripJobData& data = *static_cast<StripJobData*>(jobData);
    StripJobItem& item = data.items[index];
    if (LineVertex* write = static_cast<LineVertex*>(StripJobVertices(data, index)))
    {
        const size_t bytes = sizeof(Vector3f) * item.pointCount;
        Vector3f stackPositions[kTrailStackBytes / sizeof(Vector3f)];
        Vector3f* positions = bytes < kTrailStackBytes
                                  ? stackPositions
                                  : static_cast<Vector3f*>(ZANTH_MALLOC_ALIGNED(kMemTempAlloc, bytes, alignof(Vector3f)));
        if (positions != nullptr)
        {
            const dynamic_array<TrailPoint>& ring = item.trailPoints->points;
            const uint32_t slots = static_cast<uint32_t>(ring.size());
            positions[0] = item.head;
            uint32_t slot = item.oldestIndex;
            for (uint32_t entry = item.pointCount - 1; entry >= 1; --entry)
            {
                const TrailPoint& point = ring[slot];
                positions[entry] = Vector3f(point.x, point.y, point.z);
                slot = slot + 1 < slots ? slot + 1 : 0;
            }
            BuildLineStrip(write, *item.parameters, item.alignmentMatrix, item.outputMatrix, positions, item.pointCount);
            if (positions != stackPositions)
                ZANTH_FREE(kMemTempAlloc, positions);
        }
    }
    SharedTrailPoints::Release(item.trailPoints);
    LineParameters::Release(item.parameters);
}

// The five colours of the oldest layout; `stored` tells which of them the data held.
struct DeprecatedTrailColors
{
    ColorRGBA32 colors[5];
    bool stored[5];
    static const char* GetTypeName() { return "DeprecatedColors"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[5] = {"m_Color[0]", "m_Color[1]", "m_Color[2]", "m_Color[3]", "m_Color[4]"};
        for (int i = 0; i < 5; ++i)
        {
            transfer.Transfer(colors[i], kNames[i]);
            if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
                stored[i] = transfer.DidReadLastField();
        }
    }
};

// Version-1 data: two widths into multiplier and curve, five colours into the gradient's keys at
// quarter steps. A pair or a colour set the data lacks leaves that part as it is.
void ConvertOldTrailFields(SafeBinaryReader& transfer, LineParameters& parameters)
{
    float startWidth = 0.0f;
    float endWidth = 0.0f;
    transfer.Transfer(startWidth, "m_StartWidth");
    const bool hasStart = transfer.DidReadLastField();
    transfer.Transfer(endWidth, "m_EndWidth");
    if (hasStart && transfer.DidReadLastField())
        parameters.SetWidthsFromOldLayout(startWidth, endWidth);
    DeprecatedTrailColors old = {};
    transfer.Transfer(old, "m_Colors");
    if (!transfer.DidReadLastField())
        return;
    for (bool stored : old.stored)
        if (!stored)
            return;
    GradientColorKey colors[5];
    GradientAlphaKey alphas[5];
    for (int i = 0; i < 5; ++i)
    {
        const ColorRGBA32& c = old.colors[i];
        const float time = static_cast<float>(i) * 0.25f;
        colors[i] = GradientColorKey{ColorRGBA(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f), time};
        alphas[i] = GradientAlphaKey{c.a / 255.0f, time};
    }
    parameters.colorGradient.SetColorKeys(colors, 5);
    parameters.colorGradient.SetAlphaKeys(alphas, 5);
}
} // namespace

TrailRenderer::TrailRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(label, mode, kRendererTypeTrail), m_Time(0.0f), m_MinVertexDistance(0.0f), m_Autodestruct(false),
      m_TransformChanged(false), m_Armed(false), m_Points(SharedTrailPoints::Create(label)), m_NewestIndex(0),
      m_OldestIndex(0), m_PointCount(0), m_BoundsMin(kInfinity, kInfinity, kInfinity),
      m_BoundsMax(-kInfinity, -kInfinity, -kInfinity), m_Parameters(LineParameters::Create(label))
{
    m_RendererData.lightProbeUsage = 0;
    m_RendererData.reflectionProbeUsage = 0;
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

template<class TransferFunction>
void TrailRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Time, "m_Time");
    if constexpr (TransferFunction::kIsReading)
        LineParameters::Unshare(m_Parameters);
    transfer.Transfer(*m_Parameters, "m_Parameters");
    transfer.Transfer(m_MinVertexDistance, "m_MinVertexDistance");
    transfer.Transfer(m_Autodestruct, "m_Autodestruct");
    if constexpr (TransferFunction::kIsReading)
    {
        if (!m_Autodestruct)
            m_Armed = false;
    }
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
    {
        if (transfer.IsStoredVersionAtMost(1))
            ConvertOldTrailFields(transfer, *m_Parameters);
    }
}

IMPLEMENT_OBJECT_SERIALIZE(TrailRenderer);

void TrailRenderer::CheckConsistency()
{
    Renderer::CheckConsistency();
    LineParameters::Unshare(m_Parameters);
    m_Parameters->Clamp();
}

void TrailRenderer::ResetToDefaults()
{
    Renderer::ResetToDefaults();
    m_Time = kDefaultTrailTime;
    m_MinVertexDistance = kDefaultMinVertexDistance;
    m_TransformChanged = true;
    LineParameters::Unshare(m_Parameters);
    m_Parameters->ResetToDefaults();
    Clear();
}

void TrailRenderer::Clear()
{
    SharedTrailPoints::Unshare(m_Points);
    m_Points->points.clear();
    m_Points->points.free_memory();
    m_OldestIndex = 0;
    m_NewestIndex = 0;
    m_PointCount = 0;
    m_BoundsMin = Vector3f(kInfinity, kInfinity, kInfinity);
    m_BoundsMax = Vector3f(-kInfinity, -kInfinity, -kInfinity);
}

TrailPoint TrailRenderer::GetPoint(int32_t age) const
{
    const size_t slots = m_Points->points.size();
    if (age < 0 || age >= m_PointCount || slots == 0)
        return TrailPoint{0, 0, 0, 0};
    return m_Points->points[(m_OldestIndex + static_cast<uint32_t>(age)) % slots];
}

void TrailRenderer::OnTransformChanged()
{
    SetTransformDirty();
    m_TransformChanged = true;
}

void TrailRenderer::RecordPoint(const Vector3f& p, float now)
{
    SharedTrailPoints::Unshare(m_Points);
    dynamic_array<TrailPoint>& ring = m_Points->points;
    const uint32_t count = static_cast<uint32_t>(m_PointCount);
    if (count == ring.size())
    {
        // A full ring is laid out oldest first before it grows by the one slot the new point takes.
        const size_t bytes = sizeof(TrailPoint) * count;
        TrailPoint stackPoints[kTrailStackBytes / sizeof(TrailPoint)];
        TrailPoint* ordered = bytes < kTrailStackBytes
                                  ? stackPoints
                                  : static_cast<TrailPoint*>(ZANTH_MALLOC_ALIGNED(kMemTempAlloc, bytes, alignof(TrailPoint)));
        if (ordered == nullptr)
            return;
        for (uint32_t i = 0; i < count; ++i)
            ordered[i] = ring[(m_OldestIndex + i) % count];
        ring.resize(count + 1, TrailPoint{0, 0, 0, 0});
        if (ring.size() != count + 1)
        {
            if (ordered != stackPoints)
                ZANTH_FREE(kMemTempAlloc, ordered);
            return;
        }
        if (count > 0)
            memcpy(ring.data(), ordered, bytes);
        if (ordered != stackPoints)
            ZANTH_FREE(kMemTempAlloc, ordered);
        m_OldestIndex = 0;
        m_NewestIndex = count;
    }
    else
        m_NewestIndex = count == 0 ? m_OldestIndex : (m_NewestIndex + 1) % static_cast<uint32_t>(ring.size());
    ++m_PointCount;
    ring[m_NewestIndex] = TrailPoint{p.x, p.y, p.z, now};
}

void TrailRenderer::UpdateSceneMembership()
{
    Renderer::UpdateSceneMembership();
    const TimeManager* time = GetTimeManager();
    const float now = time != nullptr ? static_cast<float>(time->GetCurTime()) : 0.0f;

    const uint32_t slots = static_cast<uint32_t>(m_Points->points.size());
    while (m_PointCount > 0 && now > m_Points->points[m_OldestIndex].time + m_Time)
    {
        m_OldestIndex = (m_OldestIndex + 1) % slots;
        --m_PointCount;
    }

    if (m_TransformChanged && GetEnabled())
    {
        const Matrix4x4f& world = GetWorldMatrix();
        const Vector3f p(world.Get(0, 3), world.Get(1, 3), world.Get(2, 3));
        bool record = m_PointCount == 0;
        if (!record)
        {
            const TrailPoint& newest = m_Points->points[m_NewestIndex];
            const float dx = p.x - newest.x, dy = p.y - newest.y, dz = p.z - newest.z;
            record = dx * dx + dy * dy + dz * dz > m_MinVertexDistance * m_MinVertexDistance;
        }
        if (record)
            RecordPoint(p, now);
        if (m_PointCount > 0)
        {
            const TrailPoint& newest = m_Points->points[m_NewestIndex];
            m_BoundsMin = Vector3f(newest.x < m_BoundsMin.x ? newest.x : m_BoundsMin.x,
                                   newest.y < m_BoundsMin.y ? newest.y : m_BoundsMin.y,
                                   newest.z < m_BoundsMin.z ? newest.z : m_BoundsMin.z);
            m_BoundsMax = Vector3f(newest.x > m_BoundsMax.x ? newest.x : m_BoundsMax.x,
                                   newest.y > m_BoundsMax.y ? newest.y : m_BoundsMax.y,
                                   newest.z > m_BoundsMax.z ? newest.z : m_BoundsMax.z);
        }
        MarkBoundsDirty();
    }

    if (m_PointCount > 1)
        m_Armed = true;
    else if (m_Autodestruct && m_Armed && GetPlayingFlag() && GetGameObject() != nullptr)
        DestroyObjectDelayed(GetGameObject(), kAutodestructDelay);

    SetInUpdateList(true);
    m_TransformChanged = false;
}

void TrailRenderer::UpdateTransformInfo()
{
    if (Transform* transform = GetRenderTransform())
    {
        m_RendererData.transformType = static_cast<uint32_t>(transform->GetCombinedScaleFlags());
        transform->CopyLocalToWorldMatrix(m_RendererData.worldMatrix);
    }
    const bool empty = m_BoundsMin.x == kInfinity || m_BoundsMax.x == -kInfinity;
    AABB world(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    if (!empty)
        world = AABB((m_BoundsMin + m_BoundsMax) * 0.5f, (m_BoundsMax - m_BoundsMin) * 0.5f);
    m_RendererData.worldAABB = world;
    Matrix4x4f worldToLocal;
    if (!Matrix4x4f::InvertAffine(m_RendererData.worldMatrix, worldToLocal))
        worldToLocal = Matrix4x4f::kIdentity;
    TransformBounds(world, worldToLocal, m_RendererData.localAABB);
}

int TrailRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request)
{
    if (m_PointCount <= 0)
        return -1;
    return AddStripRenderNode(*this, queue, request, m_Geometry, TrailVertexCount(m_PointCount, *m_Parameters));
}

void TrailRenderer::PrepareRenderBatch(RendererBase** renderers, int count, Camera* camera, const Matrix4x4f* worldToCamera)
{
    if (renderers == nullptr || count <= 0 || camera == nullptr || worldToCamera == nullptr || GetGfxDevice() == nullptr)
        return;
    StripBatch batch(count, *camera, *worldToCamera);
    if (!batch.IsReady())
        return;
    for (int i = 0; i < count; ++i)
    {
        TrailRenderer& trail = *static_cast<TrailRenderer*>(renderers[i]);
        if (trail.m_PointCount <= 0 || batch.IsCurrent(trail.m_Geometry))
            continue;
        StripJobItem* item = batch.Add(trail.m_Geometry, TrailVertexCount(trail.m_PointCount, *trail.m_Parameters));
        if (item == nullptr)
            continue;
        trail.m_Parameters->AddRef();
        trail.m_Points->AddRef();
        item->parameters = trail.m_Parameters;
        item->trailPoints = trail.m_Points;
        item->pointCount = static_cast<uint32_t>(trail.m_PointCount) + 1;
        item->oldestIndex = trail.m_OldestIndex;
        const Matrix4x4f& world = trail.m_RendererData.worldMatrix;
        item->head = Vector3f(world.Get(0, 3), world.Get(1, 3), world.Get(2, 3));
        batch.SetMatrices(*item, trail.m_Parameters->alignment, world);
    }
    batch.Submit(&BuildTrailGeometryJob);
}
