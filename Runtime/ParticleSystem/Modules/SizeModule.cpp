#include "Runtime/ParticleSystem/Modules/SizeModule.h"

SizeModule::SizeModule() : ParticleSystemModule(false)
{
    Reset();
}

SizeModule::~SizeModule() = default;

void SizeModule::Reset()
{
    enabled = false;
    curve = MinMaxCurve();
    curve.Rebuild();
    y = MinMaxCurve();
    y.Rebuild();
    z = MinMaxCurve();
    z.Rebuild();
    separateAxes = false;
}
