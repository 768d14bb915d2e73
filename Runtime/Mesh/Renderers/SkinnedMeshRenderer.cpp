#include "Runtime/Mesh/Renderers/SkinnedMeshRenderer.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Camera/RenderQueue/ObjectDrawSetup.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Jobs/JobBatching.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Mesh/Asset/MeshAssetClasses.h"
#include "Runtime/Mesh/Asset/MeshInternal.h"
#include "Runtime/Mesh/Asset/MeshRenderData.h"
#include "Runtime/Mesh/Asset/SkinnedVertexBuffer.h"
#include "Runtime/Mesh/Asset/SkinningData.h"
#include "Runtime/Mesh/BlendShapeData.h"
#include "Runtime/Mesh/Renderers/BlendShapeWeightBinding.h"
#include "Runtime/Mesh/Renderers/MeshReference.h"
#include "Runtime/SceneManager/Settings/PlayerSettings.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Transform/RectTransformAnimationBinding.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Crc32.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace
{
const float kActiveBlendShapeWeightFloor = 1e-4f;

// One stored bone or root bone: "PPtr<Transform>".
struct SkinTransformReference
{
    int32_t instanceID = 0;

    static const char* GetTypeName() { return "PPtr<Transform>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferReference(instanceID);
    }
};

Object* ResolveSkinnedReference(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    if (object == nullptr)
        object = ReadObjectByInstanceID(instanceID);
    return object;
}

Mesh* ResolveSkinnedMesh(int32_t instanceID)
{
    Object* object = ResolveSkinnedReference(instanceID);
    return object != nullptr && object->IsDerivedFrom(g_MeshClassRecord) ? static_cast<Mesh*>(object) : nullptr;
}

Transform* AsSkinTransform(Object* object)
{
    return object != nullptr && object->IsDerivedFrom(g_TransformClassRecord) ? static_cast<Transform*>(object)
                                                                               : nullptr;
}

void HandleSkinnedBecameVisible(Object* receiver, int, MessageData*)
{
    static_cast<SkinnedMeshRenderer*>(receiver)->OnBecameVisible();
}

void HandleSkinnedBecameInvisible(Object* receiver, int, MessageData*)
{
    static_cast<SkinnedMeshRenderer*>(receiver)->OnBecameInvisible();
}

void HandleSkinnedMeshDeleted(Object* receiver, int, MessageData*)
{
    static_cast<SkinnedMeshRenderer*>(receiver)->OnMeshDeleted();
}

void HandleSkinnedMeshModified(Object*, int, MessageData*)
{
    // The cached channel count stays until the mesh is bound again.
}
} // namespace

SkinnedRendererListNode& SkinnedRendererUpdateList()
{
    // Empty at start: both links at the head itself.
    static SkinnedRendererListNode head;
    if (head.next == nullptr)
        head.previous = head.next = &head;
    return head;
}

SkinnedMeshRenderer::SkinnedMeshRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(label, mode, kRendererTypeSkinnedMesh), m_Mesh(0), m_CachedMesh(nullptr), m_Bones(kMemDynamicArray),
      m_RootBone(0), m_BlendShapeChannelCount(0), m_BlendShapeWeights(label),
      m_AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), m_Quality(0), m_UpdateWhenOffscreen(false),
      m_SkinnedMotionVectors(true), m_DirtyAABB(true), m_Visible(false), m_NeedsSkin(false),
      m_CPUSkinnedVertices(kMemDynamicArray), m_SkinnedChannelMask(0), m_SkinnedVertexBuffer(nullptr),
      m_PreviousSkinnedVertexBuffer(nullptr), m_SkinningFence(0), m_GPUSkinning(nullptr), m_Cloth(nullptr), m_BoneSkeletonIndices(kMemDynamicArray),
      m_RootSkeletonIndex(0), m_BoundAnimator(nullptr), m_SkinningJob{}
{
    m_MeshUserNode.object = this;
    m_SkinningListNode.owner = this;
}

SkinnedMeshRenderer::~SkinnedMeshRenderer()
{
    WaitJobToken(m_BoneMatrixJob);
    ReleaseSkinnedBuffers();
}

Object* SkinnedMeshRenderer::Produce(MemoryLabel label, ObjectCreationMode mode)
{
    void* storage = NewWithLabel(sizeof(SkinnedMeshRenderer), label, 16, __FILE__, __LINE__);
    if (storage == nullptr)
        return nullptr;
    return new (storage) SkinnedMeshRenderer(label, mode);
}

namespace
{
// A queued skinning job reads the mesh's blend shapes through its record.
void CompleteUserSkinning(Component& user)
{
    if (user.IsDerivedFrom(g_SkinnedMeshRendererClassRecord))
        static_cast<SkinnedMeshRenderer&>(user).CompletePendingSkinning();
}
} // namespace

void SkinnedMeshRenderer::InitializeClass()
{
    MessageTable& table = GetMessageTable();
    table.RegisterCallback(g_SkinnedMeshRendererClassRecord, kOnBecameVisible, &HandleSkinnedBecameVisible, nullptr);
    table.RegisterCallback(g_SkinnedMeshRendererClassRecord, kOnBecameInvisible, &HandleSkinnedBecameInvisible, nullptr);
    table.RegisterCallback(g_SkinnedMeshRendererClassRecord, kOnDidModifyMeshDelete, &HandleSkinnedMeshDeleted,
                           &g_MeshClassRecord);
    table.RegisterCallback(g_SkinnedMeshRendererClassRecord, kOnDidModifyMesh, &HandleSkinnedMeshModified, nullptr);
    // Old files stored the mesh as a LOD mesh and the off-screen flag under its first name.
    RegisterRenamedField("SkinnedMeshRenderer", "m_LodMesh", "m_Mesh");
    RegisterRenamedField("SkinnedMeshRenderer", "m_Animation", "m_DisableAnimationWhenOffscreen");
    RegisterBlendShapeWeightBinding();
    SetPlayerLoopHook(kSkinnedMeshFrameUpdatePosition, &SkinnedMeshFrameUpdate);
    SetMeshUserJobsWait(&CompleteUserSkinning);
}

void SkinnedMeshRenderer::CleanupClass()
{
    UnregisterBlendShapeWeightBinding();
    SetMeshUserJobsWait(nullptr);
    if (GetPlayerLoopHook(kSkinnedMeshFrameUpdatePosition) == &SkinnedMeshFrameUpdate)
        SetPlayerLoopHook(kSkinnedMeshFrameUpdatePosition, nullptr);
}

void SkinnedMeshRenderer::InstallClassHooks()
{
    InstallCoreClassHooks(g_SkinnedMeshRendererClassRecord,
                          CoreClassHooks{&SkinnedMeshRenderer::Produce, &SkinnedMeshRenderer::InitializeClass,
                                         nullptr, &SkinnedMeshRenderer::CleanupClass});
}

void InstallSkinnedMeshRendererClassHooks()
{
    SkinnedMeshRenderer::InstallClassHooks();
}

