#include "Runtime/ParticleSystem/Modules/ColorModule.h"

#include "Runtime/ParticleSystem/Modules/Testing/ParticleModuleRig.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
void SetBlackToWhite(Gradient& g)
{
    const GradientColorKey colors[2] = {{ColorRGBA(0, 0, 0, 1), 0.0f}, {ColorRGBA(1, 1, 1, 1), 1.0f}};
    const GradientAlphaKey alphas[2] = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    g.SetKeys(colors, 2, alphas, 2);
    g.m_Mode = Gradient::kGradientModeBlend;
}

void SetRandomKeys(Gradient& g, std::mt19937& random)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    GradientColorKey colors[Gradient::kMaxKeyCount];
    GradientAlphaKey alphas[Gradient::kMaxKeyCount];
    const unsigned colorCount = 2 + random() % 7;
    const unsigned alphaCount = 2 + random() % 7;
    for (unsigned k = 0; k < colorCount; ++k)
        colors[k] = {ColorRGBA(unit(random), unit(random), unit(random), 1.0f), unit(random)};
    for (unsigned k = 0; k < alphaCount; ++k)
        alphas[k] = {unit(random), unit(random)};
    g.SetKeys(colors, colorCount, alphas, alphaCount);
    g.m_Mode = random() % 2 == 0 ? Gradient::kGradientModeBlend : Gradient::kGradientModeFixed;
}

// The tint of one particle as a plain scalar rule, from the fast forms one particle at a time.
ColorRGBA32 ScalarTint(const MinMaxGradient& g, float t, float r)
{
    const int w = RandomToColorWeight(r);
    auto form = [t](const Gradient& gradient) {
        OptimizedGradient optimized;
        optimized.Init(gradient);
        return gradient.m_Mode == Gradient::kGradientModeBlend ? EvaluateOptimizedGradientBlend(optimized, t)
                                                               : EvaluateOptimizedGradientStepped(optimized, t);
    };
    switch (g.minMaxState)
    {
    case kMinMaxGradientGradient:
        return form(g.maxGradient);
    case kMinMaxGradientTwoGradients:
        return LerpColor(form(g.minGradient), form(g.maxGradient), w);
    case kMinMaxGradientColor:
        return g.maxColor;
    case kMinMaxGradientTwoColors:
        return LerpColor(g.minColor, g.maxColor, w);
    default:
        return g.maxGradient.Evaluate(r);
    }
}

ParticleSystemParticle RecordAtAge(float startLifetime, float remaining, uint32_t seed)
{
    ParticleSystemParticle p{};
    p.startLifetime = startLifetime;
    p.remainingLifetime = remaining;
    p.randomSeed = seed;
    return p;
}
} // namespace

TEST(ColorModule, EveryLoopEqualsTheScalarRuleOnRandomGradients)
{
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> age(0.0f, 100.0f);
    ParticleModuleRig rig(7);
    ColorModule module;
    uint32_t colors[8];
    for (int trial = 0; trial < 10000; ++trial)
    {
        SetRandomKeys(module.gradient.maxGradient, random);
        SetRandomKeys(module.gradient.minGradient, random);
        module.gradient.minColor = ColorRGBA32(random());
        module.gradient.maxColor = ColorRGBA32(random());
        module.gradient.minMaxState = int16_t(trial % 6);
        for (uint32_t i = 0; i < 8; ++i)
        {
            // Ends of life and exact key times come up too.
            rig.streams->agePercent[i] = i == 7 ? 100.0f : (i == 6 ? 0.0f : age(random));
            rig.streams->randomSeed[i] = random();
            colors[i] = rig.streams->color[i] = random();
        }
        module.Update(*rig.streams, colors);
        for (uint32_t i = 0; i < 8; ++i)
        {
            const float t = rig.streams->agePercent[i] * 0.01f;
            const float r = ParticleRandom01(rig.streams->randomSeed[i], ColorModule::kRandomOffset);
            const uint32_t expected = MultiplyColorRounded(rig.streams->color[i], ScalarTint(module.gradient, t, r));
            ASSERT_EQ(expected, colors[i]) << "trial " << trial << " mode " << module.gradient.minMaxState
                                           << " particle " << i;
        }
    }
}

