#include "Runtime/ParticleSystem/Modules/ColorBySpeedModule.h"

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
