#pragma once
// The leaf of every animation tree: plays one clip on a local clock that its prepare pass advances
// once per frame (however many outputs reach it), binds the clip to the Animator's binding table,
// and reports the event ranges its time crossed, continuous across loop wraps. The controller's
// state machine sets the state fields (speed factor, cycle offset, mirror, animated-only,
// transition, state info) on the clips of its own graph; clips made by scripts keep the defaults.
//
// Evaluating a bound clip samples it at the current time into the Animator's values through the
// clip's binding map; with root motion or a human rig it also takes the motion since the previous
// time, places the clip's human pose on it, or (a generic rig with a root-motion bone) moves the
// motion out of the bone's values, and where the Animator's target stands at its normalized time.
// An additive input subtracts the clip's reference values and pose; a clip that loops with loop
// blending bends its values so that its end meets its start.
//
// The clip is held by its instance id, never by pointer: scripts destroy clips and assets are
// unloaded while playables that name them live on. Every reader looks the clip up (binding,
// evaluation and event collection once per call, not per curve), so a clip that is gone reads as no
// clip: it samples nothing, ranges no events, adds nothing to the clips in use and is answered as
// null. Evaluation threads read the object table under its lock and never load a clip.

#include "Runtime/Animation/Animator/Playables/AnimationPlayable.h"
#include "Runtime/Animation/Runtime/Values/ValueArray.h"
#include "Runtime/Utilities/StoreIfChanged.h"

class AnimationClip;
struct Clip;
struct ClipEvalCache;
struct ClipMuscleConstant;
struct ClipMuscleInput;
struct ClipReferenceValues;
struct ClipSampleBuffer;

enum : uint32_t
{
    kClipEventFirstFrame = 1u << 0,
    // The owning state is the source of a running transition.
    kClipEventTransitionSource = 1u << 1,
    kClipEventOrdinaryFrame = 128u,
};

enum : int32_t
{
    kClipNotStarted = 0,
    kClipFirstFrame = 1,
    kClipRunning = 2,
};

// The running transition's timing, owned by the state machine.
struct ClipTransitionTiming
{
    float normalizedStartTime;
    float duration;
    // Clear: the duration is normalized.
    bool durationInSeconds;
};

class AnimationClipPlayable : public AnimationPlayable
{
public:
    AnimationClipPlayable();
    ~AnimationClipPlayable() override;

    void PrepareFrame(const FrameInfo& info) override;
    // The duration comes from the clip: logs a warning and keeps it.
    void SetDuration(double duration) override;
    void SetTime(double time) override;
    double GetTime() const override { return double(m_Time); }
    ScriptingClassPtr GetScriptClass() const override;
    bool IsOfScriptClass(ScriptingClassPtr klass) const override;
    // Frees the clip's evaluation cache and forgets the binding.
    void OnDestroy() override;
    // Finds the clip in the binding table (rebinding when its runtime clip changed).
    void AllocateEvaluationMemory(const EvaluationConstant& constant) override;
    void Evaluate(const EvaluationConstant& constant, const EvaluationInput& input, EvaluationOutput& output) override;
    void CollectAnimationClips(dynamic_array<Object*>& clips) override;
    void CollectAnimationEvents(float weight, dynamic_array<AnimationEventRange>& events) override;
    void DeallocateEvaluationMemory() override;
    Object* GetSourceAsset() const override;
    int32_t GetSourceClipInstanceID() const override { return m_ClipInstanceID; }
    void SetEventFlags(uint32_t flags) override { m_EventFlags = flags; }

