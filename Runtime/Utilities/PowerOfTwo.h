#pragma once
// The smallest power of two at or above a value; 0 and values above 2^31 answer 0, as the bit
// smearing gives.

#include <cstdint>

inline uint32_t NextPowerOfTwo(uint32_t value)
{
    value -= 1;
    value |= value >> 1;
    value |= value >> 2;
    value |= value >> 4;
    value |= value >> 8;
    value |= value >> 16;
    return value + 1;
}
