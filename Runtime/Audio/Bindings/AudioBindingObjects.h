#pragma once
// What the audio natives share about the objects scripts hand them and get back: the engine object
// behind a wrapper that may be null or destroyed, the wrapper of a referenced object, resolved
// from memory first and then from its file, and the native curve a managed curve owns.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Curves/AnimationCurve.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>
#include <cstring>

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

// The native curve a managed curve owns in its first field; null for a null curve.
inline AnimationCurve* NativeCurveOfManaged(ScriptingObjectPtr managed)
{
    if (managed == nullptr)
        return nullptr;
    AnimationCurve* curve = nullptr;
    memcpy(&curve, reinterpret_cast<const char*>(managed) + GetScriptingObjectLayout().headerSize, sizeof(curve));
    return curve;
}

// A new managed curve, made without its constructor, that owns the copy (made with the label
// kMemScriptingNativeRuntime, which the managed curve frees it with); null for no copy.
inline ScriptingObjectPtr NewManagedCurveOwning(AnimationCurve* copy)
{
    if (copy == nullptr)
        return nullptr;
    ScriptingObjectPtr managed = ScriptingObjectNew(GetCoreManagedClasses().animationCurve);
    if (managed == nullptr)
    {
        copy->~AnimationCurve();
        FreeWithLabel(copy, kMemScriptingNativeRuntime);
        return nullptr;
    }
    memcpy(reinterpret_cast<char*>(managed) + GetScriptingObjectLayout().headerSize, &copy, sizeof(copy));
    return managed;
}
