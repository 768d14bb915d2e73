#pragma once
// Three-component float vector: positions, directions, scales and Euler angles everywhere in the
// engine. A plain value of three floats (12 bytes, 4-byte alignment) with no constructor work;
// serialized as "Vector3f" with the fields "x", "y", "z".

#include "Runtime/Math/FloatUtilities.h"

struct Vector3f
{
    float x, y, z;

    Vector3f() = default;
    constexpr Vector3f(float inX, float inY, float inZ) : x(inX), y(inY), z(inZ) {}

    Vector3f& operator+=(const Vector3f& v) { x += v.x; y += v.y; z += v.z; return *this; }
    Vector3f& operator-=(const Vector3f& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    Vector3f& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    Vector3f& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }

    // Process-wide constants, constant-initialised so that static initialisers may copy them.
    static const Vector3f kZero;
    static const Vector3f kOne;
    static const Vector3f kXAxis;
    static const Vector3f kYAxis;
    static const Vector3f kZAxis;
    static const Vector3f kInfinity;
};

inline constexpr Vector3f Vector3f::kZero(0.0f, 0.0f, 0.0f);
inline constexpr Vector3f Vector3f::kOne(1.0f, 1.0f, 1.0f);
inline constexpr Vector3f Vector3f::kXAxis(1.0f, 0.0f, 0.0f);
inline constexpr Vector3f Vector3f::kYAxis(0.0f, 1.0f, 0.0f);
inline constexpr Vector3f Vector3f::kZAxis(0.0f, 0.0f, 1.0f);
inline constexpr Vector3f Vector3f::kInfinity(__builtin_inff(), __builtin_inff(), __builtin_inff());

inline Vector3f operator+(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x + b.x, a.y + b.y, a.z + b.z); }
inline Vector3f operator-(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x - b.x, a.y - b.y, a.z - b.z); }
inline Vector3f operator-(const Vector3f& v) { return Vector3f(-v.x, -v.y, -v.z); }
inline Vector3f operator*(const Vector3f& v, float s) { return Vector3f(v.x * s, v.y * s, v.z * s); }
inline Vector3f operator*(float s, const Vector3f& v) { return Vector3f(v.x * s, v.y * s, v.z * s); }
inline Vector3f operator/(const Vector3f& v, float s) { return Vector3f(v.x / s, v.y / s, v.z / s); }
// Exact component-wise equality (NaN is unequal to everything).
inline bool operator==(const Vector3f& a, const Vector3f& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline bool operator!=(const Vector3f& a, const Vector3f& b) { return !(a == b); }

inline float Dot(const Vector3f& a, const Vector3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline Vector3f Cross(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

inline float SqrMagnitude(const Vector3f& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
// sqrt((x*x + y*y) + z*z).
inline float Magnitude(const Vector3f& v) { return Sqrt(SqrMagnitude(v)); }

// Divides by the length without a zero test; see NormalizeSafe and NormalizeRobust for guarded forms.
inline Vector3f Normalize(const Vector3f& v) { return v / Magnitude(v); }

// v divided by its length, or fallback when the length is not above kEpsilon.
inline Vector3f NormalizeSafe(const Vector3f& v, const Vector3f& fallback = Vector3f::kZero)
{
    float length = Magnitude(v);
    return length > kEpsilon ? v / length : fallback;
}

// v divided by its length, or the zero vector only when the length is exactly 0.
inline Vector3f NormalizeUnlessZero(const Vector3f& v)
{
    float length = Magnitude(v);
    return length != 0.0f ? v / length : Vector3f::kZero;
}

// Component-wise product.
inline Vector3f Scale(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z); }

// a + (b - a) * t, t not clamped.
inline Vector3f Lerp(const Vector3f& a, const Vector3f& b, float t)
{
    return Vector3f(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

inline Vector3f Abs(const Vector3f& v) { return Vector3f(Abs(v.x), Abs(v.y), Abs(v.z)); }
inline Vector3f Min(const Vector3f& a, const Vector3f& b) { return Vector3f(Min(a.x, b.x), Min(a.y, b.y), Min(a.z, b.z)); }
inline Vector3f Max(const Vector3f& a, const Vector3f& b) { return Vector3f(Max(a.x, b.x), Max(a.y, b.y), Max(a.z, b.z)); }

// |a - b| <= epsilon on every component.
inline bool CompareApproximately(const Vector3f& a, const Vector3f& b, float epsilon = kEpsilon)
{
    return CompareApproximately(a.x, b.x, epsilon) && CompareApproximately(a.y, b.y, epsilon) &&
           CompareApproximately(a.z, b.z, epsilon);
}

inline bool IsFinite(const Vector3f& v) { return IsFinite(v.x) && IsFinite(v.y) && IsFinite(v.z); }

static_assert(sizeof(Vector3f) == 3 * sizeof(float), "Vector3f is three packed floats");
