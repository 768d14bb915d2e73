#include "Runtime/Curves/Gradient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace
{
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr float kGradientNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kGradientInf = std::numeric_limits<float>::infinity();

Gradient DefaultGradient()
{
    Gradient g;
    g.Construct();
    return g;
}

Gradient TwoColorGradient(ColorRGBA from, ColorRGBA to)
{
    Gradient g = DefaultGradient();
    const GradientColorKey keys[] = {{from, 0.0f}, {to, 1.0f}};
    g.SetColorKeys(keys, 2);
    return g;
}

uint32_t Word(ColorRGBA32 c)
{
    return c.GetUInt32();
}

// Blend of one byte by the integer rule, written out independently: c0 + floor(((c1 - c0) * F + 128) / 256).
int BlendByte(int c0, int c1, int weight)
{
    const int numerator = (c1 - c0) * weight + 128;
    return c0 + int(std::floor(double(numerator) / 256.0));
}
}

TEST(Gradient, DefaultIsOpaqueWhiteEverywhere)
{
    const Gradient g = DefaultGradient();
    EXPECT_EQ(2, g.m_NumColorKeys);
    EXPECT_EQ(2, g.m_NumAlphaKeys);
    EXPECT_EQ(0, g.m_Mode);
    EXPECT_EQ(65535, g.m_ColorTimes[1]);
    EXPECT_EQ(65535, g.m_AlphaTimes[1]);
    EXPECT_EQ(0u, Word(g.m_Keys[2]));
    for (float t : {-1.0f, 0.0f, 0.3f, 0.5f, 1.0f, 2.0f, kGradientNaN})
        EXPECT_EQ(kWhite, Word(g.Evaluate(t))) << t;
}

TEST(Gradient, BlendsBetweenKeysWithTheIntegerRule)
{
    const Gradient g = TwoColorGradient(ColorRGBA(0, 0, 0, 1), ColorRGBA(1, 1, 1, 1));
    struct Case
    {
        float t;
        int channel;
    };
    // 0.5: T = 32768, f = 0.500008, F = 127, floor((255 * 127 + 128) / 256) = 127. 1: F = 255
    // falls one short of white.
    const Case cases[] = {{0.0f, 0}, {-3.0f, 0}, {0.5f, 127}, {1.0f, 254}, {9.0f, 254}};
    for (const Case& c : cases)
    {
        const ColorRGBA32 color = g.Evaluate(c.t);
        EXPECT_EQ(c.channel, color.r) << c.t;
        EXPECT_EQ(c.channel, color.g) << c.t;
        EXPECT_EQ(c.channel, color.b) << c.t;
        EXPECT_EQ(255, color.a) << c.t; // from the alpha keys, both 255
    }
    // A NaN time matches no key: opaque white.
    EXPECT_EQ(kWhite, Word(g.Evaluate(kGradientNaN)));

    // Falling channels floor towards minus infinity.
    Gradient falling = TwoColorGradient(ColorRGBA(1, 0.5f, 0, 1), ColorRGBA(0, 0, 1, 1));
    for (float t : {0.1f, 0.33f, 0.5f, 0.77f, 0.999f})
    {
        const float T = t * 65535.0f + 0.5f;
        const int weight = int(std::fmin(T / 65535.0f, 1.0f) * 255.0f);
        const ColorRGBA32 color = falling.Evaluate(t);
        EXPECT_EQ(BlendByte(255, 0, weight), color.r) << t;
        EXPECT_EQ(BlendByte(128, 0, weight), color.g) << t;
        EXPECT_EQ(BlendByte(0, 255, weight), color.b) << t;
    }
}

TEST(Gradient, AlphaKeysBlendIndependentlyOfColourKeys)
{
    Gradient g = TwoColorGradient(ColorRGBA(1, 0, 0, 1), ColorRGBA(1, 0, 0, 1));
    const GradientAlphaKey alpha[] = {{1.0f, 0.0f}, {0.0f, 0.5f}, {1.0f, 1.0f}};
    g.SetAlphaKeys(alpha, 3);
    EXPECT_EQ(255, g.Evaluate(0.0f).a);
    EXPECT_EQ(BlendByte(255, 0, 255), g.Evaluate(0.5f).a); // on the key: F = 255, one short of 0
    EXPECT_EQ(255, g.Evaluate(0.0f).r);
    EXPECT_EQ(0, g.Evaluate(0.25f).g);
    // Halfway down: T = 16384.25, f = 16384.25 / 32768, F = 127.
    EXPECT_EQ(BlendByte(255, 0, 127), g.Evaluate(0.25f).a);
}

