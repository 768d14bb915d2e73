#include "Runtime/Animation/Animator/Playables/AnimationClipPlayable.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/Animator/ClipBindings/ClipSet.h"
#include "Runtime/Animation/Animator/Playables/AnimationPlayableMessages.h"
#include "Runtime/Animation/Runtime/Clips/Clip.h"
#include "Runtime/Animation/Runtime/Clips/ClipMuscleConstant.h"
#include "Runtime/Animation/Runtime/Clips/MuscleClipEvaluation.h"
#include "Runtime/Animation/Runtime/Clips/RootMotionResult.h"
#include "Runtime/Animation/Runtime/Clips/RootMotionValues.h"
#include "Runtime/Animation/Runtime/Constants/AvatarConstant.h"
#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Animation/Runtime/Human/HumanPoseAlgebra.h"
#include "Runtime/Animation/Runtime/Math/SkeletonPose.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"
#include "Runtime/Animation/Runtime/Values/ValueArray.h"
#include "Runtime/Animation/Runtime/Values/ValueArrayBlend.h"
#include "Runtime/Animation/Runtime/Values/ValueArrayTransfers.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/Rotations.h"

#include <cmath>
#include <cstring>

namespace
{
// Moves an event placed exactly at the first sampled time inside the range.
constexpr float kFirstFrameEventNudge = 1e-6f;
constexpr int32_t kStateInfoSpeedWord = 6;

constexpr float kDegreesToRadians = 3.14159265358979323846f / 180.0f;

// The targets a match may name: 0 the root, 1 the body, 2 to 5 the four goals.
constexpr uint32_t kTargetBody = 1;
constexpr uint32_t kTargetFirstGoal = 2;
constexpr uint32_t kTargetLastGoal = 5;

// The curve at index, and the ones after it, when a sample of curveCount curves holds them all.
bool HasCurves(int16_t index, uint32_t components, uint32_t curveCount)
{
    return index >= 0 && uint32_t(index) + components <= curveCount;
}

// Scripts may set any speed or time, NaN and the infinities included, and the time a frame reaches
// from such a speed is no number either: the clip is then sampled, and its events ranged, at 0.
float SampledTime(float time)
{
    return std::isfinite(time) ? time : 0.0f;
}

AnimationClip* FindClip(int32_t instanceID)
{
    Object* object = FindPlayableSourceObject(instanceID);
    return object != nullptr && object->IsDerivedFrom(g_AnimationClipClassRecord) ? static_cast<AnimationClip*>(object)
                                                                                   : nullptr;
}

ScriptingClassPtr ClipPlayableScriptClass()
{
    const AnimationScriptingClasses* classes = GetAnimationScriptingClasses();
    return classes != nullptr ? classes->animationClipPlayable : nullptr;
}

// One sampling of a clip's curves, zeroed as the allocated buffer is. Nearly every clip has few
// enough curves for the sample to live on the evaluating thread's stack; a larger one takes its
// block from the temporary allocator. Get is null when that allocator has no block.
class CurveSample
{
public:
    CurveSample(const Clip& curves, RuntimeAllocator& allocator) : m_Allocator(allocator)
    {
        const uint32_t count = GetClipCurveCount(curves);
        if (count > kStackCurves)
        {
            m_Sample = AllocClipSampleBuffer(curves, allocator);
            m_Allocated = true;
            return;
        }
        memset(m_Values, 0, size_t(count) * sizeof(float));
        m_Local.m_Values = count != 0 ? m_Values : nullptr;
        m_Local.m_Count = count;
        m_Sample = &m_Local;
    }
    ~CurveSample()
    {
        if (m_Allocated)
            FreeClipSampleBuffer(m_Sample, m_Allocator);
    }
    CurveSample(const CurveSample&) = delete;
    CurveSample& operator=(const CurveSample&) = delete;

    ClipSampleBuffer* Get() const { return m_Sample; }

