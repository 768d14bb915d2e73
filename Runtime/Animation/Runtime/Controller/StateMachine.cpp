#include "Runtime/Animation/Runtime/Controller/StateMachine.h"

#include "Runtime/Animation/Runtime/Controller/AnimationPlayableHooks.h"
#include "Runtime/Animation/Runtime/Controller/ControllerMemory.h"
#include "Runtime/Animation/Runtime/Controller/StateEvaluation.h"
#include "Runtime/Animation/Runtime/Controller/StateMachineWorkspace.h"
#include "Runtime/Animation/Runtime/Controller/Transitions.h"

#include <limits>

namespace
{
enum : int32_t
{
    kCurrentPort = 0,
    kNextPort = 1,
    kParkedPort = 2,
};

bool IsStateMixerActive(const AnimationPlayableHooks& hooks, AnimationPlayable* mixer)
{
    if (mixer == nullptr)
        return false;
    const int32_t count = hooks.PlayableGetInputCount(mixer);
    for (int32_t k = 0; k < count; ++k)
    {
        if (hooks.PlayableGetInputWeight(mixer, k) != 0.0f)
            return true;
    }
    return false;
}

AnimationPlayable* StateMixer(const AnimationPlayableHooks& hooks, const StateMachineOutput& output, uint32_t motionSet,
                              int32_t port)
{
    return hooks.PlayableGetInput(GetMotionSetMixer(output, motionSet), port);
}

void ConnectIfPresent(const AnimationPlayableHooks& hooks, AnimationPlayable* source, AnimationPlayable* target,
                      int32_t sourceOutputPort, int32_t targetInputPort)
{
    if (source != nullptr)
        hooks.AnimationPlayableConnect(source, target, sourceOutputPort, targetInputPort);
}

// The constant's motion sets that the memory also holds weights for.
uint32_t AutoWeightCount(const StateMachineConstant& constant, const StateMachineMemory& memory)
{
    return constant.m_MotionSetCount < memory.m_MotionSetCount ? constant.m_MotionSetCount : memory.m_MotionSetCount;
}

const StateConstant* StateOfIndex(const StateMachineConstant& constant, uint32_t index)
{
    return index < constant.m_StateConstantCount ? GetLinkedRecord(constant.m_StateConstantArray, index) : nullptr;
}

bool StateMatchesID(const StateConstant& state, uint32_t id)
{
    return state.m_FullPathID == id || state.m_PathID == id || state.m_NameID == id;
}

// The interrupted state's mixer goes to port 2 and the frozen pose to port 0, where it takes the
// current output this frame.
void ParkInterruptedMixers(const AnimationPlayableHooks& hooks, const StateMachineOutput& output, StateMachineMemory& memory)
{
    if (!memory.m_InInterruptedTransition)
    {
        for (uint32_t i = 0; i < memory.m_MotionSetCount; ++i)
        {
            AnimationPlayable* mixer = GetMotionSetMixer(output, i);
            AnimationPlayable* current = hooks.PlayableGetInput(mixer, kCurrentPort);
            AnimationPlayable* parked = hooks.PlayableGetInput(mixer, kParkedPort);
            hooks.AnimationPlayableDisconnectInput(mixer, kCurrentPort);
            hooks.AnimationPlayableDisconnectInput(mixer, kParkedPort);
            ConnectIfPresent(hooks, parked, mixer, -1, kCurrentPort);
            ConnectIfPresent(hooks, current, mixer, -1, kParkedPort);
        }
        memory.m_InInterruptedTransition = true;
    }
    for (uint32_t i = 0; i < memory.m_MotionSetCount; ++i)
    {
        if (AnimationPlayable* frozen = StateMixer(hooks, output, i, kCurrentPort))
            hooks.AnimationPlayableSetCapture(frozen);
    }
}

void CompleteTransition(StateMachineOutput& output, StateMachineMemory& memory)
{
    memory.m_ExitStateIndex = memory.m_CurrentStateIndex;
    memory.m_ExitStateDuration = memory.m_CurrentStateDuration;
    output.m_CurrentMessageCode = kStateExitMessages;
    SetStateMessages(kStateExitMessages, memory, output, true);
    memory.m_InTransition = false;
    memory.m_InDynamicTransition = false;
    memory.m_TransitionTime = 0.0f;
    memory.m_TransitionOffset = 0.0f;
    memory.m_TransitionSourceStateIndex = -1;
    memory.m_TransitionIndex = -1;
    memory.m_CurrentStateIndex = memory.m_NextStateIndex;
    memory.m_CurrentStatePreviousTime = memory.m_NextStatePreviousTime;
    memory.m_CurrentStateDuration = memory.m_NextStateDuration;
    memory.m_CurrentStateSpeedModifier = memory.m_NextStateSpeedModifier;
    memory.m_CleanAfterTransition = true;
}
}