TEST(Gradient, FixedModeHoldsTheColourOfTheNextKey)
{
    Gradient g = DefaultGradient();
    const GradientColorKey keys[] = {{ColorRGBA(1, 0, 0, 1), 0.25f}, {ColorRGBA(0, 0, 1, 1), 0.75f}};
    g.SetColorKeys(keys, 2);
    g.m_Mode = Gradient::kGradientModeFixed;
    EXPECT_EQ(16384, g.m_ColorTimes[0]);
    EXPECT_EQ(49151, g.m_ColorTimes[1]);
    const uint32_t red = 0xFF0000FFu, blue = 0xFFFF0000u;
    EXPECT_EQ(red, Word(g.Evaluate(0.2f)));
    EXPECT_EQ(blue, Word(g.Evaluate(0.25f))); // T = 16384.25 lies beyond the stored 16384
    EXPECT_EQ(blue, Word(g.Evaluate(0.3f)));
    EXPECT_EQ(blue, Word(g.Evaluate(1.0f)));
    EXPECT_EQ(red, Word(g.Evaluate(-1.0f)));
    g.m_Mode = 7; // any mode other than blend is fixed
    EXPECT_EQ(blue, Word(g.Evaluate(0.3f)));
}

TEST(Gradient, SetColorKeysClampsRoundsSortsAndRepairs)
{
    struct Case
    {
        float value;
        int stored;
    };
    const Case conversions[] = {{1.5f, 255}, {-0.2f, 0}, {0.5f, 128}, {1.0f, 255}, {0.0f, 0}, {kGradientNaN, 0}, {kGradientInf, 255}};
    for (const Case& c : conversions)
    {
        Gradient g = DefaultGradient();
        const GradientColorKey keys[] = {{ColorRGBA(c.value, 0, 0, 0), 0.0f}, {ColorRGBA(0, 0, 0, 0), c.value}};
        g.SetColorKeys(keys, 2);
        EXPECT_EQ(c.stored, g.m_Keys[0].r) << c.value;
    }
    Gradient times = DefaultGradient();
    const GradientColorKey timed[] = {{ColorRGBA(0, 0, 0), -1.0f}, {ColorRGBA(0, 0, 0), 0.5f}, {ColorRGBA(0, 0, 0), 3.0f}};
    times.SetColorKeys(timed, 3);
    EXPECT_EQ(0, times.m_ColorTimes[0]);
    EXPECT_EQ(32768, times.m_ColorTimes[1]); // 32767.5 + 0.5
    EXPECT_EQ(65535, times.m_ColorTimes[2]);

    // Nine keys keep the first eight.
    GradientColorKey nine[9];
    for (int i = 0; i < 9; ++i)
        nine[i] = {ColorRGBA(float(i) / 8.0f, 0, 0), float(i) / 8.0f};
    Gradient many = DefaultGradient();
    many.SetColorKeys(nine, 9);
    EXPECT_EQ(8, many.m_NumColorKeys);
    EXPECT_EQ(57343, many.m_ColorTimes[7]); // 57343.125 + 0.5, truncated

    // Descending input comes out ascending; equal times keep their input order. Over the default
    // gradient and over one whose eight alpha keys are opaque, so that the bytes stored before the
    // colour times are not zero: the sort stays inside its own keys.
    const GradientColorKey unordered[] = {{ColorRGBA(1, 0, 0), 0.9f}, {ColorRGBA(0, 1, 0), 0.5f},
                                          {ColorRGBA(0, 0, 1), 0.5f}, {ColorRGBA(1, 1, 0), 0.1f}};
    GradientAlphaKey opaque[8];
    for (int i = 0; i < 8; ++i)
        opaque[i] = {1.0f, float(i) / 7.0f};
    Gradient overOpaqueAlpha = DefaultGradient();
    overOpaqueAlpha.SetAlphaKeys(opaque, 8);
    for (Gradient sorted : {DefaultGradient(), overOpaqueAlpha})
    {
        sorted.SetColorKeys(unordered, 4);
        const uint16_t expectedTimes[] = {6554, 32768, 32768, 58982};
        const uint8_t expectedRed[] = {255, 0, 0, 255};
        const uint8_t expectedGreen[] = {255, 255, 0, 0};
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(expectedTimes[i], sorted.m_ColorTimes[i]) << i;
            EXPECT_EQ(expectedRed[i], sorted.m_Keys[i].r) << i;
            EXPECT_EQ(expectedGreen[i], sorted.m_Keys[i].g) << i;
        }
    }

    // One key becomes two spanning 0..1.
    Gradient one = DefaultGradient();
    const GradientColorKey single[] = {{ColorRGBA(0.2f, 0.4f, 0.6f), 0.3f}};
    one.SetColorKeys(single, 1);
    EXPECT_EQ(2, one.m_NumColorKeys);
    EXPECT_EQ(0, one.m_ColorTimes[0]);
    EXPECT_EQ(65535, one.m_ColorTimes[1]);
    EXPECT_EQ(one.m_Keys[0].b, one.m_Keys[1].b);
    EXPECT_EQ(153, one.m_Keys[1].b);
    // No keys keep slot 0's colour.
    one.SetColorKeys(nullptr, 0);
    EXPECT_EQ(2, one.m_NumColorKeys);
    EXPECT_EQ(153, one.m_Keys[1].b);
}

