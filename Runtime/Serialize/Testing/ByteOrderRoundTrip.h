#pragma once
// Test support: an object's plain stored form in either byte order and its read back. The native
// order is written through the object's SerializeWrite, the swapped one through the class's own
// Transfer (no virtual entry writes swapped); both are read back through the virtual entries.

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>

// Writes object into bytes; false when the writer could not complete.
template<class T>
bool WriteInByteOrder(T& object, bool swapped, dynamic_array<uint8_t>& bytes)
{
    MemoryCacheWriter cache(bytes);
    if (swapped)
    {
        StreamedBinaryWriterSwapped writer(0);
        writer.GetCachedWriter().InitWrite(cache);
        object.Transfer(writer);
        return writer.GetCachedWriter().CompleteWriting();
    }
    StreamedBinaryWriter writer(0);
    writer.GetCachedWriter().InitWrite(cache);
    object.SerializeWrite(writer);
    return writer.GetCachedWriter().CompleteWriting();
}

// Reads bytes into object (the reader's allocations under label); returns where the read stopped,
// bytes.size() when it took exactly the stored form.
template<class T>
size_t ReadInByteOrder(T& object, bool swapped, const dynamic_array<uint8_t>& bytes, MemoryLabel label)
{
    MemoryCacheReader cache(bytes);
    if (swapped)
    {
        StreamedBinaryReaderSwapped reader(0, label);
        reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
        object.SerializeReadSwapped(reader);
        return reader.GetCachedReader().End();
    }
    StreamedBinaryReader reader(0, label);
    reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
    object.SerializeRead(reader);
    return reader.GetCachedReader().End();
}
