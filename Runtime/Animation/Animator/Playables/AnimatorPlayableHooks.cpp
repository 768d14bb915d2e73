#include "Runtime/Animation/Animator/Playables/AnimatorPlayableHooks.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Animator/Playables/AnimationPoseOffsetPlayables.h"
#include "Runtime/Animation/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Animator/Playables/StateMachineBehaviourMessages.h"
#include "Runtime/Animation/Runtime/Clips/ClipMuscleConstant.h"
#include "Runtime/Animation/Runtime/Controller/AnimationPlayableHooks.h"
#include "Runtime/BaseClasses/Object.h"

#include <cstring>

namespace
{
AnimationClip* AsAnimationClip(Object* object)
{
    return object != nullptr && object->IsDerivedFrom(g_AnimationClipClassRecord) ? static_cast<AnimationClip*>(object)
                                                                                   : nullptr;
}

void SetInputWeight(AnimationPlayable* playable, int32_t port, float weight)
{
    PlayableSetInputWeight(playable, port, weight);
}

float GetInputWeight(AnimationPlayable* playable, int32_t port)
{
    return PlayableGetInputWeight(playable, port);
}

int32_t GetInputCount(AnimationPlayable* playable)
{
    return playable != nullptr ? playable->GetInputCount() : 0;
}

// The state machines walk only their own sub-graph; an input of another kind is not theirs to drive.
AnimationPlayable* GetInput(AnimationPlayable* playable, int32_t port)
{
    Playable* input = playable != nullptr ? playable->GetInput(port) : nullptr;
    return input != nullptr && input->GetKind() == kPlayableKindAnimation ? static_cast<AnimationPlayable*>(input)
                                                                          : nullptr;
}

void Connect(AnimationPlayable* source, AnimationPlayable* target, int32_t sourceOutputPort, int32_t targetInputPort)
{
    AnimationPlayableConnect(source, target, sourceOutputPort, targetInputPort);
}

void DisconnectInput(AnimationPlayable* playable, int32_t port)
{
    AnimationPlayableDisconnectInput(playable, port);
}

void SetCapture(AnimationPlayable* playable)
{
    if (auto* pose = dynamic_cast<AnimationPosePlayable*>(playable))
        pose->RequestCapture();
}

void SetClip(AnimationPlayable* playable, Object* clip)
{
    if (auto* clipPlayable = dynamic_cast<AnimationClipPlayable*>(playable))
        clipPlayable->SetAnimationClip(AsAnimationClip(clip));
}

Object* GetClip(AnimationPlayable* playable)
{
    auto* clipPlayable = dynamic_cast<AnimationClipPlayable*>(playable);
    return clipPlayable != nullptr ? clipPlayable->GetAnimationClip() : nullptr;
}

const ClipMuscleConstant* GetMuscleClipIfValid(Object* object)
{
    AnimationClip* clip = AsAnimationClip(object);
    return clip != nullptr ? clip->GetMuscleClipIfValid() : nullptr;
}

float GetMotionLength(Object* object)
{
    const ClipMuscleConstant* muscle = GetMuscleClipIfValid(object);
    return muscle != nullptr ? muscle->m_StopTime - muscle->m_StartTime : 0.0f;
}

bool IsAnimationClip(Object* object)
{
    return AsAnimationClip(object) != nullptr;
}

int32_t GetInstanceID(Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}

// Called from evaluation threads: the object table is read under its lock, and a file's object comes
// from the persistent manager's safe path, never from a load started on this thread.
Object* InstanceIDToObject(int32_t instanceID)
{
    return instanceID >= 1 ? Object::FindByInstanceIDLocked(instanceID, true) : nullptr;
}

// The dispatcher the state machines hold is the controller playable's message sender: it stays
// valid while the playable is bound, so a behaviour that unbinds the controller stops the step.
BehaviourHost* SenderHost(StateMachineBehaviourDispatcher* dispatcher)
{
    return dispatcher != nullptr ? reinterpret_cast<BehaviourMessageSender*>(dispatcher)->host : nullptr;
}

bool IsDispatcherValid(StateMachineBehaviourDispatcher* dispatcher)
{
    BehaviourHost* host = SenderHost(dispatcher);
    return host != nullptr && host->IsInitialized();
}

bool IsDispatcherListening(StateMachineBehaviourDispatcher* dispatcher)
{
    BehaviourHost* host = SenderHost(dispatcher);
    return host != nullptr && host->IsInitialized() && host->HasBehaviours();
}

void DispatchStateMachineMessage(StateMachineBehaviourDispatcher* dispatcher, uint32_t fullPathID, int32_t layerIndex,
                                 int32_t messageID)
{
    if (dispatcher != nullptr)
        SendStateMachineMessage(*reinterpret_cast<BehaviourMessageSender*>(dispatcher), fullPathID, layerIndex, messageID);
}

AnimationClipPlayable* AsClipPlayable(AnimationPlayable* playable)
{
    return dynamic_cast<AnimationClipPlayable*>(playable);
}

AnimatorStateInfo StateInfoOf(const AnimationClipPlayable& clip)
{
    AnimatorStateInfo info;
    memcpy(&info, clip.GetStateInfo(), sizeof(info));
    return info;
}

void SetStateInfoOf(AnimationClipPlayable& clip, const AnimatorStateInfo& info)
{
    uint32_t words[9];
    memcpy(words, &info, sizeof(words));
    clip.SetStateInfo(words);
}

// The state's words a clip's events and infos report: name, path, full path, then the times,
// speeds, tag and loop flag as AnimatorStateInfo lays them out.
void SetClipStateParameters(AnimationPlayable* playable, const ClipPlayableStateParameters& parameters)
{
    AnimationClipPlayable* clip = AsClipPlayable(playable);
    if (clip == nullptr)
        return;
    clip->SetMirror(parameters.mirror);
    clip->SetCycleOffset(parameters.cycleOffset);
    clip->SetStateSpeedFactor(parameters.playbackSpeed < 0.0f ? -1.0f : 1.0f);
    AnimatorStateInfo info = StateInfoOf(*clip);
    info.m_NameID = parameters.nameID;
    info.m_PathID = parameters.pathID;
    info.m_FullPathID = parameters.fullPathID;
    info.m_TagID = parameters.tagID;
    info.m_Loop = parameters.loop ? 1 : 0;
    SetStateInfoOf(*clip, info);
}

void SetClipTimeParameters(AnimationPlayable* playable, const ClipPlayableTimeParameters& parameters)
{
    AnimationClipPlayable* clip = AsClipPlayable(playable);
    if (clip == nullptr)
        return;
    clip->SetStateTimes(parameters.time, parameters.previousTime);
    AnimatorStateInfo info = StateInfoOf(*clip);
    info.m_NormalizedTime = parameters.normalizedTime;
    info.m_Length = parameters.stateDuration;
    info.m_Speed = parameters.stateSpeed;
    info.m_SpeedMultiplier = parameters.speedModifier;
    SetStateInfoOf(*clip, info);
    clip->SetAnimatedOnly(!parameters.writeDefaults);
    clip->SetApplyFootIK(parameters.ikOnFeet);
}

constexpr AnimationPlayableHooks kAnimatorPlayableHooks = {
    .PlayableSetInputWeight = SetInputWeight,
    .PlayableGetInputWeight = GetInputWeight,
    .PlayableGetInputCount = GetInputCount,
    .PlayableGetInput = GetInput,
    .AnimationPlayableConnect = Connect,
    .AnimationPlayableDisconnectInput = DisconnectInput,
    .AnimationPlayableSetCapture = SetCapture,
    .AnimationClipPlayableSetClip = SetClip,
    .AnimationClipPlayableGetClip = GetClip,
    .AnimationClipPlayableGetMessageCode = nullptr,
    .AnimationClipPlayableSetMessageCode = nullptr,
    .AnimationClipPlayableSetStateParameters = SetClipStateParameters,
    .AnimationClipPlayableSetTimeParameters = SetClipTimeParameters,
    .IsDispatcherValid = IsDispatcherValid,
    .IsDispatcherListening = IsDispatcherListening,
    .DispatchStateMachineMessage = DispatchStateMachineMessage,
    .GetMuscleClipIfValid = GetMuscleClipIfValid,
    .GetMotionLength = GetMotionLength,
    .IsAnimationClip = IsAnimationClip,
    .GetInstanceID = GetInstanceID,
    .InstanceIDToObject = InstanceIDToObject,
};
} // namespace

const AnimationPlayableHooks& GetAnimatorPlayableHooks()
{
    return kAnimatorPlayableHooks;
}

void InstallAnimatorPlayableHooks()
{
    SetAnimationPlayableHooks(&kAnimatorPlayableHooks);
}
