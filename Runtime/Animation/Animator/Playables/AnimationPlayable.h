#pragma once
// The animation playables' base: a playable of kind 0 that writes a pose (animated values with
// their written mask, root motion, human poses) into an evaluation output, given the Animator's
// evaluation constant and input. The records passed along every evaluation are here, with the
// walks over a tree of animation playables: script playables between two animation playables pass
// their port 0 through, and every walk skips ports that resolve to nothing.
//
// Graph building, connecting, preparation and destruction run on the main thread; an Animator's
// evaluation of its tree runs in a job item that touches only that tree and its own records.

#include "Runtime/Director/AssetReference.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Serialize/RuntimeAllocator.h"
#include "Runtime/Utilities/StoreIfChanged.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Object;
struct AvatarConstant;
struct HumanPose;
struct HumanPoseMask;
struct RootMotionResult;
struct TransformValueBinding;
struct ValueArray;
struct ValueArrayBoolMask;
struct ValueArrayConstant;
struct ValueArrayShape;

// One clip's place in the Animator's binding table.
struct ClipBindingEntry
{
    Object* clip;
    int32_t curveCount;
    // Which value-array entry each of the clip's curves writes.
    const void* bindings;
};

// Built and owned by the Animator, one per Animator; read by every node of its tree.
struct EvaluationConstant
{
    const ValueArrayConstant* valueConstant = nullptr;
    const ValueArray* defaultValues = nullptr;
    const AvatarConstant* avatarConstant = nullptr;
    // Per avatar skeleton node the value-array indices of its position, rotation and scale (-1:
    // not animated, the avatar's skeleton pose holds); skeletonNodeCount entries.
    const TransformValueBinding* skeletonValueIndices = nullptr;
    uint32_t skeletonNodeCount = 0;
    const ClipBindingEntry* clipBindings = nullptr;
    uint32_t clipBindingCount = 0;
    int32_t gravityWeightIndex = -1;
    // Passed on to value writing.
    const void* valueWritingData = nullptr;
    bool curveCountFromBinding = false;
    bool hasRootMotion = false;
    bool isHuman = false;
    // No second human pose is kept.
    bool singleHumanPose = false;
    bool hasRootOffset = false;
    // Whether the avatar maps the hands; the layer mixer leaves an unmapped hand out of its masks.
    bool hasLeftHand = false;
    bool hasRightHand = false;
};

// What the Animator hands every evaluation of a frame.
struct AnimatorFrameInput
{
    // Seconds the frame's root motion covers; the velocities are divided by it.
    float deltaTime = 0.0f;
    // -1 without a target.
    int32_t targetIndex = -1;
    float targetNormalizedTime = 0.0f;
    bool keepVelocitiesUnscaled = false;
};

struct EvaluationInput
{
    const AnimatorFrameInput* frame = nullptr;
    bool additive = false;
    const HumanPoseMask* humanMask = nullptr;
    // Takes the place of the constant's defaults when set.
    const ValueArray* overrideDefaults = nullptr;
};

struct EvaluationMemory
{
    ValueArray* values;
    ValueArrayBoolMask* mask;
    // With root motion or a human rig.
    RootMotionResult* rootMotion;
    HumanPose* humanPose;
    // Human rigs that keep two poses.
    HumanPose* secondHumanPose;
};

struct EvaluationOutput
{
    EvaluationMemory* memory = nullptr;
    // Evaluations OR their answer in.
    bool applyFootIK = false;
};

// A stretch of one clip's events to fire: from the previous time to the time, in clip seconds, in
// the direction of the signed speed's sign.
struct AnimationEventRange
{
    // The clip as found when the range was collected; firing looks it up again by clipInstanceID,
    // since an earlier range's receiver may destroy it.
    Object* clip;
    float time;
    float previousTime;
    // The owning state's AnimatorStateInfo words.
    uint32_t stateInfo[9];
    int32_t clipInstanceID;
    float weight;
    float signedSpeed;
};

// Values from the constant through the allocator, every mask flag clear; a reset root motion with
// root motion or a human rig; reset human poses for a human rig (one when single). Null when the
// allocator has no block.
EvaluationMemory* CreateEvaluationMemory(const ValueArrayConstant& constant, bool hasRootMotion, bool isHuman,
                                         bool singleHumanPose, RuntimeAllocator& allocator);
// The same from the constant's shape, counted once by the caller.
EvaluationMemory* CreateEvaluationMemory(const ValueArrayShape& shape, bool hasRootMotion, bool isHuman,
                                         bool singleHumanPose, RuntimeAllocator& allocator);
// Null does nothing.
void DestroyEvaluationMemory(EvaluationMemory* memory, RuntimeAllocator& allocator);
// Values, mask, and the root motion and human poses where both have them.
void CopyEvaluationMemory(const EvaluationMemory& source, EvaluationMemory& destination, bool hasRootMotion,
                          bool isHuman, const HumanPoseMask& humanMask);

class AnimationPlayable : public Playable
{
public:
    AnimationPlayable();
    // Releases the source reference.
    ~AnimationPlayable() override;

    ScriptingClassPtr GetScriptClass() const override;
    bool IsOfScriptClass(ScriptingClassPtr klass) const override;
    // Lets the evaluation memory go, then the playable's managed instance.
    void OnDestroy() override;
    // Marks the topology as changed whether or not the port was taken.
    bool SetInputConnection(Playable* input, int32_t port) override;

