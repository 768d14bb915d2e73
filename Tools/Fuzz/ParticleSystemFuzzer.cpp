// libFuzzer target of the particle system's read kinds: particle systems come from scenes and
// prefabs, and a damaged one must read as a corrupted file, never crash, allocate what its counts
// claim without the bytes behind them, or keep curves, bursts, gradients and sub-emitter lists the
// simulation would index past. The first byte picks the kind (native, opposite byte order, or by
// name against the class's own tree in either order); the rest is the component's stream. What was
// read is checked, simulated for a second in two steps and restarted.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/ParticleSystem/Modules/InitialModule.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/Fuzz/ObjectFuzzTarget.h"

#include <algorithm>

namespace
{
TypeTree* g_ParticleSystemFuzzTree = nullptr;

// A stored particle limit may ask for millions of particles, which is the game's to ask: the
// simulation here keeps to a few.
constexpr int32_t kFuzzParticleLimit = 256;
// Simulate's flag that restarts the system first.
constexpr uint32_t kFuzzSimulateRestart = 2;

void ParticleSystemFuzzQuery(ParticleSystem& system)
{
    system.CheckConsistency();
    system.AfterLoad(kAfterLoadChangedInPlace);
    system.initialModule->maxNumParticles = std::min(system.initialModule->maxNumParticles, kFuzzParticleLimit);
    (void)system.CanSimulateProcedurally();
    (void)system.EstimateParticleCapacity();
    system.Simulate(0.25f, 0);
    system.Simulate(0.75f, 0);
    system.UpdateBounds();
    (void)system.GetWorldAABB();
    system.Simulate(0.5f, kFuzzSimulateRestart);
    system.Clear();
    system.RemoveFromUpdater();
}

void InitializeParticleFuzzClasses()
{
    GameObject::InitializeClass();
    MessageTable& messages = GetMessageTable();
    messages.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
    ParticleSystemRenderer::InitializeClass();
    ParticleSystem::InitializeClass();
    messages.ResolveHandlers();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ObjectFuzz::StartUp(RegisterParticleSystemClasses, &Transform::InstallClassHooks);
    InitializeParticleFuzzClasses();
    g_ParticleSystemFuzzTree = ObjectFuzz::GenerateTypeTree<ParticleSystem>(g_ParticleSystemClassRecord);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return ObjectFuzz::ReadAndQuery<ParticleSystem>(g_ParticleSystemClassRecord, *g_ParticleSystemFuzzTree, data, size,
                                                    ParticleSystemFuzzQuery);
}
