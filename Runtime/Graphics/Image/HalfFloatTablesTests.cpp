#include "Runtime/Graphics/Image/HalfFloatTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
float FloatOfBits(uint32_t bits)
{
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

uint32_t BitsOfFloat(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The value of a half by its definition, in double precision; NaNs as their float bit pattern.
uint32_t ReferenceFloatBitsOfHalf(uint32_t h)
{
    const int sign = (h >> 15) & 1;
    const int exponent = (h >> 10) & 31;
    const int mantissa = h & 1023;
    if (exponent == 31)
        return (static_cast<uint32_t>(sign) << 31) | 0x7F800000u | (static_cast<uint32_t>(mantissa) << 13);
    const double magnitude = exponent == 0 ? std::ldexp(mantissa, -24) : std::ldexp(1024 + mantissa, exponent - 25);
    return BitsOfFloat(static_cast<float>(sign ? -magnitude : magnitude));
}

bool IsHalfNaN(uint16_t h)
{
    return (h & 0x7C00) == 0x7C00 && (h & 0x3FF) != 0;
}
}

TEST(HalfFloatTables, EveryHalfReadsAsItsExactValue)
{
    for (uint32_t h = 0; h < 65536; ++h)
        ASSERT_EQ(HalfToFloatTable[h], ReferenceFloatBitsOfHalf(h)) << std::hex << h;
    EXPECT_EQ(HalfToFloatByTable(0x7BFF), 65504.0f);
    EXPECT_EQ(HalfToFloatByTable(0x0001), std::ldexp(1.0f, -24));
    EXPECT_EQ(HalfToFloatByTable(0xFC00), -INFINITY);
}

TEST(HalfFloatTables, EveryHalfSurvivesTheRoundingConversion)
{
    for (uint32_t h = 0; h < 65536; ++h)
    {
        const uint16_t half = static_cast<uint16_t>(h);
        const uint16_t back = FloatToHalfRounded(HalfToFloatByTable(half));
        if (IsHalfNaN(half))
            ASSERT_TRUE(IsHalfNaN(back) && (back & 0x8000) == (half & 0x8000)) << std::hex << h;
        else if (half == 0x8000)
            ASSERT_EQ(back, 0x0000) << "a zero's sign is not carried over";
        else
            ASSERT_EQ(back, half) << std::hex << h;
    }
}

TEST(HalfFloatTables, HalfwayValuesRoundAwayFromZero)
{
    // Between every two neighbouring finite halves (and between the largest and infinity): the
    // midpoint goes up in magnitude, the float just below it down. Both signs.
    for (uint32_t h = 0; h < 0x7C00; ++h)
    {
        const double low = HalfToFloatByTable(static_cast<uint16_t>(h));
        const double high = h + 1 < 0x7C00 ? HalfToFloatByTable(static_cast<uint16_t>(h + 1)) : 65536.0;
        const float middle = static_cast<float>((low + high) / 2);
        const float below = std::nextafter(middle, 0.0f);
        const float above = std::nextafter(middle, INFINITY);
        for (int sign = 0; sign < 2; ++sign)
        {
            const float s = sign ? -1.0f : 1.0f;
            const uint16_t signBit = sign ? 0x8000 : 0;
            const uint16_t lower = h == 0 ? 0 : static_cast<uint16_t>(h | signBit);
            ASSERT_EQ(FloatToHalfRounded(s * middle), static_cast<uint16_t>((h + 1) | signBit)) << std::hex << h << " sign " << sign;
            ASSERT_EQ(FloatToHalfRounded(s * above), static_cast<uint16_t>((h + 1) | signBit)) << std::hex << h;
            ASSERT_EQ(FloatToHalfRounded(s * below), lower) << std::hex << h << " sign " << sign;
        }
    }
}

TEST(HalfFloatTables, ListedConversions)
{
    const std::pair<float, uint16_t> cases[] = {
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
        {0.5f, 0x3800},
        {65504.0f, 0x7BFF},
        {65520.0f, 0x7C00},
        {1.0e6f, 0x7C00},
        {std::ldexp(1.0f, -14), 0x0400},
        {std::ldexp(1.0f, -24), 0x0001},
        {std::ldexp(1.0f, -26), 0x0000},
        {-0.0f, 0x0000},
        {INFINITY, 0x7C00},
        {-INFINITY, 0xFC00},
        {FloatOfBits(0x7FC00000u), 0x7E00},
        // Just below 2^-14 with dropped bits that round up: the smallest normal, not a denormal.
        {std::nextafter(std::ldexp(1.0f, -14), 0.0f), 0x0400},
        // Rounding, where truncation would give 0x3999.
        {0.7f, 0x399A},
    };
    for (const auto& [value, half] : cases)
        EXPECT_EQ(FloatToHalfRounded(value), half) << value;
    // A NaN whose top ten payload bits are zero is still a NaN, with its sign.
    EXPECT_TRUE(IsHalfNaN(FloatToHalfRounded(FloatOfBits(0x7F800001u))));
    EXPECT_EQ(FloatToHalfRounded(FloatOfBits(0xFF800001u)) & 0x8000, 0x8000);
    // The base table sends exactly the exponents of normal halves 1 to 29 to the fast path.
    for (uint32_t e = 0; e < 256; ++e)
    {
        const bool fast = e >= 113 && e <= 141;
        EXPECT_EQ(FloatToHalfBaseTable[e], fast ? (e - 112) << 10 : 0u) << e;
        EXPECT_EQ(FloatToHalfBaseTable[e + 256], fast ? ((e - 112) << 10) | 0x8000u : 0u) << e;
    }
}
