#include "Runtime/ParticleSystem/Modules/ColorBySpeedModule.h"

#include "Runtime/ParticleSystem/ParticleStreams.h"

#include <cmath>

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
    // An empty or reversed range (scripts store it unchecked) maps as the narrowest valid one.
    const float top = range.y >= range.x + 0.001f ? range.y : range.x + 0.001f;
    float scale = 0.0f;
    float offset = 0.0f;
    SpeedRangeToScaleOffset(range.x, top, scale, offset);
    const uint32_t n = streams.GetParticleCount();
    for (uint32_t i = 0; i < n; ++i)
    {
        const float vx = streams.velocity.x[i] + streams.animatedVelocity.x[i];
        const float vy = streams.velocity.y[i] + streams.animatedVelocity.y[i];
        const float vz = streams.velocity.z[i] + streams.animatedVelocity.z[i];
        float t = std::sqrt(vx * vx + vy * vy + vz * vz) * scale + offset;
        t = t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
        const float r = ParticleRandom01(streams.randomSeed[i], ColorBySpeedDetail::kColorBySpeedRandomOffset);
        colors[i] = MultiplyColorRounded(colors[i], gradient.Evaluate(t, r));
    }
}
