#pragma once
// The engine's keyed curve: a time-sorted list of keys joined by cubic Hermite segments, with a wrap
// mode before the first key and after the last. Particle modules, audio roll-off and filter
// curves, line and trail widths, clip sampling and scripts evaluate these every frame, so each
// curve keeps two evaluation cache entries that answer every time inside the last segment used
// with one cubic.
//
// One design over three value types: `AnimationCurve` (float), `Vector3Curve` (positions, scales,
// Euler angles of clips) and `QuaternionCurve` (rotations of clips). They behave alike except for
// the stepped rule: a segment whose left out-slope or right in-slope is exactly +infinity holds
// the left key's value, per component on vector curves and as a whole on float and rotation
// curves. A rotation curve's value is the component-wise cubic, not normalised.
//
// Threads: no locks. Evaluation writes the cache entry it uses, so the curve's own entries serve
// one thread at a time; concurrent readers (particle jobs) pass an entry of their own, one per
// curve, and leave the curve untouched. Changes of keys or wrap modes must not overlap any
// evaluation of the same curve.

#include "Runtime/Curves/CurveValue.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rotations.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <utility>

// What the curve stores for its ends (and what data files hold, unconverted).
enum InternalWrapMode : int32_t
{
    kInternalPingPong = 0,
    kInternalRepeat = 1,
    kInternalClamp = 2,
    // Evaluates as repeat, through the uncached path.
    kInternalDefault = 3,
};

// What the scripting API and every setter and getter speak.
enum WrapMode : int32_t
{
    kWrapModeDefault = 0,
    kWrapModeOnce = 1,
    kWrapModeLoop = 2,
    kWrapModePingPong = 4,
    kWrapModeClampForever = 8,
};

// 2 -> repeat, 4 -> ping-pong, 0 -> default, anything else -> clamp.
constexpr int32_t WrapModeToInternal(int32_t wrapMode)
{
    return wrapMode == kWrapModeLoop ? kInternalRepeat
         : wrapMode == kWrapModePingPong ? kInternalPingPong
         : wrapMode == kWrapModeDefault ? kInternalDefault
         : kInternalClamp;
}

// Repeat -> loop, ping-pong -> ping-pong, default -> default, anything else -> clamp forever.
constexpr int32_t InternalToWrapMode(int32_t internalMode)
{
    return internalMode == kInternalRepeat ? kWrapModeLoop
         : internalMode == kInternalPingPong ? kWrapModePingPong
         : internalMode == kInternalDefault ? kWrapModeDefault
         : kWrapModeClampForever;
}

// One key: 4, 10 or 13 floats in this order. Slopes are value units per time unit.
template<class T>
struct KeyframeTpl
{
    float time;
    T value;
    T inSlope;
    T outSlope;

    // Both slopes zero.
    static KeyframeTpl Construct(float time, const T& value) { return KeyframeTpl{time, value, T{}, T{}}; }
};

typedef KeyframeTpl<float> Keyframe;
typedef KeyframeTpl<Vector3f> Vector3Keyframe;
typedef KeyframeTpl<Quaternionf> QuaternionKeyframe;

// One cached segment (or a constant run beyond an end). It answers every time t with
// time <= t < timeEnd by ((a*s + b)*s + c)*s + d at s = t - time, per component.
template<class T>
struct CurveCacheEntryTpl
{
    // The left key of the cached segment; also where the next segment search starts.
    int32_t index;
    float time;
    float timeEnd;
    T a, b, c, d;

    // Made reset, with end time 0 and zero coefficients.
    CurveCacheEntryTpl() : index(0), time(__builtin_inff()), timeEnd(0.0f), a{}, b{}, c{}, d{} {}

    // Answers no time until it is filled again.
    void Reset()
    {
        index = 0;
        time = __builtin_inff();
    }
};

typedef CurveCacheEntryTpl<float> CurveCacheEntry;

template<class T>
class AnimationCurveTpl
{
public:
    typedef KeyframeTpl<T> Keyframe;
    typedef CurveCacheEntryTpl<T> Cache;
    typedef dynamic_array<Keyframe> KeyframeContainer;

    // No keys, clamp at both ends, rotation order ZXY, both cache entries reset; the keys on the
    // DynamicArray label unless the owner gives another.
    AnimationCurveTpl();
    explicit AnimationCurveTpl(MemoryLabel keyLabel);

