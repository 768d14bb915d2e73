#pragma once
// The curve handling the source and the low-pass filter share: their curves run over the distance
// to the listener divided by the source's maximum distance, so a curve handed in is stored with its
// time axis scaled to end at 1, and scripts get copies holding only finite keys.

#include "Runtime/Curves/AnimationCurve.h"

// Equal key counts, keys equal as floats, and the same wrap modes and rotation order.
bool AudioCurvesEqual(const AnimationCurve& a, const AnimationCurve& b);
// Copies the whole curve into stored, then scales its times so that the last key lies at 1. A last key
// at 0 or before has no finite scale: the keys then keep their times, so that a single key keeps
// its value. True when stored changed.
bool AudioStoreCurveScaledToOne(AnimationCurve& stored, const AnimationCurve& curve);
// A new curve (of the label, Audio unless a script will own it) holding the finite keys of curve,
// with the default wrap modes and order; null when out of memory. The caller owns it.
AnimationCurve* AudioNewCurveWithValidKeys(const AnimationCurve& curve, MemoryLabel label = kMemAudio);
// Drops the keys that are not finite and invalidates the evaluation cache.
void AudioDropInvalidKeys(AnimationCurve& curve);
