#include "Runtime/Camera/SceneCulling/Renderer.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectSerialization.h"
#include "Runtime/BaseClasses/MessageInterest.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/SceneCulling/LODGroup.h"
#include "Runtime/Camera/SceneCulling/RenderNodeMaterials.h"
#include "Runtime/Camera/SceneCulling/RendererAnimationBindings.h"
#include "Runtime/Camera/SceneCulling/RendererMessages.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/FloatUtilities.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/InlineString.h"

#include <cstring>

namespace
{
// Sentinel heads of the two circular update lists; empty when a head points to itself.
constinit RendererUpdateListNode g_PendingList = {&g_PendingList, &g_PendingList, nullptr};
constinit RendererUpdateListNode g_DeferredList = {&g_DeferredList, &g_DeferredList, nullptr};

int32_t g_IdentityGameObjectID = 0;
int32_t g_IdentityTransformID = 0;

bool IsListEmpty(const RendererUpdateListNode& head)
{
    return head.next == &head;
}

void Unlink(RendererUpdateListNode& node)
{
    if (node.previous == nullptr)
        return;
    node.previous->next = node.next;
    node.next->previous = node.previous;
    node.previous = nullptr;
    node.next = nullptr;
}

void InsertAfter(RendererUpdateListNode& position, RendererUpdateListNode& node)
{
    node.previous = &position;
    node.next = position.next;
    position.next->previous = &node;
    position.next = &node;
}

// Moves every node of source to the end of target, keeping their order.
void SpliceToEnd(RendererUpdateListNode& target, RendererUpdateListNode& source)
{
    if (IsListEmpty(source))
        return;
    RendererUpdateListNode* first = source.next;
    RendererUpdateListNode* last = source.previous;
    first->previous = target.previous;
    target.previous->next = first;
    last->next = &target;
    target.previous = last;
    source.next = source.previous = &source;
}

void HandleTransformChanged(Object* receiver, int, MessageData*)
{
    static_cast<Renderer*>(receiver)->SetTransformDirty();
}

void HandleLayersChanged(Object* receiver, int, MessageData*)
{
    static_cast<Renderer*>(receiver)->OnLayersChanged();
}

void SendMessageToGameObject(Renderer& renderer, const MessageDescriptor& message)
{
    MessageData data;
    renderer.DeliverMessageToGameObject(message, data);
}

Transform* ResolveTransform(int32_t instanceID, bool allowLoad)
{
    Object* object = allowLoad ? Object::FindByInstanceID(instanceID) : FindObjectInMemory(instanceID);
    // A reference naming another class counts as none.
    return object != nullptr && object->IsDerivedFrom(g_TransformClassRecord) ? static_cast<Transform*>(object) : nullptr;
}

// References stored as "PPtr<...>" with "m_FileID" and "m_PathID"; instance ids in memory.
struct TransformReference
{
    int32_t instanceID;
};
struct GameObjectReference
{
    int32_t instanceID;
};

struct StaticBatchInfo
{
    uint16_t firstSubMesh;
    uint16_t subMeshCount;
};
}

