#include "Runtime/Animation/Runtime/Controller/Transitions.h"

#include "Runtime/Animation/Runtime/Controller/AnimationPlayableHooks.h"
#include "Runtime/Animation/Runtime/Controller/ControllerMemory.h"
#include "Runtime/Animation/Runtime/Controller/StateMachineWorkspace.h"
#include "Runtime/Animation/Runtime/Values/ValueArray.h"

#include <cmath>
#include <limits>

namespace
{
bool DispatcherFailed(const AnimationPlayableHooks& hooks, const StateMachineInput& input)
{
    return input.m_Dispatcher != nullptr && !hooks.IsDispatcherValid(input.m_Dispatcher);
}

bool AllConditionsPass(const OffsetPtr<ConditionConstant>* conditions, uint32_t count, const ValueArrayConstant* constant,
                       const ValueArray& values)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        if (!TestCondition(*conditions[i].Get(), constant, values))
            return false;
    }
    return true;
}

// Whether the window crossed a fractional exit time inside the loop that starts at loopStart.
bool CrossesWithinLoop(float exitTime, float before, float now, float loopStart, float& overshoot)
{
    if (exitTime > before - loopStart && now - loopStart >= exitTime)
    {
        overshoot = (now - loopStart) - exitTime;
        return true;
    }
    return false;
}
}

bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant* constant, const ValueArray& values)
{
    const int32_t index = FindValueConstantIndex(constant, condition.m_EventID);
    if (index < 0)
        return false;
    const ValueConstant& entry = constant->m_ValueArray[static_cast<uint32_t>(index)];
    const bool isBool = entry.m_Type == kBoolType || entry.m_Type == kTriggerType;
    const bool isNumber = entry.m_Type == kFloatType || entry.m_Type == kIntType;
    float number = 0.0f;
    if (entry.m_Type == kFloatType)
        number = values.m_FloatValues[entry.m_Index];
    else if (entry.m_Type == kIntType)
        number = static_cast<float>(values.m_IntValues[entry.m_Index]);
    const float threshold = condition.m_EventThreshold;
    switch (condition.m_ConditionMode)
    {
        case kConditionIf: return isBool && values.m_BoolValues[entry.m_Index] != 0;
        case kConditionIfNot: return isBool && values.m_BoolValues[entry.m_Index] == 0;
        case kConditionGreater: return isNumber && number > threshold;
        case kConditionLess: return isNumber && number < threshold;
        case kConditionEquals: return entry.m_Type == kIntType && number == threshold;
        // True also when the comparison is unordered.
        case kConditionNotEqual: return entry.m_Type == kIntType && !(number == threshold);
        default: return false;
    }
}

bool TestCondition(const ConditionConstant& condition, const ValueArrayConstant* constant, const ValueArray& values)
{
    switch (condition.m_ConditionMode)
    {
        case kConditionIf:
        case kConditionIfNot:
        case kConditionGreater:
        case kConditionLess:
        case kConditionEquals:
        case kConditionNotEqual: return EvaluateCondition(condition, constant, values);
        default: return false;
    }
}

void TestTransition(const TransitionConstant& transition, const TransitionTimeWindow& window, TransitionResult& result,
                    const ValueArrayConstant* constant)
{
    result.m_Overshoot = 0.0f;
    result.m_Fired = transition.m_ConditionConstantCount > 0;
    if (transition.m_HasExitTime)
    {
        result.m_Fired = false;
        const float exitTime = transition.m_ExitTime;
        const float before = window.m_Before;
        const float now = window.m_Now;
        if (exitTime <= 1.0f)
        {
            // A fraction of a loop: crossed within the loop that holds before, or the one that holds now.
            const float beforeLoop = truncf(before);
            const float nowLoop = truncf(now);
            result.m_Fired = CrossesWithinLoop(exitTime, before, now, beforeLoop, result.m_Overshoot);
            if (!result.m_Fired && beforeLoop != nowLoop)
                result.m_Fired = CrossesWithinLoop(exitTime, before, now, nowLoop, result.m_Overshoot);
        }
        else if (exitTime > before && now >= exitTime)
        {
            result.m_Fired = true;
            result.m_Overshoot = now - exitTime;
        }
    }
    if (!result.m_Fired)
        return;
    const OffsetPtr<ConditionConstant>* conditions = transition.m_ConditionConstantArray.Get();
    result.m_Fired = AllConditionsPass(conditions, transition.m_ConditionConstantCount, constant, *window.m_Values);
}

