#include "Runtime/ParticleSystem/Modules/ForceModule.h"

#include "Runtime/ParticleSystem/Modules/Testing/ParticleModuleRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
void SetForceLine(AnimationCurve& curve, float from, float to, int keys)
{
    curve.m_Curve.clear();
    for (int k = 0; k < keys; ++k)
    {
        const float t = float(k) / float(keys - 1);
        curve.m_Curve.push_back(AnimationCurve::Keyframe{t, from + (to - from) * t, to - from, to - from});
    }
    curve.InvalidateCache();
}

void SetForceLineCurve(MinMaxCurve& c, float from, float to, int keys)
{
    c.minMaxState = kMinMaxStateCurve;
    c.scalar = 1.0f;
    SetForceLine(c.maxCurve, from, to, keys);
    c.Rebuild();
}

float ForceThirdDraw(uint32_t seed)
{
    Rand random(seed + kForceRandomOffset);
    random.GetFloat();
    random.GetFloat();
    return random.GetFloat();
}
} // namespace

TEST(ForceModule, ResetZeroesTheScalarsAndKeepsEnabled)
{
    ForceModule module;
    EXPECT_FALSE(module.enabled);
    EXPECT_EQ(0.0f, module.x.scalar);
    module.enabled = true;
    module.y.scalar = 3.0f;
    module.randomizePerFrame = true;
    module.Reset();
    EXPECT_TRUE(module.enabled);
    EXPECT_EQ(0.0f, module.y.scalar);
    EXPECT_FALSE(module.randomizePerFrame);

    // An enabled module with its defaults changes nothing.
    ParticleModuleRig rig(4);
    rig.SetVelocity(0, 1.0f, 2.0f, 3.0f);
    const float dt[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    module.Update(rig.mainState, rig.state, *rig.streams, 0, 4, dt);
    ExpectVectorNear(Vector3f(1.0f, 2.0f, 3.0f), rig.Velocity(0), 0.0f, "defaults");
}

TEST(ForceModule, AddsTheForceTimesEachLanesStepInTheSimulationSpace)
{
    struct Case
    {
        const char* name;
        int32_t space;
        bool inWorldSpace;
        Vector3f perSecond;
    };
    // Force (1, 2, 3); the emitter turned a quarter about z (its x is world y).
    const Case cases[] = {
        {"local force, local simulation", kSimulationSpaceLocal, false, {1, 2, 3}},
        {"world force, world simulation", kSimulationSpaceWorld, true, {1, 2, 3}},
        {"local force, world simulation", kSimulationSpaceWorld, false, {-2, 1, 3}},
        {"world force, local simulation", kSimulationSpaceLocal, true, {2, -1, 3}},
    };
    for (const Case& c : cases)
    {
        ParticleModuleRig rig(4);
        rig.mainState.moveWithTransform = c.space;
        rig.TurnEmitterQuarterAboutZ();
        ForceModule module;
        module.inWorldSpace = c.inWorldSpace;
        module.x.SetScalar(1.0f);
        module.y.SetScalar(2.0f);
        module.z.SetScalar(3.0f);
        const float dt[4] = {0.5f, 0.25f, 0.0f, 1.0f};
        module.Update(rig.mainState, rig.state, *rig.streams, 0, 4, dt);
        for (uint32_t k = 0; k < 4; ++k)
            ExpectVectorNear(c.perSecond * dt[k], rig.Velocity(k), 1e-6f, c.name);
    }
}

TEST(ForceModule, ConstantForceAddsToEveryGroupOfTheRangeOnly)
{
    // Groups of four from particle 4 to 12 of 16, each particle with its own starting velocity; the
    // force's steps and values are exact in binary, so each sum is exact too.
    struct Case
    {
        const char* name;
        int32_t space;
        bool inWorldSpace;
        Vector3f perSecond;
    };
    const Case cases[] = {
        {"unturned", kSimulationSpaceLocal, false, {1, -2, 4}},
        {"turned", kSimulationSpaceLocal, true, {-2, -1, 4}},
    };
    const float dt[4] = {0.5f, 0.25f, 0.0f, 2.0f};
    for (const Case& c : cases)
    {
        ParticleModuleRig rig(16);
        rig.mainState.moveWithTransform = c.space;
        rig.TurnEmitterQuarterAboutZ();
        for (uint32_t i = 0; i < 16; ++i)
            rig.SetVelocity(i, float(i), 100.0f + float(i), -float(i));
        ForceModule module;
        module.inWorldSpace = c.inWorldSpace;
        module.x.SetScalar(1.0f);
        module.y.SetScalar(-2.0f);
        module.z.SetScalar(4.0f);
        module.Update(rig.mainState, rig.state, *rig.streams, 4, 12, dt);
        for (uint32_t i = 0; i < 16; ++i)
        {
            const Vector3f start(float(i), 100.0f + float(i), -float(i));
            const bool inRange = i >= 4 && i < 12;
            const Vector3f expected = inRange ? start + c.perSecond * dt[i % 4] : start;
            const std::string what = std::string(c.name) + ", particle " + std::to_string(i);
            ExpectVectorNear(expected, rig.Velocity(i), 0.0f, what.c_str());
        }
    }
}

TEST(ForceModule, CurvesBlendsAndSlowCurvesAgree)
{
    ParticleModuleRig rig(8);
    for (uint32_t i = 0; i < 8; ++i)
        rig.streams->agePercent[i] = float(i) * 12.5f;
    const float dt[4] = {1.0f, 1.0f, 1.0f, 1.0f};

    // x: two constants 2 and 6 blended by the third draw; y: a line 0 -> 4; z: scalar 5 with the
    // default curve, evaluated as its max curve times the scalar.
    ForceModule fast;
    fast.x.minMaxState = kMinMaxStateTwoScalars;
    fast.x.scalar = 1.0f;
    SetForceLine(fast.x.minCurve, 2.0f, 2.0f, 2);
    SetForceLine(fast.x.maxCurve, 6.0f, 6.0f, 2);
    fast.x.Rebuild();
    SetForceLineCurve(fast.y, 0.0f, 4.0f, 2);
    fast.z.SetScalar(5.0f);
    ASSERT_TRUE(fast.x.isOptimized && fast.y.isOptimized && fast.z.isOptimized);
    fast.Update(rig.mainState, rig.state, *rig.streams, 0, 8, dt);
    std::vector<Vector3f> fastResult;
    for (uint32_t i = 0; i < 8; ++i)
    {
        const float t = float(i) * 0.125f;
        const float r = ForceThirdDraw(rig.streams->randomSeed[i]);
        ExpectVectorNear(Vector3f(2.0f + 4.0f * r, 4.0f * t, 5.0f), rig.Velocity(i), 2e-5f, "fast forms");
        fastResult.push_back(rig.Velocity(i));
        rig.SetVelocity(i, 0.0f, 0.0f, 0.0f);
    }

    // The same line in four keys has no fast form: every axis goes through the curves.
    ForceModule slow = fast;
    SetForceLineCurve(slow.y, 0.0f, 4.0f, 4);
    ASSERT_FALSE(slow.y.isOptimized);
    slow.Update(rig.mainState, rig.state, *rig.streams, 0, 8, dt);
    for (uint32_t i = 0; i < 8; ++i)
        ExpectVectorNear(fastResult[i], rig.Velocity(i), 2e-5f, "curves");
}

TEST(ForceModule, PerFrameRandomsChangeTheBlendEveryStep)
{
    for (bool perFrame : {false, true})
    {
        ParticleModuleRig rig(4);
        ForceModule module;
        module.randomizePerFrame = perFrame;
        module.perFrameRandom.SetSeed(11u);
        module.x.minMaxState = kMinMaxStateTwoScalars;
        module.x.scalar = 1.0f;
        SetForceLine(module.x.minCurve, 0.0f, 0.0f, 2);
        SetForceLine(module.x.maxCurve, 1.0f, 1.0f, 2);
        module.x.Rebuild();
        const float dt[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        module.Update(rig.mainState, rig.state, *rig.streams, 0, 4, dt);
        const float first = rig.Velocity(0).x;
        module.Update(rig.mainState, rig.state, *rig.streams, 0, 4, dt);
        const float second = rig.Velocity(0).x - first;
        if (perFrame)
            EXPECT_NE(first, second);
        else
        {
            EXPECT_EQ(first, second);
            EXPECT_NEAR(ForceThirdDraw(rig.streams->randomSeed[0]), first, 1e-6f);
        }
    }
}

TEST(ForceModule, ParticlesBornOldGetTheIntegratedForce)
{
    // A constant force f over the age L u: velocity L u f, displacement (L u)^2 f / 2, whichever
    // form integrates it.
    const Vector3f f(1.0f, -2.0f, 0.5f);
    struct Form
    {
        int keys; // 0: the scalar's fast form
        const char* name;
    };
    const Form forms[] = {
        {0, "fast"},
        {4, "segments"},          // a four-key constant: the eight-segment forms serve
        {12, "keys and Simpson"}, // eleven segments: the first integral from the keys
    };
    for (const Form& form : forms)
    {
        ParticleModuleRig rig(3);
        ForceModule module;
        module.x.SetScalar(f.x);
        module.y.SetScalar(f.y);
        module.z.SetScalar(f.z);
        if (form.keys > 0)
        {
            SetForceLineCurve(module.x, f.x, f.x, form.keys);
            ASSERT_FALSE(module.x.isOptimized);
            ASSERT_EQ(form.keys <= 9, module.x.IsPolynomialRepresentable(module.x.minMaxState)) << form.name;
        }
        const float ages[3] = {0.0f, 50.0f, 100.0f};
        const float lifetimes[3] = {2.0f, 2.0f, 4.0f};
        for (uint32_t i = 0; i < 3; ++i)
        {
            rig.streams->agePercent[i] = ages[i];
            rig.streams->invStartLifetime[i] = 1.0f / lifetimes[i];
        }
        module.IntegrateOverAge(rig.mainState, rig.state, *rig.streams);
        for (uint32_t i = 0; i < 3; ++i)
        {
            const float a = lifetimes[i] * ages[i] * 0.01f;
            ExpectVectorNear(f * a, rig.Velocity(i), 1e-4f, (std::string("velocity, ") + form.name).c_str());
            ExpectVectorNear(f * (a * a * 0.5f), rig.Position(i), 1e-4f, (std::string("position, ") + form.name).c_str());
        }
    }
}

TEST(ForceModule, WorldSpaceBoundsTurnIntoTheSystemsFrame)
{
    ForceModule module;
    module.x.SetScalar(2.0f);
    module.y.SetScalar(0.0f);
    module.z.SetScalar(-4.0f);
    Vector3f lo, hi;
    module.ComputeBounds(lo, hi, Matrix4x4f::kIdentity, 2.0f);
    // D(1) = f / 2, times L^2 = 4.
    ExpectVectorNear(Vector3f(0.0f, 0.0f, -8.0f), lo, 1e-4f, "min");
    ExpectVectorNear(Vector3f(4.0f, 0.0f, 0.0f), hi, 1e-4f, "max");

    // A quarter turn about the vertical axis, with a translation that must not show.
    Matrix4x4f turn = Matrix4x4f::kIdentity;
    turn.Get(0, 0) = 0.0f;
    turn.Get(2, 0) = -1.0f;
    turn.Get(0, 2) = 1.0f;
    turn.Get(2, 2) = 0.0f;
    turn.Get(0, 3) = 7.0f;
    module.inWorldSpace = true;
    module.ComputeBounds(lo, hi, turn, 2.0f);
    ExpectVectorNear(Vector3f(-8.0f, 0.0f, -4.0f), lo, 1e-4f, "turned min");
    ExpectVectorNear(Vector3f(0.0f, 0.0f, 0.0f), hi, 1e-4f, "turned max");
}
