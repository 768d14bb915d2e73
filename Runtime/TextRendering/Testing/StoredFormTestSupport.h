#pragma once
// Test support for the stored forms of the text components: an object's bytes as the plain or the
// byte-swapped writer writes them, read back the same way (true when the read took every byte), and
// a value at a byte offset.

#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/Persistent/ObjectMemorySerialization.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace StoredFormTestSupport
{
template<class T>
std::vector<uint8_t> WriteStored(T& object, bool swapped)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    if (!swapped)
        EXPECT_TRUE(WriteObjectToVector(object, bytes, kTransferFlagNone));
    else
    {
        MemoryCacheWriter cache(bytes);
        StreamedBinaryWriterSwapped writer(kTransferFlagNone);
        writer.GetCachedWriter().InitWrite(cache);
        object.Transfer(writer);
        EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    }
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

template<class T>
bool ReadStored(T& object, const std::vector<uint8_t>& stored, bool swapped)
{
    dynamic_array<uint8_t> bytes(stored.begin(), stored.end(), kMemTempAlloc);
    if (!swapped)
        return ReadObjectFromVector(object, bytes, kTransferFlagNone);
    MemoryCacheReader cache(bytes);
    StreamedBinaryReaderSwapped reader(kTransferFlagNone, kMemBaseObject);
    reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
    object.SerializeReadSwapped(reader);
    return reader.GetCachedReader().End() == bytes.size();
}

template<class V>
V StoredAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    V value;
    memcpy(&value, bytes.data() + offset, sizeof(V));
    return value;
}
} // namespace StoredFormTestSupport
