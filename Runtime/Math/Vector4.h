#pragma once
// Four-component float vector: shader parameters, homogeneous points, tangents with handedness.
// A plain value of four floats with no constructor work; serialized as "Vector4f" with the fields
// "x", "y", "z", "w".

#include "Runtime/Math/FloatUtilities.h"

struct Vector4f
{
    float x, y, z, w;

    Vector4f() = default;
    constexpr Vector4f(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    Vector4f& operator+=(const Vector4f& v) { x += v.x; y += v.y; z += v.z; w += v.w; return *this; }
    Vector4f& operator-=(const Vector4f& v) { x -= v.x; y -= v.y; z -= v.z; w -= v.w; return *this; }
    Vector4f& operator*=(float s) { x *= s; y *= s; z *= s; w *= s; return *this; }

    static const Vector4f kZero;
    static const Vector4f kOne;
};

inline constexpr Vector4f Vector4f::kZero(0.0f, 0.0f, 0.0f, 0.0f);
inline constexpr Vector4f Vector4f::kOne(1.0f, 1.0f, 1.0f, 1.0f);

inline Vector4f operator+(const Vector4f& a, const Vector4f& b) { return Vector4f(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
inline Vector4f operator-(const Vector4f& a, const Vector4f& b) { return Vector4f(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
inline Vector4f operator-(const Vector4f& v) { return Vector4f(-v.x, -v.y, -v.z, -v.w); }
inline Vector4f operator*(const Vector4f& v, float s) { return Vector4f(v.x * s, v.y * s, v.z * s, v.w * s); }
inline Vector4f operator*(float s, const Vector4f& v) { return Vector4f(v.x * s, v.y * s, v.z * s, v.w * s); }
inline bool operator==(const Vector4f& a, const Vector4f& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }
inline bool operator!=(const Vector4f& a, const Vector4f& b) { return !(a == b); }

inline float Dot(const Vector4f& a, const Vector4f& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

inline bool CompareApproximately(const Vector4f& a, const Vector4f& b, float epsilon = kEpsilon)
{
    return CompareApproximately(a.x, b.x, epsilon) && CompareApproximately(a.y, b.y, epsilon) &&
           CompareApproximately(a.z, b.z, epsilon) && CompareApproximately(a.w, b.w, epsilon);
}

static_assert(sizeof(Vector4f) == 4 * sizeof(float), "Vector4f is four packed floats");