void EvaluateStateMachine(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output,
                          StateMachineMemory& memory, const StateMachineWorkspace& workspace)
{
    const AnimationPlayableHooks& hooks = GetAnimationPlayableHooks();
    const uint32_t motionSetCount = constant.m_MotionSetCount;
    const uint32_t autoWeights = AutoWeightCount(constant, memory);
    float* autoWeight = memory.m_MotionSetAutoWeightArray.Get();

    // 1-2.
    output.m_InterruptionStarted = 0;
    output.m_ClipsBound = 0;
    if (constant.m_StateConstantCount == 0)
    {
        for (uint32_t i = 0; i < autoWeights; ++i)
            autoWeight[i] = 0.0f;
        return;
    }

    // 3-4.
    output.m_CurrentMessageCode = kNoStateMessage;
    output.m_NextMessageCode = kNoStateMessage;
    SetStateMessages(kNoStateMessage, memory, output, true);
    SetStateMessages(kNoStateMessage, memory, output, false);
    if (memory.m_CleanAfterTransition)
        CleanAfterTransition(input, output, memory);

    // 5-6.
    if (memory.m_ResetPlayableGraph ||
        (!memory.m_InInterruptedTransition && !IsStateMixerActive(hooks, StateMixer(hooks, output, 0, kCurrentPort))))
        BindStateClips(constant, input, output, memory, true);
    for (uint32_t i = 0; i < motionSetCount; ++i)
    {
        AnimationPlayable* mixer = GetMotionSetMixer(output, i);
        hooks.PlayableSetInputWeight(mixer, kCurrentPort, 1.0f);
        hooks.PlayableSetInputWeight(mixer, kNextPort, 0.0f);
    }

    // 7-8.
    const MotionSetWorkspaces& motionSets = *workspace.m_MotionSets;
    const ValueArrayConstant* valueConstant = workspace.m_ValueConstant;
    const float startTime = memory.m_CurrentStatePreviousTime;
    if (!memory.m_InInterruptedTransition)
    {
        if (const StateConstant* current = StateOfIndex(constant, memory.m_CurrentStateIndex))
            EvaluateState(valueConstant, *current, input, output, memory, output.m_CurrentMessageCode, motionSets, true, false);
    }

    // 9-10.
    const bool wasInTransition = memory.m_InTransition;
    const float scaledDelta = input.m_DeltaTime * input.m_Speed;
    for (uint32_t i = 0; i < autoWeights; ++i)
        autoWeight[i] = memory.m_InInterruptedTransition || IsStateMixerActive(hooks, StateMixer(hooks, output, i, kCurrentPort))
                            ? 1.0f
                            : 0.0f;

    // 11. A request whose state is not found stays pending for the next frame.
    bool gotoStarted = false;
    GotoStateRequest* request = input.m_GotoStateRequest;
    if (memory.m_ActiveGotoState && request != nullptr)
    {
        for (uint32_t s = 0; s < constant.m_StateConstantCount; ++s)
        {
            const StateConstant* state = GetLinkedRecord(constant.m_StateConstantArray, s);
            if (state == nullptr || !StateMatchesID(*state, request->m_StateID))
                continue;
            memory.m_NextStateIndex = s;
            memory.m_ActiveGotoState = false;
            memory.m_InTransition = true;
            memory.m_InDynamicTransition = true;
            memory.m_TransitionIndex = -1;
            memory.m_TransitionSourceStateIndex = -1;
            memory.m_TransitionDuration = request->m_TransitionDuration;
            memory.m_TransitionOffset = request->m_NormalizedTimeOffset;
            memory.m_TransitionTime = request->m_TransitionTime;
            memory.m_TransitionStartTime = memory.m_CurrentStatePreviousTime;
            memory.m_FixedTransition = request->m_UseFixedTime;
            memory.m_NextStatePreviousTime = request->m_TransitionTime + request->m_NormalizedTimeOffset;
            output.m_InterruptionStarted = wasInTransition ? 1 : 0;
            output.m_NextMessageCode = kStateEnterMessages;
            gotoStarted = true;
            break;
        }
    }

    // 12-13.
    if (input.m_Dispatcher == nullptr)
        return;
    bool fired = false;
    float overshoot = 0.0f;
    if (!memory.m_InDynamicTransition && !gotoStarted)
    {
        bool stopped = false;
        fired = RunTransitionPasses(constant, input, output, memory, workspace, startTime, scaledDelta, wasInTransition,
                                    overshoot, stopped);
        if (stopped)
            return;
    }

    // 14-15.
    if (output.m_InterruptionStarted)
        ParkInterruptedMixers(hooks, output, memory);
    if (!memory.m_InTransition)
        return;

    // 16-19.
    const bool started = fired || gotoStarted;
    if (started || memory.m_ResetPlayableGraph)
        BindStateClips(constant, input, output, memory, false);
    const TransitionConstant* active = GetActiveTransitionConstant(constant, memory);
    const bool fixed = memory.m_FixedTransition || (active != nullptr && active->m_HasFixedDuration);
    const float infinity = std::numeric_limits<float>::infinity();
    float framePart = 0.0f;
    if (!fired)
    {
        float d = fixed ? 1.0f : memory.m_CurrentStateDuration;
        if (d == 0.0f)
            d = 1.0f;
        framePart = scaledDelta / d;
    }
    float overshootScale = 1.0f;
    if (fixed)
        overshootScale = memory.m_CurrentStateDuration == infinity ? 1.0f : memory.m_CurrentStateDuration;
    const float offsetPart = overshoot * overshootScale;
    const float increment =
        memory.m_TransitionDuration == 0.0f ? 1.0f : (offsetPart + framePart) / memory.m_TransitionDuration;
    memory.m_TransitionTime += increment;
    const float blend = memory.m_TransitionTime < 0.0f ? 0.0f : (memory.m_TransitionTime < 1.0f ? memory.m_TransitionTime : 1.0f);

    // 20.
    if (const StateConstant* next = StateOfIndex(constant, memory.m_NextStateIndex))
    {
        EvaluateState(valueConstant, *next, input, output, memory, output.m_NextMessageCode, motionSets, false, gotoStarted);
        output.m_IKOnFeet |= next->m_IKOnFeet ? 1 : 0;
    }
    if (started)
        SetStateMessages(kStateEnterMessages, memory, output, false);

    // 21.
    for (uint32_t i = 0; i < motionSetCount; ++i)
    {
        AnimationPlayable* mixer = GetMotionSetMixer(output, i);
        const bool currentActive =
            memory.m_InInterruptedTransition || IsStateMixerActive(hooks, hooks.PlayableGetInput(mixer, kCurrentPort));
        const bool nextActive = IsStateMixerActive(hooks, hooks.PlayableGetInput(mixer, kNextPort));
        float currentWeight = 1.0f - blend;
        float nextWeight = blend;
        if (!currentActive && nextActive)
        {
            currentWeight = 0.0f;
            nextWeight = 1.0f;
            if (i < autoWeights)
                autoWeight[i] = blend;
        }
        else if (currentActive && !nextActive)
        {
            currentWeight = 1.0f;
            nextWeight = 0.0f;
            if (i < autoWeights)
                autoWeight[i] = 1.0f - blend;
        }
        hooks.PlayableSetInputWeight(mixer, kCurrentPort, currentWeight);
        hooks.PlayableSetInputWeight(mixer, kNextPort, nextWeight);
    }

    // 22.
    if (memory.m_TransitionTime >= 1.0f)
        CompleteTransition(output, memory);
}

