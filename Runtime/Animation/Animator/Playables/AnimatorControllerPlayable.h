#pragma once
// The animation playable that runs a RuntimeAnimatorController: it binds one controller, owns the
// per-instance records of its constant (the go-to requests, the state between frames and the
// evaluation scratch of ControllerMemory.h), builds beneath itself the fixed sub-graph through which
// the state machines play their motions (a layer mixer, per layer a motion-set mixer over two state
// mixers and a pose, each state mixer over the state machine's clip playables and a pose), steps the
// state machines once per frame and answers the parameter, layer and state calls of scripts and the
// Animator.
//
// Everything per instance comes from the playable's own allocator, so the frame step allocates
// nothing. Binding, rebinding, the sub-graph, parameters, queries and go-to requests run on the main
// thread; the state machine step and the evaluation touch only this playable's records, its
// sub-graph and the read-only constant, and may run on a worker when CanRunOnWorkerThread says so.

#include "Runtime/Animation/Animator/Playables/AnimationPlayable.h"
#include "Runtime/Animation/Animator/Controllers/RuntimeAnimatorController.h"

#include <cstdint>
#include <string>
#include <vector>

class AnimatorControllerParameter;
class AnimatorControllerPlayable;
class RuntimeAnimatorController;
struct StateMachineBehaviourVectorDescription;
struct ControllerConstant;
struct ControllerEvalInput;
struct ControllerEvalMemory;
struct ControllerEvalWorkspace;
struct StateMachineMemory;

// Result codes of the parameter calls; the Animator ORs them over its controller playables.
enum ParameterResult : int32_t
{
    kParameterSucceeded = 1,
    kParameterTypeMismatch = 2,
    kParameterDoesNotExist = 4,
    kParameterNotInitialized = 8,
    kParameterIsControlledByCurve = 16,
    kParameterNoControllerPlayable = 64,
};

// Which state of a layer a state query reads.
enum AnimatorStateSlot : int32_t
{
    kCurrentAnimatorState = 0,
    kNextAnimatorState = 1,
    kInterruptedAnimatorState = 2,
};

// What scripts read of a state: nine words, no pointers.
struct AnimatorStateInfo
{
    uint32_t m_NameID;
    uint32_t m_PathID;
    uint32_t m_FullPathID;
    float m_NormalizedTime;
    float m_Length;
    float m_Speed;
    float m_SpeedMultiplier;
    uint32_t m_TagID;
    int32_t m_Loop;
};
static_assert(sizeof(AnimatorStateInfo) == 9 * 4, "scripts read nine words");

// What scripts read of a running transition: six words, the fifth used as a byte.
struct AnimatorTransitionInfo
{
    uint32_t m_FullPathID;
    uint32_t m_UserID;
    uint32_t m_ID;
    float m_NormalizedTime;
    int32_t m_AnyState;
    uint32_t m_TransitionType;
};
static_assert(sizeof(AnimatorTransitionInfo) == 6 * 4, "scripts read six words");

// One clip a layer plays, with the weight it plays at.
struct AnimatorClipInfo
{
    int32_t m_ClipInstanceID;
    float m_Weight;
};
static_assert(sizeof(AnimatorClipInfo) == 2 * 4, "scripts read two words");

// What the behaviour message sender asks of the playable it runs for.
class BehaviourHost
{
public:
    virtual bool IsInitialized() const = 0;
    virtual bool HasBehaviours() const = 0;
    virtual const dynamic_array<int32_t>& GetBehaviourInstances() const = 0;
    virtual const StateMachineBehaviourVectorDescription* GetBehaviourDescription() const = 0;

protected:
    ~BehaviourHost() = default;
};

// What the state machines hold as their opaque behaviour dispatcher: the Animator owning the
// behaviours (null until they are made), the playable, and the host through which a send asks it.
struct BehaviourMessageSender
{
    Object* animator;
    AnimatorControllerPlayable* playable;
    BehaviourHost* host;
};

class AnimatorControllerPlayable : public AnimationPlayable, public BehaviourHost
{
public:
    // Unbound: no controller, no records, no sub-graph; inputs and weights locked.
    AnimatorControllerPlayable();
    ~AnimatorControllerPlayable() override;

