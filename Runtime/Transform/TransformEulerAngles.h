#pragma once
// The Euler-angle conversions of a Transform's local rotation, in the six rotation orders of
// RotationOrder (Rotations.h). They are the transform's own pair, not the general ones of
// Rotations.h: at the gimbal pole the last-applied angle becomes 0 and the first-applied one
// carries the remaining rotation, and building a rotation uses one sign table per order, so that a
// rotation read and written back compares equal lane by lane. Pure functions, any thread.

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

namespace TransformEuler
{
// Radians (x, y, z) of q in the order; q need not be unit length. (0, 0, 0) for an order outside 0-5.
Vector3f QuaternionToEuler(const Quaternionf& q, int order);
// The rotation of the angles in degrees, normalised as every stored rotation is; the identity for
// an order outside 0-5.
Quaternionf EulerDegreesToQuaternion(const Vector3f& degrees, int order);
}
