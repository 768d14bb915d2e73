#include "Runtime/ParticleSystem/Modules/ColorModule.h"

#include "Runtime/ParticleSystem/Modules/ParticleColorTint.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"

ColorModule::ColorModule() : ParticleSystemModule(false)
{
    Reset();
}

ColorModule::~ColorModule() = default;

void ColorModule::Reset()
{
    enabled = false;
    gradient = MinMaxGradient();
    gradient.minMaxState = kMinMaxGradientGradient;
}

namespace ColorDetail
{
struct AgeInputs
{
    const float* age;
    const uint32_t* seed;

    void Times(uint32_t first, float t[4]) const
    {
        for (uint32_t k = 0; k < 4; ++k)
            t[k] = age[first + k] * 0.01f;
    }
    void Randoms(uint32_t first, float r[4]) const
    {
        uint32_t seeds[4];
        for (uint32_t k = 0; k < 4; ++k)
            seeds[k] = seed[first + k] + ColorModule::kRandomOffset;
        SimdRandom::Float01FromSeeds(seeds, r);
    }
};
} // namespace ColorDetail

void ColorModule::Update(const ParticleStreams& streams, uint32_t* colors) const
{
    const ColorDetail::AgeInputs inputs{streams.agePercent.data, streams.randomSeed.data};
    particle_tint::TintColors(gradient, streams.GetParticleCount(), colors, inputs);
}

void ColorModule::UpdateParticle(const ParticleSystemParticle& particle, ColorRGBA32& color) const
{
    const float t = particle.startLifetime != 0.0f
                        ? (particle.startLifetime - particle.remainingLifetime) / particle.startLifetime
                        : 0.0f;
    const float r = ParticleRandom01(particle.randomSeed, kRandomOffset);
    color = particle_tint::MultiplyTruncated(color, particle_tint::EvaluateDirect(gradient, t, r));
}
