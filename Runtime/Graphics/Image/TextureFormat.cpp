#include "Runtime/Graphics/Image/TextureFormat.h"

#include <cstdint>

namespace
{
// Ranges compare (value - low) unsigned against the width, so negative values fall outside all.
constexpr bool InRange(int32_t value, int32_t low, int32_t high)
{
    return static_cast<uint32_t>(value) - static_cast<uint32_t>(low) <= static_cast<uint32_t>(high - low);
}

const uint8_t kBytesPerPixel[kTextureFormatTableSize] = {
    0, 1, 2, 3, 4, 4, 16, 2, 3, 2,         // 0-9
    0, 0, 0, 2, 4, 2, 4, 8, 4, 8,          // 10-19
    16, 2, 0, 12, 0, 0, 0, 0, 0, 0,        // 20-29
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,          // 30-39
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,          // 40-49
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,          // 50-59
    0, 0,                                  // 60-61
};

const char kUnsupported[] = "Unsupported";
const char kUncompressed[] = "Uncompressed";

// The display names of formats 1 to 61, followed directly by the colour space names.
const char* const kTextureFormatNameTable[61 + 2] = {
    "Alpha 8", "ARGB 16 bit", "RGB 24 bit", "RGBA 32 bit", "ARGB 32 bit", "ARGB float", "RGB 16 bit",
    "BGR 24 bit", "Alpha 16 bit", "RGB Compressed DXT1", "RGBA Compressed DXT3", "RGBA Compressed DXT5",
    "RGBA 16 bit", "BGRA 32 bit", "R Half", "RG Half", "RGBA Half", "R Float", "RG Float", "RGBA Float",
    kUnsupported, kUnsupported, kUnsupported, "RGB HDR Compressed BC6H", "RGB(A) Compressed BC7",
    "R Compressed BC4", "RG Compressed BC5", "RGB Crunched DXT1", "RGBA Crunched DXT5",
    "RGB Compressed PVRTC 2 bits", "RGBA Compressed PVRTC 2 bits", "RGB Compressed PVRTC 4 bits",
    "RGBA Compressed PVRTC 4 bits", "RGB Compressed ETC 4 bits", "RGB Compressed ATC 4 bits",
    "RGBA Compressed ATC 8 bits", kUnsupported, kUnsupported, kUnsupported, kUnsupported,
    "11-bit R Compressed EAC 4 bit", "11-bit signed R Compressed EAC 4 bit", "11-bit RG Compressed EAC 8 bit",
    "11-bit signed RG Compressed EAC 8 bit", "RGB Compressed ETC2 4 bits", "RGB + 1-bit Alpha Compressed ETC2 4 bits",
    "RGBA Compressed ETC2 8 bits", "RGB Compressed ASTC 4x4 block", "RGB Compressed ASTC 5x5 block",
    "RGB Compressed ASTC 6x6 block", "RGB Compressed ASTC 8x8 block", "RGB Compressed ASTC 10x10 block",
    "RGB Compressed ASTC 12x12 block", "RGBA Compressed ASTC 4x4 block", "RGBA Compressed ASTC 5x5 block",
    "RGBA Compressed ASTC 6x6 block", "RGBA Compressed ASTC 8x8 block", "RGBA Compressed ASTC 10x10 block",
    "RGBA Compressed ASTC 12x12 block", "RGB Compressed ETC 4 bits (3DS)", "RGBA Compressed ETC 8 bits (3DS)",
    "Linear", "sRGB",
};

// Family names of formats 10 to 61; the ASTC rows are never read, ASTC being decided first.
const char* const kCompressionFamilyNameTable[52] = {
    "DXT1", "DXT3", "DXT5",                                                                 // 10-12
    kUncompressed, kUncompressed, kUncompressed, kUncompressed, kUncompressed, kUncompressed, // 13-18
    kUncompressed, kUncompressed, kUncompressed, kUncompressed, kUncompressed,                // 19-23
    "BC6H", "BC7", "BC4", "BC5", "Crunch", "Crunch",                                        // 24-29
    "PVRTC", "PVRTC", "PVRTC", "PVRTC", "ETC1", "ATC", "ATC",                               // 30-36
    kUncompressed, kUncompressed, kUncompressed, kUncompressed,                               // 37-40
    "EAC", "EAC", "EAC", "EAC", "ETC2", "ETC2", "ETC2",                                     // 41-47
    kUncompressed, kUncompressed, kUncompressed, kUncompressed, kUncompressed, kUncompressed, // 48-53
    kUncompressed, kUncompressed, kUncompressed, kUncompressed, kUncompressed, kUncompressed, // 54-59
    "ETC1 (3DS)", "ETC1 (3DS)",                                                             // 60-61
};
}

