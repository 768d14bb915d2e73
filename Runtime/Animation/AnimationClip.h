#pragma once
// AnimationClip (class 74): the asset of one animation. It holds curves keyed by transform path
// (rotation, Euler rotation, position, scale), float and object-reference curves on component and
// script properties, its events sorted by time, its playback settings and, for clips made for the
// Animator, the runtime clip (a ClipMuscleConstant blob in the clip's own block allocator, with the
// binding constant that says what each of its curves drives).
//
// Every change tells the clip's users ("OnDidModifyMotion", last linked first) and the legacy
// animation states that play it (one global hook); the time range is cached until the next change.
// Curve editing, runtime data and events are grouped below. Main thread only.

#include "Runtime/Animation/ClipBlockAllocator.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Curves/AnimationCurve.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Mesh/Asset/CompressedAnimationCurve.h"
#include "Runtime/Modules/Hooks/AnimationBindingInterface.h"
#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <utility>

struct ClipMuscleConstant;
class AnimationState;

// A position, scale or Euler-rotation curve of one transform path.
struct Vector3CurveRecord
{
    Vector3Curve curve;
    InlineString path;
    // The legacy binder's key hash, 0 until it is computed.
    uint32_t hash = 0;
};

// A float property of a component or script.
struct FloatCurve
{
    AnimationCurve curve;
    InlineString attribute;
    InlineString path;
    int32_t classID = 0;
    // Instance id of the script; 0 for none.
    int32_t script = 0;
    uint32_t hash = 0;
};

struct PPtrKeyframe
{
    float time;
    // Instance id.
    int32_t value;
};

// An object-reference property; keys sorted by time.
struct PPtrCurve
{
    dynamic_array<PPtrKeyframe> curve{kMemAnimation};
    InlineString attribute;
    InlineString path;
    int32_t classID = 0;
    int32_t script = 0;
};

// One named script callback at a time of the clip.
struct AnimationEvent
{
    float time = 0.0f;
    InlineString functionName;
    InlineString data;
    // Instance id; 0 for none.
    int32_t objectReferenceParameter = 0;
    float floatParameter = 0.0f;
    int32_t intParameter = 0;
    int32_t messageOptions = 0;
    // Set only while a delivery runs: the legacy state that delivers it, or the Animator's records.
    AnimationState* stateSender = nullptr;
    const void* animatorStateInfo = nullptr;
    const void* animatorClipInfo = nullptr;
};

// What each curve of the runtime clip drives.
struct AnimationClipBindingConstant
{
    dynamic_array<GenericBinding> genericBindings{kMemDynamicArray};
    // Instance ids of the objects the object-reference curves take.
    dynamic_array<int32_t> pptrCurveMapping{kMemDynamicArray};
};

// Counts for statistics displays.
struct AnimationClipStats
{
    int32_t size;
    int32_t positionCurves;
    int32_t rotationCurves;
    int32_t eulerCurves;
    int32_t scaleCurves;
    int32_t muscleCurves;
    int32_t genericCurves;
    int32_t pptrCurves;
    int32_t totalCurves;
    int32_t constantCurves;
    int32_t denseCurves;
    int32_t streamedCurves;
};

// The intrusive list node a legacy AnimationState keeps for the clip it plays.
struct AnimationClipStateNode
{
    AnimationClipStateNode* previous;
    AnimationClipStateNode* next;
};

class AnimationClip;
// Tells the legacy states of the list that their clip changed (or, with a null clip, went away).
typedef void (*AnimationStateClipChangedFunction)(AnimationClip* clip, AnimationClipStateNode& stateList);
void SetAnimationStateClipChangedFunction(AnimationStateClipChangedFunction function);
AnimationStateClipChangedFunction GetAnimationStateClipChangedFunction();

class AnimationClip : public Motion
{
public:
    AnimationClip(MemoryLabel label, ObjectCreationMode mode);
    ~AnimationClip() override;
    // Drops the states' clip, unlinks them, tells the users "OnDidDeleteMotion", then detaches them.
    void PrepareForDestruction() override;
    // NotifyClipChanged; nothing is rebuilt.
    void AfterLoad(int32_t mode) override;
    const ClassRecord* GetClassRecord() const override;
    // A changed name tells the users.
    void SetName(const char* name) override;

    // Stored form "AnimationClip" version 6. Rotation curves of a compressed clip travel packed
    // (a transfer with kTransferFlagNoCompressedRotations leaves them out); a write or read that
    // finds no runtime clip reserves m_MuscleClipSize and creates a fresh one first.
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;

    // Motion queries, from the muscle clip (fallbacks 0, the zero vector, false without one).
    float GetAverageDuration() override;
    float GetAverageAngularSpeed() override;
    Vector3f GetAverageSpeed() override;
    float GetApparentSpeed() override;
    bool IsHumanMotion() override;
    bool IsLooping() override;
    bool IsLegacy() override { return m_Legacy; }
    // One reference: this clip's instance id.
    virtual dynamic_array<int32_t> GetAnimationClips();

    // Time range and settings

    // (start, stop) over the muscle clip (unless legacy), the curves, the object-reference keys (one
    // frame each) and the events; (0, 1) when nothing gives a time. Cached until the next change.
    std::pair<float, float> AnimationClipGetRange();
    // The stop of the range.
    float GetLength() { return AnimationClipGetRange().second; }
    float GetSampleRate() const { return m_SampleRate; }
    // Below 0.00001 (and NaN) the rate stays and "Framerate of 0 or less is not allowed" is logged.
    void SetSampleRate(float rate);
    void SetLegacy(bool legacy) { m_Legacy = legacy; }
    // Users' message, range reset, the states' hook.
    void NotifyClipChanged();

