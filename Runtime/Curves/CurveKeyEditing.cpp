// Automatic slopes, key moves, loop seams, rotation hemispheres and time and value scaling of
// curves, for the scripting API, particles, audio and the clip builder. Main-thread editing.

#include "Runtime/Curves/AnimationCurve.h"

namespace
{
// A neighbour's secant counts only when the keys are more than this far apart in time.
constexpr float kSecantTimeGap = 0.00001f;
// Keys closer than this in time to a moved key's new time make the move keep the old time.
constexpr float kMoveKeySnapDistance = 0.00001f;

template<class T>
T KeySecant(const KeyframeTpl<T>& from, const KeyframeTpl<T>& to)
{
    return (to.value - from.value) / (to.time - from.time);
}

template<class T>
T GuardedKeySecant(const KeyframeTpl<T>& from, const KeyframeTpl<T>& to)
{
    const float dt = to.time - from.time;
    if (Abs(dt) > kSecantTimeGap)
        return (to.value - from.value) / dt;
    return T{};
}

template<class T>
bool HasFiniteTimeRange(const AnimationCurveTpl<T>& curve)
{
    const int count = curve.GetKeyCount();
    return count > 0 && IsFinite(curve.GetKey(0).time) && IsFinite(curve.GetKey(count - 1).time);
}

template<class T>
void SetBothSlopes(KeyframeTpl<T>& key, const T& slope)
{
    key.inSlope = slope;
    key.outSlope = slope;
}
}

template<>
void AnimationCurveTpl<float>::SmoothTangents(int index, float weight)
{
    const int count = GetKeyCount();
    if (count <= 1 || index < 0 || index >= count)
        return;
    const Keyframe* keys = m_Curve.data();
    float slope;
    if (index == 0)
        slope = KeySecant(keys[0], keys[1]);
    else if (index == count - 1)
        slope = KeySecant(keys[count - 2], keys[count - 1]);
    else
        slope = (1.0f + weight) * 0.5f * GuardedKeySecant(keys[index - 1], keys[index]) +
                (1.0f - weight) * 0.5f * GuardedKeySecant(keys[index], keys[index + 1]);
    SetBothSlopes(m_Curve[index], slope);
    InvalidateCache();
}

template<>
void AnimationCurveTpl<float>::SmoothAllTangents()
{
    for (int i = 0; i < GetKeyCount(); ++i)
        SmoothTangents(i, 0.0f);
}

template<>
void AnimationCurveTpl<float>::AutoTangents(int index, float weight)
{
    const int count = GetKeyCount();
    if (count <= 1 || index < 0 || index >= count)
        return;
    if (index == 0 || index == count - 1)
    {
        SetBothSlopes(m_Curve[index], 0.0f);
        InvalidateCache();
        return;
    }

    const Keyframe& previous = m_Curve[index - 1];
    const Keyframe& key = m_Curve[index];
    const Keyframe& next = m_Curve[index + 1];
    const float dL = key.value - previous.value;
    const float dR = next.value - key.value;
    const float sL = GuardedKeySecant(previous, key);
    const float sR = GuardedKeySecant(key, next);
    const float span = next.time - previous.time;
    const float sC = Abs(span) > kSecantTimeGap ? (dL + dR) / span : 0.0f;

    float slope = 0.0f;
    // Only a key on a monotone run gets a slope; extremes and flat sides stay level.
    if ((sL > 0.0f && sR > 0.0f) || (sL < 0.0f && sR < 0.0f))
    {
        const float h = float((1.0 - double(weight)) * 0.5);
        const float L = (weight + h) * (dL + dR);
        const float R = (dL + dR) * h;
        if (Abs(dL) >= Abs(L))
        {
            const float q = Abs(R) > kSecantTimeGap ? (dL - L) / R : 0.0f;
            slope = (1.0f - q) * sC;
        }
        else if (Abs(R) > Abs(dL))
        {
            const float q = Abs(R) > kSecantTimeGap ? dL / R : 0.0f;
            slope = sC * q;
        }
        else
            slope = sC;
    }
    SetBothSlopes(m_Curve[index], slope);
    InvalidateCache();
}

template<>
void AnimationCurveTpl<float>::SetLinearTangents()
{
    const int count = GetKeyCount();
    for (int i = 0; i + 1 < count; ++i)
    {
        Keyframe& left = m_Curve[i];
        Keyframe& right = m_Curve[i + 1];
        const float slope = (left.value - right.value) / (left.time - right.time);
        left.outSlope = slope;
        right.inSlope = slope;
    }
}

template<>
void AnimationCurveTpl<float>::MakeLinear()
{
    const int count = GetKeyCount();
    if (count < 2)
        return;
    for (int i = 0; i + 1 < count; ++i)
    {
        Keyframe& left = m_Curve[i];
        Keyframe& right = m_Curve[i + 1];
        const float slope = (right.value - left.value) / (right.time - left.time);
        left.outSlope = slope;
        right.inSlope = slope;
    }
    InvalidateCache();
}

template<>
int AnimationCurveTpl<float>::AddKeySmooth(float time, float value)
{
    const int index = AddKey(Keyframe::Construct(time, value));
    if (index == -1)
        return -1;
    if (index > 0)
        SmoothTangents(index - 1, 0.0f);
    SmoothTangents(index, 0.0f);
    if (index + 1 < GetKeyCount())
        SmoothTangents(index + 1, 0.0f);
    return index;
}

