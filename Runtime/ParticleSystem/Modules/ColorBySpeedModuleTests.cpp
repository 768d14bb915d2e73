#include "Runtime/ParticleSystem/Modules/ColorBySpeedModule.h"

#include "Runtime/ParticleSystem/Modules/Testing/ParticleModuleRig.h"

#include <gtest/gtest.h>

namespace
{
ParticleSystemParticle MovingRecord(float speed)
{
    ParticleSystemParticle p{};
    p.velocity[0] = speed * 0.6f;
    p.animatedVelocity[1] = speed * 0.8f;
    p.randomSeed = 7u;
    return p;
}

// Both entry points for particles of the given speeds, split between velocity and animated
// velocity; the start colours are given.
struct BySpeed
{
    ColorBySpeedModule module;

    void Run(const float* speeds, const uint32_t* start, uint32_t n, uint32_t* whole, uint32_t* single)
    {
        ParticleModuleRig rig(n);
        for (uint32_t i = 0; i < n; ++i)
        {
            rig.SetVelocity(i, speeds[i] * 0.6f, 0.0f, 0.0f);
            rig.streams->animatedVelocity.y[i] = speeds[i] * 0.8f;
            whole[i] = start[i];
        }
        module.Update(*rig.streams, whole);
        for (uint32_t i = 0; i < n; ++i)
        {
            ColorRGBA32 c(start[i]);
            module.ScaleParticleColor(MovingRecord(speeds[i]), c);
            single[i] = c.GetUInt32();
        }
    }
};
} // namespace

TEST(ColorBySpeedModule, WholeSystemRoundsAndOneParticleTruncates)
{
    BySpeed run;
    run.module.gradient.minMaxState = kMinMaxGradientColor;
    run.module.gradient.maxColor = ColorRGBA32(128, 128, 128, 128);
    const float speeds[1] = {0.5f};
    const uint32_t start[1] = {ColorRGBA32(255, 100, 3, 255).GetUInt32()};
    uint32_t whole[4], single[1];
    run.Run(speeds, start, 1, whole, single);
    EXPECT_EQ(ColorRGBA32(128, 50, 2, 128).GetUInt32(), whole[0]);
    EXPECT_EQ(ColorRGBA32(128, 50, 1, 128).GetUInt32(), single[0]);
}

TEST(ColorBySpeedModule, FixedGradientAtAKeyTimeDiffersBetweenTheTwoSamplings)
{
    BySpeed run;
    Gradient& g = run.module.gradient.maxGradient;
    const GradientColorKey keys[3] = {
        {ColorRGBA(1, 0, 0, 1), 0.0f}, {ColorRGBA(0, 1, 0, 1), 0.5f}, {ColorRGBA(0, 0, 1, 1), 1.0f}};
    const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
    g.SetKeys(keys, 3, alphas, 2);
    g.m_Mode = Gradient::kGradientModeFixed;
    run.module.range = Vector2f(0.0f, 10.0f);
    const uint32_t white = 0xFFFFFFFFu;
    const float speeds[3] = {3.0f, 6.0f, 5.0f};
    const uint32_t start[3] = {white, white, white};
    uint32_t whole[4], single[3];
    run.Run(speeds, start, 3, whole, single);
    const uint32_t green = ColorRGBA32(0, 255, 0, 255).GetUInt32();
    const uint32_t blue = ColorRGBA32(0, 0, 255, 255).GetUInt32();
    EXPECT_EQ(green, whole[0]);
    EXPECT_EQ(green, single[0]);
    EXPECT_EQ(blue, whole[1]);
    EXPECT_EQ(blue, single[1]);
    // Exactly half way: the direct sampling holds the key, the fast form's early step has passed it.
    EXPECT_EQ(green, single[2]);
    EXPECT_EQ(blue, whole[2]);
}