    // A sample of up to this many curves always has its buffer.
    static constexpr uint32_t kStackCurves = 256;

private:
    RuntimeAllocator& m_Allocator;
    ClipSampleBuffer* m_Sample = nullptr;
    bool m_Allocated = false;
    ClipSampleBuffer m_Local{};
    float m_Values[kStackCurves];
};

// Whether the map gives each position, rotation, scale and float of the shape curves that a sample
// of curveCount curves holds, as WriteClipValues takes them.
bool MapWritesEveryValue(const ClipBindingMap& map, uint32_t curveCount, const ValueArrayShape& shape)
{
    auto has = [curveCount](const int16_t* indices, uint32_t i, uint32_t components) {
        return indices != nullptr && HasCurves(indices[i], components, curveCount);
    };
    for (uint32_t i = 0; i < shape.positions; ++i)
        if (!has(map.m_PositionIndex, i, 3))
            return false;
    for (uint32_t i = 0; i < shape.quaternions; ++i)
        if (!has(map.m_RotationIndex, i, 4) && !has(map.m_EulerIndex, i, 3))
            return false;
    for (uint32_t i = 0; i < shape.scales; ++i)
        if (!has(map.m_ScaleIndex, i, 3))
            return false;
    for (uint32_t i = 0; i < shape.floats; ++i)
        if (!has(map.m_FloatIndex, i, 1))
            return false;
    return true;
}
} // namespace

// The loop start, loop stop and additive reference values of one evaluation, in temporary memory.
struct ClipReferenceValues
{
    ValueArray* start = nullptr;
    ValueArray* stop = nullptr;
    ValueArray* reference = nullptr;

    void Free(RuntimeAllocator& allocator)
    {
        for (ValueArray* values : {start, stop, reference})
            DeallocateIfNotNull(values, allocator);
        *this = ClipReferenceValues();
    }
};

namespace
{
// The three arrays for the entries the mask flags, from the clip's start, stop and reference
// values. They start as copies of the written values, so that an entry without curves (a default a
// state writes) adds nothing in an additive layer and takes no loop blend. All null when the
// allocator has no block.
ClipReferenceValues ComputeReferenceValues(const ValueArrayConstant& constant, const ClipMuscleConstant& muscle,
                                           const ClipBindingMap& map, const ValueArray& values,
                                           const ValueArrayBoolMask& mask, RuntimeAllocator& allocator)
{
    ClipReferenceValues arrays;
    arrays.start = AllocValueArray(constant, allocator);
    arrays.stop = AllocValueArray(constant, allocator);
    arrays.reference = AllocValueArray(constant, allocator);
    if (arrays.start == nullptr || arrays.stop == nullptr || arrays.reference == nullptr)
    {
        arrays.Free(allocator);
        return arrays;
    }
    for (ValueArray* copy : {arrays.start, arrays.stop, arrays.reference})
        CopyValueArray(values, *copy);
    ClipValueBindingTable table{};
    table.m_PositionCurves = map.m_PositionIndex;
    table.m_QuaternionCurves = map.m_RotationIndex;
    table.m_EulerCurves = map.m_EulerIndex;
    table.m_EulerOrders = map.m_EulerOrder;
    table.m_ScaleCurves = map.m_ScaleIndex;
    table.m_FloatCurves = map.m_FloatIndex;
    GetClipDeltaValues(muscle, table, mask, *arrays.start, *arrays.stop, *arrays.reference);
    return arrays;
}
} // namespace

AnimationClipPlayable::AnimationClipPlayable()
    : m_BoundClip(nullptr), m_Binding(nullptr), m_EvalCache(nullptr), m_Time(0.0f), m_PreviousTime(0.0f),
      m_StateSpeedFactor(1.0f), m_CycleOffset(0.0f), m_Mirror(false), m_AnimatedOnly(true), m_StartState(kClipNotStarted),
      m_EventFlags(kClipEventOrdinaryFrame), m_Transition(nullptr), m_StateInfo{}, m_ClipInstanceID(0), m_LiveClip(nullptr), m_LiveClipDestroyedCount(0), m_Speed(1.0f),
      m_ApplyFootIK(true), m_RemoveStartOffset(false), m_LastPreparedFrame(-1)
{
    // A clip has no inputs of its own.
    m_LockFlags = kPlayableLockInputs;
}

AnimationClipPlayable::~AnimationClipPlayable()
{
    if (m_EvalCache != nullptr)
        FreeClipEvalCache(m_EvalCache, m_Allocator);
}

