#include "Runtime/ParticleSystem/Modules/VelocityModule.h"

VelocityModule::VelocityModule() : ParticleSystemModule(false)
{
    Reset();
}

VelocityModule::~VelocityModule() = default;

void VelocityModule::Reset()
{
    enabled = false;
    x = MinMaxCurve();
    x.Rebuild();
    y = MinMaxCurve();
    y.Rebuild();
    z = MinMaxCurve();
    z.Rebuild();
    inWorldSpace = false;
}

void VelocityModule::ComputeBounds(Vector3f& deltaMin, Vector3f& deltaMax, const Matrix4x4f&, float) const
{
    deltaMin = Vector3f(0.0f, 0.0f, 0.0f);
    deltaMax = Vector3f(0.0f, 0.0f, 0.0f);
}
