#pragma once
// The engine's calls into the scripting runtime that the object model needs: GC handles that keep a
// managed object alive for native code, and the native-object field of a managed wrapper.
//
// Until the scripting runtime is loaded, handles are kept by the engine itself: each strong handle
// is a slot holding its managed object, so that pinned objects stay reachable through it. Any
// thread; the handle table has its own lock.

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstddef>

class Object;

// A strong pinned handle; kScriptingGCHandleNone for null (or when no handle can be had).
ScriptingGCHandle ScriptingGCHandleNew(ScriptingObjectPtr object);
// kScriptingGCHandleNone and unknown handles are ignored.
void ScriptingGCHandleFree(ScriptingGCHandle handle);
// The handle's object; null for kScriptingGCHandleNone or a freed handle.
ScriptingObjectPtr ScriptingGCHandleGetTarget(ScriptingGCHandle handle);

// A new managed string holding the UTF-8 text (null counts as empty); null while no runtime is
// loaded.
ScriptingObjectPtr ScriptingStringNew(const char* text);

// Stores the native object in the wrapper's first field (null detaches the wrapper). Does nothing
// for a null wrapper, or while the field's position is unknown.
void SetScriptingObjectNativePointer(ScriptingObjectPtr wrapper, Object* native);
// The byte offset of a wrapper's first field: the size of the runtime's object header, recorded by
// the runtime's start; 0 while unknown.
void SetScriptingObjectNativePointerOffset(size_t offset);
size_t GetScriptingObjectNativePointerOffset();

// The runtime initialisation entry of the handle table and its clean-up.
void CreateScriptingGCHandleTable(void* userData);
void DestroyScriptingGCHandleTable(void* userData);
