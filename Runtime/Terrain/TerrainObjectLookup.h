#pragma once
// How the terrain code follows a stored reference: the object in the instance-id table, else loaded
// by its id; a reference to an object of another class counts as none. Main thread.

#include "Runtime/BaseClasses/Object.h"

#include <cstdint>

inline Object* ResolveTerrainReference(int32_t instanceID, const ClassRecord& record)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    if (object == nullptr)
        object = ReadObjectByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(record) ? object : nullptr;
}

template<class T>
T* ResolveTerrainReferenceAs(int32_t instanceID, const ClassRecord& record)
{
    return static_cast<T*>(ResolveTerrainReference(instanceID, record));
}

// Drops a generated object the terrain made and registered but which was destroyed elsewhere (the
// player's shutdown destroys every object, generated ones among them, in no set order): its pointer
// is followed only while its recorded id still finds it. An id of 0 (never registered) keeps it.
template<class T>
void ForgetDestroyedTerrainObject(T*& object, int32_t& instanceID)
{
    if (object == nullptr || instanceID == 0)
        return;
    if (Object::FindByInstanceID(instanceID) != object)
    {
        object = nullptr;
        instanceID = 0;
    }
}
