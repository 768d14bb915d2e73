#include "Runtime/Graphics/Image/ImageResample.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageBlit.h"
#include "Runtime/Graphics/Image/ImageMessages.h"
#include "Runtime/Graphics/Image/StbImageResize.h"
#include "Runtime/Utilities/HalfConversion.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <algorithm>
#include <cstring>

namespace
{
struct ResampleLayout
{
    int channels;
    bool isFloat;
    int alphaChannel;
};

// What the resampling library is told about each working format.
bool GetResampleLayout(int format, ResampleLayout& layout)
{
    switch (format)
    {
        case 1: layout = {1, false, 0}; return true;
        case 3: layout = {3, false, -1}; return true;
        case 4: layout = {4, false, 3}; return true;
        case 5: layout = {4, false, 0}; return true;
        case 6: layout = {4, true, 0}; return true;
        case 8: layout = {3, false, -1}; return true;
        case 14: layout = {4, false, 3}; return true;
        case 20: layout = {4, true, 3}; return true;
        case 23: layout = {3, true, -1}; return true;
        default: return false;
    }
}

StbResizeFilter FilterForAxis(int sourceSize, int destinationSize, int format)
{
    if (destinationSize < sourceSize)
        return TextureFormatIsHDR(format) ? kStbResizePositiveMitchell : kStbResizeMitchell;
    return kStbResizeCubicBSpline;
}

// A and B share the working format.
void ResampleImage(const ImageView& a, const ImageView& b)
{
    ResampleLayout layout;
    if (!a.HasPixels() || !b.HasPixels() || !GetResampleLayout(a.GetFormat(), layout))
        return;
    // The library's own result is not acted upon: on failure the destination keeps what it held.
    StbResize(a.GetPixels(), a.GetWidth(), a.GetHeight(), a.GetRowBytes(), b.GetPixels(), b.GetWidth(), b.GetHeight(),
              b.GetRowBytes(), layout.isFloat, layout.channels, layout.alphaChannel,
              FilterForAxis(a.GetWidth(), b.GetWidth(), a.GetFormat()), FilterForAxis(a.GetHeight(), b.GetHeight(), a.GetFormat()));
}

const int kResampleFormatPreference[] = {3, 8, 4, 14, 5, 23, 6, 20};

// One slice of a 3D level becomes the average of itself and the next source slice.
void AverageSlices(uint8_t* destination, const uint8_t* other, size_t pixelCount, int format)
{
    const size_t bytes = pixelCount * static_cast<size_t>(GetImagePixelSize(format));
    if (TextureFormatIsHalf(format))
    {
        for (size_t i = 0; i + 2 <= bytes; i += 2)
        {
            uint16_t a, b;
            memcpy(&a, destination + i, 2);
            memcpy(&b, other + i, 2);
            const uint16_t average = FloatToHalf((HalfToFloat(a) + HalfToFloat(b)) * 0.5f);
            memcpy(destination + i, &average, 2);
        }
    }
    else if (TextureFormatIsFloat(format))
    {
        for (size_t i = 0; i + 4 <= bytes; i += 4)
        {
            float a, b;
            memcpy(&a, destination + i, 4);
            memcpy(&b, other + i, 4);
            const float average = (a + b) * 0.5f;
            memcpy(destination + i, &average, 4);
        }
    }
    else
    {
        // Byte by byte, also for packed 16-bit layouts.
        for (size_t i = 0; i < bytes; ++i)
            destination[i] = static_cast<uint8_t>((destination[i] + other[i]) >> 1);
    }
}
}

int ChooseResampleFormat(int sourceFormat, int destinationFormat)
{
    if (sourceFormat == 1)
        return 1;
    const bool keep = !TextureFormatHasAlpha(sourceFormat) || TextureFormatHasAlpha(destinationFormat);
    if (keep)
    {
        if (destinationFormat == 1)
            return 1;
        for (int format : kResampleFormatPreference)
            if (format == sourceFormat || format == destinationFormat)
                return format;
    }
    else
    {
        for (int format : kResampleFormatPreference)
            if (format == sourceFormat)
                return format;
    }
    if (sourceFormat == 2 || destinationFormat == 2)
        return 5;
    if (sourceFormat == 13 || destinationFormat == 13)
        return 4;
    if (sourceFormat == 7 || destinationFormat == 7)
        return 3;
    return -1;
}

