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
    // Parallel arrays ending in a null name. An engine area whose natives live in a library above
    // the bridge has names only here (null functions and registration): that library installs the
    // area with its functions.
    const char* const* names;
    const void* const* functions;
    void (*registerArea)();
};

// Hands the pair to the runtime; the engine keeps nothing.
void RegisterInternalCall(const char* name, const void* function);
// Registers each (name, function) pair in order, up to the null name.
void RegisterScriptingBindingArray(const char* const* names, const void* const* functions);
// The engine's areas in order, then the installed areas in the order they came, then the optional
// modules' registrations (the binding list of the global callbacks, after the modules have
// registered themselves once).
void RegisterAllScriptingBindings();

// Areas whose natives need the object model come from the libraries above the bridge, which install
// them at start-up (the area stays theirs). One installed after the domain started registers at
// once, so the order of start-up steps does not matter; installing an area number again replaces
// the earlier one. Main thread, before any script calls the area.
void InstallScriptingBindingArea(const ScriptingBindingArea& area);
// The installed area of the number, or null.
const ScriptingBindingArea* FindInstalledScriptingBindingArea(int32_t number);

// The engine's area table, in registration order.
int GetEngineScriptingBindingAreaCount();
const ScriptingBindingArea& GetEngineScriptingBindingArea(int index);