    bool CanRunOnWorkerThread() const override { return m_IsMultiThreaded; }
    // The frame step: rebinds a changed constant, then steps the state machines by the frame's time
    // unless the state is frozen, and hands the flags it raised to the animation root above.
    void PrepareFrame(const FrameInfo& info) override;
    // Only stores the state: the sub-graph's play states are the state machines'.
    void SetPlayState(int32_t state) override { m_PlayState = state; }
    ScriptingClassPtr GetScriptClass() const override;
    bool IsOfScriptClass(ScriptingClassPtr klass) const override;
    // Unbinds first when evaluation memory was allocated.
    void OnDestroy() override;
    // The inputs' evaluation, then the curve-driven parameters from the evaluated values.
    void Evaluate(const EvaluationConstant& constant, const EvaluationInput& input, EvaluationOutput& output) override;
    const char* GetTypeName() const override { return "AnimatorControllerPlayable"; }
    // Every clip of the controller, null for an id that resolves to nothing.
    void CollectAnimationClips(dynamic_array<Object*>& clips) override;
    // As every playable's, but the sub-graph is not walked while none of the controller's clips has
    // an event: only those clips play in it, so no range could come of the walk.
    void CollectAnimationEvents(float weight, dynamic_array<AnimationEventRange>& events) override;
    // False when CollectAnimationEvents can report nothing: the sub-graph is skipped and nothing
    // else is connected.
    bool MayReportAnimationEvents() const { return GetInputCount() > 1 || SubGraphMayReportEvents(); }
    // Prepares each layer with the layer mixer's memory of that layer and its body mask.
    void PrepareEvaluation(const EvaluationConstant& constant, EvaluationMemory* memory) override;
    // This playable, then its inputs'.
    void CollectControllerPlayables(dynamic_array<Playable*>& playables) override;
    // Rebinds when the controller's constant changed, then forwards.
    void DeallocateEvaluationMemory() override;
    Object* GetSourceAsset() const override;
    // Makes this binding's behaviour instances once (shared classes by reference, the others cloned
    // and hidden); forwards to the inputs when there are none.
    bool CreateStateMachineBehaviours(Object* animator) override;
    // Destroys the cloned instances and empties the list.
    void ReleaseStateMachineBehaviours() override;
    // Frees the motion-set table, then the node.
    void DestroyWithAllocator(RuntimeAllocator& allocator) override;

    // Binding. Binding the bound controller again does nothing; null frees everything and removes
    // every input.
    void SetAnimatorController(RuntimeAnimatorController* controller);
    // The bound controller; null once it is destroyed, even before the next step unbinds it.
    RuntimeAnimatorController* GetAnimatorController() const { return ControllerLost() ? nullptr : m_AnimatorController; }
    // A new controller pointer whose constant is the same: only the sub-graph is built again.
    void ReplaceAnimatorController(RuntimeAnimatorController* controller);
    // Frees and recreates everything built from the constant; parameters return to their defaults.
    // Asked for while the state machines step (a behaviour binding another controller or none), it
    // waits for the step to end, which stops at once: the step still reads the records.
    void Rebind();
    // The Animator's call after each of its updates.
    void AfterUpdate();

    // The state machine step by deltaTime (the Animator calls it directly with its own time).
    void StepStateMachines(float deltaTime);

    // Writes the instance state as one block of the allocator; false when nothing was done.
    bool CopyInstanceStateToBlock(RuntimeAllocator& allocator);
    // The source written as one block into the current block when it fits, else into a new block of
    // the allocator; the installed state is frozen. False when no block could be had.
    bool InstallInstanceState(const ControllerEvalMemory& source, RuntimeAllocator& allocator);
    // Frozen, the state machines keep the states a playback installed; nothing without an
    // instance state.
    void SetInPlayback(bool inPlayback);
    const ControllerEvalMemory* GetInstanceState() const { return m_InstanceState; }
    uint32_t GetInstanceStateBlockSize() const { return m_InstanceStateBlockSize; }
    ControllerEvalInput* GetRequests() const { return m_Requests; }
    ControllerEvalWorkspace* GetScratch() const { return m_Scratch; }
    const ControllerConstant* GetControllerConstant() const { return m_ControllerConstant; }
    // The motion-set mixer playing motion set m of state machine s; null past either count.
    AnimationPlayable* GetMotionSetPlayable(uint32_t stateMachine, uint32_t motionSet) const;