void AnimationClipPlayable::PrepareFrame(const FrameInfo& info)
{
    if (GetPlayState() == kPlayStatePaused)
        return;
    // One advance per frame, however many outputs pull the clip.
    if (info.frameId == m_LastPreparedFrame)
        return;
    const float delta = float(info.time - info.lastTime);
    m_PreviousTime = m_Time;
    m_Time = m_Time + delta * m_Speed;
    m_LastPreparedFrame = info.frameId;
    SetEventFlags(kClipEventOrdinaryFrame);
    if (m_StartState == kClipFirstFrame)
        m_StartState = kClipRunning;
    else if (m_StartState == kClipNotStarted && delta != 0.0f)
    {
        SetEventFlags(kClipEventFirstFrame);
        m_StartState = kClipFirstFrame;
    }
}

void AnimationClipPlayable::SetDuration(double)
{
    EmitLogMessage(AnimationPlayableMessages::kClipDurationInherited, 0, __FILE__, __LINE__, kLogModeWarning, 0, 0, 0);
}

void AnimationClipPlayable::SetTime(double time)
{
    m_PreviousTime = m_Time;
    m_Time = float(time);
}

ScriptingClassPtr AnimationClipPlayable::GetScriptClass() const
{
    return ScriptClassOr(ClipPlayableScriptClass());
}

bool AnimationClipPlayable::IsOfScriptClass(ScriptingClassPtr klass) const
{
    return IsOwnScriptClass(ClipPlayableScriptClass(), klass);
}

void AnimationClipPlayable::OnDestroy()
{
    if (m_MemoryAllocated)
    {
        if (m_EvalCache != nullptr)
            FreeClipEvalCache(m_EvalCache, m_Allocator);
        m_EvalCache = nullptr;
        m_BoundClip = nullptr;
        m_Binding = nullptr;
        m_WritesEveryValue = false;
    }
    AnimationPlayable::OnDestroy();
}

void AnimationClipPlayable::DeallocateEvaluationMemory()
{
    OnDestroy();
}

void AnimationClipPlayable::AllocateEvaluationMemory(const EvaluationConstant& constant)
{
    const AnimationClip* clip = FindLiveClip();
    const ClipMuscleConstant* muscle = clip != nullptr ? clip->GetMuscleClipIfValid() : nullptr;
    // A clip that is gone, or whose runtime clip was replaced, leaves a binding that names freed
    // blocks: it goes before anything else is bound.
    if (muscle != m_BoundClip)
        DeallocateEvaluationMemory();
    if (!m_MemoryAllocated && clip != nullptr && muscle != nullptr && muscle->m_Clip.Get() != nullptr)
    {
        for (uint32_t index = 0; index < constant.clipBindingCount; ++index)
        {
            const ClipBindingEntry& entry = constant.clipBindings[index];
            if (entry.clip != clip)
                continue;
            const Clip& curves = *muscle->m_Clip.Get();
            const uint32_t curveCount =
                constant.curveCountFromBinding ? uint32_t(entry.curveCount) : GetClipCurveCount(curves);
            m_Binding = entry.bindings;
            m_BoundClip = muscle;
            m_EvalCache = AllocClipEvalCacheForCurveCount(curves, curveCount, m_Allocator);
            if (constant.valueConstant != nullptr)
            {
                // A clip sampled off the stack may find no block for its sample, and then writes nothing.
                const uint32_t sampled = GetClipCurveCount(curves);
                m_BoundShape = GetValueArrayShape(*constant.valueConstant);
                m_WritesEveryValue = sampled <= CurveSample::kStackCurves &&
                                     MapWritesEveryValue(*static_cast<const ClipBindingMap*>(m_Binding), sampled, m_BoundShape);
            }
            break;
        }
    }
    m_MemoryAllocated = true;
}

