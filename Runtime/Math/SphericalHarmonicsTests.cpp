#include "Runtime/Math/SphericalHarmonics.h"

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"

#include <gtest/gtest.h>

#include <cmath>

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

    const float scale = 2.956793f;
    const float expected0 = 0.2820948f * 0.282094777f * scale;
    const float expected2 = 1.0f * 0.48860252f * 0.325734973f * scale;
    const float expected6 = (1.0f - 0.33333334f) * 0.9461747f * 0.0788478926f * scale;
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

    // The nine basis values of the direction, with their signs, against the table's polynomials.
    const float x = d.x, y = d.y, z = d.z;
    const float basis[9] = {1, -y, z, -x, x * y, -z * y, z * z - 1.0f / 3.0f, -x * z, x * x - y * y};
    const float a[9] = {0.2820948f, 0.48860252f, 0.48860252f, 0.48860252f, 1.0925485f, 1.0925485f, 0.9461747f, 1.0925485f, 0.54627424f};
    const float b[9] = {0.282094777f, -0.325734973f, 0.325734973f, -0.325734973f, 0.273137093f, -0.273137093f, 0.0788478926f, -0.273137093f, 0.136568546f};
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(white.sh[k], basis[k] * a[k] * b[k] * 2.956793f, 1e-6f) << k;
}

TEST(SphericalHarmonics, EvaluationConstantOfBandZeroIsOneUlpBelowItsNormalisation)
{
    EXPECT_EQ(std::nextafter(0.2820948f, 0.0f), 0.282094777f);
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