TEST(ColorModule, BlackToWhiteOverLifetime)
{
    ParticleModuleRig rig(3);
    ColorModule module;
    module.enabled = true;
    SetBlackToWhite(module.gradient.maxGradient);
    rig.streams->agePercent[0] = 0.0f;
    rig.streams->agePercent[1] = 50.0f;
    rig.streams->agePercent[2] = 100.0f;
    uint32_t colors[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    module.Update(*rig.streams, colors);
    EXPECT_EQ(0u, colors[0]);
    const ColorRGBA32 half(colors[1]);
    EXPECT_NEAR(127, half.r, 1);
    EXPECT_NEAR(127, half.a, 1);
    // The last key's blend weight of 255 lands one step short of a full-range rise.
    const ColorRGBA32 end(colors[2]);
    EXPECT_NEAR(255, end.r, 1);
    EXPECT_NEAR(255, end.a, 1);

    // The single-particle form at the same ages.
    const float remaining[3] = {4.0f, 2.0f, 0.0f};
    const int expected[3] = {0, 127, 254};
    for (int i = 0; i < 3; ++i)
    {
        ColorRGBA32 c(255, 255, 255, 255);
        module.UpdateParticle(RecordAtAge(4.0f, remaining[i], 1u), c);
        EXPECT_NEAR(expected[i], c.r, 1) << i;
    }
    // A start lifetime of 0 is age 0.
    ColorRGBA32 c(255, 255, 255, 255);
    module.UpdateParticle(RecordAtAge(0.0f, 0.0f, 1u), c);
    EXPECT_EQ(0, c.r);
}

TEST(ColorModule, TwoColorsGiveEachParticleAFixedGrey)
{
    ParticleModuleRig rig(8);
    ColorModule module;
    module.gradient.minMaxState = kMinMaxGradientTwoColors;
    module.gradient.minColor = ColorRGBA32(0, 0, 0, 0);
    module.gradient.maxColor = ColorRGBA32(255, 255, 255, 255);
    uint32_t first[8], later[8];
    for (uint32_t i = 0; i < 8; ++i)
        first[i] = later[i] = 0xFFFFFFFFu;
    module.Update(*rig.streams, first);
    for (uint32_t i = 0; i < 8; ++i)
        rig.streams->agePercent[i] = 80.0f;
    module.Update(*rig.streams, later);
    bool differ = false;
    for (uint32_t i = 0; i < 8; ++i)
    {
        const ColorRGBA32 c(first[i]);
        EXPECT_TRUE(c.r == c.g && c.g == c.b && c.b == c.a) << i;
        EXPECT_LE(c.r, 254) << i;
        EXPECT_EQ(first[i], later[i]) << i << ": the grey does not change with age";
        differ = differ || first[i] != first[0];
    }
    EXPECT_TRUE(differ) << "particles draw their own greys";
}

TEST(ColorModule, WholeSystemRoundsAndOneParticleTruncates)
{
    ParticleModuleRig rig(1);
    ColorModule module;
    module.gradient.minMaxState = kMinMaxGradientColor;
    module.gradient.maxColor = ColorRGBA32(128, 128, 128, 128);
    uint32_t colors[4] = {ColorRGBA32(1, 255, 100, 3).GetUInt32(), 0, 0, 0};
    module.Update(*rig.streams, colors);
    EXPECT_EQ(ColorRGBA32(1, 128, 50, 2).GetUInt32(), colors[0]);
    ColorRGBA32 one(1, 255, 100, 3);
    module.UpdateParticle(RecordAtAge(1.0f, 1.0f, 1u), one);
    EXPECT_EQ(ColorRGBA32(0, 128, 50, 1).GetUInt32(), one.GetUInt32());
}

TEST(ColorModule, NoParticlesTouchNothing)
{
    ParticleModuleRig rig(0);
    ColorModule module;
    module.gradient.minMaxState = kMinMaxGradientColor;
    module.gradient.maxColor = ColorRGBA32(0, 0, 0, 0);
    uint32_t colors[4] = {1u, 2u, 3u, 4u};
    module.Update(*rig.streams, colors);
    EXPECT_EQ(1u, colors[0]);
    EXPECT_EQ(4u, colors[3]);
}
