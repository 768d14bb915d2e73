#pragma once
// Small single-precision helpers shared by the pose code of Transform and TransformHierarchy: rotating
// by a quaternion, rotation matrices, the guarded scale of the inverse computations and the sign
// rules that mirrored scales apply to rotations and directions. Header-only so that both files (and
// the unity build) see one definition.

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace TransformPoseMath
{
inline bool SignBit(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return (bits >> 31) != 0;
}

// rot(q, v) for a unit quaternion: v + w * t + cross(q.xyz, t) with t = 2 * cross(q.xyz, v).
inline Vector3f Rotate(const Quaternionf& q, const Vector3f& v)
{
    const Vector3f axis(q.x, q.y, q.z);
    const Vector3f t = Cross(axis, v) * 2.0f;
    return v + t * q.w + Cross(axis, t);
}

// R(q) as a column-major 3x3 matrix; q is taken as unit length.
inline Matrix3x3f RotationMatrix(const Quaternionf& q)
{
    const float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    const float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    const float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    Matrix3x3f m;
    m.m_Data[0] = 1.0f - (yy + zz);
    m.m_Data[1] = xy + wz;
    m.m_Data[2] = xz - wy;
    m.m_Data[3] = xy - wz;
    m.m_Data[4] = 1.0f - (xx + zz);
    m.m_Data[5] = yz + wx;
    m.m_Data[6] = xz + wy;
    m.m_Data[7] = yz - wx;
    m.m_Data[8] = 1.0f - (xx + yy);
    return m;
}

// a * b for column-major 3x3 matrices, written out so that every product stays in registers.
inline Matrix3x3f Multiply(const Matrix3x3f& a, const Matrix3x3f& b)
{
    const float* x = a.m_Data;
    const float* y = b.m_Data;
    Matrix3x3f out;
    float* o = out.m_Data;
    o[0] = x[0] * y[0] + x[3] * y[1] + x[6] * y[2];
    o[1] = x[1] * y[0] + x[4] * y[1] + x[7] * y[2];
    o[2] = x[2] * y[0] + x[5] * y[1] + x[8] * y[2];
    o[3] = x[0] * y[3] + x[3] * y[4] + x[6] * y[5];
    o[4] = x[1] * y[3] + x[4] * y[4] + x[7] * y[5];
    o[5] = x[2] * y[3] + x[5] * y[4] + x[8] * y[5];
    o[6] = x[0] * y[6] + x[3] * y[7] + x[6] * y[8];
    o[7] = x[1] * y[6] + x[4] * y[7] + x[7] * y[8];
    o[8] = x[2] * y[6] + x[5] * y[7] + x[8] * y[8];
    return out;
}

// m * diag(s): each column scaled by its scale component.
inline Matrix3x3f ScaleColumns(Matrix3x3f m, const Vector3f& s)
{
    for (int row = 0; row < 3; ++row)
    {
        m.m_Data[row] *= s.x;
        m.m_Data[3 + row] *= s.y;
        m.m_Data[6 + row] *= s.z;
    }
    return m;
}

// diag(s) * m: each row scaled.
inline Matrix3x3f ScaleRows(Matrix3x3f m, const Vector3f& s)
{
    for (int column = 0; column < 3; ++column)
    {
        m.m_Data[column * 3] *= s.x;
        m.m_Data[column * 3 + 1] *= s.y;
        m.m_Data[column * 3 + 2] *= s.z;
    }
    return m;
}

inline Matrix3x3f Transposed(const Matrix3x3f& m)
{
    Matrix3x3f t;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            t.m_Data[row * 3 + column] = m.m_Data[column * 3 + row];
    return t;
}

// A scale component below 1e-9 in magnitude counts as 1 wherever a scale is inverted, so that a
// flattened axis never produces infinities.
inline float GuardScale(float s)
{
    return std::fabs(s) < 1e-9f ? 1.0f : s;
}

inline Vector3f GuardedReciprocal(const Vector3f& s)
{
    return Vector3f(1.0f / GuardScale(s.x), 1.0f / GuardScale(s.y), 1.0f / GuardScale(s.z));
}

// flip(n, q): the vector part of q changes sign by the signs of the other two scale axes, which
// mirrors a rotation through the negative axes of a scale.
inline Quaternionf FlipByScale(const Vector3f& s, const Quaternionf& q)
{
    const bool sx = SignBit(s.x), sy = SignBit(s.y), sz = SignBit(s.z);
    return Quaternionf((sy != sz) ? -q.x : q.x, (sx != sz) ? -q.y : q.y, (sx != sy) ? -q.z : q.z, q.w);
}

// mirror(n, v): components whose scale axis is strictly negative are negated.
inline Vector3f MirrorByScale(const Vector3f& s, const Vector3f& v)
{
    return Vector3f(s.x < 0.0f ? -v.x : v.x, s.y < 0.0f ? -v.y : v.y, s.z < 0.0f ? -v.z : v.z);
}

// Every stored rotation: divided by its length, or the identity at a squared length of at most 1e-30.
inline Quaternionf NormalizeRotation(const Quaternionf& q)
{
    const float lengthSquared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (!(lengthSquared > 1e-30f))
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    const float length = std::sqrt(lengthSquared);
    return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
}

// The IEEE not-equal test of the setters: a NaN always differs, 0.0 equals -0.0.
inline bool Differs(const Vector3f& a, const Vector3f& b)
{
    return a.x != b.x || a.y != b.y || a.z != b.z;
}

inline bool Differs(const Quaternionf& a, const Quaternionf& b)
{
    return a.x != b.x || a.y != b.y || a.z != b.z || a.w != b.w;
}
}
