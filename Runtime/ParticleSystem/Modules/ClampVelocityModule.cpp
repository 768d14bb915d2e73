#include "Runtime/ParticleSystem/Modules/ClampVelocityModule.h"

ClampVelocityModule::ClampVelocityModule() : ParticleSystemModule(false)
{
    Reset();
}

ClampVelocityModule::~ClampVelocityModule() = default;

void ClampVelocityModule::Reset()
{
    enabled = false;
    inWorldSpace = false;
    separateAxis = false;
    dampen = 1.0f;
}

void ClampVelocityModule::CheckConsistency()
{
    if (dampen < 0.0f)
        dampen = 0.0f;
    else if (dampen > 1.0f)
        dampen = 1.0f;
    for (MinMaxCurve* limit : {&x, &y, &z, &magnitude})
    {
        limit->scalar = limit->scalar > 0.0f ? limit->scalar : 0.0f;
        limit->Rebuild();
    }
}
