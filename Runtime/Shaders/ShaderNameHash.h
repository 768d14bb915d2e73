#pragma once
// The hash the shader name tables are looked up by (built-in parameters, property names). Not a
// stored value: it may change from build to build.

#include <cstddef>
#include <cstdint>
#include <cstring>

// Eight bytes per step: a byte-wise hash over names of twenty characters costs more than the rest
// of a lookup.
inline uint32_t HashShaderName(const char* name, size_t length)
{
    uint64_t hash = length * 0x9E3779B97F4A7C15ull;
    size_t offset = 0;
    for (; offset + 8 <= length; offset += 8)
    {
        uint64_t word;
        memcpy(&word, name + offset, 8);
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
        hash ^= hash >> 32;
    }
    uint64_t tail = 0;
    for (size_t i = offset; i < length; ++i)
        tail = (tail << 8) | static_cast<unsigned char>(name[i]);
    hash = (hash ^ tail) * 0xC4CEB9FE1A85EC53ull;
    hash ^= hash >> 29;
    return static_cast<uint32_t>(hash);
}

inline uint32_t HashShaderName(const char* name)
{
    return HashShaderName(name, strlen(name));
}
