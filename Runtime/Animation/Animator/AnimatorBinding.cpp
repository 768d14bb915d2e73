// What an Animator builds before it evaluates anything: the avatar data set (from its avatar, or a
// rig of its own without one), the bindings between the clips in use and the hierarchy, the
// evaluation constant every playable of its tree reads, and the controller playable that runs its
// controller; how it all goes again; and the operations that change what is built from (the
// controller, the driving playable). Main thread.
#include "Runtime/Animation/Animator/Animator.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/ClipBindings/AnimatorBindingSet.h"
#include "Runtime/Animation/Animator/ClipBindings/AnimatorMessages.h"
#include "Runtime/Animation/Animator/Controllers/AnimatorOverrideController.h"
#include "Runtime/Animation/Animator/Avatar/Avatar.h"
#include "Runtime/Animation/Animator/ClipBindings/AvatarRootSearch.h"
#include "Runtime/Animation/Animator/ClipBindings/ClipSet.h"
#include "Runtime/Animation/Animator/ClipBindings/ClipSetBindings.h"
#include "Runtime/Animation/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Runtime/Controller/ControllerMemory.h"
#include "Runtime/Animation/Animator/Controllers/RuntimeAnimatorController.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Animation/Runtime/Constants/AvatarConstant.h"
#include "Runtime/Animation/Runtime/Constants/AvatarEvalMemory.h"
#include "Runtime/Animation/Runtime/Constants/Human.h"
#include "Runtime/Animation/Runtime/Constants/Skeleton.h"
#include "Runtime/Animation/Runtime/Values/ValueArray.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace AnimatorBindingDetail
{
// The binding kind of renderer material properties: their renderers' property blocks are cleared
// when the Animator goes inactive.
constexpr int32_t kMaterialPropertyBindingKind = 22;

RuntimeAnimatorController* ResolveAnimatorController(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    if (object == nullptr)
        object = ReadObjectByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(g_RuntimeAnimatorControllerClassRecord)
               ? static_cast<RuntimeAnimatorController*>(object)
               : nullptr;
}

bool IsOverrideController(const RuntimeAnimatorController* controller)
{
    return controller != nullptr && controller->IsDerivedFrom(g_AnimatorOverrideControllerClassRecord);
}

// Override controllers followed to the first plain controller.
const RuntimeAnimatorController* RootController(const RuntimeAnimatorController* controller)
{
    for (int depth = 0; depth < 8 && IsOverrideController(controller); ++depth)
        controller = ResolveAnimatorController(static_cast<const AnimatorOverrideController*>(controller)->GetController());
    return controller;
}

xform XformOf(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    xform x;
    x.t = float3(position.x, position.y, position.z);
    x.q = float4{rotation.x, rotation.y, rotation.z, rotation.w};
    x.s = float3(scale.x, scale.y, scale.z);
    return x;
}
} // namespace AnimatorBindingDetail

using namespace AnimatorBindingDetail;

Transform* Animator::GetOwnTransform() const
{
    return GetGameObject() != nullptr ? static_cast<Transform*>(GetGameObject()->GetTransformComponent()) : nullptr;
}

bool Animator::IsGameObjectActive() const
{
    return GetGameObject() != nullptr && GetGameObject()->IsActive();
}

RuntimeAnimatorController* Animator::GetRuntimeAnimatorController() const
{
    return ResolveAnimatorController(m_Controller);
}

AnimationPlayable* Animator::GetEvaluatedPlayable() const
{
    if (m_ControllerPlayable != nullptr)
        return m_ControllerPlayable;
    Playable* driving = m_PlayableHandle.Resolve();
    return driving != nullptr && driving->GetKind() == kPlayableKindAnimation ? static_cast<AnimationPlayable*>(driving)
                                                                             : nullptr;
}

bool Animator::EnsureInitialized()
{
    if ((!m_AvatarDataSet.m_IsInitialized || m_BindingSet == nullptr) && !IsBeingWritten() && IsGameObjectActive())
    {
        AnimatorResetBindings();
        BuildAvatarData(false);
        if (m_AvatarDataSet.m_IsInitialized)
            Bind();
    }
    // A controller playable made by the binding starts at speed 1. Each update asks this of every
    // Animator: an unchanged speed is not stored again, which would take the requests' cache line
    // from the processor that steps the controller.
    if (m_Controller != 0 && m_ControllerPlayable != nullptr)
        if (ControllerEvalInput* requests = m_ControllerPlayable->GetRequests())
            if (memcmp(&requests->m_Speed, &m_Speed, sizeof(m_Speed)) != 0)
                requests->m_Speed = m_Speed;
    return IsInitializedWithBindings();
}

