#include "Runtime/Animation/Animation.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationMessages.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Serialize/Persistent/ObjectMemorySerialization.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

constinit ClassRecord g_AnimationClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace AnimationComponentDetail
{
// A stored "PPtr<AnimationClip>", held as the clip's instance id.
struct ClipReference
{
    int32_t instanceID;
};

const char* const kAnimationSource = "Runtime/Animation/Animation";

AnimationClip* ResolveClip(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    if (object == nullptr)
        object = ReadObjectByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(g_AnimationClipClassRecord) ? static_cast<AnimationClip*>(object)
                                                                                   : nullptr;
}

double CurrentGameTime()
{
    TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

int32_t NormalizeCullingType(int32_t type) { return type == 2 || type == 3 ? kCullingRenderers : type; }

// Higher layers first; within a layer the names in descending byte order, the longer name first
// when one is a prefix of the other.
bool StateSortsBefore(const AnimationState* a, const AnimationState* b)
{
    if (a->GetLayer() != b->GetLayer())
        return a->GetLayer() > b->GetLayer();
    const InlineString& nameA = a->GetName();
    const InlineString& nameB = b->GetName();
    const size_t common = std::min(nameA.size(), nameB.size());
    const int order = memcmp(nameA.c_str(), nameB.c_str(), common);
    if (order != 0)
        return order > 0;
    return nameA.size() > nameB.size();
}

bool NameEquals(const InlineString& name, const char* text)
{
    return name.size() == strlen(text) && memcmp(name.c_str(), text, name.size()) == 0;
}

void LogForComponent(const std::string& message, uint32_t mode, int32_t instanceID)
{
    EmitLogMessage(message.c_str(), 0, kAnimationSource, 0, mode, instanceID, 0, 0);
}
} // namespace AnimationComponentDetail

template<>
struct SerializeTraits<AnimationComponentDetail::ClipReference>
{
    static const char* GetTypeName() { return "PPtr<AnimationClip>"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 12;
    template<class TransferFunction>
    static void Transfer(AnimationComponentDetail::ClipReference& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

using namespace AnimationComponentDetail;

// List nodes

void AnimationListNode::Unlink()
{
    previous->next = next;
    next->previous = previous;
    next = this;
    previous = this;
}

void AnimationListNode::InsertAfter(AnimationListNode& head)
{
    Unlink();
    next = head.next;
    previous = &head;
    head.next->previous = this;
    head.next = this;
}

// Construction and lifetime

Animation::Animation(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_WrapMode(0), m_PlayAutomatically(true), m_AnimatePhysics(false),
      m_VisibleByRenderers(false), m_CullingType(kCullingOff), m_Animation(0), m_Animations(kMemAnimation),
      m_AffectedTransforms(kMemAnimation), m_TransformChangeMask(0), m_BoundCurves(label),
      m_TargetsValidatedAt(kTargetsNotValidated), m_CullingRenderers(kMemAnimation), m_AnimationStates(kMemAnimation),
      m_ActiveStates{}, m_ActiveStateCount(0),
      m_DirtyFlags(0), m_Queue(kMemAnimation), m_SyncedLayers(kMemAnimation), m_OwnedClips(kMemAnimation)
{
    m_UpdateNode.next = &m_UpdateNode;
    m_UpdateNode.previous = &m_UpdateNode;
    m_UpdateNode.owner = this;
}

Animation::~Animation()
{
    UnsubscribeCullingRenderers();
    DeleteAllStates();
    m_UpdateNode.Unlink();
}

Object* Animation::Produce(MemoryLabel label, ObjectCreationMode mode)
{
    void* storage = NewWithLabel(sizeof(Animation), label, 16, __FILE__, __LINE__);
    return storage != nullptr ? new (storage) Animation(label, mode) : nullptr;
}

const ClassRecord* Animation::GetClassRecord() const { return &g_AnimationClassRecord; }

template<class TransferFunction>
void Animation::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(3);
    ClipReference clip{m_Animation};
    transfer.Transfer(clip, "m_Animation");
    m_Animation = clip.instanceID;

    dynamic_array<ClipReference> clips(kMemTempAlloc);
    clips.reserve(m_Animations.size());
    for (int32_t id : m_Animations)
        clips.push_back(ClipReference{id});
    transfer.Transfer(clips, "m_Animations");
    if constexpr (TransferFunction::kIsReading)
    {
        m_Animations.clear();
        for (const ClipReference& reference : clips)
            m_Animations.push_back(reference.instanceID);
    }

    transfer.Transfer(m_WrapMode, "m_WrapMode");
    if constexpr (TransferFunction::kIsReading)
    {
        // Version 2 stored a flag; a later culling type in the data overrides it.
        if (transfer.IsStoredVersionAtMost(2))
        {
            bool onlyIfVisible = false;
            transfer.Transfer(onlyIfVisible, "m_AnimateOnlyIfVisible");
            m_CullingType = onlyIfVisible ? kCullingRenderers : kCullingOff;
        }
    }
    transfer.Transfer(m_PlayAutomatically, "m_PlayAutomatically");
    transfer.Transfer(m_AnimatePhysics, "m_AnimatePhysics");
    transfer.Align();
    transfer.Transfer(m_CullingType, "m_CullingType");
    if constexpr (TransferFunction::kIsReading)
        m_CullingType = NormalizeCullingType(m_CullingType);
}

IMPLEMENT_OBJECT_SERIALIZE(Animation);

void Animation::SerializeRemap(PPtrRemapper& transfer)
{
    Behaviour::SerializeRemap(transfer);
    ClipReference clip{m_Animation};
    transfer.Transfer(clip, "m_Animation");
    if (transfer.IsWritingBack())
        m_Animation = clip.instanceID;
    for (int32_t& id : m_Animations)
    {
        ClipReference entry{id};
        transfer.Transfer(entry, "data");
        if (transfer.IsWritingBack())
            id = entry.instanceID;
    }
}

void Animation::InitializeClass()
{
    SetAnimationStateClipChangedFunction(&AnimationState::ClipChanged);
    InitLegacyAnimationManager();
    RegisterRenamedField("Animation", "m_PlayFixedFrameRate", "m_AnimatePhysics");
    RegisterRenamedField("Animation", "m_AnimateIfVisible", "m_AnimateOnlyIfVisible");
}

void Animation::CleanupClass()
{
    SetAnimationStateClipChangedFunction(nullptr);
    CleanupLegacyAnimationManager();
}

void Animation::AfterLoad(int32_t mode)
{
    Behaviour::AfterLoad(mode);
    UnsubscribeCullingRenderers();
    if (m_CullingType == kCullingRenderers && !m_AnimationStates.empty())
        RefreshCullingRenderers();

    GameObject* gameObject = GetGameObject();
    if (!m_PlayAutomatically || (mode & (1 | 4 | 8)) == 0 || gameObject == nullptr || !gameObject->IsActive())
        return;
    AnimationClip* clip = ResolveClip(m_Animation);
    if (clip == nullptr)
        return;
    EnsureStates();
    for (AnimationState* state : m_AnimationStates)
        if (state->GetClip() == clip)
        {
            StartState(*state, 0.0f, kPlayAllLayers, true);
            return;
        }
    LogForComponent(AnimationMessages::kDefaultClipNotFound, kLogModeLog, GetInstanceID());
}

void Animation::Deactivate(int mode)
{
    Component::Deactivate(mode);
    for (AnimationState* state : m_AnimationStates)
        state->Stop();
    m_Queue.clear();
    if (!m_BoundCurves.empty())
    {
        dynamic_array<BoundCurve> released(GetMemoryLabel());
        released.swap(m_BoundCurves);
        m_DirtyFlags |= kRebuildBindings;
    }
}

void Animation::PrepareForDestruction()
{
    m_UpdateNode.Unlink();
    dynamic_array<int32_t> owned(kMemTempAlloc);
    owned.swap(m_OwnedClips);
    for (int32_t id : owned)
        if (Object* clip = Object::FindByInstanceID(id))
            DestroyObjectWithRules(clip, false);
    Behaviour::PrepareForDestruction();
}

// States

void Animation::DeleteAllStates()
{
    for (AnimationState* state : m_AnimationStates)
    {
        state->Cleanup();
        ZANTH_DELETE(state, kMemAnimation);
    }
    m_AnimationStates.clear();
    m_ActiveStateCount = 0;
}

AnimationState* Animation::CreateStateForClip(AnimationClip& clip, const char* name, double gameTime)
{
    AnimationState* state = ZANTH_NEW(AnimationState, kMemAnimation)();
    state->Init(name, &clip, gameTime, clip.m_WrapMode != 0 ? clip.m_WrapMode : m_WrapMode, false);
    return state;
}

void Animation::BuildStatesFromClips()
{
    DeleteAllStates();
    m_AnimationStates.reserve(m_Animations.size());
    const double gameTime = CurrentGameTime();
    for (int32_t id : m_Animations)
    {
        AnimationClip* clip = ResolveClip(id);
        if (clip == nullptr)
            continue;
        if (!clip->IsLegacy())
        {
            LogForComponent(FormatString(AnimationMessages::kClipMustBeLegacyFormat, clip->GetName(), GetName()),
                            kLogModeWarning, clip->GetInstanceID());
            continue;
        }
        m_AnimationStates.push_back(CreateStateForClip(*clip, clip->GetName(), gameTime));
    }
    if (m_CullingType == kCullingRenderers)
        RefreshCullingRenderers();
    m_DirtyFlags |= kRebuildBindings;
    AddToManager();
}

void Animation::EnsureStates()
{
    if (m_AnimationStates.empty() && !m_Animations.empty())
        BuildStatesFromClips();
}

AnimationState* Animation::FindStateByName(const char* name)
{
    EnsureStates();
    for (AnimationState* state : m_AnimationStates)
        if (NameEquals(state->GetName(), name))
            return state;
    return nullptr;
}

size_t Animation::GetStateCount()
{
    EnsureStates();
    return m_AnimationStates.size();
}

AnimationState* Animation::GetStateAt(int32_t index)
{
    EnsureStates();
    if (index < 0 || static_cast<size_t>(index) >= m_AnimationStates.size())
        return nullptr;
    return m_AnimationStates[static_cast<size_t>(index)];
}

bool Animation::HasState(const AnimationState* state) const
{
    return state != nullptr && std::find(m_AnimationStates.begin(), m_AnimationStates.end(), state) != m_AnimationStates.end();
}

void Animation::SortStates()
{
    std::stable_sort(m_AnimationStates.begin(), m_AnimationStates.end(), &StateSortsBefore);
    m_DirtyFlags &= ~kResortStates;
    m_ActiveStateCount = 0;
}

void Animation::SetClips(const int32_t* instanceIDs, size_t count)
{
    m_Animations.assign(instanceIDs, instanceIDs + count);
}

// Messages

void Animation::ReportNotFound(const char* name)
{
    LogForComponent(FormatString(AnimationMessages::kStateNotFoundFormat, name, name), kLogModeError, GetInstanceID());
}

void Animation::ReportNotAttached(const AnimationState& state)
{
    LogForComponent(FormatString(AnimationMessages::kStateNotAttachedFormat, state.GetName().c_str()), kLogModeError,
                    GetInstanceID());
}

// Playback

void Animation::StartState(AnimationState& target, float fadeLength, int32_t playScope, bool dropQueued)
{
    const bool allLayers = (playScope & kPlayAllLayers) != 0;
    bool played = false;
    for (AnimationState* state : m_AnimationStates)
    {
        if (!allLayers && state->GetLayer() != target.GetLayer())
            continue;
        if (state == &target)
        {
            state->SetEnabled(true);
            if (fadeLength > 0.001f)
                state->SetupFade(1.0f, fadeLength, false);
            else
                state->SetWeightImmediate(1.0f, false);
            state->SetFadeOutLength(fadeLength);
            played = true;
        }
        else if (fadeLength > 0.001f)
            state->SetupFade(0.0f, fadeLength, true);
        else
        {
            state->Stop();
            state->SetWeight(0.0f);
        }
    }
    if (dropQueued)
    {
        size_t kept = 0;
        for (size_t i = 0; i < m_Queue.size(); ++i)
        {
            QueuedAnimation& entry = m_Queue[i];
            if (allLayers || entry.state->GetLayer() == target.GetLayer())
            {
                entry.state->Stop();
                entry.state->SetQueuedClone(true);
                entry.state->FlagForRemoval();
            }
            else
                m_Queue[kept++] = entry;
        }
        m_Queue.resize_uninitialized(kept);
    }
    if (!played)
        ReportNotAttached(target);
}

void Animation::BlendState(AnimationState& state, float targetWeight, float fadeLength)
{
    if (!HasState(&state))
    {
        ReportNotAttached(state);
        return;
    }
    state.SetEnabled(true);
    state.SetupFade(targetWeight, fadeLength, false);
    state.SetFadeOutLength(fadeLength);
}

AnimationState* Animation::MakeQueuedClone(AnimationState* state)
{
    EnsureStates();
    if (!HasState(state))
        return nullptr;
    const std::string name = std::string(state->GetName().c_str()) + " - Queued Clone";
    AnimationState* clone = ZANTH_NEW(AnimationState, kMemAnimation)();
    clone->Init(name.c_str(), state->GetClip(), CurrentGameTime(), state->GetWrapMode(), true);
    clone->SetParentName(state->GetName().c_str());
    clone->SetLayer(state->GetLayer());
    clone->ShareCurveSources(*state);
    clone->ClearDirtyMask();
    m_AnimationStates.push_back(clone);
    m_DirtyFlags |= kResortStates;
    return clone;
}

AnimationState* Animation::QueueState(AnimationState* state, float fadeLength, int32_t queueTiming, int32_t playScope)
{
    AnimationState* clone = MakeQueuedClone(state);
    if (clone == nullptr)
    {
        if (state != nullptr)
            ReportNotAttached(*state);
        return nullptr;
    }
    clone->SetQueuedClone(true);
    if (queueTiming == kQueueAfterOthers)
        m_Queue.push_back(QueuedAnimation{playScope, 0, fadeLength, clone});
    else
        StartState(*clone, fadeLength, playScope, true);
    return clone;
}

void Animation::QueueStateAfterOthers(AnimationState* state) { QueueState(state, 0.0f, kQueueAfterOthers, kPlaySameLayer); }

bool Animation::Play(const char* name, int32_t mode)
{
    AnimationState* state = FindStateByName(name);
    if (state == nullptr)
        ReportNotFound(name);
    else if (mode == kPlayQueued)
        QueueStateAfterOthers(state);
    else
        StartState(*state, 0.0f, mode, true);
    return true;
}

bool Animation::PlayDefaultAnimation(int32_t mode)
{
    AnimationClip* clip = ResolveClip(m_Animation);
    if (clip == nullptr)
        return false;
    EnsureStates();
    for (AnimationState* state : m_AnimationStates)
        if (state->GetClip() == clip)
        {
            if (mode == kPlayQueued)
                QueueStateAfterOthers(state);
            else
                StartState(*state, 0.0f, mode, true);
            return true;
        }
    LogForComponent(AnimationMessages::kDefaultClipNotFound, kLogModeLog, GetInstanceID());
    return false;
}

void Animation::CrossFade(const char* name, float fadeLength, int32_t mode)
{
    if (AnimationState* state = FindStateByName(name))
        StartState(*state, fadeLength, mode, true);
    else
        ReportNotFound(name);
}

void Animation::Blend(const char* name, float targetWeight, float fadeLength)
{
    if (AnimationState* state = FindStateByName(name))
        BlendState(*state, targetWeight, fadeLength);
    else
        ReportNotFound(name);
}

AnimationState* Animation::PlayQueued(const char* name, int32_t queueTiming, int32_t mode)
{
    return CrossFadeQueued(name, 0.0f, queueTiming, mode);
}

AnimationState* Animation::CrossFadeQueued(const char* name, float fadeLength, int32_t queueTiming, int32_t mode)
{
    AnimationState* state = FindStateByName(name);
    if (state == nullptr)
    {
        ReportNotFound(name);
        return nullptr;
    }
    return QueueState(state, fadeLength, queueTiming, mode);
}

void Animation::Stop()
{
    for (AnimationState* state : m_AnimationStates)
        state->Stop();
    m_Queue.clear();
}

void Animation::StopNamed(const char* name)
{
    for (AnimationState* state : m_AnimationStates)
        if (NameEquals(state->IsClone() ? state->GetParentName() : state->GetName(), name))
            state->Stop();
    size_t kept = 0;
    for (size_t i = 0; i < m_Queue.size(); ++i)
        if (!NameEquals(m_Queue[i].state->GetParentName(), name))
            m_Queue[kept++] = m_Queue[i];
    m_Queue.resize_uninitialized(kept);
}

void Animation::Rewind()
{
    for (AnimationState* state : m_AnimationStates)
        state->SetTime(0.0f);
}

void Animation::RewindNamed(const char* name)
{
    if (m_AnimationStates.empty())
        return;
    if (AnimationState* state = FindStateByName(name))
        state->SetTime(0.0f);
}

bool Animation::IsPlaying() const
{
    for (const AnimationState* state : m_AnimationStates)
        if (state->IsEnabled())
            return true;
    return false;
}

bool Animation::IsPlayingNamed(const char* name) const
{
    for (const AnimationState* state : m_AnimationStates)
    {
        if (!state->IsEnabled())
            continue;
        if (NameEquals(state->GetName(), name) || (state->IsClone() && NameEquals(state->GetParentName(), name)))
            return true;
    }
    return false;
}

void Animation::SyncLayer(int32_t layer)
{
    int32_t* position = std::lower_bound(m_SyncedLayers.begin(), m_SyncedLayers.end(), layer);
    if (position == m_SyncedLayers.end() || *position != layer)
        m_SyncedLayers.insert(position, 1, layer);
}

void Animation::SetWrapMode(int32_t mode)
{
    m_WrapMode = mode;
    for (AnimationState* state : m_AnimationStates)
        state->SetWrapMode(mode);
}

// Clips

void Animation::AddClip(AnimationClip* clip, const char* name, int32_t firstFrame, int32_t lastFrame, bool addLoopFrame)
{
    if (clip == nullptr)
        return;
    if (!clip->IsLegacy())
    {
        LogForComponent(FormatString(AnimationMessages::kClipMustBeLegacyFormat, clip->GetName(), GetName()),
                        kLogModeWarning, clip->GetInstanceID());
        return;
    }
    AnimationClip* added = clip;
    const bool wholeClip = firstFrame == INT_MIN && lastFrame == INT_MAX && !addLoopFrame;
    if (!wholeClip || strcmp(clip->GetName(), name) != 0)
    {
        added = static_cast<AnimationClip*>(Object::CreateByFactory(&g_AnimationClipClassRecord, 0, kMemBaseObject,
                                                                    kCreateAndRegister));
        if (added == nullptr)
            return;
        CopySerialized(*clip, *added);
        added->SetName(name);
        if (!wholeClip)
        {
            added->ClearCurves();
            const float rate = clip->GetSampleRate();
            clip->CopyCurveRange(*added, static_cast<float>(firstFrame) / rate, static_cast<float>(lastFrame) / rate,
                                 addLoopFrame);
        }
        const int32_t id = added->GetInstanceID();
        int32_t* position = std::lower_bound(m_OwnedClips.begin(), m_OwnedClips.end(), id);
        if (position == m_OwnedClips.end() || *position != id)
            m_OwnedClips.insert(position, 1, id);
    }

    bool replaced = false;
    for (int32_t& id : m_Animations)
    {
        AnimationClip* existing = ResolveClip(id);
        if (existing != nullptr && strcmp(existing->GetName(), name) == 0)
        {
            id = added->GetInstanceID();
            replaced = true;
            break;
        }
    }
    if (!replaced)
        m_Animations.push_back(added->GetInstanceID());

    if (m_AnimationStates.empty())
        return;
    m_DirtyFlags |= kRebuildBindings;
    for (size_t i = 0; i < m_AnimationStates.size(); ++i)
        if (NameEquals(m_AnimationStates[i]->GetName(), name))
        {
            m_AnimationStates[i]->Cleanup();
            ZANTH_DELETE(m_AnimationStates[i], kMemAnimation);
            m_AnimationStates.erase(m_AnimationStates.begin() + i);
            m_ActiveStateCount = 0;
            break;
        }
    m_AnimationStates.push_back(CreateStateForClip(*added, name, CurrentGameTime()));
}

template<class Matcher>
void Animation::RemoveClipsMatching(const Matcher& matches)
{
    bool erased = false;
    for (size_t i = m_Animations.size(); i-- > 0;)
    {
        AnimationClip* clip = ResolveClip(m_Animations[i]);
        if (clip != nullptr && matches.Clip(*clip))
        {
            m_Animations.erase(m_Animations.begin() + i);
            erased = true;
        }
    }
    if (!erased)
        return;
    for (size_t i = m_AnimationStates.size(); i-- > 0;)
        if (matches.State(*m_AnimationStates[i]))
        {
            m_AnimationStates[i]->Cleanup();
            ZANTH_DELETE(m_AnimationStates[i], kMemAnimation);
            m_AnimationStates.erase(m_AnimationStates.begin() + i);
        }
    m_ActiveStateCount = 0;
    m_DirtyFlags |= kRebuildBindings;
}

namespace AnimationComponentDetail
{
struct ClipMatcher
{
    const AnimationClip* clip;
    bool Clip(const AnimationClip& candidate) const { return &candidate == clip; }
    bool State(const AnimationState& state) const { return state.GetClip() == clip; }
};
struct NameMatcher
{
    const char* name;
    bool Clip(const AnimationClip& candidate) const { return strcmp(candidate.GetName(), name) == 0; }
    bool State(const AnimationState& state) const { return NameEquals(state.GetName(), name); }
};
} // namespace AnimationComponentDetail

void Animation::RemoveClip(AnimationClip* clip) { RemoveClipsMatching(ClipMatcher{clip}); }

void Animation::RemoveClipNamed(const char* name) { RemoveClipsMatching(NameMatcher{name}); }
