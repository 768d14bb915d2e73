#include "Runtime/ParticleSystem/Modules/ColorBySpeedModule.h"

#include "Runtime/ParticleSystem/ParticleStreams.h"

ColorBySpeedModule::ColorBySpeedModule() : ParticleSystemModule(false)
{
    Reset();
}

ColorBySpeedModule::~ColorBySpeedModule() = default;

void ColorBySpeedModule::Reset()
{
    enabled = false;
    gradient = MinMaxGradient();
    range = Vector2f(0.0f, 1.0f);
}

void ColorBySpeedModule::CheckConsistency()
{
    // Nothing to repair until the module's own rules land.
}

namespace ColorBySpeedDetail
{
constexpr uint32_t kColorBySpeedRandomOffset = 0x40EB95E4u;
} // namespace ColorBySpeedDetail

void ColorBySpeedModule::Update(const ParticleStreams& streams, uint32_t* colors) const
{
    float scale = 0.0f;
    float offset = 0.0f;
    StoredSpeedRangeToScaleOffset(range, scale, offset);
    const uint32_t n = streams.GetParticleCount();
    for (uint32_t i = 0; i < n; ++i)
    {
        const float t = SpeedFraction(streams.velocity.x[i] + streams.animatedVelocity.x[i],
                                      streams.velocity.y[i] + streams.animatedVelocity.y[i],
                                      streams.velocity.z[i] + streams.animatedVelocity.z[i], scale, offset);
        const float r = ParticleRandom01(streams.randomSeed[i], ColorBySpeedDetail::kColorBySpeedRandomOffset);
        colors[i] = MultiplyColorRounded(colors[i], gradient.Evaluate(t, r));
    }
}
