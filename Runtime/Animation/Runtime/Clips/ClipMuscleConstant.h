#pragma once
// The clip muscle constant: the runtime form of an animation clip. It holds the clip's curves (m_Clip)
// and what humanoid and root motion evaluation needs besides them: which curve drives each of the
// 155 muscle curve slots (MuscleCurveNames.h), the time range and loop settings, the values at the
// start and stop times, the pose difference used for loop blending, and motion statistics.
//
// The clip asset builds one (CreateClipMuscleConstant, then its settings, then the preparation of
// MuscleClipPreparation.h), stores and reads it, and checks what it read with ValidateClip; the
// evaluation then trusts it. Read-only once prepared; any number of evaluations read it at once.
// The stored form and its transfer routines belong to the clip asset, which defines them.

#include "Runtime/Animation/Runtime/Clips/MuscleCurveNames.h"
#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Animation/Runtime/Math/Float4.h"
#include "Runtime/Serialize/OffsetPtr.h"

#include <cstdint>

class RuntimeAllocator;
struct Clip;

// A curve's value at the clip's start and stop times.
struct ValueDelta
{
    float m_Start = 0.0f;
    float m_Stop = 0.0f;

    static const char* GetTypeName() { return "ValueDelta"; }
    static constexpr uint32_t kMinimumStoredSize = 8;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct alignas(16) ClipMuscleConstant
{
    // The pose at the start relative to the pose at the stop, for loop blending.
    HumanPose m_DeltaPose;
    // The root transform at the start and stop times; the two foot goals at the start.
    xform m_StartX;
    xform m_StopX;
    xform m_LeftFootStartX;
    xform m_RightFootStartX;
    // The mean local velocity of the motion over the clip.
    float4 m_AverageSpeed;
    OffsetPtr<Clip> m_Clip;
    // The clip's time range, in seconds.
    float m_StartTime = 0.0f;
    float m_StopTime = 1.0f;
    // Degrees about the vertical axis added to the motion.
    float m_OrientationOffsetY = 0.0f;
    // Vertical offset added to the motion.
    float m_Level = 0.0f;
    // Offset of the loop phase, in normalized time.
    float m_CycleOffset = 0.0f;
    // Mean turning speed about the vertical axis, radians per second.
    float m_AverageAngularSpeed = 0.0f;
    // Per muscle curve slot, the curve index that drives it, -1 for none.
    int32_t m_IndexArray[kMuscleCurveCount];
    // One entry per curve of the clip.
    uint32_t m_ValueArrayDeltaCount = 0;
    OffsetPtr<ValueDelta> m_ValueArrayDelta;
    // Empty, or one value per curve: the reference pose of additive playback.
    uint32_t m_ValueArrayReferencePoseCount = 0;
    OffsetPtr<float> m_ValueArrayReferencePose;
    bool m_Mirror = false;
    bool m_LoopTime = false;
    bool m_LoopBlend = false;
    // Keep the motion's orientation, height or horizontal position in the pose instead of moving
    // the root.
    bool m_LoopBlendOrientation = false;
    bool m_LoopBlendPositionY = false;
    bool m_LoopBlendPositionXZ = false;
    // Carried with the clip; the evaluation does not read it.
    bool m_StartAtOrigin = true;
    // Measure orientation, height or horizontal position relative to the clip's start.
    bool m_KeepOriginalOrientation = false;
    bool m_KeepOriginalPositionY = true;
    bool m_KeepOriginalPositionXZ = false;
    // Take the motion's height from the feet instead of the root.
    bool m_HeightFromFeet = false;

    static const char* GetTypeName() { return "ClipMuscleConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A new constant linking the clip (which must outlive it; null for none): delta pose reset, the
// transforms identity, times 0 and 1, every slot -1, one zeroed value delta per curve of the clip,
// no reference pose, the flags as initialised above. Null when the allocator has no block (nothing
// is kept).
ClipMuscleConstant* CreateClipMuscleConstant(Clip* clip, RuntimeAllocator& allocator);
// Null does nothing; else the reference pose and value delta arrays when linked, then the record.
// The clip is not released.
void DestroyClipMuscleConstant(ClipMuscleConstant* constant, RuntimeAllocator& allocator);

// The linked clip's curve count, S + D + K.
uint32_t GetMuscleClipCurveCount(const ClipMuscleConstant& constant);

// A transform from the seven slots from firstSlot on: translation (slots 0-2, default 0, w 0),
// rotation (slots 3-6, defaults (0, 0, 0, 1)) normalised, scale 1. Slots without a curve take
// their default.
xform CurveValuesXform(const ClipMuscleConstant& constant, const float* values, int32_t firstSlot);
xform MotionXformFromValues(const ClipMuscleConstant& constant, const float* values);
xform RootXformFromValues(const ClipMuscleConstant& constant, const float* values);
xform GoalXformFromValues(const ClipMuscleConstant& constant, const float* values, int32_t goal);
// The same from the start or the stop values of m_ValueArrayDelta.
xform DeltaStartXform(const ClipMuscleConstant& constant, int32_t firstSlot);
xform DeltaStopXform(const ClipMuscleConstant& constant, int32_t firstSlot);
xform MotionStartXform(const ClipMuscleConstant& constant);
xform MotionStopXform(const ClipMuscleConstant& constant);
xform RootStartXform(const ClipMuscleConstant& constant);
xform RootStopXform(const ClipMuscleConstant& constant);

// Fills the root, the goals' translations and rotations, the muscles and the offsets from the
// sampled values (0 where a slot has no curve); the goals' scales, weights and hints, the look-at
// and the hands' other fields are left as they were.
void ClipValuesToHumanPose(const ClipMuscleConstant& constant, const float* values, HumanPose& pose);
// The same from the m_Start of each value delta.
void ClipStartValuesToHumanPose(const ClipMuscleConstant& constant, const ValueDelta* deltas, HumanPose& pose);

// Whether any of slots 0-6 (motion) or 7-13 (root) has a curve.
bool ClipHasMotionCurves(const ClipMuscleConstant& constant);
bool ClipHasRootCurves(const ClipMuscleConstant& constant);

// Null when the evaluation stays within the constant's arrays, else the message of the first fault:
// it links a clip that ValidateClip accepts, every slot is -1 or a curve of the clip, the value
// delta array holds at least one entry per curve and the reference pose none or at least one value
// per curve, each with its elements.
const char* ValidateClip(const ClipMuscleConstant& constant);
