#pragma once
// Unpacking of crunched texture data (formats 28 and 29): one blob covering all faces and mip
// levels becomes an ordinary DXT mip chain, through the Crunch kit's decompression calls. Texture
// upload preparation, the cube map, the asynchronous decrunch jobs and the pixel reads of crunched
// textures call it. No state between calls: any thread.

#include "Runtime/Allocator/MemoryLabels.h"

#include <cstdint>

// Returns faceCount full mip chains of the output format one after another (each level tightly
// packed; levels from mipCount on left unwritten), 16-byte aligned under `label`, owned by the
// caller and freed with the same label; null after logging the reason on failure, with nothing left
// allocated.
//   size:   in: the blob's bytes; out, once the texture info has been read: the buffer's bytes.
//   format: in: 28 or 29; out: 10, 11 or 12 by the blob's block format (left as it was otherwise).
// faceCount is 1 for 2D textures and 6 for cube maps; other counts are refused, and so is a mip
// count beyond the full chain of width x height, whose levels would not fit the buffer.
void* DecompressCrunchedData(const void* data, uint32_t& size, int& format, int mipCount, int width, int height, int faceCount,
                             MemoryLabel label);
