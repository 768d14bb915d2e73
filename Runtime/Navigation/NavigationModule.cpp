#include "Runtime/Navigation/NavigationModule.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Navigation/Components/NavMeshAgent.h"
#include "Runtime/Navigation/Components/NavMeshObstacle.h"
#include "Runtime/Navigation/Components/OffMeshLink.h"
#include "Runtime/Navigation/Settings/NavMeshProjectSettings.h"
#include "Runtime/Navigation/Settings/NavMeshSettings.h"
#include "Runtime/Startup/GlobalCallbacks.h"

// Generated from Bindings/Navigation.bindings: hands area 71 to the scripting bridge.
void InstallNavigationScriptingBindings();

namespace NavigationModuleDetail
{
constinit bool g_NavigationModuleRegistered = false;
} // namespace NavigationModuleDetail

using namespace NavigationModuleDetail;

void RegisterNavigationClasses(TypeRegistry& registry)
{
    RegisterClass(registry, ClassRegistration{&g_GlobalGameManagerClassRecord, &NavMeshProjectSettings::Produce,
                                              "NavMeshProjectSettings", "", 126, sizeof(NavMeshProjectSettings),
                                              kClassRecordUnnumbered, 0, false, false, false, false, false,
                                              &g_NavMeshProjectSettingsClassRecord, nullptr, nullptr, nullptr});
    // The stored object size stays the one the data was made with; the factory allocates the
    // class as it is. NavMeshData (238) is one of the engine's core classes.
    RegisterClass(registry, ClassRegistration{&g_BehaviourClassRecord, &NavMeshAgent::Produce, "NavMeshAgent", "", 195,
                                              NavMeshAgent::kStoredObjectSize, kClassRecordUnnumbered, 0, false, false,
                                              false, false, false, &g_NavMeshAgentClassRecord,
                                              &NavMeshAgent::InitializeClass, nullptr, nullptr});
    RegisterClass(registry, ClassRegistration{&g_LevelGameManagerClassRecord, &NavMeshSettings::Produce, "NavMeshSettings",
                                              "", 196, sizeof(NavMeshSettings), kClassRecordUnnumbered, 0, false, false,
                                              false, false, false, &g_NavMeshSettingsClassRecord,
                                              &NavMeshSettings::InitializeClass, nullptr, &NavMeshSettings::CleanupClass});
    RegisterClass(registry, ClassRegistration{&g_BehaviourClassRecord, &OffMeshLink::Produce, "OffMeshLink", "", 191,
                                              OffMeshLink::kStoredObjectSize, kClassRecordUnnumbered, 0, false, false,
                                              false, false, false, &g_OffMeshLinkClassRecord, nullptr, nullptr, nullptr});
    RegisterClass(registry, ClassRegistration{&g_BehaviourClassRecord, &NavMeshObstacle::Produce, "NavMeshObstacle", "",
                                              208, NavMeshObstacle::kStoredObjectSize, kClassRecordUnnumbered, 0, false,
                                              false, false, false, false, &g_NavMeshObstacleClassRecord,
                                              &NavMeshObstacle::InitializeClass, nullptr, nullptr});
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

// The runtime comes and goes with the scene settings' class.
void InitializeNavigationModule()
{
}

void CleanupNavigationModule()
{
}

void RegisterNavigationBindings()
{
    InstallNavigationScriptingBindings();
}
