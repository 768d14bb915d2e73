#include "Runtime/ParticleSystem/Modules/ColorBySpeedModule.h"

#include "Runtime/ParticleSystem/Modules/ParticleColorTint.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"

namespace ColorBySpeedDetail
{
struct SpeedInputs
{
    const ParticleStreams& s;
    float scale;
    float offset;

    void Times(uint32_t first, float t[4]) const
    {
        for (uint32_t k = 0; k < 4; ++k)
        {
            const uint32_t p = first + k;
            t[k] = SpeedFraction(s.velocity.x[p] + s.animatedVelocity.x[p], s.velocity.y[p] + s.animatedVelocity.y[p],
                                 s.velocity.z[p] + s.animatedVelocity.z[p], scale, offset);
        }
    }
    void Randoms(uint32_t first, float r[4]) const
    {
        uint32_t seeds[4];
        for (uint32_t k = 0; k < 4; ++k)
            seeds[k] = s.randomSeed[first + k] + ColorBySpeedModule::kRandomOffset;
        SimdRandom::Float01FromSeeds(seeds, r);
    }
};
} // namespace ColorBySpeedDetail

ColorBySpeedModule::ColorBySpeedModule() : ParticleSystemModule(false)
{
    Reset();
}

ColorBySpeedModule::~ColorBySpeedModule() = default;

void ColorBySpeedModule::Reset()
{
    enabled = false;
    range = Vector2f(0.0f, 1.0f);
    gradient.minMaxState = kMinMaxGradientGradient;
}

void ColorBySpeedModule::CheckConsistency()
{
    const float top = range.y - 0.001f;
    range.x = range.x < top ? range.x : top;
}

void ColorBySpeedModule::Update(const ParticleStreams& streams, uint32_t* colors) const
{
    ColorBySpeedDetail::SpeedInputs inputs{streams, 0.0f, 0.0f};
    ColorBySpeedScaleOffset(range, inputs.scale, inputs.offset);
    particle_tint::TintColors(gradient, streams.GetParticleCount(), colors, inputs);
}

void ColorBySpeedModule::ScaleParticleColor(const ParticleSystemParticle& particle, ColorRGBA32& color) const
{
    float scale, offset;
    ColorBySpeedScaleOffset(range, scale, offset);
    const float t = SpeedFraction(particle.velocity[0] + particle.animatedVelocity[0],
                                  particle.velocity[1] + particle.animatedVelocity[1],
                                  particle.velocity[2] + particle.animatedVelocity[2], scale, offset);
    const float r = ParticleRandom01(particle.randomSeed, kRandomOffset);
    color = particle_tint::MultiplyTruncated(color, particle_tint::EvaluateDirect(gradient, t, r));
}