void AnimationClipPlayable::Evaluate(const EvaluationConstant& constant, const EvaluationInput& input,
                                     EvaluationOutput& output)
{
    output.applyFootIK = output.applyFootIK || m_ApplyFootIK;
    EvaluationMemory& out = *output.memory;
    // The one lookup of this evaluation; the curves below read the bound clip directly.
    const ClipMuscleConstant* bound =
        m_BoundClip != nullptr && m_EvalCache != nullptr && m_Binding != nullptr ? LiveBoundClip() : nullptr;
    const Clip* boundCurves = bound != nullptr ? bound->m_Clip.Get() : nullptr;
    const ValueArray* defaults = constant.defaultValues;
    if (!m_AnimatedOnly && input.overrideDefaults != nullptr)
        defaults = input.overrideDefaults;
    if (m_AnimatedOnly)
        ClearValueArrayBoolMask(*out.mask);
    else if (boundCurves == nullptr || !WritesEveryValueOf(out))
    {
        FillValueArrayBoolMask(*out.mask, 1);
        if (defaults != nullptr)
            CopyValueArray(*defaults, *out.values);
    }
    const bool motion = (constant.hasRootMotion || constant.isHuman) && out.rootMotion != nullptr;
    if (motion)
        ResetRootMotionResult(*out.rootMotion);
    if (constant.isHuman)
    {
        if (out.humanPose != nullptr)
            ResetHumanPoseMuscles(*out.humanPose);
        if (out.secondHumanPose != nullptr)
            ResetHumanPoseMuscles(*out.secondHumanPose);
    }
    if (boundCurves == nullptr)
        return;

    const ClipMuscleConstant& muscle = *bound;
    const Clip& curves = *boundCurves;
    const ClipBindingMap& map = *static_cast<const ClipBindingMap*>(m_Binding);
    const ClipMuscleInput times = MuscleInput(constant);
    LabelRuntimeAllocator temporary(kMemTempAlloc);
    const CurveSample sampled(curves, temporary);
    ClipSampleBuffer* sample = sampled.Get();
    if (sample == nullptr)
        return;
    SampleClipCurves(curves, ClipTimeOf(times.m_Time, times.m_Time), *m_EvalCache, *sample);
    if (motion)
        EvaluateRootMotion(constant, times, curves, *sample, *out.rootMotion, temporary);
    WriteClipValues(*sample, map, *out.values, *out.mask);

    // Additive clips and loop blending read the clip's start, stop and reference values of the
    // entries the clip wrote.
    const bool loopBlend = muscle.m_LoopTime && muscle.m_LoopBlend;
    ClipReferenceValues reference;
    if ((input.additive || loopBlend) && constant.valueConstant != nullptr)
        reference = ComputeReferenceValues(*constant.valueConstant, muscle, map, *out.values, *out.mask, temporary);

    if (motion && constant.isHuman)
        EvaluateHumanPose(muscle, times, *sample, input.additive, out);
    else if (motion && constant.avatarConstant != nullptr && constant.avatarConstant->m_RootMotionBoneIndex != -1)
    {
        if (input.additive)
            ResetRootMotionResult(*out.rootMotion);
        else
            MoveRootMotionIntoValues(constant, loopBlend ? &reference : nullptr, *out.rootMotion, *out.values,
                                     temporary);
    }

    if (motion)
    {
        // What share of the motion gravity keeps: the named value when the clip writes it, else
        // all of it for a clip that keeps its height in the pose, or a generic rig without a root
        // motion bone.
        const ValueArrayBoolMask& mask = *out.mask;
        const int32_t gravity = constant.gravityWeightIndex;
        const bool rootMotionBone =
            constant.avatarConstant != nullptr && constant.avatarConstant->m_RootMotionBoneIndex != -1;
        if (gravity >= 0 && uint32_t(gravity) < out.values->m_FloatCount && mask.m_FloatValues[gravity] != 0)
            out.rootMotion->m_VerticalWeight = out.values->m_FloatValues[gravity];
        else
            out.rootMotion->m_VerticalWeight =
                muscle.m_LoopBlendPositionY || (!constant.isHuman && !rootMotionBone) ? 1.0f : 0.0f;
        // Back to the span's motion: the Animator divides by its own frame time once the tree is done.
        if (input.frame == nullptr || !input.frame->keepVelocitiesUnscaled)
        {
            RootMotionResult& result = *out.rootMotion;
            for (float4* vector : {&result.m_Velocity, &result.m_AngularVelocity})
            {
                vector->x *= result.m_DeltaTime;
                vector->y *= result.m_DeltaTime;
                vector->z *= result.m_DeltaTime;
            }
        }
    }

    if (motion && input.frame != nullptr && input.frame->targetIndex != -1)
        ComputeTargetAtItsTime(constant, *input.frame, times, curves, *sample, *out.rootMotion, temporary);

    if (reference.start != nullptr)
    {
        if (input.additive)
            SubtractReferenceValues(*reference.reference, *out.values, *out.mask);
        if (loopBlend)
            AddWeightedDifference(*reference.start, *reference.stop, *out.values, NormalizedClipTime(times.m_Time),
                                  *out.mask);
    }
    reference.Free(temporary);
}

