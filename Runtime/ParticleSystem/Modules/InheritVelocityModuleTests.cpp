#include "Runtime/ParticleSystem/Modules/InheritVelocityModule.h"

#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemState.h"

#include <gtest/gtest.h>

namespace
{
// Eight particles without animated velocity, at ages 0, 25, 50 and 100 percent twice over, born
// while the emitter moved at (0, 4, 0), with seeds 0, 1, 2, 3 twice over.
struct InheritVelocityRig
{
    InheritVelocityRig()
    {
        mainState.Reset();
        mainState.moveWithTransform = kSimulationSpaceWorld;
        state.emitterVelocity = Vector3f(2.0f, 0.0f, 0.0f);
        module.enabled = true;
        streams = ParticleStreams::Create();
        streams->RequireInitialVelocity();
        streams->Reserve(32);
        streams->Resize(kCount);
        const float ages[4] = {0.0f, 25.0f, 50.0f, 100.0f};
        for (uint32_t i = 0; i < kCount; ++i)
        {
            streams->animatedVelocity.x[i] = streams->animatedVelocity.y[i] = streams->animatedVelocity.z[i] = 0.0f;
            streams->initialVelocity.x[i] = 0.0f;
            streams->initialVelocity.y[i] = 4.0f;
            streams->initialVelocity.z[i] = 0.0f;
            streams->agePercent[i] = ages[i % 4];
            streams->randomSeed[i] = i % 4 * 31u;
        }
    }
    ~InheritVelocityRig() { streams->Release(); }
    void Step() { module.Update(mainState, state, *streams, 0, kCount); }

    static constexpr uint32_t kCount = 8;
    ParticleSystemMainState mainState;
    ParticleSystemState state;
    InheritVelocityModule module;
    ParticleStreams* streams;
};

void SetShareLine(MinMaxCurve& curve, float from, float to)
{
    curve.minMaxState = kMinMaxStateCurve;
    curve.scalar = 1.0f;
    curve.maxCurve.m_Curve.clear();
    curve.maxCurve.m_Curve.push_back(AnimationCurve::Keyframe{0.0f, from, to - from, to - from});
    curve.maxCurve.m_Curve.push_back(AnimationCurve::Keyframe{1.0f, to, to - from, to - from});
    curve.maxCurve.InvalidateCache();
    curve.Rebuild();
}
} // namespace

TEST(InheritVelocityModule, CurrentModeDriftsWithTheEmitterEachStep)
{
    InheritVelocityRig rig;
    rig.module.m_Mode = InheritVelocityModule::kModeCurrent;
    rig.module.m_Curve.SetScalar(0.5f);
    rig.Step();
    rig.Step();
    for (uint32_t i = 0; i < InheritVelocityRig::kCount; ++i)
    {
        EXPECT_EQ(2.0f, rig.streams->animatedVelocity.x[i]) << i << ": (1, 0, 0) per step";
        EXPECT_EQ(0.0f, rig.streams->animatedVelocity.y[i]);
    }
    rig.state.emitterVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    rig.Step();
    EXPECT_EQ(2.0f, rig.streams->animatedVelocity.x[5]) << "a resting emitter adds nothing";
}

TEST(InheritVelocityModule, CasesWithoutEffect)
{
    struct Case
    {
        const char* name;
        void (*change)(InheritVelocityRig&);
    };
    const Case cases[] = {
        {"local space", [](InheritVelocityRig& r) {
             r.mainState.moveWithTransform = kSimulationSpaceLocal;
             r.module.m_Mode = InheritVelocityModule::kModeCurrent;
         }},
        {"constant birth share", [](InheritVelocityRig& r) { r.module.m_Mode = InheritVelocityModule::kModeInitial; }},
        {"two-constant birth share", [](InheritVelocityRig& r) {
             r.module.m_Curve.minMaxState = kMinMaxStateTwoScalars;
             r.module.m_Curve.Rebuild();
         }},
        {"unknown mode", [](InheritVelocityRig& r) {
             r.module.m_Mode = 7;
             SetShareLine(r.module.m_Curve, 1.0f, 1.0f);
         }},
    };
    for (const Case& c : cases)
    {
        InheritVelocityRig rig;
        rig.module.m_Curve.SetScalar(0.5f);
        c.change(rig);
        rig.Step();
        for (uint32_t i = 0; i < InheritVelocityRig::kCount; ++i)
        {
            EXPECT_EQ(0.0f, rig.streams->animatedVelocity.x[i]) << c.name;
            EXPECT_EQ(0.0f, rig.streams->animatedVelocity.y[i]) << c.name;
        }
    }
}

