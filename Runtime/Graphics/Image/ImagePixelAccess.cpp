#include "Runtime/Graphics/Image/ImagePixelAccess.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageMessages.h"
#include "Runtime/Graphics/Image/PixelColorConversion.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cmath>
#include <cstring>

namespace
{
const ColorRGBA kWhite(1.0f, 1.0f, 1.0f, 1.0f);

bool InFormatRange(int format, int low, int high)
{
    return format >= low && format <= high;
}

// Formats whose levels the rectangle readers decode in software.
bool IsDecodableBlockFormat(int format)
{
    return InFormatRange(format, 10, 12) || InFormatRange(format, 24, 27);
}

// Compressed data without a decoder: crunched, PVRTC, ETC, ATC, EAC, ETC2 and ASTC.
bool IsUndecodableCompressedFormat(int format)
{
    return InFormatRange(format, 28, 36) || InFormatRange(format, 41, 59);
}

bool IsBlockWriteRefused(int format)
{
    return InFormatRange(format, 10, 12) || InFormatRange(format, 24, 27) || InFormatRange(format, 30, 36) ||
           InFormatRange(format, 41, 59);
}

bool IsBlockWritable(int format)
{
    switch (format)
    {
        case 1: case 3: case 4: case 5: case 7: case 15: case 16: case 17: case 18: case 19: case 20:
            return true;
        default:
            return false;
    }
}

bool IsBlockReadable(int format)
{
    switch (format)
    {
        case 1: case 3: case 4: case 5: case 7: case 14: case 17: case 20:
            return true;
        default:
            return false;
    }
}

int AddressCoordinate(int value, int size, bool clamp)
{
    if (value >= 0 && value < size)
        return value;
    if (clamp)
        return (size < 1 || value < 0) ? 0 : size - 1;
    if (size <= 0)
        return 0;
    // The non-negative remainder, in 64 bits so that no coordinate overflows.
    const int64_t v = value;
    const int64_t s = size;
    const int64_t shifted = v < 0 ? v + (1 - v / s) * s : v;
    return static_cast<int>(shifted % s);
}

const uint8_t* PixelAddress(const uint8_t* pixels, int width, int format, int x, int y)
{
    return pixels + static_cast<size_t>(y) * static_cast<size_t>(GetRowBytesForFormat(width, format)) +
           static_cast<size_t>(x) * static_cast<size_t>(GetImagePixelSize(format));
}

bool HasLevelPixels(const uint8_t* pixels, int width, int height)
{
    return pixels != nullptr && width > 0 && height > 0;
}

// The two rectangle checks of the readers; the later failing axis gives the one logged message.
bool CheckReadRectangle(int width, int height, int x, int y, int blockWidth, int blockHeight)
{
    if (blockWidth < 1 || blockHeight < 1)
    {
        LogImageError(ImageMessages::kWidthHeightMustBePositive);
        return false;
    }
    // Messages are formatted into 255 bytes, the terminating zero included.
    char message[255];
    bool failed = false;
    if (x < 0)
    {
        FormatBuffer(message, sizeof(message), ImageMessages::kRectangleNegative, x);
        failed = true;
    }
    if (y < 0)
    {
        FormatBuffer(message, sizeof(message), ImageMessages::kRectangleNegative, y);
        failed = true;
    }
    if (!failed)
    {
        if (static_cast<int64_t>(x) + blockWidth > width)
        {
            FormatBuffer(message, sizeof(message), ImageMessages::kRectanglePastEdge, x, blockWidth, width);
            failed = true;
        }
        if (static_cast<int64_t>(y) + blockHeight > height)
        {
            FormatBuffer(message, sizeof(message), ImageMessages::kRectanglePastEdge, y, blockHeight, height);
            failed = true;
        }
    }
    if (failed)
        LogImageError(message);
    return !failed;
}

ColorRGBA RegionPixel(const DecodedBlockRegion& region, int x, int y)
{
    const size_t index = static_cast<size_t>(x - region.originX) + static_cast<size_t>(region.width) * static_cast<size_t>(y - region.originY);
    if (region.isFloat)
    {
        ColorRGBA color;
        memcpy(&color, region.pixels + index * sizeof(ColorRGBA), sizeof(color));
        return color;
    }
    const uint8_t* bytes = region.pixels + index * 4;
    return ColorRGBA(bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f, bytes[3] / 255.0f);
}

ColorRGBA32 RegionPixel32(const DecodedBlockRegion& region, int x, int y)
{
    const size_t index = static_cast<size_t>(x - region.originX) + static_cast<size_t>(region.width) * static_cast<size_t>(y - region.originY);
    if (region.isFloat)
    {
        ColorRGBA color;
        memcpy(&color, region.pixels + index * sizeof(ColorRGBA), sizeof(color));
        return ColorRGBA32(FloatChannelToByte(color.r), FloatChannelToByte(color.g), FloatChannelToByte(color.b),
                           FloatChannelToByte(color.a));
    }
    const uint8_t* bytes = region.pixels + index * 4;
    return ColorRGBA32(bytes[0], bytes[1], bytes[2], bytes[3]);
}

template<class Color, class ReadRegion, class ReadPixel>
bool ReadPixelBlock(const uint8_t* pixels, int width, int height, int format, int x, int y, int blockWidth, int blockHeight,
                    Color* out, ReadRegion readRegion, ReadPixel readPixel)
{
    if (!CheckReadRectangle(width, height, x, y, blockWidth, blockHeight))
        return false;
    if (IsDecodableBlockFormat(format))
    {
        DecodedBlockRegion region = DecodeBlockRegion(pixels, width, height, format, x, y, blockWidth, blockHeight);
        if (region.pixels == nullptr)
            return false;
        for (int j = 0; j < blockHeight; ++j)
            for (int i = 0; i < blockWidth; ++i)
                out[static_cast<size_t>(j) * blockWidth + i] = readRegion(region, x + i, y + j);
        FreeDecodedBlockRegion(region);
        return true;
    }
    if (!IsBlockReadable(format))
    {
        LogImageError(ImageMessages::kUnsupportedReadFormat);
        return false;
    }
    if (pixels == nullptr)
        return false;
    for (int j = 0; j < blockHeight; ++j)
        for (int i = 0; i < blockWidth; ++i)
            readPixel(PixelAddress(pixels, width, format, x + i, y + j), format, out[static_cast<size_t>(j) * blockWidth + i]);
    return true;
}

// A sample position no 32-bit coordinate can hold (from a script's u or v) is brought to +-2^30,
// and NaN to 0, before anything is converted.
float LimitSamplePosition(float value)
{
    const float limit = 1073741824.0f;
    if (!(value == value))
        return 0.0f;
    return value > limit ? limit : (value < -limit ? -limit : value);
}

// The floor of a coordinate: truncation, or truncation of value - 0.99999994 below zero.
int FloorToInt(float value)
{
    return value >= 0.0f ? static_cast<int>(value) : static_cast<int>(value - 0.99999994f);
}
}