TEST(Gradient, ColourAndAlphaSettersLeaveEachOthersBytes)
{
    Gradient g = DefaultGradient();
    const GradientAlphaKey alpha[] = {{0.2f, 0.0f}, {0.4f, 0.5f}, {0.6f, 1.0f}};
    const GradientColorKey colors[] = {{ColorRGBA(0, 0, 0, 1), 1.0f}, {ColorRGBA(0, 0, 0, 1), 0.0f}, {ColorRGBA(0, 0, 0, 1), 0.4f}};
    g.SetKeys(colors, 3, alpha, 3);
    const uint8_t alphas[] = {51, 102, 153};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(alphas[i], g.m_Keys[i].a) << i; // the colour sort moved no alpha byte
        EXPECT_EQ(0, g.m_Keys[i].r) << i;
    }
    EXPECT_EQ(0, g.m_ColorTimes[0]);
    EXPECT_EQ(65535, g.m_ColorTimes[2]);
    EXPECT_EQ(32768, g.m_AlphaTimes[1]);

    const GradientAlphaKey single[] = {{0.2f, 0.3f}};
    g.SetAlphaKeys(single, 1);
    EXPECT_EQ(2, g.m_NumAlphaKeys);
    EXPECT_EQ(0, g.m_AlphaTimes[0]);
    EXPECT_EQ(65535, g.m_AlphaTimes[1]);
    EXPECT_EQ(51, g.m_Keys[1].a);
    EXPECT_EQ(0, g.m_Keys[1].r);
}

TEST(Gradient, ValidationRepairsReadKeySetsAndClampsStoredCounts)
{
    Gradient g = DefaultGradient();
    g.m_Keys[0] = ColorRGBA32(10, 20, 30, 40);
    g.m_Keys[1] = ColorRGBA32(1, 2, 3, 4);
    g.m_NumColorKeys = 1;
    g.m_NumAlphaKeys = 0;
    g.ValidateColorKeys();
    g.ValidateAlphaKeys();
    EXPECT_EQ(2, g.m_NumColorKeys);
    EXPECT_EQ(2, g.m_NumAlphaKeys);
    EXPECT_EQ(Word(ColorRGBA32(10, 20, 30, 40)), Word(g.m_Keys[1]));
    EXPECT_EQ(65535, g.m_ColorTimes[1]);

    // A count beyond the eight slots, as a damaged file may store it.
    Gradient damaged = DefaultGradient();
    for (int i = 0; i < 8; ++i)
    {
        damaged.m_Keys[i] = ColorRGBA32(uint8_t(i * 30), 0, 0, uint8_t(255 - i * 30));
        damaged.m_ColorTimes[i] = uint16_t(i * 9000);
        damaged.m_AlphaTimes[i] = uint16_t(i * 9000);
    }
    damaged.m_NumColorKeys = 200;
    damaged.m_NumAlphaKeys = 255;
    // Unvalidated it evaluates over the eight slots only.
    const uint32_t beforeValidation = Word(damaged.Evaluate(0.9f));
    OptimizedGradient optimized;
    optimized.Init(damaged);
    EXPECT_LE(optimized.m_Count, 16);
    damaged.ValidateColorKeys();
    damaged.ValidateAlphaKeys();
    EXPECT_EQ(8, damaged.m_NumColorKeys);
    EXPECT_EQ(8, damaged.m_NumAlphaKeys);
    EXPECT_EQ(beforeValidation, Word(damaged.Evaluate(0.9f)));
    EXPECT_EQ(Word(ColorRGBA32(210, 0, 0, 45)), Word(damaged.Evaluate(1.0f)));

    // Valid sets stay as they are.
    Gradient valid = DefaultGradient();
    valid.m_Keys[1] = ColorRGBA32(1, 2, 3, 4);
    valid.ValidateColorKeys();
    valid.ValidateAlphaKeys();
    EXPECT_EQ(Word(ColorRGBA32(1, 2, 3, 4)), Word(valid.m_Keys[1]));
}