    // Evaluation

    // Wrap-aware value at time, through the given entry or cache entry 0. One key gives its value;
    // no keys, or a first or last key time that is not finite, give zero.
    T Evaluate(float time, Cache* cache = nullptr) const;
    // Value clamped to the end keys at both ends (wrap modes ignored), through the given entry or
    // cache entry 1. No keys give zero; key times are not checked for finiteness.
    T EvaluateClamp(float time, Cache* cache = nullptr) const;
    // The value of a time mapped into the key range by the wrap modes, without any cache entry
    // being written (the ping-pong and default modes take this path). Needs at least one key.
    T EvaluateWithoutCache(float time) const;
    // time mapped into [first, last] by the wrap mode of the side it lies on.
    float WrapTime(float time) const;
    // The segment (lhs, rhs) that holds a time within the key range, searched from cache.index.
    // A time equal to an inner key's time belongs to the segment that starts there; the last key's
    // time gives (n-1, n-1). Needs at least one key.
    void FindIndexForSampling(const Cache& cache, float time, int& lhs, int& rhs) const;
    // Fills cache with the cubic of segment (lhs, rhs), its times moved by timeOffset.
    void CacheSegment(int lhs, int rhs, float timeOffset, Cache& cache) const;
    // Resets both cache entries.
    void InvalidateCache();

    // (first key time, last key time); (+infinity, -infinity) without keys.
    std::pair<float, float> GetTimeRange() const;

    // Keys

    int GetKeyCount() const { return int(m_Curve.size()); }
    const Keyframe& GetKey(int index) const { return m_Curve[index]; }
    // Whoever writes a key through this calls InvalidateCache afterwards.
    Keyframe& GetKey(int index) { return m_Curve[index]; }

    // Inserts in time order and returns the new key's index; -1 when a key already has that time
    // (nothing changes then but the caches) or the array cannot grow.
    int AddKey(const Keyframe& key);
    // Removes the keys in [first, end), keeping order; positions outside the keys are ignored.
    void EraseKeys(int first, int end);
    // Removes every key whose time or value is infinite or NaN (slopes are not looked at, so
    // stepped keys stay). Leaves the caches to the caller.
    void RemoveInvalidKeys();

    // Wrap modes in `WrapMode` numbers; stored as `InternalWrapMode`.
    void SetPreInfinity(int wrapMode);
    void SetPostInfinity(int wrapMode);
    int GetPreInfinity() const { return InternalToWrapMode(m_PreInfinity); }
    int GetPostInfinity() const { return InternalToWrapMode(m_PostInfinity); }
    int GetRotationOrder() const { return m_RotationOrder; }
    void SetRotationOrder(int order) { m_RotationOrder = order; }

    // Tangents and key editing (float curves only unless noted). Key indices must be valid;
    // an index outside the keys changes nothing.

    // Slope from the secants around the key: weight 1 uses only the left one, 0 their mean, -1
    // only the right one. The end keys take their single secant.
    void SmoothTangents(int index, float weight);
    void SmoothAllTangents();
    // Clamped automatic slope: 0 at the ends and at local extremes, never overshooting.
    void AutoTangents(int index, float weight);
    // Each segment's straight-line slope into its left key's out-slope and right key's in-slope.
    // The caches are left as they are: its callers build the curve fresh.
    void SetLinearTangents();
    // The same straight-line slopes, resetting the caches.
    void MakeLinear();
    // AddKey of (time, value) with the new key and its neighbours smoothed; -1 when the time is taken.
    int AddKeySmooth(float time, float value);
    // Replaces key index by key; a new time within 1e-5 of a neighbour keeps the old time. Returns
    // the key's new index, or -1 when its time is taken (the curve then has one key fewer).
    int MoveKey(int index, const Keyframe& key);
    // All kinds: smooths a key of a curve whose last key repeats the first, across the seam.
    void SmoothLoopTangent(int index, float weight);
    // All kinds: appends a key at time repeating the first key, and smooths the seam.
    void AddLoopKey(float time);
    // Rotation curves: keeps every key in the hemisphere of the one before it (the first compared
    // with the last), then recomputes every slope.
    void EnsureQuaternionContinuity();
    // Rotation curves: the same hemisphere pass, negating the slopes of flipped keys with them.
    void AlignQuaternionKeys();
    // Rotation curves: puts the last key in the hemisphere of the one before and smooths the seam.
    void AlignLastQuaternionKey();
    void OffsetTime(float offset);
    void ScaleTime(float scale);
    void OffsetValue(float offset);
    void ScaleValue(float scale);

