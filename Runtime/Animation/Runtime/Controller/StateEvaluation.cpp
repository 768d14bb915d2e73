#include "Runtime/Animation/Runtime/Controller/StateEvaluation.h"

#include "Runtime/Animation/Runtime/Controller/AnimationPlayableHooks.h"
#include "Runtime/Animation/Runtime/Controller/ControllerMemory.h"
#include "Runtime/Animation/Runtime/Controller/StateMachineWorkspace.h"

#include <cmath>
#include <limits>

namespace
{
struct StateTimeFields
{
    float& previousTime;
    float& duration;
    float& speedModifier;
};

StateTimeFields TimeFieldsOf(StateMachineMemory& memory, bool isCurrent)
{
    if (isCurrent)
        return StateTimeFields{memory.m_CurrentStatePreviousTime, memory.m_CurrentStateDuration,
                               memory.m_CurrentStateSpeedModifier};
    return StateTimeFields{memory.m_NextStatePreviousTime, memory.m_NextStateDuration, memory.m_NextStateSpeedModifier};
}

int32_t StatePort(bool isCurrent)
{
    return isCurrent ? 0 : 1;
}

// The motion sets a state plays here: its own count, bounded by the state machine's workspaces.
uint32_t StateMotionSetCount(const StateConstant& state, const MotionSetWorkspaces& motionSets)
{
    const uint32_t workspaces = motionSets.m_MotionSetCount > 0 ? static_cast<uint32_t>(motionSets.m_MotionSetCount) : 0;
    return state.m_BlendTreeConstantIndexCount < workspaces ? state.m_BlendTreeConstantIndexCount : workspaces;
}

// The owner fills every motion set's weight; without weights only motion set 0 counts.
float MotionSetWeight(const StateMachineInput& input, uint32_t motionSet)
{
    if (input.m_MotionSetWeights == nullptr)
        return motionSet == 0 ? 1.0f : 0.0f;
    return input.m_MotionSetWeights[motionSet];
}

int32_t FirstOrUpdateMessages(int32_t firstEval)
{
    return firstEval == 1 ? kStateEnterMessages : kStateUpdateMessages;
}
}

float EvaluateStateBlendTrees(const StateConstant& state, const StateMachineOutput& output,
                              const MotionSetWorkspaces& motionSets, const ValueArrayConstant* valueConstant,
                              const StateMachineInput& input, bool isCurrent)
{
    const AnimationPlayableHooks& hooks = GetAnimationPlayableHooks();
    bool mirror = state.m_Mirror;
    if (state.m_MirrorParamID != 0)
        ReadBoolParameter(valueConstant, input.m_Values, state.m_MirrorParamID, mirror);
    float cycleOffset = state.m_CycleOffset;
    if (state.m_CycleOffsetParamID != 0)
        ReadFloatParameter(valueConstant, input.m_Values, state.m_CycleOffsetParamID, cycleOffset);
    cycleOffset = cycleOffset < 0.0f ? 0.0f : (cycleOffset < 1.0f ? cycleOffset : 1.0f);

    const uint32_t count = StateMotionSetCount(state, motionSets);
    float duration = 0.0f;
    for (uint32_t i = 0; i < count; ++i)
    {
        const BlendTreeConstant* tree = GetStateBlendTree(state, i);
        AnimationPlayable* mixer = hooks.PlayableGetInput(GetMotionSetMixer(output, i), StatePort(isCurrent));
        const int32_t inputCount = hooks.PlayableGetInputCount(mixer);
        for (int32_t k = 0; k < inputCount; ++k)
            hooks.PlayableSetInputWeight(mixer, k, 0.0f);
        if (tree == nullptr)
            continue;

        BlendTreeValueContext& context = *motionSets.m_ValueContexts[i];
        context.m_Constant = valueConstant;
        context.m_Values = input.m_Values;
        BlendTreeOutput& treeOutput = *motionSets.m_Outputs[i];
        EvaluateBlendTree(*tree, context, treeOutput, *motionSets.m_BlendTreeWorkspaces[i], input.m_ClipTable);

        for (uint32_t e = 0; e < treeOutput.m_Capacity && treeOutput.m_Entries[e].m_ClipIndex != -1; ++e)
        {
            const BlendTreeOutputEntry& entry = treeOutput.m_Entries[e];
            hooks.PlayableSetInputWeight(mixer, entry.m_LeafIndex, entry.m_Weight);
            ClipPlayableStateParameters parameters;
            parameters.playbackSpeed = state.m_Speed * entry.m_TimeScale;
            parameters.mirror = mirror != (entry.m_Mirror != 0);
            parameters.cycleOffset = cycleOffset + entry.m_CycleOffset + MirrorCycleOffset(mirror);
            parameters.nameID = state.m_NameID;
            parameters.pathID = state.m_PathID;
            parameters.fullPathID = state.m_FullPathID;
            parameters.tagID = state.m_TagID;
            parameters.loop = state.m_Loop;
            AnimationPlayable* clipPlayable = hooks.PlayableGetInput(mixer, entry.m_LeafIndex);
            if (clipPlayable != nullptr)
                hooks.AnimationClipPlayableSetStateParameters(clipPlayable, parameters);
        }

        // A later motion set with a tree takes its weight's share of the timing from this one.
        float remaining = 1.0f;
        for (uint32_t k = count - 1; k > i; --k)
        {
            if (GetStateBlendTree(state, k) != nullptr)
                remaining = remaining - remaining * MotionSetWeight(input, k);
        }
        duration += treeOutput.m_Duration * MotionSetWeight(input, i) * remaining;
    }
    return duration;
}

