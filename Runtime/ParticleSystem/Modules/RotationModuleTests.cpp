#include "Runtime/ParticleSystem/Modules/RotationBySpeedModule.h"
#include "Runtime/ParticleSystem/Modules/RotationModule.h"

#include "Runtime/ParticleSystem/Modules/InitialModule.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemState.h"

#include <gtest/gtest.h>

namespace
{
// Eight spinning-ready particles (with three-axis rotation unless told otherwise), ages 0, 25, 50
// and 75 percent twice over, start lifetime 4, at rest.
struct SpinRig
{
    explicit SpinRig(bool rotation3D = true)
    {
        mainState.Reset();
        streams = ParticleStreams::Create();
        streams->RequireAngularVelocity();
        if (rotation3D)
            streams->Require3DRotation();
        streams->Reserve(32);
        streams->Resize(kCount);
        for (uint32_t i = 0; i < kCount; ++i)
        {
            streams->velocity.x[i] = streams->velocity.y[i] = streams->velocity.z[i] = 0.0f;
            streams->animatedVelocity.x[i] = streams->animatedVelocity.y[i] = streams->animatedVelocity.z[i] = 0.0f;
            streams->angularVelocity.z[i] = streams->rotation.z[i] = 0.0f;
            if (rotation3D)
                streams->angularVelocity.x[i] = streams->angularVelocity.y[i] = streams->rotation.x[i] =
                    streams->rotation.y[i] = 0.0f;
            streams->agePercent[i] = float(i % 4) * 25.0f;
            streams->invStartLifetime[i] = 0.25f;
            streams->randomSeed[i] = 0x9E3779B9u * (i + 3);
        }
        SetThreshold(0.0f);
    }
    ~SpinRig() { streams->Release(); }
    SpinRig(const SpinRig&) = delete;
    SpinRig& operator=(const SpinRig&) = delete;

    void SetThreshold(float value)
    {
        for (float& lane : threshold)
            lane = value;
    }
    float Sign(uint32_t i) const
    {
        return threshold[0] < ParticleRandom01(streams->randomSeed[i], kRotationDirectionRandomOffset) ? 1.0f : -1.0f;
    }
    void Spin() { rotation.Update(mainState, state, *streams, threshold, 0, kCount); }
    void SpinBySpeed() { bySpeed.Update(mainState, state, *streams, threshold, 0, kCount); }

    static constexpr uint32_t kCount = 8;
    ParticleSystemMainState mainState;
    ParticleSystemState state;
    RotationModule rotation;
    RotationBySpeedModule bySpeed;
    ParticleStreams* streams;
    float threshold[4];
};

void SetRotationLine(AnimationCurve& curve, float from, float to)
{
    curve.m_Curve.clear();
    curve.m_Curve.push_back(AnimationCurve::Keyframe{0.0f, from, to - from, to - from});
    curve.m_Curve.push_back(AnimationCurve::Keyframe{1.0f, to, to - from, to - from});
    curve.InvalidateCache();
}

void SetRamp(MinMaxCurve& value, float scale)
{
    value.minMaxState = kMinMaxStateCurve;
    value.scalar = scale;
    SetRotationLine(value.maxCurve, 0.0f, 1.0f);
    value.Rebuild();
}
} // namespace