TEST(InheritVelocityModule, BirthVelocityFadesAlongItsCurveAndTwoConstantsBlendPerParticle)
{
    InheritVelocityRig rig;
    rig.module.m_Mode = InheritVelocityModule::kModeInitial;
    SetShareLine(rig.module.m_Curve, 1.0f, 0.0f);
    rig.state.emitterVelocity = Vector3f(0.0f, 0.0f, 0.0f); // stopped since
    rig.Step();
    const float shares[4] = {1.0f, 0.75f, 0.5f, 0.0f};
    for (uint32_t i = 0; i < InheritVelocityRig::kCount; ++i)
        EXPECT_NEAR(4.0f * shares[i % 4], rig.streams->animatedVelocity.y[i], 1e-5f) << i;

    InheritVelocityRig blended;
    blended.module.m_Mode = InheritVelocityModule::kModeCurrent;
    MinMaxCurve& share = blended.module.m_Curve;
    share.minMaxState = kMinMaxStateTwoScalars;
    share.scalar = 1.0f;
    SetCurveConstant(share.minCurve, share.optimizedMin, 0.0f);
    SetCurveConstant(share.maxCurve, share.optimizedMax, 1.0f);
    share.Rebuild();
    blended.Step();
    for (uint32_t i = 0; i < InheritVelocityRig::kCount; ++i)
    {
        const float r = ParticleRandom01(blended.streams->randomSeed[i], kInheritVelocityRandomOffset);
        EXPECT_FLOAT_EQ(2.0f * r, blended.streams->animatedVelocity.x[i]) << i;
    }
    EXPECT_EQ(blended.streams->animatedVelocity.x[1], blended.streams->animatedVelocity.x[5]) << "one seed, one share";
}

TEST(InheritVelocityModule, ResetKeepsTheCurvesShapeAndTheCheckClampsTheShare)
{
    InheritVelocityModule module;
    SetShareLine(module.m_Curve, 0.0f, 1.0f);
    module.m_Curve.scalar = 200000.0f;
    module.CheckConsistency();
    EXPECT_EQ(100000.0f, module.m_Curve.scalar);
    module.m_Curve.scalar = -200000.0f;
    module.CheckConsistency();
    EXPECT_EQ(-100000.0f, module.m_Curve.scalar);

    module.enabled = true;
    module.m_Mode = InheritVelocityModule::kModeCurrent;
    module.Reset();
    EXPECT_FALSE(module.enabled);
    EXPECT_EQ(InheritVelocityModule::kModeInitial, module.m_Mode);
    EXPECT_EQ(0.0f, module.m_Curve.scalar);
    EXPECT_EQ(kMinMaxStateCurve, module.m_Curve.minMaxState);
    EXPECT_EQ(2, module.m_Curve.maxCurve.GetKeyCount());
}

