#pragma once
// Seeded random bits for tests that draw millions of values (splitmix64). Test code is built
// without optimisation, where the standard engines and distributions cost several times what
// these few lines do for each value (a float distribution calls log each time).

#include <cstddef>
#include <cstdint>
#include <cstring>

class FastTestRandom
{
public:
    explicit FastTestRandom(uint64_t seed) : m_State(seed) {}

    uint64_t Next()
    {
        uint64_t z = (m_State += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Evenly in [0, 1): 24 random bits.
    float Unit() { return static_cast<float>(Next() >> 40) * (1.0f / 16777216.0f); }
    // Evenly from low to high (high itself only by rounding).
    float Between(float low, float high) { return low + (high - low) * Unit(); }
    // Evenly from low to high, both included.
    int Between(int low, int high)
    {
        return low + static_cast<int>(Next() % static_cast<uint64_t>(static_cast<int64_t>(high) - low + 1));
    }
    void Fill(uint8_t* bytes, size_t size)
    {
        size_t at = 0;
        for (; at + 8 <= size; at += 8)
        {
            const uint64_t bits = Next();
            std::memcpy(bytes + at, &bits, 8);
        }
        if (at < size)
        {
            const uint64_t bits = Next();
            std::memcpy(bytes + at, &bits, size - at);
        }
    }

private:
    uint64_t m_State;
};
