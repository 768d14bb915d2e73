#pragma once
// The registration of every native function that scripts call (a binding) under its managed name,
// "<Namespace>.<Class>::<Method>" with nested classes joined by "/". The bindings are grouped by
// area; each area's name and function arrays are generated from its manifest (Bindings/*.bindings,
// Tools/BindingGenerator) together with the managed `extern` declarations of the engine assembly,
// so the two sides cannot drift apart. Registration happens once, when the root domain starts,
// before any script runs, on the main thread.

#include <cstdint>

struct ScriptingBindingArea
{
    int32_t number;
    const char* name;
    // Parallel arrays ending in a null name.
    const char* const* names;
    const void* const* functions;
    void (*registerArea)();
};

// Hands the pair to the runtime; the engine keeps nothing.
void RegisterInternalCall(const char* name, const void* function);
// Registers each (name, function) pair in order, up to the null name.
void RegisterScriptingBindingArray(const char* const* names, const void* const* functions);
// The engine's areas in order, then the optional modules' registrations (the binding list of the
// global callbacks, after the modules have registered themselves once).
void RegisterAllScriptingBindings();

// The engine's area table, in registration order.
int GetEngineScriptingBindingAreaCount();
const ScriptingBindingArea& GetEngineScriptingBindingArea(int index);