void EvaluateState(const ValueArrayConstant* valueConstant, const StateConstant& state, const StateMachineInput& input,
                   StateMachineOutput& output, StateMachineMemory& memory, int32_t& codeSlot,
                   const MotionSetWorkspaces& motionSets, bool isCurrent, bool timeReset)
{
    const AnimationPlayableHooks& hooks = GetAnimationPlayableHooks();
    StateTimeFields fields = TimeFieldsOf(memory, isCurrent);

    float treeDuration = EvaluateStateBlendTrees(state, output, motionSets, valueConstant, input, isCurrent);
    if (treeDuration == 0.0f)
        treeDuration = 1.0f;

    float speedModifier = 1.0f;
    if (state.m_SpeedParamID != 0)
        ReadFloatParameter(valueConstant, input.m_Values, state.m_SpeedParamID, speedModifier);
    fields.speedModifier = speedModifier;

    const float speed = fabsf(state.m_Speed) * speedModifier * input.m_Speed;
    const float duration = speed == 0.0f ? std::numeric_limits<float>::infinity() : treeDuration / fabsf(speed);
    fields.duration = duration;
    const float delta = speed * input.m_DeltaTime / treeDuration;

    GotoStateRequest* request = input.m_GotoStateRequest;
    float previousTime = fields.previousTime;
    float time;
    if (request != nullptr && memory.m_ActiveGotoState && request->m_StateID == 0)
    {
        // A transition that started this frame hands over its start time.
        time = request->m_FixedTimeOffset / duration + request->m_NormalizedTimeOffset;
        previousTime = time - delta;
        memory.m_ActiveGotoState = false;
        request->m_FixedTimeOffset = 0.0f;
    }
    else if (request != nullptr && timeReset)
    {
        time = request->m_FixedTimeOffset / duration + memory.m_NextStatePreviousTime;
        previousTime = time - delta;
        request->m_FixedTimeOffset = 0.0f;
    }
    else
        time = previousTime + delta;

    const uint32_t count = StateMotionSetCount(state, motionSets);
    for (uint32_t i = 0; i < count; ++i)
    {
        AnimationPlayable* mixer = hooks.PlayableGetInput(GetMotionSetMixer(output, i), StatePort(isCurrent));
        const int32_t inputCount = hooks.PlayableGetInputCount(mixer);
        bool active = false;
        if (GetStateBlendTree(state, i) != nullptr && inputCount != 1)
        {
            for (int32_t j = 0; j < inputCount - 1; ++j)
            {
                const float weight = hooks.PlayableGetInputWeight(mixer, j);
                if (weight > 0.0f)
                    active = true;
                AnimationPlayable* clipPlayable = hooks.PlayableGetInput(mixer, j);
                Object* clip = hooks.AnimationClipPlayableGetClip(clipPlayable);
                if (clip == nullptr || !hooks.IsAnimationClip(clip))
                    continue;
                if ((hooks.AnimationClipPlayableGetMessageCode(clipPlayable) & kNoStateMessage) != 0 && weight > 0.0f)
                    hooks.AnimationClipPlayableSetMessageCode(clipPlayable, FirstOrUpdateMessages(input.m_FirstEval));
                const float length = hooks.GetMotionLength(clip);
                ClipPlayableTimeParameters parameters;
                parameters.time = length * time;
                parameters.previousTime = length * previousTime;
                parameters.normalizedTime = time;
                parameters.stateDuration = duration;
                parameters.stateSpeed = state.m_Speed;
                parameters.speedModifier = speedModifier;
                parameters.writeDefaults = state.m_WriteDefaultValues;
                parameters.ikOnFeet = state.m_IKOnFeet;
                parameters.stateMachineMemory = &memory;
                parameters.firstEvaluation = input.m_FirstEval;
                hooks.AnimationClipPlayableSetTimeParameters(clipPlayable, parameters);
            }
        }

        const int32_t keepValues = inputCount - 1;
        if (active || state.m_WriteDefaultValues)
        {
            hooks.PlayableSetInputWeight(mixer, keepValues, 0.0f);
            output.m_KeepValuesInputUsed = 0;
        }
        else
        {
            hooks.PlayableSetInputWeight(mixer, keepValues, 1.0f);
            if (AnimationPlayable* keepInput = hooks.PlayableGetInput(mixer, keepValues))
                hooks.AnimationPlayableSetCapture(keepInput);
            output.m_KeepValuesInputUsed = 1;
        }
        if ((codeSlot & kNoStateMessage) != 0)
            codeSlot = FirstOrUpdateMessages(input.m_FirstEval);
    }
    fields.previousTime = time;
}

