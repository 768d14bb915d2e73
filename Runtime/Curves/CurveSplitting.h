#pragma once
// Reshaping curves without changing how they play, for the animation-clip builder: cutting a key
// into the middle of a segment, writing a float curve into one component of a vector or rotation
// curve, and the stand-alone Hermite helpers of the curve code. (Range extraction and the key
// searches are members of the curve.) Main-thread work; the curves must not be evaluated meanwhile.

#include "Runtime/Curves/AnimationCurve.h"

// The key on segment left-right at time, keeping the segment's shape: its value and slope there,
// stepped where the segment steps. Times well outside the segment give the nearer end's value with
// zero slopes; segments of 1.7453293e-7 or less get the slope 5729578.
template<class T>
KeyframeTpl<T> SplitSegment(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, float time);

// Writes float curve source into component `component` (0-2 for vectors, 0-3 for rotations) of
// destination: an empty destination gets one key per source key with the other components from
// defaultValue; otherwise keys are cut in where the source has keys, then every key's component
// is taken from the source. Component 0 also carries the source's wrap modes over.
void MergeComponentCurve(const AnimationCurve& source, int component, Vector3Curve& destination,
                         const Vector3f& defaultValue);
void MergeComponentCurve(const AnimationCurve& source, int component, QuaternionCurve& destination,
                         const Quaternionf& defaultValue);

// The weights of the left value, left tangent, right tangent and right value at s, in double
// precision: (2s^3 - 3s^2 + 1, s^3 - 2s^2 + s, s^3 - s^2, -2s^3 + 3s^2).
void HermiteBasis(double s, double basis[4]);

// The segment's value at time, without the stepped rule.
template<class T>
T HermiteInterpolate(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, float time);

// Sets left.outSlope and right.inSlope so that the segment passes through valueA at normalised
// position positionA and valueB at positionB. The positions must differ and lie strictly between 0
// and 1. A segment shorter than 1.1920929e-7 gets zero slopes.
template<class T>
void FitHermiteSlopes(KeyframeTpl<T>& left, KeyframeTpl<T>& right, float positionA, float positionB,
                      const T& valueA, const T& valueB);
