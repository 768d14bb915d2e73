#include "Runtime/Physics/Bindings/PhysicsModuleRegistration.h"

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PhysicsModuleInterface.h"
#include "Runtime/Physics/PhysicsSimulation.h"
#include "Runtime/Startup/GlobalCallbacks.h"

// Generated from the module's binding manifest.
void InstallPhysicsScriptingBindings();

namespace
{
constinit bool g_PhysicsModuleRegistered = false;
} // namespace

void RegisterPhysicsModuleClasses()
{
    if (g_PhysicsModuleRegistered)
        return;
    g_PhysicsModuleRegistered = true;
    // A registry that already numbered the classes keeps its records.
    TypeRegistry* registry = GetTypeRegistry();
    if (registry != nullptr && registry->FindByID(55) == nullptr)
        RegisterPhysicsClasses(*registry);
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.moduleRegisterBindings.Register(&RegisterPhysicsBindings);
    callbacks.moduleInitialize.Register(&InstallPhysicsLoopHooks);
    callbacks.moduleInitialize.Register(&CreatePhysicsModuleInterface);
    callbacks.moduleCleanup.Register(&RemovePhysicsLoopHooks);
    callbacks.moduleCleanup.Register(&DestroyPhysicsModuleInterface);
}

void RegisterPhysicsBindings()
{
    InstallPhysicsScriptingBindings();
}
