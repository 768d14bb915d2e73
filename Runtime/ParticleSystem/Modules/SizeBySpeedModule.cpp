#include "Runtime/ParticleSystem/Modules/SizeBySpeedModule.h"

SizeBySpeedModule::SizeBySpeedModule() : ParticleSystemModule(false)
{
    Reset();
}

SizeBySpeedModule::~SizeBySpeedModule() = default;

void SizeBySpeedModule::Reset()
{
    enabled = false;
    curve = MinMaxCurve();
    curve.Rebuild();
    y = MinMaxCurve();
    y.Rebuild();
    z = MinMaxCurve();
    z.Rebuild();
    range = Vector2f(0.0f, 1.0f);
    separateAxes = false;
}

void SizeBySpeedModule::CheckConsistency()
{
    // Every change of a curve value ends with the rebuild of its fast form.
    curve.Rebuild();
    y.Rebuild();
    z.Rebuild();
}
