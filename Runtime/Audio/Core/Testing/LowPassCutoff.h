#pragma once
// A low-pass filter's custom curve read at a normalized distance, for tests of the curve a filter
// keeps and hands back.

#include "Runtime/Audio/Core/AudioLowPassFilter.h"

// The normalized cutoff at a normalized distance: key 0 for a single key or a maximum distance of
// 0 or less (and the default for an empty curve), else the curve's value there.
inline float EvaluateNormalizedCutoff(const AudioLowPassFilter& filter, float distance, float maxDistance)
{
    const AnimationCurve& curve = filter.GetCustomCutoffCurve();
    if (curve.GetKeyCount() == 0)
        return AudioLowPassFilter::kDefaultNormalizedCutoff;
    if (curve.GetKeyCount() == 1 || !(maxDistance > 0.0f))
        return curve.GetKey(0).value;
    return curve.Evaluate(distance / maxDistance);
}
