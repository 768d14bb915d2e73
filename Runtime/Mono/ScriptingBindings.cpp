#include "Runtime/Mono/ScriptingBindings.h"

#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Startup/GlobalCallbacks.h"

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
        GetEngineScriptingBindingArea(i).registerArea();
    // At start-up the domain starts before the engine initialises: this is where the optional
    // modules first register themselves.
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.InitializeModulesOnce();
    callbacks.moduleRegisterBindings.Invoke();
}
