#include "Runtime/Utilities/HalfConversion.h"

#include "Runtime/Startup/RuntimeInitCleanup.h"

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
