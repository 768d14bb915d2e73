#include "Runtime/Camera/SceneCulling/LODGroup.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectSerialization.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Camera/SceneCulling/RendererBounds.h"
#include "Runtime/Camera/SceneCulling/RendererMessages.h"
#include "Runtime/Camera/SceneCulling/RendererRegistry.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace
{
const char* const kForceLODOutsideLevels = "SetLODs: Attempting to force a LOD outside the number available LODs";
// The scale bit of a transform change mask.
const int32_t kLODTransformChangedScale = 8;

void HandleLODGroupTransformChanged(Object* receiver, int, MessageData* data)
{
    static_cast<LODGroup*>(receiver)->OnTransformChanged(data != nullptr ? data->GetInt() : 0);
}

// A reference that names a loaded (or loadable) renderer; references of another class are none.
Renderer* ResolveLODRenderer(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(g_RendererClassRecord) ? static_cast<Renderer*>(object) : nullptr;
}

SceneNode* LODRendererNode(Renderer& renderer)
{
    RendererRegistry* registry = GetRendererRegistry();
    if (!renderer.IsInScene() || registry == nullptr)
        return nullptr;
    return &registry->GetNode(renderer.GetSceneHandle());
}

struct LODGeometryBoundsEntry
{
    const ClassRecord* rendererClass;
    LODGeometryBoundsFunction function;
};
// Mesh and billboard renderers, with room to spare.
const int kLODGeometryBoundsClassCount = 4;
LODGeometryBoundsEntry g_LODGeometryBounds[kLODGeometryBoundsClassCount];

LODGeometryBoundsFunction FindLODGeometryBoundsFunction(const Renderer& renderer)
{
    for (const LODGeometryBoundsEntry& entry : g_LODGeometryBounds)
        if (entry.function != nullptr && renderer.IsDerivedFrom(*entry.rendererClass))
            return entry.function;
    return nullptr;
}

bool IsFiniteBox(const MinMaxAABB& box)
{
    return std::isfinite(box.min.x) && std::isfinite(box.min.y) && std::isfinite(box.min.z) && std::isfinite(box.max.x) &&
           std::isfinite(box.max.y) && std::isfinite(box.max.z);
}

template<class Array>
void AppendCachedRenderer(Array& array, typename Array::value_type value)
{
    if (array.size() == array.capacity())
        array.reserve(array.capacity() == 0 ? 1 : array.capacity() * 2);
    array.push_back(value);
}
} // namespace

namespace
{
struct LODRendererReference
{
    int32_t instanceID;
};
} // namespace

