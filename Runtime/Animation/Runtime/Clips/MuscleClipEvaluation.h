#pragma once
// Evaluating a muscle clip each frame, for the clip playable: the playable's normalized times become
// clip times (ComputeClipTime), the clip is sampled at the previous and the current clip time
// (Clip.h), the motion between the two samples becomes a root motion result
// (EvaluateMuscleClipRootMotion), and for humanoid targets the current sample becomes the clip's
// human pose placed on that root motion (EvaluateMuscleClipPose).
//
// The motion frame comes from the clip's motion curves when it has them; otherwise, when it has
// root curves or the target is humanoid, from the root transform of the samples reduced to its
// turn about the vertical axis, with the clip's orientation offset, level and motion flags. Looping
// clips carry the motion across whole cycles and, with loop blending, bend the pose so that its end
// meets its start. Evaluation allocates nothing and reports nothing; the constant is read-only and
// the caller owns every other record.

#include "Runtime/Animation/Runtime/Math/Float4.h"

#include <cstdint>

class RuntimeAllocator;
struct ClipMuscleConstant;
struct ClipSampleBuffer;
struct HumanPose;
struct RootMotionResult;

// What the clip player asks of one evaluation.
struct ClipMuscleInput
{
    // The player's current and previous time divided by the clip's length (0 for a length of 0).
    float m_Time;
    float m_PreviousTime;
    // Only its sign (reverse playback when the sign bit is set) and its magnitude count.
    float m_Speed;
    // Combined with the clip's m_Mirror by exclusive or.
    bool m_Mirror;
    // Added to the clip's m_CycleOffset.
    float m_CycleOffset;
    // Report the current motion with every completed loop applied.
    bool m_AccumulateCycles;
    // Report the current and stop motion frames relative to the start frame.
    bool m_RelativeToStart;
};

// A new input: times 0, speed 1, no mirror, no cycle offset, no accumulation, relative to start.
// Null when the allocator has no block.
ClipMuscleInput* CreateClipMuscleInput(RuntimeAllocator& allocator);
void FreeClipMuscleInput(ClipMuscleInput* input, RuntimeAllocator& allocator);

// The clip time in seconds of normalized time n: a looping clip wraps n + cycleOffset into one cycle
// (modf, so a negative n keeps the fraction's and the loop count's signs, and the negative flag
// moves the fraction into 0..1), a clip that does not loop clamps n to 0..1 with loop count 0; a
// speed whose sign bit is set plays the cycle backwards. normalizedTime receives the cycle's
// fraction, loopCount the whole cycles (a float; -0 is a result).
float ComputeClipTime(float n, float startTime, float stopTime, float cycleOffset, bool loop, float speed,
                      float& normalizedTime, float& loopCount, bool negative);

// The clip's human pose from the current sample: loop blending, mirroring, the root placed at
// root.m_DeltaX (from EvaluateMuscleClipRootMotion) and the goals carried into its frame. The caller
// resets the pose first when it needs its other fields defined.
void EvaluateMuscleClipPose(const ClipMuscleConstant& constant, const ClipMuscleInput& input,
                            const ClipSampleBuffer& current, const RootMotionResult& root, HumanPose& pose);
// The pose an additive clip's human pose is made relative to: reset, then filled from the clip's
// reference pose values when it has them, else from its start values, and mirrored when the clip
// is.
void ComputeClipReferenceHumanPose(const ClipMuscleConstant& constant, HumanPose& pose);
// Resets the result and fills it with the motion from the previous to the current sample; human
// says whether the target has a human description (feet results, mirroring, height from feet).
void EvaluateMuscleClipRootMotion(const ClipMuscleConstant& constant, const ClipMuscleInput& input,
                                  const ClipSampleBuffer& previous, const ClipSampleBuffer& current,
                                  RootMotionResult& result, bool human);

// x carried forward by n whole cycles of the motion from the start frame to the stop frame (from
// the stop to the start when exactly one of speed and n is negative). The frames have unit scale.
xform ApplyClipCycles(const xform& x, const xform& startFrame, const xform& stopFrame, int32_t cycles, float speed);
// a when the flag is set, else b.
xform XformSelect(bool flag, const xform& a, const xform& b);
// The identity composed with x count times (scale 1); the identity for a count of 0 or below.
xform XformRepeat(const xform& x, int32_t count);