template<>
int AnimationCurveTpl<float>::MoveKey(int index, const Keyframe& key)
{
    if (index < 0 || index >= GetKeyCount())
        return -1;
    Keyframe moved = key;
    const float oldTime = m_Curve[index].time;
    EraseKeys(index, index + 1);

    // A time that lands on top of a remaining key would collapse the two; the key stays put.
    const int count = GetKeyCount();
    const int segment = FindSplitSegment(moved.time);
    if (segment >= 0)
    {
        const auto isNear = [&](int i) { return Abs(m_Curve[i].time - moved.time) < kMoveKeySnapDistance; };
        if ((segment > 0 && isNear(segment - 1)) || isNear(segment) || (segment + 1 < count && isNear(segment + 1)) ||
            isNear(count - 1))
            moved.time = oldTime;
    }
    return AddKey(moved);
}

template<class T>
void AnimationCurveTpl<T>::SmoothLoopTangent(int index, float weight)
{
    const int count = GetKeyCount();
    if (count < 2 || index < 0 || index >= count)
        return;
    // Across the seam the neighbours are the key before the repeated last one and the one after
    // the first; the time gaps are taken as stored, so both are negative there.
    const int previous = index == 0 ? count - 2 : index - 1;
    const int next = index == count - 1 ? 1 : index + 1;
    const Keyframe* keys = m_Curve.data();
    const T left = GuardedKeySecant(keys[previous], keys[index]);
    const T right = GuardedKeySecant(keys[index], keys[next]);
    const T slope = (1.0f + weight) * 0.5f * left + (1.0f - weight) * 0.5f * right;
    SetBothSlopes(m_Curve[index], slope);
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::AddLoopKey(float time)
{
    if (!HasFiniteTimeRange(*this))
        return;
    const Keyframe& firstKey = m_Curve[0];
    const Keyframe loopKey = {time, firstKey.value, firstKey.outSlope, firstKey.outSlope};
    AddKey(loopKey);
    SmoothLoopTangent(0, 0.0f);
    SmoothLoopTangent(GetKeyCount() - 1, 0.0f);
}

template<>
void AnimationCurveTpl<Quaternionf>::EnsureQuaternionContinuity()
{
    if (!HasFiniteTimeRange(*this))
        return;
    const int count = GetKeyCount();
    // The first key is compared with the last so that a looping clip stays continuous at its seam.
    Quaternionf previous = m_Curve[count - 1].value;
    for (int i = 0; i < count; ++i)
    {
        Quaternionf& value = m_Curve[i].value;
        if (Dot(previous, value) < 0.0f)
            value = -value;
        previous = value;
    }
    if (count <= 1)
        return;
    for (int i = 0; i < count; ++i)
    {
        const Keyframe* keys = m_Curve.data();
        Quaternionf slope;
        if (i == 0)
            slope = KeySecant(keys[0], keys[1]);
        else if (i == count - 1)
            slope = KeySecant(keys[count - 2], keys[count - 1]);
        else
            slope = 0.5f * GuardedKeySecant(keys[i - 1], keys[i]) + 0.5f * GuardedKeySecant(keys[i], keys[i + 1]);
        SetBothSlopes(m_Curve[i], slope);
        InvalidateCache();
    }
}

template<>
void AnimationCurveTpl<Quaternionf>::AlignQuaternionKeys()
{
    if (!HasFiniteTimeRange(*this))
        return;
    const int count = GetKeyCount();
    Quaternionf previous = m_Curve[count - 1].value;
    for (int i = 0; i < count; ++i)
    {
        Keyframe& key = m_Curve[i];
        if (Dot(previous, key.value) < 0.0f)
        {
            key.value = -key.value;
            key.inSlope = -key.inSlope;
            key.outSlope = -key.outSlope;
        }
        previous = key.value;
    }
}

template<>
void AnimationCurveTpl<Quaternionf>::AlignLastQuaternionKey()
{
    const int count = GetKeyCount();
    if (count < 2)
        return;
    Quaternionf& last = m_Curve[count - 1].value;
    if (Dot(m_Curve[count - 2].value, last) < 0.0f)
        last = -last;
    SmoothLoopTangent(count - 1, 0.0f);
}

template<>
void AnimationCurveTpl<float>::OffsetTime(float offset)
{
    for (Keyframe& key : m_Curve)
        key.time += offset;
    InvalidateCache();
}

template<>
void AnimationCurveTpl<float>::ScaleTime(float scale)
{
    for (Keyframe& key : m_Curve)
    {
        key.time *= scale;
        key.inSlope /= scale;
        key.outSlope /= scale;
    }
    InvalidateCache();
}

template<>
void AnimationCurveTpl<float>::OffsetValue(float offset)
{
    for (Keyframe& key : m_Curve)
        key.value += offset;
    InvalidateCache();
}

template<>
void AnimationCurveTpl<float>::ScaleValue(float scale)
{
    for (Keyframe& key : m_Curve)
    {
        key.value *= scale;
        key.inSlope *= scale;
        key.outSlope *= scale;
    }
    InvalidateCache();
}

template void AnimationCurveTpl<float>::SmoothLoopTangent(int, float);
template void AnimationCurveTpl<Vector3f>::SmoothLoopTangent(int, float);
template void AnimationCurveTpl<Quaternionf>::SmoothLoopTangent(int, float);
template void AnimationCurveTpl<float>::AddLoopKey(float);
template void AnimationCurveTpl<Vector3f>::AddLoopKey(float);
template void AnimationCurveTpl<Quaternionf>::AddLoopKey(float);
