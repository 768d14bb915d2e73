#pragma once
// Rectangle and single-pixel access on raw level data (pointer, width W, height H, format; rows of
// GetRowBytesForFormat(W) bytes, block formats laid out as ComputeImageSize says). The texture pixel
// API of every texture class reaches its data through these with one face, slice and mip level.
// Requests are checked first (each failure logs its message and returns false, writing nothing);
// DXT, BC4, BC5, BC6H and BC7 levels are decoded on the fly, only as far as the rectangle needs.
// Every read stays inside the level. No shared state: any thread.

#include <cstdint>

struct ColorRGBA;
struct ColorRGBA32;
class ImageView;

bool SetImagePixelBlock(uint8_t* pixels, int width, int height, int format, int x, int y, int blockWidth, int blockHeight,
                        int colorCount, const ColorRGBA* colors);
bool GetImagePixelBlock(const uint8_t* pixels, int width, int height, int format, int x, int y, int blockWidth,
                        int blockHeight, ColorRGBA* out);
bool GetImagePixelBlock32(const uint8_t* pixels, int width, int height, int format, int x, int y, int blockWidth,
                          int blockHeight, ColorRGBA32* out);

// Coordinates outside the level clamp (clamp set) or repeat. Formats without a reader answer
// opaque white (PVRTC, ETC, ATC, EAC, ASTC and crunched data with the unsupported-read message), as
// does a level without pixels.
ColorRGBA GetImagePixel(const uint8_t* pixels, int width, int height, int format, bool clamp, int x, int y);
// Texel centres are not offset: u = 0 samples texel 0 with full weight.
ColorRGBA GetImagePixelBilinear(const uint8_t* pixels, int width, int height, int format, bool clamp, float u, float v);
void SetImagePixel(const ImageView& image, int x, int y, bool clamp, const ColorRGBA& color);

// A decoded rectangle widened to whole blocks: RGBA float pixels for BC6H, RGBA bytes otherwise;
// pixel (x, y) of the level is at (x - originX) + width * (y - originY). The caller frees it with
// FreeDecodedBlockRegion. Null pixels when the format has no decoder or the memory is not there.
struct DecodedBlockRegion
{
    uint8_t* pixels;
    int blockSize;
    int originX;
    int originY;
    int width;
    int height;
    bool isFloat;
};

DecodedBlockRegion DecodeBlockRegion(const uint8_t* pixels, int width, int height, int format, int x, int y, int regionWidth,
                                     int regionHeight);
void FreeDecodedBlockRegion(DecodedBlockRegion& region);
