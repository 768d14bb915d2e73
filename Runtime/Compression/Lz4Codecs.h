#pragma once
// The LZ4 codecs: block compression at the default speed, and safe block decoding that never
// reads past the source nor writes past the destination. LZ4 has no streaming mode here. The
// decompressor also reads LZ4HC blocks and reports itself as LZ4 for them.

#include "Runtime/Compression/Compression.h"

class Lz4Compressor : public Compressor
{
public:
    CompressionType GetCompressionType() const override { return kCompressionLZ4; }
    uint32_t GetMaxCompressedSize(uint32_t sourceSize) const override;
    bool Compress(const void* source, uint32_t sourceSize, void* destination, uint32_t& destinationSize) override;
    bool CreateStream(void** streamState, uint32_t blockSize) override;
    void ReleaseStream(void* streamState) override;
    bool CompressStream(void* streamState, const void* source, uint32_t& sourceSize, void* destination,
                        uint32_t& destinationSize, uint8_t finish) override;
};

class Lz4Decompressor : public Decompressor
{
public:
    CompressionType GetCompressionType() const override { return kCompressionLZ4; }
    // The source size is left as it was: an LZ4 block is always read whole.
    bool Decompress(const void* source, uint32_t& sourceSize, void* destination, uint32_t& destinationSize) override;
    bool CreateStream(void** streamState) override;
    void ReleaseStream(void* streamState) override;
    bool DecompressStream(void* streamState, const void* source, uint32_t& sourceSize, void* destination,
                          uint32_t& destinationSize, uint8_t finish) override;
};
