#include "Runtime/ParticleSystem/Modules/ColorModule.h"

#include "Runtime/ParticleSystem/ParticleStreams.h"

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

void ColorModule::Update(const ParticleStreams& streams, uint32_t* colors) const
{
    const uint32_t n = streams.GetParticleCount();
    for (uint32_t group = 0; group < n; group += 4)
    {
        const uint32_t lanes = n - group < 4 ? n - group : 4;
        float t[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        float r[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (uint32_t k = 0; k < lanes; ++k)
        {
            t[k] = streams.agePercent[group + k] * 0.01f;
            r[k] = ParticleRandom01(streams.randomSeed[group + k], kRandomOffset);
        }
        ColorRGBA32 tint[4];
        gradient.Evaluate4(t, r, tint);
        for (uint32_t k = 0; k < lanes; ++k)
            colors[group + k] = MultiplyColorRounded(colors[group + k], tint[k]);
    }
}
