#pragma once
// The seven script messages of state machine behaviours and their delivery: the method names and
// their signature checks in the script method table, and the sends that find the behaviours of one
// state (or nested state machine) in one layer through the controller's behaviour description and
// call them on the controller playable's instances. Sends call script code; state messages come from
// the Animator's pass on the main thread, state machine messages from inside the state machine step.

#include <cstdint>

struct AnimatorStateInfo;
struct BehaviourMessageSender;

// The message ids (bits) the sends take.
enum StateMachineBehaviourMessage : int32_t
{
    kStateEnterMessage = 1,
    kStateExitMessage = 2,
    kStateUpdateMessage = 4,
    kStateMoveMessage = 8,
    kStateIKMessage = 16,
    kStateMachineEnterMessage = 32,
    kStateMachineExitMessage = 64,
};

// Names script method table entries 22-28 with their checks; the Animator class's initialisation
// calls it before any script cache is built.
void RegisterStateMachineBehaviourMessages();

// True when at least one behaviour method returned without an exception. A key absent from the
// description sends nothing; an id other than the seven warns once per behaviour reached.
bool SendStateMessage(BehaviourMessageSender& sender, const AnimatorStateInfo& info, int32_t layerIndex,
                      int32_t messageID);
bool SendStateMachineMessage(BehaviourMessageSender& sender, uint32_t stateMachinePathID, int32_t layerIndex,
                             int32_t messageID);
