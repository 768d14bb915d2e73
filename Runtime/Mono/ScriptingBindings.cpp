#include "Runtime/Mono/ScriptingBindings.h"

#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Startup/GlobalCallbacks.h"

namespace
{
// Room for every engine area and the tests' own; a plain array, so nothing runs at start.
constexpr int kMaxInstalledAreas = 128;
constinit const ScriptingBindingArea* g_InstalledAreas[kMaxInstalledAreas] = {};
constinit int g_InstalledAreaCount = 0;
constinit bool g_BindingsRegistered = false;
}

void RegisterInternalCall(const char* name, const void* function)
{
    GetMonoRuntimeFunctions().mono_add_internal_call(name, function);
}

void RegisterScriptingBindingArray(const char* const* names, const void* const* functions)
{
    for (int i = 0; names[i] != nullptr; ++i)
        RegisterInternalCall(names[i], functions[i]);
}

void RegisterAllScriptingBindings()
{
    const int count = GetEngineScriptingBindingAreaCount();
    for (int i = 0; i < count; ++i)
    {
        const ScriptingBindingArea& area = GetEngineScriptingBindingArea(i);
        if (area.registerArea != nullptr)
            area.registerArea();
    }
    for (int i = 0; i < g_InstalledAreaCount; ++i)
        g_InstalledAreas[i]->registerArea();
    g_BindingsRegistered = true;
    // At start-up the domain starts before the engine initialises: this is where the optional
    // modules first register themselves.
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.InitializeModulesOnce();
    callbacks.moduleRegisterBindings.Invoke();
}

void InstallScriptingBindingArea(const ScriptingBindingArea& area)
{
    int slot = 0;
    while (slot < g_InstalledAreaCount && g_InstalledAreas[slot]->number != area.number)
        ++slot;
    if (slot == kMaxInstalledAreas)
    {
        ConsoleErrorPrintf("Too many scripting binding areas installed; %s is left out\n", area.name);
        return;
    }
    g_InstalledAreas[slot] = &area;
    if (slot == g_InstalledAreaCount)
        ++g_InstalledAreaCount;
    if (g_BindingsRegistered)
        area.registerArea();
}

const ScriptingBindingArea* FindInstalledScriptingBindingArea(int32_t number)
{
    for (int i = 0; i < g_InstalledAreaCount; ++i)
    {
        if (g_InstalledAreas[i]->number == number)
            return g_InstalledAreas[i];
    }
    return nullptr;
}
