#include "Runtime/Animation/Runtime/Controller/AnimationPlayableHooks.h"

namespace
{
// The answers of an absent Animator: nothing is connected, nothing plays, no dispatcher is valid.
void InertSetInputWeight(AnimationPlayable*, int32_t, float) {}
float InertGetInputWeight(AnimationPlayable*, int32_t)
{
    return -1.0f;
}
int32_t InertGetInputCount(AnimationPlayable*)
{
    return 0;
}
AnimationPlayable* InertGetInput(AnimationPlayable*, int32_t)
{
    return nullptr;
}
void InertConnect(AnimationPlayable*, AnimationPlayable*, int32_t, int32_t) {}
void InertDisconnectInput(AnimationPlayable*, int32_t) {}
void InertSetCapture(AnimationPlayable*) {}
void InertSetClip(AnimationPlayable*, Object*) {}
Object* InertGetClip(AnimationPlayable*)
{
    return nullptr;
}
int32_t InertGetMessageCode(AnimationPlayable*)
{
    return kNoStateMessage;
}
void InertSetMessageCode(AnimationPlayable*, int32_t) {}
void InertSetStateParameters(AnimationPlayable*, const ClipPlayableStateParameters&) {}
void InertSetTimeParameters(AnimationPlayable*, const ClipPlayableTimeParameters&) {}
bool InertIsDispatcherValid(StateMachineBehaviourDispatcher*)
{
    return false;
}
bool InertIsDispatcherListening(StateMachineBehaviourDispatcher*)
{
    return false;
}
void InertDispatch(StateMachineBehaviourDispatcher*, uint32_t, int32_t, int32_t) {}
const ClipMuscleConstant* InertGetMuscleClip(Object*)
{
    return nullptr;
}
float InertGetMotionLength(Object*)
{
    return 0.0f;
}
bool InertIsAnimationClip(Object*)
{
    return false;
}
int32_t InertGetInstanceID(Object*)
{
    return 0;
}
Object* InertInstanceIDToObject(int32_t)
{
    return nullptr;
}

constexpr AnimationPlayableHooks kInertHooks = {
    InertSetInputWeight,   InertGetInputWeight,     InertGetInputCount,      InertGetInput,
    InertConnect,          InertDisconnectInput,    InertSetCapture,         InertSetClip,
    InertGetClip,          InertGetMessageCode,     InertSetMessageCode,     InertSetStateParameters,
    InertSetTimeParameters, InertIsDispatcherValid, InertIsDispatcherListening, InertDispatch,
    InertGetMuscleClip,    InertGetMotionLength,    InertIsAnimationClip,    InertGetInstanceID,
    InertInstanceIDToObject,
};

constinit AnimationPlayableHooks g_AnimationPlayableHooks = kInertHooks;

template<class Slot>
void TakeHookSlot(Slot& installed, Slot given, Slot inert)
{
    installed = given != nullptr ? given : inert;
}
}

void SetAnimationPlayableHooks(const AnimationPlayableHooks* hooks)
{
    const AnimationPlayableHooks& given = hooks != nullptr ? *hooks : kInertHooks;
    AnimationPlayableHooks& installed = g_AnimationPlayableHooks;
    TakeHookSlot(installed.PlayableSetInputWeight, given.PlayableSetInputWeight, kInertHooks.PlayableSetInputWeight);
    TakeHookSlot(installed.PlayableGetInputWeight, given.PlayableGetInputWeight, kInertHooks.PlayableGetInputWeight);
    TakeHookSlot(installed.PlayableGetInputCount, given.PlayableGetInputCount, kInertHooks.PlayableGetInputCount);
    TakeHookSlot(installed.PlayableGetInput, given.PlayableGetInput, kInertHooks.PlayableGetInput);
    TakeHookSlot(installed.AnimationPlayableConnect, given.AnimationPlayableConnect, kInertHooks.AnimationPlayableConnect);
    TakeHookSlot(installed.AnimationPlayableDisconnectInput, given.AnimationPlayableDisconnectInput,
             kInertHooks.AnimationPlayableDisconnectInput);
    TakeHookSlot(installed.AnimationPlayableSetCapture, given.AnimationPlayableSetCapture, kInertHooks.AnimationPlayableSetCapture);
    TakeHookSlot(installed.AnimationClipPlayableSetClip, given.AnimationClipPlayableSetClip, kInertHooks.AnimationClipPlayableSetClip);
    TakeHookSlot(installed.AnimationClipPlayableGetClip, given.AnimationClipPlayableGetClip, kInertHooks.AnimationClipPlayableGetClip);
    TakeHookSlot(installed.AnimationClipPlayableGetMessageCode, given.AnimationClipPlayableGetMessageCode,
             kInertHooks.AnimationClipPlayableGetMessageCode);
    TakeHookSlot(installed.AnimationClipPlayableSetMessageCode, given.AnimationClipPlayableSetMessageCode,
             kInertHooks.AnimationClipPlayableSetMessageCode);
    TakeHookSlot(installed.AnimationClipPlayableSetStateParameters, given.AnimationClipPlayableSetStateParameters,
             kInertHooks.AnimationClipPlayableSetStateParameters);
    TakeHookSlot(installed.AnimationClipPlayableSetTimeParameters, given.AnimationClipPlayableSetTimeParameters,
             kInertHooks.AnimationClipPlayableSetTimeParameters);
    TakeHookSlot(installed.IsDispatcherValid, given.IsDispatcherValid, kInertHooks.IsDispatcherValid);
    TakeHookSlot(installed.IsDispatcherListening, given.IsDispatcherListening, kInertHooks.IsDispatcherListening);
    TakeHookSlot(installed.DispatchStateMachineMessage, given.DispatchStateMachineMessage, kInertHooks.DispatchStateMachineMessage);
    TakeHookSlot(installed.GetMuscleClipIfValid, given.GetMuscleClipIfValid, kInertHooks.GetMuscleClipIfValid);
    TakeHookSlot(installed.GetMotionLength, given.GetMotionLength, kInertHooks.GetMotionLength);
    TakeHookSlot(installed.IsAnimationClip, given.IsAnimationClip, kInertHooks.IsAnimationClip);
    TakeHookSlot(installed.GetInstanceID, given.GetInstanceID, kInertHooks.GetInstanceID);
    TakeHookSlot(installed.InstanceIDToObject, given.InstanceIDToObject, kInertHooks.InstanceIDToObject);
}

const AnimationPlayableHooks& GetAnimationPlayableHooks()
{
    return g_AnimationPlayableHooks;
}