template<>
struct SerializeTraits<LODRendererReference>
{
    static const char* GetTypeName() { return "PPtr<Renderer>"; }
    static constexpr bool kIsBasicType = false;
    // Array traits: this file holds no array of the type, but one would read them.
    [[maybe_unused]] static constexpr bool kIsBlockCopyable = false;
    // A 32-bit file id and a 64-bit path id.
    [[maybe_unused]] static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(LODRendererReference& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

template<>
struct SerializeTraits<LODRenderer>
{
    static const char* GetTypeName() { return "LODRenderer"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(LODRenderer& data, TransferFunction& transfer)
    {
        LODRendererReference reference = {data.renderer};
        transfer.Transfer(reference, "renderer");
        if constexpr (TransferFunction::kIsReading)
            data.renderer = reference.instanceID;
    }
};

template<>
struct SerializeTraits<LOD>
{
    static const char* GetTypeName() { return "LOD"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(LOD& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.screenRelativeHeight, "screenRelativeHeight");
        transfer.Transfer(data.fadeTransitionWidth, "fadeTransitionWidth");
        transfer.Transfer(data.renderers, "renderers");
    }
};

template<>
struct SerializeTraits<LODStruct50>
{
    static const char* GetTypeName() { return "LODStruct50"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 16;

    template<class TransferFunction>
    static void Transfer(LODStruct50& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.screenRelativeHeight, "screenRelativeHeight");
        transfer.Transfer(data.fadeMode, "fadeMode");
        transfer.Transfer(data.fadeTransitionWidth, "fadeTransitionWidth");
        transfer.Transfer(data.renderers, "renderers");
    }
};

LODGroup::LODGroup(MemoryLabel label, ObjectCreationMode mode)
    : Component(label, mode), m_LocalReferencePoint(0, 0, 0), m_Size(1.0f), m_FadeMode(kLODFadeNone),
      m_AnimateCrossFading(false), m_LODs(label), m_RegistryIndex(-1), m_Enabled(true),
      m_CachedRenderers(kMemDynamicArray)
{
}

LODGroup::~LODGroup() = default;

const ClassRecord* LODGroup::GetClassRecord() const
{
    return &g_LODGroupClassRecord;
}

void LODGroup::InstallClassHooks()
{
    InstallCoreClassHooks(g_LODGroupClassRecord,
                          CoreClassHooks{&ObjectFactory<LODGroup>, &LODGroup::InitializeClass, nullptr, &LODGroup::CleanupClass});
}

void LODGroup::InitializeClass()
{
    GetMessageTable().RegisterCallback(g_LODGroupClassRecord, kOnTransformChanged, &HandleLODGroupTransformChanged,
                                       &g_IntClassRecord);
}

void LODGroup::CleanupClass() {}

void LODGroup::AfterLoad(int32_t mode)
{
    Component::AfterLoad(mode);
    RefreshRegistration(IsGameObjectActive());
}

void LODGroup::CheckConsistency()
{
    Component::CheckConsistency();
    if (m_LODs.size() > kMaximumLODLevels)
        m_LODs.resize(kMaximumLODLevels);
}

void LODGroup::ResetToDefaults()
{
    m_LocalReferencePoint = Vector3f(0, 0, 0);
    m_Size = 1.0f;
    m_LODs.clear();
}

void LODGroup::AddDefaultLODs()
{
    for (float height : {0.6f, 0.3f, 0.1f})
        m_LODs.emplace_back(height, 0.0f, m_LODs.get_memory_label());
}

void LODGroup::Deactivate(int mode)
{
    Component::Deactivate(mode);
    RemoveFromRegistry();
}

void LODGroup::SetEnabled(bool enabled)
{
    if (enabled == m_Enabled)
        return;
    m_Enabled = enabled;
    RefreshRegistration(IsGameObjectActive());
}

bool LODGroup::IsGameObjectActive() const
{
    return m_GameObject != nullptr && m_GameObject->IsActive();
}

Transform* LODGroup::GetTransform() const
{
    return m_GameObject != nullptr ? static_cast<Transform*>(m_GameObject->GetTransformComponent()) : nullptr;
}

Vector3f LODGroup::GetWorldReferencePoint() const
{
    Transform* transform = GetTransform();
    return transform != nullptr ? transform->TransformPoint(m_LocalReferencePoint) : m_LocalReferencePoint;
}

float LODGroup::GetWorldSpaceScale() const
{
    Transform* transform = GetTransform();
    if (transform == nullptr)
        return 1.0f;
    const Vector3f scale = transform->GetLossyScale();
    return std::max(std::max(std::fabs(scale.x), std::fabs(scale.y)), std::fabs(scale.z));
}

void LODGroup::GetLODGroupLevels(LODGroupLevels& levels) const
{
    const uint32_t count = static_cast<uint32_t>(m_LODs.size());
    const uint32_t used = std::min<uint32_t>(count, kMaximumLODLevels);
    levels.levelCount = count;
    for (uint32_t i = 0; i < used; ++i)
        levels.levels[i] = LODLevelSettings{m_LODs[i].screenRelativeHeight, m_LODs[i].fadeTransitionWidth};
    levels.fadeMode = m_FadeMode;
    levels.animateCrossFading = m_AnimateCrossFading;
    levels.billboardTail = false;
    if (used > 0)
    {
        const dynamic_array<LODRenderer>& last = m_LODs[used - 1].renderers;
        if (last.size() == 1 && last[0].renderer != 0)
        {
            Object* object = Object::FindByInstanceID(last[0].renderer);
            levels.billboardTail = object != nullptr && object->IsDerivedFrom(g_BillboardRendererClassRecord);
        }
    }
    levels.contextInstanceID = GetInstanceID();
}

void LODGroup::AddToRegistry()
{
    LODGroupRegistry* registry = GetLODGroupRegistry();
    if (m_Enabled && registry != nullptr)
        m_RegistryIndex = static_cast<int32_t>(registry->AddGroup(this, GetWorldReferencePoint(), GetWorldSpaceSize()));
    else
        m_RegistryIndex = 0;
    RegisterCachedRenderers();
}

void LODGroup::RemoveFromRegistry()
{
    if (m_RegistryIndex == -1)
        return;
    ClearCachedRenderers();
    if (m_RegistryIndex != 0)
    {
        if (LODGroupRegistry* registry = GetLODGroupRegistry())
            registry->RemoveGroup(static_cast<uint32_t>(m_RegistryIndex));
    }
    m_RegistryIndex = -1;
}

void LODGroup::SyncWithRegistry()
{
    if (m_RegistryIndex == -1)
        return;
    RemoveFromRegistry();
    AddToRegistry();
}

void LODGroup::RefreshRegistration(bool active)
{
    RemoveFromRegistry();
    if (active)
        AddToRegistry();
}

void LODGroup::UpdateRecord()
{
    if (m_RegistryIndex < 0)
        return;
    if (LODGroupRegistry* registry = GetLODGroupRegistry())
        registry->UpdateGroup(static_cast<uint32_t>(m_RegistryIndex), this, GetWorldReferencePoint(), GetWorldSpaceSize());
}

void LODGroup::RegisterCachedRenderers()
{
    // A record holds eight levels; renderers listed only past them are not claimed.
    const size_t levels = std::min<size_t>(m_LODs.size(), kMaximumLODLevels);
    for (size_t i = 0; i < levels; ++i)
    {
        const uint32_t bit = 1u << i;
        for (const LODRenderer& entry : m_LODs[i].renderers)
        {
            Renderer* renderer = ResolveLODRenderer(entry.renderer);
            if (renderer == nullptr)
                continue;
            LODGroup* owner = renderer->GetLODGroup();
            if (owner != nullptr && owner != this)
            {
                const std::string rendererName = renderer->GetName();
                const std::string groupName = GetName();
                const std::string ownerName = owner->GetName();
                char message[512];
                std::snprintf(message, sizeof(message), "Renderer '%s' is registered with more than one LODGroup ('%s' and '%s').",
                              rendererName.c_str(), groupName.c_str(), ownerName.c_str());
                EmitLogMessage(message, 0, "", 0, kLogModeWarning, renderer->GetInstanceID(), 0, 0);
                continue;
            }
            SceneNode* node = LODRendererNode(*renderer);
            if (owner == this)
            {
                if (node != nullptr)
                    node->lodMask |= bit;
                continue;
            }
            renderer->SetLODGroup(this);
            if (node != nullptr)
            {
                node->lodSet = 0;
                node->lodGroup = static_cast<uint16_t>(m_RegistryIndex);
                node->lodMask = bit;
            }
            AppendCachedRenderer(m_CachedRenderers, renderer);
        }
    }
}

void LODGroup::ClearCachedRenderers()
{
    for (Renderer* renderer : m_CachedRenderers)
    {
        renderer->SetLODGroup(nullptr);
        if (SceneNode* node = LODRendererNode(*renderer))
        {
            node->lodSet = 0;
            node->lodGroup = 0;
            node->lodMask = 0;
        }
    }
    m_CachedRenderers.clear();
}

void LODGroup::SetLODGroupIndex(int32_t index)
{
    m_RegistryIndex = index;
    for (Renderer* renderer : m_CachedRenderers)
    {
        if (SceneNode* node = LODRendererNode(*renderer))
        {
            node->lodSet = 0;
            node->lodGroup = static_cast<uint16_t>(index);
        }
    }
}

void LODGroup::GetLODGroupIndexAndMask(const Renderer* renderer, uint32_t& index, uint32_t& mask) const
{
    index = static_cast<uint32_t>(m_RegistryIndex);
    mask = 0;
    if (renderer == nullptr)
        return;
    const int32_t id = renderer->GetInstanceID();
    const size_t levels = std::min<size_t>(m_LODs.size(), kMaximumLODLevels);
    for (size_t i = 0; i < levels; ++i)
    {
        for (const LODRenderer& entry : m_LODs[i].renderers)
        {
            if (entry.renderer == id)
            {
                mask |= 1u << i;
                break;
            }
        }
    }
}

void LODGroup::RemoveFromCachedRenderers(Renderer* renderer)
{
    for (size_t i = 0; i < m_CachedRenderers.size(); ++i)
    {
        if (m_CachedRenderers[i] == renderer)
        {
            m_CachedRenderers[i] = m_CachedRenderers.back();
            m_CachedRenderers.pop_back();
            return;
        }
    }
}

void LODGroup::OnTransformChanged(int32_t mask)
{
    if (m_RegistryIndex == -1)
        return;
    LODGroupRegistry* registry = GetLODGroupRegistry();
    if (registry == nullptr)
        return;
    if ((mask & kLODTransformChangedScale) != 0)
        registry->UpdateGroup(static_cast<uint32_t>(m_RegistryIndex), this, GetWorldReferencePoint(), GetWorldSpaceSize());
    else
        registry->SetGroupReferencePoint(static_cast<uint32_t>(m_RegistryIndex), GetWorldReferencePoint());
}

void LODGroup::SetLocalReferencePoint(const Vector3f& point)
{
    m_LocalReferencePoint = point;
    SyncWithRegistry();
}

void LODGroup::SetSize(float size)
{
    m_Size = size;
    SyncWithRegistry();
}

void LODGroup::SetLODs(const LOD* levels, int count)
{
    m_LODs.clear();
    for (int i = 0; i < count; ++i)
    {
        LOD& level = m_LODs.emplace_back(levels[i].screenRelativeHeight, levels[i].fadeTransitionWidth,
                                         m_LODs.get_memory_label());
        level.renderers.assign(levels[i].renderers.begin(), levels[i].renderers.end());
    }
    SyncWithRegistry();
}

void LODGroup::SetFadeMode(int32_t mode)
{
    if (mode == m_FadeMode)
        return;
    m_FadeMode = mode;
    UpdateRecord();
}

void LODGroup::SetAnimateCrossFading(bool animate)
{
    if (animate == m_AnimateCrossFading)
        return;
    m_AnimateCrossFading = animate;
    UpdateRecord();
}

void LODGroup::ForceLOD(int32_t index)
{
    if (index >= GetLODCount() || m_RegistryIndex < 0)
    {
        EmitLogMessage(kForceLODOutsideLevels, 0, "", 0, kLogModeWarning, 0, 0, 0);
        return;
    }
    if (LODGroupRegistry* registry = GetLODGroupRegistry())
        registry->SetForcedLODMask(static_cast<uint32_t>(m_RegistryIndex), index < 0 ? 0u : 1u << index);
}

void LODGroup::CalculateLocalBounds(MinMaxAABB& box) const
{
    box = MinMaxAABB();
    Transform* transform = GetTransform();
    if (transform == nullptr)
        return;
    const Matrix4x4f worldToLocal = transform->GetWorldToLocalMatrix();
    for (const LOD& level : m_LODs)
    {
        for (const LODRenderer& entry : level.renderers)
        {
            Renderer* renderer = ResolveLODRenderer(entry.renderer);
            if (renderer == nullptr || renderer->GetGameObject() == nullptr)
                continue;
            AABB local;
            if (!GetRendererLocalAABB(*renderer->GetGameObject(), local))
                continue;
            Transform* renderTransform = renderer->GetRenderTransform();
            if (renderTransform == nullptr)
                continue;
            Matrix4x4f localToWorld;
            renderTransform->CopyLocalToWorldMatrix(localToWorld);
            Matrix4x4f toGroup;
            MultiplyMatrices4x4(worldToLocal, localToWorld, toGroup);
            AABB inGroup;
            TransformAABBCorners(local, toGroup, inGroup);
            box.Encapsulate(MinMaxAABB(inGroup));
        }
    }
}

void SetLODGeometryBoundsFunction(const ClassRecord& rendererClass, LODGeometryBoundsFunction function)
{
    LODGeometryBoundsEntry* freeEntry = nullptr;
    for (LODGeometryBoundsEntry& entry : g_LODGeometryBounds)
    {
        if (entry.rendererClass == &rendererClass)
        {
            entry.function = function;
            return;
        }
        if (entry.rendererClass == nullptr && freeEntry == nullptr)
            freeEntry = &entry;
    }
    if (freeEntry != nullptr && function != nullptr)
        *freeEntry = LODGeometryBoundsEntry{&rendererClass, function};
}

void LODGroup::CalculateLocalBoundsFromMeshes(MinMaxAABB& box) const
{
    box = MinMaxAABB();
    Transform* transform = GetTransform();
    if (transform == nullptr)
        return;
    const Matrix4x4f worldToLocal = transform->GetWorldToLocalMatrix();
    for (const LOD& level : m_LODs)
    {
        for (const LODRenderer& entry : level.renderers)
        {
            Renderer* renderer = ResolveLODRenderer(entry.renderer);
            if (renderer == nullptr)
                continue;
            const LODGeometryBoundsFunction geometryBounds = FindLODGeometryBoundsFunction(*renderer);
            MinMaxAABB geometry;
            if (geometryBounds == nullptr || !geometryBounds(*renderer, geometry) || !IsFiniteBox(geometry))
                continue;
            Matrix4x4f toGroup;
            MultiplyMatrices4x4(worldToLocal, renderer->GetWorldMatrix(), toGroup);
            MinMaxAABB inGroup;
            TransformMinMaxAABBCorners(geometry, toGroup, inGroup);
            box.Encapsulate(inGroup);
        }
    }
}

void LODGroup::CalculateBoundsCenterAndSize(Vector3f& center, float& size) const
{
    MinMaxAABB box;
    CalculateLocalBounds(box);
    const float inf = Vector3f::kInfinity.x;
    const bool emptyMin = box.min.x == inf && box.min.y == inf && box.min.z == inf;
    const bool emptyMax = box.max.x == -inf && box.max.y == -inf && box.max.z == -inf;
    if (emptyMin || emptyMax)
    {
        center = Vector3f(0, 0, 0);
        size = 1.0f;
        return;
    }
    center = (box.min + box.max) * 0.5f;
    const Vector3f extent = box.max - box.min;
    size = std::max(std::max(extent.x, extent.y), extent.z);
}

bool LODGroup::HasBoundsChanged() const
{
    Vector3f center;
    float size;
    CalculateBoundsCenterAndSize(center, size);
    return SqrMagnitude(center - m_LocalReferencePoint) > 0.00001f * 0.00001f || std::fabs(m_Size - size) > 0.000001f;
}

void LODGroup::RecalculateBounds()
{
    Vector3f center;
    float size;
    CalculateBoundsCenterAndSize(center, size);
    SetLocalReferencePoint(center);
    SetSize(size);
}

void LODGroup::ConvertLODStruct50(const dynamic_array<LODStruct50>& levels)
{
    if (levels.empty())
        return;
    m_LODs.resize(levels.size());
    for (size_t i = 0; i < levels.size(); ++i)
    {
        m_LODs[i].screenRelativeHeight = levels[i].screenRelativeHeight;
        m_LODs[i].fadeTransitionWidth = levels[i].fadeTransitionWidth;
        m_LODs[i].renderers.assign(levels[i].renderers.begin(), levels[i].renderers.end());
    }
    if (levels[0].fadeMode == 2)
        m_FadeMode = kLODFadeCrossFade;
    else if (levels[0].fadeMode == 1)
        m_FadeMode = kLODFadePercentage;
}

template<class TransferFunction>
void LODGroup::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_LocalReferencePoint, "m_LocalReferencePoint", kMetaFlagVectorValue);
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_FadeMode, "m_FadeMode");
    transfer.Transfer(m_AnimateCrossFading, "m_AnimateCrossFading");
    transfer.Align();
    if (transfer.IsStoredVersionAtMost(1))
    {
        dynamic_array<LODStruct50> old(kMemTempAlloc);
        transfer.Transfer(old, "m_LODs");
        ConvertLODStruct50(old);
    }
    else
    {
        transfer.Transfer(m_LODs, "m_LODs");
    }
    transfer.Transfer(m_Enabled, "m_Enabled", kMetaFlagHidden);
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(LODGroup);

void LODGroup::SerializeRemap(PPtrRemapper& transfer)
{
    RemapComponentGameObjectLink(transfer, m_GameObject);
    for (LOD& level : m_LODs)
    {
        for (LODRenderer& entry : level.renderers)
        {
            int32_t id = entry.renderer;
            transfer.TransferReference(id);
            if (transfer.IsWritingBack())
                entry.renderer = id;
        }
    }
}
