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

// The exponent and mantissa move to their float places and the exponent is rebiased; the all-ones
// exponent (infinity, NaN) gets the rest of the float's bias, and subnormal halves (and zero) are
// renormalised by one exact float subtraction. Every branch is a select, so mixed inputs do not
// stall on mispredictions.
inline float HalfToFloat(uint16_t half)
{
    constexpr uint32_t kShiftedExponent = 0x7C00u << 13;
    constexpr uint32_t kRebias = (127u - 15u) << 23;
    // 2^-14, the smallest normal half.
    constexpr float kSmallestNormal = 6.103515625e-05f;
    const uint32_t shifted = static_cast<uint32_t>(half & 0x7FFFu) << 13;
    const uint32_t exponent = shifted & kShiftedExponent;
    const uint32_t normal = shifted + kRebias;
    const uint32_t special = normal + ((128u - 16u) << 23);
    const uint32_t lifted = normal + (1u << 23);
    float renormalised;
    memcpy(&renormalised, &lifted, sizeof(renormalised));
    renormalised -= kSmallestNormal;
    uint32_t subnormal;
    memcpy(&subnormal, &renormalised, sizeof(subnormal));
    uint32_t bits = exponent == kShiftedExponent ? special : normal;
    bits = exponent == 0 ? subnormal : bits;
    bits |= static_cast<uint32_t>(half & 0x8000u) << 16;
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}