void ResampleImageHighQuality(const ImageView& source, const ImageView& destination)
{
    if (!source.HasPixels() || !destination.HasPixels())
        return;
    if (source.GetWidth() == destination.GetWidth() && source.GetHeight() == destination.GetHeight())
    {
        BlitImage(source, destination, kImageBlitCopy);
        return;
    }
    const int working = ChooseResampleFormat(source.GetFormat(), destination.GetFormat());
    if (working == -1)
        return;

    const bool sourceIsWorking = source.GetFormat() == working;
    const bool destinationIsWorking = destination.GetFormat() == working;
    if (sourceIsWorking && destinationIsWorking)
    {
        ResampleImage(source, destination);
    }
    else if (destinationIsWorking)
    {
        PixelImage converted(source.GetWidth(), source.GetHeight(), working);
        BlitImage(source, converted, kImageBlitCopy);
        ResampleImage(converted, destination);
    }
    else if (sourceIsWorking)
    {
        PixelImage resampled(destination.GetWidth(), destination.GetHeight(), working);
        ResampleImage(source, resampled);
        BlitImage(resampled, destination, kImageBlitCopy);
    }
    else
    {
        PixelImage converted(source.GetWidth(), source.GetHeight(), working);
        PixelImage resampled(destination.GetWidth(), destination.GetHeight(), working);
        BlitImage(source, converted, kImageBlitCopy);
        ResampleImage(converted, resampled);
        BlitImage(resampled, destination, kImageBlitCopy);
    }
}

void BuildMipChain(void* pixels, int width, int height, int depth, int format)
{
    if (width <= 0 || height <= 0)
    {
        char message[128];
        FormatBuffer(message, sizeof(message), ImageMessages::kInvalidMipChainSize, width, height);
        LogImageWarning(message);
        return;
    }
    depth = std::max(depth, 1);
    const int levels = MipLevelCount(width, height, depth);
    if (levels < 2)
        return;
    const size_t pixelSize = static_cast<size_t>(GetImagePixelSize(format));
    // Block-compressed and other formats without image views have nothing to blit.
    if (pixelSize == 0 || !IsValidImageFormat(format))
        return;

    uint8_t* level = static_cast<uint8_t*>(pixels);
    uint8_t* scratch = nullptr;
    int w = width, h = height, d = depth;
    for (int i = 1; i < levels; ++i)
    {
        const int nextW = std::max(1, w / 2);
        const int nextH = std::max(1, h / 2);
        const int nextD = std::max(1, d / 2);
        const size_t sliceBytes = static_cast<size_t>(w) * h * pixelSize;
        const size_t nextSliceBytes = static_cast<size_t>(nextW) * nextH * pixelSize;
        uint8_t* next = level + sliceBytes * d;

        if (d < 2)
        {
            BlitImage(ImageView(w, h, static_cast<int>(w * pixelSize), format, level),
                      ImageView(nextW, nextH, static_cast<int>(nextW * pixelSize), format, next), kImageBlitBilinear);
        }
        else
        {
            if (scratch == nullptr)
            {
                scratch = static_cast<uint8_t*>(MallocWithLabel(nextSliceBytes + pixelSize, 1, kMemTempAlloc, 0, __FILE__, __LINE__));
                if (scratch == nullptr)
                    return;
            }
            const ImageView scratchView(nextW, nextH, static_cast<int>(nextW * pixelSize), format, scratch);
            for (int j = 0; j < nextD; ++j)
            {
                uint8_t* slice = next + nextSliceBytes * j;
                const ImageView destinationSlice(nextW, nextH, static_cast<int>(nextW * pixelSize), format, slice);
                BlitImage(ImageView(w, h, static_cast<int>(w * pixelSize), format, level + sliceBytes * (2 * j)), destinationSlice,
                          kImageBlitBilinear);
                BlitImage(ImageView(w, h, static_cast<int>(w * pixelSize), format, level + sliceBytes * (2 * j + 1)), scratchView,
                          kImageBlitBilinear);
                AverageSlices(slice, scratch, static_cast<size_t>(nextW) * nextH, format);
            }
        }
        level = next;
        w = nextW;
        h = nextH;
        d = nextD;
    }
    if (scratch != nullptr)
        FreeWithLabel(scratch, kMemTempAlloc);
}

void* ResamplerAllocate(size_t size)
{
    return MallocWithLabel(size, 16, kMemTempAlloc, 0, __FILE__, __LINE__);
}

void ResamplerFree(void* pointer)
{
    if (pointer != nullptr)
        FreeWithLabel(pointer, kMemTempAlloc);
}