bool AnimationClipPlayable::WritesEveryValueOf(const EvaluationMemory& out) const
{
    if (!m_WritesEveryValue)
        return false;
    const ValueArray& values = *out.values;
    const ValueArrayBoolMask& mask = *out.mask;
    const ValueArrayShape& shape = m_BoundShape;
    return values.m_PositionCount == shape.positions && values.m_QuaternionCount == shape.quaternions &&
           values.m_ScaleCount == shape.scales && values.m_FloatCount == shape.floats && values.m_IntCount == 0 &&
           values.m_BoolCount == 0 && mask.m_PositionCount == shape.positions &&
           mask.m_QuaternionCount == shape.quaternions && mask.m_ScaleCount == shape.scales &&
           mask.m_FloatCount == shape.floats && mask.m_IntCount == 0;
}

// The normalized times of this evaluation, with the state's fields, for the muscle clip steps.
ClipMuscleInput AnimationClipPlayable::MuscleInput(const EvaluationConstant& constant) const
{
    const float length = ClipLength();
    const float time = SampledTime(m_Time);
    const float previousTime = SampledTime(m_PreviousTime);
    ClipMuscleInput input;
    input.m_Time = length > 0.0f ? time / length : 0.0f;
    input.m_PreviousTime = length > 0.0f ? previousTime / length : 0.0f;
    input.m_Speed = m_StateSpeedFactor;
    input.m_Mirror = m_Mirror;
    input.m_CycleOffset = m_CycleOffset;
    // A root offset places the rig by the motion itself, which must then run on across loops.
    input.m_AccumulateCycles = constant.hasRootOffset;
    input.m_RelativeToStart = !m_RemoveStartOffset;
    return input;
}

// Clip seconds of a normalized time; whether it counts as negative comes from the current time.
float AnimationClipPlayable::ClipTimeOf(float normalized, float current) const
{
    const ClipMuscleConstant& muscle = *m_BoundClip;
    float fraction = 0.0f;
    float loops = 0.0f;
    return ComputeClipTime(normalized, muscle.m_StartTime, muscle.m_StopTime, muscle.m_CycleOffset + m_CycleOffset,
                           muscle.m_LoopTime, m_StateSpeedFactor, fraction, loops, current < 0.0f);
}

// The fraction of the clip's cycle a normalized time plays, as the loop blend weighs it.
float AnimationClipPlayable::NormalizedClipTime(float normalized) const
{
    const ClipMuscleConstant& muscle = *m_BoundClip;
    float fraction = 0.0f;
    float loops = 0.0f;
    ComputeClipTime(normalized, muscle.m_StartTime, muscle.m_StopTime, muscle.m_CycleOffset + m_CycleOffset,
                    muscle.m_LoopTime, m_StateSpeedFactor, fraction, loops, normalized < 0.0f);
    return fraction;
}

// The motion between the previous and the current clip time, from the clip's motion curves.
void AnimationClipPlayable::EvaluateRootMotion(const EvaluationConstant& constant, const ClipMuscleInput& times,
                                               const Clip& curves, const ClipSampleBuffer& current,
                                               RootMotionResult& result, RuntimeAllocator& temporary)
{
    const CurveSample sampled(curves, temporary);
    ClipSampleBuffer* previous = sampled.Get();
    if (previous == nullptr)
        return;
    SampleClipCurves(curves, ClipTimeOf(times.m_PreviousTime, times.m_Time), *m_EvalCache, *previous);
    EvaluateMuscleClipRootMotion(*m_BoundClip, times, *previous, current, result, constant.isHuman);
}