TEST(Gradient, UnsortedStoredTimesStayWithinTheBlendRule)
{
    // Reading does not sort; keys out of order still give blends between stored colours.
    Gradient g = DefaultGradient();
    g.m_Keys[0] = ColorRGBA32(200, 200, 200, 200);
    g.m_Keys[1] = ColorRGBA32(10, 10, 10, 10);
    g.m_ColorTimes[0] = 60000;
    g.m_ColorTimes[1] = 100;
    g.m_AlphaTimes[0] = 60000;
    g.m_AlphaTimes[1] = 100;
    for (float t : {0.0f, 0.5f, 1.0f})
        EXPECT_EQ(Word(ColorRGBA32(200, 200, 200, 200)), Word(g.Evaluate(t))) << t;
}

TEST(Gradient, ConstantColourEvaluatesWhiteUntilValidated)
{
    Gradient g = DefaultGradient();
    g.SetConstantColor(ColorRGBA32(9, 8, 7, 6));
    EXPECT_EQ(1, g.m_NumColorKeys);
    EXPECT_EQ(1, g.m_NumAlphaKeys);
    EXPECT_EQ(kWhite, Word(g.Evaluate(0.5f)));
    g.ValidateColorKeys();
    g.ValidateAlphaKeys();
    EXPECT_EQ(Word(ColorRGBA32(9, 8, 7, 6)), Word(g.Evaluate(0.5f)));
}

TEST(Gradient, SwapsExchangeOneKindOnly)
{
    Gradient g = DefaultGradient();
    g.m_Keys[2] = ColorRGBA32(1, 2, 3, 4);
    g.m_Keys[5] = ColorRGBA32(5, 6, 7, 8);
    g.m_ColorTimes[2] = 100;
    g.m_ColorTimes[5] = 200;
    g.m_AlphaTimes[2] = 300;
    g.m_AlphaTimes[5] = 400;
    g.SwapColorKeys(2, 5);
    EXPECT_EQ(Word(ColorRGBA32(5, 6, 7, 4)), Word(g.m_Keys[2]));
    EXPECT_EQ(200, g.m_ColorTimes[2]);
    EXPECT_EQ(300, g.m_AlphaTimes[2]);
    g.SwapAlphaKeys(2, 5);
    EXPECT_EQ(Word(ColorRGBA32(5, 6, 7, 8)), Word(g.m_Keys[2]));
    EXPECT_EQ(400, g.m_AlphaTimes[2]);
    const Gradient before = g;
    g.SwapColorKeys(2, 8);
    g.SwapAlphaKeys(-1, 0);
    EXPECT_EQ(0, std::memcmp(&before, &g, sizeof(Gradient)));
}