const ClassRecord* SkinnedMeshRenderer::GetClassRecord() const
{
    return &g_SkinnedMeshRendererClassRecord;
}

template<class TransferFunction>
void SkinnedMeshRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    transfer.Transfer(m_Quality, "m_Quality");
    transfer.Transfer(m_UpdateWhenOffscreen, "m_UpdateWhenOffscreen");
    transfer.Transfer(m_SkinnedMotionVectors, "m_SkinnedMotionVectors");
    transfer.Align();
    MeshReference mesh = {m_Mesh};
    transfer.Transfer(mesh, "m_Mesh");
    dynamic_array<SkinTransformReference> bones(kMemTempAlloc);
    if constexpr (TransferFunction::kIsWriting)
    {
        bones.resize(m_Bones.size());
        for (size_t i = 0; i < m_Bones.size(); ++i)
            bones[i].instanceID = m_Bones[i];
    }
    transfer.Transfer(bones, "m_Bones", kMetaFlagHidden);
    transfer.Align();
    transfer.Transfer(m_BlendShapeWeights, "m_BlendShapeWeights");
    SkinTransformReference root = {m_RootBone};
    transfer.Transfer(root, "m_RootBone");
    transfer.Transfer(m_AABB, "m_AABB");
    transfer.Transfer(m_DirtyAABB, "m_DirtyAABB", kMetaFlagHidden);
    transfer.Align();
    if constexpr (TransferFunction::kIsReading)
    {
        m_Mesh = mesh.instanceID;
        m_RootBone = root.instanceID;
        m_Bones.resize(bones.size());
        for (size_t i = 0; i < bones.size(); ++i)
            m_Bones[i] = bones[i].instanceID;
    }
}

IMPLEMENT_OBJECT_SERIALIZE(SkinnedMeshRenderer);

void SkinnedMeshRenderer::SerializeRemap(PPtrRemapper& transfer)
{
    Renderer::SerializeRemap(transfer);
    MeshReference mesh = {m_Mesh};
    transfer.Transfer(mesh, "m_Mesh");
    if (transfer.IsWritingBack())
        m_Mesh = mesh.instanceID;
    transfer.PushMetaFlags(kMetaFlagHidden);
    for (int32_t& bone : m_Bones)
    {
        SkinTransformReference reference = {bone};
        transfer.Transfer(reference, "data");
        if (transfer.IsWritingBack())
            bone = reference.instanceID;
    }
    transfer.PopMetaFlags();
    SkinTransformReference root = {m_RootBone};
    transfer.Transfer(root, "m_RootBone");
    if (transfer.IsWritingBack())
        m_RootBone = root.instanceID;
}

void SkinnedMeshRenderer::Reset()
{
    m_Quality = 0;
    m_UpdateWhenOffscreen = false;
    m_SkinnedMotionVectors = true;
    m_AABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

bool SkinnedMeshRenderer::IsGameObjectActive() const
{
    return GetGameObject() != nullptr && GetGameObject()->IsActive();
}

void SkinnedMeshRenderer::PrepareForDestruction()
{
    // The Animator would call back into a renderer that is gone.
    ReleaseAnimatorBinding();
    ReleaseSkinnedBuffers();
    ReleaseGPUSkinning();
    m_MeshUserNode.Unlink();
    if (m_SkinningListNode.IsLinked())
    {
        m_SkinningListNode.previous->next = m_SkinningListNode.next;
        m_SkinningListNode.next->previous = m_SkinningListNode.previous;
        m_SkinningListNode.previous = m_SkinningListNode.next = nullptr;
    }
    Renderer::PrepareForDestruction();
}

void SkinnedMeshRenderer::AfterLoad(int32_t mode)
{
    RecreateGPUSkinning();
    Renderer::AfterLoad(mode);
    UpdateCachedMesh();
    // Last frame's vertices belong to the state before the load.
    if (m_PreviousSkinnedVertexBuffer != nullptr)
        m_PreviousSkinnedVertexBuffer->Release();
    m_PreviousSkinnedVertexBuffer = nullptr;
    UpdateSkinningListMembership(IsGameObjectActive());
    SetTransformInfoDirty();
}

void SkinnedMeshRenderer::RecreateGPUSkinning()
{
    if (m_GPUSkinning != nullptr)
        return;
    if (GfxDevice* device = GetGfxDeviceForThreadOrMain())
        m_GPUSkinning = device->CreateGPUSkinningInfo();
}

void SkinnedMeshRenderer::ReleaseGPUSkinning()
{
    if (m_GPUSkinning == nullptr)
        return;
    if (GfxDevice* device = GetGfxDeviceForThreadOrMain())
        device->DeleteGPUSkinningInfo(m_GPUSkinning);
    m_GPUSkinning = nullptr;
}

void SkinnedMeshRenderer::ReleaseDeviceResources()
{
    ReleaseSkinnedBuffers();
    ReleaseGPUSkinning();
}

void SkinnedMeshRenderer::SwapPreviousSkinBuffer()
{
    Renderer::CopyCurrentMatrixToPrevious();
    if (!m_SkinnedMotionVectors)
        return;
    // The buffer that becomes last frame's is drawn as it is: its write ends first.
    CompletePendingSkinning();
    std::swap(m_SkinnedVertexBuffer, m_PreviousSkinnedVertexBuffer);
}

void SkinnedMeshRenderer::Deactivate(int mode)
{
    Renderer::Deactivate(mode);
    UpdateSkinningListMembership(false);
    ReleaseAnimatorBinding();
}

void SkinnedMeshRenderer::UpdateSceneMembership()
{
    if (GetEnabled() && IsGameObjectActive() && (m_UpdateWhenOffscreen || m_RootBone != 0))
    {
        SetInUpdateList(true);
        SetTransformInfoDirty();
    }
    UpdateSkinningListMembership(IsGameObjectActive());
    Renderer::UpdateSceneMembership();
}

int32_t SkinnedMeshRenderer::GetBonesPerVertex() const
{
    if (m_Quality != 0)
        return m_Quality;
    const QualitySettings* settings = GetQualitySettingsOrNull();
    return settings != nullptr ? settings->GetCurrent().blendWeights : 4;
}

void SkinnedMeshRenderer::SetUpdateWhenOffscreen(bool update)
{
    m_UpdateWhenOffscreen = update;
    SetInUpdateList(IsGameObjectActive());
    MarkBoundsDirty();
}

void SkinnedMeshRenderer::SetSkinnedMotionVectors(bool on)
{
    if (on == m_SkinnedMotionVectors)
        return;
    if (!on && m_PreviousSkinnedVertexBuffer != nullptr)
    {
        m_PreviousSkinnedVertexBuffer->Release();
        m_PreviousSkinnedVertexBuffer = nullptr;
    }
    m_SkinnedMotionVectors = on;
}

void SkinnedMeshRenderer::SetMesh(Mesh* mesh)
{
    m_Mesh = mesh != nullptr ? mesh->GetInstanceID() : 0;
    UpdateCachedMesh();
}

void SkinnedMeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = ResolveSkinnedMesh(m_Mesh);
    if (mesh != m_CachedMesh)
    {
        m_CachedMesh = mesh;
        MarkBoundsDirty();
        SetTransformInfoDirty();
        m_MeshUserNode.Unlink();
        if (mesh != nullptr)
            mesh->AddUser(m_MeshUserNode);
        if (m_Cloth != nullptr)
            UpdateClothSkinning();
    }
    m_BlendShapeChannelCount =
        m_CachedMesh != nullptr ? static_cast<uint32_t>(m_CachedMesh->GetBlendShapeData().channels.size()) : 0;
    ReleaseAnimatorBinding();
}

