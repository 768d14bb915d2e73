#include "Runtime/Curves/AnimationCurve.h"

namespace
{
constexpr float kCurveInfinity = __builtin_inff();
// The shortest segment the cached cubic divides by.
constexpr float kMinCachedSegmentLength = 0.0001f;
// How far below the asking time a clamped run before the first key is cached.
constexpr float kClampedRunBeforeFirstKey = 1000.0f;

template<class T>
void SetConstantRun(CurveCacheEntryTpl<T>& cache, float start, float end, const T& value)
{
    cache.time = start;
    cache.timeEnd = end;
    cache.a = T{};
    cache.b = T{};
    cache.c = T{};
    cache.d = value;
}

// Number of keys whose time is <= time. Stays within [0, n] whatever order the keys are in.
template<class T>
int CountKeysNotAfter(const KeyframeTpl<T>* keys, int count, float time)
{
    int first = 0;
    while (count > 0)
    {
        const int half = count / 2;
        if (time < keys[first + half].time)
            count = half;
        else
        {
            first += half + 1;
            count -= half + 1;
        }
    }
    return first;
}

float ClampIntoRange(float time, float first, float last)
{
    if (time < first)
        time = first;
    if (time > last)
        time = last;
    return time;
}
}

template<class T>
AnimationCurveTpl<T>::AnimationCurveTpl()
    : m_Curve(kMemDynamicArray), m_PreInfinity(kInternalClamp), m_PostInfinity(kInternalClamp), m_RotationOrder(kOrderZXY)
{
}

template<class T>
AnimationCurveTpl<T>::AnimationCurveTpl(MemoryLabel keyLabel)
    : m_Curve(keyLabel), m_PreInfinity(kInternalClamp), m_PostInfinity(kInternalClamp), m_RotationOrder(kOrderZXY)
{
}

template<class T>
T AnimationCurveTpl<T>::EvaluateCacheMiss(float time, Cache& cache) const
{
    const int count = GetKeyCount();
    if (count == 0)
        return T{};
    const float first = m_Curve[0].time;
    const float last = m_Curve[count - 1].time;
    if (!IsFinite(first) || !IsFinite(last))
        return T{};
    const float range = last - first;

    // The last key's time belongs to the post-infinity side, the first key's time to the range.
    const bool after = time >= last;
    if (after || time < first)
    {
        const int32_t mode = after ? m_PostInfinity : m_PreInfinity;
        if (mode == kInternalClamp)
        {
            if (after)
                SetConstantRun(cache, last, kCurveInfinity, m_Curve[count - 1].value);
            else
                SetConstantRun(cache, time - kClampedRunBeforeFirstKey, first, m_Curve[0].value);
        }
        else if (mode == kInternalRepeat)
        {
            const float relative = time - first;
            // Single-precision rounding can put the wrapped time a few units in the last place
            // outside the range; the clamp keeps the segment search inside the keys.
            const float wrapped = ClampIntoRange(relative - __builtin_floorf(relative / range) * range + first, first, last);
            int lhs, rhs;
            FindIndexForSampling(cache, wrapped, lhs, rhs);
            CacheSegment(lhs, rhs, time - wrapped, cache);
        }
        else
            return EvaluateWithoutCache(time);
    }
    else
    {
        int lhs, rhs;
        FindIndexForSampling(cache, time, lhs, rhs);
        CacheSegment(lhs, rhs, 0.0f, cache);
    }
    return EvaluateCache(cache, time);
}

template<class T>
T AnimationCurveTpl<T>::EvaluateClampCacheMiss(float time, Cache& cache) const
{
    const int count = GetKeyCount();
    const float first = m_Curve[0].time;
    const float last = m_Curve[count - 1].time;
    if (time > last)
        SetConstantRun(cache, last, kCurveInfinity, m_Curve[count - 1].value);
    else if (time < first)
        SetConstantRun(cache, time - kClampedRunBeforeFirstKey, first, m_Curve[0].value);
    else
    {
        int lhs, rhs;
        FindIndexForSampling(cache, time, lhs, rhs);
        CacheSegment(lhs, rhs, 0.0f, cache);
    }
    return EvaluateCache(cache, time);
}

