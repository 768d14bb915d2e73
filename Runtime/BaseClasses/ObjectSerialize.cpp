#include "Runtime/BaseClasses/ObjectSerialize.h"

bool SafeReadObject(Object& object, TypeTreeIterator storedRoot, CacheReaderBase& cache, uint32_t start,
                    uint32_t byteSize, uint32_t flags)
{
    return SafeReadSerializedData(
        &object, [](SafeBinaryReader& reader, void* target) { static_cast<Object*>(target)->SerializeCheckedRead(reader); },
        storedRoot, cache, start, byteSize, flags, object.GetMemoryLabel());
}
