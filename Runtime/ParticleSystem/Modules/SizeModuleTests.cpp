#include "Runtime/ParticleSystem/Modules/SizeBySpeedModule.h"
#include "Runtime/ParticleSystem/Modules/SizeModule.h"

#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/Modules/Testing/ParticleModuleRoundTrip.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Eight particles of size (1, 2, 3) at ages 0, 25, 50 and 75 percent twice over, at rest.
struct SizeRig
{
    explicit SizeRig(bool perAxis)
    {
        streams = ParticleStreams::Create();
        if (perAxis)
            streams->Require3DSize();
        streams->Reserve(32);
        streams->Resize(kCount);
        for (uint32_t i = 0; i < kCount; ++i)
        {
            streams->agePercent[i] = float(i % 4) * 25.0f;
            streams->randomSeed[i] = 0x9E3779B9u * (i + 7);
            streams->velocity.x[i] = streams->velocity.y[i] = streams->velocity.z[i] = 0.0f;
            streams->animatedVelocity.x[i] = streams->animatedVelocity.y[i] = streams->animatedVelocity.z[i] = 0.0f;
            x[i] = 1.0f;
            y[i] = 2.0f;
            z[i] = 3.0f;
        }
    }
    ~SizeRig() { streams->Release(); }
    SizeRig(const SizeRig&) = delete;
    SizeRig& operator=(const SizeRig&) = delete;

    static constexpr uint32_t kCount = 8;
    ParticleStreams* streams;
    float x[kCount], y[kCount], z[kCount];
};

void SetSizeLine(AnimationCurve& curve, float from, float to)
{
    curve.m_Curve.clear();
    curve.m_Curve.push_back(AnimationCurve::Keyframe{0.0f, from, to - from, to - from});
    curve.m_Curve.push_back(AnimationCurve::Keyframe{1.0f, to, to - from, to - from});
    curve.InvalidateCache();
}

void SetSizeLineCurve(MinMaxCurve& value, float from, float to)
{
    value.minMaxState = kMinMaxStateCurve;
    value.scalar = 1.0f;
    SetSizeLine(value.maxCurve, from, to);
    value.Rebuild();
}

// The same line through six keys: too many for a fast form, so the keys are evaluated.
void SetSizeKeyedLine(MinMaxCurve& value, float from, float to)
{
    value.minMaxState = kMinMaxStateCurve;
    value.scalar = 1.0f;
    value.maxCurve.m_Curve.clear();
    for (int k = 0; k <= 5; ++k)
    {
        const float t = float(k) / 5.0f;
        value.maxCurve.m_Curve.push_back(AnimationCurve::Keyframe{t, from + (to - from) * t, to - from, to - from});
    }
    value.maxCurve.InvalidateCache();
    value.Rebuild();
}

void SetSizeTwoConstants(MinMaxCurve& value, float lo, float hi)
{
    value.minMaxState = kMinMaxStateTwoScalars;
    value.scalar = 1.0f;
    SetSizeLine(value.minCurve, lo, lo);
    SetSizeLine(value.maxCurve, hi, hi);
    value.Rebuild();
}

ParticleSystemParticle SizeRecordAt(float startLifetime, float remaining, uint32_t seed)
{
    ParticleSystemParticle p = {};
    p.startLifetime = startLifetime;
    p.remainingLifetime = remaining;
    p.randomSeed = seed;
    return p;
}

bool SameSizeCurve(const MinMaxCurve& a, const MinMaxCurve& b)
{
    if (a.scalar != b.scalar || a.minMaxState != b.minMaxState || a.isOptimized != b.isOptimized ||
        a.maxCurve.m_Curve.size() != b.maxCurve.m_Curve.size() || a.minCurve.m_Curve.size() != b.minCurve.m_Curve.size())
        return false;
    for (size_t k = 0; k < a.maxCurve.m_Curve.size(); ++k)
        if (a.maxCurve.m_Curve[k].value != b.maxCurve.m_Curve[k].value || a.maxCurve.m_Curve[k].time != b.maxCurve.m_Curve[k].time)
            return false;
    return true;
}
} // namespace

