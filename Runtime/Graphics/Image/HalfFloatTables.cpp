#include "Runtime/Graphics/Image/HalfFloatTables.h"

namespace
{
constexpr uint32_t HalfBitsToFloatBits(uint32_t h)
{
    const uint32_t sign = (h & 0x8000u) << 16;
    int32_t exponent = static_cast<int32_t>((h >> 10) & 0x1Fu);
    uint32_t mantissa = h & 0x3FFu;
    if (exponent == 31)
        return sign | 0x7F800000u | (mantissa << 13);
    if (exponent != 0)
        return sign | (static_cast<uint32_t>(exponent + 112) << 23) | (mantissa << 13);
    if (mantissa == 0)
        return sign;
    // Denormal: normalise the mantissa until its leading one sits at bit 10.
    while ((mantissa & 0x400u) == 0)
    {
        mantissa <<= 1;
        --exponent;
    }
    ++exponent;
    mantissa &= ~0x400u;
    return sign | (static_cast<uint32_t>(exponent + 112) << 23) | (mantissa << 13);
}

constexpr HalfConversionTable<uint32_t, 65536> MakeHalfToFloatTable()
{
    HalfConversionTable<uint32_t, 65536> table = {};
    for (uint32_t h = 0; h < 65536; ++h)
        table.entries[h] = HalfBitsToFloatBits(h);
    return table;
}

constexpr HalfConversionTable<uint16_t, 512> MakeFloatToHalfBaseTable()
{
    HalfConversionTable<uint16_t, 512> table = {};
    for (uint32_t e = 113; e <= 141; ++e)
    {
        table.entries[e] = static_cast<uint16_t>((e - 112) << 10);
        table.entries[e + 256] = static_cast<uint16_t>(((e - 112) << 10) | 0x8000u);
    }
    return table;
}
}

constinit const HalfConversionTable<uint32_t, 65536> HalfToFloatTable = MakeHalfToFloatTable();
constinit const HalfConversionTable<uint16_t, 512> FloatToHalfBaseTable = MakeFloatToHalfBaseTable();

uint16_t FloatToHalfSlow(uint32_t bits)
{
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFFu);
    uint32_t mantissa = bits & 0x7FFFFFu;
    int32_t halfExponent = exponent - 112;

    if (halfExponent <= 0)
    {
        // The sign of a value too small for any half is dropped, as for zero.
        if (halfExponent < -10)
            return 0;
        uint32_t t = (mantissa | 0x800000u) >> (1 - halfExponent);
        if (t & 0x1000u)
            t += 0x2000u;
        return static_cast<uint16_t>(sign | (t >> 13));
    }
    if (exponent == 255)
    {
        if (mantissa == 0)
            return static_cast<uint16_t>(sign | 0x7C00u);
        // A NaN stays a NaN even when its top ten payload bits are all zero.
        uint32_t payload = mantissa >> 13;
        if (payload == 0)
            payload = 0x200u;
        return static_cast<uint16_t>(sign | 0x7C00u | payload);
    }
    if (mantissa & 0x1000u)
    {
        mantissa += 0x2000u;
        if (mantissa >= 0x800000u)
        {
            mantissa = 0;
            ++halfExponent;
        }
    }
    if (halfExponent > 30)
        return static_cast<uint16_t>(sign | 0x7C00u);
    return static_cast<uint16_t>(sign | (static_cast<uint32_t>(halfExponent) << 10) | (mantissa >> 13));
}
