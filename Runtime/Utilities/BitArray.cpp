#include "Runtime/Utilities/BitArray.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <cstring>

uint32_t* AllocateBitArray(size_t bitCount, MemoryLabel label)
{
    const size_t bytes = BitArrayWordCount(bitCount) * sizeof(uint32_t);
    uint32_t* words = static_cast<uint32_t*>(MallocWithLabel(bytes, 16, label, kAllocateOptionNone, __FILE__, __LINE__));
    if (words != nullptr && bytes != 0)
        memset(words, 0, bytes);
    return words;
}

void ClearBitArray(uint32_t* words, size_t bitCount)
{
    const size_t bytes = BitArrayWordCount(bitCount) * sizeof(uint32_t);
    if (bytes != 0)
        memset(words, 0, bytes);
}

void FreeBitArray(uint32_t*& words, MemoryLabel label)
{
    FreeWithLabel(words, label);
    words = nullptr;
}

void SetBitRange(uint32_t* words, size_t first, size_t count, bool value)
{
    for (size_t i = 0; i < count; ++i)
        SetBit(words, first + i, value);
}

void CopyBitRange(const uint32_t* source, size_t sourceFirst, size_t count, uint32_t* destination,
                  size_t destinationFirst)
{
    // With both ranges at the same place inside a word, the middle goes word by word.
    if (count >= 64 && sourceFirst % 32 == destinationFirst % 32)
    {
        size_t leading = (32 - sourceFirst % 32) % 32;
        for (size_t i = 0; i < leading; ++i)
            SetBit(destination, destinationFirst + i, GetBit(source, sourceFirst + i));
        const size_t wholeWords = (count - leading) / 32;
        if (wholeWords != 0)
            memcpy(destination + (destinationFirst + leading) / 32, source + (sourceFirst + leading) / 32,
                   wholeWords * sizeof(uint32_t));
        for (size_t i = leading + wholeWords * 32; i < count; ++i)
            SetBit(destination, destinationFirst + i, GetBit(source, sourceFirst + i));
        return;
    }

    for (size_t i = 0; i < count; ++i)
        SetBit(destination, destinationFirst + i, GetBit(source, sourceFirst + i));
}

void MoveBitRange(uint32_t* words, size_t from, size_t count, size_t to)
{
    if (from < to)
    {
        for (size_t i = count; i-- > 0;)
            SetBit(words, to + i, GetBit(words, from + i));
    }
    else
    {
        for (size_t i = 0; i < count; ++i)
            SetBit(words, to + i, GetBit(words, from + i));
    }
}