bool IsStateMachineEvaluationStopped(const StateMachineInput& input)
{
    return input.m_Dispatcher != nullptr && !GetAnimationPlayableHooks().IsDispatcherValid(input.m_Dispatcher);
}

int32_t FindStateIndex(const StateMachineConstant& constant, uint32_t id)
{
    for (uint32_t s = 0; s < constant.m_StateConstantCount; ++s)
    {
        const StateConstant* state = GetLinkedRecord(constant.m_StateConstantArray, s);
        if (state != nullptr && StateMatchesID(*state, id))
            return static_cast<int32_t>(s);
    }
    return -1;
}

const TransitionConstant* GetActiveTransitionConstant(const StateMachineConstant& constant, const StateMachineMemory& memory)
{
    if (memory.m_TransitionIndex == -1)
        return nullptr;
    const uint32_t index = static_cast<uint32_t>(memory.m_TransitionIndex);
    if (memory.m_TransitionSourceStateIndex == -1)
        return index < constant.m_AnyStateTransitionConstantCount
                   ? GetLinkedRecord(constant.m_AnyStateTransitionConstantArray, index)
                   : nullptr;
    const StateConstant* state = StateOfIndex(constant, static_cast<uint32_t>(memory.m_TransitionSourceStateIndex));
    if (state == nullptr || index >= state->m_TransitionConstantCount)
        return nullptr;
    return GetLinkedRecord(state->m_TransitionConstantArray, index);
}

bool IsAnyStateTransitionActive(const StateMachineMemory& memory)
{
    return memory.m_TransitionSourceStateIndex == -1;
}