TEST(Gradient, FourWideEvaluationMatchesTheScalarRuleToTheBit)
{
    std::mt19937 random(41);
    std::uniform_int_distribution<int> byte(0, 255), keyTime(0, 65535), count(0, 9), mode(0, 2), special(0, 9);
    std::uniform_real_distribution<float> scaled(-1000.0f, 67000.0f);
    for (int iteration = 0; iteration < 20000; ++iteration)
    {
        Gradient g;
        for (int i = 0; i < 8; ++i)
        {
            g.m_Keys[i] = ColorRGBA32(uint8_t(byte(random)), uint8_t(byte(random)), uint8_t(byte(random)), uint8_t(byte(random)));
            g.m_ColorTimes[i] = uint16_t(keyTime(random));
            g.m_AlphaTimes[i] = uint16_t(keyTime(random));
        }
        // Mostly sorted key sets as the setters leave them, sometimes raw stored ones.
        if (iteration % 4 != 0)
        {
            std::sort(g.m_ColorTimes, g.m_ColorTimes + 8);
            std::sort(g.m_AlphaTimes, g.m_AlphaTimes + 8);
        }
        g.m_NumColorKeys = uint8_t(count(random));
        g.m_NumAlphaKeys = uint8_t(count(random));
        g.m_Mode = mode(random);

        float times[4];
        for (float& t : times)
        {
            const int kind = special(random);
            if (kind == 0)
                t = kGradientNaN;
            else if (kind == 1)
                t = float(g.m_ColorTimes[keyTime(random) % 8]); // exactly on a key
            else if (kind == 2)
                t = float(g.m_AlphaTimes[keyTime(random) % 8]) + 0.5f;
            else
                t = scaled(random);
        }
        ColorRGBA32 simd[4], scalar[4];
        gradient_kernels::EvaluateScaled4Simd(g, times, simd);
        gradient_kernels::EvaluateScaled4Scalar(g, times, scalar);
        for (int lane = 0; lane < 4; ++lane)
        {
            ASSERT_EQ(Word(scalar[lane]), Word(simd[lane])) << iteration << " lane " << lane << " T " << times[lane];
            ASSERT_EQ(Word(scalar[lane]), Word(gradient_kernels::EvaluateScaled(g, times[lane])));
        }
    }

    // The public four-wide form clamps t like Evaluate.
    const Gradient g = TwoColorGradient(ColorRGBA(0, 0, 0, 1), ColorRGBA(1, 0.5f, 0.25f, 1));
    const float t[4] = {-1.0f, 0.3f, 0.7f, 5.0f};
    ColorRGBA32 four[4];
    g.Evaluate4(t, four);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(Word(g.Evaluate(t[lane])), Word(four[lane]));
}

TEST(OptimizedGradient, DefaultGradientGivesThreeEntries)
{
    OptimizedGradient optimized;
    optimized.Init(DefaultGradient());
    EXPECT_EQ(3, optimized.m_Count);
    const float times[] = {0.0f, 1.0f, 1.0f, 1.0f};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(times[i], optimized.m_Times[i]) << i;
        EXPECT_EQ(kWhite, Word(optimized.m_Colors[i])) << i;
    }
    EXPECT_EQ(1.0f, optimized.m_InvDeltas[1]);
    EXPECT_EQ(kGradientInf, optimized.m_InvDeltas[2]);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(&optimized) % 16);
}

TEST(OptimizedGradient, ColourAndAlphaTimesConvertDifferentlyAndMergeWithoutDuplicates)
{
    Gradient g = DefaultGradient();
    g.m_ColorTimes[1] = 257;
    g.m_AlphaTimes[1] = 257;
    OptimizedGradient optimized;
    optimized.Init(g);
    // 257 * (1/65535 as a float) and 257 / 65535 differ in the last bit: both stay.
    ASSERT_EQ(4, optimized.m_Count);
    const float product = 257.0f * std::bit_cast<float>(0x37800080u);
    const float quotient = 257.0f / 65535.0f;
    ASSERT_NE(product, quotient);
    EXPECT_EQ(0.0f, optimized.m_Times[0]);
    EXPECT_EQ(std::fmin(product, quotient), optimized.m_Times[1]);
    EXPECT_EQ(std::fmax(product, quotient), optimized.m_Times[2]);
    EXPECT_EQ(1.0f, optimized.m_Times[3]);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(1.0f / (optimized.m_Times[i] - optimized.m_Times[i - 1]), optimized.m_InvDeltas[i]);

    // Eight colour and eight alpha keys at sixteen distinct times: the largest becomes 1.0.
    Gradient full;
    full.Construct();
    full.m_NumColorKeys = 8;
    full.m_NumAlphaKeys = 8;
    for (int i = 0; i < 8; ++i)
    {
        full.m_ColorTimes[i] = uint16_t(1000 + i * 4000);
        full.m_AlphaTimes[i] = uint16_t(3000 + i * 4000);
    }
    optimized.Init(full);
    EXPECT_EQ(16, optimized.m_Count);
    EXPECT_EQ(1.0f, optimized.m_Times[15]);
    for (int i = 1; i < 16; ++i)
        EXPECT_LT(optimized.m_Times[i - 1], optimized.m_Times[i]) << i;
    EXPECT_EQ(float(1000) * std::bit_cast<float>(0x37800080u), optimized.m_Times[0]);
}

