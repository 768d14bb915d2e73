#include "Runtime/Animation/Animator/Animator.h"

#include "Runtime/Animation/Animator/ClipBindings/AnimatorBindingSet.h"
#include "Runtime/Animation/Animator/Avatar/Avatar.h"
#include "Runtime/Animation/Animator/ClipBindings/ClipSetBindings.h"
#include "Runtime/Animation/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Runtime/Constants/AvatarEvalMemory.h"
#include "Runtime/Animation/Animator/ClipBindings/AvatarRootSearch.h"
#include "Runtime/Animation/Animator/Playables/StateMachineBehaviourMessages.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Animation/Runtime/Constants/AvatarConstant.h"
#include "Runtime/Animation/Runtime/Constants/Skeleton.h"
#include "Runtime/Animation/Runtime/Controller/ControllerConstant.h"
#include "Runtime/Animation/Runtime/Math/SkeletonPose.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Transform/Transform.h"

#include <new>
#include <type_traits>

constinit ClassRecord g_AnimatorClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                               kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace AnimatorDetail
{
// Stored "PPtr<Avatar>" and "PPtr<RuntimeAnimatorController>", held as instance ids.
struct AvatarReference
{
    int32_t instanceID;
};
struct ControllerReference
{
    int32_t instanceID;
};

// The type-tree marker the stored form carries on the Animator's four flags.
constexpr uint32_t kAnimatorFlagFieldMarker = 0x800000;

void HandleResetMessage(Object* receiver, int, MessageData*)
{
    static_cast<Animator*>(receiver)->ResetBindingsIfIdle();
}

void HandleTransformChanged(Object* receiver, int, MessageData* data)
{
    static_cast<Animator*>(receiver)->OnTransformChanged(data != nullptr ? data->GetInt() : 0);
}

void HandleComponentAdded(Object* receiver, int, MessageData* data)
{
    Animator& animator = *static_cast<Animator*>(receiver);
    const Object* added = data != nullptr ? data->GetPointer<Object>() : nullptr;
    GameObject* gameObject = animator.GetGameObject();
    if (added != nullptr && added->IsDerivedFrom(g_RendererClassRecord) && gameObject != nullptr && gameObject->IsActive())
        animator.RefreshCulling();
}

// Script assemblies reloaded: bound script fields are stale, so every Animator drops its bindings
// (its next update binds again).
void DropEveryAnimatorsBindings()
{
    dynamic_array<Object*> animators(kMemTempAlloc);
    CollectObjectsOfType(&g_AnimatorClassRecord, animators, false);
    for (Object* object : animators)
        static_cast<Animator*>(object)->DropBindings();
}

Matrix4x4f MatrixOf(const xform& x)
{
    Matrix4x4f matrix;
    matrix.MakeTRS(Vector3f(x.t.x, x.t.y, x.t.z), Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w), Vector3f(x.s.x, x.s.y, x.s.z));
    return matrix;
}

