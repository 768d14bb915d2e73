#pragma once
// Scalar helpers shared by the math types. Built on compiler builtins so that the widely included
// vector headers need no <cmath>; every function computes in single precision.

inline constexpr float kPI = 3.1415927f;
// Lengths and differences at or below this count as zero in the math code.
inline constexpr float kEpsilon = 0.00001f;

inline float Abs(float value)
{
    return __builtin_fabsf(value);
}

inline float Sqrt(float value)
{
    return __builtin_sqrtf(value);
}

inline float Min(float a, float b)
{
    return b < a ? b : a;
}

inline float Max(float a, float b)
{
    return a < b ? b : a;
}

inline bool IsFinite(float value)
{
    return __builtin_isfinite(value);
}

// |b - a| <= epsilon; false when either is NaN.
inline bool CompareApproximately(float a, float b, float epsilon = kEpsilon)
{
    return Abs(b - a) <= epsilon;
}
