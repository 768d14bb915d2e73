#pragma once
// The generic clip builder: a runtime clip (ClipMuscleConstant with its Clip) and its binding
// constant made from curves rather than read from stored data. Each curve goes to the storage form
// that costs least: streamed keys (cubic segments, any spacing), dense frames (one sample per frame
// when the keys are no closer than a frame) or one constant value; then the curves are laid out
// group by group (streamed, dense, constant) and kind by kind (positions, quaternion rotations,
// Euler rotations, scales, floats, object references), and the float curves that drive muscles are
// recorded in the muscle index table.
//
// Use: construct, set the clip's range and frame rate, add the curves kind by kind in that order,
// PrepareClipBuilder, BuildClip. A builder is private to one build on one thread.

#include "Runtime/Animation/Runtime/Clips/MuscleCurveNames.h"
#include "Runtime/Curves/AnimationCurve.h"
#include "Runtime/Modules/Hooks/AnimationBindingInterface.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class AnimationClip;
class RuntimeAllocator;
struct AnimationClipBindingConstant;
struct ClipMuscleConstant;
struct ClipSetBindings;
struct DenseClip;
struct PPtrCurve;
struct StreamedClip;

enum ClipBuilderGroupIndex : int32_t
{
    kClipCurveRejected = -1,
    kStreamedGroup = 0,
    kDenseGroup = 1,
    kConstantGroup = 2,
    kClipBuilderGroupCount = 3,
};

struct ClipBuilderGroup
{
    dynamic_array<const Vector3Curve*> positions;
    dynamic_array<const QuaternionCurve*> rotations;
    dynamic_array<const Vector3Curve*> eulers;
    dynamic_array<const Vector3Curve*> scales;
    dynamic_array<const AnimationCurve*> floats;
    // Only the streamed group holds any.
    dynamic_array<const PPtrCurve*> references;
    // Values and values × keys, set by PrepareClipBuilder.
    uint32_t curveCount = 0;
    uint32_t keyCount = 0;
    // In the order the curves were added.
    dynamic_array<GenericBinding> bindings;
};

// The curves are referenced, not copied: they must outlive the build.
struct ClipBuilder
{
    ClipBuilder();

    // Per muscle curve slot, the curve index (over all groups) of the float curve that drives it.
    int32_t muscleIndex[kMuscleCurveCount];
    ClipBuilderGroup groups[kClipBuilderGroupCount];
    uint32_t totalBindingCount = 0;
    uint32_t totalCurveCount = 0;
    // Set by the user when the clip has content besides curves (events, say).
    bool hasOtherContent = false;
    float startTime;
    float stopTime;
    float sampleRate = 30.0f;
    // For messages.
    const char* clipName = "";
};

// -1 rejects the curve (no keys, or an end time that is not finite), else the group.
int32_t ClassifyVector3Curve(const Vector3Curve& curve, bool forceStreamed, float sampleRate);
int32_t ClassifyQuaternionCurve(const QuaternionCurve& curve, bool forceStreamed, float sampleRate);
int32_t ClassifyFloatCurve(const AnimationCurve& curve, bool forceStreamed, float sampleRate);

void AddPositionCurve(const Vector3Curve& curve, const char* path, ClipBuilder& builder, bool forceStreamed);
void AddRotationCurve(const QuaternionCurve& curve, const char* path, ClipBuilder& builder, bool forceStreamed);
// The binding's custom type: 10 + the curve's rotation order.
uint8_t AddEulerCurve(const Vector3Curve& curve, const char* path, ClipBuilder& builder, bool forceStreamed);
void AddScaleCurve(const Vector3Curve& curve, const char* path, ClipBuilder& builder, bool forceStreamed);
// A binding of the Transform class is refused with a warning: transforms take vector curves.
void AddFloatCurve(const AnimationCurve& curve, const GenericBinding& binding, ClipBuilder& builder, bool forceStreamed);
// Streamed always; a curve without keys or bound to Transform is left out.
void AddObjectReferenceCurve(const PPtrCurve& curve, const GenericBinding& binding, ClipBuilder& builder);

// Counts the groups' curves and keys and fills the muscle index table; false when there is nothing
// to build (no curve and no other content).
bool PrepareClipBuilder(ClipBuilder& builder);
// The runtime clip in the allocator, and the clip's bindings and object references in the binding
// constant. Null, with "Cannot build the dense part of clip '%s'." logged, when the dense part would
// pass 2^31 frames or its samples cannot be had; null without a message when the allocator refuses
// anything else.
ClipMuscleConstant* BuildClip(ClipBuilder& builder, AnimationClipBindingConstant& bindingConstant,
                              RuntimeAllocator& allocator);

