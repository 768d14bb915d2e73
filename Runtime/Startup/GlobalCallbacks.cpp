#include "Runtime/Startup/GlobalCallbacks.h"

#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Startup/StaticObjectHolder.h"

namespace
{
enum
{
    kMaxModuleRegistrations = 32,
};
constinit ModuleRegistrationFunction g_ModuleRegistrations[kMaxModuleRegistrations] = {};
constinit int g_ModuleRegistrationCount = 0;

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
    for (int i = 0; i < g_ModuleRegistrationCount; ++i)
        g_ModuleRegistrations[i]();
}

bool AddModuleRegistration(ModuleRegistrationFunction registration)
{
    if (registration == nullptr)
        return true;
    for (int i = 0; i < g_ModuleRegistrationCount; ++i)
    {
        if (g_ModuleRegistrations[i] == registration)
            return true;
    }
    if (g_ModuleRegistrationCount == kMaxModuleRegistrations)
        return false;
    g_ModuleRegistrations[g_ModuleRegistrationCount++] = registration;
    // Once the modules have been registered no later pass runs the list again: a module added after
    // that (a test program's object-model environment can register the core classes, and with them
    // the modules, before the player adds its own) would otherwise be accepted and never registered.
    if (g_GlobalCallbacksHolder.object != nullptr && GetGlobalCallbacks().modulesInitialized)
        registration();
    return true;
}
