#pragma once
// Float to half-precision conversion through two 256-entry tables indexed by the float's biased
// exponent, filled once at start-up by a runtime initialisation entry and read-only afterwards (any
// thread). The mantissa is truncated: too small values become signed zero, too large ones signed
// infinity, infinity stays infinity, and a NaN keeps its top ten mantissa bits (so a NaN whose payload
// lies only in the low 13 bits becomes infinity). HalfToFloat is exact and needs no table.

#include <cstdint>
#include <cstring>

extern uint16_t gHalfBaseTable[256];
extern uint8_t gHalfShiftTable[256];

// Fills both tables; start-up runs it from the runtime initialisation table (order 0). Calling it
// again writes the same values.
void InitializeHalfConversionTables();

inline uint16_t FloatToHalf(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    const uint32_t exponent = (bits >> 23) & 0xFFu;
    return static_cast<uint16_t>(((bits & 0x80000000u) >> 16) | gHalfBaseTable[exponent] |
                                 ((bits & 0x007FFFFFu) >> gHalfShiftTable[exponent]));
}

float HalfToFloat(uint16_t half);
