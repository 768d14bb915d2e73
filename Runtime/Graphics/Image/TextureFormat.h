#pragma once
// The texture format numbers every texture, image view, upload and device call names its pixel
// layout by, and the stateless queries over them (sizes, block alignment, minimum mip sizes, alpha,
// half and float kinds, compression, display and family names, colour space names, and three
// predicates over render texture formats). Pure functions of their arguments: any thread.
//
// Values outside the tables answer 0, false or "Unsupported": the numbers come from stored data.

#include <cstdint>

typedef int32_t TextureFormat;

enum : TextureFormat
{
    kTexFormatNone = 0,
    kTexFormatAlpha8 = 1,
    kTexFormatARGB4444 = 2,
    kTexFormatRGB24 = 3,
    kTexFormatRGBA32 = 4,
    kTexFormatARGB32 = 5,
    kTexFormatARGBFloat = 6,
    kTexFormatRGB565 = 7,
    kTexFormatBGR24 = 8,
    kTexFormatAlpha16 = 9,
    kTexFormatDXT1 = 10,
    kTexFormatDXT3 = 11,
    kTexFormatDXT5 = 12,
    kTexFormatRGBA4444 = 13,
    kTexFormatBGRA32 = 14,
    kTexFormatRHalf = 15,
    kTexFormatRGHalf = 16,
    kTexFormatRGBAHalf = 17,
    kTexFormatRFloat = 18,
    kTexFormatRGFloat = 19,
    kTexFormatRGBAFloat = 20,
    // Two bytes per pixel without a channel description; image views carry it, nothing converts it.
    kTexFormatTwoBytesUnnamed = 21,
    // Valid but without any storage description.
    kTexFormatUnnamed22 = 22,
    // Three 32-bit floats R, G, B; known to the image library only.
    kTexFormatRGBFloat = 23,
    kTexFormatBC6H = 24,
    kTexFormatBC7 = 25,
    kTexFormatBC4 = 26,
    kTexFormatBC5 = 27,
    kTexFormatDXT1Crunched = 28,
    kTexFormatDXT5Crunched = 29,
    kTexFormatPVRTC_RGB2 = 30,
    kTexFormatPVRTC_RGBA2 = 31,
    kTexFormatPVRTC_RGB4 = 32,
    kTexFormatPVRTC_RGBA4 = 33,
    kTexFormatETC_RGB4 = 34,
    kTexFormatATC_RGB4 = 35,
    kTexFormatATC_RGBA8 = 36,
    kTexFormatEAC_R = 41,
    kTexFormatEAC_R_SIGNED = 42,
    kTexFormatEAC_RG = 43,
    kTexFormatEAC_RG_SIGNED = 44,
    kTexFormatETC2_RGB = 45,
    kTexFormatETC2_RGBA1 = 46,
    kTexFormatETC2_RGBA8 = 47,
    kTexFormatASTC_RGB_4x4 = 48,
    kTexFormatASTC_RGB_12x12 = 53,
    kTexFormatASTC_RGBA_4x4 = 54,
    kTexFormatASTC_RGBA_12x12 = 59,
    kTexFormatETC_RGB4_3DS = 60,
    kTexFormatETC_RGBA8_3DS = 61,
    // The four-byte layout A, B, G, R that only the image writers produce; no texture has it.
    kTexFormatImageABGR32 = 1000,
};

// Number of entries of the per-format tables: values 0 to 61.
enum { kTextureFormatTableSize = 62 };

// Texture colour spaces ("m_ColorSpace").
enum : int32_t
{
    kTexColorSpaceLinear = 0,
    kTexColorSpaceSRGB = 1,
};

// The bytes-per-pixel entry: 0 for block and bit-rate formats and for every value outside 0-61.
int GetBytesPerPixel(TextureFormat format);
// width x GetBytesPerPixel(format); 0 for formats without bytes per pixel, for a negative width and
// when the product does not fit 32 bits.
int GetRowBytesForFormat(int width, TextureFormat format);
// The zero bytes every CPU pixel image keeps behind its last row.
int GetImageMarginBytes();

bool TextureFormatIsValid(TextureFormat format);
bool TextureFormatHasAlpha(TextureFormat format);
bool TextureFormatIsHalf(TextureFormat format);
bool TextureFormatIsFloat(TextureFormat format);
bool TextureFormatIsHDR(TextureFormat format);
// Block and bit-rate formats 10-12, 24-36 and 41-59 (60 and 61 are not counted).
bool TextureFormatIsCompressed(TextureFormat format);

// 4 for the 4x4 block formats that callers align image sides to, else 1 (ASTC and PVRTC included).
int GetBlockSizeForFormat(TextureFormat format);
int GetMinimumMipSizeForFormat(TextureFormat format);
int GetMinimumMipWidthForFormat(TextureFormat format);
int GetMinimumMipHeightForFormat(TextureFormat format);
// The alpha counterpart of a format without alpha, or the format itself.
TextureFormat GetFormatWithAlpha(TextureFormat format);

bool RenderTextureFormatIsDepth(int renderTextureFormat);
bool RenderTextureFormatIsHalf(int renderTextureFormat);
bool RenderTextureFormatIsFloat(int renderTextureFormat);

// Constant strings; "Unsupported" outside the tables.
const char* GetTextureFormatName(TextureFormat format);
const char* GetCompressionFamilyName(TextureFormat format);
const char* GetColorSpaceName(int colorSpace);
