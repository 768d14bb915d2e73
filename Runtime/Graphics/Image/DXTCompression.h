#pragma once
// Run-time DXT compression of one 32-bit RGBA image (format 4) into DXT1 (format 10) or DXT5
// (format 12) blocks: Texture2D's script compression and image loading call it once per mip level.
// The block encoding is stb_dxt's; this is the walk around it. One working block on the stack, no
// allocation; any thread.

#include <cstdint>

// Source: width x height pixels of bytes R, G, B, A, rows one after another. Destination:
// ceil(width / 4) x ceil(height / 4) blocks in row-major block order, 16 bytes each with the alpha
// flag set (DXT5: alpha block, then colour block), else 8 (DXT1, alpha ignored). Blocks at the right
// and bottom edges are completed by repeating the image's last columns and rows. The dither flag
// asks for the encoder's dither mode. A height or width below 1 writes nothing.
void CompressImageDXT(int width, int height, const uint8_t* source, uint8_t* destination, bool alpha, bool dither);