void Animator::Rebind()
{
    // Inside its own update the running pass still reads the bindings and the playable.
    if (IsBeingWritten())
        return;
    AnimatorResetBindings();
    m_PlayableHandle = PlayableRef();
    RebindIfActive();
    if (IsGameObjectActive())
        RefreshCulling();
}

void Animator::RebindIfActive()
{
    if (IsBeingWritten() || !IsGameObjectActive())
        return;
    AnimatorResetBindings();
    BuildAvatarData(false);
    if (m_AvatarDataSet.m_IsInitialized)
        Bind();
}

void Animator::BuildAvatarData(bool forSampling)
{
    BuildAvatarDataSet(m_AvatarDataSet, m_DataSetAllocator, forSampling);
}

// Sampling forces the transform hierarchy on, and so a rig of its own without an avatar.
bool Animator::BuildAvatarDataSet(AnimatorAvatarDataSet& set, LabelRuntimeAllocator& allocator, bool forSampling)
{
    Transform* own = GetOwnTransform();
    if (own == nullptr)
        return false;
    const bool hierarchy = m_HasTransformHierarchy || forSampling;
    const AvatarConstant* constant = GetBoundAvatarConstant();
    if (constant == nullptr)
    {
        if (!hierarchy)
            return false;
        // A rig without an avatar: no skeleton, the root at the origin.
        xform identity;
        AvatarConstant* made = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, identity, allocator);
        if (made == nullptr)
            return false;
        constant = made;
        set.m_OwnsConstant = true;
    }
    set.m_Constant = constant;
    set.m_SingleBlockSize = 0;
    set.m_Memory = CreateAvatarEvalMemory(*constant, allocator);
    set.m_Input = CreateAvatarEvalInput(*constant, allocator);
    set.m_Output = CreateAvatarEvalOutput(*constant, allocator);
    set.m_Workspace = CreateAvatarEvalWorkspace(*constant, hierarchy, false, allocator);
    Transform* root = GetAvatarRoot();
    if (root != nullptr && !constant->m_AvatarSkeleton.IsNull() && constant->m_AvatarSkeleton->m_Count != 0)
        set.m_Skeleton = hierarchy ? CreateSkeletonTransformBindings(*root, *constant, allocator)
                                   : CreateExposedTransformBindings(*root, *constant, allocator);
    if (set.m_Memory == nullptr || set.m_Input == nullptr || set.m_Output == nullptr || set.m_Workspace == nullptr)
    {
        TearDownDataSet(set, allocator);
        return false;
    }
    ReadRootInto(set);
    set.m_IsInitialized = true;
    return true;
}

void Animator::ReadRootFromTransform()
{
    ReadRootInto(m_AvatarDataSet);
}

