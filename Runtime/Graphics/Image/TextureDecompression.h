#pragma once
// Software decoding of block-compressed texture data into an uncompressed format, for devices that
// cannot sample a format and for scripts that read the pixels of a compressed texture. Decoders
// exist for DXT1, DXT3, DXT5 (10-12), BC6H and BC7 (24, 25, BPTCDecompression.h), BC4 and BC5
// (26, 27); crunched data (28, 29) is unpacked to DXT first (CrunchUnpacking.h), and every other
// compressed family has a warning text but no decoder. Whether a format needs decoding on the
// current device is the device layer's question (NeedsSoftwareDecompression, Runtime/GfxDevice).
//
// Every decoder writes whole 4x4 blocks: block (bx, by) pixel (x, y) lands on destination pixel
// (4 by + y) R + 4 bx + x, with R the row distance in pixels of the output format. The caller
// provides at least 4 x blocksY rows of R >= 4 x blocksX pixels, and the source bytes of every
// block: no length is passed, callers check the level against its buffer. Pure functions: any
// thread.

#include <cstdint>

// One console line naming the family of a format that is being decoded in software.
void PrintDecompressionWarning(int format);

// Decodes ((width + 3) / 4) x ((height + 3) / 4) blocks of the source format; false, writing
// nothing, for a format without a decoder. The target format is honoured by BC6H only (17 half
// RGBA, 20 float RGBA, anything else RGBA bytes); every other decoder writes RGBA bytes (format 4).
// The destination row count is not consulted.
bool DecompressNativeTextureFormat(int sourceFormat, int targetFormat, int width, int height, const void* source,
                                   int destinationRowPixels, int destinationRows, void* destination);
// The same with a mip level that is ignored: width, height and source already describe the level.
bool DecompressNativeTextureFormatWithMipLevel(int sourceFormat, int targetFormat, int width, int height, int mipLevel,
                                               const void* source, int destinationRowPixels, int destinationRows,
                                               void* destination);

// The block walkers, into RGBA bytes. BC4 pixels are (value, 0, 0, 0) and BC5 pixels (first,
// second, 0, 0): alpha is 0, not 255.
void DecodeDXT1Blocks(int blocksX, int blocksY, int destinationRowPixels, const uint8_t* source, uint32_t* destination);
void DecodeDXT3Blocks(int blocksX, int blocksY, int destinationRowPixels, const uint8_t* source, uint32_t* destination);
void DecodeDXT5Blocks(int blocksX, int blocksY, int destinationRowPixels, const uint8_t* source, uint32_t* destination);
void DecodeBC4BC5Blocks(int blocksX, int blocksY, int destinationRowPixels, const uint8_t* source, uint32_t* destination,
                        bool isBC5);
