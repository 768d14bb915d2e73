#include "Runtime/Utilities/HalfConversion.h"

#include "Runtime/Startup/RuntimeInitCleanup.h"

namespace
{
// A mantissa of a subnormal half, shifted up until its leading one is the float's implicit one.
constexpr uint32_t NormalisedSubnormalBits(uint32_t mantissa)
{
    uint32_t bits = mantissa << 13;
    uint32_t exponent = 0;
    while ((bits & 0x00800000u) == 0)
    {
        exponent -= 0x00800000u;
        bits <<= 1;
    }
    bits &= ~0x00800000u;
    exponent += 0x38800000u;
    return bits | exponent;
}

constexpr HalfToFloatTables MakeHalfToFloatTables()
{
    HalfToFloatTables tables = {};
    tables.mantissa[0] = 0;
    for (uint32_t i = 1; i < 1024; ++i)
        tables.mantissa[i] = NormalisedSubnormalBits(i);
    // Normal mantissas sit under the exponent bias difference 112, which the exponent words complete.
    for (uint32_t i = 1024; i < 2048; ++i)
        tables.mantissa[i] = 0x38000000u + ((i - 1024) << 13);
    for (uint32_t i = 0; i < 64; ++i)
    {
        const uint32_t exponent = i & 31;
        const uint32_t sign = i >= 32 ? 0x80000000u : 0u;
        // Exponent 31 (infinity, NaN) lands on the float's all-ones exponent.
        tables.exponent[i] = sign + (exponent == 31 ? 0x47800000u : exponent << 23);
        // Exponent 0 reads the mantissa as a subnormal one (and zero as zero).
        tables.offset[i] = exponent == 0 ? 0 : 1024;
    }
    return tables;
}
} // namespace

constinit const HalfToFloatTables gHalfToFloatTables = MakeHalfToFloatTables();

uint16_t gHalfBaseTable[256];
uint8_t gHalfShiftTable[256];

void InitializeHalfConversionTables()
{
    for (int e = 0; e < 256; ++e)
    {
        const int i = e - 127;
        if (i < -24)
        {
            // Below half the smallest subnormal: signed zero.
            gHalfBaseTable[e] = 0;
            gHalfShiftTable[e] = 24;
        }
        else if (i < -14)
        {
            // Subnormal halves: the implicit leading one lands inside the mantissa.
            gHalfBaseTable[e] = static_cast<uint16_t>(0x400 >> (-i - 14));
            gHalfShiftTable[e] = static_cast<uint8_t>(-i - 1);
        }
        else if (i <= 15)
        {
            gHalfBaseTable[e] = static_cast<uint16_t>((i + 15) << 10);
            gHalfShiftTable[e] = 13;
        }
        else if (i < 128)
        {
            // Too large: signed infinity, mantissa dropped.
            gHalfBaseTable[e] = 0x7C00;
            gHalfShiftTable[e] = 24;
        }
        else
        {
            // Infinity and NaN keep the top of their mantissa.
            gHalfBaseTable[e] = 0x7C00;
            gHalfShiftTable[e] = 13;
        }
    }
}

namespace
{
void HalfConversionRuntimeInit(void*)
{
    InitializeHalfConversionTables();
}

RuntimeInitCleanupRegistrar gHalfConversionRegistrar(HalfConversionRuntimeInit, nullptr, 0, nullptr);
}
