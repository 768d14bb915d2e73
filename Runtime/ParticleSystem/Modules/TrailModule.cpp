#include "Runtime/ParticleSystem/Modules/TrailModule.h"

#include "Runtime/ParticleSystem/ParticleStreams.h"

TrailModule::TrailModule() : ParticleSystemModule(false)
{
    Reset();
}

TrailModule::~TrailModule() = default;

void TrailModule::Reset()
{
    enabled = false;
    vertexTotal = 0;
    ratio = 0.0f;
    lifetime = MinMaxCurve();
    lifetime.Rebuild();
    minVertexDistance = 0.0f;
    textureMode = 0;
    worldSpace = false;
    dieWithParticles = false;
    sizeAffectsWidth = false;
    sizeAffectsLifetime = false;
    inheritParticleColor = false;
    colorOverLifetime = MinMaxGradient();
    widthOverTrail = MinMaxCurve();
    widthOverTrail.Rebuild();
    colorOverTrail = MinMaxGradient();
}

void TrailModule::CheckConsistency()
{
    // Every change of a curve value ends with the rebuild of its fast form.
    lifetime.Rebuild();
    widthOverTrail.Rebuild();
}

void TrailModule::ComputeVertexCount(const ParticleStreams& streams)
{
    // Only particles the rings are laid out for have points.
    const uint32_t count = streams.GetParticleCount();
    const uint32_t n = streams.hasTrails ? (count < streams.trailParticles ? count : streams.trailParticles) : 0;
    uint32_t total = 0;
    for (uint32_t i = 0; i < n; ++i)
        if (streams.trailCount[i] != 0)
            total += 2 * streams.trailCount[i] + 4;
    vertexTotal = total;
}
