#pragma once
// What one animator playing a controller owns beside the shared ControllerConstant:
//   - ControllerEvalMemory: the state between frames (one StateMachineMemory per state machine, the
//     layer weights, the parameter and animated values, two flags). It is a blob record: it may be
//     piecewise (made here) or one contiguous image (the compact form, ControllerMemoryTransfer.h),
//     and it is what is saved, recorded and restored;
//   - ControllerEvalWorkspace: scratch of one evaluation, made once so that evaluation allocates
//     nothing (per state machine a workspace and an output record, StateMachineWorkspace.h and
//     StateMachine.h; the consumed-trigger flags; the motion-set weights);
//   - ControllerEvalInput: what the owner feeds in (a speed and one go-to request per layer).
// The owner makes them when it binds a controller (input, memory, workspace), releases each through
// the RuntimeAllocator that made it (always the last argument), and keeps the constant alive longer.
// Every new array is zero-filled; records with links are aligned for their links, the other
// records and arrays at 4, the trigger flags at 1. One animator's records are used by one thread at
// a time.

#include "Runtime/Serialize/OffsetPtr.h"

#include <cstdint>

class RuntimeAllocator;
struct ControllerConstant;
struct StateMachineConstant;
struct StateMachineWorkspace;
struct StateMachineOutput;
struct ValueArray;

// The state of one state machine. Stored form "StateMachineMemory" (ControllerMemoryTransfer.cpp):
// the fields below by their names, m_MotionSetCount as the count of m_MotionSetAutoWeightArray.
struct StateMachineMemory
{
    uint32_t m_MotionSetCount = 0;
    OffsetPtr<float> m_MotionSetAutoWeightArray;
    uint32_t m_CurrentStateIndex = 0;
    uint32_t m_NextStateIndex = 0;
    // The state the last completed transition left.
    uint32_t m_ExitStateIndex = 0;
    // In its list; -1 for none and for a go-to cross-fade.
    int32_t m_TransitionIndex = -1;
    // The state whose list holds the running transition; -1 for the any-state list.
    int32_t m_TransitionSourceStateIndex = -1;
    // 1 a transition, with 2 for each entry and 4 for each exit selector it passed.
    uint32_t m_TransitionType = 1;
    // Normalized times as of the last evaluation; durations in seconds (+infinity at speed 0).
    float m_CurrentStatePreviousTime = 0.0f;
    float m_NextStatePreviousTime = 0.0f;
    float m_CurrentStateDuration = 0.0f;
    float m_NextStateDuration = 0.0f;
    float m_ExitStateDuration = 0.0f;
    float m_CurrentStateSpeedModifier = 0.0f;
    float m_NextStateSpeedModifier = 0.0f;
    float m_ExitStateSpeedModifier = 0.0f;
    float m_TransitionStartTime = 0.0f;
    // Progress 0 to 1.
    float m_TransitionTime = 0.0f;
    // Normalized, or seconds for a fixed transition.
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    bool m_InInterruptedTransition = false;
    bool m_InTransition = false;
    // A go-to cross-fade: no transition is tested while it runs.
    bool m_InDynamicTransition = false;
    // A go-to request is pending, or a starting transition hands the next state its start time.
    bool m_ActiveGotoState = false;
    bool m_FixedTransition = false;
    // The ports rotate at the start of the next evaluation.
    bool m_CleanAfterTransition = false;
    // Set by the owner: clips are bound again.
    bool m_ResetPlayableGraph = false;

    static const char* GetTypeName() { return "StateMachineMemory"; }
    // The weight count, eighteen words and the seven flags padded to a word.
    static constexpr uint32_t kMinimumStoredSize = 4 + 18 * 4 + 8;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Stored form "ControllerEvalMemory": `m_StateMachineMemory` ("vector" of "OffsetPtr" to
// "StateMachineMemory"), `m_LayerWeights` ("vector" of "float"), `m_Values` ("OffsetPtr" to
// "ValueArray"), `m_FirstEval` ("int"), `m_InPlayback` ("bool").
struct ControllerEvalMemory
{
    uint32_t m_StateMachineCount = 0;
    OffsetPtr<OffsetPtr<StateMachineMemory>> m_StateMachineMemory;
    uint32_t m_LayerCount = 0;
    OffsetPtr<float> m_LayerWeights;
    OffsetPtr<ValueArray> m_Values;
    // Handed unchanged to every state machine evaluation; 1 marks the first.
    int32_t m_FirstEval = 0;
    // Restored from a recorded frame.
    bool m_InPlayback = false;

    static const char* GetTypeName() { return "ControllerEvalMemory"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ControllerEvalWorkspace
{
    StateMachineWorkspace** m_StateMachineWorkspaces;
    StateMachineOutput** m_StateMachineOutputs;
    // One per bool or trigger value, indexed by the value's m_Index; null when there are none. The
    // owner clears them before and resets the flagged values after an evaluation.
    uint8_t* m_ConsumedTriggerFlags;
    uint32_t m_StateMachineCount;
    // As many as the largest motion-set count of the state machines (null for none): the weights of
    // the state machine being evaluated, filled by the owner from its layers.
    float* m_MotionSetWeights;
};

// One per layer. A request is posted by filling it and setting m_ActiveGotoState of the memory of
// the state machine the layer drives; the evaluation consumes it.
struct GotoStateRequest
{
    // Matched against each state's full path, path and name identifiers.
    uint32_t m_StateID;
    // Normalized; 0 when m_UseFixedTime.
    float m_NormalizedTimeOffset;
    float m_TransitionDuration;
    float m_TransitionTime;
    // Seconds; 0 unless m_UseFixedTime.
    float m_FixedTimeOffset;
    bool m_UseFixedTime;
};

struct ControllerEvalInput
{
    // Multiplies every state machine's delta time.
    float m_Speed;
    // The constant's layer count of them; null without layers.
    GotoStateRequest* m_GotoStateRequests;
};

// Null when the allocator has no block (nothing is kept then).
ControllerEvalMemory* CreateControllerEvalMemory(const ControllerConstant& constant, RuntimeAllocator& allocator);
// A memory made piecewise (not the compact form); null does nothing.
void DestroyControllerEvalMemory(ControllerEvalMemory* memory, RuntimeAllocator& allocator);

// The state machine's motion-set count with all weights 0, its default state current.
StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, RuntimeAllocator& allocator);
void DestroyStateMachineMemory(StateMachineMemory* memory, RuntimeAllocator& allocator);

// Per state machine its workspace and output sized for its largest blend tree.
ControllerEvalWorkspace* CreateControllerEvalWorkspace(const ControllerConstant& constant, RuntimeAllocator& allocator);
void DestroyControllerEvalWorkspace(ControllerEvalWorkspace* workspace, RuntimeAllocator& allocator);

// Speed 1, every request zero.
ControllerEvalInput* CreateControllerEvalInput(const ControllerConstant& constant, RuntimeAllocator& allocator);
void DestroyControllerEvalInput(ControllerEvalInput* input, RuntimeAllocator& allocator);

// The largest node count of the state machine's blend trees over its states and motion sets; 0
// when it has none.
uint32_t GetStateMachineLargestBlendTree(const StateMachineConstant& constant);

// Entry index of the memory's state machines; null for a null entry.
StateMachineMemory* GetStateMachineMemory(const ControllerEvalMemory& memory, uint32_t index);