void SkinnedMeshRenderer::SetBones(const int32_t* transformIDs, size_t count)
{
    if (transformIDs != m_Bones.data())
        m_Bones.assign(transformIDs, transformIDs + count);
    if (count != 0)
        ReleaseAnimatorBinding();
}

namespace
{
const int32_t kAnimatorClassID = 95;
enum
{
    // The Animator tears its bindings down.
    kAnimatorEventBindingsTornDown = 3,
};

JobFunction g_BoneMatrixJob = nullptr;

Component* FindAnimatorInParents(GameObject* gameObject)
{
    for (Transform* transform = gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent())
                                                      : nullptr;
         transform != nullptr; transform = transform->GetParent())
    {
        GameObject* owner = transform->GetGameObject();
        if (owner == nullptr)
            continue;
        if (Component* animator = owner->FindComponentOfAnyClass(&kAnimatorClassID, 1))
            return animator;
    }
    return nullptr;
}

// The names from below the Animator's transform down to the renderer's, "/"-separated.
std::string PathBelow(Transform* top, Transform* transform)
{
    std::string path;
    for (; transform != nullptr && transform != top; transform = transform->GetParent())
    {
        const char* name = transform->GetGameObject() != nullptr ? transform->GetGameObject()->GetName() : "";
        path = path.empty() ? std::string(name) : std::string(name) + "/" + path;
    }
    return path;
}
} // namespace

void SetBoneMatrixJob(JobFunction job)
{
    g_BoneMatrixJob = job;
}

JobFunction GetBoneMatrixJob()
{
    return g_BoneMatrixJob;
}

void SkinnedMeshRenderer::CreateAnimatorBinding()
{
    ReleaseAnimatorBinding();
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
        return;
    const dynamic_array<uint32_t>& hashes = mesh->GetBoneNameHashes();
    if (hashes.size() != mesh->GetSharedData().m_BindPose.size())
    {
        EmitLogMessage("Bones do not match bindpose.", 0, __FILE__, __LINE__, kLogModeError, mesh->GetInstanceID(), 0,
                       0);
        return;
    }
    AnimationBindingInterface* animation = GetAnimationBindingInterface();
    Component* animator = FindAnimatorInParents(GetGameObject());
    // Only a binding whose Animator can tell of its end keeps the Animator.
    if (animator == nullptr || animation == nullptr)
        return;
    WaitJobToken(m_BoneMatrixJob);
    uint16_t root = 0;
    if (animator->GetGameObject() != GetGameObject())
    {
        uint32_t rootHash = mesh->GetRootBoneNameHash();
        if (rootHash == 0)
        {
            Transform* top = static_cast<Transform*>(animator->GetGameObject()->GetTransformComponent());
            const std::string path =
                PathBelow(top, static_cast<Transform*>(GetGameObject()->GetTransformComponent()));
            rootHash = Crc32Finish(Crc32Update(Crc32Init(), path.data(), path.size()));
        }
        if (rootHash == 0 || !animation->MapBonesToSkeleton(*animator, &rootHash, 1, &root))
            return;
    }
    m_BoundAnimator = animator;
    m_RootSkeletonIndex = root;
    m_BoneSkeletonIndices.resize_uninitialized(hashes.size());
    if (!animation->MapBonesToSkeleton(*animator, hashes.data(), static_cast<int>(hashes.size()),
                                  m_BoneSkeletonIndices.data()))
    {
        m_BoneSkeletonIndices.free_memory();
    }
    animator->RegisterEventCallback(&SkinnedMeshRenderer::OnAnimatorEvent, this);
}

void SkinnedMeshRenderer::OnAnimatorEvent(void* renderer, Object*, int eventKind)
{
    // A destroyed Animator ends the binding as well: the renderer would keep its address.
    if (eventKind == kAnimatorEventBindingsTornDown || eventKind == kObjectEventWillDestroy)
        static_cast<SkinnedMeshRenderer*>(renderer)->ReleaseAnimatorBinding();
}

void SkinnedMeshRenderer::ReleaseAnimatorBinding()
{
    if (m_BoundAnimator == nullptr)
        return;
    m_BoundAnimator->UnregisterEventCallback(&SkinnedMeshRenderer::OnAnimatorEvent, this);
    WaitJobToken(m_BoneMatrixJob);
    m_BoneSkeletonIndices.free_memory();
    m_BoundAnimator = nullptr;
}

Component* SkinnedMeshRenderer::GetBoundAnimator()
{
    if (m_BoundAnimator == nullptr)
        CreateAnimatorBinding();
    return m_BoundAnimator;
}

const dynamic_array<uint16_t>& SkinnedMeshRenderer::GetBoneSkeletonIndices()
{
    if (m_BoneSkeletonIndices.empty())
        CreateAnimatorBinding();
    return m_BoneSkeletonIndices;
}

BoneMatrixRequest* SkinnedMeshRenderer::CreateBoneMatrixRequest(Matrix4x4f* out, int count, bool withBindposes, bool raw)
{
    if (m_BoneSkeletonIndices.empty())
        CreateAnimatorBinding();
    if (m_BoneSkeletonIndices.empty() || g_BoneMatrixJob == nullptr || m_CachedMesh == nullptr ||
        count < 0 || static_cast<size_t>(count) > m_BoneSkeletonIndices.size())
        return nullptr;
    void* storage = NewWithLabel(sizeof(BoneMatrixRequest), kMemTempJobAlloc, 16, __FILE__, __LINE__);
    if (storage == nullptr)
        return nullptr;
    return new (storage) BoneMatrixRequest{m_BoundAnimator,
                                           m_BoneSkeletonIndices.data(),
                                           m_RootSkeletonIndex,
                                           count,
                                           withBindposes ? m_CachedMesh->AcquireSharedData() : nullptr,
                                           static_cast<uint8_t>(raw ? 1 : 0),
                                           out};
}

void SkinnedMeshRenderer::SetRootBone(Transform* transform)
{
    m_RootBone = transform != nullptr ? transform->GetInstanceID() : 0;
}

Transform* SkinnedMeshRenderer::GetRootBone() const
{
    return AsSkinTransform(ResolveSkinnedReference(m_RootBone));
}

Transform* SkinnedMeshRenderer::GetActualRootBone() const
{
    Transform* root = m_RootBone != 0 ? AsSkinTransform(Object::FindByInstanceID(m_RootBone)) : nullptr;
    return root != nullptr ? root : GetRenderTransform();
}