uint32_t CountActiveMixerInputs(const StateMachineOutput& output, const StateMachineMemory& memory, uint32_t motionSet,
                                bool isCurrent)
{
    if (isCurrent && memory.m_InInterruptedTransition)
        return 1;
    const AnimationPlayableHooks& hooks = GetAnimationPlayableHooks();
    AnimationPlayable* mixer = StateMixer(hooks, output, motionSet, isCurrent ? kCurrentPort : kNextPort);
    if (mixer == nullptr)
        return 0;
    uint32_t active = 0;
    const int32_t count = hooks.PlayableGetInputCount(mixer);
    for (int32_t k = 0; k < count; ++k)
    {
        if (hooks.PlayableGetInputWeight(mixer, k) != 0.0f)
            ++active;
    }
    return active;
}

void SetStateMessages(int32_t code, const StateMachineMemory& memory, const StateMachineOutput& output, bool isCurrent)
{
    const AnimationPlayableHooks& hooks = GetAnimationPlayableHooks();
    const int32_t port = isCurrent ? kCurrentPort : kNextPort;
    for (uint32_t i = 0; i < memory.m_MotionSetCount; ++i)
    {
        AnimationPlayable* motionSetMixer = GetMotionSetMixer(output, i);
        if (hooks.PlayableGetInputCount(motionSetMixer) <= port)
            return;
        AnimationPlayable* mixer = hooks.PlayableGetInput(motionSetMixer, port);
        if (mixer == nullptr)
            continue;
        const int32_t count = hooks.PlayableGetInputCount(mixer);
        for (int32_t k = 0; k < count; ++k)
        {
            AnimationPlayable* input = hooks.PlayableGetInput(mixer, k);
            if (input != nullptr)
                hooks.AnimationClipPlayableSetMessageCode(input, hooks.PlayableGetInputWeight(mixer, k) > 0.0f ? code
                                                                                                          : kNoStateMessage);
        }
    }
}

void CleanAfterTransition(const StateMachineInput& input, const StateMachineOutput& output, StateMachineMemory& memory)
{
    (void)input;
    const AnimationPlayableHooks& hooks = GetAnimationPlayableHooks();
    for (uint32_t i = 0; i < memory.m_MotionSetCount; ++i)
    {
        AnimationPlayable* mixer = GetMotionSetMixer(output, i);
        AnimationPlayable* current = hooks.PlayableGetInput(mixer, kCurrentPort);
        AnimationPlayable* next = hooks.PlayableGetInput(mixer, kNextPort);
        if (memory.m_InInterruptedTransition)
        {
            // The frozen pose goes back to port 2, the interrupted state's mixer becomes the free one.
            AnimationPlayable* parked = hooks.PlayableGetInput(mixer, kParkedPort);
            hooks.AnimationPlayableDisconnectInput(mixer, kCurrentPort);
            hooks.AnimationPlayableDisconnectInput(mixer, kNextPort);
            hooks.AnimationPlayableDisconnectInput(mixer, kParkedPort);
            ConnectIfPresent(hooks, next, mixer, 0, kCurrentPort);
            ConnectIfPresent(hooks, parked, mixer, 0, kNextPort);
            ConnectIfPresent(hooks, current, mixer, 0, kParkedPort);
        }
        else
        {
            hooks.AnimationPlayableDisconnectInput(mixer, kCurrentPort);
            hooks.AnimationPlayableDisconnectInput(mixer, kNextPort);
            ConnectIfPresent(hooks, next, mixer, 0, kCurrentPort);
            ConnectIfPresent(hooks, current, mixer, 0, kNextPort);
            // The mixer of the state left is free: its clips are unbound.
            const int32_t count = hooks.PlayableGetInputCount(current);
            if (current != nullptr && count != 1)
            {
                for (int32_t k = 0; k < count - 1; ++k)
                {
                    hooks.PlayableSetInputWeight(current, k, 0.0f);
                    if (AnimationPlayable* clipPlayable = hooks.PlayableGetInput(current, k))
                        hooks.AnimationClipPlayableSetClip(clipPlayable, nullptr);
                }
            }
        }
        hooks.PlayableSetInputWeight(mixer, kNextPort, 0.0f);
        hooks.PlayableSetInputWeight(mixer, kParkedPort, 0.0f);
    }
    memory.m_CleanAfterTransition = false;
    memory.m_InInterruptedTransition = false;
}

AnimationPlayable* GetMotionSetMixer(const StateMachineOutput& output, uint32_t motionSet)
{
    const StateMachinePlayableSet* set = output.m_PlayableSet;
    if (set == nullptr || motionSet >= set->m_MotionSetCount)
        return nullptr;
    return set->m_MotionSetMixers[motionSet];
}
