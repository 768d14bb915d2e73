#pragma once
// The compiled programs of a shader asset: one compressed part per shader compiler platform in the
// stored "compressedBlob", of which a reader decompresses only the running device's into the
// shader's program data: a count n, then n (offset, length) pairs counted from the data's start,
// then the sub-program blobs (SubProgramBlob.h). All numbers unsigned 32-bit, native order.
//
// Parts come from data files and bundles: offsets and lengths are checked against the bytes they
// name (in 64-bit sums) before anything is allocated or read, and a part that does not decompress
// to exactly its stated length leaves no program data. Any thread; a decompressor belongs to one.

#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Decompressor;

// The shader compiler platform of a device type (GfxDeviceRenderer): 15 for OpenGL Core, 4 for
// both Direct3D 11 and 12, 19 for the types without a platform of their own (and those above the
// table). The Null device has none: -1.
int32_t GetShaderCompilerPlatform(int deviceType);

// The position of the device's platform in a shader's platform list, or 0: silently on the Null
// device, else after logging "Desired shader compiler platform %u is not available in shader blob".
uint32_t FindShaderPlatformIndex(const dynamic_array<uint32_t>& platforms, int deviceType);
// The device type FindShaderPlatformIndex is asked with when a shader is read: the real device's,
// the Null device's when none exists.
int GetShaderReadingDeviceType();

// Fills programData with the part of `decompressedLength` bytes compressed into `compressedLength`
// bytes at `offset` of blob. Nothing happens when the offset is not inside the blob or a length is
// 0, nor when the part runs past the blob, a length exceeds the codec's limit or the decompressed
// length is more than the compressed bytes can make; a failed or short decompression leaves the
// program data empty.
void DecompressShaderPlatformData(Decompressor* decompressor, const dynamic_array<uint8_t>& blob,
                                  dynamic_array<uint8_t>& programData, uint32_t decompressedLength,
                                  uint32_t compressedLength, uint32_t offset);

// Blob `index` of program data: true with its first byte and length when the table entry and the
// blob lie inside the data; false (start null, length 0) otherwise.
bool FindSubProgramBlob(const dynamic_array<uint8_t>& programData, uint32_t index, const uint8_t** start,
                        uint32_t* length);