TEST(RotationModule, DefaultsSpinAboutZByEachParticlesSign)
{
    RotationModule fresh;
    EXPECT_FALSE(fresh.enabled);
    EXPECT_FALSE(fresh.separateAxes);
    EXPECT_EQ(0.0f, fresh.x.scalar);
    EXPECT_EQ(0.7853982f, fresh.curve.scalar);
    EXPECT_TRUE(fresh.curve.isOptimized);
    RotationBySpeedModule bySpeed;
    EXPECT_EQ(Vector2f(0.0f, 1.0f), bySpeed.range);
    EXPECT_EQ(0.7853982f, bySpeed.curve.scalar);

    struct Case
    {
        float threshold;
        bool allNegative;
    };
    for (const Case c : {Case{0.0f, false}, Case{1.0f, true}})
    {
        SpinRig rig;
        rig.SetThreshold(c.threshold);
        rig.rotation.x.SetScalar(5.0f); // ignored without separate axes
        rig.Spin();
        int positive = 0;
        for (uint32_t i = 0; i < SpinRig::kCount; ++i)
        {
            EXPECT_EQ(rig.Sign(i) * 0.7853982f, rig.streams->angularVelocity.z[i]) << i;
            EXPECT_EQ(0.0f, rig.streams->angularVelocity.x[i]) << "x waits for separate axes";
            positive += rig.streams->angularVelocity.z[i] > 0.0f;
        }
        EXPECT_EQ(c.allNegative ? 0 : int(SpinRig::kCount), positive) << c.threshold;
    }
}

TEST(RotationModule, SeparateAxesAndTwoCurvesKeepOneBlendPerParticle)
{
    SpinRig rig;
    rig.SetThreshold(0.5f);
    rig.rotation.separateAxes = true;
    rig.rotation.x.SetScalar(1.0f);
    SetRamp(rig.rotation.y, 2.0f);
    rig.rotation.curve.minMaxState = kMinMaxStateTwoCurves;
    rig.rotation.curve.scalar = 1.0f;
    SetRotationLine(rig.rotation.curve.minCurve, 0.0f, 0.0f);
    SetRotationLine(rig.rotation.curve.maxCurve, 1.0f, 1.0f);
    rig.rotation.curve.Rebuild();
    rig.Spin();
    bool bothSigns[2] = {false, false};
    for (uint32_t i = 0; i < SpinRig::kCount; ++i)
    {
        const float sign = rig.Sign(i);
        bothSigns[sign > 0.0f] = true;
        const float t = rig.streams->agePercent[i] * 0.01f;
        const float r = ParticleRandom01(rig.streams->randomSeed[i], kRotationRandomOffset);
        EXPECT_EQ(sign, rig.streams->angularVelocity.x[i]) << i;
        EXPECT_NEAR(sign * 2.0f * t, rig.streams->angularVelocity.y[i], 1e-6f) << i;
        EXPECT_NEAR(sign * r, rig.streams->angularVelocity.z[i], 1e-6f) << i;
    }
    EXPECT_TRUE(bothSigns[0] && bothSigns[1]) << "half the particles turn each way";
}

TEST(RotationModule, WholeAgeIntegrationTurnsByTheAngleSinceBirth)
{
    SpinRig rig;
    rig.rotation.curve.SetScalar(1.0f);
    rig.rotation.separateAxes = true;
    SetRamp(rig.rotation.x, 2.0f);
    rig.rotation.IntegrateOverAge(rig.state, *rig.streams, rig.threshold);
    for (uint32_t i = 0; i < SpinRig::kCount; ++i)
    {
        const float t = rig.streams->agePercent[i] * 0.01f;
        EXPECT_NEAR(rig.Sign(i) * 4.0f * t, rig.streams->rotation.z[i], 1e-6f) << i;
        EXPECT_NEAR(rig.Sign(i) * 4.0f * t * t, rig.streams->rotation.x[i], 1e-5f) << i << ": the ramp's integral";
        EXPECT_EQ(0.0f, rig.streams->rotation.y[i]);
    }
    EXPECT_NEAR(2.0f, rig.streams->rotation.z[2], 1e-6f) << "half of a 4 s life at 1 rad/s";
}

