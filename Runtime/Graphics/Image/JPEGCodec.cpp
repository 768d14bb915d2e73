// The JPEG decoder and encoder over libjpeg-turbo's jpeg 6b interface. The library reports fatal
// errors through the error manager's exit routine, which here prints the library's message and
// jumps back to the point armed in each entry point; no object with a destructor lives in any frame
// such a jump crosses.

#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Graphics/Image/ImageEncoder.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Graphics/Image/JpegMemoryDestination.h"
#include "Runtime/Graphics/Image/JpegStreamSource.h"

#include <csetjmp>
#include <cstring>

namespace
{
// The interface version the library was built for (jpeg 6b).
const int kJpegInterfaceVersion = 62;
static_assert(JPEG_LIB_VERSION == kJpegInterfaceVersion, "libjpeg with the jpeg 6b interface");

const size_t kJpegOutputBufferSize = 65535;

// The library's standard error manager followed by the jump point of the call in progress.
struct JpegErrorManager
{
    jpeg_error_mgr pub;
    jmp_buf jump;
};

[[noreturn]] void ExitToJumpPoint(j_common_ptr common)
{
    (*common->err->output_message)(common);
    JpegErrorManager* errors = reinterpret_cast<JpegErrorManager*>(common->err);
    longjmp(errors->jump, 1);
}

bool OutputColorSpace(int targetFormat, J_COLOR_SPACE& space)
{
    switch (targetFormat)
    {
        case 3: space = JCS_RGB; return true;
        case 4: space = JCS_EXT_RGBA; return true;
        case 5: space = JCS_EXT_ARGB; return true;
        case 8: space = JCS_EXT_BGR; return true;
        case 14: space = JCS_EXT_BGRA; return true;
        default: return false;
    }
}

struct JpegWriteTarget
{
    void* user;
    ImageWriteFunction write;
};

void FlushToWriter(void* context, const uint8_t* data, size_t count)
{
    JpegWriteTarget* target = static_cast<JpegWriteTarget*>(context);
    target->write(target->user, data, static_cast<uint32_t>(count));
}
}

JPEGDecoder::JPEGDecoder() : m_Reader{this, &JPEGDecoder::ReadThroughSource}
{
}

JPEGDecoder::~JPEGDecoder()
{
    ReleaseCodecState();
}

uint32_t JPEGDecoder::ReadThroughSource(void* decoder, void* destination, uint32_t count)
{
    return static_cast<JPEGDecoder*>(decoder)->ReadSource(destination, count);
}

void JPEGDecoder::ReleaseCodecState()
{
    if (m_CodecState[0] != nullptr)
    {
        jpeg_destroy_decompress(static_cast<j_decompress_ptr>(m_CodecState[0]));
        FreeWithLabel(m_CodecState[0], kMemTempAlloc);
    }
    if (m_CodecState[1] != nullptr)
        FreeWithLabel(m_CodecState[1], kMemTempAlloc);
    m_CodecState[0] = nullptr;
    m_CodecState[1] = nullptr;
}

void JPEGDecoder::ReadHeader()
{
    j_decompress_ptr decompressor = static_cast<j_decompress_ptr>(
        MallocWithLabel(sizeof(jpeg_decompress_struct), alignof(jpeg_decompress_struct), kMemTempAlloc, 0, __FILE__, __LINE__));
    JpegErrorManager* errors = static_cast<JpegErrorManager*>(
        MallocWithLabel(sizeof(JpegErrorManager), alignof(JpegErrorManager), kMemTempAlloc, 0, __FILE__, __LINE__));
    m_CodecState[0] = decompressor;
    m_CodecState[1] = errors;
    if (decompressor == nullptr || errors == nullptr)
    {
        // Nothing was created yet: only the blocks go.
        if (decompressor != nullptr)
            FreeWithLabel(decompressor, kMemTempAlloc);
        if (errors != nullptr)
            FreeWithLabel(errors, kMemTempAlloc);
        m_CodecState[0] = m_CodecState[1] = nullptr;
        MarkFailed();
        return;
    }
    memset(decompressor, 0, sizeof(*decompressor));
    memset(errors, 0, sizeof(*errors));
    decompressor->err = jpeg_std_error(&errors->pub);
    errors->pub.error_exit = &ExitToJumpPoint;
    if (setjmp(errors->jump))
    {
        ReleaseCodecState();
        MarkFailed();
        return;
    }
    jpeg_CreateDecompress(decompressor, kJpegInterfaceVersion, sizeof(jpeg_decompress_struct));
    JpegStreamSource::Install(decompressor, &m_Reader);
    if (jpeg_read_header(decompressor, TRUE) != JPEG_HEADER_OK || decompressor->image_height == 0)
    {
        ReleaseCodecState();
        MarkFailed();
        return;
    }
    m_Width = decompressor->image_width;
    m_Height = decompressor->image_height;
}