TEST(InheritVelocityModule, BirthAddsAConstantShareOnceAndKeepsACurvesVelocityForLater)
{
    struct Case
    {
        const char* name;
        int16_t state;
        int32_t mode;
        int32_t space;
        bool added;
        bool kept;
    };
    const Case cases[] = {
        {"constant share is added", kMinMaxStateScalar, InheritVelocityModule::kModeInitial, kSimulationSpaceWorld, true, false},
        {"two constants are added per particle", kMinMaxStateTwoScalars, InheritVelocityModule::kModeInitial, kSimulationSpaceWorld, true, false},
        {"a curve keeps the birth velocity", kMinMaxStateCurve, InheritVelocityModule::kModeInitial, kSimulationSpaceWorld, false, true},
        {"two curves keep it too", kMinMaxStateTwoCurves, InheritVelocityModule::kModeInitial, kSimulationSpaceWorld, false, true},
        {"local space does nothing", kMinMaxStateScalar, InheritVelocityModule::kModeInitial, kSimulationSpaceLocal, false, false},
        {"the current mode does nothing at birth", kMinMaxStateScalar, InheritVelocityModule::kModeCurrent, kSimulationSpaceWorld, false, false},
        {"an unknown mode does nothing", kMinMaxStateCurve, 7, kSimulationSpaceWorld, false, false},
    };
    const Vector3f emitter(2.0f, 0.0f, -4.0f);
    for (const Case& c : cases)
    {
        InheritVelocityRig rig;
        rig.mainState.moveWithTransform = c.space;
        rig.mainState.lengthInSec = 4.0f;
        rig.module.m_Mode = c.mode;
        MinMaxCurve& share = rig.module.m_Curve;
        // The lower constant (two constants) rises over the system's cycle: 0 at its start, 1 at its end.
        SetShareLine(share, 1.0f, 1.0f);
        share.minMaxState = c.state;
        share.scalar = 0.5f;
        share.minCurve.m_Curve.clear();
        share.minCurve.m_Curve.push_back(AnimationCurve::Keyframe{0.0f, 0.0f, 1.0f, 1.0f});
        share.minCurve.m_Curve.push_back(AnimationCurve::Keyframe{1.0f, 1.0f, 1.0f, 1.0f});
        share.minCurve.InvalidateCache();
        share.Rebuild();
        for (uint32_t i = 0; i < InheritVelocityRig::kCount; ++i)
        {
            rig.streams->velocity.x[i] = 0.0f;
            rig.streams->velocity.y[i] = 0.0f;
            rig.streams->velocity.z[i] = 1.0f;
        }
        // Particles 1..6 are new; 0 and 7 lie outside the range and stay as they are.
        rig.module.AddAtBirth(rig.mainState, emitter, *rig.streams, 1, 7, 1.0f);
        for (uint32_t i = 0; i < InheritVelocityRig::kCount; ++i)
        {
            const bool inRange = i >= 1 && i < 7;
            float k = 0.0f;
            if (inRange && c.added)
            {
                const float r = ParticleRandom01(rig.streams->randomSeed[i], kInheritVelocityRandomOffset);
                k = c.state == kMinMaxStateScalar ? 0.5f : share.Evaluate(0.25f, r);
            }
            EXPECT_FLOAT_EQ(2.0f * k, rig.streams->velocity.x[i]) << c.name << " " << i;
            EXPECT_FLOAT_EQ(1.0f - 4.0f * k, rig.streams->velocity.z[i]) << c.name << " " << i;
            const bool kept = inRange && c.kept;
            EXPECT_EQ(kept ? 2.0f : 0.0f, rig.streams->initialVelocity.x[i]) << c.name << " " << i;
            EXPECT_EQ(kept ? -4.0f : 0.0f, rig.streams->initialVelocity.z[i]) << c.name << " " << i;
            EXPECT_EQ(kept ? 0.0f : 4.0f, rig.streams->initialVelocity.y[i]) << c.name << " " << i;
        }
        if (c.state == kMinMaxStateTwoScalars)
        {
            EXPECT_NE(rig.streams->velocity.x[1], rig.streams->velocity.x[2]) << "each particle its own share";
            EXPECT_EQ(rig.streams->velocity.x[1], rig.streams->velocity.x[5]) << "one seed, one share";
        }
    }
}
