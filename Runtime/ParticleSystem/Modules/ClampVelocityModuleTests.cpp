#include "Runtime/ParticleSystem/Modules/ClampVelocityModule.h"

#include "Runtime/ParticleSystem/Modules/Testing/ParticleModuleRig.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>
#include <xmmintrin.h>

namespace
{
struct LimitCase
{
    const char* name;
    bool separateAxis;
    float dampen;
    float step;
    Vector3f limits;
    Vector3f velocity;
    Vector3f animated;
    Vector3f expectedTotal;
};

} // namespace

// A new module has both flags off, dampen 1 and is disabled, whatever its memory held before; every
// reset brings a changed module back to that, the second as the first.
TEST(ClampVelocityModule, ANewOrResetModuleLimitsInLocalSpaceByMagnitudeAtFullDampen)
{
    alignas(ClampVelocityModule) unsigned char storage[sizeof(ClampVelocityModule)];
    std::memset(storage, 1, sizeof(storage));
    ClampVelocityModule* module = new (storage) ClampVelocityModule();
    EXPECT_FALSE(module->enabled);
    EXPECT_FALSE(module->inWorldSpace);
    EXPECT_FALSE(module->separateAxis);
    EXPECT_EQ(1.0f, module->dampen);
    for (int reset = 1; reset <= 2; ++reset)
    {
        module->enabled = true;
        module->inWorldSpace = true;
        module->separateAxis = true;
        module->dampen = 0.25f;
        module->Reset();
        EXPECT_FALSE(module->enabled) << "reset " << reset;
        EXPECT_FALSE(module->inWorldSpace) << "reset " << reset;
        EXPECT_FALSE(module->separateAxis) << "reset " << reset;
        EXPECT_EQ(1.0f, module->dampen) << "reset " << reset;
    }
    module->~ClampVelocityModule();
}

