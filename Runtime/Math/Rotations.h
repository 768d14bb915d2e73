#pragma once
// Conversions between the three forms of a rotation (Euler angles, quaternion, rotation matrix) and
// the rotation builders that transforms, physics, particles, animation and navigation call. Angles
// are radians. Pure single-precision computations: no allocation, no logging, any thread.

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

struct Matrix3x3f;
struct Matrix4x4f;

// The order in which the three axis rotations of Euler angles (x, y, z) are applied to a vector;
// stored in data files (the curves' "m_RotationOrder").
enum RotationOrder
{
    kOrderXYZ = 0,  // x first, then y, then z: (qz * qy) * qx
    kOrderXZY = 1,  // (qy * qz) * qx
    kOrderYZX = 2,  // (qx * qz) * qy
    kOrderYXZ = 3,  // (qz * qx) * qy
    kOrderZXY = 4,  // (qy * qx) * qz; the order of the scripting API and of EulerToMatrix
    kOrderZYX = 5,  // (qx * qy) * qz
    kRotationOrderCount = 6,
};

// The rotation of Euler angles in the given order (not normalised). An order outside 0..5 gives the
// identity.
Quaternionf EulerToQuaternion(const Vector3f& euler, int order);
// Euler angles of q for the given order; q is used as it is (callers normalise). Near the poles the
// angle of the last-applied axis is 0. An order outside 0..5 gives (0, 0, 0).
Vector3f QuaternionToEuler(const Quaternionf& q, int order);

// Ry * Rx * Rz of the full angles (kOrderZXY).
void EulerToMatrix(const Vector3f& euler, Matrix3x3f& out);
// The rotation matrix of q (not normalised); returns out.
Matrix3x3f& QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& out);
// The same nine values in the upper-left 3x3 of a 4x4 with no translation.
void QuaternionToMatrix4x4(const Quaternionf& q, Matrix4x4f& out);
// Shoemake's method, normalised at the end; an all-zero matrix gives NaNs.
void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& out);
void Matrix4x4ToQuaternion(const Matrix4x4f& m, Quaternionf& out);

// The rotation taking from onto to; identity when either is shorter than kEpsilon.
Quaternionf QuaternionFromToRotation(const Vector3f& from, const Vector3f& to);
// The same for unit vectors, without the length tests.
Quaternionf QuaternionFromToRotationUnchecked(const Vector3f& from, const Vector3f& to);

// The rotation whose z axis is forward and whose y axis lies in the plane of forward and up. A
// forward shorter than kEpsilon, or up parallel to forward or zero, writes the identity and gives
// false; a rebuilt basis that is not orthonormal within 0.000001 gives false and leaves out as it was.
bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f& out);
// The same as a quaternion; on false out is left untouched.
bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf& out);

// Spherical interpolation along the shorter arc; t is not clamped.
Quaternionf QuaternionSlerp(const Quaternionf& a, const Quaternionf& b, float t);
// The angle between two rotations in radians, 0..pi.
float QuaternionAngle(const Quaternionf& a, const Quaternionf& b);
