#pragma once
// How many light records a particle system's lights module has in use, for tests of the records'
// reuse across frames.

#include "Runtime/ParticleSystem/Modules/LightsModule.h"

#include <cstdint>

inline uint32_t CountActiveParticleLights(const LightsModule& module)
{
    const ParticleLightLink& head = module.GetActiveLights();
    uint32_t count = 0;
    for (const ParticleLightLink* link = head.next; link != &head; link = link->next)
        ++count;
    return count;
}