bool TestTransitionList(const OffsetPtr<TransitionConstant>* list, uint32_t count, const TransitionTimeWindow& window,
                        TransitionResult& result, const ValueArrayConstant* constant,
                        const StateMachineConstant& stateMachine, const StateMachineInput& input,
                        StateMachineOutput& output, StateMachineMemory& memory, const StateMachineWorkspace& workspace,
                        int32_t sourceStateIndex)
{
    const AnimationPlayableHooks& hooks = GetAnimationPlayableHooks();
    for (uint32_t i = 0; i < count; ++i)
    {
        const TransitionConstant& transition = *list[i].Get();
        TestTransition(transition, window, result, constant);
        if (!result.m_Fired)
            continue;
        // While no transition runs, a transition back into the current state needs leave to.
        if (!transition.m_CanTransitionToSelf && !memory.m_InTransition &&
            transition.m_DestinationState == memory.m_CurrentStateIndex)
            continue;

        ConsumeTriggers(transition.m_ConditionConstantArray.Get(), transition.m_ConditionConstantCount, constant, workspace);
        memory.m_InTransition = true;
        memory.m_TransitionType = 1;
        memory.m_NextStateIndex = ResolveTransitionDestination(stateMachine, constant, *window.m_Values,
                                                               transition.m_DestinationState, input, memory, workspace);
        if (DispatcherFailed(hooks, input))
            return false;
        memory.m_TransitionIndex = static_cast<int32_t>(i);
        memory.m_TransitionSourceStateIndex = sourceStateIndex;
        memory.m_TransitionDuration = transition.m_TransitionDuration;
        memory.m_TransitionTime = 0.0f;
        memory.m_TransitionOffset = transition.m_TransitionOffset;
        memory.m_TransitionStartTime = transition.m_HasExitTime ? transition.m_ExitTime : window.m_Now;
        memory.m_ActiveGotoState = true;
        memory.m_FixedTransition = transition.m_HasFixedDuration;
        if (GotoStateRequest* request = input.m_GotoStateRequest)
        {
            // State id 0 makes the request a start-time hand-over to the next state, not a go-to.
            request->m_StateID = 0;
            request->m_NormalizedTimeOffset = transition.m_TransitionOffset;
            const float duration = memory.m_CurrentStateDuration;
            request->m_FixedTimeOffset = duration == std::numeric_limits<float>::infinity() ? 0.0f : result.m_Overshoot * duration;
        }
        output.m_NextMessageCode = kStateEnterMessages;
        return true;
    }
    return false;
}

bool TestSelectorTransitionConditions(const SelectorTransitionConstant& transition, const ValueArrayConstant* constant,
                                      const ValueArray& values)
{
    return AllConditionsPass(transition.m_ConditionConstantArray.Get(), transition.m_ConditionConstantCount, constant, values);
}

uint32_t ResolveTransitionDestination(const StateMachineConstant& stateMachine, const ValueArrayConstant* constant,
                                      const ValueArray& values, uint32_t destination, const StateMachineInput& input,
                                      StateMachineMemory& memory, const StateMachineWorkspace& workspace)
{
    const AnimationPlayableHooks& hooks = GetAnimationPlayableHooks();
    // Selectors whose passing transitions lead round in a circle would never resolve: past as many
    // hops as there are selectors the destination is none.
    uint32_t hops = 0;
    for (;;)
    {
        if (DispatcherFailed(hooks, input) || destination == kNoDestination)
            return 0;
        if (destination < kSelectorStateBase)
            return destination;
        const uint32_t selectorIndex = destination - kSelectorStateBase;
        if (selectorIndex >= stateMachine.m_SelectorStateConstantCount || ++hops > stateMachine.m_SelectorStateConstantCount)
            return 0;
        const SelectorStateConstant& selector = *GetLinkedRecord(stateMachine.m_SelectorStateConstantArray, selectorIndex);
        memory.m_TransitionType |= selector.m_IsEntry ? 2u : 4u;
        if (input.m_Dispatcher != nullptr && hooks.IsDispatcherListening(input.m_Dispatcher))
        {
            hooks.DispatchStateMachineMessage(input.m_Dispatcher, selector.m_FullPathID, input.m_LayerIndex,
                                              selector.m_IsEntry ? kOnStateMachineEnter : kOnStateMachineExit);
            if (DispatcherFailed(hooks, input))
                return 0;
        }
        bool found = false;
        for (uint32_t i = 0; i < selector.m_TransitionConstantCount; ++i)
        {
            const SelectorTransitionConstant& transition = *GetLinkedRecord(selector.m_TransitionConstantArray, i);
            if (!TestSelectorTransitionConditions(transition, constant, values))
                continue;
            ConsumeTriggers(transition.m_ConditionConstantArray.Get(), transition.m_ConditionConstantCount, constant,
                            workspace);
            destination = transition.m_Destination;
            found = true;
            break;
        }
        if (!found)
            return 0;
    }
}

