#pragma once
// What the audio natives share about the objects scripts hand them and get back: the engine object
// behind a wrapper that may be null or destroyed, and the wrapper of a referenced object, resolved
// from memory first and then from its file.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

// The engine object of the class behind a wrapper; null for a null, destroyed or other object.
template<class T>
T* AudioNativeOrNull(ScriptingObjectPtr wrapper, const ClassRecord& record)
{
    Object* native = GetScriptingObjectNativePointer(wrapper);
    return native != nullptr && native->IsDerivedFrom(record) ? static_cast<T*>(native) : nullptr;
}

// The managed wrapper of the object with the instance id (0 for none); null when it cannot be had.
inline ScriptingObjectPtr AudioWrapperOfInstanceID(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    if (object == nullptr)
        object = ReadObjectByInstanceID(instanceID);
    return object != nullptr ? GetManagedWrapper(object) : nullptr;
}
