#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Occlusion/OcclusionCullingSettings.h"
#include "Runtime/Camera/Occlusion/UmbraCullingBackend.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Startup/GlobalCallbacks.h"

namespace
{
UmbraCullingBackend* g_Backend = nullptr;
bool g_Registered = false;

// The module has no scripting bindings of its own; its entry keeps the binding list in step with
// the other modules'.
void RegisterOcclusionBindings() {}

void CreateOcclusionBackend()
{
    if (g_Backend == nullptr)
        g_Backend = ZANTH_NEW(UmbraCullingBackend, kMemCulling)();
    SetOcclusionInterface(g_Backend);
    InstallOcclusionSceneSources();
}

void DestroyOcclusionBackend()
{
    UninstallOcclusionSceneSources();
    SetOcclusionInterface(nullptr);
    ZANTH_DELETE(g_Backend, kMemCulling);
    g_Backend = nullptr;
}
}

void RegisterOcclusionModule()
{
    if (g_Registered)
        return;
    g_Registered = true;
    // A registry that already numbered the class keeps its record.
    TypeRegistry* registry = GetTypeRegistry();
    if (registry != nullptr && registry->FindByID(29) == nullptr)
        RegisterOcclusionCullingSettingsClass(*registry);
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.moduleRegisterBindings.Register(&RegisterOcclusionBindings);
    callbacks.moduleInitialize.Register(&CreateOcclusionBackend);
    callbacks.moduleCleanup.Register(&DestroyOcclusionBackend);
}
