#include "Runtime/ParticleSystem/Core/MinMaxGradient.h"

#include "Runtime/ParticleSystem/Core/MinMaxCurve.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
const ColorRGBA32 kWhite(255, 255, 255, 255);
const ColorRGBA32 kBlack(0, 0, 0, 0);

Gradient MakeGradient(std::initializer_list<GradientColorKey> colors, int32_t mode)
{
    Gradient g;
    g.Construct();
    g.SetColorKeys(colors.begin(), unsigned(colors.size()));
    g.m_Mode = mode;
    return g;
}

const Gradient kStepped = MakeGradient({{ColorRGBA(1, 0, 0), 0.0f}, {ColorRGBA(0, 0, 1), 0.5f}, {ColorRGBA(0, 1, 0), 1.0f}},
                                       Gradient::kGradientModeFixed);
const Gradient kBlackToWhite = MakeGradient({{ColorRGBA(0, 0, 0), 0.0f}, {ColorRGBA(1, 1, 1), 1.0f}}, Gradient::kGradientModeBlend);

// The stored form of version 1: the same fields with the colours as 32-bit words.
struct MinMaxGradientVersion1
{
    Gradient maxGradient;
    Gradient minGradient;
    ColorRGBA32 minColor;
    ColorRGBA32 maxColor;
    int16_t minMaxState;
    static const char* GetTypeName() { return "MinMaxGradient"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(maxGradient, "maxGradient");
        transfer.Transfer(minGradient, "minGradient");
        transfer.Transfer(minColor, "minColor");
        transfer.Transfer(maxColor, "maxColor");
        transfer.Transfer(minMaxState, "minMaxState");
        transfer.Align();
    }
};

// Version 2 without "maxColor".
struct MinMaxGradientWithoutMaxColor
{
    Gradient maxGradient;
    Gradient minGradient;
    ColorRGBA minColor;
    int16_t minMaxState;
    static const char* GetTypeName() { return "MinMaxGradient"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(maxGradient, "maxGradient");
        transfer.Transfer(minGradient, "minGradient");
        transfer.Transfer(minColor, "minColor");
        transfer.Transfer(minMaxState, "minMaxState");
        transfer.Align();
    }
};
} // namespace

TEST(MinMaxGradient, DefaultIsWhiteInEveryMode)
{
    MinMaxGradient value;
    for (int16_t mode = 0; mode <= 5; ++mode)
    {
        value.minMaxState = mode;
        for (float t : {0.0f, 0.5f, 1.0f})
            EXPECT_EQ(kWhite, value.Evaluate(t, 0.3f)) << mode;
    }
}

TEST(MinMaxGradient, TwoColorsBlendByTheTruncatedWeight)
{
    MinMaxGradient value;
    value.minMaxState = kMinMaxGradientTwoColors;
    value.minColor = kBlack;
    value.maxColor = kWhite;
    EXPECT_EQ(kBlack, value.Evaluate(0.0f, 0.0f));
    // (255 * 255 + 128) >> 8.
    EXPECT_EQ(ColorRGBA32(254, 254, 254, 254), value.Evaluate(0.0f, 1.0f));
    EXPECT_EQ(ColorRGBA32(127, 127, 127, 127), value.Evaluate(0.0f, 0.5f)) << "w = 127";
    const float t[4] = {0, 0, 0, 0};
    const float r[4] = {0.0f, 1.0f, 0.5f, 0.25f};
    ColorRGBA32 four[4];
    value.Evaluate4(t, r, four);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(value.Evaluate(0.0f, r[lane]), four[lane]) << lane;
}

TEST(MinMaxGradient, TintMultipliesEachChannelOver255RoundedToNearest)
{
    // Byte c of the colour word meets tint channel c (r, g, b, a); each result is round(c * g / 255).
    struct Case
    {
        uint32_t color;
        ColorRGBA32 tint;
        uint32_t expected;
    };
    const Case cases[] = {
        // 255 * 128 / 255 = 128, 128 * 255 / 255 = 128, 0 * 200 = 0, 64 * 3 / 255 = 0.75 up to 1.
        {0x400080FFu, ColorRGBA32(128, 255, 200, 3), 0x01008080u},
        // 100 * 100 / 255 = 39.2 down to 39, 200 / 255 up to 1, 200 * 100 / 255 = 78.4 down, 255 kept.
        {0xFFC80164u, ColorRGBA32(100, 200, 100, 255), 0xFF4E0127u},
        {0x12345678u, ColorRGBA32(255, 255, 255, 255), 0x12345678u},
        {0x12345678u, ColorRGBA32(0, 0, 0, 0), 0u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, MultiplyColorRounded(c.color, c.tint)) << std::hex << c.color;
}

TEST(MinMaxGradient, SteppedGradientAndItsFastFormAgree)
{
    const ColorRGBA32 blue(0, 0, 255, 255);
    const ColorRGBA32 green(0, 255, 0, 255);
    MinMaxGradient value;
    value.minMaxState = kMinMaxGradientGradient;
    value.maxGradient = kStepped;
    OptimizedGradient forMax;
    OptimizedGradient forMin;
    forMin.m_Count = -7;
    value.BuildOptimizedGradients(forMax, forMin);
    EXPECT_EQ(-7, forMin.m_Count) << "the lower slot is built in mode 3 only";
    struct Case
    {
        float t;
        ColorRGBA32 expected;
    };
    const Case cases[] = {{0.0f, blue}, {0.25f, blue}, {0.49f, blue}, {0.51f, green}, {1.0f, green}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.expected, value.Evaluate(c.t, 0.0f)) << c.t;
        EXPECT_EQ(c.expected, EvaluateOptimizedGradientStepped(forMax, c.t)) << c.t;
    }
}

