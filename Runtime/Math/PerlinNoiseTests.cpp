#include "Runtime/Math/PerlinNoise.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

TEST(PerlinNoise, ValuesMatchTheReferenceNoise)
{
    // Improved noise at z = 0 evaluated step by step in single precision outside the engine.
    struct Case
    {
        float x, y;
        uint32_t bits;
    };
    const Case cases[] = {
        {0.5f, 0.5f, 0xbe800000u},      {1.25f, 3.75f, 0xbe55f900u},   {-2.3f, 7.1f, 0xbe32f950u},
        {100.7f, 256.3f, 0x3e6aafebu},  {0.1f, 0.9f, 0xbbfc71c0u},     {13.37f, 42.42f, 0xbd2cc660u},
        {255.5f, 0.25f, 0xbeb96000u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::bit_cast<uint32_t>(PerlinNoise2D(c.x, c.y)), c.bits)
            << c.x << ", " << c.y << " gave " << PerlinNoise2D(c.x, c.y);
}

TEST(PerlinNoise, LatticePointsGiveZero)
{
    for (float x : {0.0f, 1.0f, 7.0f, 255.0f, 256.0f, 1000.0f, -3.0f})
        for (float y : {0.0f, 2.0f, 99.0f, -128.0f})
            EXPECT_EQ(PerlinNoise2D(x, y), 0.0f) << x << ", " << y;
    // The scripting mapping of the origin.
    EXPECT_FLOAT_EQ((PerlinNoise2D(0.0f, 0.0f) + 0.69f) / 1.483f, 0.69f / 1.483f);
}

TEST(PerlinNoise, MirroredAndPeriodic)
{
    // Binary fractions, so that the shifted coordinates keep exactly the same fraction.
    const float points[][2] = {{0.375f, 1.90625f}, {12.5f, 0.125f}, {3.25f, 77.703125f}};
    for (const auto& p : points)
    {
        const float value = PerlinNoise2D(p[0], p[1]);
        EXPECT_EQ(PerlinNoise2D(-p[0], p[1]), value);
        EXPECT_EQ(PerlinNoise2D(p[0], -p[1]), value);
        EXPECT_EQ(PerlinNoise2D(p[0] + 256.0f, p[1]), value);
        EXPECT_EQ(PerlinNoise2D(p[0], p[1] + 512.0f), value);
    }
}

TEST(PerlinNoise, ExtremeInputsStayDefined)
{
    // Every float from 2^31 up is a whole number, so the noise there is 0.
    EXPECT_EQ(PerlinNoise2D(3.0e9f, 0.5f), PerlinNoise2D(0.0f, 0.5f));
    EXPECT_EQ(PerlinNoise2D(1.0e38f, 1.0e38f), 0.0f);
    EXPECT_TRUE(std::isnan(PerlinNoise2D(__builtin_nanf(""), 0.5f)));
    EXPECT_TRUE(std::isnan(PerlinNoise2D(0.5f, __builtin_inff())));
}
