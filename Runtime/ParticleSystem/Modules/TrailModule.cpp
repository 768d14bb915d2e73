#include "Runtime/ParticleSystem/Modules/TrailModule.h"

TrailModule::TrailModule() : ParticleSystemModule(false)
{
    Reset();
}

TrailModule::~TrailModule() = default;

void TrailModule::Reset()
{
    enabled = false;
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