    // Splitting and range extraction (all kinds)

    // The key nearest time (a tie goes to the earlier key); -1 without keys.
    int FindClosestKeyIndex(float time) const;
    // The left key of the segment holding time strictly inside the key range, else -1.
    int FindSplitSegment(float time) const;
    // The left key of the segment holding time, searched from hint, which is updated; a time equal
    // to an inner key's time gives the segment ending there. Needs at least two keys.
    int FindSegmentWithHint(int& hint, float time) const;
    // destination's keys become the part of this curve between start and end (clamped to the key
    // range), cut keys added where needed, times moved back by start. False when this curve is empty
    // or not finite or the span is 0.001 or less (destination untouched then), or when the result
    // has no usable range.
    bool ExtractRange(AnimationCurveTpl& destination, float start, float end) const;

    // Public so that serialization and the owners that build curves in place reach them; whoever
    // writes keys or wrap modes here calls InvalidateCache afterwards.
    // Entry 0 serves Evaluate, entry 1 EvaluateClamp.
    mutable Cache m_Cache[2];
    KeyframeContainer m_Curve;
    // `InternalWrapMode` values.
    int32_t m_PreInfinity;
    int32_t m_PostInfinity;
    // Never read by the curve itself; carried for Euler-angle curves.
    int32_t m_RotationOrder;

private:
    T EvaluateCacheMiss(float time, Cache& cache) const;
    T EvaluateClampCacheMiss(float time, Cache& cache) const;

    static T EvaluateCache(const Cache& cache, float time)
    {
        const float s = time - cache.time;
        return ((cache.a * s + cache.b) * s + cache.c) * s + cache.d;
    }
};

typedef AnimationCurveTpl<float> AnimationCurve;
typedef AnimationCurveTpl<Vector3f> Vector3Curve;
typedef AnimationCurveTpl<Quaternionf> QuaternionCurve;

template<class T>
inline T AnimationCurveTpl<T>::Evaluate(float time, Cache* cache) const
{
    if (m_Curve.size() == 1)
        return m_Curve[0].value;
    Cache& entry = cache != nullptr ? *cache : m_Cache[0];
    if (entry.time <= time && time < entry.timeEnd)
        return EvaluateCache(entry, time);
    return EvaluateCacheMiss(time, entry);
}

template<class T>
inline T AnimationCurveTpl<T>::EvaluateClamp(float time, Cache* cache) const
{
    if (m_Curve.size() == 1)
        return m_Curve[0].value;
    if (m_Curve.size() == 0)
        return T{};
    Cache& entry = cache != nullptr ? *cache : m_Cache[1];
    if (entry.time <= time && time < entry.timeEnd)
        return EvaluateCache(entry, time);
    return EvaluateClampCacheMiss(time, entry);
}

template<class T>
inline void AnimationCurveTpl<T>::InvalidateCache()
{
    m_Cache[0].Reset();
    m_Cache[1].Reset();
}

// The float-only and rotation-only operations exist for those kinds alone.
template<> void AnimationCurveTpl<float>::SmoothTangents(int index, float weight);
template<> void AnimationCurveTpl<float>::SmoothAllTangents();
template<> void AnimationCurveTpl<float>::AutoTangents(int index, float weight);
template<> void AnimationCurveTpl<float>::SetLinearTangents();
template<> void AnimationCurveTpl<float>::MakeLinear();
template<> int AnimationCurveTpl<float>::AddKeySmooth(float time, float value);
template<> int AnimationCurveTpl<float>::MoveKey(int index, const Keyframe& key);
template<> void AnimationCurveTpl<float>::OffsetTime(float offset);
template<> void AnimationCurveTpl<float>::ScaleTime(float scale);
template<> void AnimationCurveTpl<float>::OffsetValue(float offset);
template<> void AnimationCurveTpl<float>::ScaleValue(float scale);
template<> void AnimationCurveTpl<Quaternionf>::EnsureQuaternionContinuity();
template<> void AnimationCurveTpl<Quaternionf>::AlignQuaternionKeys();
template<> void AnimationCurveTpl<Quaternionf>::AlignLastQuaternionKey();