    // Parameters by id: one ParameterResult each; getters write 0 on failure.
    int32_t GetFloat(uint32_t id, float& value) const;
    int32_t SetFloat(uint32_t id, const float& value);
    int32_t GetInteger(uint32_t id, int32_t& value) const;
    int32_t SetInteger(uint32_t id, const int32_t& value);
    int32_t GetBool(uint32_t id, uint8_t& value) const;
    int32_t SetBool(uint32_t id, const uint8_t& value);
    int32_t ResetTrigger(uint32_t id);
    int32_t SetTrigger(uint32_t id);
    int32_t IsParameterControlledByCurve(uint32_t id) const;
    // One record per parameter in table order; empty when not initialised.
    std::vector<AnimatorControllerParameter> GetParameters() const;

    // BehaviourHost.
    // False from the moment a rebind is asked for during the step (it runs when the step ends).
    // False as soon as the controller is destroyed: the records were built from its constant.
    bool IsInitialized() const override { return HasInstanceState() && !ControllerLost(); }
    bool HasBehaviours() const override { return !m_BehaviourInstances.empty(); }
    const dynamic_array<int32_t>& GetBehaviourInstances() const override { return m_BehaviourInstances; }
    const StateMachineBehaviourVectorDescription* GetBehaviourDescription() const override;
    BehaviourMessageSender& GetMessageSender() { return m_MessageSender; }

    // The first instance, in list order, of the class or a class derived from it; null for none.
    Object* GetBehaviour(ScriptingClassPtr klass) const;
    // All of them, in list order.
    dynamic_array<int32_t> GetBehaviours(ScriptingClassPtr klass) const;

    // Layers. Every call taking a layer index checks it first and answers its neutral value.
    int32_t GetLayerCount() const;
    // False without a warning when not initialised; "Invalid Layer Index '%d'" when out of range.
    bool ValidateLayerIndex(int32_t layer) const;
    std::string GetLayerName(int32_t layer) const;
    // The name cut at 127 characters; -1 for none.
    int32_t GetLayerIndex(const char* name) const;
    // A bad index answers 1 for layer 0 and 0 for any other.
    float GetLayerWeight(int32_t layer) const;
    void SetLayerWeight(int32_t layer, float weight);
    bool IsInTransition(int32_t layer) const;
    bool HasState(int32_t layer, uint32_t stateID) const;
    // False (the record untouched) when the slot holds no state.
    bool GetAnimatorStateInfo(int32_t layer, AnimatorStateSlot slot, AnimatorStateInfo& info) const;
    // False (the record untouched) outside a transition.
    bool GetAnimatorTransitionInfo(int32_t layer, AnimatorTransitionInfo& info) const;
    // The weighted clip inputs of the current (or next) state's mixer of the layer.
    int32_t GetAnimatorClipInfoCount(int32_t layer, bool current) const;
    // Appends one record per weighted clip input, its weight the state's share times the input's;
    // a clip destroyed since keeps its record under its old id.
    bool GetAnimatorClipInfo(int32_t layer, bool current, dynamic_array<AnimatorClipInfo>& clips) const;
    // The first main layer whose state machine has the state.
    bool FindStateInAllLayers(uint32_t stateID, int32_t& layer, int32_t& stateIndex) const;
    // The controller's text for an id; empty without a controller.
    std::string ResolveHash(uint32_t id) const;

    // State changes: a request the next step of the layer's state machine consumes. Layer -1 finds the
    // state in the main layers; a time below the lowest float keeps a state that already plays.
    bool GotoState(int32_t layer, uint32_t stateID, float time, float transitionDuration, float transitionOffset,
                   bool fixedTime);
    bool Play(uint32_t stateID, int32_t layer, float normalizedTime);
    bool CrossFade(uint32_t stateID, float transitionDuration, int32_t layer, float normalizedTime);
    bool PlayInFixedTime(uint32_t stateID, int32_t layer, float fixedTime);
    bool CrossFadeInFixedTime(uint32_t stateID, float transitionDuration, int32_t layer, float fixedTime);

private:
    struct MotionSetPlayables
    {
        AnimationPlayable** playables;
        uint32_t count;
    };

