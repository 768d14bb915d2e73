#pragma once
// The LZMA decoder of archive blocks: a block is the 5-byte properties header followed by the
// coded data. Whole blocks decode straight into the caller's buffer; streamed blocks decode
// through the decoder's own dictionary, kept with the stream's progress in a stream state that
// CreateStream allocates on label 54 (`File`). Every decoder allocation is made on label 54 and
// may fail quietly: a dictionary that cannot be had is a decoding error, not an out-of-memory stop.

#include "Runtime/Compression/Compression.h"

class LzmaDecompressor : public Decompressor
{
public:
    CompressionType GetCompressionType() const override { return kCompressionLZMA; }
    bool Decompress(const void* source, uint32_t& sourceSize, void* destination, uint32_t& destinationSize) override;
    // False only when `streamState` is null or a new state cannot be allocated.
    bool CreateStream(void** streamState) override;
    void ReleaseStream(void* streamState) override;
    // The first call of a stream must bring at least the properties header, which it counts as
    // consumed; until a call has read it, the next call starts again from the header. The
    // dictionary is never larger than the stream can use: with `finish` on the first call, the
    // first destination's size; otherwise a header naming more than 64 MiB is refused as corrupt
    // and leaves the header unread.
    bool DecompressStream(void* streamState, const void* source, uint32_t& sourceSize, void* destination,
                          uint32_t& destinationSize, uint8_t finish) override;
};
