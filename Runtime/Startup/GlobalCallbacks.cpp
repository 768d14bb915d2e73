#include "Runtime/Startup/GlobalCallbacks.h"

#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Startup/StaticObjectHolder.h"

namespace
{
// No init: the object is created on first use; the cleanup frees it at the very end.
constinit StaticObjectHolder g_GlobalCallbacksHolder = {nullptr, kMemManager, 16, "", ""};
RuntimeInitCleanupRegistrar g_GlobalCallbacksRegistrar(nullptr, &StaticObjectHolderCleanup<GlobalCallbacks>, 0,
                                                       &g_GlobalCallbacksHolder);
}

GlobalCallbacks& GetGlobalCallbacks()
{
    return *StaticObjectHolderGetOrCreate<GlobalCallbacks>(g_GlobalCallbacksHolder);
}

void GlobalCallbacks::InitializeModulesOnce()
{
    if (modulesInitialized)
        return;
    RegisterAllModules();
    ExecuteRuntimeInitializations();
    modulesRegistered.Invoke(this);
    modulesInitialized = 1;
}

void RegisterAllModules()
{
    // The optional modules add their registration functions here, in their fixed order, as they
    // land; none of them is part of the player yet.
}