void ConsumeTriggers(const OffsetPtr<ConditionConstant>* conditions, uint32_t count, const ValueArrayConstant* constant,
                     const StateMachineWorkspace& workspace)
{
    uint8_t* flags = workspace.m_ConsumedTriggerFlags != nullptr ? *workspace.m_ConsumedTriggerFlags : nullptr;
    if (flags == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        const ConditionConstant& condition = *conditions[i].Get();
        if (condition.m_ConditionMode != kConditionIf)
            continue;
        const int32_t index = FindValueConstantIndex(constant, condition.m_EventID);
        if (index < 0)
            continue;
        const ValueConstant& entry = constant->m_ValueArray[static_cast<uint32_t>(index)];
        if (entry.m_Type == kTriggerType)
            flags[entry.m_Index] = 1;
    }
}

int32_t GetInterruptionPassCount(int32_t source)
{
    switch (source)
    {
        case kInterruptionSource:
        case kInterruptionDestination: return 2;
        case kInterruptionSourceThenDestination:
        case kInterruptionDestinationThenSource: return 3;
        default: return 0;
    }
}

TransitionListKind GetInterruptionPassKind(int32_t source, int32_t pass)
{
    if (pass == 0)
        return kAnyStateTransitions;
    switch (source)
    {
        case kInterruptionSource: return kCurrentStateTransitions;
        case kInterruptionDestination: return kNextStateTransitions;
        case kInterruptionSourceThenDestination: return pass == 1 ? kCurrentStateTransitions : kNextStateTransitions;
        case kInterruptionDestinationThenSource: return pass == 1 ? kNextStateTransitions : kCurrentStateTransitions;
        default: return kAnyStateTransitions;
    }
}

int32_t GetInterruptionOrderLimit(int32_t source, int32_t runningKind)
{
    switch (source)
    {
        case kInterruptionSource: return runningKind == 1 ? 1 : -1;
        case kInterruptionDestination: return runningKind == 2 ? 1 : -1;
        case kInterruptionSourceThenDestination: return runningKind == 1 ? 1 : (runningKind == 2 ? 2 : -1);
        case kInterruptionDestinationThenSource: return runningKind == 2 ? 1 : (runningKind == 1 ? 2 : -1);
        default: return -1;
    }
}

int32_t GetTransitionSourceStateIndex(TransitionListKind kind, const StateMachineMemory& memory)
{
    if (kind == kCurrentStateTransitions)
        return static_cast<int32_t>(memory.m_CurrentStateIndex);
    if (kind == kNextStateTransitions)
        return static_cast<int32_t>(memory.m_NextStateIndex);
    return -1;
}

namespace
{
const StateConstant* ListStateOfKind(TransitionListKind kind, const StateMachineConstant& constant,
                                     const StateMachineMemory& memory)
{
    if (kind != kCurrentStateTransitions && kind != kNextStateTransitions)
        return nullptr;
    const uint32_t index = kind == kCurrentStateTransitions ? memory.m_CurrentStateIndex : memory.m_NextStateIndex;
    return index < constant.m_StateConstantCount ? GetLinkedRecord(constant.m_StateConstantArray, index) : nullptr;
}
}