TEST(ColorBySpeedModule, EmptyRangesGiveTheGradientsStart)
{
    // Black at the range's start, white at its top. A range a script left empty divides by zero:
    // the NaN fractions count as 0 in both entry points.
    const Vector2f ranges[2] = {Vector2f(2.0f, 2.0f), Vector2f(0.0f, 0.0f)};
    for (const Vector2f& range : ranges)
    {
        BySpeed run;
        const GradientColorKey keys[2] = {{ColorRGBA(0, 0, 0, 1), 0.0f}, {ColorRGBA(1, 1, 1, 1), 1.0f}};
        const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
        run.module.gradient.maxGradient.SetKeys(keys, 2, alphas, 2);
        run.module.range = range;
        const float speeds[3] = {0.0f, 2.0f, 3.0f};
        const uint32_t start[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        uint32_t whole[4], single[3];
        run.Run(speeds, start, 3, whole, single);
        for (uint32_t i = 0; i < 3; ++i)
        {
            const ColorRGBA32 a(whole[i]), b(single[i]);
            EXPECT_EQ(0, a.r) << range.x << ".." << range.y << " speed " << speeds[i];
            EXPECT_EQ(0, b.r) << range.x << ".." << range.y << " speed " << speeds[i];
        }
    }
}

// The speed is that of velocity and animated velocity together, on whichever axis they share: 6
// against -3 is 3, 3 with 3 is 6, as a particle carrying the sum in its velocity alone. Black at
// speed 0 to white at 10, so that each speed has its own grey.
TEST(ColorBySpeedModule, TheSpeedIsThatOfBothVelocitiesAddedOnEachAxis)
{
    ColorBySpeedModule module;
    const GradientColorKey keys[2] = {{ColorRGBA(0, 0, 0, 1), 0.0f}, {ColorRGBA(1, 1, 1, 1), 1.0f}};
    const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
    module.gradient.maxGradient.SetKeys(keys, 2, alphas, 2);
    module.range = Vector2f(0.0f, 10.0f);
    const struct
    {
        float velocity, animated;
    } pairs[] = {{6.0f, -3.0f}, {3.0f, 3.0f}, {-2.0f, 7.0f}};
    for (int axis = 0; axis < 3; ++axis)
    {
        for (const auto& pair : pairs)
        {
            // Particle 0 splits the speed between the two, particle 1 carries the sum alone.
            ParticleModuleRig rig(2);
            float* velocity[3] = {rig.streams->velocity.x.data, rig.streams->velocity.y.data, rig.streams->velocity.z.data};
            float* animated[3] = {rig.streams->animatedVelocity.x.data, rig.streams->animatedVelocity.y.data,
                                  rig.streams->animatedVelocity.z.data};
            velocity[axis][0] = pair.velocity;
            animated[axis][0] = pair.animated;
            velocity[axis][1] = pair.velocity + pair.animated;
            uint32_t colors[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
            module.Update(*rig.streams, colors);
            EXPECT_EQ(colors[1], colors[0]) << "axis " << axis << ", " << pair.velocity << " and " << pair.animated;
            EXPECT_NE(0xFFFFFFFFu, colors[1]) << "a speed below the top of the range is not white";
        }
    }
}

TEST(ColorBySpeedModule, LoadingRepairsTheRangeAndResetKeepsTheKeys)
{
    ColorBySpeedModule module;
    EXPECT_EQ(kMinMaxGradientGradient, module.gradient.minMaxState);
    module.range = Vector2f(5.0f, 2.0f);
    module.CheckConsistency();
    EXPECT_FLOAT_EQ(1.999f, module.range.x);
    EXPECT_EQ(2.0f, module.range.y);

    module.gradient.maxColor = ColorRGBA32(1, 2, 3, 4);
    module.gradient.minMaxState = kMinMaxGradientColor;
    module.enabled = true;
    module.Reset();
    EXPECT_FALSE(module.enabled);
    EXPECT_EQ(kMinMaxGradientGradient, module.gradient.minMaxState);
    EXPECT_EQ(ColorRGBA32(1, 2, 3, 4).GetUInt32(), module.gradient.maxColor.GetUInt32());
    EXPECT_EQ(0.0f, module.range.x);
    EXPECT_EQ(1.0f, module.range.y);
}