    // Curve editing

    // Assigns (curve given) or removes (null) one float curve of a legacy clip: transform channels
    // merge into the path's vector or rotation record, other attributes are float records.
    void SetCurve(const char* path, int32_t classID, int32_t script, const char* attribute, const AnimationCurve* curve);
    // One float curve back (class 4's rotation, position and scale channels as components).
    bool GetCurve(const char* path, int32_t classID, int32_t script, const char* attribute, AnimationCurve& out);
    void ClearCurves();
    void EnsureQuaternionContinuity();
    // Rotation record i becomes compressed curve i, for every i.
    void DecompressRotationCurves(const dynamic_array<CompressedAnimationCurve>& compressed);
    // The destination's rotation, Euler, position, scale and float curves become copies of these.
    void CopyCurves(AnimationClip& destination) const;
    // Appends to the destination the part of each curve between t0 and t1, moved to start at 0.
    void CopyCurveRange(AnimationClip& destination, float t0, float t1, bool addLoopFrame) const;
    void AddRotationCurve(const QuaternionCurve& curve, const char* path);
    void AddEulerCurve(const Vector3Curve& curve, const char* path);
    void AddPositionCurve(const Vector3Curve& curve, const char* path);
    void AddScaleCurve(const Vector3Curve& curve, const char* path);
    void AddFloatCurve(const AnimationCurve& curve, const char* path, int32_t classID, const char* attribute);

    // Runtime data

    // How many clips the process has destroyed: a holder of a clip's pointer that read the same
    // count before knows the clip is still there without looking its id up.
    static uint32_t GetDestroyedCount();
    // The muscle clip when it is set and its stored size is not 0.
    const ClipMuscleConstant* GetMuscleClipIfValid() const;
    // Drops the muscle clip, its blocks and the binding constant; notifies nobody.
    void ClearRuntimeData();
    AnimationClipStats GetClipStatistics() const;
    // Installs a runtime clip built in this clip's allocator (the readers and builders do).
    void SetRuntimeClip(ClipMuscleConstant* muscleClip, uint32_t size);
    ClipBlockAllocator& GetClipAllocator() { return m_ClipAllocator; }

    // Events (sorted by time)

    void AddEvent(const AnimationEvent& event);
    void SetEvents(const AnimationEvent* events, size_t count);
    const dynamic_array<AnimationEvent>& GetEvents() const { return m_Events; }
    // Delivers the events in (from, to] (forward) or [to, from) (reverse), every pass of a loop.
    void FireAnimationEvents(float from, float to, class Component& target, const void* stateInfo,
                             const void* clipInfo, bool reverse);

    // Plain members, read and written directly (wrap mode and bounds without notification).
    dynamic_array<RotationCurve> m_RotationCurves{kMemAnimation};
    dynamic_array<Vector3CurveRecord> m_EulerCurves{kMemAnimation};
    dynamic_array<Vector3CurveRecord> m_PositionCurves{kMemAnimation};
    dynamic_array<Vector3CurveRecord> m_ScaleCurves{kMemAnimation};
    dynamic_array<FloatCurve> m_FloatCurves{kMemAnimation};
    dynamic_array<PPtrCurve> m_PPtrCurves{kMemAnimation};
    int32_t m_WrapMode = 0;
    AABB m_Bounds{Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    bool m_Compressed = false;
    bool m_UseHighQualityCurve = true;
    AnimationClipBindingConstant m_ClipBindingConstant;
    AnimationClipStateNode m_StateList;

protected:
    // Shared by AddEvent and SetEvents: range recomputed; users told when the stop moved or the
    // clip is legacy.
    void FinishEventChange(float previousStop);
    // After a read: a runtime clip the evaluation would read outside of is dropped with an error,
    // its bindings kept.
    void DropInconsistentRuntimeClip();
    // The muscle clip and its blocks; the binding constant stays.
    void ReleaseRuntimeClip();
    void ResetCachedRange();

    ClipBlockAllocator m_ClipAllocator;
    float m_SampleRate = 60.0f;
    dynamic_array<AnimationEvent> m_Events{kMemAnimation};
    bool m_Legacy = false;
    ClipMuscleConstant* m_MuscleClip = nullptr;
    uint32_t m_MuscleClipSize = 0;
    float m_CachedRangeStart;
    float m_CachedRangeStop;
};

// The clip's old stored field names, read under their current ones; part of the class registration.
void RegisterAnimationClipRenamedFields();

// Transfer flag: a compressed clip's packed rotation curves are neither written nor read.
inline constexpr uint32_t kTransferFlagNoCompressedRotations = 0x2000000;

// The walk of FireAnimationEvents: calls deliver for each event it fires, in delivery order.
// passes: one, or floor(to / length) + 1 for a looping clip whose interval runs past its length
// (one for a length of 0).
typedef void (*AnimationEventVisitor)(const AnimationEvent& event, void* userData);
void ForEachFiredAnimationEvent(const dynamic_array<AnimationEvent>& events, float length, bool looping, float from,
                                float to, bool reverse, AnimationEventVisitor visit, void* userData);

extern ClassRecord g_AnimationClipClassRecord;
