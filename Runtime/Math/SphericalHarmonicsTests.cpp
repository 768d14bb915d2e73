#include "Runtime/Math/SphericalHarmonics.h"

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"

#include <gtest/gtest.h>


namespace
{
SphericalHarmonicsL2 MakeRamp(float start, float step)
{
    SphericalHarmonicsL2 sh;
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        sh.sh[i] = start + step * float(i);
    return sh;
}

void ExpectAllEqual(const SphericalHarmonicsL2& actual, const SphericalHarmonicsL2& expected)
{
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        EXPECT_EQ(actual.sh[i], expected.sh[i]) << "element " << i;
}
}

TEST(SphericalHarmonics, DirectionalLightAlongZChangesOnlyTheZonalTermsOfItsChannel)
{
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    sh.AddDirectionalLight(Vector3f(0, 0, 1), ColorRGBA(1, 0, 0, 1));

    // A unit light gives 4/17, 8/17 and (2/3) * 15/68 = 5/34 in exact arithmetic. The float products
    // of the float constants lie one or two steps below those; the constant term does only because
    // its evaluation constant is kept one step below 1 / (2 sqrt(pi)), and would be 0.235294148 with
    // the nearest float.
    const float expected0 = 0.235294104f;
    const float expected2 = 0.470588177f;
    const float expected6 = 0.147058815f;
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
    {
        const float expected = i == 0 ? expected0 : (i == 2 ? expected2 : (i == 6 ? expected6 : 0.0f));
        EXPECT_EQ(sh.sh[i], expected) << "element " << i;
    }

    SphericalHarmonicsL2 below;
    below.SetZero();
    below.AddDirectionalLight(Vector3f(0, 0, -1), ColorRGBA(1, 0, 0, 1));
    EXPECT_EQ(below.sh[0], expected0);
    EXPECT_EQ(below.sh[2], -expected2);
    EXPECT_EQ(below.sh[6], expected6);
}

TEST(SphericalHarmonics, DirectionalLightScalesEachChannelByItsColour)
{
    const Vector3f d = Normalize(Vector3f(0.3f, -0.5f, 0.8f));
    SphericalHarmonicsL2 white, tinted;
    white.SetZero();
    tinted.SetZero();
    white.AddDirectionalLight(d, ColorRGBA(1, 1, 1, 1));
    tinted.AddDirectionalLight(d, ColorRGBA(0.5f, 0.25f, 2.0f, 0));
    const float factors[3] = {0.5f, 0.25f, 2.0f};
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 9; ++k)
            EXPECT_NEAR(tinted.sh[c * 9 + k], white.sh[c * 9 + k] * factors[c], 1e-6f) << c << " " << k;

    // With (x, y, z) = (0.3, -0.5, 0.8) / sqrt(0.98), in double precision: the polynomials
    // {1, y, z, x, xy, yz, z^2 - 1/3, xz, x^2 - y^2} times 4/17, 8/17 for band 1, 15/17 for band 2
    // and 15/68 for its zonal and x^2 - y^2 terms.
    const float expected[9] = {0.235294118f, -0.237682952f, 0.380292723f,  0.142609771f, -0.135054022f,
                               -0.360144058f, 0.0705282113f, 0.216086435f, -0.0360144058f};
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 9; ++k)
            EXPECT_NEAR(white.sh[c * 9 + k], expected[k], 1e-6f) << c << " " << k;
}

TEST(SphericalHarmonics, AddAndAddWeightedAccumulateElementWise)
{
    const SphericalHarmonicsL2 other = MakeRamp(-1.0f, 0.125f);
    const SphericalHarmonicsL2 original = MakeRamp(3.0f, 0.5f);

    SphericalHarmonicsL2 unchanged = original;
    unchanged.AddWeighted(other, 0.0f);
    ExpectAllEqual(unchanged, original);

    SphericalHarmonicsL2 weightedOnce = original;
    weightedOnce.AddWeighted(other, 1.0f);
    SphericalHarmonicsL2 added = original;
    added.Add(other);
    ExpectAllEqual(weightedOnce, added);
    EXPECT_EQ(added.sh[26], (3.0f + 0.5f * 26.0f) + (-1.0f + 0.125f * 26.0f));

    SphericalHarmonicsL2 halved = original;
    halved.AddWeighted(other, 0.5f);
    EXPECT_EQ(halved.sh[4], (-1.0f + 0.5f) * 0.5f + 5.0f);
}

TEST(SphericalHarmonics, AmbientGoesToTheConstantTermsAndSetZeroClearsAll)
{
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    sh.AddAmbient(ColorRGBA(0.5f, 0.25f, 1.0f, 7.0f));
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
    {
        const float expected = i == 0 ? 0.5f : (i == 9 ? 0.25f : (i == 18 ? 1.0f : 0.0f));
        EXPECT_EQ(sh.sh[i], expected) << i;
    }
    sh.SetZero();
    for (float value : sh.sh)
        EXPECT_EQ(value, 0.0f);
}

TEST(SphericalHarmonics, FirstOrderRoundTripDoublesTheLinearTerms)
{
    SphericalHarmonicsL1 l1;
    for (int i = 0; i < 12; ++i)
        l1.sh[i] = float(i + 1);
    SphericalHarmonicsL2 sh = MakeRamp(100.0f, 1.0f);
    sh.SetFromL1(l1);
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_EQ(sh.sh[9 * c + 0], l1.sh[4 * c + 0]);
        EXPECT_EQ(sh.sh[9 * c + 1], 2.0f * l1.sh[4 * c + 2]);  // y term
        EXPECT_EQ(sh.sh[9 * c + 2], 2.0f * l1.sh[4 * c + 3]);  // z term
        EXPECT_EQ(sh.sh[9 * c + 3], 2.0f * l1.sh[4 * c + 1]);  // x term
        for (int k = 4; k < 9; ++k)
            EXPECT_EQ(sh.sh[9 * c + k], 0.0f);
    }

    SphericalHarmonicsL1 back;
    sh.GetL1(back);
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_EQ(back.sh[4 * c], l1.sh[4 * c]);
        for (int k = 1; k < 4; ++k)
            EXPECT_EQ(back.sh[4 * c + k], 2.0f * l1.sh[4 * c + k]);
    }

    SphericalHarmonicsL2 accumulated = MakeRamp(1.0f, 0.0f);
    accumulated.AddWeightedL1(l1, 0.5f);
    SphericalHarmonicsL2 expected = MakeRamp(1.0f, 0.0f);
    expected.AddWeighted(sh, 0.5f);
    ExpectAllEqual(accumulated, expected);
}

TEST(SphericalHarmonics, GetChannelAddressesNineCoefficientsAndRefusesOtherChannels)
{
    SphericalHarmonicsL2 sh = MakeRamp(0.0f, 1.0f);
    EXPECT_EQ(sh.GetChannel(0), &sh.sh[0]);
    EXPECT_EQ(sh.GetChannel(1), &sh.sh[9]);
    EXPECT_EQ(sh.GetChannel(2)[8], 26.0f);
    EXPECT_EQ(sh.GetChannel(3), nullptr);
    EXPECT_EQ(sh.GetChannel(-1), nullptr);
}
