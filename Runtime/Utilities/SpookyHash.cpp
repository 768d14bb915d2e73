#include "Runtime/Utilities/SpookyHash.h"

#include <cstring>

namespace
{
// Odd, irregular bit pattern that fills the state words no seed covers.
constexpr uint64_t kSpookyConstant = 0xDEADBEEFDEADBEEFull;

inline uint64_t SpookyRotate(uint64_t x, int k)
{
    return (x << k) | (x >> (64 - k));
}

inline uint64_t SpookyLoad64(const uint8_t* p)
{
    uint64_t value;
    memcpy(&value, p, sizeof(value));
    return value;
}

inline uint32_t SpookyLoad32(const uint8_t* p)
{
    uint32_t value;
    memcpy(&value, p, sizeof(value));
    return value;
}

// One 96-byte block into the twelve-word state.
inline void SpookyMix(const uint8_t* block, uint64_t* s)
{
    uint64_t d[SpookyHash::kStateWords];
    memcpy(d, block, sizeof(d));
    s[0] += d[0];   s[2] ^= s[10];  s[11] ^= s[0];  s[0] = SpookyRotate(s[0], 11);   s[11] += s[1];
    s[1] += d[1];   s[3] ^= s[11];  s[0] ^= s[1];   s[1] = SpookyRotate(s[1], 32);   s[0] += s[2];
    s[2] += d[2];   s[4] ^= s[0];   s[1] ^= s[2];   s[2] = SpookyRotate(s[2], 43);   s[1] += s[3];
    s[3] += d[3];   s[5] ^= s[1];   s[2] ^= s[3];   s[3] = SpookyRotate(s[3], 31);   s[2] += s[4];
    s[4] += d[4];   s[6] ^= s[2];   s[3] ^= s[4];   s[4] = SpookyRotate(s[4], 17);   s[3] += s[5];
    s[5] += d[5];   s[7] ^= s[3];   s[4] ^= s[5];   s[5] = SpookyRotate(s[5], 28);   s[4] += s[6];
    s[6] += d[6];   s[8] ^= s[4];   s[5] ^= s[6];   s[6] = SpookyRotate(s[6], 39);   s[5] += s[7];
    s[7] += d[7];   s[9] ^= s[5];   s[6] ^= s[7];   s[7] = SpookyRotate(s[7], 57);   s[6] += s[8];
    s[8] += d[8];   s[10] ^= s[6];  s[7] ^= s[8];   s[8] = SpookyRotate(s[8], 55);   s[7] += s[9];
    s[9] += d[9];   s[11] ^= s[7];  s[8] ^= s[9];   s[9] = SpookyRotate(s[9], 54);   s[8] += s[10];
    s[10] += d[10]; s[0] ^= s[8];   s[9] ^= s[10];  s[10] = SpookyRotate(s[10], 22); s[9] += s[11];
    s[11] += d[11]; s[1] ^= s[9];   s[10] ^= s[11]; s[11] = SpookyRotate(s[11], 46); s[10] += s[0];
}

inline void SpookyEndPartial(uint64_t* h)
{
    h[11] += h[1];  h[2] ^= h[11];  h[1] = SpookyRotate(h[1], 44);
    h[0] += h[2];   h[3] ^= h[0];   h[2] = SpookyRotate(h[2], 15);
    h[1] += h[3];   h[4] ^= h[1];   h[3] = SpookyRotate(h[3], 34);
    h[2] += h[4];   h[5] ^= h[2];   h[4] = SpookyRotate(h[4], 21);
    h[3] += h[5];   h[6] ^= h[3];   h[5] = SpookyRotate(h[5], 38);
    h[4] += h[6];   h[7] ^= h[4];   h[6] = SpookyRotate(h[6], 33);
    h[5] += h[7];   h[8] ^= h[5];   h[7] = SpookyRotate(h[7], 10);
    h[6] += h[8];   h[9] ^= h[6];   h[8] = SpookyRotate(h[8], 13);
    h[7] += h[9];   h[10] ^= h[7];  h[9] = SpookyRotate(h[9], 38);
    h[8] += h[10];  h[11] ^= h[8];  h[10] = SpookyRotate(h[10], 53);
    h[9] += h[11];  h[0] ^= h[9];   h[11] = SpookyRotate(h[11], 42);
    h[10] += h[0];  h[1] ^= h[10];  h[0] = SpookyRotate(h[0], 54);
}

// The final block is added into the state (the V2 change) before three rounds of end mixing.
inline void SpookyEnd(const uint8_t* block, uint64_t* h)
{
    uint64_t d[SpookyHash::kStateWords];
    memcpy(d, block, sizeof(d));
    for (int i = 0; i < SpookyHash::kStateWords; ++i)
        h[i] += d[i];
    SpookyEndPartial(h);
    SpookyEndPartial(h);
    SpookyEndPartial(h);
}

// Pads a final partial block (0 to 95 bytes) with zeros and its length in the last byte.
inline void SpookyEndWithRemainder(const uint8_t* tail, size_t remainder, uint64_t* h)
{
    uint8_t block[SpookyHash::kBlockBytes];
    memcpy(block, tail, remainder);
    memset(block + remainder, 0, SpookyHash::kBlockBytes - remainder);
    block[SpookyHash::kBlockBytes - 1] = static_cast<uint8_t>(remainder);
    SpookyEnd(block, h);
}

inline void SpookyStartState(uint64_t seed1, uint64_t seed2, uint64_t* h)
{
    for (int i = 0; i < SpookyHash::kStateWords; i += 3)
    {
        h[i] = seed1;
        h[i + 1] = seed2;
        h[i + 2] = kSpookyConstant;
    }
}

inline void SpookyShortMix(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
{
    h2 = SpookyRotate(h2, 50); h2 += h3; h0 ^= h2;
    h3 = SpookyRotate(h3, 52); h3 += h0; h1 ^= h3;
    h0 = SpookyRotate(h0, 30); h0 += h1; h2 ^= h0;
    h1 = SpookyRotate(h1, 41); h1 += h2; h3 ^= h1;
    h2 = SpookyRotate(h2, 54); h2 += h3; h0 ^= h2;
    h3 = SpookyRotate(h3, 48); h3 += h0; h1 ^= h3;
    h0 = SpookyRotate(h0, 38); h0 += h1; h2 ^= h0;
    h1 = SpookyRotate(h1, 37); h1 += h2; h3 ^= h1;
    h2 = SpookyRotate(h2, 62); h2 += h3; h0 ^= h2;
    h3 = SpookyRotate(h3, 34); h3 += h0; h1 ^= h3;
    h0 = SpookyRotate(h0, 5);  h0 += h1; h2 ^= h0;
    h1 = SpookyRotate(h1, 36); h1 += h2; h3 ^= h1;
}

inline void SpookyShortEnd(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
{
    h3 ^= h2; h2 = SpookyRotate(h2, 15); h3 += h2;
    h0 ^= h3; h3 = SpookyRotate(h3, 52); h0 += h3;
    h1 ^= h0; h0 = SpookyRotate(h0, 26); h1 += h0;
    h2 ^= h1; h1 = SpookyRotate(h1, 51); h2 += h1;
    h3 ^= h2; h2 = SpookyRotate(h2, 28); h3 += h2;
    h0 ^= h3; h3 = SpookyRotate(h3, 9);  h0 += h3;
    h1 ^= h0; h0 = SpookyRotate(h0, 47); h1 += h0;
    h2 ^= h1; h1 = SpookyRotate(h1, 54); h2 += h1;
    h3 ^= h2; h2 = SpookyRotate(h2, 32); h3 += h2;
    h0 ^= h3; h3 = SpookyRotate(h3, 25); h0 += h3;
    h1 ^= h0; h0 = SpookyRotate(h0, 63); h1 += h0;
}
}

void SpookyHash128(const void* data, size_t length, uint64_t& hash1, uint64_t& hash2)
{
    if (length < SpookyHash::kBufferBytes)
    {
        SpookyHashShort(data, length, hash1, hash2);
        return;
    }

    uint64_t h[SpookyHash::kStateWords];
    SpookyStartState(hash1, hash2, h);

    const uint8_t* p = static_cast<const uint8_t*>(data);
    const size_t wholeBlocks = length / SpookyHash::kBlockBytes;
    for (size_t i = 0; i < wholeBlocks; ++i, p += SpookyHash::kBlockBytes)
        SpookyMix(p, h);

    SpookyEndWithRemainder(p, length - wholeBlocks * SpookyHash::kBlockBytes, h);
    hash1 = h[0];
    hash2 = h[1];
}

void SpookyHashShort(const void* data, size_t length, uint64_t& hash1, uint64_t& hash2)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    size_t remainder = length % 32;
    uint64_t a = hash1;
    uint64_t b = hash2;
    uint64_t c = kSpookyConstant;
    uint64_t d = kSpookyConstant;

    if (length > 15)
    {
        // Whole 32-byte pieces, then one 16-byte piece when that much is left.
        for (const uint8_t* end = p + (length / 32) * 32; p < end; p += 32)
        {
            c += SpookyLoad64(p);
            d += SpookyLoad64(p + 8);
            SpookyShortMix(a, b, c, d);
            a += SpookyLoad64(p + 16);
            b += SpookyLoad64(p + 24);
        }
        if (remainder >= 16)
        {
            c += SpookyLoad64(p);
            d += SpookyLoad64(p + 8);
            SpookyShortMix(a, b, c, d);
            p += 16;
            remainder -= 16;
        }
    }

    // V2 adds the length here; the first version assigned it.
    d += static_cast<uint64_t>(length) << 56;
    switch (remainder)
    {
        case 15: d += static_cast<uint64_t>(p[14]) << 48; [[fallthrough]];
        case 14: d += static_cast<uint64_t>(p[13]) << 40; [[fallthrough]];
        case 13: d += static_cast<uint64_t>(p[12]) << 32; [[fallthrough]];
        case 12: d += SpookyLoad32(p + 8); c += SpookyLoad64(p); break;
        case 11: d += static_cast<uint64_t>(p[10]) << 16; [[fallthrough]];
        case 10: d += static_cast<uint64_t>(p[9]) << 8; [[fallthrough]];
        case 9: d += static_cast<uint64_t>(p[8]); [[fallthrough]];
        case 8: c += SpookyLoad64(p); break;
        case 7: c += static_cast<uint64_t>(p[6]) << 48; [[fallthrough]];
        case 6: c += static_cast<uint64_t>(p[5]) << 40; [[fallthrough]];
        case 5: c += static_cast<uint64_t>(p[4]) << 32; [[fallthrough]];
        case 4: c += SpookyLoad32(p); break;
        case 3: c += static_cast<uint64_t>(p[2]) << 16; [[fallthrough]];
        case 2: c += static_cast<uint64_t>(p[1]) << 8; [[fallthrough]];
        case 1: c += static_cast<uint64_t>(p[0]); break;
        case 0: c += kSpookyConstant; d += kSpookyConstant; break;
    }
    SpookyShortEnd(a, b, c, d);
    hash1 = a;
    hash2 = b;
}

void SpookyHash::Init(uint64_t seed1, uint64_t seed2)
{
    m_Length = 0;
    m_Remainder = 0;
    m_State[0] = seed1;
    m_State[1] = seed2;
}

void SpookyHash::Update(const void* data, size_t length)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint8_t* buffer = reinterpret_cast<uint8_t*>(m_Data);