// The pose the Animator would show without an evaluation: the avatar's default pose, node by node
// under its parent, the skeleton root under the Animator's transform. One block: the record, then
// the matrices, then the rotations.
AnimatorSkinningPose* BuildDefaultSkinningPose(const AvatarConstant& constant, Transform& transform)
{
    const Skeleton* skeleton = constant.m_AvatarSkeleton.Get();
    const SkeletonPose* defaultPose = constant.m_DefaultPose.Get();
    if (skeleton == nullptr || defaultPose == nullptr || defaultPose->m_Count < skeleton->m_Count)
        return nullptr;
    const uint32_t count = skeleton->m_Count;
    const size_t matricesAt = (sizeof(AnimatorSkinningPose) + 15) & ~size_t(15);
    const size_t rotationsAt = matricesAt + sizeof(Matrix4x4f) * count;
    char* block = static_cast<char*>(
        MallocWithLabel(rotationsAt + sizeof(Quaternionf) * count, 16, kMemAnimation, 0, __FILE__, __LINE__));
    if (block == nullptr)
        return nullptr;
    Matrix4x4f* matrices = reinterpret_cast<Matrix4x4f*>(block + matricesAt);
    Quaternionf* rotations = reinterpret_cast<Quaternionf*>(block + rotationsAt);
    const Matrix4x4f rootMatrix = transform.GetLocalToWorldMatrix();
    const Quaternionf rootRotation = transform.GetRotation();
    const xform* local = defaultPose->m_X.Get();
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t parent = skeleton->m_Node[i].m_ParentId;
        const Matrix4x4f& parentMatrix = parent >= 0 ? matrices[parent] : rootMatrix;
        const Quaternionf& parentRotation = parent >= 0 ? rotations[parent] : rootRotation;
        MultiplyMatrices4x4(parentMatrix, MatrixOf(local[i]), matrices[i]);
        rotations[i] = parentRotation * Quaternionf(local[i].q.x, local[i].q.y, local[i].q.z, local[i].q.w);
    }
    return new (block) AnimatorSkinningPose{count, matrices, rotations};
}
} // namespace AnimatorDetail

