#pragma once
// The size of what CompressImageDXT writes, for tests and fixture writers that make its
// destination buffers.

#include <cstdint>

// The bytes CompressImageDXT writes for an image of that size: 16 per 4x4 block with alpha, else 8;
// 0 for a width or height below 1.
inline uint64_t CompressedDXTSize(int width, int height, bool alpha)
{
    if (width < 1 || height < 1)
        return 0;
    const uint64_t blocks = ((static_cast<uint64_t>(width) + 3) / 4) * ((static_cast<uint64_t>(height) + 3) / 4);
    return blocks * (alpha ? 16 : 8);
}
