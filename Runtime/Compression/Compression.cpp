#include "Runtime/Compression/Compression.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Compression/Lz4Codecs.h"
#include "Runtime/Compression/LzmaDecompressor.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Utilities/StringUtilities.h"

namespace
{
// Every text the codec registry can print.
const char* const kCompressUnsupportedFormat = "Compressing this format (%d) is not supported on this platform.";
const char* const kDecompressUnsupportedFormat = "Decompressing this format (%d) is not supported on this platform.";

void LogUnsupportedCompressionType(const char* format, int32_t type)
{
    char message[128];
    FormatBuffer(message, sizeof(message), format, static_cast<int>(type));
    EmitLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
}
}

Compressor* MakeCompressorForType(int32_t type, MemoryLabel label)
{
    switch (type)
    {
        case kCompressionNone:
            return nullptr;
        case kCompressionLZ4:
            return ZANTH_NEW(Lz4Compressor, label)();
        default:
            LogUnsupportedCompressionType(kCompressUnsupportedFormat, type);
            return nullptr;
    }
}

Decompressor* MakeDecompressorForType(int32_t type, MemoryLabel label)
{
    switch (type)
    {
        case kCompressionNone:
            return nullptr;
        case kCompressionLZMA:
            return ZANTH_NEW(LzmaDecompressor, label)();
        case kCompressionLZ4:
        case kCompressionLZ4HC:
            return ZANTH_NEW(Lz4Decompressor, label)();
        default:
            LogUnsupportedCompressionType(kDecompressUnsupportedFormat, type);
            return nullptr;
    }
}