bool SetImagePixelBlock(uint8_t* pixels, int width, int height, int format, int x, int y, int blockWidth, int blockHeight,
                        int colorCount, const ColorRGBA* colors)
{
    if (IsBlockWriteRefused(format))
    {
        LogImageError(ImageMessages::kUnsupportedWriteFormat);
        return false;
    }
    if (blockWidth <= 0 || blockHeight <= 0)
    {
        LogImageError(ImageMessages::kWidthHeightMustBePositive);
        return false;
    }
    const int64_t count = static_cast<int64_t>(blockWidth) * blockHeight;
    if (count > INT32_MAX || count > colorCount)
    {
        LogImageError(ImageMessages::kArraySizeTooSmall);
        return false;
    }
    if (x < 0 || y < 0 || static_cast<int64_t>(x) + blockWidth > width || static_cast<int64_t>(y) + blockHeight > height)
    {
        LogImageError(ImageMessages::kRectangleOutOfBounds);
        return false;
    }
    if (!IsBlockWritable(format))
    {
        LogImageError(ImageMessages::kUnsupportedWriteFormat);
        return false;
    }
    if (pixels == nullptr || colors == nullptr)
        return false;
    for (int j = 0; j < blockHeight; ++j)
        for (int i = 0; i < blockWidth; ++i)
            WritePixelFromColorRGBA(const_cast<uint8_t*>(PixelAddress(pixels, width, format, x + i, y + j)),
                                    colors[static_cast<size_t>(j) * blockWidth + i], format);
    return true;
}

