#pragma once
// Test and benchmark support: sample data and LZMA blocks in the archive layout (the 5-byte
// properties header, then the coded data), made with the LZMA SDK's encoder, which only these
// programs link. The player itself never writes LZMA.

#include <LzmaEnc.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

// Text-like bytes: words of a small vocabulary picked by a fixed pseudo-random sequence, so that
// both codecs find matches at short and long distances.
inline std::vector<uint8_t> MakeCompressibleTestData(size_t size, uint32_t seed)
{
    static const char* const kWords[] = {"archive ", "block ", "stream ", "header ", "zanth ", "player ",
                                         "decode ", "the ", "of ", "and ", "0123456789 ", "\n"};
    std::vector<uint8_t> data;
    data.reserve(size);
    uint32_t state = seed;
    while (data.size() < size)
    {
        state = state * 1664525u + 1013904223u;
        const char* word = kWords[(state >> 16) % (sizeof(kWords) / sizeof(kWords[0]))];
        for (const char* c = word; *c != '\0' && data.size() < size; ++c)
            data.push_back(static_cast<uint8_t>(*c));
    }
    return data;
}

inline void* AllocateForTestEncoder(void*, size_t size)
{
    return malloc(size);
}

inline void FreeForTestEncoder(void*, void* address)
{
    free(address);
}

// An LZMA block of `data`; empty when the encoder fails.
inline std::vector<uint8_t> EncodeLzmaBlockForTest(const std::vector<uint8_t>& data, bool writeEndMark,
                                                   uint32_t dictionarySize = 1u << 20, int level = 5)
{
    ISzAlloc allocator = {AllocateForTestEncoder, FreeForTestEncoder};
    CLzmaEncProps properties;
    LzmaEncProps_Init(&properties);
    properties.level = level;
    properties.dictSize = dictionarySize;

    std::vector<uint8_t> block(LZMA_PROPS_SIZE + data.size() + data.size() / 3 + 256);
    SizeT propertiesSize = LZMA_PROPS_SIZE;
    SizeT codedSize = block.size() - LZMA_PROPS_SIZE;
    SRes result = LzmaEncode(block.data() + LZMA_PROPS_SIZE, &codedSize, data.data(), data.size(), &properties,
                             block.data(), &propertiesSize, writeEndMark ? 1 : 0, nullptr, &allocator, &allocator);
    if (result != SZ_OK || propertiesSize != LZMA_PROPS_SIZE)
        return std::vector<uint8_t>();
    block.resize(LZMA_PROPS_SIZE + codedSize);
    return block;
}
