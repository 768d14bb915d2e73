#pragma once
// The read of one stored object that the asset fuzzers share: the first byte of the input picks the
// kind (0 native, 1 the opposite byte order, 2 and 3 by name against the class's own tree, 3 in the
// opposite byte order), the rest is the object's stream.

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/TypeTree.h"

#include <cstddef>
#include <cstdint>

// False for an empty input, which reads nothing.
template<class T>
bool ReadObjectFromFuzzInput(T& object, const TypeTree& tree, const uint8_t* data, size_t size)
{
    if (size == 0)
        return false;
    const uint8_t kind = data[0] & 3;
    dynamic_array<uint8_t> stream(data + 1, data + size, kMemTempAlloc);
    const uint32_t length = static_cast<uint32_t>(stream.size());
    MemoryCacheReader cache(stream);
    if (kind == 0)
    {
        StreamedBinaryReader reader(0, kMemBaseObject);
        reader.GetCachedReader().InitRead(cache, 0, length);
        object.SerializeRead(reader);
        reader.GetCachedReader().End();
    }
    else if (kind == 1)
    {
        StreamedBinaryReaderSwapped reader(0, kMemBaseObject);
        reader.GetCachedReader().InitRead(cache, 0, length);
        object.SerializeReadSwapped(reader);
        reader.GetCachedReader().End();
    }
    else
    {
        const uint32_t flags = kind == 3 ? uint32_t(kTransferFlagSwapEndian) : 0u;
        (void)SafeReadObject(object, tree.Root(), cache, 0, length, flags);
    }
    return true;
}
