#pragma once
// Vector operations that the scripting vector functions, skinning, mesh, joint and particle code
// call: orthonormal frames, moving and turning one vector towards another, interpolation along the
// arc between two vectors, and a normalisation that stays accurate for very large or very small
// vectors. Lengths not above kEpsilon count as zero; 0.99999 decides when two directions count as
// parallel or opposite.

#include "Runtime/Math/Vector3.h"

// A unit vector perpendicular to n (n need not be unit length, but must not be zero).
Vector3f OrthogonalUnitVector(const Vector3f& n);

// Gram-Schmidt of three vectors in place, with fallbacks: a short normal becomes (1, 0, 0), a short
// tangent OrthogonalUnitVector(normal), a short binormal normal x tangent.
void OrthoNormalize(Vector3f& normal, Vector3f& tangent, Vector3f& binormal);
// The first two steps of OrthoNormalize (a tangent of exactly kEpsilon length is normalised here).
void OrthoNormalizeVectors(Vector3f& normal, Vector3f& tangent);
// Gram-Schmidt without zero-length tests.
void OrthoNormalizeUnguarded(Vector3f& u, Vector3f& v, Vector3f& w);

// current moved towards target by at most maxDistance; target itself when it is within reach.
Vector3f MoveTowards(const Vector3f& current, const Vector3f& target, float maxDistance);
// current's direction turned towards target's by at most maxAngle radians and its length moved
// towards target's by at most maxLengthChange.
Vector3f RotateTowards(const Vector3f& current, const Vector3f& target, float maxAngle, float maxLengthChange);
// Interpolation along the arc from a to b, the length interpolated linearly; t is not clamped.
Vector3f Vector3Slerp(const Vector3f& a, const Vector3f& b, float t);

// Unit vector of v that neither overflows nor underflows; components not above kEpsilon count as 0
// and the zero vector gives (0, 1, 0).
Vector3f NormalizeRobust(const Vector3f& v);
// The same, also giving the inverse of v's length (0 for the zero vector).
Vector3f NormalizeRobustWithInverse(const Vector3f& v, float& inverseLength);