TEST(RotationBySpeedModule, SpeedMapsThroughTheRangeAndStoredRangesAreRepaired)
{
    struct Case
    {
        const char* name;
        Vector2f range;
        float vx, animatedX, want;
    };
    const Case cases[] = {
        {"at rest", Vector2f(0.0f, 1.0f), 0.0f, 0.0f, 0.0f},
        {"half way", Vector2f(0.0f, 1.0f), 0.5f, 0.0f, 1.0f},
        {"past the top", Vector2f(0.0f, 1.0f), -3.0f, 0.0f, 2.0f},
        {"animated velocity counts", Vector2f(0.0f, 1.0f), 0.25f, 0.25f, 1.0f},
        {"equal ends from a script map over the narrowest range", Vector2f(3.0f, 3.0f), 3.0005f, 0.0f, 1.0f},
        {"a reversed range likewise", Vector2f(3.0f, 2.0f), 3.002f, 0.0f, 2.0f},
    };
    for (const Case& c : cases)
    {
        SpinRig rig;
        rig.bySpeed.range = c.range;
        SetRamp(rig.bySpeed.curve, 2.0f);
        for (uint32_t i = 0; i < SpinRig::kCount; ++i)
        {
            rig.streams->velocity.x[i] = c.vx;
            rig.streams->animatedVelocity.x[i] = c.animatedX;
        }
        rig.SpinBySpeed();
        for (uint32_t i = 0; i < SpinRig::kCount; ++i)
            EXPECT_NEAR(rig.Sign(i) * c.want, rig.streams->angularVelocity.z[i], 2e-3f) << c.name;
    }
    SpinRig constant;
    constant.bySpeed.curve.SetScalar(0.5f);
    constant.streams->velocity.x[1] = 9.0f;
    constant.SpinBySpeed();
    EXPECT_EQ(constant.Sign(0) * 0.5f, constant.streams->angularVelocity.z[0]);
    EXPECT_EQ(constant.Sign(1) * 0.5f, constant.streams->angularVelocity.z[1]) << "a constant ignores the speed";

    RotationBySpeedModule stored;
    stored.range = Vector2f(3.0f, 2.0f);
    stored.CheckConsistency();
    EXPECT_EQ(Vector2f(3.0f, 3.001f), stored.range);
    stored.range = Vector2f(0.0f, 5.0f);
    stored.CheckConsistency();
    EXPECT_EQ(Vector2f(0.0f, 5.0f), stored.range) << "a valid range stays";
}

// Both modules spin x and y from their own curves only when separate axes meet a storage with
// three-axis rotation; without it those streams do not exist. z takes the main curve every time.
TEST(RotationModule, SeparateAxesTurnXAndYOnlyWithThreeAxisRotation)
{
    struct Case
    {
        bool separate, rotation3D;
    };
    for (const Case c : {Case{false, true}, Case{true, true}, Case{true, false}, Case{false, false}})
    {
        for (const bool bySpeed : {false, true})
        {
            SpinRig rig(c.rotation3D);
            rig.rotation.separateAxes = rig.bySpeed.separateAxes = c.separate;
            rig.rotation.x.SetScalar(1.0f);
            rig.bySpeed.x.SetScalar(1.0f);
            rig.rotation.y.SetScalar(2.0f);
            rig.bySpeed.y.SetScalar(2.0f);
            rig.rotation.curve.SetScalar(3.0f);
            rig.bySpeed.curve.SetScalar(3.0f);
            if (bySpeed)
                rig.SpinBySpeed();
            else
                rig.Spin();
            const bool turnsXY = c.separate && c.rotation3D;
            for (uint32_t i = 0; i < SpinRig::kCount; ++i)
            {
                EXPECT_EQ(rig.Sign(i) * 3.0f, rig.streams->angularVelocity.z[i]) << c.separate << c.rotation3D << bySpeed << i;
                if (!c.rotation3D)
                    continue;
                EXPECT_EQ(turnsXY ? rig.Sign(i) * 1.0f : 0.0f, rig.streams->angularVelocity.x[i])
                    << c.separate << bySpeed << i;
                EXPECT_EQ(turnsXY ? rig.Sign(i) * 2.0f : 0.0f, rig.streams->angularVelocity.y[i])
                    << c.separate << bySpeed << i;
            }
            if (!c.rotation3D)
            {
                EXPECT_TRUE(rig.streams->angularVelocity.x.data == nullptr && rig.streams->angularVelocity.y.data == nullptr)
                    << "planar storage keeps no x or y angular velocity";
            }
        }
    }
}