    // Stores the clip's id and takes its range's end as the duration (0 for none).
    void SetAnimationClip(AnimationClip* clip);
    // The clip the id names now: null for none and once it is destroyed.
    AnimationClip* GetAnimationClip() const;
    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float speed) { m_Speed = speed; }
    bool GetApplyFootIK() const { return m_ApplyFootIK; }
    void SetApplyFootIK(bool value) { StoreIfChanged(m_ApplyFootIK, value); }
    bool GetRemoveStartOffset() const { return m_RemoveStartOffset; }
    void SetRemoveStartOffset(bool value) { m_RemoveStartOffset = value; }

    // The state machine's fields, which its step gives every frame: each is stored only when it
    // changed, so that the evaluating worker keeps its copy of the playable.
    void SetStateSpeedFactor(float factor) { StoreIfChanged(m_StateSpeedFactor, factor); }
    void SetCycleOffset(float offset) { StoreIfChanged(m_CycleOffset, offset); }
    void SetMirror(bool mirror) { StoreIfChanged(m_Mirror, mirror); }
    void SetAnimatedOnly(bool value) { StoreIfChanged(m_AnimatedOnly, value); }
    void SetTransition(const ClipTransitionTiming* transition) { StoreIfChanged(m_Transition, transition); }
    void SetStateInfo(const uint32_t (&words)[9]);
    const uint32_t (&GetStateInfo() const)[9] { return m_StateInfo; }
    // The times a state machine gives the clip this frame, in seconds; the first frames that move
    // the time raise the start state and its event flags as a frame of the clock does.
    void SetStateTimes(float time, float previousTime);

    float GetPreviousTime() const { return m_PreviousTime; }
    int32_t GetStartState() const { return m_StartState; }
    uint32_t GetEventFlags() const { return m_EventFlags; }
    bool IsBound() const { return m_BoundClip != nullptr; }

private:
    ClipMuscleInput MuscleInput(const EvaluationConstant& constant) const;
    float ClipTimeOf(float normalized, float current) const;
    float NormalizedClipTime(float normalized) const;
    void EvaluateRootMotion(const EvaluationConstant& constant, const ClipMuscleInput& times,
                            const Clip& curves, const ClipSampleBuffer& current,
                            RootMotionResult& result, RuntimeAllocator& temporary);
    void ComputeTargetAtItsTime(const EvaluationConstant& constant, const AnimatorFrameInput& frame,
                                const ClipMuscleInput& times, const Clip& curves, const ClipSampleBuffer& current,
                                RootMotionResult& result, RuntimeAllocator& temporary);
    void EvaluateHumanPose(const ClipMuscleConstant& muscle, const ClipMuscleInput& times,
                           const ClipSampleBuffer& sample, bool additive, EvaluationMemory& out);
    void MoveRootMotionIntoValues(const EvaluationConstant& constant, const ClipReferenceValues* loop,
                                  const RootMotionResult& result, ValueArray& values, RuntimeAllocator& temporary);

    // Whether the bound clip's values, written over the output, leave nothing of the defaults a
    // state that writes them would copy first: the clip has curves for every entry of the values
    // and their mask, which hold no ints or bools, and it is sampled on the stack.
    bool WritesEveryValueOf(const EvaluationMemory& out) const;

    // The muscle clip's stop minus start, 0 without one.
    float ClipLength() const;
    // The bound runtime clip while the clip lives and still holds it; null otherwise (the binding
    // is then stale and the next binding pass drops it).
    const ClipMuscleConstant* LiveBoundClip() const;
    // The clip the id names now. A worker's lookup takes the object table's lock, so the pointer is
    // kept until any clip is destroyed; a clip not found is looked up again, as it may be loaded.
    AnimationClip* FindLiveClip() const;

    const ClipMuscleConstant* m_BoundClip;
    const void* m_Binding;
    ClipEvalCache* m_EvalCache;
    float m_Time;
    float m_PreviousTime;
    float m_StateSpeedFactor;
    float m_CycleOffset;
    bool m_Mirror;
    bool m_AnimatedOnly;
    int32_t m_StartState;
    uint32_t m_EventFlags;
    const ClipTransitionTiming* m_Transition;
    uint32_t m_StateInfo[9];
    int32_t m_ClipInstanceID;
    mutable AnimationClip* m_LiveClip;
    mutable uint32_t m_LiveClipDestroyedCount;
    float m_Speed;
    bool m_ApplyFootIK;
    bool m_RemoveStartOffset;
    // Set by the binding when the bound clip, sampled on the stack, has curves for every position,
    // rotation, scale and float of a value array of m_BoundShape.
    bool m_WritesEveryValue = false;
    ValueArrayShape m_BoundShape;
    int32_t m_LastPreparedFrame;
};

struct ClipBindingMap;
struct ValueArrayBoolMask;

// The sampled curves into the values the clip's map names (Euler angles, in degrees, become
// quaternions), each written entry's mask flag set; entries the clip does not animate, or whose
// curves lie past the sample, keep their value and flag.
void WriteClipValues(const ClipSampleBuffer& sample, const ClipBindingMap& map, ValueArray& values,
                     ValueArrayBoolMask& mask);