TEST(SizeModule, AFreshModuleLeavesSizesAloneAndResetDiscardsEditedCurves)
{
    SizeModule module;
    EXPECT_FALSE(module.enabled);
    EXPECT_FALSE(module.separateAxes);
    for (const MinMaxCurve* value : {&module.curve, &module.y, &module.z})
    {
        EXPECT_EQ(kMinMaxStateCurve, value->minMaxState);
        EXPECT_EQ(1.0f, value->scalar);
        EXPECT_TRUE(value->isOptimized);
    }
    SizeRig rig(true);
    module.separateAxes = true;
    module.Update(*rig.streams, rig.x, rig.y, rig.z);
    for (uint32_t i = 0; i < SizeRig::kCount; ++i)
    {
        EXPECT_EQ(1.0f, rig.x[i]);
        EXPECT_EQ(2.0f, rig.y[i]);
        EXPECT_EQ(3.0f, rig.z[i]);
    }

    SetSizeLineCurve(module.y, 5.0f, 0.0f);
    module.curve.SetScalar(-3.0f);
    module.separateAxes = true;
    module.Reset();
    EXPECT_FALSE(module.separateAxes);
    const SizeModule fresh;
    EXPECT_TRUE(SameSizeCurve(fresh.curve, module.curve));
    EXPECT_TRUE(SameSizeCurve(fresh.y, module.y)) << "the edited y curve is gone";
}

TEST(SizeModule, MultipliersByModeAxisAndAge)
{
    struct Case
    {
        const char* name;
        bool perAxis;
        bool separateAxes;
        void (*configure)(SizeModule& m);
        // The expected sizes of particle 2 (age 50 percent).
        float x, y, z;
    };
    const Case cases[] = {
        {"a negative constant gives 0, never a negative size", false, false,
         [](SizeModule& m) { m.curve.SetScalar(-2.0f); }, 0.0f, 2.0f, 3.0f},
        {"a constant scales every axis without separate axes", true, false,
         [](SizeModule& m) { m.curve.SetScalar(0.5f); }, 0.5f, 1.0f, 1.5f},
        {"separate axes on a one-size system: only curve", false, true,
         [](SizeModule& m) {
             m.curve.SetScalar(0.5f);
             m.y.SetScalar(4.0f);
             m.z.SetScalar(4.0f);
         },
         0.5f, 2.0f, 3.0f},
        {"separate axes with per-axis sizes: each its own curve", true, true,
         [](SizeModule& m) {
             SetSizeLineCurve(m.curve, 0.0f, 2.0f);
             m.y.SetScalar(3.0f);
             SetSizeLineCurve(m.z, 1.0f, 0.0f);
         },
         1.0f, 6.0f, 1.5f},
        {"a curve without a fast form reads its keys", true, false,
         [](SizeModule& m) { SetSizeKeyedLine(m.curve, 0.0f, 4.0f); }, 2.0f, 4.0f, 6.0f},
    };
    for (const Case& c : cases)
    {
        SizeModule module;
        module.separateAxes = c.separateAxes;
        c.configure(module);
        SizeRig rig(c.perAxis);
        module.Update(*rig.streams, rig.x, c.perAxis ? rig.y : nullptr, c.perAxis ? rig.z : nullptr);
        EXPECT_NEAR(c.x, rig.x[2], 1e-5f) << c.name;
        EXPECT_NEAR(c.y, rig.y[2], 1e-5f) << c.name;
        EXPECT_NEAR(c.z, rig.z[2], 1e-5f) << c.name;
        // The same particle through the single-particle operation: age 50 percent of a 4 s life.
        float one[3] = {1.0f, 2.0f, 3.0f};
        module.ScaleParticleSize(SizeRecordAt(4.0f, 2.0f, rig.streams->randomSeed[2]), c.perAxis, one);
        EXPECT_NEAR(c.x, one[0], 1e-5f) << c.name << " (one particle)";
        if (c.perAxis)
        {
            EXPECT_NEAR(c.z, one[2], 1e-5f) << c.name << " (one particle)";
        }
    }
}

