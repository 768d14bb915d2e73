#include "Runtime/ParticleSystem/Modules/ExternalForcesModule.h"

ExternalForcesModule::ExternalForcesModule() : ParticleSystemModule(false)
{
    Reset();
}

ExternalForcesModule::~ExternalForcesModule() = default;

void ExternalForcesModule::Reset()
{
    enabled = false;
    multiplier = 0.0f;
}
