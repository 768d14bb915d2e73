#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"

#include "Runtime/BaseClasses/ClassRecord.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"
#include "Runtime/Mono/Wrappers/ScriptingWrappers.h"

#include <cstring>

ScriptingObjectPtr GetManagedWrapper(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (ScriptingObjectPtr cached = object->GetCachedScriptingObject())
        return cached;
    const ClassRecord* record = RuntimeTypeIndexToClass(object->GetRuntimeTypeIndex());
    if (record == nullptr || record == &g_MonoBehaviourClassRecord)
        return nullptr;
    for (; record != nullptr && record != &g_ObjectClassRecord; record = record->base)
    {
        if (ScriptingClassPtr klass = ManagedClassForNativeType(record))
            return CreateScriptingWrapperForObject(klass, object);
    }
    return nullptr;
}

ScriptingObjectPtr GetManagedWrapperFromInstanceID(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    if (object == nullptr)
        object = ReadObjectByInstanceID(instanceID);
    return GetManagedWrapper(object);
}

int32_t GetInstanceIDOfManagedObject(ScriptingObjectPtr wrapper)
{
    Object* native = GetScriptingObjectNativePointer(wrapper);
    return native != nullptr ? native->GetInstanceID() : 0;
}

ScriptingClassPtr ManagedClassForNativeType(const ClassRecord* record)
{
    const ScriptClassRegistry* registry = GetScriptClassRegistry();
    if (registry == nullptr || record == nullptr || record->runtimeTypeIndex >= registry->m_NativeTypeClasses.size())
        return nullptr;
    return registry->m_NativeTypeClasses[record->runtimeTypeIndex];
}

const ClassRecord* NativeTypeForManagedClass(ScriptingClassPtr klass)
{
    const CoreManagedClasses& core = GetCoreManagedClasses();
    if (klass == nullptr || core.object == nullptr || !ScriptingClassIsSubclassOf(klass, core.object))
        return nullptr;
    // Script classes are behaviours on the native side, whatever they are called.
    const bool isScript = (core.monoBehaviour != nullptr && ScriptingClassIsSubclassOf(klass, core.monoBehaviour)) ||
                          (core.scriptableObject != nullptr && ScriptingClassIsSubclassOf(klass, core.scriptableObject));
    for (ScriptingClassPtr current = klass; current != nullptr; current = ScriptingClassGetParent(current))
    {
        if (!ScriptingClassIsSubclassOf(current, core.object))
            return nullptr;
        const char* name = ScriptingClassGetName(current);
        if (current == core.scriptableObject)
            name = "MonoBehaviour";
        const ClassRecord* record = FindClassByName(name, false);
        if (record != nullptr && isScript == record->IsDerivedFrom(g_MonoBehaviourClassRecord))
            return record;
    }
    return nullptr;
}

ScriptingObjectPtr GetOrCreateTrackedManagedWrapper(TrackedManagedRecord* record, ScriptingClassPtr klass)
{
    if (record == nullptr)
        return nullptr;
    if (record->handle != 0 && record->handle != kScriptingGCHandleNone)
    {
        if (ScriptingObjectPtr alive = ScriptingGCHandleGetTarget(record->handle))
            return alive;
        ScriptingGCHandleFree(record->handle);
        record->handle = 0;
    }
    ScriptingObjectPtr wrapper = ScriptingObjectNew(klass);
    if (wrapper == nullptr)
        return nullptr;
    record->handle = ScriptingGCHandleNew(wrapper);
    // The record is no engine object: its address goes into the wrapper's native pointer as it is,
    // when the class has room for it (a class without that first field would be overwritten past
    // its end).
    const size_t offset = GetScriptingObjectNativePointerOffset();
    if (offset != 0 && static_cast<size_t>(ScriptingClassInstanceSize(klass)) >= offset + sizeof(void*))
    {
        void* address = record;
        memcpy(reinterpret_cast<unsigned char*>(wrapper) + offset, &address, sizeof(address));
    }
    return wrapper;
}

void ReleaseTrackedManagedWrapper(TrackedManagedRecord* record)
{
    if (record == nullptr || record->handle == 0)
        return;
    ScriptingGCHandleFree(record->handle);
    record->handle = 0;
}
