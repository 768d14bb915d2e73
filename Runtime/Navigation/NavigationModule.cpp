#include "Runtime/Navigation/NavigationModule.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Navigation/Components/NavMeshAgent.h"
#include "Runtime/Navigation/NavigationRuntime.h"
#include "Runtime/Startup/GlobalCallbacks.h"

namespace NavigationModuleDetail
{
constinit bool g_NavigationModuleRegistered = false;
} // namespace NavigationModuleDetail

using namespace NavigationModuleDetail;

void RegisterNavigationClasses(TypeRegistry& registry)
{
    // The stored object size stays the one the data was made with; the factory allocates the
    // class as it is.
    RegisterClass(registry, ClassRegistration{&g_BehaviourClassRecord, &NavMeshAgent::Produce, "NavMeshAgent", "", 195,
                                              NavMeshAgent::kStoredObjectSize, kClassRecordUnnumbered, 0, false, false,
                                              false, false, false, &g_NavMeshAgentClassRecord,
                                              &NavMeshAgent::InitializeClass, nullptr, nullptr});
}

void RegisterNavigationModule()
{
    if (g_NavigationModuleRegistered)
        return;
    g_NavigationModuleRegistered = true;
    // A registry that already numbered the classes keeps its records.
    TypeRegistry* registry = GetTypeRegistry();
    if (registry != nullptr && registry->FindByID(195) == nullptr)
        RegisterNavigationClasses(*registry);
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.moduleRegisterBindings.Register(&RegisterNavigationBindings);
    callbacks.moduleInitialize.Register(&InitializeNavigationModule);
    callbacks.moduleCleanup.Register(&CleanupNavigationModule);
}

void InitializeNavigationModule()
{
    CreateNavigationRuntime();
}

void CleanupNavigationModule()
{
    DestroyNavigationRuntime();
}

void RegisterNavigationBindings()
{
}