TEST(SizeModule, TwoConstantsGiveEachParticleItsOwnLastingMultiplier)
{
    SizeModule module;
    SetSizeTwoConstants(module.curve, 0.5f, 1.5f);
    float seen[SizeRig::kCount];
    for (int frame = 0; frame < 2; ++frame)
    {
        SizeRig rig(false);
        // A later frame: every particle older by 20 percent.
        for (uint32_t i = 0; i < SizeRig::kCount; ++i)
            rig.streams->agePercent[i] += 20.0f * float(frame);
        module.Update(*rig.streams, rig.x, nullptr, nullptr);
        for (uint32_t i = 0; i < SizeRig::kCount; ++i)
        {
            const float r = ParticleRandom01(rig.streams->randomSeed[i], kSizeRandomOffset);
            EXPECT_FLOAT_EQ(0.5f + r, rig.x[i]) << i;
            if (frame == 1)
            {
                EXPECT_EQ(seen[i], rig.x[i]) << i << ": the same in every frame";
            }
            seen[i] = rig.x[i];
        }
    }
    EXPECT_NE(seen[0], seen[1]) << "particles draw their own values";

    // A record without a start lifetime reads the curves at age 0.
    SizeModule ramp;
    SetSizeLineCurve(ramp.curve, 2.0f, 0.0f);
    float size = 1.0f;
    ramp.ScaleParticleSize(SizeRecordAt(0.0f, 3.0f, 1u), false, &size);
    EXPECT_EQ(2.0f, size);
}

TEST(SizeBySpeedModule, SpeedMapsThroughTheRangeWithoutNaN)
{
    struct Case
    {
        const char* name;
        Vector2f range;
        Vector3f velocity;
        Vector3f animated;
        float want;
    };
    const Case cases[] = {
        {"half way", Vector2f(0.0f, 10.0f), Vector3f(5, 0, 0), Vector3f(0, 0, 0), 0.5f},
        {"past the top", Vector2f(0.0f, 10.0f), Vector3f(20, 0, 0), Vector3f(0, 0, 0), 1.0f},
        {"at rest", Vector2f(0.0f, 10.0f), Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0.0f},
        {"below the bottom", Vector2f(2.0f, 10.0f), Vector3f(1, 0, 0), Vector3f(0, 0, 0), 0.0f},
        {"at the bottom", Vector2f(2.0f, 10.0f), Vector3f(2, 0, 0), Vector3f(0, 0, 0), 0.0f},
        {"at the top", Vector2f(2.0f, 10.0f), Vector3f(10, 0, 0), Vector3f(0, 0, 0), 1.0f},
        {"animated velocity counts", Vector2f(0.0f, 10.0f), Vector3f(3, 0, 0), Vector3f(0, 4, 0), 0.5f},
        {"an empty range from a script maps over 0.001", Vector2f(2.0f, 2.0f), Vector3f(2.0005f, 0, 0),
         Vector3f(0, 0, 0), 0.5f},
        {"a reversed range likewise", Vector2f(3.0f, 2.0f), Vector3f(9, 0, 0), Vector3f(0, 0, 0), 1.0f},
    };
    for (const Case& c : cases)
    {
        SizeBySpeedModule module;
        module.range = c.range;
        SetSizeLineCurve(module.curve, 0.0f, 1.0f);
        SizeRig rig(false);
        for (uint32_t i = 0; i < SizeRig::kCount; ++i)
        {
            rig.streams->velocity.x[i] = c.velocity.x;
            rig.streams->animatedVelocity.y[i] = c.animated.y;
        }
        module.Update(*rig.streams, rig.x, nullptr, nullptr);
        for (uint32_t i = 0; i < SizeRig::kCount; ++i)
        {
            EXPECT_FALSE(std::isnan(rig.x[i])) << c.name;
            EXPECT_NEAR(c.want, rig.x[i], 2e-3f) << c.name;
        }
        ParticleSystemParticle record = SizeRecordAt(1.0f, 1.0f, 5u);
        record.velocity[0] = c.velocity.x;
        record.animatedVelocity[1] = c.animated.y;
        float size = 1.0f;
        module.ScaleParticleSize(record, false, &size);
        EXPECT_NEAR(c.want, size, 2e-3f) << c.name << " (one particle)";
    }

    // A constant ignores the speed, even with a broken range.
    SizeBySpeedModule constant;
    constant.curve.SetScalar(0.5f);
    constant.range = Vector2f(4.0f, -4.0f);
    SizeRig rig(true);
    rig.streams->velocity.x[1] = 100.0f;
    constant.Update(*rig.streams, rig.x, rig.y, rig.z);
    EXPECT_EQ(0.5f, rig.x[0]);
    EXPECT_EQ(0.5f, rig.x[1]);
    EXPECT_EQ(1.0f, rig.y[1]);
}

