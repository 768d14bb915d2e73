#pragma once
// Rotation operations of the animation runtime on float4 quaternions (x, y, z, w): the shortest arc
// between two directions, normalised blending and Euler angles. Pure functions; any thread.

#include "Runtime/Animation/Runtime/Math/Float4.h"

// normalise(u × v, u·v + sqrt(|u|²·|v|²)): the rotation turning direction u onto direction v.
float4 ShortestArcRotation(const float4& u, const float4& v);
// normalise(a + weight × (b' − a)), b' = −b when the four-lane dot product a·b is negative.
float4 NlerpQuaternion(const float4& a, const float4& b, float weight);
// Angles (ax, ay, az) with q = Rz(az) ⊗ Ry(ay) ⊗ Rx(ax), the fourth lane az. Near ay = ±90° (where
// (2wy − 2xz)² reaches 0.99999595) the whole twist goes to ax and az is 0.
float4 QuaternionToEulerZYX(const float4& q);