AABB SkinnedMeshRenderer::GetLocalAABB()
{
    RefreshTransformInfoIfDirty();
    return m_UpdateWhenOffscreen ? GetRendererData().localAABB : m_AABB;
}

void SkinnedMeshRenderer::SetLocalAABB(const AABB& bounds)
{
    m_AABB = bounds;
    m_DirtyAABB = false;
}

float SkinnedMeshRenderer::GetBlendShapeWeight(uint32_t index) const
{
    if (index < m_BlendShapeWeights.size() && index < m_BlendShapeChannelCount)
        return m_BlendShapeWeights[index];
    return 0.0f;
}

void SkinnedMeshRenderer::SetBlendShapeWeight(uint32_t index, float weight)
{
    if (index >= m_BlendShapeChannelCount)
    {
        const std::string message = FormatString("Array index (%d) is out of bounds (size=%d)",
                                                 static_cast<int>(index), static_cast<int>(m_BlendShapeChannelCount));
        EmitLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
        return;
    }
    if (index >= m_BlendShapeWeights.size())
        m_BlendShapeWeights.resize(m_BlendShapeChannelCount, 0.0f);
    m_BlendShapeWeights[index] = weight;
}

uint32_t SkinnedMeshRenderer::GetActiveBlendShapeCount() const
{
    const size_t n = std::min<size_t>(m_BlendShapeChannelCount, m_BlendShapeWeights.size());
    for (size_t i = n; i > 0; --i)
        if (m_BlendShapeWeights[i - 1] > kActiveBlendShapeWeightFloor)
            return static_cast<uint32_t>(i);
    return 0;
}

void SkinnedMeshRenderer::UpdateSkinningListMembership(bool active)
{
    const bool member = m_Visible && GetEnabled() && active;
    if (member == m_SkinningListNode.IsLinked())
        return;
    if (member)
    {
        SkinnedRendererListNode& head = SkinnedRendererUpdateList();
        m_SkinningListNode.previous = head.previous;
        m_SkinningListNode.next = &head;
        head.previous->next = &m_SkinningListNode;
        head.previous = &m_SkinningListNode;
        return;
    }
    m_SkinningListNode.previous->next = m_SkinningListNode.next;
    m_SkinningListNode.next->previous = m_SkinningListNode.previous;
    m_SkinningListNode.previous = m_SkinningListNode.next = nullptr;
}

void SkinnedMeshRenderer::OnBecameVisible()
{
    m_Visible = true;
    if (m_UpdateWhenOffscreen || m_RootBone != 0)
        SetTransformInfoDirty();
    UpdateSkinningListMembership(IsGameObjectActive());
    m_NeedsSkin = true;
}

void SkinnedMeshRenderer::OnBecameInvisible()
{
    m_Visible = false;
    UpdateSkinningListMembership(IsGameObjectActive());
}

void SkinnedMeshRenderer::OnMeshDeleted()
{
    m_CachedMesh = nullptr;
    m_BlendShapeChannelCount = 0;
}

bool SkinnedMeshRenderer::CalculateBoneMatrices(Matrix4x4f* out, int count)
{
    if (m_Bones.empty() && m_CachedMesh != nullptr && !m_CachedMesh->GetSharedData().m_BindPose.empty())
    {
        BoneMatrixRequest* request = CreateBoneMatrixRequest(out, count, false, true);
        if (request == nullptr)
            return false;
        g_BoneMatrixJob(request);
        return true;
    }
    if (count < 0 || static_cast<size_t>(count) > m_Bones.size())
        return false;
    bool anyResolved = false;
    for (int i = 0; i < count; ++i)
    {
        Transform* bone = AsSkinTransform(ResolveSkinnedReference(m_Bones[i]));
        if (bone != nullptr)
        {
            out[i] = bone->GetLocalToWorldMatrix();
            anyResolved = true;
        }
        else
            out[i].MakeIdentity();
    }
    return anyResolved;
}

SkinningData* SkinnedMeshRenderer::PrepareSkin(int flags, JobBatcher* batch)
{
    m_NeedsSkin = false;
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr || mesh->GetSubMeshCount() == 0)
        return nullptr;
    const SharedMeshData& shared = mesh->GetSharedData();
    const int32_t bindPoses = static_cast<int32_t>(shared.m_BindPose.size());
    const uint32_t activeShapes = GetActiveBlendShapeCount();
    if (bindPoses > 0 && !mesh->BoneIndicesBelow(bindPoses))
    {
        EmitLogMessage("Bone influences do not match bones.", 0, __FILE__, __LINE__, kLogModeError, GetInstanceID(), 0,
                       0);
        return nullptr;
    }
    const bool animatorBones = m_Bones.empty();
    const bool boneSkinning =
        bindPoses > 0 && !shared.m_Skin.empty() && (!m_Bones.empty() || !GetBoneSkeletonIndices().empty());
    const int32_t boneCount = boneSkinning ? bindPoses : 0;
    // Blend shapes are applied on the CPU only.
    const bool onDevice =
        boneSkinning && activeShapes == 0 && (flags & kPrepareSkinAllowGPU) != 0 && ShouldUseGPUSkinning();
    // A cloth reads its vertices in world orientation: without bones one matrix turns them.
    const bool clothMatrix = !boneSkinning && m_Cloth != nullptr;

    const VertexData& vertices = shared.vertexData;
    const StreamInfo& stream = vertices.GetStream(0);
    const ChannelInfo& normal = vertices.GetChannel(kVertexChannelNormal);
    const ChannelInfo& tangent = vertices.GetChannel(kVertexChannelTangent);
    const bool hasNormals = normal.dimension != 0;
    const bool hasTangents = tangent.dimension != 0;
    // The kernels run the last vertex through 48-byte scratch areas.
    if (stream.stride > 48 || (hasNormals && normal.offset + 16 > 48) || (hasTangents && tangent.offset + 16 > 48))
        return nullptr;

    m_SkinnedChannelMask = vertices.GetChannelMask();
    SkinningData* data =
        SkinningData::Create(boneCount, static_cast<int>(activeShapes), activeShapes == 0 || m_Cloth != nullptr);
    if (data == nullptr)
        return nullptr;
    data->boneCount = boneCount;
    data->blendShapeWeightCount = static_cast<int32_t>(activeShapes);
    data->skinOnDevice = onDevice;
    data->vertexCount = static_cast<int32_t>(vertices.GetVertexCount());
    if (boneSkinning)
    {
        int32_t bonesPerVertex = GetBonesPerVertex();
        // Any other count would leave the output unwritten.
        if (bonesPerVertex != 1 && bonesPerVertex != 2)
            bonesPerVertex = 4;
        data->bonesPerVertex = bonesPerVertex;
        data->influences = mesh->GetBoneInfluences(bonesPerVertex);
        // From an Animator the matrices come relative to its skeleton's root, bind poses applied.
        const bool ready = data->influences != nullptr &&
                           (animatorBones ? ScheduleBoneMatrixJob(data, batch)
                                          : CalculateBoneMatrices(data->boneMatrices, boneCount));
        if (!ready)
        {
            SkinningData::Release(data);
            return nullptr;
        }
        if (!animatorBones)
            ApplyRootAndBindPoses(data);
    }
    else if (clothMatrix)
    {
        // The root's world rotation and scale, without its position.
        Matrix4x4f& turn = data->boneMatrices[0];
        turn = GetActualRootBone()->GetLocalToWorldMatrix();
        turn.m_Data[12] = turn.m_Data[13] = turn.m_Data[14] = 0.0f;
    }
    else
        data->boneMatrices = nullptr;
    if (activeShapes > 0)
    {
        std::copy(m_BlendShapeWeights.begin(), m_BlendShapeWeights.begin() + activeShapes, data->blendShapeWeights);
        data->blendShapes = &mesh->GetBlendShapeData();
    }
    data->inVertices = vertices.GetData() != nullptr ? vertices.GetData() + stream.offset : nullptr;
    data->inStride = data->outStride = stream.stride;
    data->hasNormals = hasNormals;
    data->normalOffset = normal.offset;
    data->hasTangents = hasTangents;
    data->tangentOffset = tangent.offset;
    if ((flags & kPrepareSkinNoBuffer) == 0 &&
        !PrepareSkinnedBuffer(data->skinOnDevice, static_cast<uint32_t>(stream.stride) * vertices.GetVertexCount()))
    {
        SkinningData::Release(data);
        return nullptr;
    }
    if (onDevice)
        return data;
    if ((flags & kPrepareSkinToCPUArray) != 0)
    {
        const size_t bytes = static_cast<size_t>(stream.stride) * vertices.GetVertexCount();
        if (m_CPUSkinnedVertices.size() < bytes)
            m_CPUSkinnedVertices.resize(bytes);
        data->outVertices = m_CPUSkinnedVertices.data();
    }
    return data;
}

