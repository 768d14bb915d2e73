#include "Runtime/ParticleSystem/Modules/VelocityModule.h"

#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemState.h"

#include <gtest/gtest.h>

namespace
{
// Eight particles at rest at the origin with velocity (0, 0, 1), ages 0, 25, 50 and 75 percent
// twice over, start lifetime 4, seeds far apart.
struct VelocityRig
{
    VelocityRig()
    {
        mainState.Reset();
        mainState.moveWithTransform = kSimulationSpaceLocal;
        module.enabled = true;
        streams = ParticleStreams::Create();
        streams->Reserve(32);
        streams->Resize(kCount);
        for (uint32_t i = 0; i < kCount; ++i)
        {
            streams->position.x[i] = streams->position.y[i] = streams->position.z[i] = 0.0f;
            streams->velocity.x[i] = streams->velocity.y[i] = 0.0f;
            streams->velocity.z[i] = 1.0f;
            streams->animatedVelocity.x[i] = streams->animatedVelocity.y[i] = streams->animatedVelocity.z[i] = 0.0f;
            streams->agePercent[i] = float(i % 4) * 25.0f;
            streams->invStartLifetime[i] = 0.25f;
            streams->randomSeed[i] = 0x9E3779B9u * (i + 1);
        }
    }
    ~VelocityRig() { streams->Release(); }
    VelocityRig(const VelocityRig&) = delete;
    VelocityRig& operator=(const VelocityRig&) = delete;

    void Step() { module.Update(mainState, state, *streams, 0, kCount); }
    void Integrate() { module.IntegrateOverAge(mainState, state, *streams); }
    Vector3f Animated(uint32_t i) const
    {
        return Vector3f(streams->animatedVelocity.x[i], streams->animatedVelocity.y[i], streams->animatedVelocity.z[i]);
    }

    static constexpr uint32_t kCount = 8;
    ParticleSystemMainState mainState;
    ParticleSystemState state;
    VelocityModule module;
    ParticleStreams* streams;
};

// A quarter turn about z: x goes to y, y to -x; with a translation that must never show.
Matrix4x4f QuarterTurnZ(bool inverse)
{
    Matrix4x4f m = Matrix4x4f::kIdentity;
    m.Get(0, 0) = 0.0f;
    m.Get(1, 0) = inverse ? -1.0f : 1.0f;
    m.Get(0, 1) = inverse ? 1.0f : -1.0f;
    m.Get(1, 1) = 0.0f;
    m.Get(0, 3) = 5.0f;
    m.Get(1, 3) = 6.0f;
    return m;
}

void SetLine(AnimationCurve& curve, float from, float to)
{
    curve.m_Curve.clear();
    curve.m_Curve.push_back(AnimationCurve::Keyframe{0.0f, from, to - from, to - from});
    curve.m_Curve.push_back(AnimationCurve::Keyframe{1.0f, to, to - from, to - from});
    curve.InvalidateCache();
}

// The same straight line from `from` to `to` in eleven keys: too many for a fast form or for the
// eight-segment form.
void SetLineInManyKeys(AnimationCurve& curve, float from, float to)
{
    curve.m_Curve.clear();
    for (int k = 0; k <= 10; ++k)
        curve.m_Curve.push_back(AnimationCurve::Keyframe{k * 0.1f, from + (to - from) * k * 0.1f, to - from, to - from});
    curve.InvalidateCache();
}

float ThirdDraw(uint32_t seed)
{
    Rand random(seed + kVelocityRandomOffset);
    random.GetFloat();
    random.GetFloat();
    return random.GetFloat();
}
} // namespace