template<class T>
T AnimationCurveTpl<T>::EvaluateWithoutCache(float time) const
{
    const int count = GetKeyCount();
    if (count == 0)
        return T{};
    const float wrapped = WrapTime(time);
    int lhs, rhs;
    FindIndexForSampling(m_Cache[0], wrapped, lhs, rhs);
    const Keyframe& left = m_Curve[lhs];
    const Keyframe& right = m_Curve[rhs];

    const float dt = right.time - left.time;
    float s = 0.0f;
    T m1{};
    T m2{};
    if (dt != 0.0f)
    {
        s = (wrapped - left.time) / dt;
        m1 = left.outSlope * dt;
        m2 = right.inSlope * dt;
    }
    const float s2 = s * s;
    const float s3 = s2 * s;
    const float h00 = 2.0f * s3 - 3.0f * s2 + 1.0f;
    const float h10 = s3 - 2.0f * s2 + s;
    const float h11 = s3 - s2;
    const float h01 = -2.0f * s3 + 3.0f * s2;
    T value = left.value * h00 + m1 * h10 + m2 * h11 + right.value * h01;

    const unsigned stepped = SteppedValueMask(left.outSlope, right.inSlope);
    for (int c = 0; c < CurveValueTraits<T>::kComponentCount; ++c)
    {
        if (stepped & (1u << c))
            CurveComponent(value, c) = CurveComponent(left.value, c);
    }
    return value;
}

template<class T>
float AnimationCurveTpl<T>::WrapTime(float time) const
{
    const int count = GetKeyCount();
    if (count == 0)
        return time;
    const float first = m_Curve[0].time;
    const float last = m_Curve[count - 1].time;
    int32_t mode;
    if (time < first)
        mode = m_PreInfinity;
    else if (time > last)
        mode = m_PostInfinity;
    else
        return time;

    if (mode == kInternalClamp)
        return time < first ? first : last;
    const float range = last - first;
    const float relative = time - first;
    if (mode == kInternalPingPong)
    {
        const float period = 2.0f * range;
        const float p = relative - __builtin_floorf(relative / period) * period - range;
        return range - Abs(p) + first;
    }
    return relative - __builtin_floorf(relative / range) * range + first;
}

template<class T>
void AnimationCurveTpl<T>::FindIndexForSampling(const Cache& cache, float time, int& lhs, int& rhs) const
{
    const int count = GetKeyCount();
    const Keyframe* keys = m_Curve.data();
    // -1 means no hint; any other index outside the keys (an entry kept across a change of keys)
    // is treated the same so that the probes never read past the array.
    const int hint = cache.index;
    if (hint >= 0 && hint < count)
    {
        if (time > keys[hint].time)
        {
            for (int step = 1; step <= 3; ++step)
            {
                const int next = hint + step;
                if (next < count && time < keys[next].time)
                {
                    lhs = next - 1;
                    rhs = next;
                    return;
                }
            }
        }
        else if (time <= keys[hint].time)
        {
            if (time >= keys[hint].time)
            {
                lhs = hint;
                rhs = hint + 1 < count ? hint + 1 : count - 1;
                return;
            }
            if (hint - 1 >= 0 && time >= keys[hint - 1].time)
            {
                lhs = hint - 1;
                rhs = hint;
                return;
            }
            if (hint - 2 >= 0 && time >= keys[hint - 2].time)
            {
                lhs = hint - 2;
                rhs = hint - 1;
                return;
            }
        }
    }

    const int notAfter = CountKeysNotAfter(keys, count, time);
    // A time a rounding step below the first key (wrapped times, keys out of order in a data file)
    // would give -1; it belongs to the first key.
    lhs = notAfter - 1 > 0 ? notAfter - 1 : 0;
    rhs = notAfter < count - 1 ? notAfter : count - 1;
}