void SkinnedMeshRenderer::ApplyRootAndBindPoses(SkinningData* data)
{
    const dynamic_array<Matrix4x4f>& bindPoses = m_CachedMesh->GetSharedData().m_BindPose;
    const Matrix4x4f root = GetActualRootBone()->GetWorldToLocalMatrixNoScale();
    for (int32_t i = 0; i < data->boneCount; ++i)
    {
        Matrix4x4f rootBone;
        MultiplyMatrices4x4(root, data->boneMatrices[i], rootBone);
        MultiplyMatrices4x4(rootBone, bindPoses[i], data->boneMatrices[i]);
    }
}

bool SkinnedMeshRenderer::ScheduleBoneMatrixJob(SkinningData* data, JobBatcher* batch)
{
    BoneMatrixRequest* request = CreateBoneMatrixRequest(data->boneMatrices, data->boneCount, true, false);
    if (request == nullptr)
        return false;
    AnimationBindingInterface* animation = GetAnimationBindingInterface();
    JobToken* animatorJob = animation != nullptr ? animation->GetAnimatorJobFence(*m_BoundAnimator) : nullptr;
    const JobToken after = animatorJob != nullptr ? *animatorJob : JobToken();
    if (batch != nullptr)
        batch->Add(m_BoneMatrixJob, g_BoneMatrixJob, request, after);
    else if (HasJobWorkerPool())
        EnqueueJobAfter(m_BoneMatrixJob, g_BoneMatrixJob, request, after);
    else
    {
        // No job system: the Animator's job is done or runs when waited for.
        WaitJobTokenKeep(after);
        WaitJobToken(m_BoneMatrixJob);
        g_BoneMatrixJob(request);
    }
    // Whoever waits for the Animator now waits for the skin matrices too.
    if (animatorJob != nullptr)
        *animatorJob = m_BoneMatrixJob;
    data->fence = m_BoneMatrixJob;
    return true;
}

void SkinnedMeshRenderer::BakeMesh(Mesh* out)
{
    if (m_CachedMesh == nullptr || out == nullptr || out == m_CachedMesh)
        return;
    const int32_t rootBone = m_RootBone;
    m_RootBone = 0;
    SkinningData* data = PrepareSkin(kPrepareSkinNoBuffer);
    if (data != nullptr)
    {
        uint8_t* target = out->TakeGeometryForBake(*m_CachedMesh, m_SkinnedChannelMask);
        if (target != nullptr)
        {
            data->outVertices = target;
            SkinningData::Complete(data);
        }
        SkinningData::Release(data);
        out->MarkDataDirty(m_SkinnedChannelMask, true);
    }
    m_RootBone = rootBone;
}

bool SkinnedMeshRenderer::ComputeBoundsFromBoneAABBs(const Matrix4x4f* matrices, int count, MinMaxAABB& out)
{
    if (m_CachedMesh == nullptr || count < 0)
        return false;
    const dynamic_array<MinMaxAABB>& boxes = m_CachedMesh->GetCachedBoneBounds();
    if (boxes.size() < static_cast<size_t>(count))
        return false;
    out = MinMaxAABB();
    for (int i = 0; i < count; ++i)
    {
        if (!boxes[i].IsValid())
            continue;
        AABB moved;
        TransformBounds(AABB(boxes[i]), matrices[i], moved);
        out.Encapsulate(moved.m_Center - moved.m_Extent);
        out.Encapsulate(moved.m_Center + moved.m_Extent);
    }
    // No bone holds a vertex: the box is empty and has no centre, so it counts as no bounds.
    return out.IsValid();
}

bool SkinnedMeshRenderer::CalculateRootBoneBounds(MinMaxAABB& out)
{
    const int count = m_CachedMesh != nullptr ? static_cast<int>(m_CachedMesh->GetSharedData().m_BindPose.size()) : 0;
    if (m_CachedMesh == nullptr)
        return false;
    dynamic_array<Matrix4x4f> matrices(kMemTempAlloc);
    matrices.resize_uninitialized(static_cast<size_t>(count));
    if (!CalculateBoneMatrices(matrices.data(), count))
        return false;
    const Matrix4x4f toRoot = GetActualRootBone()->GetWorldToLocalMatrix();
    for (Matrix4x4f& matrix : matrices)
    {
        const Matrix4x4f bone = matrix;
        MultiplyMatrices4x4(toRoot, bone, matrix);
    }
    return m_CachedMesh->BoneIndicesBelow(count) && ComputeBoundsFromBoneAABBs(matrices.data(), count, out);
}

