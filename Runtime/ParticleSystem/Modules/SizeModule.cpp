#include "Runtime/ParticleSystem/Modules/SizeModule.h"

#include "Runtime/ParticleSystem/Core/ParticleStreams.h"

namespace SizeOverLifetimeDetail
{
constexpr float kSizeAgeToNormalised = 0.01f;
} // namespace SizeOverLifetimeDetail

using namespace SizeOverLifetimeDetail;

void ResetSizeCurve(MinMaxCurve& value)
{
    value = MinMaxCurve();
    value.minMaxState = kMinMaxStateCurve;
    value.Rebuild();
}

float SizeMultiplier(const MinMaxCurve& curve, float t, float r, MinMaxCurveCaches& caches)
{
    const float m = curve.minMaxState == kMinMaxStateScalar ? curve.scalar : curve.Evaluate(t, r, caches);
    return m > 0.0f ? m : 0.0f;
}

void SelectSizeAxes(const MinMaxCurve& curve, const MinMaxCurve& y, const MinMaxCurve& z, bool separateAxes,
                    const MinMaxCurve* axes[3])
{
    axes[0] = &curve;
    axes[1] = separateAxes ? &y : &curve;
    axes[2] = separateAxes ? &z : &curve;
}

void ScaleSizeGroup(const MinMaxCurve* const axes[3], int axisCount, const ParticleStreams& streams, uint32_t first,
                    uint32_t randomOffset, const float t[4], float* const sizes[3], MinMaxCurveCaches caches[3])
{
    // One draw serves every axis, and only the blended forms need it.
    float r[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool blends = false;
    for (int a = 0; a < axisCount; ++a)
        blends |= UsesMinCurve(axes[a]->minMaxState);
    if (blends)
    {
        uint32_t seeds[4];
        for (uint32_t k = 0; k < 4; ++k)
            seeds[k] = streams.randomSeed[first + k] + randomOffset;
        SimdRandom::Float01FromSeeds(seeds, r);
    }
    for (int a = 0; a < axisCount; ++a)
    {
        const MinMaxCurve& curve = *axes[a];
        float* group = sizes[a] + first;
        if (curve.minMaxState == kMinMaxStateScalar)
        {
            const float m = curve.scalar > 0.0f ? curve.scalar : 0.0f;
            for (int k = 0; k < 4; ++k)
                group[k] *= m;
            continue;
        }
        float m[4];
        curve.Evaluate4(t, r, m, caches[a]);
        for (int k = 0; k < 4; ++k)
            group[k] *= m[k] > 0.0f ? m[k] : 0.0f;
    }
}

void ScaleOneParticleSize(const MinMaxCurve* const axes[3], bool threeAxes, float t, float r, float* size)
{
    MinMaxCurveCaches caches[3];
    for (int a = 0; a < (threeAxes ? 3 : 1); ++a)
        size[a] *= SizeMultiplier(*axes[a], t, r, caches[a]);
}

SizeModule::SizeModule() : ParticleSystemModule(false)
{
    Reset();
}

SizeModule::~SizeModule() = default;

void SizeModule::Reset()
{
    enabled = false;
    separateAxes = false;
    ResetSizeCurve(curve);
    ResetSizeCurve(y);
    ResetSizeCurve(z);
}

void SizeModule::Update(const ParticleStreams& streams, float* sizeX, float* sizeY, float* sizeZ) const
{
    const uint32_t n = streams.GetParticleCount();
    float* const sizes[3] = {sizeX, sizeY, sizeZ};
    const int axisCount = streams.has3DSize && sizeY != nullptr && sizeZ != nullptr ? 3 : 1;
    const MinMaxCurve* axes[3];
    SelectSizeAxes(curve, y, z, separateAxes, axes);
    MinMaxCurveCaches caches[3];
    for (uint32_t i = 0; i < n; i += 4)
    {
        float t[4];
        for (uint32_t k = 0; k < 4; ++k)
            t[k] = streams.agePercent[i + k] * kSizeAgeToNormalised;
        ScaleSizeGroup(axes, axisCount, streams, i, kSizeRandomOffset, t, sizes, caches);
    }
}

void SizeModule::ScaleParticleSize(const ParticleSystemParticle& particle, bool threeAxes, float* size) const
{
    const float life = particle.startLifetime;
    const float t = life != 0.0f ? (life - particle.remainingLifetime) / life : 0.0f;
    const MinMaxCurve* axes[3];
    SelectSizeAxes(curve, y, z, separateAxes, axes);
    ScaleOneParticleSize(axes, threeAxes, t, ParticleRandom01(particle.randomSeed, kSizeRandomOffset), size);
}
