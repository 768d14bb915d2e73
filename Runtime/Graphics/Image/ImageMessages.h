#pragma once
// Every text the image library can print, in one place: tools and logs match them exactly.

namespace ImageMessages
{
// Pixel readers and the rectangle readers.
inline constexpr char kUnsupportedReadFormat[] =
    "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, RGBAFloat, RGBAHalf or one of "
    "supported compressed formats.";
// Pixel writer and the rectangle writer.
inline constexpr char kUnsupportedWriteFormat[] =
    "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats";

inline constexpr char kClearingFloatImages[] = "Clearing float images not supported in player";
inline constexpr char kBilinearFloatDifferentFormats[] =
    "Bilinear floating-point blitter is not supported for different pixel formats";
inline constexpr char kInvalidMipChainSize[] = "Invalid width (%d) or height (%d) used for creating mipmaps.";

// Rectangle access.
inline constexpr char kWidthHeightMustBePositive[] = "Width and height must be positive";
inline constexpr char kArraySizeTooSmall[] = "Array size must be at least width*height";
inline constexpr char kRectangleOutOfBounds[] = "Texture rectangle is out of bounds";
inline constexpr char kRectangleNegative[] = "Texture rectangle is out of bounds (%d < 0)";
inline constexpr char kRectanglePastEdge[] = "Texture rectangle is out of bounds (%d + %d > %d)";

// Software decompression warnings, printed to the console.
inline constexpr char kDecompressingDXT[] = "WARNING: DXT texture format is not supported, decompressing texture\n";
inline constexpr char kDecompressingPVRTC[] = "WARNING: PVRTC texture format is not supported, decompressing texture\n";
inline constexpr char kDecompressingETC[] = "WARNING: ETC texture format is not supported, decompressing texture\n";
inline constexpr char kDecompressingATC[] = "WARNING: ATC texture format is not supported, decompressing texture\n";
inline constexpr char kDecompressingEAC[] = "WARNING: EAC texture format is not supported, decompressing texture\n";
inline constexpr char kDecompressingETC2[] = "WARNING: ETC2 texture format is not supported, decompressing texture\n";
inline constexpr char kDecompressingASTC[] = "WARNING: ASTC texture format is not supported, decompressing texture\n";
inline constexpr char kDecompressingCrunch[] = "WARNING: Crunch texture format is not supported, decompressing texture\n";
inline constexpr char kDecompressingBC4BC5[] = "WARNING: BC4/BC5 texture format is not supported, decompressing texture\n";
inline constexpr char kDecompressingBC6HBC7[] = "WARNING: BC6H/BC7 texture format is not supported, decompressing texture\n";
inline constexpr char kDecompressingOther[] =
    "WARNING: Compressed texture format (%d) is not supported, decompressing texture\n";

// Crunch unpacking.
inline constexpr char kCrunchInfoFailed[] = "Failed getting crunch texture info.";
inline constexpr char kCrunchLevelFailed[] = "Failed unpacking crunch mip level.";
inline constexpr char kCrunchEndFailed[] = "Failed crunch end.";
inline constexpr char kCrunchFaceCount[] = "Failed unpacking crunch texture: face count %d is neither 1 nor 6.";
}

// Logs one of the texts above as an error entry without a file name.
void LogImageError(const char* message);
void LogImageWarning(const char* message);