bool GetImagePixelBlock(const uint8_t* pixels, int width, int height, int format, int x, int y, int blockWidth,
                        int blockHeight, ColorRGBA* out)
{
    return ReadPixelBlock(pixels, width, height, format, x, y, blockWidth, blockHeight, out, RegionPixel,
                          [](const uint8_t* p, int f, ColorRGBA& c) { ReadPixelAsColorRGBA(p, f, c); });
}

bool GetImagePixelBlock32(const uint8_t* pixels, int width, int height, int format, int x, int y, int blockWidth,
                          int blockHeight, ColorRGBA32* out)
{
    return ReadPixelBlock(pixels, width, height, format, x, y, blockWidth, blockHeight, out, RegionPixel32,
                          [](const uint8_t* p, int f, ColorRGBA32& c) { ReadPixelAsColorRGBA32(p, f, c); });
}

ColorRGBA GetImagePixel(const uint8_t* pixels, int width, int height, int format, bool clamp, int x, int y)
{
    if (IsUndecodableCompressedFormat(format))
    {
        LogImageError(ImageMessages::kUnsupportedReadFormat);
        return kWhite;
    }
    if (!HasLevelPixels(pixels, width, height))
        return kWhite;
    x = AddressCoordinate(x, width, clamp);
    y = AddressCoordinate(y, height, clamp);
    if (IsDecodableBlockFormat(format))
    {
        DecodedBlockRegion region = DecodeBlockRegion(pixels, width, height, format, x, y, 1, 1);
        if (region.pixels == nullptr)
            return kWhite;
        const ColorRGBA color = RegionPixel(region, x, y);
        FreeDecodedBlockRegion(region);
        return color;
    }
    return ReadPixelAsColorRGBA(PixelAddress(pixels, width, format, x, y), format);
}

ColorRGBA GetImagePixelBilinear(const uint8_t* pixels, int width, int height, int format, bool clamp, float u, float v)
{
    const float fx = LimitSamplePosition(static_cast<float>(width) * u);
    const float fy = LimitSamplePosition(static_cast<float>(height) * v);
    const int x0 = FloorToInt(fx);
    const int y0 = FloorToInt(fy);
    const float tx = fx - static_cast<float>(x0);
    const float ty = fy - static_cast<float>(y0);

    if (IsUndecodableCompressedFormat(format))
    {
        LogImageError(ImageMessages::kUnsupportedReadFormat);
        return kWhite;
    }
    if (!HasLevelPixels(pixels, width, height))
        return kWhite;

    ColorRGBA c00, c10, c01, c11;
    if (IsDecodableBlockFormat(format))
    {
        ColorRGBA taps[4];
        if (x0 >= 0 && y0 >= 0 && static_cast<int64_t>(x0) + 1 < width && static_cast<int64_t>(y0) + 1 < height &&
            GetImagePixelBlock(pixels, width, height, format, x0, y0, 2, 2, taps))
        {
            c00 = taps[0];
            c10 = taps[1];
            c01 = taps[2];
            c11 = taps[3];
        }
        else
        {
            c00 = GetImagePixel(pixels, width, height, format, clamp, x0, y0);
            c10 = GetImagePixel(pixels, width, height, format, clamp, x0 + 1, y0);
            c01 = GetImagePixel(pixels, width, height, format, clamp, x0, y0 + 1);
            c11 = GetImagePixel(pixels, width, height, format, clamp, x0 + 1, y0 + 1);
        }
    }
    else
    {
        const int xa = AddressCoordinate(x0, width, clamp), xb = AddressCoordinate(x0 + 1, width, clamp);
        const int ya = AddressCoordinate(y0, height, clamp), yb = AddressCoordinate(y0 + 1, height, clamp);
        c00 = ReadPixelAsColorRGBA(PixelAddress(pixels, width, format, xa, ya), format);
        c10 = ReadPixelAsColorRGBA(PixelAddress(pixels, width, format, xb, ya), format);
        c01 = ReadPixelAsColorRGBA(PixelAddress(pixels, width, format, xa, yb), format);
        c11 = ReadPixelAsColorRGBA(PixelAddress(pixels, width, format, xb, yb), format);
    }

    auto blend = [tx, ty](float a00, float a10, float a01, float a11) {
        return (a11 * tx + a01 * (1.0f - tx)) * ty + (a10 * tx + a00 * (1.0f - tx)) * (1.0f - ty);
    };
    return ColorRGBA(blend(c00.r, c10.r, c01.r, c11.r), blend(c00.g, c10.g, c01.g, c11.g), blend(c00.b, c10.b, c01.b, c11.b),
                     blend(c00.a, c10.a, c01.a, c11.a));
}