TEST(OptimizedGradient, EntriesHoldTheGradientsColourAtTheirTimes)
{
    Gradient g = DefaultGradient();
    const GradientColorKey colors[] = {{ColorRGBA(1, 0, 0, 1), 0.0f}, {ColorRGBA(0, 1, 0, 1), 0.4f}, {ColorRGBA(0, 0, 1, 1), 1.0f}};
    const GradientAlphaKey alphas[] = {{0.0f, 0.0f}, {1.0f, 0.7f}, {0.5f, 1.0f}};
    g.SetKeys(colors, 3, alphas, 3);
    for (int mode : {Gradient::kGradientModeBlend, Gradient::kGradientModeFixed})
    {
        g.m_Mode = mode;
        OptimizedGradient optimized;
        optimized.Init(g);
        ASSERT_EQ(5, optimized.m_Count) << mode; // 0, 0.4, 0.7, 1 and the closing 1
        for (int k = 0; k < 8; ++k)
        {
            const float T = optimized.m_Times[k] * 65535.0f + 0.5f;
            EXPECT_EQ(Word(gradient_kernels::EvaluateScaled(g, T)), Word(optimized.m_Colors[k])) << mode << " " << k;
        }
        if (mode == Gradient::kGradientModeFixed)
        {
            // Shifted one step early: the entry of the key at 0 holds that key's colour, although
            // Evaluate(0) already shows the next key.
            EXPECT_EQ(-std::bit_cast<float>(0x37800080u), optimized.m_Times[0]);
            EXPECT_EQ(255, optimized.m_Colors[0].r);
            EXPECT_EQ(0, g.Evaluate(0.0f).r);
            EXPECT_EQ(255, g.Evaluate(0.0f).g);
        }
    }
}

namespace
{
// Three colour keys black, orange, white at 0, 32768, 65535; two alpha keys from the first two
// slots' alpha bytes, 0 and 255, at 0 and 65535.
Gradient ThreeKeyGradient()
{
    Gradient g = DefaultGradient();
    g.m_Keys[0] = ColorRGBA32(0, 0, 0, 0);
    g.m_Keys[1] = ColorRGBA32(255, 128, 0, 255);
    g.m_Keys[2] = ColorRGBA32(255, 255, 255, 7);
    g.m_ColorTimes[0] = 0;
    g.m_ColorTimes[1] = 32768;
    g.m_ColorTimes[2] = 65535;
    g.m_NumColorKeys = 3;
    g.m_AlphaTimes[0] = 0;
    g.m_AlphaTimes[1] = 65535;
    g.m_NumAlphaKeys = 2;
    return g;
}

// Black to white at 0 and secondTime, its alpha following the colour pass.
Gradient RampTo(uint16_t secondTime)
{
    Gradient g = DefaultGradient();
    g.m_Keys[0] = ColorRGBA32(0, 0, 0, 0);
    g.m_Keys[1] = ColorRGBA32(255, 255, 255, 255);
    g.m_ColorTimes[1] = secondTime;
    g.m_NumAlphaKeys = 1;
    return g;
}
} // namespace

