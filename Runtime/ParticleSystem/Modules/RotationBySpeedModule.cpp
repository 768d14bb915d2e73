#include "Runtime/ParticleSystem/Modules/RotationBySpeedModule.h"

RotationBySpeedModule::RotationBySpeedModule() : ParticleSystemModule(false)
{
    Reset();
}

RotationBySpeedModule::~RotationBySpeedModule() = default;

void RotationBySpeedModule::Reset()
{
    enabled = false;
    x = MinMaxCurve();
    x.Rebuild();
    y = MinMaxCurve();
    y.Rebuild();
    curve = MinMaxCurve();
    curve.Rebuild();
    separateAxes = false;
    range = Vector2f(0.0f, 1.0f);
}

void RotationBySpeedModule::CheckConsistency()
{
    // Every change of a curve value ends with the rebuild of its fast form.
    x.Rebuild();
    y.Rebuild();
    curve.Rebuild();
}
