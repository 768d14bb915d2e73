#include "Runtime/Utilities/Crc32.h"

#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the eight-byte step reads little-endian words");

namespace
{
constexpr uint32_t kCrc32ReflectedPolynomial = 0xEDB88320u;

// Slice 0 is the usual byte table; slice k advances a byte through k further zero bytes, so that
// eight bytes are folded in with eight independent lookups instead of a chain of eight.
struct Crc32Tables
{
    uint32_t slices[8][256];
};

constexpr Crc32Tables MakeCrc32Tables()
{
    Crc32Tables tables = {};
    for (uint32_t byte = 0; byte < 256; ++byte)
    {
        uint32_t value = byte;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1u) ? (value >> 1) ^ kCrc32ReflectedPolynomial : value >> 1;
        tables.slices[0][byte] = value;
    }
    for (int slice = 1; slice < 8; ++slice)
    {
        for (uint32_t byte = 0; byte < 256; ++byte)
        {
            const uint32_t previous = tables.slices[slice - 1][byte];
            tables.slices[slice][byte] = (previous >> 8) ^ tables.slices[0][previous & 0xFFu];
        }
    }
    return tables;
}

// Computed by the compiler: the tables exist before the first static initialiser, so a CRC taken
// from any initialiser is already right.
constinit const Crc32Tables gCrc32Tables = MakeCrc32Tables();
}

uint32_t Crc32Update(uint32_t crc, const void* data, size_t length)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    const uint32_t(&t)[8][256] = gCrc32Tables.slices;
    for (; length >= 8; length -= 8, bytes += 8)
    {
        uint32_t low, high;
        memcpy(&low, bytes, 4);
        memcpy(&high, bytes + 4, 4);
        low ^= crc;
        crc = t[7][low & 0xFFu] ^ t[6][(low >> 8) & 0xFFu] ^ t[5][(low >> 16) & 0xFFu] ^ t[4][low >> 24] ^
              t[3][high & 0xFFu] ^ t[2][(high >> 8) & 0xFFu] ^ t[1][(high >> 16) & 0xFFu] ^ t[0][high >> 24];
    }
    for (size_t i = 0; i < length; ++i)
        crc = t[0][(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
    return crc;
}

const uint32_t* BuildCrcTable()
{
    return gCrc32Tables.slices[0];
}
