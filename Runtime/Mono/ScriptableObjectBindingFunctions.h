#pragma once
// The bindings of ZanthEngine.ScriptableObject (area 1 of the binding tables) are registered by the
// bridge, beside SystemInfo and Coroutine; making a scriptable object needs the object bindings'
// library above it, which installs its operations here at start-up
// (InstallScriptableObjectBindingFunctions). Without them the creating members answer null and
// the constructor's member does nothing.
//
// Installed on the main thread before any script runs; the members run on the main thread.

#include "Runtime/Mono/ScriptingTypes.h"

struct ScriptableObjectBindingFunctions
{
    // The new object's managed instance, or null after the error is logged.
    ScriptingObjectPtr (*createFromName)(const char* className);
    // The reflection type's class; with runAwake the object is woken as objects made by code are.
    ScriptingObjectPtr (*createFromType)(ScriptingObjectPtr type, bool runAwake);
    // The managed constructor ran outside CreateInstance.
    void (*createForManagedObject)(ScriptingObjectPtr managedObject);
};

// The one table; empty until the object bindings fill it.
ScriptableObjectBindingFunctions& GetScriptableObjectBindingFunctions();
