#pragma once
// Plain bit arrays in 32-bit words: bit i is bit (i mod 32) of word i / 32, least significant first.
// An array carries no size; the caller keeps the bit count and passes ranges inside it. Used by the
// transform hierarchy for its per-node masks. No state of its own: any thread, one array at a time.

#include "Runtime/Allocator/MemoryLabels.h"

#include <cstddef>
#include <cstdint>

inline size_t BitArrayWordCount(size_t bitCount)
{
    return (bitCount + 31) / 32;
}

// Zeroed words for the bits, 16-byte aligned, under the label; a failure is the memory manager's
// out-of-memory report.
uint32_t* AllocateBitArray(size_t bitCount, MemoryLabel label);
void ClearBitArray(uint32_t* words, size_t bitCount);
// Frees with the label the array was allocated with and nulls the pointer.
void FreeBitArray(uint32_t*& words, MemoryLabel label);

inline bool GetBit(const uint32_t* words, size_t bit)
{
    return (words[bit / 32] >> (bit % 32)) & 1u;
}

inline void SetBit(uint32_t* words, size_t bit, bool value)
{
    const uint32_t mask = 1u << (bit % 32);
    if (value)
        words[bit / 32] |= mask;
    else
        words[bit / 32] &= ~mask;
}

// Sets or clears bits first .. first + count - 1.
void SetBitRange(uint32_t* words, size_t first, size_t count, bool value);
// Copies count bits between two arrays (which must not overlap); destination bits outside the range
// keep their values.
void CopyBitRange(const uint32_t* source, size_t sourceFirst, size_t count, uint32_t* destination,
                  size_t destinationFirst);
// Copies count bits from position from to position to inside one array; overlapping ranges are fine.
void MoveBitRange(uint32_t* words, size_t from, size_t count, size_t to);
