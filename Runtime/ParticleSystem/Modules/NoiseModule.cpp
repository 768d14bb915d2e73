#include "Runtime/ParticleSystem/Modules/NoiseModule.h"

NoiseModule::NoiseModule() : ParticleSystemModule(false)
{
    scrollOffset = 0.0f;
    Reset();
}

NoiseModule::~NoiseModule() = default;

void NoiseModule::Reset()
{
    enabled = false;
    strength = MinMaxCurve();
    strength.Rebuild();
    strengthY = MinMaxCurve();
    strengthY.Rebuild();
    strengthZ = MinMaxCurve();
    strengthZ.Rebuild();
    separateAxes = false;
    frequency = 0.0f;
    damping = false;
    octaves = 0;
    octaveMultiplier = 0.0f;
    octaveScale = 0.0f;
    quality = 0;
    scrollSpeed = MinMaxCurve();
    scrollSpeed.Rebuild();
    remap = MinMaxCurve();
    remap.Rebuild();
    remapY = MinMaxCurve();
    remapY.Rebuild();
    remapZ = MinMaxCurve();
    remapZ.Rebuild();
    remapEnabled = false;
}

void NoiseModule::CheckConsistency()
{
    // Every change of a curve value ends with the rebuild of its fast form.
    strength.Rebuild();
    strengthY.Rebuild();
    strengthZ.Rebuild();
    scrollSpeed.Rebuild();
    remap.Rebuild();
    remapY.Rebuild();
    remapZ.Rebuild();
}

void NoiseModule::ResetScrollOffset()
{
    scrollOffset = 0.0f;
}
