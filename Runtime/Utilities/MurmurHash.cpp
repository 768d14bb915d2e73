#include "Runtime/Utilities/MurmurHash.h"

#include <cstring>

namespace
{
constexpr uint32_t kMurmur1Multiplier = 0xC6A4A793u;
constexpr int kMurmur1Shift = 16;
constexpr uint32_t kMurmur2Multiplier = 0x5BD1E995u;
constexpr int kMurmur2Shift = 24;
constexpr uint64_t kMurmur64Multiplier = 0xC6A4A7935BD1E995ull;
constexpr int kMurmur64Shift = 47;

inline uint32_t MurmurLoad32(const uint8_t* p)
{
    uint32_t value;
    memcpy(&value, p, sizeof(value));
    return value;
}

inline uint64_t MurmurLoad64(const uint8_t* p)
{
    uint64_t value;
    memcpy(&value, p, sizeof(value));
    return value;
}

// A load the caller knows to be 4-byte aligned.
inline uint32_t MurmurLoadAligned32(const uint8_t* p)
{
    return MurmurLoad32(static_cast<const uint8_t*>(__builtin_assume_aligned(p, 4)));
}

inline uint32_t MurmurRotate32(uint32_t x, int k)
{
    return (x << k) | (x >> (32 - k));
}

inline uint64_t MurmurRotate64(uint64_t x, int k)
{
    return (x << k) | (x >> (64 - k));
}

inline int MurmurValidLength(int length)
{
    return length < 0 ? 0 : length;
}

// Little-endian value of 0 to 3 bytes.
inline uint32_t MurmurTailBytes(const uint8_t* p, int count)
{
    uint32_t value = 0;
    switch (count)
    {
        case 3: value |= static_cast<uint32_t>(p[2]) << 16; [[fallthrough]];
        case 2: value |= static_cast<uint32_t>(p[1]) << 8; [[fallthrough]];
        case 1: value |= p[0]; break;
        default: break;
    }
    return value;
}

inline void Murmur1Step(uint32_t& h, uint32_t word)
{
    h += word;
    h *= kMurmur1Multiplier;
    h ^= h >> kMurmur1Shift;
}

inline uint32_t Murmur1Finish(uint32_t h, const uint8_t* tail, int tailLength)
{
    if (tailLength > 0)
        Murmur1Step(h, MurmurTailBytes(tail, tailLength));
    h *= kMurmur1Multiplier;
    h ^= h >> 10;
    h *= kMurmur1Multiplier;
    h ^= h >> 17;
    return h;
}

inline uint32_t Murmur2MixWord(uint32_t k)
{
    k *= kMurmur2Multiplier;
    k ^= k >> kMurmur2Shift;
    k *= kMurmur2Multiplier;
    return k;
}

inline void Murmur2Step(uint32_t& h, uint32_t word)
{
    h *= kMurmur2Multiplier;
    h ^= Murmur2MixWord(word);
}

inline uint32_t Murmur2Finish(uint32_t h, const uint8_t* tail, int tailLength)
{
    if (tailLength > 0)
    {
        h ^= MurmurTailBytes(tail, tailLength);
        h *= kMurmur2Multiplier;
    }
    h ^= h >> 13;
    h *= kMurmur2Multiplier;
    h ^= h >> 15;
    return h;
}

// Walks an input whose start is not 4-byte aligned using aligned loads only: each hashed word is
// spliced from the top bytes of one aligned load and the bottom bytes of the next. Calls step for
// every whole word of the input, then returns the number of tail bytes (0 to 3) whose little-endian
// value it leaves in tailValue; the tail bytes may straddle the last aligned load.
template<class WordStep>
inline int MurmurWalkUnaligned(const uint8_t*& p, int& length, WordStep step, uint32_t& tailValue)
{
    const int misalignment = static_cast<int>(reinterpret_cast<uintptr_t>(p) & 3);
    const int lead = 4 - misalignment;
    const int shiftDown = 8 * misalignment;
    const int shiftUp = 8 * lead;

    // The lead bytes sit in the top of the carried word, as if loaded from the aligned word below.
    uint32_t carried = MurmurTailBytes(p, lead) << shiftDown;
    p += lead;
    length -= lead;

    while (length >= 4)
    {
        const uint32_t next = MurmurLoadAligned32(p);
        step((carried >> shiftDown) | (next << shiftUp));
        carried = next;
        p += 4;
        length -= 4;
    }

    // lead bytes are still carried; with the remaining bytes they form one more word or the tail.
    if (length >= misalignment)
    {
        step((carried >> shiftDown) | (MurmurTailBytes(p, misalignment) << shiftUp));
        p += misalignment;
        length -= misalignment;
        tailValue = MurmurTailBytes(p, length);
        return length;
    }
    tailValue = (carried >> shiftDown) | (MurmurTailBytes(p, length) << shiftUp);
    return lead + length;
}

inline uint32_t Murmur3Fmix32(uint32_t h)
{
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

inline uint64_t Murmur3Fmix64(uint64_t k)
{
    k ^= k >> 33;
    k *= 0xFF51AFD7ED558CCDull;
    k ^= k >> 33;
    k *= 0xC4CEB9FE1A85EC53ull;
    k ^= k >> 33;
    return k;
}
}

uint32_t MurmurHash1(const void* data, int length, uint32_t seed)
{
    length = MurmurValidLength(length);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t h = seed ^ (static_cast<uint32_t>(length) * kMurmur1Multiplier);
    for (; length >= 4; length -= 4, p += 4)
        Murmur1Step(h, MurmurLoad32(p));
    return Murmur1Finish(h, p, length);
}

uint32_t MurmurHash1Aligned(const void* data, int length, uint32_t seed)
{
    length = MurmurValidLength(length);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t h = seed ^ (static_cast<uint32_t>(length) * kMurmur1Multiplier);
    if ((reinterpret_cast<uintptr_t>(p) & 3) == 0 || length < 4)
    {
        for (; length >= 4; length -= 4, p += 4)
            Murmur1Step(h, MurmurLoadAligned32(p));
        return Murmur1Finish(h, p, length);
    }

    // MurmurHash1 adds a tail into the hash exactly as it adds a word, so the tail's value is enough.
    uint32_t tailValue = 0;
    const int tailLength = MurmurWalkUnaligned(p, length, [&h](uint32_t word) { Murmur1Step(h, word); }, tailValue);
    if (tailLength > 0)
        Murmur1Step(h, tailValue);
    return Murmur1Finish(h, nullptr, 0);
}

uint32_t MurmurHash2(const void* data, int length, uint32_t seed)
{
    length = MurmurValidLength(length);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t h = seed ^ static_cast<uint32_t>(length);
    for (; length >= 4; length -= 4, p += 4)
        Murmur2Step(h, MurmurLoad32(p));
    return Murmur2Finish(h, p, length);
}

uint32_t MurmurHashNeutral2(const void* data, int length, uint32_t seed)
{
    length = MurmurValidLength(length);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t h = seed ^ static_cast<uint32_t>(length);
    for (; length >= 4; length -= 4, p += 4)
    {
        const uint32_t word = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
        Murmur2Step(h, word);
    }
    return Murmur2Finish(h, p, length);
}

uint32_t MurmurHashAligned2(const void* data, int length, uint32_t seed)
{
    length = MurmurValidLength(length);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t h = seed ^ static_cast<uint32_t>(length);
    if ((reinterpret_cast<uintptr_t>(p) & 3) == 0 || length < 4)
    {
        for (; length >= 4; length -= 4, p += 4)
            Murmur2Step(h, MurmurLoadAligned32(p));
        return Murmur2Finish(h, p, length);
    }

    uint32_t tailValue = 0;
    const int tailLength = MurmurWalkUnaligned(p, length, [&h](uint32_t word) { Murmur2Step(h, word); }, tailValue);
    if (tailLength > 0)
    {
        h ^= tailValue;
        h *= kMurmur2Multiplier;
    }
    return Murmur2Finish(h, nullptr, 0);
}

uint32_t MurmurHash2A(const void* data, int length, uint32_t seed)
{
    length = MurmurValidLength(length);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    const uint32_t totalLength = static_cast<uint32_t>(length);
    uint32_t h = seed;
    for (; length >= 4; length -= 4, p += 4)
        Murmur2Step(h, MurmurLoad32(p));
    // The tail word is mixed even when it is empty, then the length like one more word.
    Murmur2Step(h, MurmurTailBytes(p, length));
    Murmur2Step(h, totalLength);
    h ^= h >> 13;
    h *= kMurmur2Multiplier;
    h ^= h >> 15;
    return h;
}

uint64_t MurmurHash64A(const void* data, int length, uint64_t seed)
{
    length = MurmurValidLength(length);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint64_t h = seed ^ (static_cast<uint64_t>(length) * kMurmur64Multiplier);
    for (const uint8_t* end = p + (length / 8) * 8; p != end; p += 8)
    {
        uint64_t k = MurmurLoad64(p);
        k *= kMurmur64Multiplier;
        k ^= k >> kMurmur64Shift;
        k *= kMurmur64Multiplier;
        h ^= k;
        h *= kMurmur64Multiplier;
    }

    const int tailLength = length & 7;
    if (tailLength != 0)
    {
        uint64_t tail = 0;
        for (int i = tailLength - 1; i >= 0; --i)
            tail = (tail << 8) | p[i];
        h ^= tail;
        h *= kMurmur64Multiplier;
    }
    h ^= h >> kMurmur64Shift;
    h *= kMurmur64Multiplier;
    h ^= h >> kMurmur64Shift;
    return h;
}

uint64_t MurmurHash64B(const void* data, int length, uint64_t seed)
{
    length = MurmurValidLength(length);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t h1 = static_cast<uint32_t>(seed) ^ static_cast<uint32_t>(length);
    uint32_t h2 = static_cast<uint32_t>(seed >> 32);

    for (; length >= 8; length -= 8, p += 8)
    {
        Murmur2Step(h1, MurmurLoad32(p));
        Murmur2Step(h2, MurmurLoad32(p + 4));
    }
    if (length >= 4)
    {
        Murmur2Step(h1, MurmurLoad32(p));
        p += 4;
        length -= 4;
    }
    if (length > 0)
    {
        h2 ^= MurmurTailBytes(p, length);
        h2 *= kMurmur2Multiplier;
    }

    h1 ^= h2 >> 18; h1 *= kMurmur2Multiplier;
    h2 ^= h1 >> 22; h2 *= kMurmur2Multiplier;
    h1 ^= h2 >> 17; h1 *= kMurmur2Multiplier;
    h2 ^= h1 >> 19; h2 *= kMurmur2Multiplier;
    return (static_cast<uint64_t>(h1) << 32) | h2;
}

uint32_t MurmurHash3_x86_32(const void* data, int length, uint32_t seed, void* out)
{
    length = MurmurValidLength(length);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    constexpr uint32_t c1 = 0xCC9E2D51u;
    constexpr uint32_t c2 = 0x1B873593u;
    uint32_t h1 = seed;

    const int blocks = length / 4;
    for (int i = 0; i < blocks; ++i, p += 4)
    {
        uint32_t k1 = MurmurLoad32(p);
        k1 *= c1;
        k1 = MurmurRotate32(k1, 15);
        k1 *= c2;
        h1 ^= k1;
        h1 = MurmurRotate32(h1, 13);
        h1 = h1 * 5 + 0xE6546B64u;
    }

    const int tailLength = length & 3;
    if (tailLength != 0)
    {
        uint32_t k1 = MurmurTailBytes(p, tailLength);
        k1 *= c1;
        k1 = MurmurRotate32(k1, 15);
        k1 *= c2;
        h1 ^= k1;
    }

    h1 ^= static_cast<uint32_t>(length);
    h1 = Murmur3Fmix32(h1);
    memcpy(out, &h1, sizeof(h1));
    return h1;
}

void MurmurHash3_x86_128(const void* data, int length, uint32_t seed, void* out)
{
    length = MurmurValidLength(length);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    constexpr uint32_t c1 = 0x239B961Bu;
    constexpr uint32_t c2 = 0xAB0E9789u;
    constexpr uint32_t c3 = 0x38B34AE5u;
    constexpr uint32_t c4 = 0xA1E38B93u;
    uint32_t h1 = seed, h2 = seed, h3 = seed, h4 = seed;

    const int blocks = length / 16;
    for (int i = 0; i < blocks; ++i, p += 16)
    {
        uint32_t k1 = MurmurLoad32(p);
        uint32_t k2 = MurmurLoad32(p + 4);
        uint32_t k3 = MurmurLoad32(p + 8);
        uint32_t k4 = MurmurLoad32(p + 12);

        k1 *= c1; k1 = MurmurRotate32(k1, 15); k1 *= c2; h1 ^= k1;
        h1 = MurmurRotate32(h1, 19); h1 += h2; h1 = h1 * 5 + 0x561CCD1Bu;
        k2 *= c2; k2 = MurmurRotate32(k2, 16); k2 *= c3; h2 ^= k2;
        h2 = MurmurRotate32(h2, 17); h2 += h3; h2 = h2 * 5 + 0x0BCAA747u;
        k3 *= c3; k3 = MurmurRotate32(k3, 17); k3 *= c4; h3 ^= k3;
        h3 = MurmurRotate32(h3, 15); h3 += h4; h3 = h3 * 5 + 0x96CD1C35u;
        k4 *= c4; k4 = MurmurRotate32(k4, 18); k4 *= c1; h4 ^= k4;
        h4 = MurmurRotate32(h4, 13); h4 += h1; h4 = h4 * 5 + 0x32AC3B17u;
    }

    // The tail's lanes, each little-endian; a lane is mixed only when a byte of it is present.
    const int tailLength = length & 15;
    uint32_t tailLanes[4] = {0, 0, 0, 0};
    for (int i = 0; i < tailLength; ++i)
        tailLanes[i / 4] |= static_cast<uint32_t>(p[i]) << (8 * (i & 3));
    if (tailLength > 12)
    {
        uint32_t k4 = tailLanes[3];
        k4 *= c4; k4 = MurmurRotate32(k4, 18); k4 *= c1; h4 ^= k4;
    }
    if (tailLength > 8)
    {
        uint32_t k3 = tailLanes[2];
        k3 *= c3; k3 = MurmurRotate32(k3, 17); k3 *= c4; h3 ^= k3;
    }
    if (tailLength > 4)
    {
        uint32_t k2 = tailLanes[1];
        k2 *= c2; k2 = MurmurRotate32(k2, 16); k2 *= c3; h2 ^= k2;
    }
    if (tailLength > 0)
    {
        uint32_t k1 = tailLanes[0];
        k1 *= c1; k1 = MurmurRotate32(k1, 15); k1 *= c2; h1 ^= k1;
    }

    const uint32_t totalLength = static_cast<uint32_t>(length);
    h1 ^= totalLength; h2 ^= totalLength; h3 ^= totalLength; h4 ^= totalLength;
    h1 += h2; h1 += h3; h1 += h4;
    h2 += h1; h3 += h1; h4 += h1;
    h1 = Murmur3Fmix32(h1);
    h2 = Murmur3Fmix32(h2);
    h3 = Murmur3Fmix32(h3);
    h4 = Murmur3Fmix32(h4);
    h1 += h2; h1 += h3; h1 += h4;
    h2 += h1; h3 += h1; h4 += h1;

    const uint32_t result[4] = {h1, h2, h3, h4};
    memcpy(out, result, sizeof(result));
}

void MurmurHash3_x64_128(const void* data, int length, uint32_t seed, void* out)
{
    length = MurmurValidLength(length);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    constexpr uint64_t c1 = 0x87C37B91114253D5ull;
    constexpr uint64_t c2 = 0x4CF5AD432745937Full;
    uint64_t h1 = seed;
    uint64_t h2 = seed;

    const int blocks = length / 16;
    for (int i = 0; i < blocks; ++i, p += 16)
    {
        uint64_t k1 = MurmurLoad64(p);
        uint64_t k2 = MurmurLoad64(p + 8);

        k1 *= c1; k1 = MurmurRotate64(k1, 31); k1 *= c2; h1 ^= k1;
        h1 = MurmurRotate64(h1, 27); h1 += h2; h1 = h1 * 5 + 0x52DCE729u;
        k2 *= c2; k2 = MurmurRotate64(k2, 33); k2 *= c1; h2 ^= k2;
        h2 = MurmurRotate64(h2, 31); h2 += h1; h2 = h2 * 5 + 0x38495AB5u;
    }

    const int tailLength = length & 15;
    uint64_t tailLanes[2] = {0, 0};
    for (int i = 0; i < tailLength; ++i)
        tailLanes[i / 8] |= static_cast<uint64_t>(p[i]) << (8 * (i & 7));
    if (tailLength > 8)
    {
        uint64_t k2 = tailLanes[1];
        k2 *= c2; k2 = MurmurRotate64(k2, 33); k2 *= c1; h2 ^= k2;
    }
    if (tailLength > 0)
    {
        uint64_t k1 = tailLanes[0];
        k1 *= c1; k1 = MurmurRotate64(k1, 31); k1 *= c2; h1 ^= k1;
    }

    h1 ^= static_cast<uint64_t>(length);
    h2 ^= static_cast<uint64_t>(length);
    h1 += h2;
    h2 += h1;
    h1 = Murmur3Fmix64(h1);
    h2 = Murmur3Fmix64(h2);
    h1 += h2;
    h2 += h1;

    const uint64_t result[2] = {h1, h2};
    memcpy(out, result, sizeof(result));
}
