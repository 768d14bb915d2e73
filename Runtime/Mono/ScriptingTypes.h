#pragma once
// The handful of scripting types that engine headers name without needing the scripting runtime:
// a managed object (its layout belongs to the runtime) and a GC handle that keeps one alive.

#include <cstdint>

struct ScriptingObject;
typedef ScriptingObject* ScriptingObjectPtr;

typedef uint32_t ScriptingGCHandle;

enum : uint32_t
{
    // What a handle call gives for a null object and what freeing ignores.
    kScriptingGCHandleNone = 0xFFFFFFFFu,
};