void SkinnedMeshRenderer::UpdateTransformInfo()
{
    Transform* root = GetActualRootBone();
    if (root == nullptr)
    {
        Renderer::UpdateTransformInfo();
        return;
    }
    RendererBlock& block = GetRendererData();
    const uint32_t scale = static_cast<uint32_t>(root->GetCombinedScaleFlags());
    const bool skinned = m_CachedMesh == nullptr || !m_CachedMesh->GetSharedData().m_Skin.empty();
    const Matrix4x4f rootNoScale = root->GetLocalToWorldMatrixNoScale();
    bool scaledLocal = false;
    if (skinned || m_Cloth != nullptr || scale == 0)
    {
        block.worldMatrix = rootNoScale;
        block.transformType = scale & kOddNegativeScaleTransform;
        scaledLocal = scale != 0;
    }
    else
    {
        block.worldMatrix = root->GetLocalToWorldMatrix();
        block.transformType = scale;
    }

    if (m_UpdateWhenOffscreen && skinned && m_CachedMesh != nullptr)
    {
        const int count = static_cast<int>(m_CachedMesh->GetSharedData().m_BindPose.size());
        dynamic_array<Matrix4x4f> matrices(kMemTempAlloc);
        matrices.resize_uninitialized(static_cast<size_t>(count));
        MinMaxAABB world;
        if (CalculateBoneMatrices(matrices.data(), count) && m_CachedMesh->BoneIndicesBelow(count) &&
            ComputeBoundsFromBoneAABBs(matrices.data(), count, world))
        {
            block.worldAABB = AABB(world);
            TransformBounds(block.worldAABB, root->GetWorldToLocalMatrixNoScale(), block.localAABB);
            return;
        }
    }

    if (m_DirtyAABB)
    {
        MinMaxAABB bones;
        if (!skinned)
        {
            m_AABB = m_CachedMesh->GetLocalAABB();
            m_DirtyAABB = false;
        }
        else if (CalculateRootBoneBounds(bones))
        {
            m_AABB = AABB(bones);
            m_DirtyAABB = false;
        }
        else
            m_AABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    }
    block.localAABB = m_AABB;
    if (scale == 0)
    {
        TransformBounds(block.localAABB, rootNoScale, block.worldAABB);
        return;
    }
    const Matrix4x4f full = root->GetLocalToWorldMatrix();
    TransformBounds(m_AABB, full, block.worldAABB);
    if (scaledLocal)
    {
        Matrix4x4f unscaled;
        MultiplyMatrices4x4(root->GetWorldToLocalMatrixNoScale(), full, unscaled);
        TransformBounds(m_AABB, unscaled, block.localAABB);
    }
}

SkinningData* SkinnedMeshRenderer::PrepareSkinForSampling(const Matrix4x4f& rootMatrix)
{
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
        return nullptr;
    const SharedMeshData& shared = mesh->GetSharedData();
    const int32_t bindPoses = static_cast<int32_t>(shared.m_BindPose.size());
    const uint32_t activeShapes = GetActiveBlendShapeCount();
    const bool boneSkinning =
        bindPoses > 0 && !shared.m_Skin.empty() && (!m_Bones.empty() || !GetBoneSkeletonIndices().empty());
    SkinningData* data =
        SkinningData::Create(boneSkinning ? bindPoses : 0, static_cast<int>(activeShapes), activeShapes == 0);
    if (data == nullptr)
        return nullptr;
    data->blendShapeWeightCount = static_cast<int32_t>(activeShapes);
    data->vertexCount = static_cast<int32_t>(shared.vertexData.GetVertexCount());
    data->boneCount = 0;
    if (boneSkinning)
    {
        int32_t bonesPerVertex = GetBonesPerVertex();
        if (bonesPerVertex != 1 && bonesPerVertex != 2)
            bonesPerVertex = 4;
        data->bonesPerVertex = bonesPerVertex;
        data->influences = mesh->GetBoneInfluences(bonesPerVertex);
        if (data->influences != nullptr && CalculateBoneMatrices(data->boneMatrices, bindPoses))
        {
            for (int32_t i = 0; i < bindPoses; ++i)
            {
                Matrix4x4f rootBone;
                MultiplyMatrices4x4(rootMatrix, data->boneMatrices[i], rootBone);
                MultiplyMatrices4x4(rootBone, shared.m_BindPose[i], data->boneMatrices[i]);
            }
            data->boneCount = bindPoses;
        }
    }
    if (activeShapes > 0)
    {
        std::copy(m_BlendShapeWeights.begin(), m_BlendShapeWeights.begin() + activeShapes, data->blendShapeWeights);
        data->blendShapes = &mesh->GetBlendShapeData();
    }
    return data;
}

void SkinnedMeshRenderer::ReleaseSkinnedBuffers()
{
    CompletePendingSkinning();
    if (m_SkinnedVertexBuffer != nullptr)
        m_SkinnedVertexBuffer->Release();
    if (m_PreviousSkinnedVertexBuffer != nullptr)
        m_PreviousSkinnedVertexBuffer->Release();
    m_SkinnedVertexBuffer = m_PreviousSkinnedVertexBuffer = nullptr;
}

int SkinnedMeshRenderer::ChooseSkinnedBufferUsage(bool skinOnDevice, int renderer, bool mappedDynamicBuffers)
{
    if (skinOnDevice)
        return 3;
    const bool openGL = renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
                        renderer == kGfxRendererOpenGLCore;
    return openGL && mappedDynamicBuffers ? 2 : 1;
}

bool SkinnedMeshRenderer::ShouldUseGPUSkinning() const
{
    if (m_Cloth != nullptr || m_GPUSkinning == nullptr)
        return false;
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    const GraphicsCaps* caps = GetGraphicsCaps();
    return settings != nullptr && settings->gpuSkinning && caps != nullptr && caps->hasGPUSkinning;
}

bool SkinnedMeshRenderer::PrepareSkinnedBuffer(bool skinOnDevice, uint32_t bytes)
{
    GfxDevice* device = GetGfxDeviceForThreadOrMain();
    if (device == nullptr)
        return false;
    // The buffer may still be written by last frame's job or read by a queued draw.
    CompletePendingSkinning();
    if (m_SkinnedVertexBuffer != nullptr)
        m_SkinnedVertexBuffer = m_SkinnedVertexBuffer->MakeUnique();
    else
        m_SkinnedVertexBuffer = SkinnedVertexBuffer::Create(*device, device->CreateVertexBuffer());
    GfxBuffer* buffer = m_SkinnedVertexBuffer->GetBuffer();
    if (buffer == nullptr)
        return false;
    const GraphicsCaps* caps = GetGraphicsCaps();
    const int usage =
        ChooseSkinnedBufferUsage(skinOnDevice, device->GetRenderer(), caps != nullptr && caps->gles.useMappedDynamicBuffers);
    if (buffer->m_Usage != static_cast<uint32_t>(usage) || buffer->m_Size != bytes)
        device->UpdateBuffer(buffer, usage, 0, static_cast<int>(bytes), nullptr, 0);
    return buffer->m_Size == bytes;
}

void SkinnedMeshRenderer::CompletePendingSkinning()
{
    if (m_SkinningFence == 0)
        return;
    if (GfxDevice* device = GetGfxDeviceForThreadOrMain())
        device->EndGeometryJob(m_SkinningFence);
    m_SkinningFence = 0;
}

