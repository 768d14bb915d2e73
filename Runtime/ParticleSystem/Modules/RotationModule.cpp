#include "Runtime/ParticleSystem/Modules/RotationModule.h"

#include "Runtime/ParticleSystem/Modules/InitialModule.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"

namespace RotationOverLifetimeDetail
{
constexpr float kAgePercentToNormalised = 0.01f;

// Adds sign * value of one axis to its angular velocity stream over [first, end).
void AddAngularVelocity(const MinMaxCurve& value, const ParticleStreams& streams, ParticleStream<float>& out,
                        const float threshold[4], uint32_t first, uint32_t end)
{
    const bool blends = UsesMinCurve(value.minMaxState);
    for (uint32_t i = first; i < end; i += 4)
    {
        float t[4], r[4] = {0.0f, 0.0f, 0.0f, 0.0f}, v[4], sign[4];
        for (int k = 0; k < 4; ++k)
        {
            t[k] = streams.agePercent[i + k] * kAgePercentToNormalised;
            if (blends)
                r[k] = ParticleRandom01(streams.randomSeed[i + k], kRotationRandomOffset);
        }
        RotationSigns4(streams.randomSeed.data + i, threshold, sign);
        value.Evaluate4(t, r, v);
        for (int k = 0; k < 4; ++k)
            out[i + k] += sign[k] * v[k];
    }
}

void AddIntegratedRotation(const MinMaxCurve& value, const ParticleStreams& streams, ParticleStream<float>& out,
                           const float threshold[4])
{
    MinMaxCurveIntegral integral;
    integral.Build(value, true);
    const bool blends = UsesMinCurve(value.minMaxState);
    const uint32_t count = streams.GetParticleCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t seed = streams.randomSeed[i];
        const float sign = threshold[i % 4] < ParticleRandom01(seed, kRotationDirectionRandomOffset) ? 1.0f : -1.0f;
        float hi, lo;
        integral.Evaluate(streams.agePercent[i] * kAgePercentToNormalised, hi, lo);
        const float r = blends ? ParticleRandom01(seed, kRotationRandomOffset) : 0.0f;
        // An inverse of 0 gives an infinite lifetime, as the division does.
        const float lifetime = 1.0f / streams.invStartLifetime[i];
        out[i] += sign * lifetime * (lo + (hi - lo) * r);
    }
}
} // namespace RotationOverLifetimeDetail

void RotationSigns4(const uint32_t* seeds, const float threshold[4], float sign[4])
{
    uint32_t directionSeeds[4];
    for (int k = 0; k < 4; ++k)
        directionSeeds[k] = seeds[k] + kRotationDirectionRandomOffset;
    float direction01[4];
    SimdRandom::Float01FromSeeds(directionSeeds, direction01);
    for (int k = 0; k < 4; ++k)
        sign[k] = threshold[k] < direction01[k] ? 1.0f : -1.0f;
}

RotationModule::RotationModule() : ParticleSystemModule(false)
{
    Reset();
}

RotationModule::~RotationModule() = default;

void RotationModule::Reset()
{
    enabled = false;
    separateAxes = false;
    x = MinMaxCurve();
    x.scalar = 0.0f;
    x.Rebuild();
    y = MinMaxCurve();
    y.scalar = 0.0f;
    y.Rebuild();
    curve = MinMaxCurve();
    curve.scalar = kDefaultAngularVelocity;
    curve.Rebuild();
}

void RotationModule::Update(const ParticleSystemMainState&, const ParticleSystemState&, ParticleStreams& streams,
                            const float threshold[4], uint32_t first, uint32_t end) const
{
    if (!streams.hasAngularVelocity)
        return;
    if (separateAxes && streams.has3DRotation)
    {
        RotationOverLifetimeDetail::AddAngularVelocity(x, streams, streams.angularVelocity.x, threshold, first, end);
        RotationOverLifetimeDetail::AddAngularVelocity(y, streams, streams.angularVelocity.y, threshold, first, end);
    }
    RotationOverLifetimeDetail::AddAngularVelocity(curve, streams, streams.angularVelocity.z, threshold, first, end);
}

void RotationModule::IntegrateOverAge(const ParticleSystemState&, ParticleStreams& streams,
                                      const float threshold[4]) const
{
    if (separateAxes && streams.has3DRotation)
    {
        RotationOverLifetimeDetail::AddIntegratedRotation(x, streams, streams.rotation.x, threshold);
        RotationOverLifetimeDetail::AddIntegratedRotation(y, streams, streams.rotation.y, threshold);
    }
    RotationOverLifetimeDetail::AddIntegratedRotation(curve, streams, streams.rotation.z, threshold);
}
