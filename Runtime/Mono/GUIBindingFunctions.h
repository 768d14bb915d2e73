#pragma once
// The bindings of the immediate-mode GUI's value shells (`RectOffset`, `GUIStyleState`, `GUIStyle`:
// Init and Cleanup, in area 17 of the binding tables) are registered by the bridge, but the native
// values belong to the GUI module above it. The module installs the operations here when it
// registers; the natives forward to them. Without the module Init leaves the shell's native address
// null and Cleanup does nothing.
//
// Installed on the main thread at start-up, before any script runs.

#include "Runtime/Mono/ScriptingTypes.h"

struct GUIBindingFunctions
{
    // Each Init stores the address of a new native value with the defaults in the shell's first
    // field; each Cleanup frees the value the field holds.
    void (*rectOffsetInit)(ScriptingObjectPtr self);
    void (*rectOffsetCleanup)(ScriptingObjectPtr self);
    void (*styleStateInit)(ScriptingObjectPtr self);
    void (*styleStateCleanup)(ScriptingObjectPtr self);
    void (*styleInit)(ScriptingObjectPtr self);
    void (*styleCleanup)(ScriptingObjectPtr self);
};

// The process-wide table, all null until the GUI module installs it.
GUIBindingFunctions& GetGUIBindingFunctions();
