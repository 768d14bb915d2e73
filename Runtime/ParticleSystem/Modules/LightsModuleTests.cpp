#include "Runtime/ParticleSystem/Modules/LightsModule.h"

#include "Runtime/ParticleSystem/Core/ParticleStreams.h"

#include <gtest/gtest.h>

TEST(LightsModule, ChoiceOfLitParticles)
{
    ParticleStreams* s = ParticleStreams::Create();
    s->RequireLightFlags();
    s->Reserve(32);
    s->Resize(8);
    LightsModule module;
    module.ResetSeed(5u);

    // Ratio 0 lights nothing and draws nothing.
    module.ratio = 0.0f;
    module.AssignLights(*s, 0, 8);
    Rand fresh(5u);
    EXPECT_EQ(fresh.Get(), module.ratioRandom.Get());
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_FALSE(s->lightFlags.Test(i)) << i;

    // Ratio 1 at random lights every particle.
    module.ratio = 1.0f;
    module.AssignLights(*s, 0, 8);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_TRUE(s->lightFlags.Test(i)) << i;

    // Ratio 0.5 at a regular rate: unlit, lit, ... and the carried half crosses emissions.
    module.randomDistribution = false;
    module.ratio = 0.5f;
    module.ResetSeed(5u);
    module.AssignLights(*s, 0, 3);
    module.AssignLights(*s, 3, 3);
    const bool expected[6] = {false, true, false, true, false, true};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], s->lightFlags.Test(i)) << i;

    // A new seed drops the carried half: after one particle the next two are unlit, lit again.
    module.ResetSeed(5u);
    module.AssignLights(*s, 0, 1);
    module.ResetSeed(5u);
    module.AssignLights(*s, 1, 2);
    EXPECT_FALSE(s->lightFlags.Test(0));
    EXPECT_FALSE(s->lightFlags.Test(1));
    EXPECT_TRUE(s->lightFlags.Test(2));
    s->Release();
}

TEST(LightsModule, DefaultsAndLoadingRepairs)
{
    LightsModule module;
    EXPECT_TRUE(module.randomDistribution);
    EXPECT_TRUE(module.color && module.range && module.intensity);
    EXPECT_EQ(20, module.maxLights);
    EXPECT_EQ(1.0f, module.rangeCurve.scalar);
    module.ratio = 1.5f;
    module.maxLights = -3;
    module.intensityCurve.scalar = -2.0f;
    module.CheckConsistency();
    EXPECT_EQ(1.0f, module.ratio);
    EXPECT_EQ(0, module.maxLights);
    EXPECT_EQ(0.0f, module.intensityCurve.scalar);

    // The other side of each repair: a negative ratio is held at 0, values in range are kept.
    module.ratio = -0.5f;
    module.maxLights = 4;
    module.CheckConsistency();
    EXPECT_EQ(0.0f, module.ratio);
    EXPECT_EQ(4, module.maxLights);
    module.ratio = 0.25f;
    module.CheckConsistency();
    EXPECT_EQ(0.25f, module.ratio);
}