TEST(VelocityModule, NewModuleIsInertAndConstantsAddEachStepInTheChosenSpace)
{
    {
        VelocityRig rig;
        VelocityModule fresh;
        EXPECT_FALSE(fresh.enabled);
        EXPECT_FALSE(fresh.inWorldSpace);
        rig.Step();
        for (uint32_t i = 0; i < VelocityRig::kCount; ++i)
            EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), rig.Animated(i)) << "a new module adds nothing";
    }
    struct Case
    {
        const char* name;
        int32_t simulation;
        bool valuesInWorld;
        Vector3f want;
    };
    const Case cases[] = {
        {"local values, local simulation", kSimulationSpaceLocal, false, Vector3f(2.0f, 0.0f, 0.0f)},
        {"world values turned into a local simulation", kSimulationSpaceLocal, true, Vector3f(0.0f, -2.0f, 0.0f)},
        {"world values, world simulation", kSimulationSpaceWorld, true, Vector3f(2.0f, 0.0f, 0.0f)},
        {"local values turned into a world simulation", kSimulationSpaceWorld, false, Vector3f(0.0f, 2.0f, 0.0f)},
        {"a custom space counts as local", kSimulationSpaceCustom, true, Vector3f(0.0f, -2.0f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        VelocityRig rig;
        rig.mainState.moveWithTransform = c.simulation;
        rig.state.localToWorld = QuarterTurnZ(false);
        rig.state.worldToLocal = QuarterTurnZ(true);
        rig.module.inWorldSpace = c.valuesInWorld;
        rig.module.x.SetScalar(2.0f);
        rig.Step();
        for (uint32_t i = 0; i < VelocityRig::kCount; ++i)
        {
            const Vector3f v = rig.Animated(i);
            EXPECT_NEAR(c.want.x, v.x, 1e-6f) << c.name;
            EXPECT_NEAR(c.want.y, v.y, 1e-6f) << c.name;
            EXPECT_EQ(0.0f, v.z) << c.name;
        }
        rig.Step();
        EXPECT_NEAR(2.0f * c.want.x, rig.Animated(5).x, 1e-6f) << c.name << ": steps add, the core clears";
        EXPECT_EQ(1.0f, rig.streams->velocity.z[5]) << "the own velocity is never changed";
    }
}

TEST(VelocityModule, TwoCurvesBlendByTheThirdDrawForXOnEveryPathAndConstantsReadTheirCurveBesideCurves)
{
    // x blends 0 .. 1 by each particle's third draw; z is a constant 2 whose stored max curve is
    // a ramp, which counts once another axis is not constant.
    auto configure = [](VelocityModule& m, bool manyKeys) {
        m.x.minMaxState = kMinMaxStateTwoCurves;
        m.x.scalar = 1.0f;
        (manyKeys ? SetLineInManyKeys : SetLine)(m.x.minCurve, 0.0f, 0.0f);
        (manyKeys ? SetLineInManyKeys : SetLine)(m.x.maxCurve, 1.0f, 1.0f);
        m.x.Rebuild();
        m.y.minMaxState = kMinMaxStateCurve;
        m.y.scalar = 3.0f;
        SetLine(m.y.maxCurve, 1.0f, 1.0f);
        m.y.Rebuild();
        m.z.scalar = 2.0f;
        SetLine(m.z.maxCurve, 0.0f, 1.0f);
        m.z.Rebuild();
    };
    for (bool manyKeys : {false, true})
    {
        VelocityRig rig;
        configure(rig.module, manyKeys);
        ASSERT_EQ(!manyKeys, rig.module.x.isOptimized);
        rig.Step();
        for (uint32_t i = 0; i < VelocityRig::kCount; ++i)
        {
            const float t = rig.streams->agePercent[i] * 0.01f;
            const Vector3f v = rig.Animated(i);
            EXPECT_NEAR(ThirdDraw(rig.streams->randomSeed[i]), v.x, 1e-6f) << i << (manyKeys ? " keys" : " fast");
            EXPECT_NEAR(3.0f, v.y, 1e-6f) << i;
            EXPECT_NEAR(2.0f * t, v.z, 1e-5f) << i << ": the ramp, not the scalar";
        }
        EXPECT_NE(rig.Animated(0).x, rig.Animated(1).x) << "particles blend apart";
        rig.streams->animatedVelocity.x[0] = 0.0f;
        const float first = ThirdDraw(rig.streams->randomSeed[0]);
        rig.streams->agePercent[0] = 80.0f;
        rig.Step();
        EXPECT_NEAR(first, rig.Animated(0).x, 1e-6f) << "one blend for the whole life";
    }
    VelocityRig constants;
    constants.module.x.SetScalar(1.0f);
    constants.module.z.scalar = 2.0f;
    SetLine(constants.module.z.maxCurve, 0.0f, 1.0f);
    constants.module.z.Rebuild();
    constants.Step();
    EXPECT_EQ(2.0f, constants.Animated(0).z) << "three constants read their scalars alone";
}

TEST(VelocityModule, WholeAgeIntegrationMovesByTheDistanceSinceBirth)
{
    struct Case
    {
        const char* name;
        void (*configure)(VelocityModule&);
        float (*distance)(float t); // along x, for start lifetime 4
    };
    const Case cases[] = {
        {"constant 1 with a flat curve", [](VelocityModule& m) { m.x.SetScalar(1.0f); },
         [](float t) { return 4.0f * t; }},
        {"a ramp from 0 to 2 over life", [](VelocityModule& m) {
             m.x.minMaxState = kMinMaxStateCurve;
             m.x.scalar = 2.0f;
             SetLine(m.x.maxCurve, 0.0f, 1.0f);
             m.x.Rebuild();
         },
         [](float t) { return 4.0f * t * t; }},
        {"the same ramp in eleven keys", [](VelocityModule& m) {
             m.x.minMaxState = kMinMaxStateCurve;
             m.x.scalar = 2.0f;
             SetLineInManyKeys(m.x.maxCurve, 0.0f, 1.0f);
             m.x.Rebuild();
         },
         [](float t) { return 4.0f * t * t; }},
        {"an axis without fast form sends all three through their curves", [](VelocityModule& m) {
             m.x.SetScalar(1.0f);
             m.y.minMaxState = kMinMaxStateCurve;
             m.y.scalar = 1.0f;
             SetLineInManyKeys(m.y.maxCurve, 0.0f, 0.0f);
             m.y.Rebuild();
         },
         [](float t) { return 4.0f * t; }},
    };
    for (const Case& c : cases)
    {
        VelocityRig rig;
        c.configure(rig.module);
        rig.Integrate();
        for (uint32_t i = 0; i < VelocityRig::kCount; ++i)
        {
            const float t = rig.streams->agePercent[i] * 0.01f;
            EXPECT_NEAR(c.distance(t), rig.streams->position.x[i], 2e-5f) << c.name << ", age " << t;
            EXPECT_NEAR(0.0f, rig.streams->position.y[i], 1e-6f) << c.name;
            EXPECT_EQ(Vector3f(0.0f, 0.0f, 1.0f), rig.Animated(i)) << c.name << ": the velocity joins the animated";
        }
        EXPECT_EQ(0.0f, rig.streams->position.x[0]) << c.name << ": a particle at age 0 stays";
    }
    VelocityRig world;
    world.mainState.moveWithTransform = kSimulationSpaceLocal;
    world.state.worldToLocal = QuarterTurnZ(true);
    world.module.inWorldSpace = true;
    world.module.x.SetScalar(1.0f);
    world.Integrate();
    EXPECT_NEAR(0.0f, world.streams->position.x[2], 1e-6f);
    EXPECT_NEAR(-2.0f, world.streams->position.y[2], 1e-6f) << "turned, never moved by the translation";
}

TEST(VelocityModule, BoundsHoldTheValueRangeOverTheLongestLife)
{
    VelocityModule module;
    module.x.minMaxState = kMinMaxStateTwoScalars;
    module.x.scalar = 1.0f;
    SetLine(module.x.minCurve, -1.0f, -1.0f);
    SetLine(module.x.maxCurve, 3.0f, 3.0f);
    module.x.Rebuild();
    module.z.SetScalar(-0.5f);
    Vector3f lo, hi;
    module.ComputeBounds(lo, hi, QuarterTurnZ(true), 2.0f);
    EXPECT_EQ(Vector3f(-2.0f, 0.0f, -1.0f), lo);
    EXPECT_EQ(Vector3f(6.0f, 0.0f, -1.0f), hi);

    module.inWorldSpace = true;
    module.ComputeBounds(lo, hi, QuarterTurnZ(true), 2.0f);
    EXPECT_NEAR(0.0f, lo.x, 1e-6f);
    EXPECT_NEAR(-6.0f, lo.y, 1e-6f) << "x's reach turned onto -y, no translation";
    EXPECT_NEAR(0.0f, hi.x, 1e-6f);
    EXPECT_NEAR(2.0f, hi.y, 1e-6f);
    EXPECT_EQ(-1.0f, lo.z);
}
