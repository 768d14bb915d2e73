#pragma once
// Rotation operations of the animation runtime on float4 quaternions (x, y, z, w): the shortest arc
// between two directions, normalised blending and Euler angles. Pure functions; any thread.

#include "Runtime/Animation/Runtime/Math/Float4.h"

// normalise(u × v, u·v + sqrt(|u|²·|v|²)): the rotation turning direction u onto direction v; the
// identity where that is zero (a zero direction, or two exactly opposite ones).
float4 ShortestArcRotation(const float4& u, const float4& v);
// normalise(a + weight × (b' − a)), b' = −b when the four-lane dot product a·b is negative.
float4 NlerpQuaternion(const float4& a, const float4& b, float weight);
// Angles (ax, ay, az) with q = Rz(az) ⊗ Ry(ay) ⊗ Rx(ax), the fourth lane az. Near ay = ±90° (where
// (2wy − 2xz)² reaches 0.99999595) the whole twist goes to ax and az is 0. Computed on four lanes
// with the processor's reciprocal and reciprocal-root estimates, so the last bits may differ
// between processors; at |sin ay| = 1 the capped root gives ±π/2 rather than NaN.
float4 QuaternionToEulerZYX(const float4& q);
// The unit quaternion of the rotation matrix with columns x, y and z: the branch is chosen by
// x.x ≥ 0, then y.y + z.z ≥ 0 (w case) or not (x case); by y.y − z.z ≥ 0 (y case) or not (z case)
// when x.x < 0, so that the chosen lane is positive; then normalised.
float4 QuaternionFromMatrixColumns(const float4& x, const float4& y, const float4& z);
