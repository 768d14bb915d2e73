#pragma once
// The compression codecs of archives, asset bundles and the bundle cache. A block's method is a
// small number kept in the archive's block flags; the registry turns it into a codec object:
// `MakeCompressorForType` for writing, `MakeDecompressorForType` for reading. This player writes
// LZ4 only and reads LZMA and LZ4 (LZ4HC output is plain LZ4 data, so both share one decoder).
//
// Codec objects hold no state of their own: a caller keeps one per archive or stream, on one
// thread at a time. Streamed decoding keeps its progress in a stream state that the caller creates
// and releases through the same codec. Sizes are 32-bit on every platform, since they come from
// archive headers; buffers of 2^31 - 1 bytes and above are refused without a message.

#include "Runtime/Allocator/MemoryLabels.h"

#include <cstdint>

enum CompressionType : int32_t
{
    kCompressionNone = 0,
    kCompressionLZMA = 1,
    kCompressionLZ4 = 2,
    kCompressionLZ4HC = 3,
};

// The bits of an archive's block flags that hold the block's CompressionType.
enum : uint32_t { kCompressionTypeMask = 0x3F };

// The largest source or destination a codec accepts: sizes from here on are refused, since they
// cannot pass through the int sizes of the libraries behind the codecs.
enum : uint32_t { kLargestCodecBufferSize = 0x7FFFFFFE };

class Compressor
{
public:
    virtual ~Compressor() {}
    virtual CompressionType GetCompressionType() const = 0;
    // The largest compressed size of `sourceSize` bytes; 0 when the method cannot take that many.
    virtual uint32_t GetMaxCompressedSize(uint32_t sourceSize) const = 0;
    // `destinationSize` holds the destination's capacity and receives the compressed size.
    virtual bool Compress(const void* source, uint32_t sourceSize, void* destination, uint32_t& destinationSize) = 0;
    // Streamed compression; false when the method has none.
    virtual bool CreateStream(void** streamState, uint32_t blockSize) = 0;
    virtual void ReleaseStream(void* streamState) = 0;
    virtual bool CompressStream(void* streamState, const void* source, uint32_t& sourceSize, void* destination,
                                uint32_t& destinationSize, uint8_t finish) = 0;
};

class Decompressor
{
public:
    virtual ~Decompressor() {}
    virtual CompressionType GetCompressionType() const = 0;
    // Decodes one whole block. `sourceSize` and `destinationSize` hold the bytes available and the
    // capacity; on success they receive the bytes consumed and produced. Corrupt or truncated data
    // gives false, and nothing is ever written past the destination's capacity.
    virtual bool Decompress(const void* source, uint32_t& sourceSize, void* destination, uint32_t& destinationSize) = 0;
    // Creates a stream state in `*streamState` when it is null, else resets the one it holds for a
    // new stream. False when the method has no streaming mode or the state cannot be allocated.
    virtual bool CreateStream(void** streamState) = 0;
    // Frees a state made by CreateStream; null does nothing.
    virtual void ReleaseStream(void* streamState) = 0;
    // Decodes the next piece of a stream: as much of the source as fills the destination. On
    // success the sizes receive the bytes consumed and produced; an empty result with true means
    // the decoder needs more input or the stream has ended. `finish` says the destination holds
    // the last bytes of the stream.
    virtual bool DecompressStream(void* streamState, const void* source, uint32_t& sourceSize, void* destination,
                                  uint32_t& destinationSize, uint8_t finish) = 0;
};

// A new codec under `label` (alignment 16), or null: silently for kCompressionNone, with an error
// message for a method this player cannot write or read. The caller destroys it with
// ZANTH_DELETE(codec, label).
Compressor* MakeCompressorForType(int32_t type, MemoryLabel label);
Decompressor* MakeDecompressorForType(int32_t type, MemoryLabel label);
