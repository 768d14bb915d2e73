#pragma once
// Conversions between whole vector and rotation curves and their per-component float curves: the
// legacy curve access of the scripting API hands out one float curve per component, and the clip
// builder turns Euler-angle curves into rotation curves. Main-thread work; none of the curves may
// be evaluated meanwhile.

#include "Runtime/Curves/AnimationCurve.h"

// out[c] becomes component c of source key for key (time, value and both slopes), with the
// source's wrap modes and rotation order. The output curves must exist (null ones are skipped);
// their previous keys are replaced.
void SplitQuaternionCurve(const QuaternionCurve& source, AnimationCurve* const out[4]);
void SplitVector3Curve(const Vector3Curve& source, AnimationCurve* const out[3]);

// out[0..2] become the Euler angles x, y, z in degrees of each key, in the source's rotation order,
// with slopes taken from the rotation slopes modulo a full turn around each key. The key values
// are the plain angles, so neighbouring keys may differ by a full turn. A single key gets zero
// slopes. The source's wrap modes are carried over; the rotation order is not.
void QuaternionCurveToEulerCurves(const QuaternionCurve& source, AnimationCurve* const out[3]);

// Keeps the rotation formed by key i of four component curves in the hemisphere of key i - 1 (key 0
// compared with the last), then smooths every key of the four. Nothing unless all four exist and
// have the same non-zero key count.
void EnsureComponentQuaternionContinuity(AnimationCurve* x, AnimationCurve* y, AnimationCurve* z, AnimationCurve* w);

// The rotation of three Euler-angle curves in degrees at time, in the rotation order of curve x.
// Evaluates through each curve's own cache.
Quaternionf EvaluateEulerCurves(const AnimationCurve& x, const AnimationCurve& y, const AnimationCurve& z, float time);

// Adds a key to rotation curve out at every key time of x, y and z, holding the rotation there, with
// slopes measured a thousandth of each segment in from its ends; the wrap modes of x; the keys
// aligned into one hemisphere. out's rotation order is left as it was.
void BuildQuaternionCurveFromEuler(const AnimationCurve& x, const AnimationCurve& y, const AnimationCurve& z,
                                   QuaternionCurve& out);
