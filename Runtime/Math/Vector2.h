#pragma once
// Two-component float vector: texture coordinates, screen and canvas positions. A plain value of two
// floats with no constructor work; serialized as "Vector2f" with the fields "x", "y".

#include "Runtime/Math/FloatUtilities.h"

struct Vector2f
{
    float x, y;

    Vector2f() = default;
    constexpr Vector2f(float inX, float inY) : x(inX), y(inY) {}

    Vector2f& operator+=(const Vector2f& v) { x += v.x; y += v.y; return *this; }
    Vector2f& operator-=(const Vector2f& v) { x -= v.x; y -= v.y; return *this; }
    Vector2f& operator*=(float s) { x *= s; y *= s; return *this; }
    Vector2f& operator/=(float s) { x /= s; y /= s; return *this; }

    static const Vector2f kZero;
    static const Vector2f kOne;
};

inline constexpr Vector2f Vector2f::kZero(0.0f, 0.0f);
inline constexpr Vector2f Vector2f::kOne(1.0f, 1.0f);

inline Vector2f operator+(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x + b.x, a.y + b.y); }
inline Vector2f operator-(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x - b.x, a.y - b.y); }
inline Vector2f operator-(const Vector2f& v) { return Vector2f(-v.x, -v.y); }
inline Vector2f operator*(const Vector2f& v, float s) { return Vector2f(v.x * s, v.y * s); }
inline Vector2f operator*(float s, const Vector2f& v) { return Vector2f(v.x * s, v.y * s); }
inline Vector2f operator/(const Vector2f& v, float s) { return Vector2f(v.x / s, v.y / s); }
inline bool operator==(const Vector2f& a, const Vector2f& b) { return a.x == b.x && a.y == b.y; }
inline bool operator!=(const Vector2f& a, const Vector2f& b) { return !(a == b); }

inline float Dot(const Vector2f& a, const Vector2f& b) { return a.x * b.x + a.y * b.y; }
inline float SqrMagnitude(const Vector2f& v) { return v.x * v.x + v.y * v.y; }
inline float Magnitude(const Vector2f& v) { return Sqrt(SqrMagnitude(v)); }
inline Vector2f Scale(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x * b.x, a.y * b.y); }
inline Vector2f Lerp(const Vector2f& a, const Vector2f& b, float t) { return Vector2f(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t); }
inline Vector2f Min(const Vector2f& a, const Vector2f& b) { return Vector2f(Min(a.x, b.x), Min(a.y, b.y)); }
inline Vector2f Max(const Vector2f& a, const Vector2f& b) { return Vector2f(Max(a.x, b.x), Max(a.y, b.y)); }

inline bool CompareApproximately(const Vector2f& a, const Vector2f& b, float epsilon = kEpsilon)
{
    return CompareApproximately(a.x, b.x, epsilon) && CompareApproximately(a.y, b.y, epsilon);
}

static_assert(sizeof(Vector2f) == 2 * sizeof(float), "Vector2f is two packed floats");