void JPEGDecoder::Decode(void* destination, int rowBytes, bool flipVertically, int targetFormat)
{
    if (m_Failed || m_CodecState[0] == nullptr)
        return;
    j_decompress_ptr decompressor = static_cast<j_decompress_ptr>(m_CodecState[0]);
    JpegErrorManager* errors = static_cast<JpegErrorManager*>(m_CodecState[1]);
    if (setjmp(errors->jump))
    {
        ReleaseCodecState();
        MarkFailed();
        return;
    }
    J_COLOR_SPACE space;
    if (!OutputColorSpace(targetFormat, space) || destination == nullptr || rowBytes < 0)
    {
        ReleaseCodecState();
        MarkFailed();
        return;
    }
    decompressor->out_color_space = space;
    if (!jpeg_start_decompress(decompressor))
    {
        ReleaseCodecState();
        MarkFailed();
        return;
    }
    // Every scanline must fit its destination row.
    const size_t scanlineBytes = static_cast<size_t>(decompressor->output_width) * static_cast<size_t>(decompressor->output_components);
    if (static_cast<size_t>(rowBytes) < scanlineBytes)
    {
        ReleaseCodecState();
        MarkFailed();
        return;
    }
    uint8_t* base = static_cast<uint8_t*>(destination);
    const JDIMENSION height = decompressor->output_height;
    while (decompressor->output_scanline < height)
    {
        const JDIMENSION line = decompressor->output_scanline;
        const size_t target = flipVertically ? height - 1 - line : line;
        JSAMPROW row = base + target * static_cast<size_t>(rowBytes);
        jpeg_read_scanlines(decompressor, &row, 1);
    }
    jpeg_finish_decompress(decompressor);
    ReleaseCodecState();
}

bool EncodeJPEG(const void* pixels, int width, int height, int rowBytes, int quality, void* user, ImageWriteFunction write)
{
    jpeg_compress_struct compressor;
    JpegErrorManager errors;
    memset(&compressor, 0, sizeof(compressor));
    memset(&errors, 0, sizeof(errors));
    compressor.err = jpeg_std_error(&errors.pub);
    // The library's standard exit would end the process; an encoder error answers false instead.
    errors.pub.error_exit = &ExitToJumpPoint;

    JOCTET* volatile buffer = nullptr;
    if (setjmp(errors.jump))
    {
        jpeg_destroy_compress(&compressor);
        if (buffer != nullptr)
            FreeWithLabel(buffer, kMemMallocFree);
        return false;
    }
    jpeg_CreateCompress(&compressor, kJpegInterfaceVersion, sizeof(jpeg_compress_struct));
    buffer = static_cast<JOCTET*>(MallocWithLabel(kJpegOutputBufferSize, 16, kMemMallocFree, 0, __FILE__, __LINE__));
    if (buffer == nullptr)
    {
        jpeg_destroy_compress(&compressor);
        return false;
    }
    JpegWriteTarget target = {user, write};
    size_t total = 0;
    JpegMemoryDestination::Install(&compressor, buffer, kJpegOutputBufferSize, &total, &target, &FlushToWriter);

    compressor.image_width = static_cast<JDIMENSION>(width);
    compressor.image_height = static_cast<JDIMENSION>(height);
    compressor.input_components = 3;
    compressor.in_color_space = JCS_RGB;
    jpeg_set_defaults(&compressor);
    jpeg_set_quality(&compressor, quality, FALSE);
    jpeg_start_compress(&compressor, TRUE);
    const uint8_t* base = static_cast<const uint8_t*>(pixels);
    while (compressor.next_scanline < compressor.image_height)
    {
        const size_t memoryRow = static_cast<size_t>(height) - 1 - compressor.next_scanline;
        JSAMPROW row = const_cast<JSAMPROW>(base + memoryRow * static_cast<size_t>(rowBytes));
        jpeg_write_scanlines(&compressor, &row, 1);
    }
    jpeg_finish_compress(&compressor);
    const JpegMemoryDestination* destination = reinterpret_cast<const JpegMemoryDestination*>(compressor.dest);
    if (destination->finalCount > 0)
        write(user, buffer, static_cast<uint32_t>(destination->finalCount));
    jpeg_destroy_compress(&compressor);
    FreeWithLabel(buffer, kMemMallocFree);
    return true;
}
