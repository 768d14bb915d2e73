#pragma once
// The half-precision tables of the float and half image converters: half to float by a
// 65536-entry lookup (exact), float to half by a 512-entry base table with a rounding fast path
// (round to nearest, ties away from zero) and an exact slow path for zeros, values too small for a
// normal half, values from 32768 up, infinities and NaNs.
//
// The tables are computed by the compiler and live in read-only data, so they exist before any
// code runs and every thread may read them.
//
// This is not the engine's truncating conversion (FloatToHalf, Runtime/Utilities/HalfConversion.h):
// the pixel writer, the BC6H half output and the bilinear half rows truncate, the float and half
// image converters round. The two are kept apart on purpose.

#include <cstddef>
#include <cstdint>
#include <cstring>

template<class T, size_t N>
struct HalfConversionTable
{
    T entries[N];
    constexpr T operator[](size_t index) const { return entries[index]; }
};

// Entry h: the bits of the float equal to the half with bits h.
extern const HalfConversionTable<uint32_t, 65536> HalfToFloatTable;
// Indexed by a float's top nine bits (sign and exponent): the half's sign and exponent field for
// exponents that map to normal halves 1 to 29; 0 sends the value to FloatToHalfSlow.
extern const HalfConversionTable<uint16_t, 512> FloatToHalfBaseTable;

// The rounding conversion of every value the base table does not cover (takes the float's bits).
uint16_t FloatToHalfSlow(uint32_t bits);

inline float HalfToFloatByTable(uint16_t half)
{
    const uint32_t bits = HalfToFloatTable[half];
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

// A zero of either sign gives 0x0000.
inline uint16_t FloatToHalfRounded(float value)
{
    if (value == 0.0f)
        return 0;
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    const uint32_t base = FloatToHalfBaseTable[bits >> 23];
    if (base != 0)
        return static_cast<uint16_t>(base + (((bits & 0x7FFFFFu) + 0x1000u) >> 13));
    return FloatToHalfSlow(bits);
}