TEST(MinMaxGradient, BlendingGradientAndItsFastFormAgreeAtTheMiddle)
{
    OptimizedGradient form;
    form.Init(kBlackToWhite);
    const ColorRGBA32 direct = kBlackToWhite.Evaluate(0.5f);
    const ColorRGBA32 fast = EvaluateOptimizedGradientBlend(form, 0.5f);
    EXPECT_NEAR(127, direct.r, 1);
    EXPECT_NEAR(127, fast.r, 1);
    EXPECT_EQ(255, fast.a);

    // Each lane gets the colour of its own time, whatever the other lanes are.
    const float mixed[4] = {1.0f, 0.5f, 1.0f, 1.0f};
    ColorRGBA32 four[4];
    EvaluateOptimizedGradient4(form, false, mixed, four);
    EXPECT_EQ(fast, four[1]);
    EXPECT_EQ(form.m_Colors[form.m_Count - 1], four[0]);
    const float ends[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    EvaluateOptimizedGradient4(form, false, ends, four);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(form.m_Colors[form.m_Count - 1], four[lane]);
    const float spread[4] = {0.0f, 0.3f, 0.7f, 0.99f};
    EvaluateOptimizedGradient4(form, false, spread, four);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(EvaluateOptimizedGradientBlend(form, spread[lane]), four[lane]) << lane;
}

// A hand-built fast form whose first entry is not at time 0: before it the first colour, between two
// entries their blend from the earlier entry's time, past the last the last colour. The four-wide
// form gives each lane what the one-time form gives and writes four colours only; a form of one
// entry has nothing to blend and gives white, while stepping gives its one colour.
TEST(MinMaxGradient, FastFormsStepAndBlendFromEachEntrysTimeAndAgreeFourAtATime)
{
    const ColorRGBA32 red(255, 0, 0, 255), green(0, 255, 0, 255), blue(0, 0, 255, 255);
    OptimizedGradient three{};
    const float times[3] = {0.25f, 0.5f, 1.0f};
    const ColorRGBA32 colors[3] = {red, green, blue};
    for (int i = 0; i < OptimizedGradient::kMaxEntries; ++i)
        three.m_Times[i] = 1.0f;
    for (int i = 0; i < 3; ++i)
    {
        three.m_Times[i] = times[i];
        three.m_Colors[i] = colors[i];
        three.m_InvDeltas[i] = i == 0 ? 0.0f : 1.0f / (times[i] - times[i - 1]);
    }
    three.m_Count = 3;
    OptimizedGradient one = three;
    one.m_Count = 1;

    const struct
    {
        const OptimizedGradient* form;
        bool stepped;
        float t;
        ColorRGBA32 expected;
    } cases[] = {
        // 0.375 is half way from 0.25 to 0.5: weight 127 of 255.
        {&three, false, 0.1f, red},    {&three, false, 0.25f, red},   {&three, false, 0.375f, ColorRGBA32(128, 127, 0, 255)},
        {&three, false, 0.75f, ColorRGBA32(0, 128, 127, 255)},        {&three, false, 1.0f, blue},  {&three, false, 1.5f, blue},
        {&three, true, 0.1f, red},     {&three, true, 0.25f, green},  {&three, true, 0.375f, green},
        {&three, true, 0.5f, blue},    {&three, true, 1.5f, blue},
        {&one, false, 0.1f, kWhite},   {&one, false, 0.5f, kWhite},   {&one, true, 0.1f, red},      {&one, true, 0.5f, red},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "count " << c.form->m_Count << (c.stepped ? " stepped" : " blend") << " at " << c.t);
        const ColorRGBA32 single = c.stepped ? EvaluateOptimizedGradientStepped(*c.form, c.t) : EvaluateOptimizedGradientBlend(*c.form, c.t);
        EXPECT_EQ(c.expected, single);
        // The case's time in each lane in turn, the other lanes before and past every entry.
        for (int lane = 0; lane < 4; ++lane)
        {
            float t[5] = {0.0f, 2.0f, 0.0f, 2.0f, 0.375f};
            t[lane] = c.t;
            const ColorRGBA32 untouched(1, 2, 3, 4);
            ColorRGBA32 out[5] = {untouched, untouched, untouched, untouched, untouched};
            EvaluateOptimizedGradient4(*c.form, c.stepped, t, out);
            EXPECT_EQ(c.expected, out[lane]) << "lane " << lane;
            EXPECT_EQ(untouched, out[4]) << "lane " << lane;
        }
    }
}

