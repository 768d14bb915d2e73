#pragma once
// The data source the JPEG decoder installs on its decompressor: compressed bytes are pulled
// through a read callback, never from a file. Every request for more data is answered at once, and
// when the callback runs dry an end-of-image marker (0xFF 0xD9) follows the last bytes, so the
// library finishes cleanly on truncated data and a skip past the end stops after a bounded number
// of refills. Counterpart of JpegMemoryDestination.

#include "Runtime/Graphics/Image/ImageDecoder.h"

#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

enum : uint32_t { kJpegStreamBufferSize = 65536 };

// The library's source-manager record followed by the source's own fields; allocated once per
// decompressor from the library's permanent pool and reused when installed again.
struct JpegStreamSource
{
    jpeg_source_mgr pub;
    const ImageReader* reader;
    // Room for a full read and the two bytes of the synthetic marker.
    JOCTET buffer[kJpegStreamBufferSize + 2];

    // Installs the source on the decompressor and fills the buffer once. The reader must outlive
    // the decompression.
    static void Install(j_decompress_ptr decompressor, const ImageReader* reader);
    static void InitSource(j_decompress_ptr decompressor);
    // Always succeeds: the source never suspends.
    static boolean FillInputBuffer(j_decompress_ptr decompressor);
    static void SkipInputData(j_decompress_ptr decompressor, long count);
    static void TermSource(j_decompress_ptr decompressor);
};
