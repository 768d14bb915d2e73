#pragma once
// An object read against a stored type tree that differs from its class's own, as the serialized
// file's reader reads one: for tests of the classes' checked-read routines, which start from bytes
// and a tree they wrote themselves rather than from a file.

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Serialize/SafeBinaryReader.h"

#include <cstdint>

// Reads the object through its checked-read slot (Object::SerializeCheckedRead) by name, with
// containers under the object's own memory label. False when the tree or the data proved damaged.
inline bool SafeReadObject(Object& object, TypeTreeIterator storedRoot, CacheReaderBase& cache, uint32_t start,
                           uint32_t byteSize, uint32_t flags)
{
    return SafeReadSerializedData(
        &object, [](SafeBinaryReader& reader, void* target) { static_cast<Object*>(target)->SerializeCheckedRead(reader); },
        storedRoot, cache, start, byteSize, flags, object.GetMemoryLabel());
}
