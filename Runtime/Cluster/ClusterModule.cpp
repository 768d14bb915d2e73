#include "Runtime/Cluster/ClusterModule.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Cluster/Bindings/ClusterBindings.h"
#include "Runtime/Cluster/ClusterInputDevices.h"
#include "Runtime/Cluster/ClusterInputManager.h"
#include "Runtime/Cluster/ClusterNodeInterface.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Startup/GlobalCallbacks.h"

#include <new>

namespace ClusterModuleDetail
{
constinit bool g_ClusterInputModuleRegistered = false;
constinit bool g_ClusterNetworkModuleRegistered = false;
constexpr int32_t kClusterInputManagerClassID = 236;
constexpr int kClusterSyncPosition = 3;
// The interface this module made and published; another published one is not ours to destroy.
constinit ClusterNodeInterface* g_MadeInterface = nullptr;

void RegisterClusterInputBindings()
{
    InstallClusterInputScriptingBindings();
}

// The devices are made once the graphics device exists, like the cluster interface they ask.
void InitializeClusterInputModule()
{
    GetEngineCallbackLists().initializedEngineGraphics.Register(&InitializeClusterInputDevices);
}

void RegisterClusterNetworkBindings()
{
    InstallClusterNetworkScriptingBindings();
}

void InitializeClusterNetworkModule()
{
    EngineCallbackLists& lists = GetEngineCallbackLists();
    lists.initializedEngineGraphics.Register(&CreateClusterInterface);
    lists.applicationQuit.Register(&ShutdownClusterInterface);
}
} // namespace ClusterModuleDetail

using namespace ClusterModuleDetail;

void RegisterClusterInputClasses(TypeRegistry& registry)
{
    RegisterClass(registry, ClassRegistration{&g_GlobalGameManagerClassRecord, &ClusterInputManager::Produce,
                                              "ClusterInputManager", "", kClusterInputManagerClassID,
                                              sizeof(ClusterInputManager), kClassRecordUnnumbered, 0, false, false,
                                              false, false, false, &g_ClusterInputManagerClassRecord, nullptr, nullptr,
                                              nullptr});
}

void ClusterSyncHook()
{
    if (ClusterInterface* cluster = GetClusterInterface())
        cluster->Sync();
}

void CreateClusterInterface()
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    if (settings == nullptr || !settings->hasClusterRendering || GetClusterInterface() != nullptr)
        return;
    void* storage = NewWithLabel(sizeof(ClusterNodeInterface), kMemClusterRenderer, 16, __FILE__, __LINE__);
    if (storage == nullptr)
        return;
    SetPlayerLoopHook(kClusterSyncPosition, &ClusterSyncHook);
    ClusterNodeInterface* cluster = new (storage) ClusterNodeInterface();
    g_MadeInterface = cluster;
    SetClusterInterface(cluster);
    cluster->InitFromCommandLine();
}

void ShutdownClusterInterface()
{
    if (ClusterInterface* cluster = GetClusterInterface())
        cluster->Shutdown();
}

void DestroyClusterInterface()
{
    ClusterNodeInterface* cluster = g_MadeInterface;
    if (cluster == nullptr)
        return;
    if (GetClusterInterface() == cluster)
        SetClusterInterface(nullptr);
    g_MadeInterface = nullptr;
    DeleteWithLabel(cluster, kMemClusterRenderer);
}

void RegisterClusterInputModule()
{
    if (g_ClusterInputModuleRegistered)
        return;
    g_ClusterInputModuleRegistered = true;
    // A registry that already numbered the classes keeps its records.
    TypeRegistry* registry = GetTypeRegistry();
    if (registry != nullptr && registry->FindByID(kClusterInputManagerClassID) == nullptr)
        RegisterClusterInputClasses(*registry);
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.moduleRegisterBindings.Register(&RegisterClusterInputBindings);
    callbacks.moduleInitialize.Register(&InitializeClusterInputModule);
    callbacks.moduleCleanup.Register(&CleanupClusterInputDevices);
}

void RegisterClusterNetworkModule()
{
    if (g_ClusterNetworkModuleRegistered)
        return;
    g_ClusterNetworkModuleRegistered = true;
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.moduleRegisterBindings.Register(&RegisterClusterNetworkBindings);
    callbacks.moduleInitialize.Register(&InitializeClusterNetworkModule);
    callbacks.moduleCleanup.Register(&DestroyClusterInterface);
}