void SkinnedMeshRenderer::QueueSkinning(SkinningData* data, bool isLastGPU, GfxDevice& device,
                                        GeometryJobBufferRequest* entries, int& entryCount)
{
    CompletePendingSkinning();
    if (data->skinOnDevice)
    {
        SkinOnDevice(data, isLastGPU, device);
        return;
    }
    GfxBuffer* buffer = m_SkinnedVertexBuffer != nullptr ? m_SkinnedVertexBuffer->GetBuffer() : nullptr;
    const uint32_t handle = buffer != nullptr && m_CachedMesh != nullptr ? device.AllocateGeometryJobHandle() : 0;
    if (handle == 0)
    {
        SkinningData::Release(data);
        return;
    }
    // The job reads the mesh's vertices while the main thread goes on; the reference keeps them.
    data->sharedMeshData = m_CachedMesh->AcquireSharedData();
    m_SkinningFence = handle;
    // The device reads the output again when the fence is completed, after the job has freed the
    // record: the output lives in the renderer.
    m_SkinningJob.record = data;
    entries[entryCount++] =
        GeometryJobBufferRequest{handle, &m_SkinningJob.output, buffer, 0, buffer->m_Size, nullptr, 0, 0};
}

void SkinnedMeshRenderer::SkinOnDevice(SkinningData* data, bool isLastGPU, GfxDevice& device)
{
    // The matrices may still be computed by the animator's bone-matrix job.
    WaitJobToken(data->fence);
    GfxBuffer* destination = m_SkinnedVertexBuffer != nullptr ? m_SkinnedVertexBuffer->GetBuffer() : nullptr;
    if (destination != nullptr && m_GPUSkinning != nullptr && m_CachedMesh != nullptr)
    {
        device.UpdateSkinBonePoses(m_GPUSkinning, data->boneMatrices, data->boneCount);
        const uint32_t channels = m_CachedMesh->GetVertexData().GetStream(0).channelMask;
        MeshDrawBuffers source = {};
        if (m_CachedMesh->FillDrawBuffers(source, channels, nullptr, true) && source.streamCount > 0)
        {
            device.SkinOnGPU(source.streams[0], data->gpuBoneWeights, m_GPUSkinning, destination, data->vertexCount,
                             data->bonesPerVertex, static_cast<int>(channels), isLastGPU);
            GfxDeviceStats& stats = device.GetFrameStats();
            if (stats.timingActive != 0)
            {
                stats.counters[kGfxStatsSkinnedMeshes] += 1;
                stats.counters[kGfxStatsGPUSkinningCalls] += 1;
                stats.counters[kGfxStatsSkinnedVertices] += data->vertexCount;
                stats.counters[kGfxStatsGPUSkinnedVertices] += data->vertexCount;
                stats.counters[kGfxStatsTransformFeedbackVertices] += data->vertexCount;
            }
        }
    }
    SkinningData::Release(data);
}

void SkinnedMeshRenderer::RunSkinningJob(void* slot)
{
    SkinningJobSlot& job = *static_cast<SkinningJobSlot*>(slot);
    SkinningData* record = job.record;
    job.record = nullptr;
    record->mapped = job.output;
    SkinningData::RunJob(record);
}

bool SkinnedMeshRenderer::SkinImmediately()
{
    SkinningData* data = PrepareSkin(kPrepareSkinAllowGPU);
    if (data == nullptr)
        return false;
    GfxDevice& device = *GetGfxDeviceForThreadOrMain();
    if (data->skinOnDevice)
        data->gpuBoneWeights = m_CachedMesh->GetSkinBuffer(data->bonesPerVertex);
    GeometryJobBufferRequest entry;
    int count = 0;
    QueueSkinning(data, true, device, &entry, count);
    if (count != 0)
        device.ScheduleGeometryJob(&SkinnedMeshRenderer::RunSkinningJob, &entry, count);
    return true;
}

namespace
{
void HandSkinnedVerticesToCloth(ClothInterface& cloth, SkinnedMeshRenderer& renderer, const SkinningData& data,
                                int immediate)
{
    uint8_t* vertices = static_cast<uint8_t*>(data.outVertices);
    cloth.ProcessSkinnedVertices(*renderer.GetAttachedCloth(), vertices,
                                 data.hasNormals ? vertices + data.normalOffset : nullptr,
                                 data.hasTangents ? vertices + data.tangentOffset : nullptr, data.outStride, immediate);
}

// The cloth pass's records skin on the job system; each cloth takes its vertices once its job is
// done, and the records are freed here after the cloth has read them.
void HandSkinningToCloths(const dynamic_array<SkinningData*>& records,
                          const dynamic_array<SkinnedMeshRenderer*>& renderers)
{
    dynamic_array<JobToken> tokens(kMemTempAlloc);
    tokens.resize(records.size(), JobToken());
    // Without a job system the records are skinned here, in order.
    if (HasJobWorkerPool())
    {
        JobBatcher batch;
        batch.Begin(0, JobBatcher::kNoAutomaticSubmit);
        for (size_t i = 0; i < records.size(); ++i)
            batch.Add(tokens[i], &SkinningData::RunJob, records[i], JobToken());
        batch.Flush();
    }
    else
        for (SkinningData* record : records)
            SkinningData::RunJob(record);
    ClothInterface* cloth = GetClothInterface();
    for (size_t i = 0; i < records.size(); ++i)
    {
        WaitJobToken(tokens[i]);
        if (cloth != nullptr && renderers[i]->GetAttachedCloth() != nullptr)
            HandSkinnedVerticesToCloth(*cloth, *renderers[i], *records[i], 0);
        SkinningData::Release(records[i]);
    }
}
} // namespace

void SkinnedMeshRenderer::UpdateClothSkinning()
{
    if (m_Cloth == nullptr)
        return;
    SkinningData* data = PrepareSkin(kPrepareSkinNoBuffer | kPrepareSkinToCPUArray);
    if (data == nullptr)
        return;
    SkinningData::Complete(data);
    if (ClothInterface* cloth = GetClothInterface())
        HandSkinnedVerticesToCloth(*cloth, *this, *data, 1);
    SkinningData::Release(data);
}

void UploadClothResults(const dynamic_array<SkinnedMeshRenderer*>& renderers)
{
    ClothInterface* cloth = GetClothInterface();
    GfxDevice* device = GetGfxDeviceForThreadOrMain();
    for (SkinnedMeshRenderer* renderer : renderers)
        renderer->UploadClothResult(cloth, device);
}

void SkinnedMeshRenderer::UploadClothResult(ClothInterface* cloth, GfxDevice* device)
{
    if (m_CPUSkinnedVertices.empty() || device == nullptr)
        return;
    // The device may still be writing or drawing the buffer.
    CompletePendingSkinning();
    if (m_SkinnedVertexBuffer != nullptr)
        m_SkinnedVertexBuffer = m_SkinnedVertexBuffer->MakeUnique();
    GfxBuffer* buffer = m_SkinnedVertexBuffer != nullptr ? m_SkinnedVertexBuffer->GetBuffer() : nullptr;
    if (buffer != nullptr)
    {
        // Only what the buffer holds is copied; a device that gives no memory keeps the buffer.
        const size_t bytes = std::min<size_t>(buffer->m_Size, m_CPUSkinnedVertices.size());
        if (void* memory = device->BeginBufferWrite(buffer, 0, 0))
        {
            std::memcpy(memory, m_CPUSkinnedVertices.data(), bytes);
            device->EndBufferWrite(buffer, bytes);
        }
    }
    if (cloth == nullptr || m_Cloth == nullptr)
        return;
    const AABB world = cloth->GetWorldBounds(*m_Cloth);
    TransformBounds(world, GetActualRootBone()->GetWorldToLocalMatrix(), m_AABB);
    m_DirtyAABB = false;
    MarkBoundsDirty();
}