int GetBytesPerPixel(TextureFormat format)
{
    if (!InRange(format, 0, kTextureFormatTableSize - 1))
        return 0;
    return kBytesPerPixel[format];
}

int GetRowBytesForFormat(int width, TextureFormat format)
{
    if (width < 0)
        return 0;
    const int64_t bytes = static_cast<int64_t>(width) * GetBytesPerPixel(format);
    return bytes > INT32_MAX ? 0 : static_cast<int>(bytes);
}

int GetImageMarginBytes()
{
    return 16;
}

bool TextureFormatIsValid(TextureFormat format)
{
    return InRange(format, 1, 36) || InRange(format, 41, 61);
}

bool TextureFormatHasAlpha(TextureFormat format)
{
    switch (format)
    {
        case 1: case 2: case 4: case 5: case 6: case 9: case 11: case 12: case 13: case 14: case 17: case 20:
        case 25: case 29: case 31: case 33: case 36: case 46: case 47: case 61:
            return true;
        default:
            return InRange(format, 54, 59);
    }
}

bool TextureFormatIsHalf(TextureFormat format)
{
    return InRange(format, 15, 17);
}

bool TextureFormatIsFloat(TextureFormat format)
{
    return format == 6 || InRange(format, 18, 20) || format == 23;
}

bool TextureFormatIsHDR(TextureFormat format)
{
    return format == 6 || InRange(format, 15, 20) || format == 23 || format == 24;
}

bool TextureFormatIsCompressed(TextureFormat format)
{
    return InRange(format, 10, 12) || InRange(format, 24, 36) || InRange(format, 41, 59);
}

int GetBlockSizeForFormat(TextureFormat format)
{
    const bool aligned = InRange(format, 10, 12) || InRange(format, 24, 29) || InRange(format, 34, 36) ||
                         InRange(format, 41, 47);
    return aligned ? 4 : 1;
}

int GetMinimumMipSizeForFormat(TextureFormat format)
{
    return GetMinimumMipWidthForFormat(format);
}

int GetMinimumMipWidthForFormat(TextureFormat format)
{
    if (InRange(format, 30, 31))
        return 16;
    if (InRange(format, 32, 33) || InRange(format, 60, 61))
        return 8;
    if (InRange(format, 10, 12) || InRange(format, 24, 27) || InRange(format, 34, 36) || InRange(format, 41, 47))
        return 4;
    return 1;
}

int GetMinimumMipHeightForFormat(TextureFormat format)
{
    if (InRange(format, 30, 33) || InRange(format, 60, 61))
        return 8;
    if (InRange(format, 10, 12) || InRange(format, 24, 27) || InRange(format, 34, 36) || InRange(format, 41, 47))
        return 4;
    return 1;
}

TextureFormat GetFormatWithAlpha(TextureFormat format)
{
    switch (format)
    {
        case 3: case 8: return 5;
        case 7: case 34: return 2;
        case 10: return 12;
        case 30: return 31;
        case 32: return 33;
        case 35: return 36;
        case 45: return 47;
        case 60: return 61;
        default: return format;
    }
}

bool RenderTextureFormatIsDepth(int renderTextureFormat)
{
    return renderTextureFormat == 1 || renderTextureFormat == 3;
}

bool RenderTextureFormatIsHalf(int renderTextureFormat)
{
    return InRange(renderTextureFormat, 1, 3) || renderTextureFormat == 13 || renderTextureFormat == 15;
}

bool RenderTextureFormatIsFloat(int renderTextureFormat)
{
    return InRange(renderTextureFormat, 11, 12) || renderTextureFormat == 14;
}

const char* GetTextureFormatName(TextureFormat format)
{
    if (!InRange(format, 1, 61))
        return kUnsupported;
    return kTextureFormatNameTable[format - 1];
}

const char* GetCompressionFamilyName(TextureFormat format)
{
    if (InRange(format, 48, 59))
        return "ASTC";
    if (!InRange(format, 10, 61))
        return kUncompressed;
    return kCompressionFamilyNameTable[format - 10];
}

const char* GetColorSpaceName(int colorSpace)
{
    if (static_cast<uint32_t>(colorSpace) > 1u)
        return kUnsupported;
    return kTextureFormatNameTable[61 + colorSpace];
}
