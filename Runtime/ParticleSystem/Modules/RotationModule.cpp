#include "Runtime/ParticleSystem/Modules/RotationModule.h"

RotationModule::RotationModule() : ParticleSystemModule(false)
{
    Reset();
}

RotationModule::~RotationModule() = default;

void RotationModule::Reset()
{
    enabled = false;
    x = MinMaxCurve();
    x.Rebuild();
    y = MinMaxCurve();
    y.Rebuild();
    curve = MinMaxCurve();
    curve.Rebuild();
    separateAxes = false;
}
