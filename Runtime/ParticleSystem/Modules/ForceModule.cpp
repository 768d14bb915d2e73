#include "Runtime/ParticleSystem/Modules/ForceModule.h"

ForceModule::ForceModule() : ParticleSystemModule(false)
{
    SeedIdenticalLanes(random, 0);
    Reset();
}

ForceModule::~ForceModule() = default;

void ForceModule::Reset()
{
    enabled = false;
    x = MinMaxCurve();
    x.Rebuild();
    y = MinMaxCurve();
    y.Rebuild();
    z = MinMaxCurve();
    z.Rebuild();
    inWorldSpace = false;
    randomizePerFrame = false;
}

void ForceModule::AfterLoad(ParticleSystem&, ParticleSystemMainState&) {}

void ForceModule::ComputeBounds(Vector3f& deltaMin, Vector3f& deltaMax, const Matrix4x4f&, float) const
{
    deltaMin = Vector3f(0.0f, 0.0f, 0.0f);
    deltaMax = Vector3f(0.0f, 0.0f, 0.0f);
}
