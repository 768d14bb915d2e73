#include "Runtime/Physics/PhysicsModule.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Startup/GlobalCallbacks.h"

// Generated from the module's binding manifest.
void InstallPhysicsScriptingBindings();

namespace
{
constinit bool g_PhysicsModuleRegistered = false;
} // namespace

void RegisterPhysicsClasses(TypeRegistry& registry)
{
    RegisterClass(registry, ClassRegistration{&g_GlobalGameManagerClassRecord, &ObjectFactory<PhysicsManager>,
                                              "PhysicsManager", "", 55, sizeof(PhysicsManager), kClassRecordUnnumbered,
                                              0, false, false, false, false, false, &g_PhysicsManagerClassRecord,
                                              &PhysicsManager::InitializeClass, nullptr, &PhysicsManager::CleanupClass});
}

void RegisterPhysicsModuleClasses()
{
    if (g_PhysicsModuleRegistered)
        return;
    g_PhysicsModuleRegistered = true;
    // A registry that already numbered the classes keeps its records.
    TypeRegistry* registry = GetTypeRegistry();
    if (registry != nullptr && registry->FindByID(55) == nullptr)
        RegisterPhysicsClasses(*registry);
    GetGlobalCallbacks().moduleRegisterBindings.Register(&RegisterPhysicsBindings);
}

void RegisterPhysicsBindings()
{
    InstallPhysicsScriptingBindings();
}
