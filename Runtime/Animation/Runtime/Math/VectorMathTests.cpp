#include "Runtime/Animation/Runtime/Math/VectorMath.h"
#include "Runtime/Animation/Runtime/Math/Testing/VectorTestSupport.h"

#include "Runtime/Animation/Runtime/Math/Approximations.h"
#include "Runtime/Animation/Runtime/Math/Rotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
uint32_t Bits(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

TEST(VectorMath, NormalisationConstantsAreTheGivenFloats)
{
    EXPECT_EQ(0x3F7FFFFDu, Bits(0x1.fffffap-1f));
    EXPECT_EQ(0x40400001u, Bits(0x1.800002p+1f));
    EXPECT_EQ(Bits(0.9999998f), Bits(0x1.fffffap-1f));
    EXPECT_EQ(Bits(3.0000002f), Bits(0x1.800002p+1f));
}

TEST(VectorMath, NormalisationGivesUnitLengthAndKeepsZero)
{
    const float4 cases[] = {
        {1.0f, 2.0f, 3.0f, 4.0f}, {1e-10f, 0.0f, 0.0f, 0.0f}, {3e18f, -4e18f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, -7.0f},
    };
    for (const float4& q : cases)
    {
        const float4 n = Normalize4(q);
        EXPECT_NEAR(1.0, std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z + double(n.w) * n.w), 5e-7);
    }
    // Zero stays zero: the grouping (n·r)·r never forms r·r, which overflows to infinity.
    const float4 zero = Normalize4(float4{0.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_EQ(0.0f, zero.x);
    EXPECT_EQ(0.0f, zero.w);
    EXPECT_FALSE(std::isnan(zero.y));
    // Vectors normalise by x, y and z only.
    const float4 vector = Normalize3(float4{3.0f, 0.0f, 4.0f, 10.0f});
    EXPECT_NEAR(0.6f, vector.x, 1e-7f);
    EXPECT_NEAR(0.8f, vector.z, 1e-7f);
    EXPECT_NEAR(2.0f, vector.w, 1e-6f);
}

TEST(VectorMath, GuardedReciprocalTreatsTinyLanesAsOne)
{
    const float4 r = GuardedReciprocal(float4{0.0f, 2.0f, -4.0f, 1e-10f});
    EXPECT_EQ(1.0f, r.x);
    EXPECT_EQ(0.5f, r.y);
    EXPECT_EQ(-0.25f, r.z);
    EXPECT_EQ(1.0f, r.w);
    const float inf = std::numeric_limits<float>::infinity();
    const float4 edges = GuardedReciprocal(float4{inf, 3.0f, 1e-9f, -1e-9f});
    // 1/inf is 0 and its refinement is not a number, so the estimate stays.
    EXPECT_EQ(0.0f, edges.x);
    EXPECT_NEAR(1.0f / 3.0f, edges.y, 1e-7f);
    EXPECT_NEAR(1e9f, edges.z, 1e3f);
    EXPECT_NEAR(-1e9f, edges.w, 1e3f);
    EXPECT_EQ(0.0f, RefinedReciprocal(inf));
    EXPECT_NEAR(0.125f, RefinedReciprocal(8.0f), 1e-9f);
}

TEST(VectorMath, HamiltonProductAppliesTheRightFactorFirst)
{
    const float4 i = {1.0f, 0.0f, 0.0f, 0.0f}, j = {0.0f, 1.0f, 0.0f, 0.0f}, k = {0.0f, 0.0f, 1.0f, 0.0f};
    ExpectNear4(k, QuatMul(i, j), 0.0f);
    ExpectNear4(-k, QuatMul(j, i), 0.0f);
    ExpectNear4(float4{0.0f, 0.0f, 0.0f, -1.0f}, QuatMul(k, k), 0.0f);
    const float4 a = UnitQuaternion(0.3, -0.2, 0.5, 0.8), b = UnitQuaternion(-0.6, 0.1, 0.2, 0.7);
    const float4 v = {0.5f, -1.25f, 2.0f, 0.0f};
    ExpectNear4(QuatRotate(a, QuatRotate(b, v)), QuatRotate(QuatMul(a, b), v), 2e-6f);
    ExpectNear4(v, QuatRotate(QuatConj(a), QuatRotate(a, v)), 2e-6f);
}

TEST(VectorMath, RotationOfAVectorIsTheMatrixFormulaForAnyQuaternion)
{
    // A quaternion of length √2 is a non-rigid map, evaluated as written: rows (1, 0, 0),
    // (0, −1, −2), (0, 2, −1) for q = (1, 0, 0, 1).
    const float4 q = {1.0f, 0.0f, 0.0f, 1.0f};
    ExpectNear4(float4{0.0f, -1.0f, 2.0f, 0.0f}, QuatRotate(q, float4{0.0f, 1.0f, 0.0f, 0.0f}), 0.0f);
    ExpectNear4(float4{0.0f, -2.0f, -1.0f, 0.0f}, QuatRotate(q, float4{0.0f, 0.0f, 1.0f, 0.0f}), 0.0f);
    // The bone direction X(q) of a quarter turn about z is +y.
    ExpectNear4(float4{0.0f, 1.0f, 0.0f, 0.0f}, QuatXAxis(AxisRotation(2, M_PI / 2)), 1e-7f);
}

TEST(VectorMath, CompositionThenRelativeTransformGivesTheChildBack)
{
    xform parent;
    parent.t = float3(1.0f, -2.0f, 0.5f, 0.0f);
    parent.q = UnitQuaternion(0.1, 0.7, -0.3, 0.6);
    parent.s = float3(2.0f, 0.5f, 1.5f, 1.0f);
    xform child;
    child.t = float3(-0.25f, 3.0f, 1.0f, 0.0f);
    child.q = UnitQuaternion(-0.4, 0.2, 0.1, 0.9);
    child.s = float3(1.0f, 3.0f, 0.25f, 1.0f);
    const xform back = XformInvMul(parent, XformMul(parent, child));
    ExpectNear4(child.t, back.t, 3e-6f);
    ExpectNear4(child.q, back.q, 1e-6f);
    ExpectNear4(child.s, back.s, 1e-6f);
    // The scale is multiplied, not renormalised, and the rotation not renormalised either.
    const xform composed = XformMul(parent, child);
    EXPECT_EQ(2.0f, composed.s.x);
    EXPECT_EQ(1.5f, composed.s.y);
}

TEST(VectorMath, TurnPolynomialsFollowSineAndCosine)
{
    for (int i = -400; i <= 400; ++i)
    {
        const float turns = float(i) / 97.0f;
        const double angle = 2.0 * M_PI * double(turns);
        EXPECT_NEAR(std::sin(angle), SinTurns(turns), 2e-6) << turns;
        EXPECT_NEAR(std::cos(angle), CosTurns(turns), 2e-6) << turns;
    }
    EXPECT_EQ(0.0f, SinTurns(0.0f));
}

TEST(VectorMath, ArcTangentAndArcSineFollowTheLibrary)
{
    const float values[] = {0.0f, 0.1f, 0.5f, 0.99f, 1.0f, 1.01f, 3.0f, 100.0f, 1e8f};
    for (float t : values)
    {
        EXPECT_NEAR(std::atan(double(t)), ApproxAtan(t), 1e-6) << t;
        EXPECT_NEAR(-std::atan(double(t)), ApproxAtan(-t), 1e-6) << t;
    }
    const float points[][2] = {{1.0f, 2.0f}, {-1.0f, 2.0f}, {1.0f, -2.0f}, {-1.0f, -2.0f}, {3.0f, 0.0f}, {0.0f, -1.0f}};
    for (const auto& p : points)
        EXPECT_NEAR(std::atan2(double(p[0]), double(p[1])), ApproxAtan2(p[0], p[1]), 2e-6) << p[0] << ", " << p[1];
    EXPECT_NEAR(M_PI, ApproxAtan2(0.0f, -1.0f), 1e-6);
    EXPECT_NEAR(-M_PI, ApproxAtan2(-0.0f, -1.0f), 1e-6);
}

TEST(VectorMath, FourthPowerIsExactOnPowersOfTwoAndZero)
{
    EXPECT_EQ(0.0f, ApproxPow4(0.0f));
    EXPECT_EQ(1.0f, ApproxPow4(1.0f));
    EXPECT_EQ(16.0f, ApproxPow4(2.0f));
    EXPECT_EQ(0.0625f, ApproxPow4(0.5f));
    // Between powers of two the two quadratics stay within a few percent.
    for (float r : {0.3f, 0.75f, 1.5f, 3.7f})
        EXPECT_NEAR(1.0, ApproxPow4(r) / std::pow(double(r), 4.0), 0.03) << r;
    EXPECT_EQ(0.0f, ApproxPow4(1e-12f));
}

TEST(VectorMath, EulerAnglesOfRegularAndGimbalRotations)
{
    const float4 regular =
        QuatMul(AxisRotation(2, 0.7), QuatMul(AxisRotation(1, 0.4), AxisRotation(0, -0.3)));
    const float4 angles = QuaternionToEulerZYX(regular);
    EXPECT_NEAR(-0.3f, angles.x, 2e-6f);
    EXPECT_NEAR(0.4f, angles.y, 2e-6f);
    EXPECT_NEAR(0.7f, angles.z, 2e-6f);
    EXPECT_EQ(angles.z, angles.w);

    // At ay = ±90° the whole twist goes to ax.
    const float4 up = QuatMul(AxisRotation(2, 0.7), QuatMul(AxisRotation(1, M_PI / 2), AxisRotation(0, 0.3)));
    const float4 upAngles = QuaternionToEulerZYX(up);
    EXPECT_NEAR(-0.4f, upAngles.x, 2e-3f);
    EXPECT_NEAR(M_PI / 2, upAngles.y, 2e-3f);
    EXPECT_EQ(0.0f, upAngles.z);
    const float4 down = QuatMul(AxisRotation(2, 0.7), QuatMul(AxisRotation(1, -M_PI / 2), AxisRotation(0, 0.3)));
    const float4 downAngles = QuaternionToEulerZYX(down);
    EXPECT_NEAR(1.0f, downAngles.x, 2e-3f);
    EXPECT_NEAR(-M_PI / 2, downAngles.y, 2e-3f);
    EXPECT_EQ(0.0f, downAngles.z);
}

TEST(VectorMath, ShortestArcAndNormalisedBlend)
{
    const float4 u = {2.0f, 0.0f, 0.0f, 0.0f}, v = {0.0f, 0.0f, 3.0f, 0.0f};
    const float4 arc = ShortestArcRotation(u, v);
    ExpectNear4(float4{0.0f, 0.0f, 1.0f, 0.0f}, QuatRotate(arc, float4{1.0f, 0.0f, 0.0f, 0.0f}), 1e-6f);
    ExpectNear4(AxisRotation(1, -M_PI / 2), arc, 1e-6f);
    // No direction to turn from or to, or exactly opposite ones: no turn.
    const float4 none[] = {ShortestArcRotation(u, float4{0.0f, 0.0f, 0.0f, 0.0f}),
                           ShortestArcRotation(float4{0.0f, 0.0f, 0.0f, 0.0f}, v), ShortestArcRotation(u, -u)};
    for (const float4& q : none)
        ExpectNear4(float4{0.0f, 0.0f, 0.0f, 1.0f}, q, 0.0f);

    const float4 a = UnitQuaternion(0.0, 0.0, 0.0, 1.0);
    const float4 b = AxisRotation(0, 1.0);
    ExpectNear4(a, NlerpQuaternion(a, b, 0.0f), 1e-7f);
    ExpectNear4(b, NlerpQuaternion(a, b, 1.0f), 1e-7f);
    // b and −b are one rotation: the blend takes a's hemisphere.
    ExpectNear4(NlerpQuaternion(a, b, 0.5f), NlerpQuaternion(a, -b, 0.5f), 1e-7f);
    ExpectNear4(AxisRotation(0, 0.5), NlerpQuaternion(a, b, 0.5f), 1e-6f);
}
}
