// Writes the starting corpus of the particle system fuzzer into a folder: a prewarmed system in a
// custom simulation space with bursts, a sub-emitter and every module that needs no other subsystem
// enabled, in the native and by-name kinds with its truncations and every 32-bit word in turn set to
// a huge and to a negative count; the same with the largest stored maximum and rates of 1e9; and the
// system as it is made.
// Usage: particle-system-fuzz-seeds <folder>

#include "Runtime/ParticleSystem/Modules/ClampVelocityModule.h"
#include "Runtime/ParticleSystem/Modules/ColorBySpeedModule.h"
#include "Runtime/ParticleSystem/Modules/ColorModule.h"
#include "Runtime/ParticleSystem/Modules/ForceModule.h"
#include "Runtime/ParticleSystem/Modules/InitialModule.h"
#include "Runtime/ParticleSystem/Modules/InheritVelocityModule.h"
#include "Runtime/ParticleSystem/Modules/NoiseModule.h"
#include "Runtime/ParticleSystem/Modules/RotationBySpeedModule.h"
#include "Runtime/ParticleSystem/Modules/RotationModule.h"
#include "Runtime/ParticleSystem/Modules/SizeBySpeedModule.h"
#include "Runtime/ParticleSystem/Modules/SizeModule.h"
#include "Runtime/ParticleSystem/SubModule.h"
#include "Runtime/ParticleSystem/Modules/TrailModule.h"
#include "Runtime/ParticleSystem/Modules/UVModule.h"
#include "Runtime/ParticleSystem/Modules/VelocityModule.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/Fuzz/FuzzSeedFiles.h"
#include "Tools/Fuzz/ObjectFuzzTarget.h"

namespace
{
void ParticleSeedFill(ParticleSystem& system)
{
    ParticleSystemModule* modules[] = {system.sizeModule, system.rotationModule, system.colorModule,
                                       system.uvModule, system.velocityModule, system.inheritVelocityModule,
                                       system.forceModule, system.clampVelocityModule, system.noiseModule,
                                       system.sizeBySpeedModule, system.rotationBySpeedModule,
                                       system.colorBySpeedModule, system.trailModule};
    for (ParticleSystemModule* module : modules)
        module->enabled = true;
    system.GetMainState().lengthInSec = 2.5f;
    system.clampVelocityModule->dampen = 0.5f;
    system.trailModule->ratio = 0.25f;
    system.colorModule->gradient.maxColor = ColorRGBA32(1, 2, 3, 4);
    system.GetMainState().randomSeed = 99;
    system.GetMainState().moveWithTransform = kSimulationSpaceCustom;
    system.GetMainState().prewarm = true;
    system.emissionModule.data.m_BurstCount = 2;
    system.emissionModule.data.cnt[0] = 12;
    system.emissionModule.data.cntmax[0] = 40;
    system.emissionModule.data.cnt[1] = 3;
    system.emissionModule.data.cntmax[1] = 5;
    system.subModule->enabled = true;
    system.subModule->subEmitters.clear();
    system.subModule->subEmitters.push_back(SubEmitterData{{77}, 2, 5});
}

// The stored maximum and rate of the file that once ran the player out of memory, far past the
// bounds a read holds them to.
void ParticleSeedPastTheBounds(ParticleSystem& system)
{
    ParticleSeedFill(system);
    system.initialModule->maxNumParticles = 2147483647;
    system.emissionModule.data.rateOverTime.SetScalar(1e9f);
    system.emissionModule.data.rateOverDistance.SetScalar(1e9f);
}

std::vector<uint8_t> ParticleSeedStream(void (*fill)(ParticleSystem&))
{
    ParticleSystem* system = ObjectFuzz::NewObject<ParticleSystem>(g_ParticleSystemClassRecord);
    if (fill != nullptr)
        fill(*system);
    const std::vector<uint8_t> stream = FuzzSeedFiles::StreamOf(*system);
    DestroyObjectNow(system);
    return stream;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: particle-system-fuzz-seeds <folder>\n");
        return 2;
    }
    ObjectFuzz::StartUp(RegisterParticleSystemClasses, &Transform::InstallClassHooks);
    const std::string folder = argv[1];
    const std::vector<uint8_t> made = ParticleSeedStream(nullptr);
    const std::vector<uint8_t> pastTheBounds = ParticleSeedStream(ParticleSeedPastTheBounds);
    bool ok = FuzzSeedFiles::Write("particle-system-fuzz-seeds", folder, "past-the-bounds", 0, pastTheBounds);
    ok = FuzzSeedFiles::Write("particle-system-fuzz-seeds", folder, "past-the-bounds-by-name", 2, pastTheBounds) && ok;
    return FuzzSeedFiles::WriteObjectSeeds("particle-system-fuzz-seeds", folder, made, ParticleSeedStream(ParticleSeedFill)) && ok
               ? 0
               : 1;
}
