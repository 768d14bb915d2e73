#include "Runtime/ParticleSystem/Modules/InheritVelocityModule.h"

#include "Runtime/ParticleSystem/ParticleStreams.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"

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
