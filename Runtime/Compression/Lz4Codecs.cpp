#include "Runtime/Compression/Lz4Codecs.h"

#include <lz4.h>

namespace
{
// The library's own input limit, above which it has no bound to give.
const uint32_t kLz4LargestInputSize = 0x7E000000;
}

uint32_t Lz4Compressor::GetMaxCompressedSize(uint32_t sourceSize) const
{
    if (sourceSize > kLz4LargestInputSize)
        return 0;
    return sourceSize + sourceSize / 255 + 16;
}

bool Lz4Compressor::Compress(const void* source, uint32_t sourceSize, void* destination, uint32_t& destinationSize)
{
    if (sourceSize > kLargestCodecBufferSize || destinationSize > kLargestCodecBufferSize)
        return false;
    int written = LZ4_compress_default(static_cast<const char*>(source), static_cast<char*>(destination),
                                       static_cast<int>(sourceSize), static_cast<int>(destinationSize));
    destinationSize = written > 0 ? static_cast<uint32_t>(written) : 0;
    return written > 0;
}

bool Lz4Compressor::CreateStream(void**, uint32_t)
{
    return false;
}

void Lz4Compressor::ReleaseStream(void*) {}

bool Lz4Compressor::CompressStream(void*, const void*, uint32_t&, void*, uint32_t&, uint8_t)
{
    return false;
}

bool Lz4Decompressor::Decompress(const void* source, uint32_t& sourceSize, void* destination, uint32_t& destinationSize)
{
    if (sourceSize > kLargestCodecBufferSize || destinationSize > kLargestCodecBufferSize)
        return false;
    int produced = LZ4_decompress_safe(static_cast<const char*>(source), static_cast<char*>(destination),
                                       static_cast<int>(sourceSize), static_cast<int>(destinationSize));
    // A corrupt block comes back negative; its size is reported as nothing decoded, never as a
    // length that wrapped around.
    destinationSize = produced > 0 ? static_cast<uint32_t>(produced) : 0;
    return produced > 0;
}

bool Lz4Decompressor::CreateStream(void**)
{
    return false;
}

void Lz4Decompressor::ReleaseStream(void*) {}

bool Lz4Decompressor::DecompressStream(void*, const void*, uint32_t&, void*, uint32_t&, uint8_t)
{
    return false;
}
