#pragma once
// The encoders of PNG and JPEG: rows of 8-bit pixels in, compressed bytes out through a write
// callback, called as often as needed in output order. Both write the rows from the last memory row
// up to the first (texture pixels keep the bottom row first). Any thread, one call at a time per
// image.

#include <cstdint>

// (user, data, byte count).
typedef void (*ImageWriteFunction)(void* user, const void* data, uint32_t count);

// Pixel format 3 gives an RGB PNG, anything else (RGBA32 in practice) an RGBA PNG; fastest zlib
// level. False on any libpng error (its structures released).
bool EncodePNG(const void* pixels, int width, int height, int rowBytes, int pixelFormat, void* user, ImageWriteFunction write);

// RGB24 pixels. The output reaches the write function in chunks of exactly 65535 bytes and one last
// chunk of 1 to 65535 bytes. False when the library reports an error.
bool EncodeJPEG(const void* pixels, int width, int height, int rowBytes, int quality, void* user, ImageWriteFunction write);