void Animator::ReadRootInto(AnimatorAvatarDataSet& set) const
{
    Transform* own = GetOwnTransform();
    if (own == nullptr || set.m_Memory == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    own->GetPositionAndRotation(position, rotation);
    // An unmoved root is not stored again: the memory's cache line then stays with the threads
    // that read it. Compared bit by bit, so that what is kept is exactly what would be stored.
    const xform root = XformOf(position, rotation, own->GetLossyScale());
    if (memcmp(&root, &set.m_Memory->m_AvatarX, sizeof(root)) != 0)
        set.m_Memory->m_AvatarX = root;
}

void Animator::Bind()
{
    CollectClipsInUse();
    BindClipsAndBindings();
    BindControllerPlayable();
    FillEvaluationConstant();
    Playable* driving = m_PlayableHandle.Resolve();
    AnimationPlayable* evaluated = GetEvaluatedPlayable();
    if (driving != nullptr && evaluated != nullptr)
    {
        TraversePlayableGraph(evaluated, m_EvaluationConstant);
        evaluated->PrepareEvaluation(m_EvaluationConstant, nullptr);
        if (m_ControllerPlayables.empty())
            evaluated->CollectControllerPlayables(m_ControllerPlayables);
    }
    // The renderers whose property blocks the bindings animate.
    if (m_BindingSet != nullptr)
    {
        const Object* previous = nullptr;
        for (uint32_t i = 0; i < m_BindingSet->m_FloatCount; ++i)
        {
            const BoundProperty& property = m_BindingSet->m_Floats[i];
            if (property.valueType != kMaterialPropertyBindingKind || property.targetObject == nullptr ||
                property.targetObject == previous)
                continue;
            previous = property.targetObject;
            // A rebind while active walks the same bindings again; the list is emptied only at
            // deactivation, so it keeps each renderer once.
            const int32_t id = property.targetObject->GetInstanceID();
            if (std::find(m_AnimatedPropertyRenderers.begin(), m_AnimatedPropertyRenderers.end(), id) ==
                m_AnimatedPropertyRenderers.end())
                m_AnimatedPropertyRenderers.push_back(id);
        }
    }
}

void Animator::CollectClipsInUse()
{
    m_ClipsInUse.clear();
    AnimationPlayable* evaluated = GetEvaluatedPlayable();
    if (m_PlayableHandle.IsValid() && evaluated != nullptr && evaluated != m_ControllerPlayable)
    {
        evaluated->CollectAnimationClips(m_ClipsInUse);
        return;
    }
    const RuntimeAnimatorController* controller = GetRuntimeAnimatorController();
    if (controller == nullptr)
        return;
    for (int32_t id : controller->CollectEffectiveClips())
    {
        Object* clip = id != 0 ? Object::FindByInstanceID(id) : nullptr;
        if (clip == nullptr && id != 0)
            clip = ReadObjectByInstanceID(id);
        m_ClipsInUse.push_back(clip != nullptr && clip->IsDerivedFrom(g_AnimationClipClassRecord) ? clip : nullptr);
    }
}

// Bind steps 1-4: the animation set, the bindings over it and the workspace's values.
void Animator::BindClipsAndBindings()
{
    RuntimeAnimatorController* controller = GetRuntimeAnimatorController();
    const ControllerConstant* controllerConstant = nullptr;
    FreeBindings();
    if (controller != nullptr)
    {
        controllerConstant = controller->GetControllerConstant();
        controller->LinkUserList(m_UserEntry);
        m_AnimationSet = controller->GetAnimationSet();
        m_OwnsAnimationSet = false;
    }
    else if (m_PlayableHandle.IsValid())
    {
        dynamic_array<AnimationClip*> clips(kMemTempAlloc);
        for (Object* clip : m_ClipsInUse)
            clips.push_back(static_cast<AnimationClip*>(clip));
        m_AnimationSet = CreateClipSetBindingsForClips(clips.data(), uint32_t(clips.size()), m_PlayableAllocator);
        m_OwnsAnimationSet = m_AnimationSet != nullptr;
        LinkClipUsers();
    }
    if (m_AnimationSet == nullptr)
        return;
    m_BindingSet = BindDataSet(m_AvatarDataSet, m_DataSetAllocator, *m_AnimationSet, controllerConstant,
                               m_HasTransformHierarchy, m_BindingAllocator);
    if (m_BindingSet != nullptr && m_BindingSet->m_ControllerBindings != nullptr)
        FillEvaluationConstant();
}

// The bindings of an animation set over the hierarchy for one data set, and the data set's values
// made for them and set to their defaults. Null when nothing could be bound.
AnimatorBindingSet* Animator::BindDataSet(AnimatorAvatarDataSet& set, LabelRuntimeAllocator& setAllocator,
                                          const ClipSetBindings& animationSet, const ControllerConstant* controllerConstant,
                                          bool hierarchy, LabelRuntimeAllocator& bindingAllocator)
{
    Transform* root = GetAvatarRoot();
    if (root == nullptr || set.m_Constant == nullptr)
        return nullptr;
    if (set.m_Workspace != nullptr)
        FreeAvatarEvalWorkspaceValues(*set.m_Workspace, setAllocator);
    AnimatorBindingSet* bindingSet = nullptr;
    if (hierarchy || set.m_Skeleton == nullptr)
        bindingSet = CreateAnimatorBindingSet(animationSet, *root, set.m_Constant, controllerConstant,
                                              m_AllowConstantClipSamplingOptimization, bindingAllocator);
    else
        bindingSet = CreateAnimatorBindingSetStripped(animationSet, *root, *set.m_Constant, controllerConstant,
                                                      m_AllowConstantClipSamplingOptimization, set.m_Skeleton->m_Exposed,
                                                      set.m_Skeleton->m_ExposedCount, bindingAllocator);
    if (bindingSet == nullptr || bindingSet->m_ControllerBindings == nullptr)
        return bindingSet;
    CaptureDefaultValues(*bindingSet, hierarchy);
    const AnimatorControllerBindings& bindings = *bindingSet->m_ControllerBindings;
    const bool rootMotion = m_ApplyRootMotion || !set.m_Constant->m_Human.IsNull() ||
                            set.m_Constant->m_RootMotionBoneIndex != -1 ||
                            (animationSet.m_ClipSet != nullptr && animationSet.m_ClipSet->m_HasMotionCurves);
    if (set.m_Workspace != nullptr && bindings.m_Values != nullptr &&
        AllocAvatarEvalWorkspaceValues(*set.m_Workspace, rootMotion, *bindings.m_Values, setAllocator) &&
        bindings.m_DefaultValues != nullptr)
        CopyValueArray(*bindings.m_DefaultValues, *set.m_Workspace->m_Values);
    return bindingSet;
}

void Animator::LinkClipUsers()
{
    for (Object* clip : m_ClipsInUse)
    {
        if (clip != nullptr && clip->IsDerivedFrom(g_MotionClassRecord))
            static_cast<Motion*>(clip)->LinkUserList(m_UserEntry);
    }
}

// Bind step 5: the controller playable for m_Controller.
void Animator::BindControllerPlayable()
{
    RuntimeAnimatorController* controller = GetRuntimeAnimatorController();
    if (controller == nullptr)
    {
        if (m_PlayableHandle.IsValid() && GetEvaluatedPlayable() != nullptr)
            m_HasStateMachineBehaviours = GetEvaluatedPlayable()->CreateStateMachineBehaviours(this);
        return;
    }
    if (m_ControllerPlayable == nullptr)
        m_ControllerPlayable = NewAnimationPlayable<AnimatorControllerPlayable>(m_PlayableAllocator);
    if (m_ControllerPlayable == nullptr)
        return;
    m_ControllerPlayable->SetAnimatorController(controller);
    m_PlayableHandle = m_ControllerPlayable->GetRef();
    if (m_PlayableHandle.IsValid())
        m_HasStateMachineBehaviours = m_ControllerPlayable->CreateStateMachineBehaviours(this);
    if (IsAddedToManager() && (m_Playback == nullptr || m_Playback->roots.empty() ||
                               m_Playback->roots[0] != static_cast<Playable*>(m_ControllerPlayable)))
        DirectorPlayer::Play(m_PlayableHandle.node, m_PlayableHandle.version, nullptr);
}

void Animator::FillEvaluationConstant()
{
    EvaluationConstant& constant = m_EvaluationConstant;
    const bool keepRootOffset = constant.hasRootOffset;
    constant = EvaluationConstant();
    constant.hasRootOffset = keepRootOffset;
    m_ClipBindingEntries.clear();
    const AvatarConstant* avatar = m_AvatarDataSet.m_Constant;
    if (m_BindingSet == nullptr || m_BindingSet->m_ControllerBindings == nullptr || m_AnimationSet == nullptr ||
        m_AnimationSet->m_ClipSet == nullptr)
    {
        constant.avatarConstant = avatar;
        constant.hasRootOffset = false;
        return;
    }
    const AnimatorControllerBindings& bindings = *m_BindingSet->m_ControllerBindings;
    const ClipSet& clipSet = *m_AnimationSet->m_ClipSet;
    for (uint32_t i = 0; i < clipSet.m_ClipCount; ++i)
    {
        const ClipBindingMap& map = clipSet.m_Clips[i];
        m_ClipBindingEntries.push_back(ClipBindingEntry{map.m_Clip, int32_t(map.m_CurveCount), &map});
    }
    constant.valueConstant = bindings.m_Values;
    constant.defaultValues = bindings.m_DefaultValues;
    constant.avatarConstant = avatar;
    constant.skeletonValueIndices = bindings.m_NodeBindings;
    constant.skeletonNodeCount = bindings.m_NodeBindings != nullptr ? bindings.m_NodeCount : 0;
    constant.clipBindings = m_ClipBindingEntries.data();
    constant.clipBindingCount = uint32_t(m_ClipBindingEntries.size());
    constant.gravityWeightIndex = clipSet.m_GravityWeightIndex;
    constant.valueWritingData = m_BindingSet;
    constant.curveCountFromBinding = true;
    const bool human = avatar != nullptr && !avatar->m_Human.IsNull();
    constant.isHuman = human;
    constant.hasRootMotion = !human && m_AvatarDataSet.m_Workspace != nullptr &&
                             m_AvatarDataSet.m_Workspace->m_RootMotion != nullptr;
    constant.singleHumanPose = m_AvatarDataSet.m_Input != nullptr && m_AvatarDataSet.m_Input->m_LayersAffectMassCenter;
}

void Animator::FreeBindings()
{
    if (m_BindingSet != nullptr)
        DestroyAnimatorBindingSet(m_BindingSet, m_BindingAllocator);
    m_BindingSet = nullptr;
    if (m_OwnsAnimationSet && m_AnimationSet != nullptr)
        FreeClipBlobArrays(m_AnimationSet, m_PlayableAllocator);
    m_AnimationSet = nullptr;
    m_OwnsAnimationSet = false;
}

void Animator::TearDownAvatarDataSet()
{
    TearDownDataSet(m_AvatarDataSet, m_DataSetAllocator);
}

void Animator::TearDownDataSet(AnimatorAvatarDataSet& set, LabelRuntimeAllocator& allocator)
{
    if (set.m_Workspace != nullptr)
    {
        FreeAvatarEvalWorkspaceValues(*set.m_Workspace, allocator);
        FreeAvatarEvalWorkspace(set.m_Workspace, allocator);
    }
    FreeAvatarEvalInput(set.m_Input, allocator);
    FreeAvatarEvalMemory(set.m_Memory, allocator);
    FreeAvatarEvalOutput(set.m_Output, allocator);
    DestroySkeletonTransformBindings(set.m_Skeleton, allocator);
    if (set.m_OwnsConstant)
        FreeAvatarConstant(const_cast<AvatarConstant*>(set.m_Constant), allocator);
    set = AnimatorAvatarDataSet();
}

void Animator::DestroyOwnedControllerPlayable()
{
    if (m_ControllerPlayable == nullptr)
        return;
    AnimatorControllerPlayable* playable = m_ControllerPlayable;
    m_ControllerPlayable = nullptr;
    if (m_PlayableHandle.Resolve() == playable)
        m_PlayableHandle = PlayableRef();
    if (m_Playback != nullptr && !m_Playback->roots.empty() && m_Playback->roots[0] == playable)
        DirectorPlayer::Stop();
    // Unbinding removes the sub-graph the playable built beneath itself.
    playable->SetAnimatorController(nullptr);
    playable->OnDestroy();
    playable->DestroyWithAllocator(m_PlayableAllocator);
}

void Animator::AnimatorResetBindings()
{
    NotifyEventCallbacks(kAnimatorEventBindingsTornDown);
    WaitJobToken(m_JobFence);
    TearDownAvatarDataSet();
    m_ClipsInUse.clear();
    FreeBindings();
    m_EvaluationConstant = EvaluationConstant();
    m_ClipBindingEntries.clear();
    if (m_ControllerPlayable != nullptr)
    {
        m_ControllerPlayable->OnDestroy();
        m_ControllerPlayable->SetAnimatorController(nullptr);
    }
    else if (AnimationPlayable* driving = GetEvaluatedPlayable())
        driving->DeallocateEvaluationMemory();
    m_ControllerPlayables.clear();
    m_HasStateMachineBehaviours = false;
    if (AnimationPlayable* driving = GetEvaluatedPlayable())
        driving->ReleaseStateMachineBehaviours();
    if (!IsAddedToManager())
        DirectorPlayer::Stop();
    UnlinkMotionUser(m_UserEntry);
    m_BoundAvatarConstant = nullptr;
    SetEvaluatedPose(nullptr, nullptr, 0);
}

void Animator::SetRuntimeAnimatorController(RuntimeAnimatorController* controller)
{
    const int32_t id = controller != nullptr ? controller->GetInstanceID() : 0;
    if (id == m_Controller)
        return;
    if (IsOverrideController(controller) && controller->GetControllerConstant() == nullptr)
    {
        char message[1024];
        snprintf(message, sizeof(message), AnimatorComponentMessages::kOverrideWithoutControllerFormat,
                 controller->GetName());
        EmitLogMessage(message, 0, "", 0, kLogModeError, GetInstanceID(), 0, 0);
        return;
    }
    const RuntimeAnimatorController* old = GetRuntimeAnimatorController();
    m_Controller = id;
    if (IsOverrideController(controller) && old != nullptr && RootController(controller) == RootController(old) &&
        m_AvatarDataSet.m_Constant != nullptr && m_ControllerPlayable != nullptr && !IsBeingWritten())
    {
        // The same state machines under other clips: the playable stays, only its controller and
        // the bindings over the new clips change.
        WaitJobToken(m_JobFence);
        UnlinkMotionUser(m_UserEntry);
        m_ControllerPlayable->ReplaceAnimatorController(controller);
        CollectClipsInUse();
        BindClipsAndBindings();
        if (AnimationPlayable* evaluated = GetEvaluatedPlayable())
            TraversePlayableGraph(evaluated, m_EvaluationConstant);
        return;
    }
    RestoreDefaultPose();
    if (!IsBeingWritten())
        Rebind();
}

void Animator::ResolveDrivingPlayable(Playable* playable, int32_t port)
{
    // Script playables pass their first input through to the animation playable they carry.
    Playable* found = playable;
    if (found != nullptr && found->GetKind() != kPlayableKindAnimation)
    {
        const int32_t slot = port < 0 ? 0 : port;
        found = slot < found->GetInputCount() ? found->GetInput(slot) : nullptr;
        while (found != nullptr && found->GetKind() != kPlayableKindAnimation)
            found = found->GetInputCount() > 0 ? found->GetInput(0) : nullptr;
    }
    if (found == m_PlayableHandle.Resolve() && (found != nullptr || !m_PlayableHandle.IsValid()))
        return;
    if (!IsBeingWritten())
        AnimatorResetBindings();
    if (m_ControllerPlayable != nullptr && m_PlayableHandle.Resolve() == m_ControllerPlayable)
    {
        // An outside playable takes over: the controller no longer plays.
        m_Controller = 0;
        DestroyOwnedControllerPlayable();
    }
    m_PlayableHandle = PlayableRef();
    if (found != nullptr)
    {
        m_PlayableHandle = found->GetRef();
        m_EvaluationConstant.hasRootOffset =
            found->GetKind() == kPlayableKindAnimation && static_cast<AnimationPlayable*>(found)->HasRootOffset();
    }
}

void Animator::OnGraphTopologyChanged(const FrameInfo&, Playable* root, int32_t outputPort)
{
    if (m_ControllerPlayable != nullptr && m_ControllerPlayable->GetAnimatorController() == nullptr)
        return;
    if (!IsGameObjectActive())
        return;
    ResolveDrivingPlayable(root, outputPort);
    AnimationPlayable* driving = GetEvaluatedPlayable();
    if (!m_PlayableHandle.IsValid() || driving == nullptr)
        return;
    if (driving->NeedsRebinding())
    {
        if (!IsInitialized())
        {
            m_EvaluationConstant.hasRootOffset = driving->HasRootOffset();
            return;
        }
        if (m_BindingSet != nullptr)
        {
            RestoreDefaultPose();
            driving->DeallocateEvaluationMemory();
            m_ControllerPlayables.clear();
            CollectClipsInUse();
            BindClipsAndBindings();
            BindControllerPlayable();
            FillEvaluationConstant();
            TraversePlayableGraph(driving, m_EvaluationConstant);
            driving->PrepareEvaluation(m_EvaluationConstant, nullptr);
            if (m_ControllerPlayables.empty())
                driving->CollectControllerPlayables(m_ControllerPlayables);
        }
    }
    if (IsInitializedWithBindings())
    {
        FillEvaluationConstant();
        TraversePlayableGraph(driving, m_EvaluationConstant);
    }
    m_EvaluationConstant.hasRootOffset = driving->HasRootOffset();
}

void Animator::RestoreDefaultPose()
{
    if (m_BindingSet == nullptr || m_BindingSet->m_ControllerBindings == nullptr ||
        m_BindingSet->m_ControllerBindings->m_DefaultValues == nullptr)
        return;
    const ValueArray& defaults = *m_BindingSet->m_ControllerBindings->m_DefaultValues;
    WriteBoundFloats(*m_BindingSet, defaults);
    WriteBoundTransforms(*m_BindingSet, defaults, nullptr);
    if (Transform* own = GetOwnTransform())
        SendBindingChanges(*own);
}