const OffsetPtr<TransitionConstant>* GetTransitionListOfKind(TransitionListKind kind, const StateMachineConstant& constant,
                                                             const StateMachineMemory& memory)
{
    if (kind == kCurrentStateTransitions || kind == kNextStateTransitions)
    {
        const StateConstant* state = ListStateOfKind(kind, constant, memory);
        return state != nullptr ? state->m_TransitionConstantArray.Get() : nullptr;
    }
    return constant.m_AnyStateTransitionConstantArray.Get();
}

uint32_t GetTransitionListCountOfKind(TransitionListKind kind, const StateMachineConstant& constant,
                                      const StateMachineMemory& memory)
{
    if (kind == kCurrentStateTransitions || kind == kNextStateTransitions)
    {
        const StateConstant* state = ListStateOfKind(kind, constant, memory);
        return state != nullptr ? state->m_TransitionConstantCount : 0;
    }
    return constant.m_AnyStateTransitionConstantCount;
}

bool RunTransitionPasses(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output,
                         StateMachineMemory& memory, const StateMachineWorkspace& workspace, float startTime,
                         float scaledDelta, bool wasInTransition, float& overshoot, bool& stopped)
{
    const AnimationPlayableHooks& hooks = GetAnimationPlayableHooks();
    stopped = false;
    overshoot = 0.0f;
    const TransitionConstant* running = memory.m_InTransition ? GetActiveTransitionConstant(constant, memory) : nullptr;
    const int32_t source = running != nullptr ? running->m_InterruptionSource : kInterruptionNone;
    const int32_t passCount = running != nullptr ? GetInterruptionPassCount(source) : 2;
    int32_t runningKind = 2;
    if (memory.m_TransitionSourceStateIndex == -1)
        runningKind = 0;
    else if (static_cast<uint32_t>(memory.m_TransitionSourceStateIndex) == memory.m_CurrentStateIndex)
        runningKind = 1;
    const int32_t orderLimit = running != nullptr && runningKind != 0 ? GetInterruptionOrderLimit(source, runningKind) : 0;
    const bool ordered = wasInTransition && running != nullptr && running->m_OrderedInterruption;

    for (int32_t pass = 0; pass < passCount && !memory.m_InDynamicTransition; ++pass)
    {
        TransitionListKind kind = kAnyStateTransitions;
        if (pass > 0)
            kind = running != nullptr ? GetInterruptionPassKind(source, pass) : kCurrentStateTransitions;
        const OffsetPtr<TransitionConstant>* list = GetTransitionListOfKind(kind, constant, memory);
        uint32_t count = GetTransitionListCountOfKind(kind, constant, memory);
        if (ordered)
        {
            // Only the transitions listed before the running one, in its own list, may interrupt it;
            // lists tested after that one may not (an order limit of -1 never limits).
            if (static_cast<uint32_t>(orderLimit) < static_cast<uint32_t>(pass))
                count = 0;
            else if (pass == orderLimit && runningKind != 2)
                count = memory.m_TransitionIndex > 0 ? static_cast<uint32_t>(memory.m_TransitionIndex) : 0;
        }

        TransitionTimeWindow window;
        window.m_Values = input.m_Values;
        int32_t sourceIndex;
        if (kind == kNextStateTransitions)
        {
            window.m_Now = memory.m_NextStatePreviousTime;
            window.m_Before = window.m_Now - scaledDelta / memory.m_NextStateDuration;
            sourceIndex = static_cast<int32_t>(memory.m_NextStateIndex);
        }
        else
        {
            window.m_Now = memory.m_CurrentStatePreviousTime;
            window.m_Before = startTime;
            sourceIndex = kind == kCurrentStateTransitions ? static_cast<int32_t>(memory.m_CurrentStateIndex) : -1;
        }

        TransitionResult result = {false, 0.0f};
        const bool fired = list != nullptr && TestTransitionList(list, count, window, result, workspace.m_ValueConstant,
                                                                 constant, input, output, memory, workspace, sourceIndex);
        output.m_InterruptionStarted = fired ? (wasInTransition ? 1 : 0) : 0;
        if (DispatcherFailed(hooks, input))
        {
            stopped = true;
            return fired;
        }
        if (fired)
        {
            overshoot = result.m_Overshoot;
            return true;
        }
    }
    return false;
}