// Where the matched target stands at the target's normalized time, in the frame of the current
// motion: the motion frame there (the root, and any target of a generic rig), or the body or a goal
// of the clip's pose there, placed on that frame. Both frames carry every loop before them, so that
// a target loops ahead of the current time count alike.
void AnimationClipPlayable::ComputeTargetAtItsTime(const EvaluationConstant& constant, const AnimatorFrameInput& frame,
                                                   const ClipMuscleInput& times, const Clip& curves,
                                                   const ClipSampleBuffer& current, RootMotionResult& result,
                                                   RuntimeAllocator& temporary)
{
    const ClipMuscleConstant& muscle = *m_BoundClip;
    ClipSampleBuffer* sample = AllocClipSampleBuffer(curves, temporary);
    if (sample == nullptr)
        return;
    ClipMuscleInput at = times;
    at.m_AccumulateCycles = true;
    at.m_Time = std::isfinite(frame.targetNormalizedTime) ? frame.targetNormalizedTime : 0.0f;
    at.m_PreviousTime = at.m_Time;
    SampleClipCurves(curves, ClipTimeOf(at.m_Time, at.m_Time), *m_EvalCache, *sample);
    RootMotionResult there;
    EvaluateMuscleClipRootMotion(muscle, at, *sample, *sample, there, constant.isHuman);
    xform target = there.m_MotionX;
    const uint32_t index = uint32_t(frame.targetIndex);
    if (constant.isHuman && index >= kTargetBody && index <= kTargetLastGoal)
    {
        HumanPose pose;
        ResetHumanPose(pose);
        EvaluateMuscleClipPose(muscle, at, *sample, there, pose);
        target = XformMul(there.m_MotionX, index == kTargetBody ? pose.m_RootX : pose.m_GoalArray[index - kTargetFirstGoal].m_X);
    }
    FreeClipSampleBuffer(sample, temporary);
    ClipMuscleInput nowInput = times;
    nowInput.m_AccumulateCycles = true;
    nowInput.m_PreviousTime = nowInput.m_Time;
    RootMotionResult now;
    EvaluateMuscleClipRootMotion(muscle, nowInput, current, current, now, constant.isHuman);
    result.m_HumanRootX = XformInvMul(now.m_MotionX, target);
}

// The clip's human pose into the output's, placed on the root motion; an additive input's pose
// becomes its difference from the clip's reference pose and carries no motion.
void AnimationClipPlayable::EvaluateHumanPose(const ClipMuscleConstant& muscle, const ClipMuscleInput& times,
                                              const ClipSampleBuffer& sample, bool additive, EvaluationMemory& out)
{
    if (out.humanPose == nullptr)
        return;
    HumanPose& pose = *out.humanPose;
    EvaluateMuscleClipPose(muscle, times, sample, *out.rootMotion, pose);
    if (additive)
    {
        HumanPose reference;
        ComputeClipReferenceHumanPose(muscle, reference);
        SubtractHumanPose(pose, pose, reference);
        ResetRootMotionResult(*out.rootMotion);
    }
    if (out.secondHumanPose != nullptr)
        CopyHumanPose(*out.secondHumanPose, pose, false);
}

// A generic rig's root-motion bone expressed under the motion frame, so that the Animator moves the
// rig by the motion and the bone stays where the clip puts it; with loop blending the loop's start
// and stop values too, under the loop's start and stop frames.
void AnimationClipPlayable::MoveRootMotionIntoValues(const EvaluationConstant& constant,
                                                     const ClipReferenceValues* loop, const RootMotionResult& result,
                                                     ValueArray& values, RuntimeAllocator& temporary)
{
    const AvatarConstant& avatar = *constant.avatarConstant;
    const Skeleton* chain = avatar.m_RootMotionSkeleton.Get();
    if (chain == nullptr || chain->m_Count == 0)
        return;
    SkeletonPose* local = AllocSkeletonPose(*chain, temporary);
    SkeletonPose* global = AllocSkeletonPose(*chain, temporary);
    if (local != nullptr && global != nullptr)
    {
        const TransformValueBinding* nodes = constant.skeletonValueIndices;
        const uint32_t count = constant.skeletonNodeCount;
        if (loop != nullptr)
        {
            ApplyRootXformToValues(avatar, nodes, count, result.m_MotionStartX, *loop->start, *local, *global);
            ApplyRootXformToValues(avatar, nodes, count, result.m_MotionStopX, *loop->stop, *local, *global);
        }
        ApplyRootXformToValues(avatar, nodes, count, result.m_MotionX, values, *local, *global);
    }
    FreeSkeletonPose(global, temporary);
    FreeSkeletonPose(local, temporary);
}

void AnimationClipPlayable::CollectAnimationClips(dynamic_array<Object*>& clips)
{
    if (AnimationClip* clip = FindLiveClip())
        clips.push_back(clip);
    AnimationPlayable::CollectAnimationClips(clips);
}