    // Sets the memory-allocated flag; the tree walk belongs to the caller (TraversePlayableGraph).
    virtual void AllocateEvaluationMemory(const EvaluationConstant& constant);
    // Every resolved input writes into the same output.
    virtual void Evaluate(const EvaluationConstant& constant, const EvaluationInput& input, EvaluationOutput& output);
    virtual const char* GetTypeName() const;
    virtual void CollectAnimationClips(dynamic_array<Object*>& clips);
    // Clears the topology flag, then forwards; memory may be null.
    virtual void PrepareEvaluation(const EvaluationConstant& constant, EvaluationMemory* memory);
    // Forwards weight × the port's weight to each resolved input.
    virtual void CollectAnimationEvents(float weight, dynamic_array<AnimationEventRange>& events);
    virtual void CollectControllerPlayables(dynamic_array<Playable*>& playables);
    virtual void ReleaseStateMachineBehaviours();
    virtual void DeallocateEvaluationMemory();
    virtual void AddAssetDependencies(dynamic_array<Object*>& dependencies);
    // The topology flag or any resolved input's answer.
    virtual bool NeedsRebinding();
    virtual bool HasRootOffset();
    virtual bool CreateStateMachineBehaviours(Object* animator);
    virtual Object* GetSourceAsset() const;
    // The instance id of the clip this node plays, kept after the clip is destroyed so that its
    // place in a state's clip list survives (the id then names nothing); 0 for nodes without a clip.
    virtual int32_t GetSourceClipInstanceID() const;
    virtual void SetEventFlags(uint32_t flags);
    // The resolved inputs' trees first, then this node, all through the allocator that made them.
    virtual void DestroyTree(RuntimeAllocator& allocator);
    // Destructor, then the memory back to the allocator.
    virtual void DestroyWithAllocator(RuntimeAllocator& allocator);

    // Holds the object (none for null) alive for as long as this node plays it.
    void SetSourceReference(Object* object);
    int32_t GetSourceReferenceID() const { return m_SourceReference.GetInstanceID(); }

    bool GetTopologyChanged() const { return m_TopologyChanged; }
    void ClearTopologyChanged() { m_TopologyChanged = false; }
    bool IsMemoryAllocated() const { return m_MemoryAllocated; }
    bool GetPrepareRequested() const { return m_PrepareRequested; }
    void SetPrepareRequested(bool value) { StoreIfChanged(m_PrepareRequested, value); }
    bool GetRebindRequested() const { return m_RebindRequested; }
    void SetRebindRequested(bool value) { StoreIfChanged(m_RebindRequested, value); }
    RuntimeAllocator& GetEvaluationAllocator() { return m_Allocator; }

protected:
    // The class's own managed class unless a managed instance names another (or none is loaded).
    ScriptingClassPtr ScriptClassOr(ScriptingClassPtr own) const;
    // The own class, the managed AnimationPlayable class, or the playable's test.
    bool IsOwnScriptClass(ScriptingClassPtr own, ScriptingClassPtr klass) const;

    bool m_TopologyChanged;
    LabelRuntimeAllocator m_Allocator;
    bool m_MemoryAllocated;
    bool m_PrepareRequested;
    bool m_RebindRequested;
    AssetReference m_SourceReference;
};

// The object an animation playable names by instance id (its clip, its controller's clips), null for
// 0 and once the object is destroyed. The main thread may load an object of a file; evaluation
// threads read the object table under its lock and never load.
Object* FindPlayableSourceObject(int32_t instanceID);

// The first animation playable from input on along port 0, which script playables pass through;
// null when the chain ends empty.
AnimationPlayable* FirstAnimationPlayableFrom(Playable* input);

// The animation playable standing for input port i: script playables pass their port 0 through;
// null for a missing playable, an out-of-range port or a chain that ends empty. Inline for what
// every evaluation meets, a port whose own playable is an animation playable.
inline AnimationPlayable* GetResolvedInput(const Playable* playable, int32_t port)
{
    if (playable == nullptr || port < 0 || port >= playable->GetInputCount())
        return nullptr;
    Playable* input = playable->GetConnections().inputs[size_t(port)].playable;
    if (input != nullptr && input->GetKind() == kPlayableKindAnimation)
        return static_cast<AnimationPlayable*>(input);
    return FirstAnimationPlayableFrom(input);
}
// PlayableConnect, then both topology flags cleared whatever the answer.
bool AnimationPlayableConnect(Playable* source, Playable* target, int32_t sourcePort, int32_t targetPort);
void AnimationPlayableDisconnectInput(Playable* playable, int32_t port);
// AllocateEvaluationMemory on the node, then on each resolved input's tree, depth first. No visited
// set: a node on two paths is called twice (and allocates once).
void TraversePlayableGraph(AnimationPlayable* playable, const EvaluationConstant& constant);
// OnDestroy on every animation playable of the tree, each after its inputs; script playables passed
// through are left alone.
void DestroyPlayableTree(AnimationPlayable* playable);
// Before the root's evaluation: nothing written yet, root motion and muscles reset.
void ClearEvaluationOutput(const EvaluationConstant& constant, const EvaluationInput& input, EvaluationOutput& output);
// After it: every entry nothing wrote takes its default, and the root motion takes the frame's time,
// its two velocities divided by it (zero for a time of 0) unless the frame keeps them unscaled.
void CompleteEvaluationOutput(const EvaluationConstant& constant, const EvaluationInput& input,
                              EvaluationOutput& output);

// Storage from an allocator, for nodes destroyed with DestroyTree.
template<class T, class... Arguments>
T* NewAnimationPlayable(RuntimeAllocator& allocator, Arguments&&... arguments)
{
    void* storage = allocator.Allocate(sizeof(T), alignof(T) > 16 ? alignof(T) : 16);
    if (storage == nullptr)
        return nullptr;
    return ::new (storage) T(static_cast<Arguments&&>(arguments)...);
}
