#include "Runtime/Audio/Core/AudioCurves.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <new>

bool AudioCurvesEqual(const AnimationCurve& a, const AnimationCurve& b)
{
    if (a.GetKeyCount() != b.GetKeyCount() || a.m_PreInfinity != b.m_PreInfinity ||
        a.m_PostInfinity != b.m_PostInfinity || a.m_RotationOrder != b.m_RotationOrder)
        return false;
    for (int i = 0; i < a.GetKeyCount(); ++i)
    {
        const Keyframe& x = a.GetKey(i);
        const Keyframe& y = b.GetKey(i);
        if (x.time != y.time || x.value != y.value || x.inSlope != y.inSlope || x.outSlope != y.outSlope)
            return false;
    }
    return true;
}

bool AudioStoreCurveScaledToOne(AnimationCurve& stored, const AnimationCurve& curve)
{
    if (AudioCurvesEqual(stored, curve))
        return false;
    stored.m_Curve.assign(curve.m_Curve.begin(), curve.m_Curve.end());
    stored.m_PreInfinity = curve.m_PreInfinity;
    stored.m_PostInfinity = curve.m_PostInfinity;
    stored.m_RotationOrder = curve.m_RotationOrder;
    stored.InvalidateCache();
    const float end = stored.GetKeyCount() > 0 ? stored.GetTimeRange().second : 0.0f;
    if (end > 0.0f && end == end)
        stored.ScaleTime(1.0f / end);
    return true;
}

AnimationCurve* AudioNewCurveWithValidKeys(const AnimationCurve& curve, MemoryLabel label)
{
    void* storage = NewWithLabel(sizeof(AnimationCurve), label, 16, __FILE__, __LINE__);
    if (storage == nullptr)
        return nullptr;
    AnimationCurve* copy = new (storage) AnimationCurve(label);
    copy->m_Curve.assign(curve.m_Curve.begin(), curve.m_Curve.end());
    AudioDropInvalidKeys(*copy);
    return copy;
}

void AudioDropInvalidKeys(AnimationCurve& curve)
{
    curve.RemoveInvalidKeys();
    curve.InvalidateCache();
}
