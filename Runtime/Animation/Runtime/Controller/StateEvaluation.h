#pragma once
// Evaluating one state of a state machine, the current or the next: its blend trees become the
// weights of its state mixers, its duration comes from the leaves and its speed, its normalized time
// advances (or starts from a go-to request or a starting transition), and every weighted clip
// playable gets the times, speeds, mirror, cycle offset and identifiers its clip evaluation needs.
// Binding clips to the clip playables is the rarer BindStateClips, run when a state becomes active on
// a mixer. Called by EvaluateStateMachine; allocates nothing.
//
// Parameters are read by identifier through the controller's value constant: an identifier of 0 or
// one that is not a parameter of the right kind keeps the state's own value.

#include "Runtime/Animation/Runtime/Controller/StateMachine.h"

#include <cstdint>

struct MotionSetWorkspaces;

// The state's new time is written to the memory's current or next fields; codeSlot is the output's
// current or next message code. timeReset starts the state from a go-to that started this frame.
void EvaluateState(const ValueArrayConstant* valueConstant, const StateConstant& state, const StateMachineInput& input,
                   StateMachineOutput& output, StateMachineMemory& memory, int32_t& codeSlot,
                   const MotionSetWorkspaces& motionSets, bool isCurrent, bool timeReset);

// The state's duration at speed 1 in seconds: each motion set's tree duration × its weight × what the
// later motion sets with trees leave of it.
float EvaluateStateBlendTrees(const StateConstant& state, const StateMachineOutput& output,
                              const MotionSetWorkspaces& motionSets, const ValueArrayConstant* valueConstant,
                              const StateMachineInput& input, bool isCurrent);

// Binds the clips (or their overrides) of the current or next state's leaves to the clip playables
// of its mixers and clears the clips of the inputs past them, the keep-values input aside.
void BindStateClips(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output,
                    const StateMachineMemory& memory, bool isCurrent);

inline float MirrorCycleOffset(bool mirror)
{
    return mirror ? 0.5f : 0.0f;
}