template<class Reference, const char* kTypeName>
struct RendererReferenceTraits
{
    static const char* GetTypeName() { return kTypeName; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    // A 32-bit file id and a 64-bit path id.
    static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(Reference& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

inline constexpr char kMaterialReferenceType[] = "PPtr<Material>";
inline constexpr char kTransformReferenceType[] = "PPtr<Transform>";
inline constexpr char kGameObjectReferenceType[] = "PPtr<GameObject>";

template<>
struct SerializeTraits<RendererMaterialSlot> : RendererReferenceTraits<RendererMaterialSlot, kMaterialReferenceType>
{
};
template<>
struct SerializeTraits<TransformReference> : RendererReferenceTraits<TransformReference, kTransformReferenceType>
{
};
template<>
struct SerializeTraits<GameObjectReference> : RendererReferenceTraits<GameObjectReference, kGameObjectReferenceType>
{
};

template<>
struct SerializeTraits<StaticBatchInfo>
{
    static const char* GetTypeName() { return "StaticBatchInfo"; }
    static constexpr bool kIsBasicType = false;
    // Array traits: this file holds no array of the type, but one would read them.
    [[maybe_unused]] static constexpr bool kIsBlockCopyable = false;
    [[maybe_unused]] static constexpr uint32_t kMinimumStoredSize = 4;

    template<class TransferFunction>
    static void Transfer(StaticBatchInfo& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.firstSubMesh, "firstSubMesh");
        transfer.Transfer(data.subMeshCount, "subMeshCount");
    }
};

Renderer::Renderer(MemoryLabel label, ObjectCreationMode mode, uint8_t rendererType)
    : Component(label, mode), RendererBase(rendererType), m_SceneHandle(kInvalidSceneHandle), m_Materials(label),
      m_StaticBatchRoot(0), m_LODGroup(nullptr), m_UpdateListNode{nullptr, nullptr, this}, m_Enabled(1), m_VisibleFlag(1),
      m_SortingLayerID(0), m_SortingOrder(0), m_SortingLayerIndex(0)
{
    m_RendererData.castShadows = 1;
    m_RendererData.receiveShadows = 1;
    m_RendererData.motionVectors = 1;
    m_RendererData.reflectionProbeUsage = 1;
    m_RendererData.lightProbeUsage = kLightProbeUsageBlendProbes;
    m_RendererData.isVisible = 0;
    m_RendererData.sortingKey = ComputeSortingKey(0, 0);
    SetTransformInfoDirty();
}

Renderer::~Renderer()
{
    ClearPropertyBlock();
}

const ClassRecord* Renderer::GetClassRecord() const
{
    return &g_RendererClassRecord;
}

void Renderer::InstallClassHooks()
{
    InstallCoreClassHooks(g_RendererClassRecord, CoreClassHooks{nullptr, &Renderer::InitializeClass,
                                                                &Renderer::PostInitializeClass, &Renderer::CleanupClass});
}

void Renderer::InitializeClass()
{
    MessageTable& table = GetMessageTable();
    table.RegisterCallback(g_RendererClassRecord, kOnTransformChanged, &HandleTransformChanged, &g_IntClassRecord);
    table.RegisterCallback(g_RendererClassRecord, kOnLayersChanged, &HandleLayersChanged, nullptr);
    RegisterRendererAnimationBindings();
    GetEngineCallbackLists().beforeCleanupEngine.Register(&Renderer::HideIdentityTransformAtCleanup);
}

void Renderer::PostInitializeClass()
{
    Object* gameObjectObject = Object::CreateByFactory(&g_GameObjectClassRecord, 0, kMemBaseObject, kCreateAndRegister);
    Object* transformObject = Object::CreateByFactory(&g_TransformClassRecord, 0, kMemBaseObject, kCreateAndRegister);
    if (gameObjectObject == nullptr || transformObject == nullptr)
    {
        DestroyObjectNow(gameObjectObject);
        DestroyObjectNow(transformObject);
        return;
    }
    GameObject* gameObject = static_cast<GameObject*>(gameObjectObject);
    gameObject->ResetToDefaults();
    gameObject->AfterLoad(kAfterLoadCreatedByCode);
    gameObject->SetName(kIdentityTransformName);
    Transform* transform = static_cast<Transform*>(transformObject);
    transform->ResetToDefaults();
    transform->AfterLoad(kAfterLoadCreatedByCode);
    gameObject->AddComponentInternal(*transform);
    gameObject->SetHideFlags(125);
    g_IdentityGameObjectID = gameObject->GetInstanceID();
    g_IdentityTransformID = transform->GetInstanceID();
}

void Renderer::CleanupClass()
{
    g_IdentityGameObjectID = 0;
    g_IdentityTransformID = 0;
    UnregisterRendererAnimationBindings();
    GetEngineCallbackLists().beforeCleanupEngine.Unregister(&Renderer::HideIdentityTransformAtCleanup);
}

Transform* Renderer::GetIdentityTransform()
{
    return ResolveTransform(g_IdentityTransformID, false);
}

void Renderer::HideIdentityTransformAtCleanup()
{
    if (Object* gameObject = FindObjectInMemory(g_IdentityGameObjectID))
        gameObject->SetHideFlags(61);
}

void Renderer::PrepareForDestruction()
{
    RemoveFromLODGroup();
}

void Renderer::RemoveFromLODGroup()
{
    UnlinkFromUpdateList();
    if (m_LODGroup != nullptr)
        m_LODGroup->RemoveFromCachedRenderers(this);
    m_LODGroup = nullptr;
}

void Renderer::AfterLoad(int32_t mode)
{
    Component::AfterLoad(mode);
    if ((mode & 1) == 0)
        ApplyMembershipRule();
    if ((mode & (1 | 4 | 8)) != 0)
    {
        const TagManager* tags = GetTagManager();
        m_SortingLayerIndex = static_cast<int16_t>(tags != nullptr ? tags->LayerToIndex(static_cast<uint32_t>(m_SortingLayerID)) : 0);
    }
    SetInUpdateList(m_GameObject != nullptr && m_GameObject->IsActive());
    UpdateSortingKey();
}

void Renderer::CheckConsistency()
{
    Component::CheckConsistency();
    ClampStaticBatchRange();
}

void Renderer::MessageInterestChanged(uint32_t combinedMask)
{
    (void)combinedMask;
    if (!IsInScene() || m_GameObject == nullptr)
        return;
    SceneNode& node = GetRendererRegistry()->GetNode(m_SceneHandle);
    if ((m_GameObject->GetMessageInterest() & kInterestWillRenderObject) != 0)
        node.flags |= kSceneNodeWillRender;
    else
        node.flags &= static_cast<uint8_t>(~kSceneNodeWillRender);
}

void Renderer::Deactivate(int mode)
{
    (void)mode;
    RemoveFromScene();
    SetInUpdateList(false);
}

void Renderer::SetEnabled(bool enabled)
{
    m_Enabled = enabled ? 1 : 0;
    ApplyMembershipRule();
}

void Renderer::SetVisibleFlag(bool visible)
{
    m_VisibleFlag = visible ? 1 : 0;
    ApplyMembershipRule();
}

bool Renderer::ShouldBeInScene() const
{
    return m_Enabled != 0 && m_VisibleFlag != 0 && m_GameObject != nullptr && m_GameObject->IsActive();
}

void Renderer::ApplyMembershipRule()
{
    const bool should = ShouldBeInScene();
    if (should == IsInScene())
        return;
    if (should)
    {
        SetInUpdateList(true);
        return;
    }
    RemoveFromScene();
    SetInUpdateList(false);
    NotifyEventCallbacks(kRendererEventBecameInvisible);
}

void Renderer::UpdateSceneMembership()
{
    if (ShouldBeInScene())
    {
        AddToScene();
        RefreshSceneEntry();
    }
    else
        RemoveFromScene();
}

void Renderer::AddToScene()
{
    RendererRegistry* registry = GetRendererRegistry();
    if (m_SceneHandle == kInvalidSceneHandle && registry != nullptr)
        m_SceneHandle = registry->AddRenderer(*this);
}

void Renderer::RemoveFromScene()
{
    if (m_SceneHandle == kInvalidSceneHandle)
        return;
    if (RendererRegistry* registry = GetRendererRegistry())
        registry->RemoveRenderer(m_SceneHandle);
    m_SceneHandle = kInvalidSceneHandle;
    if (m_RendererData.isVisible)
        BecameInvisible();
}

void Renderer::RefreshSceneEntry()
{
    if (!IsInScene())
        return;
    RendererRegistry* registry = GetRendererRegistry();
    const AABB& bounds = GetWorldAABB();
    registry->GetNodeBounds(m_SceneHandle) = bounds;
    SceneNode& node = registry->GetNode(m_SceneHandle);
    node.flags &= static_cast<uint8_t>(~kSceneNodeBoundsDirty);
    if (m_GameObject != nullptr && (m_GameObject->GetMessageInterest() & kInterestWillRenderObject) != 0)
        node.flags |= kSceneNodeWillRender;
    else
        node.flags &= static_cast<uint8_t>(~kSceneNodeWillRender);
    node.layer = GetLayer();
    uint32_t lodIndex = 0;
    uint32_t lodMask = 0;
    if (m_LODGroup != nullptr)
        m_LODGroup->GetLODGroupIndexAndMask(this, lodIndex, lodMask);
    node.lodGroup = static_cast<uint16_t>(lodIndex);
    node.lodMask = lodMask;
    node.lodSet = 0;
}

void Renderer::FlagSceneEntryDirty()
{
    if (IsInScene())
        GetRendererRegistry()->FlagBoundsDirty(m_SceneHandle);
}

void Renderer::MarkBoundsDirty()
{
    SetBoundsDirtyFlag();
    FlagSceneEntryDirty();
}

void Renderer::SetTransformDirty()
{
    SetTransformInfoDirty();
    FlagSceneEntryDirty();
}

void Renderer::OnLayersChanged()
{
    if (IsInScene())
        GetRendererRegistry()->GetNode(m_SceneHandle).layer = GetLayer();
}

void Renderer::BecameVisible()
{
    m_RendererData.isVisible = 1;
    NotifyEventCallbacks(kRendererEventBecameVisible);
    SendMessageToGameObject(*this, kOnBecameVisible);
}

void Renderer::BecameInvisible()
{
    m_RendererData.isVisible = 0;
    SendMessageToGameObject(*this, kOnBecameInvisible);
    NotifyEventCallbacks(kRendererEventBecameInvisible);
}

int Renderer::GetLayer() const
{
    return m_GameObject != nullptr ? static_cast<int>(m_GameObject->GetLayer()) : 0;
}

void Renderer::UpdateTransformInfo()
{
    if (m_TransformDirty)
    {
        if (Transform* transform = GetRenderTransform())
        {
            m_RendererData.transformType = static_cast<uint32_t>(transform->GetCombinedScaleFlags());
            transform->CopyLocalToWorldMatrix(m_RendererData.worldMatrix);
        }
    }
    if (m_BoundsDirty)
        UpdateLocalAABB();
    TransformBounds(m_RendererData.localAABB, m_RendererData.worldMatrix, m_RendererData.worldAABB);
}

int Renderer::GetSubsetIndex(int materialIndex) const
{
    const int count = m_RendererData.staticBatchSubMeshCount;
    const int capped = count != 0 && materialIndex > count - 1 ? count - 1 : materialIndex;
    return capped + m_RendererData.staticBatchFirstSubMesh;
}

void Renderer::UnlinkFromUpdateList()
{
    Unlink(m_UpdateListNode);
}

void Renderer::SetInUpdateList(bool on)
{
    if (!on)
    {
        UnlinkFromUpdateList();
        return;
    }
    if (!m_UpdateListNode.IsLinked())
        InsertAfter(g_PendingList, m_UpdateListNode);
}

void Renderer::ProcessUpdateList(bool mergeDeferred)
{
    if (mergeDeferred)
        SpliceToEnd(g_PendingList, g_DeferredList);
    // The walk takes the list as it stands: renderers linked again during a visit go to the front of
    // the (now empty) pending list and wait in the deferred list for the next full pass. Each visit
    // takes the first node afresh, so a renderer unlinked by another's visit is simply not reached.
    RendererUpdateListNode walk = {&walk, &walk, nullptr};
    SpliceToEnd(walk, g_PendingList);
    while (!IsListEmpty(walk))
    {
        RendererUpdateListNode* node = walk.next;
        Unlink(*node);
        node->owner->UpdateSceneMembership();
    }
    SpliceToEnd(g_DeferredList, g_PendingList);
}

Transform* Renderer::GetRenderTransform() const
{
    if (m_RendererData.staticBatchSubMeshCount == 0)
        return m_GameObject != nullptr ? static_cast<Transform*>(m_GameObject->GetTransformComponent()) : nullptr;
    if (Transform* root = ResolveTransform(m_StaticBatchRoot, true))
        return root;
    return GetIdentityTransform();
}

Matrix4x4f Renderer::GetLocalToWorldMatrix() const
{
    const Transform* transform = GetRenderTransform();
    return transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::kIdentity;
}

Matrix4x4f Renderer::GetWorldToLocalMatrix() const
{
    const Transform* transform = GetRenderTransform();
    return transform != nullptr ? transform->GetWorldToLocalMatrix() : Matrix4x4f::kIdentity;
}

void Renderer::SetMaterialCount(int count)
{
    if (count < 0 || static_cast<size_t>(count) == m_Materials.size())
        return;
    m_Materials.resize(static_cast<size_t>(count));
    ClampStaticBatchRange();
    MarkBoundsDirty();
}

void Renderer::SetMaterialArray(const int32_t* materialIDs, int count)
{
    m_Materials.resize(static_cast<size_t>(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i)
        m_Materials[i].instanceID = materialIDs[i];
    ClampStaticBatchRange();
}

Material* Renderer::GetMaterialInstance(int index, bool allowOutsidePlay)
{
    Material* current = nullptr;
    if (index >= 0 && index < GetMaterialCount())
    {
        Object* object = Object::FindByInstanceID(GetMaterial(index));
        if (object != nullptr && object->IsDerivedFrom(g_MaterialClassRecord))
            current = static_cast<Material*>(object);
    }
    Material* instance = Material::GetInstantiatedMaterial(current, this, allowOutsidePlay);
    if (instance != current && index >= 0)
    {
        SetMaterialCount(index + 1 > GetMaterialCount() ? index + 1 : GetMaterialCount());
        SetMaterialAt(instance != nullptr ? instance->GetInstanceID() : 0, index);
    }
    return instance;
}

void Renderer::ClampStaticBatchRange()
{
    const size_t count = m_Materials.size();
    if (m_RendererData.staticBatchSubMeshCount > count)
        m_RendererData.staticBatchSubMeshCount = static_cast<uint16_t>(count);
}

void Renderer::ResetDefaultContents()
{
    if (m_Materials.size() == 1)
        return;
    m_Materials.resize(1);
    ClampStaticBatchRange();
    MarkBoundsDirty();
}

void Renderer::SetStaticBatchInfo(uint16_t firstSubMesh, uint16_t subMeshCount)
{
    m_RendererData.staticBatchFirstSubMesh = firstSubMesh;
    m_RendererData.staticBatchSubMeshCount = subMeshCount;
}

void Renderer::ResetStaticBatchInfo()
{
    m_RendererData.staticBatchFirstSubMesh = 0;
    m_RendererData.staticBatchSubMeshCount = 0;
    MarkBoundsDirty();
}

void Renderer::SetLightmapST(const Vector4f& scaleOffset, int which)
{
    const Vector4f& current = GetLightmapST(which);
    // The exact comparison, so that a NaN always counts as a change.
    if (current.x != scaleOffset.x || current.y != scaleOffset.y || current.z != scaleOffset.z || current.w != scaleOffset.w)
        RendererBase::SetLightmapST(scaleOffset, which);
}

void Renderer::SetSortingLayerID(int32_t id)
{
    if (id == m_SortingLayerID)
        return;
    const TagManager* tags = GetTagManager();
    const bool known = tags != nullptr ? tags->FindLayerByID(static_cast<uint32_t>(id)) : id == 0;
    if (!known)
    {
        EmitLogMessage(kInvalidSortingLayerIDMessage, 0, "", 0, kLogModeError, GetInstanceID(), 0, 0);
        return;
    }
    m_SortingLayerID = id;
    m_SortingLayerIndex = static_cast<int16_t>(tags != nullptr ? tags->LayerToIndex(static_cast<uint32_t>(id)) : 0);
    UpdateSortingKey();
}

void Renderer::SetSortingLayerName(const InlineString& name)
{
    SetSortingLayerID(static_cast<int32_t>(SortingLayerIDForName(name)));
}

InlineString Renderer::GetSortingLayerName() const
{
    return SortingLayerNameForID(static_cast<uint32_t>(m_SortingLayerID));
}

void Renderer::SetSortingOrder(int16_t order)
{
    if (order == m_SortingOrder)
        return;
    m_SortingOrder = order;
    UpdateSortingKey();
}

void Renderer::UpdateSortingKey()
{
    m_RendererData.sortingKey = ComputeSortingKey(m_SortingLayerIndex, m_SortingOrder);
}

Vector3f Renderer::GetProbeSamplePosition()
{
    if (m_ProbeAnchor != 0)
    {
        if (Transform* anchor = ResolveTransform(m_ProbeAnchor, true))
            return anchor->GetPosition();
    }
    const AABB& bounds = GetWorldAABB();
    const float values[6] = {bounds.m_Center.x, bounds.m_Center.y, bounds.m_Center.z,
                             bounds.m_Extent.x, bounds.m_Extent.y, bounds.m_Extent.z};
    for (float value : values)
    {
        if (!IsFinite(value))
            return Vector3f(0.0f, 0.0f, 0.0f);
    }
    return bounds.m_Center;
}

ShaderPropertySheet& Renderer::GetOrCreateCustomProperties()
{
    ShaderPropertySheet* sheet = m_RendererData.customProperties;
    if (sheet != nullptr && sheet->GetRefCount() == 1)
        return *sheet;
    ShaderPropertySheet* own = ShaderPropertySheet::Create(GetMemoryLabel());
    if (sheet != nullptr)
    {
        own->CopyFrom(*sheet);
        sheet->Release();
    }
    m_RendererData.customProperties = own;
    return *own;
}

void Renderer::SetPropertyBlock(const ShaderPropertySheet& sheet)
{
    const ShaderPropertySheet* current = m_RendererData.customProperties;
    if (current != nullptr && current->GetHash() == sheet.GetHash())
        return;
    GetOrCreateCustomProperties().CopyFrom(sheet);
}

void Renderer::ClearPropertyBlock()
{
    if (m_RendererData.customProperties != nullptr)
        m_RendererData.customProperties->Release();
    m_RendererData.customProperties = nullptr;
}

// Bit fields go through a byte each: written as the value, read back masked to the field's width.
template<class TransferFunction>
void Renderer::TransferRendererFields(TransferFunction& transfer)
{
    uint8_t castShadows = m_RendererData.castShadows;
    uint8_t receiveShadows = m_RendererData.receiveShadows;
    uint8_t motionVectors = m_RendererData.motionVectors;
    uint8_t lightProbeUsage = m_RendererData.lightProbeUsage;
    uint8_t reflectionProbeUsage = m_RendererData.reflectionProbeUsage;
    bool enabled = m_Enabled != 0;
    transfer.Transfer(enabled, "m_Enabled", kMetaFlagHidden);
    transfer.Transfer(castShadows, "m_CastShadows");
    transfer.Transfer(receiveShadows, "m_ReceiveShadows", kMetaFlagBoolean);
    transfer.Transfer(motionVectors, "m_MotionVectors");
    transfer.Transfer(lightProbeUsage, "m_LightProbeUsage");
    transfer.Transfer(reflectionProbeUsage, "m_ReflectionProbeUsage");
    transfer.Align();
    if constexpr (TransferFunction::kIsReading)
    {
        m_Enabled = enabled ? 1 : 0;
        m_RendererData.castShadows = castShadows & 3;
        m_RendererData.receiveShadows = receiveShadows & 1;
        m_RendererData.motionVectors = motionVectors & 3;
        m_RendererData.lightProbeUsage = lightProbeUsage & 3;
        m_RendererData.reflectionProbeUsage = reflectionProbeUsage & 3;
    }

    transfer.Transfer(m_RendererData.lightmapIndex, "m_LightmapIndex", kMetaFlagHidden | kMetaFlagLightmapField);
    transfer.Transfer(m_RendererData.realtimeLightmapIndex, "m_LightmapIndexDynamic", kMetaFlagHidden | kMetaFlagLightmapField);
    transfer.Transfer(m_RendererData.lightmapST, "m_LightmapTilingOffset", kMetaFlagHidden | kMetaFlagLightmapField);
    transfer.Transfer(m_RendererData.realtimeLightmapST, "m_LightmapTilingOffsetDynamic", kMetaFlagHidden | kMetaFlagLightmapField);

    transfer.Transfer(m_Materials, "m_Materials");
    StaticBatchInfo batch = {m_RendererData.staticBatchFirstSubMesh, m_RendererData.staticBatchSubMeshCount};
    transfer.Transfer(batch, "m_StaticBatchInfo", kMetaFlagHidden);
    TransformReference staticBatchRoot = {m_StaticBatchRoot};
    transfer.Transfer(staticBatchRoot, "m_StaticBatchRoot", kMetaFlagHidden);
    TransformReference probeAnchor = {m_ProbeAnchor};
    transfer.Transfer(probeAnchor, "m_ProbeAnchor");
    GameObjectReference volumeOverride = {m_LightProbeVolumeOverride};
    transfer.Transfer(volumeOverride, "m_LightProbeVolumeOverride");
    transfer.Align();
    if constexpr (TransferFunction::kIsReading)
    {
        m_RendererData.staticBatchFirstSubMesh = batch.firstSubMesh;
        m_RendererData.staticBatchSubMeshCount = batch.subMeshCount;
        m_StaticBatchRoot = staticBatchRoot.instanceID;
        m_ProbeAnchor = probeAnchor.instanceID;
        m_LightProbeVolumeOverride = volumeOverride.instanceID;
    }

    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", kMetaFlagHidden);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", kMetaFlagHidden);
    transfer.Align();
}

template<class TransferFunction>
void Renderer::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    TransferRendererFields(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(Renderer);

void Renderer::SerializeRemap(PPtrRemapper& transfer)
{
    RemapComponentGameObjectLink(transfer, m_GameObject);
    transfer.Transfer(m_Materials, "m_Materials");
    TransformReference staticBatchRoot = {m_StaticBatchRoot};
    transfer.PushMetaFlags(kMetaFlagHidden);
    StaticBatchInfo batch = {m_RendererData.staticBatchFirstSubMesh, m_RendererData.staticBatchSubMeshCount};
    transfer.Transfer(batch, "m_StaticBatchInfo");
    transfer.Transfer(staticBatchRoot, "m_StaticBatchRoot");
    transfer.PopMetaFlags();
    TransformReference probeAnchor = {m_ProbeAnchor};
    transfer.Transfer(probeAnchor, "m_ProbeAnchor");
    GameObjectReference volumeOverride = {m_LightProbeVolumeOverride};
    transfer.Transfer(volumeOverride, "m_LightProbeVolumeOverride");
    if (transfer.IsWritingBack())
    {
        m_StaticBatchRoot = staticBatchRoot.instanceID;
        m_ProbeAnchor = probeAnchor.instanceID;
        m_LightProbeVolumeOverride = volumeOverride.instanceID;
    }
}
