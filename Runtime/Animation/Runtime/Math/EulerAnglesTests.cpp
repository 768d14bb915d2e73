// The quaternion-to-Euler conversion against the Z·Y·X composition it inverts: single axes, the
// half turn, angles of every quadrant, the poles and the sign of q.
#include "Runtime/Animation/Runtime/Math/Rotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace EulerAnglesTestsDetail
{
struct QuaternionD
{
    double x, y, z, w;
};

QuaternionD Multiply(const QuaternionD& a, const QuaternionD& b)
{
    return QuaternionD{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                       a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Rz(z) · Ry(y) · Rx(x): X is applied first.
float4 FromEulerZYX(double x, double y, double z)
{
    const QuaternionD qx{std::sin(x / 2), 0, 0, std::cos(x / 2)};
    const QuaternionD qy{0, std::sin(y / 2), 0, std::cos(y / 2)};
    const QuaternionD qz{0, 0, std::sin(z / 2), std::cos(z / 2)};
    const QuaternionD q = Multiply(qz, Multiply(qy, qx));
    return float4{float(q.x), float(q.y), float(q.z), float(q.w)};
}

void ExpectAngles(const float4& q, float x, float y, float z, float tolerance, const char* what)
{
    const float4 angles = QuaternionToEulerZYX(q);
    EXPECT_NEAR(x, angles.x, tolerance) << what;
    EXPECT_NEAR(y, angles.y, tolerance) << what;
    EXPECT_NEAR(z, angles.z, tolerance) << what;
    EXPECT_EQ(angles.z, angles.w) << what;
    const float4 negated = QuaternionToEulerZYX(float4{-q.x, -q.y, -q.z, -q.w});
    EXPECT_NEAR(angles.x, negated.x, 1e-6f) << what << " (-q)";
    EXPECT_NEAR(angles.y, negated.y, 1e-6f) << what << " (-q)";
    EXPECT_NEAR(angles.z, negated.z, 1e-6f) << what << " (-q)";
}

constexpr float kPi = 3.1415927f;

TEST(QuaternionToEulerZYX, SingleAxesAndTheHalfTurnAboutY)
{
    ExpectAngles(float4{0, 0, 0, 1}, 0, 0, 0, 1e-6f, "identity");
    ExpectAngles(FromEulerZYX(0.5, 0, 0), 0.5f, 0, 0, 1e-6f, "about X");
    ExpectAngles(FromEulerZYX(0, 0.5, 0), 0, 0.5f, 0, 1e-6f, "about Y");
    ExpectAngles(FromEulerZYX(0, 0, 0.5), 0, 0, 0.5f, 1e-6f, "about Z");
    ExpectAngles(float4{0, 1, 0, 0}, kPi, 0, kPi, 1e-6f, "half turn about Y");
}

TEST(QuaternionToEulerZYX, RecoversTheAnglesItWasComposedFromAwayFromThePoles)
{
    // Angles of every quadrant, the middle one kept clear of ±90°.
    const double cases[][3] = {{0.3, -0.7, 1.2},  {-2.5, 1.1, -0.4}, {3.0, 0.2, 2.9},   {-1.0, -1.3, -3.0},
                               {0.01, 0.0, -0.01}, {1.9, -0.05, 0.6}, {-0.2, 1.45, 2.2}, {2.2, -1.45, -2.2}};
    for (const double* c : cases)
    {
        const std::string what = std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]);
        ExpectAngles(FromEulerZYX(c[0], c[1], c[2]), float(c[0]), float(c[1]), float(c[2]), 2e-5f, what.c_str());
    }
}

TEST(QuaternionToEulerZYX, AtThePolesTheXAngleTakesTheZTurn)
{
    // y = +90°: x − z; y = −90°: x + z; z is 0 either way.
    ExpectAngles(FromEulerZYX(0.3, 1.5707, -0.2), 0.5f, 1.5707f, 0, 1e-3f, "near +90");
    ExpectAngles(FromEulerZYX(0.3, -1.5707, -0.2), 0.1f, -1.5707f, 0, 1e-3f, "near -90");
    // Exactly at the pole the reciprocal root is capped, and the angle comes out as ±π/2, not NaN.
    const float half = std::sqrt(0.5f);
    const float4 pole = QuaternionToEulerZYX(float4{0, half, 0, half});
    EXPECT_NEAR(kPi / 2, pole.y, 1e-3f);
    EXPECT_NEAR(0.0f, pole.x, 1e-6f);
    EXPECT_EQ(0.0f, pole.z);
    EXPECT_EQ(0.0f, pole.w);
    const float4 overshoot = QuaternionToEulerZYX(float4{0, 0.7072f, 0, 0.7072f});
    EXPECT_NEAR(kPi / 2, overshoot.y, 1e-3f) << "the sine is clamped to 1";
}
} // namespace EulerAnglesTestsDetail
