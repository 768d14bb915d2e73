#include "Runtime/ParticleSystem/Bindings/ParticleSystemModuleRegistration.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/ParticleSystem/Geometry/ParticleGeometryJobs.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Startup/GlobalCallbacks.h"

void InstallParticleSystemScriptingBindings();

namespace
{
class ParticleSystemInterface final : public ParticleRenderInterface
{
public:
    void SyncJobs(bool waitForGeometry) override { SyncParticleSystemJobs(waitForGeometry); }
};

ParticleSystemInterface* g_Interface = nullptr;
bool g_ParticleModuleRegistered = false;

// Area 66, registered at once: the engine's own areas are in by the time modules register theirs.
void RegisterParticleSystemBindings()
{
    InstallParticleSystemScriptingBindings();
}

void CreateParticleSystemInterface()
{
    if (g_Interface == nullptr)
        g_Interface = ZANTH_NEW(ParticleSystemInterface, kMemParticles)();
    SetParticleRenderInterface(g_Interface);
}

void DestroyParticleSystemInterface()
{
    SetParticleRenderInterface(nullptr);
    ZANTH_DELETE(g_Interface, kMemParticles);
    g_Interface = nullptr;
}
} // namespace

void RegisterParticleSystemModule()
{
    if (g_ParticleModuleRegistered)
        return;
    g_ParticleModuleRegistered = true;
    SetParticleGeometryScheduler(&ScheduleParticleGeometryJobs);
    // A registry that already numbered the classes keeps its records.
    TypeRegistry* registry = GetTypeRegistry();
    if (registry != nullptr && registry->FindByID(ParticleSystem::kClassID) == nullptr)
        RegisterParticleSystemClasses(*registry);
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.moduleRegisterBindings.Register(&RegisterParticleSystemBindings);
    callbacks.moduleInitialize.Register(&CreateParticleSystemInterface);
    callbacks.moduleCleanup.Register(&DestroyParticleSystemInterface);
}