// Streamed keys: entries {time, curve, cubic} sorted and grouped into frames by FinishStreamedClip.
struct StreamedKeyEntry
{
    float time;
    uint32_t curve;
    // ((c[0] u + c[1]) u + c[2]) u + c[3] with u the time since the frame.
    float coefficients[4];
};

struct StreamedKeyBuilder
{
    dynamic_array<StreamedKeyEntry> entries{kMemTempAlloc};
    uint32_t curveCount = 0;
};

StreamedKeyBuilder* CreateStreamedKeyBuilder(uint32_t curveCount, uint32_t capacity);
void DestroyStreamedKeyBuilder(StreamedKeyBuilder* builder);
// One entry per component and key plus a leading one at the lowest float (none when the first key
// lies there already); each key's entry holds the segment to the next key, the last key's a constant.
void AddFloatCurveKeys(StreamedKeyBuilder& builder, uint32_t firstCurve, const AnimationCurve& curve);
void AddVector3CurveKeys(StreamedKeyBuilder& builder, uint32_t firstCurve, const Vector3Curve& curve);
void AddQuaternionCurveKeys(StreamedKeyBuilder& builder, uint32_t firstCurve, const QuaternionCurve& curve);
// Constant steps, the first one from the lowest float on.
void AddSteppedKeys(StreamedKeyBuilder& builder, uint32_t curve, const float* times, const int32_t* values, uint32_t count);
// The curve's objects go to the end of pptrCurveMapping; the curve steps through their indices.
void AddObjectReferenceCurveKeys(StreamedKeyBuilder& builder, uint32_t curve,
                                 AnimationClipBindingConstant& bindingConstant, const PPtrCurve& referenceCurve);
void AddCachedSegmentKey(StreamedKeyBuilder& builder, uint32_t curve, const CurveCacheEntryTpl<float>& segment);
// Sorts the entries (by time, NaN times last, then by curve) and writes the frames and the end
// frame into the streamed clip; false when the allocator refuses.
bool FinishStreamedClip(StreamedKeyBuilder& builder, StreamedClip& streamed, RuntimeAllocator& allocator);

// Frames from begin to stop at the rate (at least 2), zeroed samples; false when they would pass
// 2^31 frames or the allocator refuses.
bool InitDenseClip(DenseClip& dense, uint32_t curveCount, float beginTime, float stopTime, float sampleRate,
                   RuntimeAllocator& allocator);
void SampleFloatCurveIntoDense(DenseClip& dense, uint32_t firstColumn, const AnimationCurve& curve);
void SampleVector3CurveIntoDense(DenseClip& dense, uint32_t firstColumn, const Vector3Curve& curve);
void SampleQuaternionCurveIntoDense(DenseClip& dense, uint32_t firstColumn, const QuaternionCurve& curve);

// A clip's playback settings as the clip keeps them beside its runtime clip.
struct AnimationClipSettings
{
    // Instance id of the clip an additive clip is relative to, 0 for none.
    int32_t m_AdditiveReferencePoseClip = 0;
    float m_AdditiveReferencePoseTime = 0.0f;
    float m_StartTime = 0.0f;
    float m_StopTime = 1.0f;
    float m_OrientationOffsetY = 0.0f;
    float m_Level = 0.0f;
    float m_CycleOffset = 0.0f;
    bool m_HasAdditiveReferencePose = false;
    bool m_LoopTime = false;
    bool m_LoopBlend = false;
    bool m_LoopBlendOrientation = false;
    bool m_LoopBlendPositionY = false;
    bool m_LoopBlendPositionXZ = false;
    bool m_KeepOriginalOrientation = false;
    bool m_KeepOriginalPositionY = true;
    bool m_KeepOriginalPositionXZ = false;
    bool m_HeightFromFeet = false;
    bool m_Mirror = false;
};

void CopyMuscleClipToClipSettings(const ClipMuscleConstant& muscle, AnimationClipSettings& settings);
// The settings into the runtime clip, then its start and stop values and average speeds; with a
// reference pose clip that resolves to a valid runtime clip, the additive reference pose too.
void CopyClipSettingsToMuscleClip(AnimationClip& clip, const AnimationClipSettings& settings, bool human,
                                  ClipMuscleConstant& muscle, RuntimeAllocator& allocator);
// The reference clip sampled at time into the clip's reference pose, value by value through the
// set of the two (the clip first). A rotation is copied only when both clips drive it the same way.
void ComputeAdditiveReferencePose(ClipMuscleConstant& muscle, const ClipMuscleConstant& reference,
                                  const ClipSetBindings& set, float time, RuntimeAllocator& allocator);
