#pragma once
// The binding of ZanthEngine.Coroutine (area 1 of the binding tables) is registered by the bridge, so
// that its area table links in every program; the coroutine records it lets go of belong to the
// script behaviours' library, which installs the operation here when it starts. Without it the
// binding does nothing.
//
// Installed on the main thread at start-up, before any script runs; the binding runs on whichever
// thread finalizes the managed object.

#include "Runtime/Mono/ScriptingTypes.h"

struct CoroutineBindingFunctions
{
    // The managed Coroutine lets go of its native record (its finalizer).
    void (*releaseCoroutine)(ScriptingObjectPtr self);
};

// The one table; null until the script behaviours' library fills it.
CoroutineBindingFunctions& GetCoroutineBindingFunctions();