template<class T>
void AnimationCurveTpl<T>::CacheSegment(int lhs, int rhs, float timeOffset, Cache& cache) const
{
    const Keyframe& left = m_Curve[lhs];
    const Keyframe& right = m_Curve[rhs];
    cache.index = lhs;
    cache.time = left.time + timeOffset;
    cache.timeEnd = timeOffset + right.time;

    const float dx = Max(kMinCachedSegmentLength, right.time - left.time);
    const float inverseSquare = 1.0f / (dx * dx);
    const T dy = right.value - left.value;
    const T& m1 = left.outSlope;
    const T& m2 = right.inSlope;
    cache.a = ((dx * m1 + m2 * dx) - dy - dy) * inverseSquare / dx;
    cache.b = (dy + dy + dy - dx * m1 - dx * m1 - m2 * dx) * inverseSquare;
    cache.c = m1;
    cache.d = left.value;

    const unsigned stepped = SteppedValueMask(left.outSlope, right.inSlope);
    for (int c = 0; c < CurveValueTraits<T>::kComponentCount; ++c)
    {
        if (stepped & (1u << c))
        {
            CurveComponent(cache.a, c) = 0.0f;
            CurveComponent(cache.b, c) = 0.0f;
            CurveComponent(cache.c, c) = 0.0f;
        }
    }
}

template<class T>
std::pair<float, float> AnimationCurveTpl<T>::GetTimeRange() const
{
    if (m_Curve.empty())
        return std::pair<float, float>(kCurveInfinity, -kCurveInfinity);
    return std::pair<float, float>(m_Curve[0].time, m_Curve[m_Curve.size() - 1].time);
}

template<class T>
int AnimationCurveTpl<T>::AddKey(const Keyframe& key)
{
    InvalidateCache();
    const int count = GetKeyCount();
    // Lower bound: the first key whose time is not less than the new one.
    int position = 0;
    int remaining = count;
    while (remaining > 0)
    {
        const int half = remaining / 2;
        if (m_Curve[position + half].time < key.time)
        {
            position += half + 1;
            remaining -= half + 1;
        }
        else
            remaining = half;
    }
    if (position < count && !(key.time < m_Curve[position].time))
        return -1;
    m_Curve.insert(m_Curve.begin() + position, key);
    if (GetKeyCount() != count + 1)
        return -1;
    return position;
}

template<class T>
void AnimationCurveTpl<T>::EraseKeys(int first, int end)
{
    InvalidateCache();
    const int count = GetKeyCount();
    if (first < 0)
        first = 0;
    if (end > count)
        end = count;
    if (first >= end)
        return;
    m_Curve.erase(m_Curve.begin() + first, m_Curve.begin() + end);
}

template<class T>
void AnimationCurveTpl<T>::RemoveInvalidKeys()
{
    size_t kept = 0;
    for (size_t i = 0; i < m_Curve.size(); ++i)
    {
        const Keyframe& key = m_Curve[i];
        if (!IsFinite(key.time) || !AllComponentsFinite(key.value))
            continue;
        if (kept != i)
            m_Curve[kept] = key;
        ++kept;
    }
    m_Curve.resize_uninitialized(kept);
}

template<class T>
void AnimationCurveTpl<T>::SetPreInfinity(int wrapMode)
{
    m_PreInfinity = WrapModeToInternal(wrapMode);
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::SetPostInfinity(int wrapMode)
{
    m_PostInfinity = WrapModeToInternal(wrapMode);
    InvalidateCache();
}

template class AnimationCurveTpl<float>;
template class AnimationCurveTpl<Vector3f>;
template class AnimationCurveTpl<Quaternionf>;
