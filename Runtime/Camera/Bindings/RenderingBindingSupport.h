#pragma once
// What the rendering bindings share: stored references resolved the way getters hand them back,
// and strings out that are never null.
//
// Main thread, like every binding.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstddef>
#include <cstdint>

// The object an instance id names: in memory, else loaded; null for 0 or when it cannot be loaded.
inline Object* ResolveStoredReference(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    return object != nullptr ? object : ReadObjectByInstanceID(instanceID);
}

// The object an instance id names when it is of the class (or derived from it); else null.
template <class T>
T* ResolveStoredReferenceAs(int32_t instanceID, const ClassRecord& record)
{
    Object* object = ResolveStoredReference(instanceID);
    return object != nullptr && object->IsDerivedFrom(record) ? static_cast<T*>(object) : nullptr;
}

// The engine object behind a wrapper when it is of the class; null otherwise.
template <class T>
T* NativeObjectAs(ScriptingObjectPtr wrapper, const ClassRecord& record)
{
    Object* object = GetScriptingObjectNativePointer(wrapper);
    return object != nullptr && object->IsDerivedFrom(record) ? static_cast<T*>(object) : nullptr;
}

// A new managed string of the bytes; the empty string when the runtime cannot build it.
inline ScriptingObjectPtr NewScriptingStringOrEmpty(const char* bytes, size_t length)
{
    ScriptingStringPtr string = ScriptingStringNewLength(bytes, length);
    return string != nullptr ? string : ScriptingStringNew("");
}
