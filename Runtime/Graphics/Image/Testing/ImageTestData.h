#pragma once
// Test support shared by the image tests: seeded pixel and block bytes.

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

// The same bytes for the same seed on every run.
inline std::vector<uint8_t> RandomImageBytes(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}