TEST(Gradient, ForcedModeFourLaneCases)
{
    Gradient colorless = ThreeKeyGradient();
    colorless.m_NumColorKeys = 1;
    Gradient keyless = colorless;
    keyless.m_NumAlphaKeys = 0;
    Gradient overfull = ThreeKeyGradient();
    overfull.m_ColorTimes[2] = 40000;
    for (int i = 3; i < 8; ++i)
    {
        overfull.m_Keys[i] = ColorRGBA32(9, 9, 9, 9);
        overfull.m_ColorTimes[i] = 65535;
    }
    Gradient eightKeys = overfull;
    eightKeys.m_NumColorKeys = 8;
    overfull.m_NumColorKeys = 200;

    struct Case
    {
        const char* what;
        Gradient g;
        bool fixed;
        float t;
        ColorRGBA32 expected;
    };
    const Case cases[] = {
        {"blend below 0 holds the first key", ThreeKeyGradient(), false, -1.0f, ColorRGBA32(0, 0, 0, 0)},
        {"blend above 1 is weight 255 on the last segment", ThreeKeyGradient(), false, 2.0f, ColorRGBA32(255, 255, 254, 254)},
        {"blend at 0 starts at scaled time 0.5", ThreeKeyGradient(), false, 0.0f, ColorRGBA32(0, 0, 0, 0)},
        {"blend at 0.5 reaches key 1 at weight 255", ThreeKeyGradient(), false, 0.5f, ColorRGBA32(254, 128, 0, 127)},
        {"blend NaN takes the first key", ThreeKeyGradient(), false, kGradientNaN, ColorRGBA32(0, 0, 0, 0)},
        {"fixed at 0 shows key 1", ThreeKeyGradient(), true, 0.0f, ColorRGBA32(255, 128, 0, 255)},
        {"fixed below 0 shows key 0", ThreeKeyGradient(), true, -1.0f, ColorRGBA32(0, 0, 0, 0)},
        {"fixed on an interior key's time picks the next", ThreeKeyGradient(), true, 32768.0f / 65535.0f, ColorRGBA32(255, 255, 255, 255)},
        {"fixed NaN takes the first key", ThreeKeyGradient(), true, kGradientNaN, ColorRGBA32(0, 0, 0, 0)},
        {"one colour key leaves r, g, b white", colorless, false, 0.5f, ColorRGBA32(255, 255, 255, 127)},
        {"no pass at all is opaque white", keyless, true, 0.5f, ColorRGBA32(255, 255, 255, 255)},
        {"0.5 / 100 * 255 truncates to weight 1", RampTo(100), false, 0.0f, ColorRGBA32(1, 1, 1, 1)},
        {"0.5 / 200 * 255 truncates to weight 0", RampTo(200), false, 0.0f, ColorRGBA32(0, 0, 0, 0)},
        {"0 to 255 at weight 255 gives 254", RampTo(65535), false, 1.0f, ColorRGBA32(254, 254, 254, 254)},
        {"a stored count above eight reads eight keys", overfull, false, 1.0f, ColorRGBA32(10, 10, 10, 254)},
    };
    for (const Case& c : cases)
    {
        // The lane under test sits beside lanes that resolve at other keys.
        for (int lane = 0; lane < 4; ++lane)
        {
            float t[4] = {0.9f, 0.1f, 0.6f, 0.3f};
            t[lane] = c.t;
            ColorRGBA32 out[4];
            if (c.fixed)
                c.g.EvaluateFixed4(t, out);
            else
                c.g.EvaluateBlend4(t, out);
            EXPECT_EQ(Word(c.expected), Word(out[lane])) << c.what << ", lane " << lane;
        }
    }

    // The mode is the caller's, not the gradient's.
    Gradient fixedGradient = ThreeKeyGradient();
    fixedGradient.m_Mode = Gradient::kGradientModeFixed;
    const float half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    ColorRGBA32 out[4];
    fixedGradient.EvaluateBlend4(half, out);
    EXPECT_EQ(Word(ColorRGBA32(254, 128, 0, 127)), Word(out[0]));
    Gradient eight = eightKeys;
    ColorRGBA32 fromEight[4];
    const float ends[4] = {1.0f, 0.0f, 0.75f, 0.25f};
    eight.EvaluateBlend4(ends, fromEight);
    overfull.EvaluateBlend4(ends, out);
    EXPECT_EQ(0, std::memcmp(fromEight, out, sizeof(out)));
}