TEST(MinMaxGradient, RandomColorModeDependsOnTheParticleNotTheTime)
{
    MinMaxGradient value;
    value.minMaxState = kMinMaxGradientRandomColor;
    value.maxGradient = kBlackToWhite;
    const float r1 = ParticleRandom01(1, 0);
    const float r2 = ParticleRandom01(2, 0);
    EXPECT_EQ(value.Evaluate(0.0f, r1), value.Evaluate(0.9f, r1));
    EXPECT_NE(value.Evaluate(0.5f, r1), value.Evaluate(0.5f, r2));
    value.minMaxState = 9;
    EXPECT_EQ(kBlackToWhite.Evaluate(r1), value.Evaluate(0.1f, r1)) << "above 4 behaves as 4";
}

TEST(MinMaxGradient, TwoGradientsOnFourLanesMatchTheSingleEvaluation)
{
    MinMaxGradient value;
    value.minMaxState = kMinMaxGradientTwoGradients;
    value.maxGradient = kBlackToWhite;
    value.minGradient = kStepped;
    const float t[4] = {0.1f, 0.5f, 0.75f, 1.0f};
    const float r[4] = {0.0f, 0.3f, 0.6f, 1.0f};
    ColorRGBA32 four[4];
    value.Evaluate4(t, r, four);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(value.Evaluate(t[lane], r[lane]), four[lane]) << lane;
    EXPECT_EQ(kStepped.Evaluate(0.1f), four[0]) << "r = 0 is the lower gradient";
}

TEST(MinMaxGradient, StoredColoursAreFloatsClampedOnRead)
{
    MinMaxGradient source;
    source.minColor = ColorRGBA32(16, 32, 64, 128);
    source.minMaxState = kMinMaxGradientTwoColors;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteValueToVector(source, bytes));
    const size_t gradientBytes = (bytes.size() - 2 * sizeof(ColorRGBA) - 4) / 2;
    const size_t minColorAt = 2 * gradientBytes;
    float stored[4];
    memcpy(stored, bytes.data() + minColorAt, sizeof(stored));
    EXPECT_FLOAT_EQ(16.0f / 255.0f, stored[0]);

    const float written[4] = {1.2f, -0.1f, 0.5f, __builtin_nanf("")};
    memcpy(bytes.data() + minColorAt, written, sizeof(written));
    MinMaxGradient read;
    ASSERT_TRUE(ReadValueFromVector(read, bytes));
    EXPECT_EQ(ColorRGBA32(255, 0, 128, 0), read.minColor) << "NaN reads as 0";
    EXPECT_EQ(kMinMaxGradientTwoColors, read.minMaxState);
    EXPECT_EQ(kWhite, read.maxColor);
}

TEST(MinMaxGradient, Version1ColoursReadAsBytesInEitherByteOrder)
{
    for (bool swapped : {false, true})
    {
        MinMaxGradientVersion1 old;
        old.maxGradient.Construct();
        old.minGradient.Construct();
        old.minColor = ColorRGBA32(16, 32, 64, 128);
        old.maxColor = ColorRGBA32(1, 2, 3, 4);
        old.minMaxState = kMinMaxGradientTwoColors;
        const StoredObject stored = StoreLikeAFile(old, swapped);
        MinMaxGradient read;
        ASSERT_TRUE(SafeReadStored(read, stored, swapped ? uint32_t(kTransferFlagSwapEndian) : 0u)) << swapped;
        EXPECT_EQ(ColorRGBA32(16, 32, 64, 128), read.minColor) << swapped;
        EXPECT_EQ(ColorRGBA32(1, 2, 3, 4), read.maxColor) << swapped;
        EXPECT_EQ(kMinMaxGradientTwoColors, read.minMaxState) << swapped;
    }
}

TEST(MinMaxGradient, CheckedReadKeepsAnAbsentColour)
{
    MinMaxGradientWithoutMaxColor partial;
    partial.maxGradient.Construct();
    partial.minGradient.Construct();
    partial.minColor = ColorRGBA(0.0f, 1.0f, 0.0f, 1.0f);
    partial.minMaxState = kMinMaxGradientTwoColors;
    const StoredObject stored = StoreLikeAFile(partial);
    MinMaxGradient read;
    read.maxColor = ColorRGBA32(9, 8, 7, 6);
    ASSERT_TRUE(SafeReadStored(read, stored));
    EXPECT_EQ(ColorRGBA32(0, 255, 0, 255), read.minColor);
    EXPECT_EQ(ColorRGBA32(9, 8, 7, 6), read.maxColor);
}

