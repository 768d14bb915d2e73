#pragma once
// Which transition of a state machine fires in a frame and how it starts: conditions against the
// controller's parameters, the exit-time window, the order of the transition lists while another
// transition runs (interruption), the rule against transitions to the current state, the resolution
// of entry and exit selectors with their behaviour messages, and the consumption of triggers (shared
// by every state machine of the controller, so a consumed trigger stays true for those evaluated
// after the consumer in the same frame). A starting transition leaves its bookkeeping in the state
// machine memory and hands its start time to the next state through the layer's go-to request with
// state id 0. Called by EvaluateStateMachine; allocates nothing.

#include "Runtime/Animation/Runtime/Controller/StateMachine.h"

#include <cstdint>

// The transition lists of a state machine.
enum TransitionListKind : int32_t
{
    kAnyStateTransitions = 0,
    kCurrentStateTransitions = 1,
    kNextStateTransitions = 2,
};

// The normalized times of the list's state: now, and at the start of the frame.
struct TransitionTimeWindow
{
    const ValueArray* m_Values;
    float m_Now;
    float m_Before;
};

struct TransitionResult
{
    bool m_Fired;
    // How far the window passed the exit time, in the list's state's normalized time; 0 without exit
    // time.
    float m_Overshoot;
};

// A parameter that is missing, or a mode that does not suit its kind, fails.
bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant* constant, const ValueArray& values);
// Modes 1-4, 6 and 7; every other mode fails.
bool TestCondition(const ConditionConstant& condition, const ValueArrayConstant* constant, const ValueArray& values);
void TestTransition(const TransitionConstant& transition, const TransitionTimeWindow& window, TransitionResult& result,
                    const ValueArrayConstant* constant);
// Starts the first transition of the list that fires (sourceStateIndex -1 for the any-state list);
// false when none fires or the dispatcher became invalid while resolving its destination.
bool TestTransitionList(const OffsetPtr<TransitionConstant>* list, uint32_t count, const TransitionTimeWindow& window,
                        TransitionResult& result, const ValueArrayConstant* constant,
                        const StateMachineConstant& stateMachine, const StateMachineInput& input,
                        StateMachineOutput& output, StateMachineMemory& memory, const StateMachineWorkspace& workspace,
                        int32_t sourceStateIndex);
// True for no conditions.
bool TestSelectorTransitionConditions(const SelectorTransitionConstant& transition, const ValueArrayConstant* constant,
                                      const ValueArray& values);
// The state a destination leads to, through as many selectors as it names; 0 for none, for a
// selector that no transition leaves, for a cycle of selectors (after as many hops as there are
// selectors) and when the dispatcher becomes invalid.
uint32_t ResolveTransitionDestination(const StateMachineConstant& stateMachine, const ValueArrayConstant* constant,
                                      const ValueArray& values, uint32_t destination, const StateMachineInput& input,
                                      StateMachineMemory& memory, const StateMachineWorkspace& workspace);
// Flags every trigger that a mode-1 condition of the list tests.
void ConsumeTriggers(const OffsetPtr<ConditionConstant>* conditions, uint32_t count, const ValueArrayConstant* constant,
                     const StateMachineWorkspace& workspace);

int32_t GetInterruptionPassCount(int32_t source);
TransitionListKind GetInterruptionPassKind(int32_t source, int32_t pass);
// The pass that tests the running transition's own list (running kind 1 or 2); -1 for none.
int32_t GetInterruptionOrderLimit(int32_t source, int32_t runningKind);
// The current state for kind 1, the next for kind 2, -1 otherwise.
int32_t GetTransitionSourceStateIndex(TransitionListKind kind, const StateMachineMemory& memory);
// The current state's list for kind 1, the next state's for kind 2, the any-state list otherwise.
const OffsetPtr<TransitionConstant>* GetTransitionListOfKind(TransitionListKind kind, const StateMachineConstant& constant,
                                                             const StateMachineMemory& memory);
uint32_t GetTransitionListCountOfKind(TransitionListKind kind, const StateMachineConstant& constant,
                                      const StateMachineMemory& memory);

// Runs the interruption passes over the transition lists until one transition fires; true then,
// with its overshoot in overshoot. Returns through stopped when the dispatcher became invalid.
bool RunTransitionPasses(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output,
                         StateMachineMemory& memory, const StateMachineWorkspace& workspace, float startTime,
                         float scaledDelta, bool wasInTransition, float& overshoot, bool& stopped);
