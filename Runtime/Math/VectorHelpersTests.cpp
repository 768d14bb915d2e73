#include "Runtime/Math/VectorHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr float kHalfPi = 1.5707964f;

float AngleBetween(const Vector3f& a, const Vector3f& b)
{
    return std::acos(std::fmax(-1.0, std::fmin(1.0, double(Dot(a, b)) / (double(Magnitude(a)) * Magnitude(b)))));
}
}

TEST(VectorHelpers, NormalizeRobustNeitherOverflowsNorUnderflows)
{
    struct Case
    {
        Vector3f input;
        Vector3f expected;
        float inverseLength;
    };
    const Case cases[] = {
        {Vector3f(1e30f, 0, 0), Vector3f(1, 0, 0), 1e-30f},
        {Vector3f(0.000001f, 0, 0), Vector3f(0, 1, 0), 0.0f},
        {Vector3f(0, 0, 0), Vector3f(0, 1, 0), 0.0f},
        {Vector3f(3, 4, 0), Vector3f(0.6f, 0.8f, 0), 0.2f},
        {Vector3f(0, -4, 3), Vector3f(0, -0.8f, 0.6f), 0.2f},
        {Vector3f(-1e-4f, 0, 0.000009f), Vector3f(-1, 0, 0), 1e4f},
        {Vector3f(3e37f, 4e37f, 0), Vector3f(0.6f, 0.8f, 0), 2e-38f},
    };
    for (const Case& c : cases)
    {
        float inverseLength = -1.0f;
        const Vector3f result = NormalizeRobustWithInverse(c.input, inverseLength);
        EXPECT_TRUE(CompareApproximately(result, c.expected, 1e-7f))
            << c.input.x << " " << c.input.y << " " << c.input.z << " -> " << result.x << " " << result.y << " " << result.z;
        EXPECT_NEAR(inverseLength, c.inverseLength, 1e-6f * c.inverseLength) << c.input.x;
        EXPECT_EQ(NormalizeRobust(c.input), result);
    }
}

TEST(VectorHelpers, NormalizeRobustBreaksTiesTowardsTheLowerAxis)
{
    // Equal magnitudes: the signs survive whichever axis divides.
    const Vector3f result = NormalizeRobust(Vector3f(-2, 2, -2));
    const float k = 1.0f / std::sqrt(3.0f);
    EXPECT_TRUE(CompareApproximately(result, Vector3f(-k, k, -k), 1e-7f));
    EXPECT_EQ(result.x, -result.y);
}

TEST(VectorHelpers, MoveTowardsStopsAtTheTarget)
{
    const Vector3f current(1, 2, 3);
    const Vector3f target(4, 6, 3);
    EXPECT_EQ(MoveTowards(current, target, 10.0f), target);
    EXPECT_EQ(MoveTowards(current, target, 5.0f), target);
    EXPECT_TRUE(CompareApproximately(MoveTowards(current, target, 2.5f), Vector3f(2.5f, 4.0f, 3.0f), 1e-6f));
    // A tiny gap beyond reach leaves current in place.
    EXPECT_EQ(MoveTowards(current, current + Vector3f(0.000001f, 0, 0), 0.0f), current);
}

TEST(VectorHelpers, RotateTowardsTurnsAndStretchesByAtMostTheLimits)
{
    // Quarter turn limited to 0.5 rad; length 1 moves towards 3 by at most 0.25.
    const Vector3f turned = RotateTowards(Vector3f(1, 0, 0), Vector3f(0, 3, 0), 0.5f, 0.25f);
    EXPECT_NEAR(Magnitude(turned), 1.25f, 1e-6f);
    EXPECT_NEAR(AngleBetween(turned, Vector3f(1, 0, 0)), 0.5, 1e-6);
    EXPECT_NEAR(turned.z, 0.0f, 1e-7f);

    // Enough angle reaches the target direction exactly; a shrinking length moves down.
    const Vector3f reached = RotateTowards(Vector3f(0, 0, 4), Vector3f(0, 1, 0), 3.0f, 1.0f);
    EXPECT_TRUE(CompareApproximately(reached, Vector3f(0, 3, 0), 1e-6f));

    // Opposite vectors turn by the full maximum angle about a perpendicular axis.
    const Vector3f opposite = RotateTowards(Vector3f(1, 0, 0), Vector3f(-1, 0, 0), 0.3f, 0.0f);
    EXPECT_NEAR(AngleBetween(opposite, Vector3f(1, 0, 0)), 0.3, 1e-6);
    EXPECT_NEAR(Magnitude(opposite), 1.0f, 1e-6f);

    // Parallel or zero-length inputs fall back to MoveTowards.
    EXPECT_EQ(RotateTowards(Vector3f(1, 0, 0), Vector3f(5, 0, 0), 1.0f, 2.0f), MoveTowards(Vector3f(1, 0, 0), Vector3f(5, 0, 0), 2.0f));
    EXPECT_EQ(RotateTowards(Vector3f(0, 0, 0), Vector3f(0, 2, 0), 1.0f, 0.5f), Vector3f(0, 0.5f, 0));
}

