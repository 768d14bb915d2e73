#include "Runtime/Math/SphericalHarmonics.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
SphericalHarmonicsL1 MakeL1Ramp(float start, float step)
{
    SphericalHarmonicsL1 l1;
    for (int i = 0; i < SphericalHarmonicsL1::kFloatCount; ++i)
        l1.sh[i] = start + step * float(i);
    return l1;
}
}

TEST(SphericalHarmonicsL1, SetZeroClearsAllTwelveFloats)
{
    SphericalHarmonicsL1 l1 = MakeL1Ramp(-3.0f, 1.25f);
    l1.sh[11] = NAN;
    l1.SetZero();
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ(l1.sh[i], 0.0f) << "element " << i;
        EXPECT_FALSE(std::signbit(l1.sh[i])) << "element " << i;
    }
}

TEST(SphericalHarmonicsL1, AddWeightedAddsEachFloatTimesTheWeight)
{
    // this[i] = 0.5 i, other[i] = 1 + 0.25 i; every sum below is exact in single precision.
    struct WeightCase
    {
        float weight;
        float base;  // expected[i] = base + slope * i
        float slope;
    };
    const WeightCase cases[] = {
        {0.0f, 0.0f, 0.5f},
        {1.0f, 1.0f, 0.75f},
        {2.0f, 2.0f, 1.0f},
        {-2.0f, -2.0f, 0.0f},
        {0.5f, 0.5f, 0.625f},
    };
    for (const WeightCase& c : cases)
    {
        SphericalHarmonicsL1 l1 = MakeL1Ramp(0.0f, 0.5f);
        const SphericalHarmonicsL1 other = MakeL1Ramp(1.0f, 0.25f);
        l1.AddWeighted(other, c.weight);
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(l1.sh[i], c.base + c.slope * float(i)) << "weight " << c.weight << " element " << i;
    }
}

TEST(SphericalHarmonicsL1, AddWeightedOfItselfDoublesWithWeightOne)
{
    SphericalHarmonicsL1 l1 = MakeL1Ramp(1.0f, 1.0f);
    l1.AddWeighted(l1, 1.0f);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(l1.sh[i], 2.0f * float(i + 1)) << "element " << i;
}