void SetImagePixel(const ImageView& image, int x, int y, bool clamp, const ColorRGBA& color)
{
    if (!image.HasPixels())
        return;
    x = AddressCoordinate(x, image.GetWidth(), clamp);
    y = AddressCoordinate(y, image.GetHeight(), clamp);
    WritePixelFromColorRGBA(image.GetRowPtr(y) + static_cast<size_t>(x) * GetImagePixelSize(image.GetFormat()), color,
                            image.GetFormat());
}

DecodedBlockRegion DecodeBlockRegion(const uint8_t* pixels, int width, int height, int format, int x, int y, int regionWidth,
                                     int regionHeight)
{
    DecodedBlockRegion region = {};
    const int n = GetBlockSizeForFormat(format);
    region.blockSize = n;
    // The rectangle must lie inside the level, or the block rows read past it.
    if (!IsDecodableBlockFormat(format) || pixels == nullptr || x < 0 || y < 0 || regionWidth < 1 || regionHeight < 1 ||
        static_cast<int64_t>(x) + regionWidth > width || static_cast<int64_t>(y) + regionHeight > height)
        return region;
    const int x0 = x - x % n;
    const int y0 = y - y % n;
    const int64_t decodedWidth = (static_cast<int64_t>(regionWidth) + x - x0 + n - 1) / n * n;
    const int64_t decodedHeight = (static_cast<int64_t>(regionHeight) + y - y0 + n - 1) / n * n;
    if (decodedWidth > INT32_MAX || decodedHeight > INT32_MAX)
        return region;
    region.originX = x0;
    region.originY = y0;
    region.width = static_cast<int>(decodedWidth);
    region.height = static_cast<int>(decodedHeight);
    region.isFloat = format == kTexFormatBC6H;
    const int outputFormat = region.isFloat ? kTexFormatRGBAFloat : kTexFormatRGBA32;
    const uint64_t bytes = ComputeImageSize(region.width, region.height, outputFormat);
    if (bytes == 0 || bytes > SIZE_MAX)
        return region;
    region.pixels = static_cast<uint8_t*>(MallocWithLabel(static_cast<size_t>(bytes), 16, kMemTempAlloc, 0, __FILE__, __LINE__));
    if (region.pixels == nullptr)
        return region;

    const size_t outputPixel = static_cast<size_t>(GetImagePixelSize(outputFormat));
    const uint64_t columnOffset = ComputeImageSize(x0, n, format);
    for (int k = 0; k * n < region.height; ++k)
    {
        const uint64_t rowOffset = ComputeImageSize(width > n ? width : n, y0 + k * n, format);
        DecompressNativeTextureFormat(format, outputFormat, region.width, n, pixels + rowOffset + columnOffset, region.width, n,
                                      region.pixels + static_cast<size_t>(k) * n * region.width * outputPixel);
    }
    return region;
}

void FreeDecodedBlockRegion(DecodedBlockRegion& region)
{
    if (region.pixels != nullptr)
        FreeWithLabel(region.pixels, kMemTempAlloc);
    region.pixels = nullptr;
}
