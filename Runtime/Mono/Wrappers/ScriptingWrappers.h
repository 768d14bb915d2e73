#pragma once
// Managed wrappers of engine objects: a managed object whose first field points to its native
// object, cached by the object with a strong pinned GC handle, at most one per object. Binding takes
// the object mutex, so two threads wrapping one object at once end with the same wrapper. Any
// thread attached to the runtime.

#include "Runtime/Mono/ScriptingAPI.h"

class Object;

// Binds a fresh wrapper to the object unless it has one; the wrapper the object keeps.
ScriptingObjectPtr BindManagedWrapper(ScriptingObjectPtr wrapper, Object* object);
// A new object of the class (no constructor runs) offered to the native object; the wrapper the
// object keeps, or null when the runtime gives no object.
ScriptingObjectPtr CreateScriptingWrapperForObject(ScriptingClassPtr klass, Object* object);
// The same, then the class's parameterless constructor runs on the new object, its exception in
// the slot; for objects that have no wrapper yet. Null when the runtime gives no object. The class
// must derive from the engine assembly's Object: its first field takes the native pointer.
ScriptingObjectPtr CreateScriptingWrapperAndConstruct(ScriptingClassPtr klass, Object* object, ScriptingObjectPtr& exception);
