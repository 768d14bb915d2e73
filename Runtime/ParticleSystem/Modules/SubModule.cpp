#include "Runtime/ParticleSystem/Modules/SubModule.h"

SubModule::SubModule() : ParticleSystemModule(false)
{
    subEmitters.set_memory_label(kMemParticles);
    Reset();
}

SubModule::~SubModule() = default;

void SubModule::Reset()
{
    enabled = false;
    subEmitters.clear();
}
