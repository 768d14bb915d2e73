#pragma once
// What the state machines ask of the playables, clips, behaviour dispatcher and object model that lie
// above this library: one table of functions that the Animator installs at start-up. Playables,
// clips and dispatchers are opaque here; the table's functions know them.
//
// Until a table is installed, and for every slot a table leaves null, the inert answers stand: no
// inputs (weights read -1), no clip, message code 128, an invalid dispatcher, clips without length
// or muscle clip, instance ids 0 resolving to nothing. The table is installed before any evaluation
// and read without locks from every evaluation thread afterwards; the functions must be safe to call
// from those threads for the playables of different animators at once.

#include <cstdint>

class AnimationPlayable;
class Object;
class StateMachineBehaviourDispatcher;
struct ClipMuscleConstant;
struct StateMachineMemory;

// Behaviour message codes: a bit set of messages, 128 for none yet.
enum StateMachineMessage : int32_t
{
    kOnStateEnter = 1,
    kOnStateExit = 2,
    kOnStateUpdate = 4,
    kOnStateMove = 8,
    kOnStateIK = 16,
    kOnStateMachineEnter = 32,
    kOnStateMachineExit = 64,
    kNoStateMessage = 128,
    // Enter, move, IK.
    kStateEnterMessages = 25,
    // Exit, move, IK.
    kStateExitMessages = 26,
    // Update, move, IK.
    kStateUpdateMessages = 28,
};

// What a blend-tree leaf tells its clip playable about the state that plays it.
struct ClipPlayableStateParameters
{
    // The state's speed × the leaf's time scale.
    float playbackSpeed;
    // The state's mirror flag XOR the leaf's.
    bool mirror;
    // The state's clamped cycle offset + the leaf's, + 0.5 when the state is mirrored.
    float cycleOffset;
    uint32_t nameID;
    uint32_t pathID;
    uint32_t fullPathID;
    uint32_t tagID;
    bool loop;
};

// The state's times as a weighted clip playable of it evaluates them this frame.
struct ClipPlayableTimeParameters
{
    // Seconds: the clip's motion length × the normalized times.
    float time;
    float previousTime;
    float normalizedTime;
    // Seconds.
    float stateDuration;
    float stateSpeed;
    float speedModifier;
    bool writeDefaults;
    bool ikOnFeet;
    StateMachineMemory* stateMachineMemory;
    int32_t firstEvaluation;
};

struct AnimationPlayableHooks
{
    // Ignored for a port at or past the input count or a negative weight.
    void (*PlayableSetInputWeight)(AnimationPlayable* playable, int32_t port, float weight);
    // -1 for a port at or past the input count.
    float (*PlayableGetInputWeight)(AnimationPlayable* playable, int32_t port);
    int32_t (*PlayableGetInputCount)(AnimationPlayable* playable);
    // The playable connected to the input; null when none or past the count.
    AnimationPlayable* (*PlayableGetInput)(AnimationPlayable* playable, int32_t port);
    // Connects source to the target's input port, then clears both playables' binding state.
    void (*AnimationPlayableConnect)(AnimationPlayable* source, AnimationPlayable* target, int32_t sourceOutputPort,
                                     int32_t targetInputPort);
    // Clears the input (and the peer's output), then the playable's binding state.
    void (*AnimationPlayableDisconnectInput)(AnimationPlayable* playable, int32_t port);
    // Sets the playable's capture flag: it takes the current output this frame.
    void (*AnimationPlayableSetCapture)(AnimationPlayable* playable);
    // Stores the clip (or null) and sets the playable's duration to its length.
    void (*AnimationClipPlayableSetClip)(AnimationPlayable* playable, Object* clip);
    // Null for a playable that is not a clip playable.
    Object* (*AnimationClipPlayableGetClip)(AnimationPlayable* playable);
    int32_t (*AnimationClipPlayableGetMessageCode)(AnimationPlayable* playable);
    void (*AnimationClipPlayableSetMessageCode)(AnimationPlayable* playable, int32_t code);
    void (*AnimationClipPlayableSetStateParameters)(AnimationPlayable* playable, const ClipPlayableStateParameters& parameters);
    void (*AnimationClipPlayableSetTimeParameters)(AnimationPlayable* playable, const ClipPlayableTimeParameters& parameters);
    // False makes the state machine stop at once.
    bool (*IsDispatcherValid)(StateMachineBehaviourDispatcher* dispatcher);
    // True when behaviours listen to the state machine messages.
    bool (*IsDispatcherListening)(StateMachineBehaviourDispatcher* dispatcher);
    void (*DispatchStateMachineMessage)(StateMachineBehaviourDispatcher* dispatcher, uint32_t fullPathID,
                                        int32_t layerIndex, int32_t messageID);
    // The clip's muscle clip when its runtime clip was built and is valid, else null.
    const ClipMuscleConstant* (*GetMuscleClipIfValid)(Object* clip);
    // Stop time minus start time of the clip's muscle clip, 0 without one.
    float (*GetMotionLength)(Object* clip);
    // The object belongs to the AnimationClip class.
    bool (*IsAnimationClip)(Object* object);
    int32_t (*GetInstanceID)(Object* object);
    // The loaded object of the id, else the one its file holds when that file is loaded; null for
    // ids below 1 and objects that cannot be had.
    Object* (*InstanceIDToObject)(int32_t instanceID);
};

// Copies the table, taking the inert answer for every null slot; null restores the inert table.
void SetAnimationPlayableHooks(const AnimationPlayableHooks* hooks);
// Every slot set.
const AnimationPlayableHooks& GetAnimationPlayableHooks();
