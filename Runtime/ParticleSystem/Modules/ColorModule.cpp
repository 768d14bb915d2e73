#include "Runtime/ParticleSystem/Modules/ColorModule.h"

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
