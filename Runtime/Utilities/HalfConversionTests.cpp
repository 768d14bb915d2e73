#include "Runtime/Utilities/HalfConversion.h"

#include <gtest/gtest.h>

#include <cpuid.h>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <limits>
#include <random>

namespace
{
float HalfTestFloatFromBits(uint32_t bits)
{
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

uint32_t HalfTestBitsOfFloat(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The processor's own converter with truncation: an anchor for every finite value below 65536,
// where truncating conversion has exactly one answer.
__attribute__((target("f16c"))) uint16_t HardwareFloatToHalfTruncated(float value)
{
    return static_cast<uint16_t>(_cvtss_sh(value, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
}

__attribute__((target("f16c"))) float HardwareHalfToFloat(uint16_t half)
{
    return _cvtsh_ss(half);
}

class HalfConversion : public testing::Test
{
protected:
    void SetUp() override { InitializeHalfConversionTables(); }
};

TEST_F(HalfConversion, EdgeValuesConvertAsTruncation)
{
    struct HalfCase
    {
        float value;
        uint16_t half;
    };
    const float infinity = std::numeric_limits<float>::infinity();
    const HalfCase cases[] = {
        {0.0f, 0x0000},
        {-0.0f, 0x8000},
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
        {65504.0f, 0x7BFF},
        {65519.0f, 0x7BFF},          // rounding would give 65504 too, truncation must not overflow
        {65535.99f, 0x7BFF},
        {65536.0f, 0x7C00},
        {-65536.0f, 0xFC00},
        {3.0e38f, 0x7C00},
        {infinity, 0x7C00},
        {-infinity, 0xFC00},
        {std::ldexp(1.0f, -14), 0x0400},         // smallest normal half
        {std::ldexp(1023.0f, -24), 0x03FF},      // largest subnormal half
        {std::ldexp(1.0f, -24), 0x0001},         // smallest subnormal half
        {std::ldexp(1.9f, -24), 0x0001},         // truncated, not rounded up
        {std::ldexp(1.0f, -25), 0x0000},
        {-std::ldexp(1.0f, -25), 0x8000},
        {std::ldexp(1.0f, -130), 0x0000},        // float subnormal
        {1.0009765625f, 0x3C01},
        {1.0004f, 0x3C00},
        {-1.0019f, 0xBC01},
    };
    for (const HalfCase& c : cases)
        EXPECT_EQ(c.half, FloatToHalf(c.value)) << c.value;
}

TEST_F(HalfConversion, NaNKeepsTheTopTenMantissaBits)
{
    EXPECT_EQ(0x7E00, FloatToHalf(HalfTestFloatFromBits(0x7FC00000u)));
    EXPECT_EQ(0xFE00, FloatToHalf(HalfTestFloatFromBits(0xFFC00000u)));
    EXPECT_EQ(0x7C01, FloatToHalf(HalfTestFloatFromBits(0x7F802000u)));
    // Payload only in the dropped low 13 bits: the result reads as infinity.
    EXPECT_EQ(0x7C00, FloatToHalf(HalfTestFloatFromBits(0x7F800001u)));
}

TEST_F(HalfConversion, EveryHalfSurvivesTheRoundTrip)
{
    for (uint32_t half = 0; half < 0x10000; ++half)
        ASSERT_EQ(half, FloatToHalf(HalfToFloat(static_cast<uint16_t>(half)))) << std::hex << half;
}

TEST_F(HalfConversion, AgreesWithTheProcessorConverter)
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || (ecx & bit_F16C) == 0)
        GTEST_SKIP() << "no F16C instructions on this processor";

    for (uint32_t half = 0; half < 0x10000; ++half)
    {
        const float expected = HardwareHalfToFloat(static_cast<uint16_t>(half));
        const float actual = HalfToFloat(static_cast<uint16_t>(half));
        if (std::isnan(expected))
        {
            ASSERT_TRUE(std::isnan(actual)) << std::hex << half;
        }
        else
        {
            ASSERT_EQ(HalfTestBitsOfFloat(expected), HalfTestBitsOfFloat(actual)) << std::hex << half;
        }
    }

    std::mt19937 random(21);
    for (int i = 0; i < 1000000; ++i)
    {
        // Every exponent from float subnormals up to just below 65536, either sign.
        const uint32_t exponent = random() % 143;
        const uint32_t bits = (random() & 0x80000000u) | (exponent << 23) | (random() & 0x007FFFFFu);
        const float value = HalfTestFloatFromBits(bits);
        ASSERT_EQ(HardwareFloatToHalfTruncated(value), FloatToHalf(value)) << std::hex << bits;
    }
}

TEST_F(HalfConversion, TablesHoldTheBaseAndShiftOfEachExponentRange)
{
    struct TableCase
    {
        int exponent;
        uint16_t base;
        uint8_t shift;
    };
    const TableCase cases[] = {
        {0, 0, 24},        {102, 0, 24},       {103, 0x0001, 23}, {112, 0x0200, 14}, {113, 0x0400, 13},
        {127, 0x3C00, 13}, {142, 0x7800, 13},  {143, 0x7C00, 24}, {254, 0x7C00, 24}, {255, 0x7C00, 13},
    };
    for (const TableCase& c : cases)
    {
        EXPECT_EQ(c.base, gHalfBaseTable[c.exponent]) << "exponent " << c.exponent;
        EXPECT_EQ(c.shift, gHalfShiftTable[c.exponent]) << "exponent " << c.exponent;
    }
}
}
