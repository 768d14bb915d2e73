#pragma once
// The data destination the JPEG encoder installs on its compressor: compressed bytes collect in a
// fixed staging buffer owned by the encoder, and each full buffer goes to a flush function, so the
// library never suspends. Counterpart of JpegStreamSource.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <jpeglib.h>

// (context, bytes, byte count).
typedef void (*JpegFlushFunction)(void* context, const uint8_t* data, size_t count);

// The library's destination-manager record followed by the destination's own fields; allocated
// once per compressor from the library's permanent pool and reused when installed again.
struct JpegMemoryDestination
{
    jpeg_destination_mgr pub;
    JOCTET* buffer;
    size_t bufferSize;
    // Bytes written into the buffer since its last flush, set when compression ends.
    size_t finalCount;
    // Receives the final count at the end when not null.
    size_t* byteTotal;
    uint32_t overflowCount;
    void* flushContext;
    JpegFlushFunction flush;

    static void Install(j_compress_ptr compressor, JOCTET* buffer, size_t bufferSize, size_t* byteTotal, void* flushContext,
                        JpegFlushFunction flush);
    static void InitDestination(j_compress_ptr compressor);
    // Flushes the whole buffer and starts it again; always succeeds.
    static boolean EmptyOutputBuffer(j_compress_ptr compressor);
    static void TermDestination(j_compress_ptr compressor);
};