float AnimationClipPlayable::ClipLength() const
{
    return m_BoundClip != nullptr ? m_BoundClip->m_StopTime - m_BoundClip->m_StartTime : 0.0f;
}

AnimationClip* AnimationClipPlayable::FindLiveClip() const
{
    const uint32_t destroyed = AnimationClip::GetDestroyedCount();
    if (m_LiveClip == nullptr || m_LiveClipDestroyedCount != destroyed)
    {
        m_LiveClip = FindClip(m_ClipInstanceID);
        m_LiveClipDestroyedCount = destroyed;
    }
    return m_LiveClip;
}

const ClipMuscleConstant* AnimationClipPlayable::LiveBoundClip() const
{
    if (m_BoundClip == nullptr)
        return nullptr;
    const AnimationClip* clip = FindLiveClip();
    return clip != nullptr && clip->GetMuscleClipIfValid() == m_BoundClip ? m_BoundClip : nullptr;
}

void AnimationClipPlayable::CollectAnimationEvents(float weight, dynamic_array<AnimationEventRange>& events)
{
    const bool flagged = (m_EventFlags & (kClipEventFirstFrame | kClipEventTransitionSource)) != 0;
    // The clip is looked up only for a range that could be reported.
    AnimationClip* clip = m_StartState != kClipNotStarted && m_BoundClip != nullptr && (weight > 0.0f || flagged)
                              ? FindLiveClip()
                              : nullptr;
    if (clip != nullptr && clip->GetMuscleClipIfValid() == m_BoundClip && !clip->GetEvents().empty())
    {
        float stateSpeed;
        memcpy(&stateSpeed, &m_StateInfo[kStateInfoSpeedWord], sizeof(stateSpeed));
        const float signedSpeed = m_StateSpeedFactor * stateSpeed;
        const float length = ClipLength();
        const ClipMuscleConstant& muscle = *m_BoundClip;
        const float cycleOffset = muscle.m_CycleOffset + m_CycleOffset;
        const float current = SampledTime(m_Time);
        const float previous = SampledTime(m_PreviousTime);
        const bool negative = current < 0.0f;
        float normalized = 0.0f;
        float loops = 0.0f;
        float previousLoops = 0.0f;
        float time = ComputeClipTime(length > 0.0f ? current / length : current, muscle.m_StartTime, muscle.m_StopTime,
                                     cycleOffset, muscle.m_LoopTime, m_StateSpeedFactor, normalized, loops, negative);
        float previousTime =
            ComputeClipTime(length > 0.0f ? previous / length : previous, muscle.m_StartTime,
                            muscle.m_StopTime, cycleOffset, muscle.m_LoopTime, m_StateSpeedFactor, normalized,
                            previousLoops, negative);
        // The range runs on across a wrap in the direction of play.
        if (loops > previousLoops && signedSpeed > 0.0f)
            time += (loops - previousLoops) * length;
        else if (previousLoops > loops && signedSpeed < 0.0f)
            time -= (previousLoops - loops) * length;

        if (m_EventFlags & kClipEventFirstFrame)
            previousTime += signedSpeed >= 0.0f ? -kFirstFrameEventNudge : kFirstFrameEventNudge;
        else if ((m_EventFlags & kClipEventTransitionSource) && muscle.m_LoopTime && m_Transition != nullptr)
        {
            float startNormalized = 0.0f;
            float startLoops = 0.0f;
            float end = ComputeClipTime(m_Transition->normalizedStartTime, muscle.m_StartTime, muscle.m_StopTime,
                                        cycleOffset, true, m_StateSpeedFactor, startNormalized, startLoops, false);
            if (startLoops != 0.0f && startNormalized == 0.0f)
                end += length;
            end += m_Transition->durationInSeconds ? m_Transition->duration : m_Transition->duration * length;
            if (time >= end)
            {
                time = end;
                if (previousTime > end)
                    previousTime = end;
            }
        }
        AnimationEventRange range;
        range.clip = clip;
        range.time = time;
        range.previousTime = previousTime;
        memcpy(range.stateInfo, m_StateInfo, sizeof(range.stateInfo));
        range.clipInstanceID = m_ClipInstanceID;
        range.weight = weight;
        range.signedSpeed = signedSpeed;
        events.push_back(range);
    }
    AnimationPlayable::CollectAnimationEvents(weight, events);
}

