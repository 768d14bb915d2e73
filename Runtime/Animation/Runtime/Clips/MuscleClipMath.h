#pragma once
// The rotations that muscle clip preparation and root motion share (not part of their contract):
// the turn of a rotation about the vertical axis and the clip's orientation offset.

#include "Runtime/Animation/Runtime/Math/Float4.h"

// The vertical-axis part of q: the shortest arc T taking q's up axis back to (0, 1, 0), then the y
// and w of T ⊗ q, normalised.
float4 VerticalTurn(const float4& q);
// The rotation about the vertical axis by the clip's orientation offset in degrees: wrapped to
// [-180, 180), the half angle clamped to ±1.5707954, normalise(0, tan, 0, 1) with the tangent the
// polynomial sine over the polynomial cosine.
float4 OrientationOffsetRotation(float degrees);
// x / x.w per lane, or x / 1e-6 when |x.w| is below 1e-6: a rotation's tangent vector.
float4 RotationTangent(const float4& q);
