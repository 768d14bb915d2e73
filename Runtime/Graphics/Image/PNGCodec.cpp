// The PNG decoder and encoder over libpng. libpng reports errors by jumping back to the point armed
// in each entry point (png_set_longjmp_fn through png_jmpbuf); no object with a destructor lives in
// any frame such a jump crosses, and everything a jump could strand (the row table) is kept in the
// decoder so that the landing code frees it.

#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Graphics/Image/ImageEncoder.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <png.h>

#include <cstdint>

namespace
{
// The interface version the engine was written against; libpng accepts any 1.6 library.
const char kPngVersion[] = "1.6.10";

void IgnorePngWarning(png_structp, png_const_charp)
{
}

struct PngWriteTarget
{
    void* user;
    ImageWriteFunction write;
};

void WritePngData(png_structp png, png_bytep data, png_size_t length)
{
    PngWriteTarget* target = static_cast<PngWriteTarget*>(png_get_io_ptr(png));
    while (length > 0)
    {
        const uint32_t piece = length > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(length);
        target->write(target->user, data, piece);
        data += piece;
        length -= piece;
    }
}

void FlushPngData(png_structp)
{
}
}

// The read function lives in the decoder's class scope so that it reaches the protected source.
struct PNGDecoderAccess
{
    static void Read(png_structp png, png_bytep data, png_size_t length);
};

PNGDecoder::PNGDecoder() : m_StrictCRC(0), m_DecodedRowBytes(0), m_RowTable(nullptr)
{
}

PNGDecoder::~PNGDecoder()
{
    FreeRowTable();
    ReleaseCodecState();
}

void PNGDecoder::ReleaseCodecState()
{
    if (m_CodecState[0] == nullptr)
        return;
    png_structp png = static_cast<png_structp>(m_CodecState[0]);
    png_infop info = static_cast<png_infop>(m_CodecState[1]);
    png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    m_CodecState[0] = nullptr;
    m_CodecState[1] = nullptr;
}

void PNGDecoder::FreeRowTable()
{
    if (m_RowTable != nullptr)
        FreeWithLabel(m_RowTable, kMemTempAlloc);
    m_RowTable = nullptr;
}

void PNGDecoder::ReadHeader()
{
    png_structp png = png_create_read_struct(kPngVersion, nullptr, nullptr, &IgnorePngWarning);
    if (png == nullptr)
    {
        MarkFailed();
        return;
    }
    m_CodecState[0] = png;
    png_infop info = png_create_info_struct(png);
    m_CodecState[1] = info;
    if (info == nullptr)
    {
        ReleaseCodecState();
        MarkFailed();
        return;
    }
    if (setjmp(png_jmpbuf(png)))
    {
        ReleaseCodecState();
        MarkFailed();
        return;
    }
    png_set_read_fn(png, this, &PNGDecoderAccess::Read);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    m_Width = width;
    m_Height = height;
}

void PNGDecoderAccess::Read(png_structp png, png_bytep data, png_size_t length)
{
    PNGDecoder* decoder = static_cast<PNGDecoder*>(png_get_io_ptr(png));
    while (length > 0)
    {
        const uint32_t wanted = length > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(length);
        if (decoder->ReadSource(data, wanted) < wanted)
            png_error(png, "Read Error");
        data += wanted;
        length -= wanted;
    }
}

void PNGDecoder::Decode(void* destination, int rowBytes, bool flipVertically, int targetFormat)
{
    if (m_Failed || m_CodecState[0] == nullptr)
        return;
    png_structp png = static_cast<png_structp>(m_CodecState[0]);
    png_infop info = static_cast<png_infop>(m_CodecState[1]);
    if (setjmp(png_jmpbuf(png)))
    {
        FreeRowTable();
        ReleaseCodecState();
        MarkFailed();
        return;
    }

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    const bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    switch (targetFormat)
    {
        case 4:
            if (!hasAlpha)
                png_set_add_alpha(png, 255, PNG_FILLER_AFTER);
            break;
        case 14:
            png_set_bgr(png);
            if (!hasAlpha)
                png_set_add_alpha(png, 255, PNG_FILLER_AFTER);
            break;
        case 5:
            if (!hasAlpha)
                png_set_add_alpha(png, 255, PNG_FILLER_BEFORE);
            png_set_swap_alpha(png);
            break;
        default:
            ReleaseCodecState();
            MarkFailed();
            return;
    }
    png_set_strip_16(png);
    png_set_packing(png);
    if (!m_StrictCRC)
        png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    if (colorType == PNG_COLOR_TYPE_PALETTE || ((colorType & PNG_COLOR_MASK_COLOR) == 0 && bitDepth < 8) ||
        png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_expand(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    double fileGamma = 0.0;
    if (png_get_gAMA(png, info, &fileGamma))
        png_set_gamma(png, 2.0, fileGamma);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    // Every row must fit its destination row, and the row table its allocation.
    const size_t decodedRowBytes = png_get_rowbytes(png, info);
    m_DecodedRowBytes = static_cast<uint32_t>(decodedRowBytes);
    if (destination == nullptr || rowBytes < 0 || static_cast<size_t>(rowBytes) < decodedRowBytes || height == 0 ||
        static_cast<uint64_t>(height) > SIZE_MAX / sizeof(png_bytep))
    {
        ReleaseCodecState();
        MarkFailed();
        return;
    }
    m_RowTable = MallocWithLabel(static_cast<size_t>(height) * sizeof(png_bytep), alignof(png_bytep), kMemTempAlloc, 0, __FILE__, __LINE__);
    if (m_RowTable == nullptr)
    {
        ReleaseCodecState();
        MarkFailed();
        return;
    }
    png_bytepp rows = static_cast<png_bytepp>(m_RowTable);
    uint8_t* base = static_cast<uint8_t*>(destination);
    for (png_uint_32 row = 0; row < height; ++row)
    {
        const size_t target = flipVertically ? height - 1 - row : row;
        rows[row] = base + target * static_cast<size_t>(rowBytes);
    }
    for (int pass = 0; pass < passes; ++pass)
        png_read_rows(png, rows, nullptr, height);
    FreeRowTable();
    png_read_end(png, nullptr);
}

bool EncodePNG(const void* pixels, int width, int height, int rowBytes, int pixelFormat, void* user, ImageWriteFunction write)
{
    png_structp png = png_create_write_struct(kPngVersion, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    PngWriteTarget target = {user, write};
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &target, &WritePngData, &FlushPngData);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 pixelFormat == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const uint8_t* base = static_cast<const uint8_t*>(pixels);
    for (int row = 0; row < height; ++row)
        png_write_row(png, const_cast<png_bytep>(base + static_cast<size_t>(height - 1 - row) * static_cast<size_t>(rowBytes)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
