#include "Runtime/Graphics/Image/ImageClear.h"

#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageMessages.h"
#include "Runtime/Graphics/Image/PixelFormatDesc.h"
#include "Runtime/Math/Color.h"

#include <algorithm>
#include <cstring>

namespace
{
// The colour byte placed so that its top bit lands on the highest bit of the field, cut to the field.
uint32_t PlaceChannel(uint8_t value, uint32_t mask)
{
    if (mask == 0)
        return 0;
    const int highest = 31 - __builtin_clz(mask);
    const uint32_t placed = highest >= 7 ? static_cast<uint32_t>(value) << (highest - 7) : static_cast<uint32_t>(value) >> (7 - highest);
    return placed & mask;
}

template<class Word>
void ClearSpan(uint8_t* row, int count, uint32_t value, uint32_t keep)
{
    for (int x = 0; x < count; ++x)
    {
        Word pixel;
        memcpy(&pixel, row + x * sizeof(Word), sizeof(Word));
        pixel = static_cast<Word>(value | (pixel & keep));
        memcpy(row + x * sizeof(Word), &pixel, sizeof(Word));
    }
}

// Three-byte pixels as the low 24 bits of a little-endian word; the byte after the pixel is never
// touched.
void ClearSpan24(uint8_t* row, int count, uint32_t value, uint32_t keep)
{
    for (int x = 0; x < count; ++x)
    {
        uint8_t* pixel = row + x * 3;
        const uint32_t old = pixel[0] | (pixel[1] << 8) | (pixel[2] << 16);
        const uint32_t result = value | (old & keep);
        pixel[0] = static_cast<uint8_t>(result);
        pixel[1] = static_cast<uint8_t>(result >> 8);
        pixel[2] = static_cast<uint8_t>(result >> 16);
    }
}

void SwapRows(uint8_t* a, uint8_t* b, size_t bytes)
{
    uint8_t chunk[256];
    while (bytes > 0)
    {
        const size_t step = std::min(bytes, sizeof(chunk));
        memcpy(chunk, a, step);
        memcpy(a, b, step);
        memcpy(b, chunk, step);
        a += step;
        b += step;
        bytes -= step;
    }
}
}

void ClearImage(const ImageView& image, const ColorRGBA32& color, uint32_t channelMask)
{
    if (!image.HasPixels())
        return;
    const TextureFormat format = image.GetFormat();
    if (TextureFormatIsHalf(format) || TextureFormatIsFloat(format))
    {
        LogImageError(ImageMessages::kClearingFloatImages);
        return;
    }
    // Its record describes four-byte pixels while it stores two: it has no channels to clear.
    if (format == kTexFormatTwoBytesUnnamed)
        return;

    const PixelFormatDesc& desc = GetPixelFormatDesc(format);
    uint32_t writeMask = 0;
    if (channelMask & kImageClearColor)
        writeMask |= desc.red.mask | desc.green.mask | desc.blue.mask;
    if (channelMask & kImageClearAlpha)
        writeMask |= desc.alpha.mask;
    const uint32_t value = (PlaceChannel(color.r, desc.red.mask) | PlaceChannel(color.g, desc.green.mask) |
                            PlaceChannel(color.b, desc.blue.mask) | PlaceChannel(color.a, desc.alpha.mask)) & writeMask;
    const uint32_t keep = ~writeMask;

    for (int y = 0; y < image.GetHeight(); ++y)
    {
        uint8_t* row = image.GetRowPtr(y);
        switch (desc.bytesPerPixel)
        {
            case 1: ClearSpan<uint8_t>(row, image.GetWidth(), value, keep); break;
            case 2: ClearSpan<uint16_t>(row, image.GetWidth(), value, keep); break;
            case 3: ClearSpan24(row, image.GetWidth(), value, keep); break;
            case 4: ClearSpan<uint32_t>(row, image.GetWidth(), value, keep); break;
            default: return;
        }
    }
}

void FlipImageRows(const ImageView& image)
{
    if (!image.HasPixels() || image.GetWidth() <= 0 || image.GetHeight() <= 0)
        return;
    // Whatever the element size of the format, swapping a row pair moves the same bytes; the pixel
    // size comes from the format table, so format 21 moves its two bytes per pixel.
    const size_t rowBytes = static_cast<size_t>(image.GetWidth()) * GetImagePixelSize(image.GetFormat());
    uint8_t* top = image.GetRowPtr(0);
    uint8_t* bottom = image.GetRowPtr(image.GetHeight() - 1);
    while (top < bottom)
    {
        SwapRows(top, bottom, rowBytes);
        top += image.GetRowBytes();
        bottom -= image.GetRowBytes();
    }
}