Transform* GetSkinnedMeshRootTransform(const SkinnedMeshRenderer& renderer)
{
    return renderer.GetActualRootBone();
}

void UpdateSkinnedMeshes(bool visiblePass, dynamic_array<SkinnedMeshRenderer*>* outList)
{
    const int flags = visiblePass ? kPrepareSkinAllowGPU : kPrepareSkinToCPUArray;
    SkinnedRendererListNode& head = SkinnedRendererUpdateList();
    dynamic_array<SkinningData*> records(kMemTempAlloc);
    dynamic_array<SkinnedMeshRenderer*> renderers(kMemTempAlloc);
    SkinningData* lastGPU = nullptr;
    // The Animators' bone-matrix jobs of the pass start together once every renderer is prepared.
    JobBatcher batch;
    const bool batched = HasJobWorkerPool();
    if (batched)
        batch.Begin(0, JobBatcher::kNoAutomaticSubmit);
    for (SkinnedRendererListNode* node = head.next; node != &head; node = node->next)
    {
        if (visiblePass == (node->owner->GetAttachedCloth() != nullptr))
            continue;
        SkinningData* data = node->owner->PrepareSkin(flags, batched ? &batch : nullptr);
        if (data == nullptr)
            continue;
        if (data->skinOnDevice)
        {
            data->gpuBoneWeights = node->owner->GetMesh()->GetSkinBuffer(data->bonesPerVertex);
            lastGPU = data;
        }
        data->releaseAfterJob = visiblePass;
        records.push_back(data);
        renderers.push_back(node->owner);
    }
    if (batched)
        batch.Flush();
    if (outList != nullptr)
        outList->assign(renderers.begin(), renderers.end());
    if (records.empty())
        return;
    if (!visiblePass)
    {
        HandSkinningToCloths(records, renderers);
        return;
    }
    GfxDevice& device = *GetGfxDeviceForThreadOrMain();
    dynamic_array<GeometryJobBufferRequest> entries(kMemTempAlloc);
    entries.resize_uninitialized(records.size());
    int count = 0;
    for (size_t i = 0; i < records.size(); ++i)
        renderers[i]->QueueSkinning(records[i], records[i] == lastGPU, device, entries.data(), count);
    device.ScheduleGeometryJob(&SkinnedMeshRenderer::RunSkinningJob, entries.data(), count);
}

void SkinnedMeshFrameUpdate()
{
    // The player always renders, so only the device decides.
    GfxDevice* device = GetGfxDeviceForThreadOrMain();
    if (device != nullptr && device->IsValidState())
        UpdateSkinnedMeshes(true, nullptr);
}

int SkinnedMeshRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request)
{
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
        return -1;
    if ((mesh->GetFlags() & (kMeshVertexDataChanged | kMeshIndexDataChanged)) != 0)
        mesh->UpdateGPUBuffers();
    if (m_NeedsSkin || m_SkinnedVertexBuffer == nullptr || m_SkinnedVertexBuffer->GetBuffer() == nullptr)
    {
        if (!SkinImmediately())
            return -1;
    }
    // The skinned vertices are in the buffer from here on.
    CompletePendingSkinning();
    if (m_SkinnedVertexBuffer == nullptr || m_SkinnedVertexBuffer->GetBuffer() == nullptr)
        return -1;
    const int index = FillRenderNodeFromRenderer(queue, request);
    RenderNode& node = queue.GetNode(index);
    node.kindData = mesh->GetMeshId();
    for (uintptr_t& word : node.kindWords)
        word = 0;
    MeshRenderData* data = static_cast<MeshRenderData*>(AllocateFromPageBlock(*request.scratch, sizeof(MeshRenderData)));
    if (data != nullptr)
    {
        MeshRenderData::Init(*data, *mesh, nullptr, GetInstanceID(), m_SkinnedVertexBuffer,
                             m_PreviousSkinnedVertexBuffer);
        node.kindWords[kRenderNodeDataKindWord] = reinterpret_cast<uintptr_t>(data);
        node.kindWords[kRenderNodeDrawKindWord] = reinterpret_cast<uintptr_t>(&DrawSkinnedNode);
        node.kindWords[kRenderNodePreviousDrawKindWord] = reinterpret_cast<uintptr_t>(&DrawSkinnedNodeWithPrevious);
        node.kindWords[kRenderNodeCleanupKindWord] = reinterpret_cast<uintptr_t>(&ReleaseMeshRenderNode);
    }
    return index;
}

namespace
{
void DrawSkinned(RenderNodeQueue& nodes, int nodeIndex, const uint32_t* channels, int subMesh, bool usePrevious)
{
    GfxDevice* device = GetGfxDevice();
    const RenderNode& node = nodes.GetNode(nodeIndex);
    const MeshRenderData* data = reinterpret_cast<const MeshRenderData*>(node.kindWords[kRenderNodeDataKindWord]);
    if (device == nullptr || data == nullptr)
        return;
    // Without the pass's channels every channel is asked for.
    const uint32_t requested = channels != nullptr ? *channels : ~0u;
    MeshDrawBuffers streams;
    if (!GetSkinnedVertexStreamsForDraw(*data, requested, streams, false, usePrevious))
        return;
    const dynamic_array<SubMesh>& subMeshes = data->meshData->m_SubMeshes;
    DrawBuffersRange range = {};
    if (!subMeshes.empty())
    {
        const bool convertStrips = device->IsShaderActive(4) || device->IsShaderActive(5);
        const size_t last = subMeshes.size() - 1;
        // Negative indices select the last submesh too.
        const size_t index = static_cast<uint32_t>(subMesh) < subMeshes.size() ? static_cast<size_t>(subMesh) : last;
        range = meshinternal::DrawRangeOfSubMesh(subMeshes[index], convertStrips);
    }
    SetDeviceWorldMatrix(node.block.worldMatrix, static_cast<int>(node.block.transformType));
    if (node.block.customProperties != nullptr)
        device->SetShaderPropertiesShared(*node.block.customProperties);
    device->DrawBuffers(streams.indexBuffer, streams.streams, static_cast<int>(streams.streamCount), &range, 1,
                        streams.vertexDeclaration, channels);
}
} // namespace

void SkinnedMeshRenderer::DrawSkinnedNode(RenderNodeQueue& nodes, int nodeIndex, const uint32_t* channels, int subMesh)
{
    DrawSkinned(nodes, nodeIndex, channels, subMesh, false);
}

void SkinnedMeshRenderer::DrawSkinnedNodeWithPrevious(RenderNodeQueue& nodes, int nodeIndex, const uint32_t* channels,
                                                      int subMesh)
{
    DrawSkinned(nodes, nodeIndex, channels, subMesh, true);
}