TEST(MinMaxGradient, FourLaneStatesTakeEachGradientInItsOwnMode)
{
    const ColorRGBA32 blue(0, 0, 255, 255);
    const ColorRGBA32 green(0, 255, 0, 255);
    const float t[4] = {0.0f, 0.25f, 0.75f, 1.0f};
    const float r[4] = {1.0f, 0.5f, 0.0f, 0.75f};
    struct Case
    {
        const char* what;
        int16_t state;
        const Gradient* maxGradient;
        const Gradient* minGradient;
        ColorRGBA32 expected[4];
    };
    const Case cases[] = {
        {"one colour", kMinMaxGradientColor, &kStepped, &kBlackToWhite, {kWhite, kWhite, kWhite, kWhite}},
        // A fixed gradient at t = 0 (scaled 0.5) is past key 0 already: key 1's blue.
        {"a fixed gradient steps", kMinMaxGradientGradient, &kStepped, &kBlackToWhite, {blue, blue, green, green}},
        {"two colours at weight 255 stop short of max", kMinMaxGradientTwoColors, &kStepped, &kStepped,
         {ColorRGBA32(254, 254, 254, 254), ColorRGBA32(127, 127, 127, 127), kBlack, ColorRGBA32(190, 190, 190, 190)}},
        {"random colour reads max at r", kMinMaxGradientRandomColor, &kStepped, &kBlackToWhite, {green, blue, blue, green}},
        {"unknown states read as random colour", 9, &kStepped, &kBlackToWhite, {green, blue, blue, green}},
    };
    for (const Case& c : cases)
    {
        MinMaxGradient value;
        value.minMaxState = c.state;
        value.maxGradient = *c.maxGradient;
        value.minGradient = *c.minGradient;
        value.maxColor = kWhite;
        value.minColor = kBlack;
        // A fifth slot past the four, which no mode writes.
        const ColorRGBA32 untouched(1, 2, 3, 4);
        ColorRGBA32 four[5] = {untouched, untouched, untouched, untouched, untouched};
        value.Evaluate4(t, r, four);
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ(c.expected[lane], four[lane]) << c.what << ", lane " << lane;
        EXPECT_EQ(untouched, four[4]) << c.what;
    }

    // Two gradients in all four mode pairings equal the single evaluation within 0..1.
    const Gradient blendRamp = kBlackToWhite;
    Gradient fixedRamp = kBlackToWhite;
    fixedRamp.m_Mode = Gradient::kGradientModeFixed;
    Gradient blendSteps = kStepped;
    blendSteps.m_Mode = Gradient::kGradientModeBlend;
    const Gradient* pairs[4][2] = {{&kStepped, &blendRamp}, {&blendSteps, &fixedRamp}, {&kStepped, &fixedRamp}, {&blendSteps, &blendRamp}};
    for (const auto& pair : pairs)
    {
        MinMaxGradient value;
        value.minMaxState = kMinMaxGradientTwoGradients;
        value.maxGradient = *pair[0];
        value.minGradient = *pair[1];
        ColorRGBA32 four[4];
        value.EvaluateTwoGradients4(t, r, four);
        ColorRGBA32 dispatched[4];
        value.Evaluate4(t, r, dispatched);
        for (int lane = 0; lane < 4; ++lane)
        {
            EXPECT_EQ(value.Evaluate(t[lane], r[lane]), four[lane]) << "modes " << pair[0]->m_Mode << pair[1]->m_Mode << " lane " << lane;
            EXPECT_EQ(four[lane], dispatched[lane]);
        }
    }

    // Unclamped: below 0 a blending gradient holds its first key exactly, where the clamped scalar
    // form starts from scaled time 0.5.
    MinMaxGradient ramp;
    ramp.minMaxState = kMinMaxGradientGradient;
    ramp.maxGradient.m_Keys[0] = ColorRGBA32(0, 0, 0, 255);
    ramp.maxGradient.m_ColorTimes[1] = 100;
    const float early[4] = {-0.5f, -0.5f, -0.5f, -0.5f};
    ColorRGBA32 four[4];
    ramp.Evaluate4(early, r, four);
    EXPECT_EQ(ColorRGBA32(0, 0, 0, 255), four[0]);
    EXPECT_EQ(ColorRGBA32(1, 1, 1, 255), ramp.Evaluate(-0.5f, 0.0f)) << "trunc(0.5 / 100 * 255) = 1";
}
