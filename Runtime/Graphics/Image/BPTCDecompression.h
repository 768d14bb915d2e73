#pragma once
// Software decoders of the two 16-byte BPTC block formats: BC6H (format 24, unsigned HDR RGB) and
// BC7 (format 25, RGBA with 8 bits per channel). The block routines turn one block into sixteen
// float RGBA pixels in row-major order; the walking routines store whole blocks in a target format,
// block (bx, by) pixel (x, y) at destination pixel (4 by + y) R + 4 bx + x, R the row distance in
// pixels of the target format. Reserved BC6H modes give opaque black, reserved BC7 modes transparent
// black, without a report. Pure functions over constant tables: any thread.
//
// The walkers take no source length: the caller provides blocksX x blocksY x 16 bytes.

#include <cstdint>

struct ColorRGBA;

void DecodeBC6HBlock(const uint8_t block[16], ColorRGBA pixels[16]);
void DecodeBC7Block(const uint8_t block[16], ColorRGBA pixels[16]);

// Target 17: half RGBA (8 bytes a pixel, through the engine's truncating FloatToHalf); 20: float
// RGBA (16 bytes); anything else: RGBA bytes (4 bytes, saturating at 255).
void DecodeBC6HBlocks(int blocksX, int blocksY, int destinationRowPixels, const uint8_t* source, void* destination,
                      int targetFormat);
// Always RGBA bytes.
void DecodeBC7Blocks(int blocksX, int blocksY, int destinationRowPixels, const uint8_t* source, void* destination);

// Each channel clamped to [0, 1] (NaN gives 0), times 255, plus 0.001, truncated: the 8-bit values
// a BC7 block decoded to come back exactly.
uint32_t FloatColorToRGBA32(const ColorRGBA& color);

// The shared partition and anchor tables, for tests that check their consistency. Subset of pixel
// `pixel` in shape `shape` of the two- and three-subset partitions, and the anchors of subsets 1
// (two subsets) and 1 and 2 (three subsets).
int GetBPTCPartitionSubset(int subsetCount, int shape, int pixel);
int GetBPTCAnchorIndex(int subsetCount, int shape, int subset);
