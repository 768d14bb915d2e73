#pragma once
// A 32-bit mask, the engine's layer masks. Serialized as "BitField", version 2, with one
// "unsigned int" child "m_Bits". A plain value.

#include <cstdint>

struct BitField
{
    uint32_t m_Bits;

    BitField() = default;
    constexpr explicit BitField(uint32_t bits) : m_Bits(bits) {}
};

inline bool operator==(const BitField& a, const BitField& b) { return a.m_Bits == b.m_Bits; }
inline bool operator!=(const BitField& a, const BitField& b) { return a.m_Bits != b.m_Bits; }
