#pragma once
// Small helpers the pixel routines of the image library share: unaligned loads and stores of
// little-endian words, widening of packed channels to 8 bits by replicating their top bits, and the
// float-or-half test of the float blit paths.

#include "Runtime/Graphics/Image/TextureFormat.h"

#include <cstdint>
#include <cstring>

inline uint16_t LoadPixelWord16(const uint8_t* p)
{
    uint16_t v;
    memcpy(&v, p, sizeof(v));
    return v;
}

inline uint32_t LoadPixelWord32(const uint8_t* p)
{
    uint32_t v;
    memcpy(&v, p, sizeof(v));
    return v;
}

inline void StorePixelWord16(uint8_t* p, uint32_t v)
{
    const uint16_t w = static_cast<uint16_t>(v);
    memcpy(p, &w, sizeof(w));
}

inline void StorePixelWord32(uint8_t* p, uint32_t v)
{
    memcpy(p, &v, sizeof(v));
}

constexpr uint32_t WidenChannel4(uint32_t v) { return v * 17; }
constexpr uint32_t WidenChannel5(uint32_t v) { return (v << 3) | (v >> 2); }
constexpr uint32_t WidenChannel6(uint32_t v) { return (v << 2) | (v >> 4); }

inline bool TextureFormatIsFloatOrHalf(TextureFormat format)
{
    return TextureFormatIsFloat(format) || TextureFormatIsHalf(format);
}
