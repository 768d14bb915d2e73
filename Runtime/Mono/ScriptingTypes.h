#pragma once
// The handful of scripting types that engine headers name without needing the scripting runtime:
// managed references (their layout belongs to the runtime), a managed class, and a GC handle that
// keeps a managed object alive for native code.

#include <cstdint>

// Every managed reference: objects, strings, arrays, exceptions, the runtime's thread objects.
struct ScriptingObject;
typedef ScriptingObject* ScriptingObjectPtr;
typedef ScriptingObject* ScriptingStringPtr;
typedef ScriptingObject* ScriptingArrayPtr;

struct MonoClass;
typedef MonoClass* ScriptingClassPtr;

typedef uint32_t ScriptingGCHandle;

enum : uint32_t
{
    // What a handle call gives for a null object and what freeing ignores.
    kScriptingGCHandleNone = 0xFFFFFFFFu,
};