TEST(VectorHelpers, Vector3SlerpInterpolatesAngleAndLength)
{
    const Vector3f half = Vector3Slerp(Vector3f(1, 0, 0), Vector3f(0, 2, 0), 0.5f);
    EXPECT_NEAR(Magnitude(half), 1.5f, 1e-6f);
    EXPECT_NEAR(AngleBetween(half, Vector3f(1, 0, 0)), kHalfPi / 2.0, 1e-6);
    EXPECT_NEAR(half.x, half.y, 1e-6f);

    // Opposite vectors pass through a perpendicular.
    const Vector3f across = Vector3Slerp(Vector3f(0, 0, 2), Vector3f(0, 0, -2), 0.5f);
    EXPECT_NEAR(Magnitude(across), 2.0f, 1e-6f);
    EXPECT_NEAR(across.z, 0.0f, 1e-6f);

    // Parallel or zero vectors interpolate linearly; t is not clamped.
    EXPECT_EQ(Vector3Slerp(Vector3f(1, 0, 0), Vector3f(3, 0, 0), 0.5f), Vector3f(2, 0, 0));
    EXPECT_EQ(Vector3Slerp(Vector3f(0, 0, 0), Vector3f(0, 4, 0), 0.25f), Vector3f(0, 1, 0));
    const Vector3f beyond = Vector3Slerp(Vector3f(1, 0, 0), Vector3f(0, 1, 0), 2.0f);
    EXPECT_TRUE(CompareApproximately(beyond, Vector3f(-1, 0, 0), 1e-6f));
}

TEST(VectorHelpers, OrthoNormalizeFallsBackForDegenerateVectors)
{
    // A tangent parallel to the normal becomes OrthogonalUnitVector(normal), a zero binormal
    // normal x tangent.
    Vector3f normal(0, 0, 3), tangent(0, 0, 1), binormal(0, 0, 0);
    OrthoNormalize(normal, tangent, binormal);
    EXPECT_EQ(normal, Vector3f(0, 0, 1));
    EXPECT_EQ(tangent, OrthogonalUnitVector(Vector3f(0, 0, 1)));
    EXPECT_EQ(tangent, Vector3f(0, -1, 0));
    EXPECT_EQ(binormal, Cross(normal, tangent));

    Vector3f zeroNormal(0, 0, 0), t2(0, 1, 0), b2(1, 1, 1);
    OrthoNormalize(zeroNormal, t2, b2);
    EXPECT_EQ(zeroNormal, Vector3f(1, 0, 0));
    EXPECT_EQ(t2, Vector3f(0, 1, 0));
    EXPECT_TRUE(CompareApproximately(b2, Vector3f(0, 0, 1), 1e-6f));

    Vector3f n3(1, 1, 0), t3(2, 0, 0);
    OrthoNormalizeVectors(n3, t3);
    const float h = std::sqrt(0.5f);
    EXPECT_TRUE(CompareApproximately(n3, Vector3f(h, h, 0), 1e-6f));
    EXPECT_TRUE(CompareApproximately(t3, Vector3f(h, -h, 0), 1e-6f));

    Vector3f n4(0, 2, 0), t4(0, -5, 0);
    OrthoNormalizeVectors(n4, t4);
    EXPECT_EQ(t4, OrthogonalUnitVector(n4));
}

TEST(VectorHelpers, OrthoNormalizeUnguardedBuildsAnOrthonormalFrame)
{
    Vector3f u(2, 0.5f, 0), v(1, 3, 0.2f), w(0.3f, 0.1f, 4);
    OrthoNormalizeUnguarded(u, v, w);
    EXPECT_NEAR(Magnitude(u), 1.0f, 1e-6f);
    EXPECT_NEAR(Magnitude(v), 1.0f, 1e-6f);
    EXPECT_NEAR(Magnitude(w), 1.0f, 1e-6f);
    EXPECT_NEAR(Dot(u, v), 0.0f, 1e-6f);
    EXPECT_NEAR(Dot(v, w), 0.0f, 1e-6f);
    EXPECT_NEAR(Dot(u, w), 0.0f, 1e-6f);
}

TEST(VectorHelpers, OrthogonalUnitVectorPicksItsPlaneByTheZComponent)
{
    const Vector3f inputs[] = {Vector3f(0, 0, 1), Vector3f(1, 0, 0), Vector3f(0.3f, -0.2f, 0.9f), Vector3f(0.5f, 0.5f, 0.70710677f)};
    for (const Vector3f& n : inputs)
    {
        const Vector3f p = OrthogonalUnitVector(n);
        EXPECT_NEAR(Dot(p, n), 0.0f, 1e-6f);
        EXPECT_NEAR(Magnitude(p), 1.0f, 1e-6f);
    }
    EXPECT_EQ(OrthogonalUnitVector(Vector3f(0.1f, 0.2f, 0.9f)).x, 0.0f);
    EXPECT_EQ(OrthogonalUnitVector(Vector3f(0.5f, 0.5f, 0.70710677f)).z, 0.0f);  // not above the threshold
}