TEST(ClampVelocityModule, LimitsTotalSpeedByMagnitudeAndPerAxis)
{
    // Speed 5 along (0.6, 0.8, 0) unless said otherwise; magnitude limits in limits.x.
    const LimitCase cases[] = {
        {"hard limit", false, 1.0f, 1.0f / 30.0f, {2, 0, 0}, {3, 4, 0}, {0, 0, 0}, {1.2f, 1.6f, 0}},
        {"hard limit with animated velocity", false, 1.0f, 1.0f / 30.0f, {2, 0, 0}, {3, 0, 0}, {0, 4, 0},
         {1.2f, 1.6f, 0}},
        {"half the excess per thirtieth", false, 0.5f, 1.0f / 30.0f, {2, 0, 0}, {3, 4, 0}, {0, 0, 0},
         {0.6f * 3.5f, 0.8f * 3.5f, 0}},
        {"two thirtieths at once", false, 0.5f, 1.0f / 15.0f, {2, 0, 0}, {3, 4, 0}, {0, 0, 0},
         {0.6f * 2.75f, 0.8f * 2.75f, 0}},
        {"within the limit", false, 1.0f, 1.0f / 30.0f, {9, 0, 0}, {3, 4, 0}, {0, 0, 0}, {3, 4, 0}},
        {"no damping keeps the speed", false, 0.0f, 1.0f / 30.0f, {2, 0, 0}, {3, 4, 0}, {0, 0, 0}, {3, 4, 0}},
        {"too slow for a direction", false, 0.0f, 1.0f / 30.0f, {2, 0, 0}, {0.002f, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        // A dampen above 1 from a script: the base 1 - dampen held at 0 makes it a hard limit, where
        // a negative base raised to 0.3 would be NaN.
        {"dampen above 1", false, 1.5f, 0.01f, {2, 0, 0}, {3, 4, 0}, {0, 0, 0}, {1.2f, 1.6f, 0}},
        {"per axis", true, 1.0f, 1.0f / 30.0f, {1, 1, 1}, {3, -0.5f, -4}, {0, 0, 0}, {1, -0.5f, -1}},
        {"per axis with animated velocity", true, 1.0f, 1.0f / 30.0f, {1, 1, 1}, {2, -0.5f, -5}, {1, 0, 1},
         {1, -0.5f, -1}},
        {"per axis dampen above 1", true, 1.5f, 0.01f, {1, 1, 1}, {3, -0.5f, -4}, {0, 0, 0}, {1, -0.5f, -1}},
    };
    for (const LimitCase& c : cases)
    {
        ParticleModuleRig rig(4);
        ClampVelocityModule module;
        module.enabled = true;
        module.separateAxis = c.separateAxis;
        module.dampen = c.dampen;
        module.magnitude.SetScalar(c.limits.x);
        module.x.SetScalar(c.limits.x);
        module.y.SetScalar(c.limits.y);
        module.z.SetScalar(c.limits.z);
        rig.SetVelocity(0, c.velocity.x, c.velocity.y, c.velocity.z);
        rig.streams->animatedVelocity.x[0] = c.animated.x;
        rig.streams->animatedVelocity.y[0] = c.animated.y;
        rig.streams->animatedVelocity.z[0] = c.animated.z;
        const float dt[4] = {c.step, c.step, c.step, c.step};
        module.Update(rig.mainState, rig.state, *rig.streams, 0, 1, dt);
        const Vector3f total = rig.Velocity(0) + c.animated;
        ASSERT_TRUE(std::isfinite(total.x) && std::isfinite(total.y) && std::isfinite(total.z)) << c.name;
        ExpectVectorNear(c.expectedTotal, total, 2e-5f, c.name);
        EXPECT_EQ(c.animated.x, rig.streams->animatedVelocity.x[0]) << c.name << ": the animated velocity stays";
    }
}

// A limit given as a curve is the curve's value times its multiplier, through the fast form and
// without it: 0.5 times 4 holds a speed of 5 to 2, where the multiplier alone would allow 4.
TEST(ClampVelocityModule, ACurvedMagnitudeLimitIsTheCurveTimesItsMultiplier)
{
    for (const bool fastForm : {true, false})
    {
        ParticleModuleRig rig(4);
        ClampVelocityModule module;
        module.enabled = true;
        module.dampen = 1.0f;
        MinMaxCurve& limit = module.magnitude;
        limit.minMaxState = kMinMaxStateCurve;
        limit.scalar = 4.0f;
        SetCurveConstant(limit.maxCurve, limit.optimizedMax, 0.5f);
        limit.Rebuild();
        ASSERT_TRUE(limit.isOptimized);
        limit.isOptimized = fastForm;
        rig.SetVelocity(0, 3.0f, 4.0f, 0.0f);
        const float dt[4] = {1.0f / 30.0f, 1.0f / 30.0f, 1.0f / 30.0f, 1.0f / 30.0f};
        module.Update(rig.mainState, rig.state, *rig.streams, 0, 1, dt);
        ExpectVectorNear(Vector3f(1.2f, 1.6f, 0.0f), rig.Velocity(0), 2e-5f, fastForm ? "fast form" : "curve");
    }
}

TEST(ClampVelocityModule, LocalLimitsOfAWorldSimulationFollowTheEmitter)
{
    ParticleModuleRig rig(4);
    rig.mainState.moveWithTransform = kSimulationSpaceWorld;
    rig.TurnEmitterQuarterAboutZ();
    ClampVelocityModule module;
    module.separateAxis = true;
    module.inWorldSpace = false;
    module.x.SetScalar(1.0f);
    module.y.SetScalar(10.0f);
    module.z.SetScalar(10.0f);
    // World y is the emitter's x: limited. World x is its -y: within its limit.
    rig.SetVelocity(0, 0.0f, 3.0f, 0.0f);
    rig.SetVelocity(1, 3.0f, 0.0f, 0.0f);
    rig.SetVelocity(2, 0.5f, 0.25f, -2.0f);
    rig.streams->animatedVelocity.x[2] = 0.25f;
    const float dt[4] = {0.1f, 0.1f, 0.1f, 0.1f};
    module.Update(rig.mainState, rig.state, *rig.streams, 0, 3, dt);
    ExpectVectorNear(Vector3f(0.0f, 1.0f, 0.0f), rig.Velocity(0), 2e-5f, "emitter x");
    ExpectVectorNear(Vector3f(3.0f, 0.0f, 0.0f), rig.Velocity(1), 2e-5f, "emitter y");
    ExpectVectorNear(Vector3f(0.5f, 0.25f, -2.0f), rig.Velocity(2), 2e-5f, "within limits, animated");

    // The same limits in world space act on the world axes.
    module.inWorldSpace = true;
    rig.SetVelocity(0, 0.0f, 3.0f, 0.0f);
    rig.SetVelocity(1, 3.0f, 0.0f, 0.0f);
    module.Update(rig.mainState, rig.state, *rig.streams, 0, 2, dt);
    ExpectVectorNear(Vector3f(0.0f, 3.0f, 0.0f), rig.Velocity(0), 2e-5f, "world y");
    ExpectVectorNear(Vector3f(1.0f, 0.0f, 0.0f), rig.Velocity(1), 2e-5f, "world x");
}

TEST(ClampVelocityModule, EachLaneStepsItsOwnShareOfTheStep)
{
    ParticleModuleRig rig(4);
    ClampVelocityModule module;
    module.dampen = 0.5f;
    module.magnitude.SetScalar(2.0f);
    for (uint32_t i = 0; i < 4; ++i)
        rig.SetVelocity(i, 5.0f, 0.0f, 0.0f);
    // A burst particle (no time) keeps its speed; the others lose 1 - 0.5^(30 dt) of the excess.
    const float dt[4] = {0.0f, 1.0f / 30.0f, 1.0f / 15.0f, 0.1f};
    module.Update(rig.mainState, rig.state, *rig.streams, 0, 4, dt);
    const float expected[4] = {5.0f, 3.5f, 2.75f, 2.0f + 3.0f * 0.125f};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_NEAR(expected[i], rig.Velocity(i).x, 2e-5f) << i;
}

TEST(ClampVelocityModule, ReciprocalSquareRootsFollowTheProcessorsEstimate)
{
    // The scalar model with the same estimate instruction, so the comparison holds on any processor.
    const float q[4] = {25.0f, 0.00002f, 1e30f, 0.0f};
    float out[4];
    ClampVelocityReciprocalSqrt4(q, out);
    for (int k = 0; k < 3; ++k)
    {
        float y = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(q[k]))) * 0.9999998f;
        y = y < FLT_MAX ? y : FLT_MAX;
        const float expected = y * 0.5f * (3.0000002f - q[k] * (y * y));
        EXPECT_EQ(expected, out[k]) << k;
        EXPECT_NEAR(1.0f, out[k] * std::sqrt(q[k]), 1e-6f) << k;
    }
}

TEST(ClampVelocityModule, LoadingHoldsTheDampenToZeroToOneAndTheLimitsAboveZero)
{
    struct Case
    {
        float dampen, limit;
        float expectedDampen, expectedLimit;
    };
    const Case cases[] = {{-0.5f, -1.0f, 0.0f, 0.0f}, {1.5f, 2.0f, 1.0f, 2.0f}, {0.3f, 0.0f, 0.3f, 0.0f}, {1.0f, 0.5f, 1.0f, 0.5f}};
    for (const Case& c : cases)
    {
        ClampVelocityModule module;
        module.dampen = c.dampen;
        for (MinMaxCurve* limit : {&module.x, &module.y, &module.z, &module.magnitude})
            limit->scalar = c.limit;
        module.CheckConsistency();
        EXPECT_EQ(c.expectedDampen, module.dampen) << c.dampen;
        for (const MinMaxCurve* limit : {&module.x, &module.y, &module.z, &module.magnitude})
            EXPECT_EQ(c.expectedLimit, limit->scalar) << c.limit;
    }
}
