#include "Runtime/ParticleSystem/Modules/LightsModule.h"

LightsModule::LightsModule() : ParticleSystemModule(false)
{
    random.SetSeed(0);
    Reset();
}

LightsModule::~LightsModule() = default;

void LightsModule::Reset()
{
    enabled = false;
    ratio = 0.0f;
    light.instanceID = 0;
    randomDistribution = false;
    color = false;
    range = false;
    intensity = false;
    rangeCurve = MinMaxCurve();
    rangeCurve.Rebuild();
    intensityCurve = MinMaxCurve();
    intensityCurve.Rebuild();
    maxLights = 0;
}

void LightsModule::CheckConsistency()
{
    // Every change of a curve value ends with the rebuild of its fast form.
    rangeCurve.Rebuild();
    intensityCurve.Rebuild();
}

void LightsModule::AfterLoad(ParticleSystem&, ParticleSystemMainState&) {}

void LightsModule::PrepareForDestruction() {}

void LightsModule::ReturnLightsToPool() {}

void LightsModule::GatherVisibleLights(const LightCullingDepthContext*, CameraCullData*, ActiveLights*, int32_t*, int32_t) {}