void BindStateClips(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output,
                    const StateMachineMemory& memory, bool isCurrent)
{
    const AnimationPlayableHooks& hooks = GetAnimationPlayableHooks();
    output.m_ClipsBound = 1;
    const uint32_t stateIndex = isCurrent ? memory.m_CurrentStateIndex : memory.m_NextStateIndex;
    if (stateIndex >= constant.m_StateConstantCount)
        return;
    const StateConstant& state = *GetLinkedRecord(constant.m_StateConstantArray, stateIndex);
    for (uint32_t j = 0; j < memory.m_MotionSetCount; ++j)
    {
        const BlendTreeConstant* tree = GetStateBlendTree(state, j);
        if (tree == nullptr)
            continue;
        AnimationPlayable* mixer = hooks.PlayableGetInput(GetMotionSetMixer(output, j), StatePort(isCurrent));
        int32_t leaf = 0;
        for (uint32_t node = 0; node < tree->m_NodeCount; ++node)
        {
            const uint32_t clipID = GetLinkedRecord(tree->m_NodeArray, node)->m_ClipID;
            if (clipID == kNoClip)
                continue;
            Object* clip = input.m_ClipTable != nullptr ? input.m_ClipTable[clipID] : nullptr;
            if (clip == nullptr)
            {
                ++leaf;
                continue;
            }
            Object* bound = clip;
            if (input.m_ClipOverrides != nullptr && input.m_ClipOverrideCount != 0)
            {
                const int32_t clipInstanceID = hooks.GetInstanceID(clip);
                for (uint32_t k = 0; k < input.m_ClipOverrideCount; ++k)
                {
                    const ClipOverridePair& pair = input.m_ClipOverrides[k];
                    if (pair.m_ClipID != clipInstanceID)
                        continue;
                    if (pair.m_OverrideID != 0)
                    {
                        if (Object* replacement = hooks.InstanceIDToObject(pair.m_OverrideID))
                            bound = replacement;
                    }
                    break;
                }
            }
            if (AnimationPlayable* clipPlayable = hooks.PlayableGetInput(mixer, leaf))
                hooks.AnimationClipPlayableSetClip(clipPlayable, bound);
            ++leaf;
        }
        const int32_t inputCount = hooks.PlayableGetInputCount(mixer);
        for (int32_t k = leaf; k < inputCount - 1; ++k)
        {
            if (AnimationPlayable* clipPlayable = hooks.PlayableGetInput(mixer, k))
                hooks.AnimationClipPlayableSetClip(clipPlayable, nullptr);
        }
    }
}
