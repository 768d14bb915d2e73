#pragma once
// Float to half-precision conversion through two 256-entry tables indexed by the float's biased
// exponent, filled once at start-up by a runtime initialisation entry and read-only afterwards (any
// thread). The mantissa is truncated: too small values become signed zero, too large ones signed
// infinity, infinity stays infinity, and a NaN keeps its top ten mantissa bits (so a NaN whose payload
// lies only in the low 13 bits becomes infinity). HalfToFloat is exact; its tables are constant.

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

// Half to float through three small tables built at compile time (no start-up step): the half's
// sign and exponent pick an exponent word and whether the mantissa is read as a normal or a
// subnormal one; the mantissa table holds each mantissa already normalised into float bits. Exact
// for every half; 8.5 KiB, so the tables stay in the first-level cache of loops over many values.
struct HalfToFloatTables
{
    uint32_t mantissa[2048];
    uint32_t exponent[64];
    uint16_t offset[64];
};
extern const HalfToFloatTables gHalfToFloatTables;

inline float HalfToFloat(uint16_t half)
{
    const uint32_t signAndExponent = half >> 10;
    const uint32_t bits = gHalfToFloatTables.mantissa[gHalfToFloatTables.offset[signAndExponent] + (half & 0x3FFu)] +
                          gHalfToFloatTables.exponent[signAndExponent];
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}
