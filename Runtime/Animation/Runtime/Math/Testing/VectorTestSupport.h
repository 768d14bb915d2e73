#pragma once
// Test support for the four-lane arithmetic: comparisons of vectors within a tolerance, and unit
// quaternions computed in double precision, apart from the runtime's own arithmetic.

#include "Runtime/Animation/Runtime/Math/Float4.h"

#include <gtest/gtest.h>

#include <cmath>

// Lane by lane; x, y and z only unless fourLanes.
inline void ExpectNear4(const float4& expected, const float4& actual, float tolerance, bool fourLanes = true)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
    if (fourLanes)
    {
        EXPECT_NEAR(expected.w, actual.w, tolerance);
    }
}

// (x, y, z, w) divided by its length, rounded once.
inline float4 UnitQuaternion(double x, double y, double z, double w)
{
    const double length = std::sqrt(x * x + y * y + z * z + w * w);
    return float4{float(x / length), float(y / length), float(z / length), float(w / length)};
}

// The rotation by angle about axis 0, 1 or 2: (axis · sin(a/2), cos(a/2)).
inline float4 AxisRotation(int axis, double angle)
{
    double v[3] = {0.0, 0.0, 0.0};
    v[axis] = std::sin(angle / 2);
    return float4{float(v[0]), float(v[1]), float(v[2]), float(std::cos(angle / 2))};
}

inline double Length4(const float4& q)
{
    return std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w);
}