    if (length < static_cast<size_t>(kBufferBytes - m_Remainder))
    {
        if (length != 0)
            memcpy(buffer + m_Remainder, p, length);
        m_Length += length;
        m_Remainder = static_cast<uint8_t>(m_Remainder + length);
        return;
    }

    // From here on the stream is at least 192 bytes long and takes the block form: the state words
    // hold the seeds only until the first blocks are mixed.
    uint64_t h[kStateWords];
    if (m_Length < kBufferBytes)
        SpookyStartState(m_State[0], m_State[1], h);
    else
        memcpy(h, m_State, sizeof(h));
    m_Length += length;

    if (m_Remainder != 0)
    {
        const size_t prefix = kBufferBytes - m_Remainder;
        memcpy(buffer + m_Remainder, p, prefix);
        SpookyMix(buffer, h);
        SpookyMix(buffer + kBlockBytes, h);
        p += prefix;
        length -= prefix;
    }

    const size_t wholeBlocks = length / kBlockBytes;
    for (size_t i = 0; i < wholeBlocks; ++i, p += kBlockBytes)
        SpookyMix(p, h);

    const size_t remainder = length - wholeBlocks * kBlockBytes;
    m_Remainder = static_cast<uint8_t>(remainder);
    if (remainder != 0)
        memcpy(buffer, p, remainder);
    memcpy(m_State, h, sizeof(h));
}

void SpookyHash::Final(uint64_t& hash1, uint64_t& hash2) const
{
    const uint8_t* buffer = reinterpret_cast<const uint8_t*>(m_Data);
    if (m_Length < kBufferBytes)
    {
        hash1 = m_State[0];
        hash2 = m_State[1];
        SpookyHashShort(buffer, m_Length, hash1, hash2);
        return;
    }

    uint64_t h[kStateWords];
    memcpy(h, m_State, sizeof(h));
    size_t remainder = m_Remainder;
    if (remainder >= kBlockBytes)
    {
        SpookyMix(buffer, h);
        buffer += kBlockBytes;
        remainder -= kBlockBytes;
    }
    SpookyEndWithRemainder(buffer, remainder, h);
    hash1 = h[0];
    hash2 = h[1];
}