template<>
struct SerializeTraits<AnimatorDetail::AvatarReference>
{
    static const char* GetTypeName() { return "PPtr<Avatar>"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 12;
    template<class TransferFunction>
    static void Transfer(AnimatorDetail::AvatarReference& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

template<>
struct SerializeTraits<AnimatorDetail::ControllerReference>
{
    static const char* GetTypeName() { return "PPtr<RuntimeAnimatorController>"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 12;
    template<class TransferFunction>
    static void Transfer(AnimatorDetail::ControllerReference& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

using namespace AnimatorDetail;

Animator::Animator(MemoryLabel label, ObjectCreationMode mode)
    : DirectorPlayer(label, mode), m_UserEntry(this, false), m_EvaluatedMatrices(kMemAnimation),
      m_EvaluatedRotations(kMemAnimation), m_DataSetAllocator(kMemAnimation), m_BindingAllocator(kMemAnimation),
      m_ClipBindingEntries(kMemAnimation), m_PlayableAllocator(kMemAnimation), m_ControllerPlayables(kMemAnimation),
      m_ClipsInUse(kMemAnimation), m_Recorder(kMemAnimation), m_TrackedRenderers(kMemRenderer), m_AnimatedPropertyRenderers(kMemRenderer),
      m_DeferredEvents(kMemAnimation), m_SamplingDataSetAllocator(kMemAnimation), m_SamplingBindingAllocator(kMemAnimation)
{
}

Animator::~Animator()
{
    WaitJobToken(m_JobFence);
    ForgetTrackedRenderers();
    TearDownAvatarDataSet();
    FreeBindings();
    FreeSamplingDataSet();
    DestroyOwnedControllerPlayable();
    UnlinkMotionUser(m_UserEntry);
}

const ClassRecord* Animator::GetClassRecord() const { return &g_AnimatorClassRecord; }

void Animator::InitializeClass()
{
    MessageTable& table = GetMessageTable();
    const MessageDescriptor* resets[] = {&kOnDidModifyAnimatorController, &kOnDidModifyMotion, &kOnDidDeleteMotion,
                                         &kOnDidModifyAvatar};
    for (const MessageDescriptor* message : resets)
        table.RegisterCallback(g_AnimatorClassRecord, *message, &HandleResetMessage, nullptr);
    table.RegisterCallback(g_AnimatorClassRecord, kOnTransformChanged, &HandleTransformChanged, kOnTransformChanged.parameterType);
    table.RegisterCallback(g_AnimatorClassRecord, kOnDidAddComponent, &HandleComponentAdded, kOnDidAddComponent.parameterType);
    // Older stored controllers and avatars carry these fields under their former names.
    RegisterControllerConstantRenames();
    RegisterAvatarConstantRenames();
    RegisterStateConstantRenames();
    // Before the first script cache is built, so that behaviour classes cache their seven messages.
    RegisterStateMachineBehaviourMessages();
    GetEngineCallbackLists().scriptAssembliesLoaded.Register(&DropEveryAnimatorsBindings);
}

void Animator::CleanupClass()
{
    GetEngineCallbackLists().scriptAssembliesLoaded.Unregister(&DropEveryAnimatorsBindings);
}

void Animator::DropBindings()
{
    WaitJobToken(m_JobFence);
    m_ClipsInUse.free_memory();
    FreeBindings();
    m_EvaluationConstant = EvaluationConstant();
    m_ClipBindingEntries.clear();
}

template<class TransferFunction>
void Animator::Transfer(TransferFunction& transfer)
{
    DirectorPlayer::Transfer(transfer);
    transfer.SetVersion(3);
    AvatarReference avatar{m_Avatar};
    transfer.Transfer(avatar, "m_Avatar");
    ControllerReference controller{m_Controller};
    transfer.Transfer(controller, "m_Controller");
    transfer.Transfer(m_CullingMode, "m_CullingMode");
    transfer.Transfer(m_UpdateMode, "m_UpdateMode");
    // Before version 3 the update mode was one flag: animate on the physics steps or not. Only the
    // checked reader meets such data; a missing flag means the normal mode.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
    {
        if (transfer.IsStoredVersionAtMost(2))
        {
            bool animatePhysics = false;
            transfer.Transfer(animatePhysics, "m_AnimatePhysics");
            m_UpdateMode = animatePhysics ? kAnimatorUpdateAnimatePhysics : kAnimatorUpdateNormal;
        }
    }
    if constexpr (TransferFunction::kIsReading)
    {
        m_Avatar = avatar.instanceID;
        m_Controller = controller.instanceID;
    }
    const TransferMetaFlags marker = static_cast<TransferMetaFlags>(kAnimatorFlagFieldMarker);
    transfer.Transfer(m_ApplyRootMotion, "m_ApplyRootMotion", marker);
    transfer.Transfer(m_LinearVelocityBlending, "m_LinearVelocityBlending", marker);
    transfer.Align();
    transfer.Transfer(m_HasTransformHierarchy, "m_HasTransformHierarchy", marker);
    transfer.Transfer(m_AllowConstantClipSamplingOptimization, "m_AllowConstantClipSamplingOptimization", marker);
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(Animator);

int32_t Animator::GetTimeUpdateMode() const
{
    return m_UpdateMode == kAnimatorUpdateUnscaledTime ? kDirectorTimeUpdateUnscaled : kDirectorTimeUpdateScaledDefault;
}

void Animator::ApplyUpdateStage()
{
    // Animating on the physics steps runs at the fixed-step stage; every other mode at the frame's.
    if (m_Playback != nullptr)
        m_Playback->SetUpdateStage(m_UpdateMode == kAnimatorUpdateAnimatePhysics ? kAnimatorFixedUpdateStage
                                                                                : kAnimatorFrameUpdateStage);
}

void Animator::SerializeRemap(PPtrRemapper& transfer)
{
    DirectorPlayer::SerializeRemap(transfer);
    AvatarReference avatar{m_Avatar};
    transfer.Transfer(avatar, "m_Avatar");
    if (transfer.IsWritingBack())
        m_Avatar = avatar.instanceID;
    ControllerReference controller{m_Controller};
    transfer.Transfer(controller, "m_Controller");
    if (transfer.IsWritingBack())
        m_Controller = controller.instanceID;
}

void Animator::PrepareForDestruction()
{
    UnlinkMotionUser(m_UserEntry);
    if (!IsBeingWritten())
        AnimatorResetBindings();
    // Its bindings watch objects of the hierarchy that go with the Animator.
    FreeSamplingDataSet();
    DestroyOwnedControllerPlayable();
    DirectorPlayer::PrepareForDestruction();
}

void Animator::AfterLoad(int32_t mode)
{
    DirectorPlayer::AfterLoad(mode);
    if (!IsBeingWritten())
        Rebind();
}

void Animator::AddToManager()
{
    if (m_ControllerPlayable != nullptr)
    {
        const PlayableRef handle = m_ControllerPlayable->GetRef();
        DirectorPlayer::Play(handle.node, handle.version, nullptr);
    }
    if (AnimationPlayable* driving = GetEvaluatedPlayable(); driving != nullptr && m_PlayableHandle.IsValid())
        TraversePlayableGraph(driving, m_EvaluationConstant);
}

void Animator::RemoveFromManager()
{
    if (!IsAddedToManager())
        DirectorPlayer::Stop();
}

void Animator::Deactivate(int mode)
{
    RemoveFromManagerIfAdded(mode);
    ClearAnimatedPropertyBlocks();
    if (!IsBeingWritten())
        AnimatorResetBindings();
    ForgetTrackedRenderers();
}

void Animator::Play(PlayableNode* node, int32_t version, ScriptingObjectPtr playerData)
{
    DirectorPlayer::Play(node, version, playerData);
    Playable* played = PlayableRef{node, version}.Resolve();
    if (played != nullptr)
        ResolveDrivingPlayable(played, 0);
    if (m_PlayableHandle.IsValid())
        ApplyCullingPlayState();
}

void Animator::OnTransformChanged(int32_t changeMask)
{
    if (!m_AvatarDataSet.m_IsInitialized || m_AvatarDataSet.m_Memory == nullptr)
        return;
    Transform* own = GetOwnTransform();
    if (own == nullptr)
        return;
    xform& root = m_AvatarDataSet.m_Memory->m_AvatarX;
    const bool position = (changeMask & 1) != 0;
    const bool rotation = (changeMask & 2) != 0;
    if (position && rotation)
    {
        Vector3f p;
        Quaternionf q;
        own->GetPositionAndRotation(p, q);
        root.t = float3(p.x, p.y, p.z);
        root.q = float4{q.x, q.y, q.z, q.w};
    }
    else if (position)
    {
        const Vector3f p = own->GetPosition();
        root.t = float3(p.x, p.y, p.z);
    }
    else if (rotation)
    {
        const Quaternionf q = own->GetRotation();
        root.q = float4{q.x, q.y, q.z, q.w};
    }
    if ((changeMask & 8) != 0)
    {
        const Vector3f s = own->GetLossyScale();
        root.s = float3(s.x, s.y, s.z);
    }
}

void Animator::ResetToDefaults()
{
    m_CullingMode = 0;
    m_ApplyRootMotion = false;
    m_UpdateMode = 0;
    m_HasTransformHierarchy = true;
}

Avatar* Animator::GetAvatar() const
{
    if (m_Avatar == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(m_Avatar);
    if (object == nullptr)
        object = ReadObjectByInstanceID(m_Avatar);
    return object != nullptr && object->IsDerivedFrom(g_AvatarClassRecord) ? static_cast<Avatar*>(object) : nullptr;
}

void Animator::SetAvatar(Avatar* avatar)
{
    const int32_t id = avatar != nullptr ? avatar->GetInstanceID() : 0;
    if (id == m_Avatar)
        return;
    m_Avatar = id;
    RestoreDefaultPose();
    if (!IsBeingWritten())
        Rebind();
}

bool Animator::IsAvatarValid() const
{
    const Avatar* avatar = GetAvatar();
    return avatar != nullptr && avatar->GetAvatarConstant() != nullptr;
}

const AvatarConstant* Animator::GetBoundAvatarConstant()
{
    if (m_BoundAvatarConstant != nullptr)
        return m_BoundAvatarConstant;
    Avatar* avatar = GetAvatar();
    if (avatar == nullptr || avatar->GetAvatarConstant() == nullptr)
        return nullptr;
    // The avatar's user list calls the reset back when the avatar changes or goes.
    avatar->LinkUserList(m_UserEntry);
    m_BoundAvatarConstant = avatar->GetAvatarConstant();
    return m_BoundAvatarConstant;
}

Transform* Animator::GetAvatarRoot()
{
    Transform* own = GetGameObject() != nullptr ? static_cast<Transform*>(GetGameObject()->GetTransformComponent()) : nullptr;
    const Avatar* avatar = GetAvatar();
    const AvatarConstant* constant = avatar != nullptr ? avatar->GetAvatarConstant() : nullptr;
    if (own == nullptr || constant == nullptr || constant->m_AvatarSkeleton.IsNull())
        return own;
    Transform* root = FindAvatarRoot(*constant->m_AvatarSkeleton, constant->m_SkeletonNameIDArray.Get(), *own,
                                     m_HasTransformHierarchy);
    return root != nullptr ? root : own;
}

void Animator::SetHasTransformHierarchy(bool value)
{
    if (value == m_HasTransformHierarchy)
        return;
    m_HasTransformHierarchy = value;
    ResetBindingsIfIdle();
}

void Animator::ResetBindingsIfIdle()
{
    if (!IsBeingWritten())
        AnimatorResetBindings();
}


void Animator::SetBeingWritten(bool writing)
{
    m_StateFlags = writing ? (m_StateFlags | kBeingWritten) : (m_StateFlags & ~uint32_t(kBeingWritten));
}

void Animator::SetEvaluatedPose(const Matrix4x4f* matrices, const Quaternionf* rotations, uint32_t count)
{
    if (count == 0)
    {
        m_EvaluatedMatrices.free_memory();
        m_EvaluatedRotations.free_memory();
        m_EvaluatedPose = AnimatorSkinningPose{0, nullptr, nullptr};
        return;
    }
    m_EvaluatedMatrices.assign(matrices, matrices + count);
    m_EvaluatedRotations.assign(rotations, rotations + count);
    m_EvaluatedPose = AnimatorSkinningPose{count, m_EvaluatedMatrices.data(), m_EvaluatedRotations.data()};
}

const AnimatorSkinningPose* Animator::GetSkinningPose(uint32_t rootIndex, Quaternionf& rootRotation,
                                                      AnimatorSkinningPose*& toRelease)
{
    toRelease = nullptr;
    const AvatarConstant* constant = GetBoundAvatarConstant();
    if (constant == nullptr)
        return nullptr;
    const AnimatorSkinningPose* pose = nullptr;
    if (m_EvaluatedPose.m_Count != 0)
        pose = &m_EvaluatedPose;
    else if (GetGameObject() != nullptr)
    {
        Transform* own = static_cast<Transform*>(GetGameObject()->GetTransformComponent());
        toRelease = own != nullptr ? BuildDefaultSkinningPose(*constant, *own) : nullptr;
        pose = toRelease;
    }
    if (pose == nullptr || rootIndex >= pose->m_Count)
    {
        ReleaseSkinningPose(toRelease);
        toRelease = nullptr;
        return nullptr;
    }
    rootRotation = pose->m_Rotations[rootIndex];
    return pose;
}

void Animator::ReleaseSkinningPose(AnimatorSkinningPose* pose)
{
    if (pose != nullptr)
        FreeWithLabel(pose, kMemAnimation);
}

void RegisterAnimatorClass(TypeRegistry& registry)
{
    RegisterClass(registry, ClassRegistration{&g_DirectorPlayerClassRecord, &ObjectFactory<Animator>, "Animator", "", 95,
                                              static_cast<int32_t>(sizeof(Animator)), kClassRecordUnnumbered, 0, false,
                                              true, false, false, false, &g_AnimatorClassRecord,
                                              &Animator::InitializeClass, nullptr, &Animator::CleanupClass});
}
