#pragma once
// One frame of one state machine: it honours a pending go-to request, starts at most one transition
// (Transitions.h), advances the current state and, during a transition, the next one (StateEvaluation.h),
// drives the transition's progress and completes it, and writes the weights, clips and behaviour
// message codes of the playables the controller playable built for it. The controller playable
// evaluates every state machine once per frame in the constant's order.
//
// Playable set: per motion set one motion-set mixer with three inputs, 0 the current state's mixer,
// 1 the next state's, 2 the parked playable (the frozen pose, or the interrupted state's mixer while
// an interruption runs). A state mixer's inputs but the last are clip playables, input k playing the
// state's k-th leaf; the last is the keep-values input. Ports 0 to 2 are read without checking the
// input count; a null port counts as an inactive mixer.
//
// Nothing here allocates; the effects are in the memory, the output and the playables, reached
// through the installed AnimationPlayableHooks. One state machine memory, output and workspace per
// thread; the constant is shared.

#include "Runtime/Animation/Runtime/Controller/BlendTree.h"

#include <cstdint>

class AnimationPlayable;
class StateMachineBehaviourDispatcher;
struct GotoStateRequest;
struct StateMachineMemory;
struct StateMachineWorkspace;
struct TransitionConstant;

struct StateMachinePlayableSet
{
    uint32_t m_MotionSetCount;
    // One motion-set mixer per motion set.
    AnimationPlayable* const* m_MotionSetMixers;
};

// An entry of the animator's override list: the clip of instance id m_ClipID plays as m_OverrideID.
struct ClipOverridePair
{
    int32_t m_ClipID;
    int32_t m_OverrideID;
};

// Filled by the caller for each state machine.
struct StateMachineInput
{
    float m_DeltaTime;
    // May be null; searched in order, first match wins.
    const ClipOverridePair* m_ClipOverrides;
    uint32_t m_ClipOverrideCount;
    ControllerClipTable m_ClipTable;
    // The animator's speed (ControllerEvalInput).
    float m_Speed;
    ValueArray* m_Values;
    // Per motion set its timing weight (motion set 0 is 1).
    const float* m_MotionSetWeights;
    // The request of the layer that owns the state machine.
    GotoStateRequest* m_GotoStateRequest;
    // 1 on the first evaluation.
    int32_t m_FirstEval;
    // Null ends the evaluation after the go-to step.
    StateMachineBehaviourDispatcher* m_Dispatcher;
    int32_t m_LayerIndex;
};

struct StateMachineOutput
{
    // ORed with the next state's IK flag while a transition runs; never cleared here.
    uint8_t m_IKOnFeet;
    int32_t m_CurrentMessageCode;
    int32_t m_NextMessageCode;
    // Set by the caller before each evaluation.
    const StateMachinePlayableSet* m_PlayableSet;
    // The last evaluated state gave its keep-values input the weight 1.
    uint8_t m_KeepValuesInputUsed;
    // A transition or go-to started this frame while another ran.
    uint8_t m_InterruptionStarted;
    uint8_t m_ClipsBound;
};

void EvaluateStateMachine(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output,
                          StateMachineMemory& memory, const StateMachineWorkspace& workspace);

// True when the input has a dispatcher that is no longer valid: the remaining state machines are
// not evaluated.
bool IsStateMachineEvaluationStopped(const StateMachineInput& input);
// The first state whose full path, path or name identifier is id; -1 for none.
int32_t FindStateIndex(const StateMachineConstant& constant, uint32_t id);
// The running transition's constant; null for none and for a go-to cross-fade.
const TransitionConstant* GetActiveTransitionConstant(const StateMachineConstant& constant, const StateMachineMemory& memory);
bool IsAnyStateTransitionActive(const StateMachineMemory& memory);
// Inputs with a weight other than 0 of the current (port 0) or next (port 1) mixer of the motion
// set; 1 for the current side of an interrupted transition; 0 without a mixer.
uint32_t CountActiveMixerInputs(const StateMachineOutput& output, const StateMachineMemory& memory, uint32_t motionSet,
                                bool isCurrent);
// Sets code on every weighted input of the state mixer on port 0 (current) or 1 (next) of each motion
// set, 128 on the others; stops at the first motion-set mixer without that port.
void SetStateMessages(int32_t code, const StateMachineMemory& memory, const StateMachineOutput& output, bool isCurrent);
// The port rotation after a completed transition.
void CleanAfterTransition(const StateMachineInput& input, const StateMachineOutput& output, StateMachineMemory& memory);

// Motion-set mixer i of the output's playable set; null past the set.
AnimationPlayable* GetMotionSetMixer(const StateMachineOutput& output, uint32_t motionSet);
