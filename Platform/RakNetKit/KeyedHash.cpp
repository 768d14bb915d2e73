#include "Platform/RakNetKit/KeyedHash.h"

namespace RakNetKit
{
namespace
{
uint64_t RotateLeft(uint64_t value, int bits)
{
    return (value << bits) | (value >> (64 - bits));
}
} // namespace

uint64_t KeyedHash(const uint64_t key[2], const uint64_t* words, uint32_t count)
{
    uint64_t v0 = key[0] ^ 0x736f6d6570736575ull;
    uint64_t v1 = key[1] ^ 0x646f72616e646f6dull;
    uint64_t v2 = key[0] ^ 0x6c7967656e657261ull;
    uint64_t v3 = key[1] ^ 0x7465646279746573ull;
    auto round = [&] {
        v0 += v1;
        v1 = RotateLeft(v1, 13) ^ v0;
        v0 = RotateLeft(v0, 32);
        v2 += v3;
        v3 = RotateLeft(v3, 16) ^ v2;
        v0 += v3;
        v3 = RotateLeft(v3, 21) ^ v0;
        v2 += v1;
        v1 = RotateLeft(v1, 17) ^ v2;
        v2 = RotateLeft(v2, 32);
    };
    for (uint32_t i = 0; i < count; ++i)
    {
        v3 ^= words[i];
        round();
        round();
        v0 ^= words[i];
    }
    const uint64_t last = static_cast<uint64_t>(count * 8u) << 56;
    v3 ^= last;
    round();
    round();
    v0 ^= last;
    v2 ^= 0xFF;
    round();
    round();
    round();
    round();
    return v0 ^ v1 ^ v2 ^ v3;
}
} // namespace RakNetKit
