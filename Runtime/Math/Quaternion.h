#pragma once
// Rotation quaternion: (x, y, z) is the vector part, w the scalar part; identity (0, 0, 0, 1).
// The product a * b is the Hamilton product and applies b first, then a; for a unit quaternion the
// conjugate is the inverse. A plain value of four floats with no constructor work; serialized as
// "Quaternionf" with the fields "x", "y", "z", "w". The conversions to and from Euler angles and
// matrices are in Rotations.h.

#include "Runtime/Math/FloatUtilities.h"

struct Quaternionf
{
    float x, y, z, w;

    Quaternionf() = default;
    constexpr Quaternionf(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    Quaternionf& operator+=(const Quaternionf& q) { x += q.x; y += q.y; z += q.z; w += q.w; return *this; }
    Quaternionf& operator-=(const Quaternionf& q) { x -= q.x; y -= q.y; z -= q.z; w -= q.w; return *this; }
    Quaternionf& operator*=(float s) { x *= s; y *= s; z *= s; w *= s; return *this; }

    static const Quaternionf kIdentity;
};

inline constexpr Quaternionf Quaternionf::kIdentity(0.0f, 0.0f, 0.0f, 1.0f);

// Hamilton product, each component summed left to right in the order written.
inline Quaternionf operator*(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                       a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                       a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
                       a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

// Component-wise arithmetic, used by interpolation and curve evaluation.
inline Quaternionf operator+(const Quaternionf& a, const Quaternionf& b) { return Quaternionf(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
inline Quaternionf operator-(const Quaternionf& a, const Quaternionf& b) { return Quaternionf(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
inline Quaternionf operator-(const Quaternionf& q) { return Quaternionf(-q.x, -q.y, -q.z, -q.w); }
inline Quaternionf operator*(const Quaternionf& q, float s) { return Quaternionf(q.x * s, q.y * s, q.z * s, q.w * s); }
inline Quaternionf operator*(float s, const Quaternionf& q) { return Quaternionf(q.x * s, q.y * s, q.z * s, q.w * s); }
inline Quaternionf operator/(const Quaternionf& q, float s) { return Quaternionf(q.x / s, q.y / s, q.z / s, q.w / s); }
inline bool operator==(const Quaternionf& a, const Quaternionf& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }
inline bool operator!=(const Quaternionf& a, const Quaternionf& b) { return !(a == b); }

// Four-component dot product.
inline float Dot(const Quaternionf& a, const Quaternionf& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline float SqrMagnitude(const Quaternionf& q) { return Dot(q, q); }
inline float Magnitude(const Quaternionf& q) { return Sqrt(SqrMagnitude(q)); }

inline Quaternionf Conjugate(const Quaternionf& q) { return Quaternionf(-q.x, -q.y, -q.z, q.w); }

// Divides by the length without a zero test.
inline Quaternionf Normalize(const Quaternionf& q) { return q / Magnitude(q); }

// The identity when the length is below kEpsilon, else q divided by its length. Used wherever a stored
// or interpolated rotation is converted to Euler angles.
inline Quaternionf QuaternionNormalizeSafe(const Quaternionf& q)
{
    float length = Magnitude(q);
    if (length < kEpsilon)
        return Quaternionf::kIdentity;
    return q / length;
}

// (a * b) * c, also stored in out.
inline Quaternionf QuaternionMultiply3(const Quaternionf& a, const Quaternionf& b, const Quaternionf& c, Quaternionf& out)
{
    out = (a * b) * c;
    return out;
}

inline bool CompareApproximately(const Quaternionf& a, const Quaternionf& b, float epsilon = kEpsilon)
{
    return CompareApproximately(a.x, b.x, epsilon) && CompareApproximately(a.y, b.y, epsilon) &&
           CompareApproximately(a.z, b.z, epsilon) && CompareApproximately(a.w, b.w, epsilon);
}

static_assert(sizeof(Quaternionf) == 4 * sizeof(float), "Quaternionf is four packed floats");
