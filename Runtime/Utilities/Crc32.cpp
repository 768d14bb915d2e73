#include "Runtime/Utilities/Crc32.h"

#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#include <wmmintrin.h>
#define ZANTH_CRC32_FOLDING 1
#else
#define ZANTH_CRC32_FOLDING 0
#endif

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

uint32_t Crc32UpdateTables(uint32_t crc, const uint8_t* bytes, size_t length)
{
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

#if ZANTH_CRC32_FOLDING
// Below this the folding's set-up and final reduction cost more than the tables.
constexpr size_t kCrc32FoldingMinimum = 64;

// The folding constants of the reflected polynomial, each a 33-bit remainder of a power of x
// modulo P(x), bit-reflected: for folding a lane across 512 bits (four lanes) and across 128 bits
// (the high and the low half of a lane each have their own), for the step from 64 to 32 bits, then
// P(x) itself and floor(x^64 / P(x)) for the final Barrett reduction.
constexpr uint64_t kFoldAcross512Low = 0x154442BD4u;
constexpr uint64_t kFoldAcross512High = 0x1C6E41596u;
constexpr uint64_t kFoldAcross128Low = 0x1751997D0u;
constexpr uint64_t kFoldAcross128High = 0x0CCAA009Eu;
constexpr uint64_t kFoldAcross64 = 0x163CD6124u;
constexpr uint64_t kReflectedPolynomial33 = 0x1DB710641u;
constexpr uint64_t kBarrettQuotient = 0x1F7011641u;

// The lane carried over the distance the constants span, added to the lane it lands on.
__attribute__((target("pclmul,sse2"))) inline __m128i Crc32FoldLane(__m128i lane, __m128i constants, __m128i next)
{
    const __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(lane, constants, 0x00), high), next);
}

// Carry-less multiplication folds the message 64 bytes at a time into four 128-bit lanes, the
// lanes into one, and reduces that to the 32-bit remainder: the same remainder the byte table
// computes, since both divide the same polynomial. length is a multiple of 16, at least 64.
__attribute__((target("pclmul,sse2"))) uint32_t Crc32UpdateFolding(uint32_t crc, const uint8_t* bytes, size_t length)
{
    const __m128i* blocks = reinterpret_cast<const __m128i*>(bytes);
    __m128i x0 = _mm_xor_si128(_mm_loadu_si128(blocks + 0), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x1 = _mm_loadu_si128(blocks + 1);
    __m128i x2 = _mm_loadu_si128(blocks + 2);
    __m128i x3 = _mm_loadu_si128(blocks + 3);
    blocks += 4;
    length -= 64;

    const __m128i across512 = _mm_set_epi64x(static_cast<long long>(kFoldAcross512High),
                                             static_cast<long long>(kFoldAcross512Low));
    for (; length >= 64; length -= 64, blocks += 4)
    {
        x0 = Crc32FoldLane(x0, across512, _mm_loadu_si128(blocks + 0));
        x1 = Crc32FoldLane(x1, across512, _mm_loadu_si128(blocks + 1));
        x2 = Crc32FoldLane(x2, across512, _mm_loadu_si128(blocks + 2));
        x3 = Crc32FoldLane(x3, across512, _mm_loadu_si128(blocks + 3));
    }

    const __m128i across128 = _mm_set_epi64x(static_cast<long long>(kFoldAcross128High),
                                             static_cast<long long>(kFoldAcross128Low));
    __m128i x = Crc32FoldLane(x0, across128, x1);
    x = Crc32FoldLane(x, across128, x2);
    x = Crc32FoldLane(x, across128, x3);
    for (; length >= 16; length -= 16, ++blocks)
        x = Crc32FoldLane(x, across128, _mm_loadu_si128(blocks));

    // 128 bits to 64, appending the 32 zero bits the remainder needs.
    x = _mm_xor_si128(_mm_srli_si128(x, 8), _mm_clmulepi64_si128(across128, x, 0x01));
    const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
    x = _mm_xor_si128(_mm_srli_si128(x, 4),
                      _mm_clmulepi64_si128(_mm_and_si128(x, low32),
                                           _mm_set_epi64x(0, static_cast<long long>(kFoldAcross64)), 0x00));

    // Barrett reduction of the 64 bits left to the 32-bit remainder.
    const __m128i barrett = _mm_set_epi64x(static_cast<long long>(kBarrettQuotient),
                                           static_cast<long long>(kReflectedPolynomial33));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low32), barrett, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
    x = _mm_xor_si128(x, t);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x, 4)));
}

// Asked of the processor once; a race between first callers only repeats the question.
constinit std::atomic<int> gCrc32FoldingSupport{0};

bool ProcessorCanFold()
{
    int support = gCrc32FoldingSupport.load(std::memory_order_relaxed);
    if (support == 0)
    {
        // Initialises the compiler's processor record when this runs before its own initialiser.
        __builtin_cpu_init();
        support = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2") ? 1 : -1;
        gCrc32FoldingSupport.store(support, std::memory_order_relaxed);
    }
    return support > 0;
}
#endif
}

uint32_t Crc32Update(uint32_t crc, const void* data, size_t length)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
#if ZANTH_CRC32_FOLDING
    if (length >= kCrc32FoldingMinimum && ProcessorCanFold())
    {
        const size_t folded = length & ~size_t(15);
        crc = Crc32UpdateFolding(crc, bytes, folded);
        bytes += folded;
        length -= folded;
    }
#endif
    return Crc32UpdateTables(crc, bytes, length);
}

const uint32_t* BuildCrcTable()
{
    return gCrc32Tables.slices[0];
}
