#pragma once
// The managed wrappers of engine objects, seen from the class tables: scripts see an engine object
// through one managed object of the managed class registered for its native class (or the nearest
// native base that has one), made on first demand and cached by the object. Script behaviours are
// the exception: their managed instance is the script object itself, never made here. Both
// directions of the class mapping live here too, and the GC-handle wrapper of native records that
// are not engine objects.
//
// Any thread attached to the runtime; binding takes the object mutex (ScriptingWrappers.h).

#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

class Object;
struct ClassRecord;

// Its wrapper, made when absent; null for null, for a MonoBehaviour (its instance is made by the
// behaviour) and for an object whose class chain has no managed class.
ScriptingObjectPtr GetManagedWrapper(Object* object);
// The object of the id (loaded on demand), then as GetManagedWrapper; null for 0 or no object.
ScriptingObjectPtr GetManagedWrapperFromInstanceID(int32_t instanceID);
// 0 for a null wrapper and for one whose engine object is gone.
int32_t GetInstanceIDOfManagedObject(ScriptingObjectPtr wrapper);
// The managed class at exactly the record's runtime type index, or null.
ScriptingClassPtr ManagedClassForNativeType(const ClassRecord* record);
// The native class a managed class stands for: its own name or its nearest base's in the class
// registry, where script classes (behaviours and scriptable objects) count as MonoBehaviour; null
// for a class that does not derive from the engine's Object.
const ClassRecord* NativeTypeForManagedClass(ScriptingClassPtr klass);

// A native record handed to scripts that is not an engine object keeps one handle word, 0 while no
// wrapper exists.
struct TrackedManagedRecord
{
    ScriptingGCHandle handle = 0;
};
// The record's live wrapper, or a new object of the class (no constructor) whose native pointer is
// the record; null for a null record.
ScriptingObjectPtr GetOrCreateTrackedManagedWrapper(TrackedManagedRecord* record, ScriptingClassPtr klass);
// Frees the record's handle, if any.
void ReleaseTrackedManagedWrapper(TrackedManagedRecord* record);