    bool HasInstanceState() const { return m_InstanceState != nullptr && !m_RebindPending; }
    void FreeInstanceRecords();
    void FreeInstanceState();
    void FreeMotionSetPlayables();
    void RebuildSubGraph();
    void PassFlagsUp();
    void StepEveryStateMachine(float deltaTime);
    void RefreshClipTable();
    // False only when the clip table is current and none of the table's clips has an event.
    bool SubGraphMayReportEvents() const;
    // The bound controller was destroyed since it was last seen. One load while no controller is
    // destroyed; the id is looked up only after one was.
    bool ControllerLost() const
    {
        return m_AnimatorController != nullptr &&
               RuntimeAnimatorController::GetDestroyedCount() != m_ControllerDestroyedCount &&
               FindPlayableSourceObject(m_AnimatorControllerID) != static_cast<Object*>(m_AnimatorController);
    }
    // Unbinds a destroyed controller as binding none would; else notes that it is still there.
    void DropLostController();
    void KeepControllerID();
    StateMachineMemory* LayerStateMachineMemory(int32_t layer) const;
    // The layer's motion-set mixer and the state mixer of the current or next state; false when
    // either is missing or the state mixer has no clip input.
    bool LayerStateMixer(int32_t layer, bool current, Playable*& motionSet, Playable*& stateMixer) const;
    // The shared look-up of the parameter calls: the slot's address or null with the code.
    int32_t FindParameter(uint32_t id, uint32_t typeMask, bool isSetter, void*& slot) const;
    // The value of a found parameter (0 on failure), and its store.
    template<class T>
    int32_t ReadParameter(uint32_t id, uint32_t typeMask, T& value) const;
    template<class T>
    int32_t WriteParameter(uint32_t id, uint32_t typeMask, const T& value);

    // Not owned; null when unbound. Read only while its id still finds it (ControllerLost).
    RuntimeAnimatorController* m_AnimatorController;
    int32_t m_AnimatorControllerID;
    // The destroyed-controller count when the controller was last found.
    uint32_t m_ControllerDestroyedCount;
    // The constant the records below were built from; it lives in the controller's arena.
    const ControllerConstant* m_ControllerConstant;
    ControllerEvalInput* m_Requests;
    ControllerEvalMemory* m_InstanceState;
    ControllerEvalWorkspace* m_Scratch;
    // 0 while the instance state is piecewise; else the size of the one block it occupies.
    uint32_t m_InstanceStateBlockSize;
    // The allocator the block came from.
    RuntimeAllocator* m_InstanceStateBlockAllocator;
    // The controller's clips as objects, indexed as the constant's clip indices, looked up from their
    // ids once per step (RefreshClipTable): a clip destroyed since is null there, never a freed object.
    Object** m_ClipTable;
    int32_t* m_ClipTableIDs;
    uint32_t m_ClipTableCount;
    // The destroyed-clip count at the last lookup, and whether it found every clip.
    uint32_t m_ClipTableDestroyedCount;
    bool m_ClipTableComplete;
    dynamic_array<int32_t> m_BehaviourInstances;
    BehaviourMessageSender m_MessageSender;
    // One entry per state machine; the mixers belong to the sub-graph.
    MotionSetPlayables* m_MotionSetPlayables;
    uint32_t m_MotionSetPlayablesCount;
    bool m_IsMultiThreaded;
    // The state machines are stepping; a rebind asked for meanwhile waits for the step's end.
    bool m_Stepping;
    bool m_RebindPending;
};

// The managed creation call: the playable from the director's label, bound to the controller (none
// for null).
AnimatorControllerPlayable* CreateAnimatorControllerPlayable(RuntimeAnimatorController* controller);

// The warnings of a playable-level parameter call, one per set bit of the result code: by name, or
// by id printed as "Hash %d" with the id signed.
void ReportParameterError(int32_t result, const char* name, const Object* context);
void ReportParameterHashError(int32_t result, uint32_t id, const Object* context);