TEST(Gradient, ForcedModeFourLanesMatchTheScalarRuleOnRandomGradients)
{
    std::mt19937 random(125);
    std::uniform_int_distribution<int> byte(0, 255), keyTime(0, 65535), count(0, 9), special(0, 7);
    std::uniform_real_distribution<float> unit(-0.1f, 1.1f);
    for (int iteration = 0; iteration < 100000; ++iteration)
    {
        Gradient g;
        for (int i = 0; i < 8; ++i)
        {
            g.m_Keys[i] = ColorRGBA32(uint8_t(byte(random)), uint8_t(byte(random)), uint8_t(byte(random)), uint8_t(byte(random)));
            g.m_ColorTimes[i] = uint16_t(keyTime(random));
            g.m_AlphaTimes[i] = uint16_t(keyTime(random));
        }
        std::sort(g.m_ColorTimes, g.m_ColorTimes + 8);
        std::sort(g.m_AlphaTimes, g.m_AlphaTimes + 8);
        g.m_NumColorKeys = uint8_t(count(random));
        g.m_NumAlphaKeys = uint8_t(count(random));
        g.m_Mode = iteration % 3;

        float t[4];
        for (float& lane : t)
        {
            const int kind = special(random);
            if (kind == 0)
                lane = float(g.m_ColorTimes[keyTime(random) % 8]) / 65535.0f;
            else if (kind == 1)
                lane = float(g.m_AlphaTimes[keyTime(random) % 8]) / 65535.0f;
            else if (kind == 2)
                lane = float(keyTime(random) % 2);
            else
                lane = unit(random);
        }
        Gradient blend = g;
        blend.m_Mode = Gradient::kGradientModeBlend;
        Gradient fixed = g;
        fixed.m_Mode = Gradient::kGradientModeFixed;
        ColorRGBA32 blended[4], held[4];
        g.EvaluateBlend4(t, blended);
        g.EvaluateFixed4(t, held);
        for (int lane = 0; lane < 4; ++lane)
        {
            const float scaled = t[lane] * 65535.0f + 0.5f;
            ASSERT_EQ(Word(gradient_kernels::EvaluateScaled(blend, scaled)), Word(blended[lane])) << iteration << " t " << t[lane];
            ASSERT_EQ(Word(gradient_kernels::EvaluateScaled(fixed, scaled)), Word(held[lane])) << iteration << " t " << t[lane];
        }
    }
}

TEST(Gradient, FourLaneColourBlendIsTheFloorRuleForEveryByteAndWeight)
{
    // Sixteen byte pairs per call: lane-major, four bytes per lane.
    for (int weight = 0; weight < 256; ++weight)
    {
        const int weights[4] = {weight, weight, weight, weight};
        for (int a = 0; a < 256; ++a)
        {
            for (int b0 = 0; b0 < 256; b0 += 16)
            {
                ColorRGBA32 lower[4], upper[4], out[4];
                for (int lane = 0; lane < 4; ++lane)
                {
                    lower[lane] = ColorRGBA32(uint8_t(a), uint8_t(a), uint8_t(a), uint8_t(a));
                    upper[lane] = ColorRGBA32(uint8_t(b0 + lane * 4), uint8_t(b0 + lane * 4 + 1), uint8_t(b0 + lane * 4 + 2),
                                              uint8_t(b0 + lane * 4 + 3));
                }
                LerpColor4(lower, upper, weights, out);
                for (int lane = 0; lane < 4; ++lane)
                {
                    const uint8_t* got = &out[lane].r;
                    const uint8_t* to = &upper[lane].r;
                    for (int channel = 0; channel < 4; ++channel)
                        ASSERT_EQ(BlendByte(a, to[channel], weight), got[channel]) << a << " " << int(to[channel]) << " w " << weight;
                }
            }
        }
    }
    // Each lane keeps its own weight.
    const ColorRGBA32 black[4] = {ColorRGBA32(0u), ColorRGBA32(0u), ColorRGBA32(0u), ColorRGBA32(0u)};
    const ColorRGBA32 white[4] = {ColorRGBA32(kWhite), ColorRGBA32(kWhite), ColorRGBA32(kWhite), ColorRGBA32(kWhite)};
    const int mixed[4] = {0, 1, 128, 255};
    ColorRGBA32 out[4];
    LerpColor4(black, white, mixed, out);
    EXPECT_EQ(0u, Word(out[0]));
    EXPECT_EQ(0x01010101u, Word(out[1]));
    EXPECT_EQ(0x80808080u, Word(out[2]));
    EXPECT_EQ(0xFEFEFEFEu, Word(out[3]));
}