Object* AnimationClipPlayable::GetSourceAsset() const
{
    return FindLiveClip();
}

AnimationClip* AnimationClipPlayable::GetAnimationClip() const
{
    return FindLiveClip();
}

void AnimationClipPlayable::SetAnimationClip(AnimationClip* clip)
{
    m_ClipInstanceID = clip != nullptr ? clip->GetInstanceID() : 0;
    m_LiveClip = nullptr;
    // Narrowed to the clip's own float precision and back.
    m_Duration = clip != nullptr ? double(float(clip->AnimationClipGetRange().second)) : 0.0;
}

void AnimationClipPlayable::SetStateInfo(const uint32_t (&words)[9])
{
    // Given every frame, and most often the same as the frame before (see the setters' note).
    StoreIfChanged(m_StateInfo, words);
}

void AnimationClipPlayable::SetStateTimes(float time, float previousTime)
{
    m_PreviousTime = previousTime;
    m_Time = time;
    SetEventFlags(kClipEventOrdinaryFrame);
    if (m_StartState == kClipFirstFrame)
        m_StartState = kClipRunning;
    else if (m_StartState == kClipNotStarted && time != previousTime)
    {
        SetEventFlags(kClipEventFirstFrame);
        m_StartState = kClipFirstFrame;
    }
}

void WriteClipValues(const ClipSampleBuffer& sample, const ClipBindingMap& map, ValueArray& values,
                     ValueArrayBoolMask& mask)
{
    // Every array is read once up front: a flag is written through a byte pointer, which may alias
    // anything, so links read inside the loops would be read again after each flag.
    const float* v = sample.m_Values;
    const uint32_t curveCount = sample.m_Count;
    auto has = [curveCount](int16_t index, uint32_t components) { return HasCurves(index, components, curveCount); };
    // Positions and scales: three curves each.
    auto writeVectors = [v, has](const int16_t* curves, float4* out, uint8_t* flags, uint32_t count) {
        for (uint32_t i = 0; curves != nullptr && i < count; ++i)
        {
            const int16_t c = curves[i];
            if (!has(c, 3))
                continue;
            out[i] = float4{v[c], v[c + 1], v[c + 2], 0.0f};
            flags[i] = 1;
        }
    };
    writeVectors(map.m_PositionIndex, values.m_PositionValues.Get(), mask.m_PositionValues.Get(), values.m_PositionCount);
    {
        const int16_t* rotations = map.m_RotationIndex;
        const int16_t* eulers = map.m_EulerIndex;
        const int16_t* eulerOrders = map.m_EulerOrder;
        float4* out = values.m_QuaternionValues.Get();
        uint8_t* flags = mask.m_QuaternionValues.Get();
        const uint32_t count = values.m_QuaternionCount;
        for (uint32_t i = 0; i < count; ++i)
        {
            const int16_t q = rotations != nullptr ? rotations[i] : int16_t(-1);
            const int16_t e = eulers != nullptr ? eulers[i] : int16_t(-1);
            if (has(q, 4))
                out[i] = float4{v[q], v[q + 1], v[q + 2], v[q + 3]};
            else if (has(e, 3))
            {
                const Vector3f radians(v[e] * kDegreesToRadians, v[e + 1] * kDegreesToRadians,
                                       v[e + 2] * kDegreesToRadians);
                const Quaternionf rotation = QuaternionNormalizeSafe(EulerToQuaternion(radians, eulerOrders[i]));
                out[i] = float4{rotation.x, rotation.y, rotation.z, rotation.w};
            }
            else
                continue;
            flags[i] = 1;
        }
    }
    writeVectors(map.m_ScaleIndex, values.m_ScaleValues.Get(), mask.m_ScaleValues.Get(), values.m_ScaleCount);
    if (const int16_t* floats = map.m_FloatIndex)
    {
        float* out = values.m_FloatValues.Get();
        uint8_t* flags = mask.m_FloatValues.Get();
        const uint32_t count = values.m_FloatCount;
        for (uint32_t i = 0; i < count; ++i)
        {
            const int16_t c = floats[i];
            if (!has(c, 1))
                continue;
            out[i] = v[c];
            flags[i] = 1;
        }
    }
}
