#include "Runtime/Serialize/MemorySerialization.h"

#include <cstring>

#include "Runtime/Logging/Log.h"

bool WriteSerializedDataToVector(void* object, SerializedWriteFunction write, dynamic_array<uint8_t>& data, uint32_t flags)
{
    data.free_memory();
    MemoryCacheWriter cache(data);
    StreamedBinaryWriter writer(flags);
    CachedWriter& cachedWriter = writer.GetCachedWriter();
    cachedWriter.InitWrite(cache);
    write(writer, object);
    uint32_t written = cachedWriter.GetPosition();
    bool completed = cachedWriter.CompleteWriting();
    if (!completed || written != data.size())
    {
        EmitLogMessage(kErrorWritingSerializedData, 0, "", 0, kSerializeLogModeError, 0, 0, 0);
        return false;
    }
    return true;
}

bool ReadSerializedDataFromVector(void* object, SerializedReadFunction read, const dynamic_array<uint8_t>& data,
                                  uint32_t flags, MemoryLabel label)
{
    MemoryCacheReader cache(data);
    StreamedBinaryReader reader(flags, label);
    CachedReader& cachedReader = reader.GetCachedReader();
    cachedReader.InitRead(cache, 0, static_cast<uint32_t>(data.size()));
    read(reader, object);
    uint32_t end = cachedReader.End();
    // A read that ran out of bytes stops the reader at the end of the array, so the position alone
    // would not show it; the reader's out-of-bounds flag does.
    if (end > data.size() || cachedReader.IsOutOfBounds())
    {
        EmitLogMessage(kErrorReadingSerializedData, 0, "", 0, kSerializeLogModeError, 0, 0, 0);
        return false;
    }
    return true;
}

void LogSerializedTypesDoNotMatch()
{
    EmitLogMessage(kSourceAndDestinationTypesDoNotMatch, 0, "", 0, kSerializeLogModeError, 0, 0, 0);
}

bool SerializedBytesEqual(const dynamic_array<uint8_t>& a, const dynamic_array<uint8_t>& b)
{
    return a.size() == b.size() && (a.empty() || memcmp(a.data(), b.data(), a.size()) == 0);
}
