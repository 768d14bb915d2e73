#include "Runtime/Serialize/ProbeDataStreams.h"

#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstring>

namespace
{
constexpr uint32_t kStoredVector3Bytes = 12;

// One stored 32-bit word reversed into a float's bits.
inline float ReadSwappedFloat(StreamedBinaryReaderSwapped& reader)
{
    int32_t word;
    reader.ReadInt32(word);
    float value;
    std::memcpy(&value, &word, sizeof(value));
    return value;
}
}

void RunLightProbesChangedCallbacks()
{
    // Invoke reads the count again before every call, so an entry added by an entry runs too.
    GetEngineCallbackLists().lightProbesChanged.Invoke();
}

void WriteVector3Array(StreamedBinaryWriter& writer, const dynamic_array<Vector3f>& array)
{
    writer.TransferBasicData(static_cast<int32_t>(array.size()));
    for (const Vector3f& v : array)
    {
        writer.TransferBasicData(v.x);
        writer.TransferBasicData(v.y);
        writer.TransferBasicData(v.z);
    }
}

void ReadVector3ArraySwapped(StreamedBinaryReaderSwapped& reader, dynamic_array<Vector3f>& array)
{
    int32_t count;
    reader.ReadInt32(count);
    CachedReader& cache = reader.GetCachedReader();
    // The stored count is checked against what remains before anything is allocated.
    if (count < 0 || !cache.RequireBytes(uint64_t(static_cast<uint32_t>(count)) * kStoredVector3Bytes))
    {
        if (count < 0)
            cache.RequireBytes(~uint64_t(0));
        array.resize_uninitialized(0);
        return;
    }
    if (array.capacity() == 0)
        array.set_memory_label(reader.GetMemoryLabel());
    // Growth is to exactly the count; a smaller count keeps the storage.
    const size_t size = static_cast<size_t>(count);
    array.resize_uninitialized(size);
    if (array.size() != size)
    {
        // Out of memory (already reported): the stored elements are passed over.
        array.resize_uninitialized(0);
        cache.Skip(static_cast<uint32_t>(size * kStoredVector3Bytes));
        return;
    }
    for (Vector3f& v : array)
    {
        v.x = ReadSwappedFloat(reader);
        v.y = ReadSwappedFloat(reader);
        v.z = ReadSwappedFloat(reader);
    }
}