TEST(SizeBySpeedModule, LoadingRepairsTheRangeAndScriptsDoNot)
{
    struct Case
    {
        Vector2f stored, repaired;
    };
    for (const Case c : {Case{Vector2f(5, 2), Vector2f(1.999f, 2)}, Case{Vector2f(0, 0), Vector2f(-0.001f, 0)},
                         Case{Vector2f(0, 5), Vector2f(0, 5)}})
    {
        SizeBySpeedModule module;
        module.range = c.stored;
        module.CheckConsistency();
        EXPECT_EQ(c.repaired, module.range) << c.stored.x << ", " << c.stored.y;
    }
    SizeBySpeedModule fresh;
    EXPECT_EQ(Vector2f(0.0f, 1.0f), fresh.range);
    EXPECT_EQ(kMinMaxStateCurve, fresh.curve.minMaxState);
}

TEST(SizeModules, ResetTurnsAnEnabledModuleOffWithItsDefaults)
{
    SizeModule size;
    SizeBySpeedModule bySpeed;
    size.enabled = bySpeed.enabled = true;
    size.separateAxes = bySpeed.separateAxes = true;
    bySpeed.range = Vector2f(3.0f, 8.0f);
    size.Reset();
    bySpeed.Reset();
    EXPECT_FALSE(size.enabled);
    EXPECT_FALSE(size.separateAxes);
    EXPECT_FALSE(bySpeed.enabled);
    EXPECT_FALSE(bySpeed.separateAxes);
    EXPECT_EQ(Vector2f(0.0f, 1.0f), bySpeed.range);
}

TEST(SizeModules, EveryTransferKeepsTheFieldsInTheirOrder)
{
    SizeModule size;
    size.enabled = true;
    size.separateAxes = true;
    SetSizeLineCurve(size.y, 0.25f, 3.0f);
    size.z.SetScalar(-2.0f);
    const std::vector<std::string> sizeFields = {"enabled", "curve", "y", "z", "separateAxes"};
    EXPECT_EQ(sizeFields, ModuleFieldNames(size));
    ExpectEveryTransferRoundTrips(size, [&](const SizeModule& read, const char* kind) {
        EXPECT_TRUE(read.enabled) << kind;
        EXPECT_TRUE(read.separateAxes) << kind;
        EXPECT_TRUE(SameSizeCurve(size.y, read.y)) << kind;
        EXPECT_TRUE(SameSizeCurve(size.z, read.z)) << kind;
        EXPECT_TRUE(SameSizeCurve(size.curve, read.curve)) << kind;
    });

    SizeBySpeedModule bySpeed;
    bySpeed.enabled = true;
    bySpeed.range = Vector2f(-1.5f, 7.25f);
    SetSizeLineCurve(bySpeed.curve, 1.0f, 0.0f);
    const std::vector<std::string> bySpeedFields = {"enabled", "curve", "y", "z", "range", "separateAxes"};
    EXPECT_EQ(bySpeedFields, ModuleFieldNames(bySpeed));
    ExpectEveryTransferRoundTrips(bySpeed, [&](const SizeBySpeedModule& read, const char* kind) {
        EXPECT_TRUE(read.enabled) << kind;
        EXPECT_FALSE(read.separateAxes) << kind;
        EXPECT_EQ(bySpeed.range, read.range) << kind;
        EXPECT_TRUE(SameSizeCurve(bySpeed.curve, read.curve)) << kind;
    });
}
