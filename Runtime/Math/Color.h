#pragma once
// The float colour and the 32-bit colour. `ColorRGBA` holds r, g, b, a as floats, nominally 0..1
// and never clamped by the type; serialized as "ColorRGBA" with "r", "g", "b", "a". `ColorRGBA32`
// holds four bytes that are copied and blended as one little-endian 32-bit word: r in bits 0-7, g in
// 8-15, b in 16-23, a in 24-31 (opaque white is 0xFFFFFFFF). Both are plain values with no
// constructor work. The colour utilities (HTML colour text, RGBM, premultiplication) are in
// ColorUtility.h.

#include <cstdint>

struct ColorRGBA
{
    float r, g, b, a;

    ColorRGBA() = default;
    constexpr ColorRGBA(float inR, float inG, float inB, float inA = 1.0f) : r(inR), g(inG), b(inB), a(inA) {}

    ColorRGBA& operator+=(const ColorRGBA& c) { r += c.r; g += c.g; b += c.b; a += c.a; return *this; }
    ColorRGBA& operator*=(float s) { r *= s; g *= s; b *= s; a *= s; return *this; }
};

inline ColorRGBA operator+(const ColorRGBA& x, const ColorRGBA& y) { return ColorRGBA(x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a); }
inline ColorRGBA operator-(const ColorRGBA& x, const ColorRGBA& y) { return ColorRGBA(x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a); }
inline ColorRGBA operator*(const ColorRGBA& c, float s) { return ColorRGBA(c.r * s, c.g * s, c.b * s, c.a * s); }
inline ColorRGBA operator*(float s, const ColorRGBA& c) { return ColorRGBA(c.r * s, c.g * s, c.b * s, c.a * s); }
// Component-wise product (tinting).
inline ColorRGBA operator*(const ColorRGBA& x, const ColorRGBA& y) { return ColorRGBA(x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a); }
inline bool operator==(const ColorRGBA& x, const ColorRGBA& y) { return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a; }
inline bool operator!=(const ColorRGBA& x, const ColorRGBA& y) { return !(x == y); }

struct alignas(4) ColorRGBA32
{
    uint8_t r, g, b, a;

    ColorRGBA32() = default;
    constexpr ColorRGBA32(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) : r(inR), g(inG), b(inB), a(inA) {}
    constexpr explicit ColorRGBA32(uint32_t word)
        : r(uint8_t(word)), g(uint8_t(word >> 8)), b(uint8_t(word >> 16)), a(uint8_t(word >> 24))
    {
    }

    // The little-endian word of the four bytes.
    constexpr uint32_t GetUInt32() const { return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24); }
    void SetUInt32(uint32_t word) { *this = ColorRGBA32(word); }
};

inline bool operator==(const ColorRGBA32& x, const ColorRGBA32& y) { return x.GetUInt32() == y.GetUInt32(); }
inline bool operator!=(const ColorRGBA32& x, const ColorRGBA32& y) { return !(x == y); }

static_assert(sizeof(ColorRGBA) == 4 * sizeof(float), "ColorRGBA is four packed floats");
static_assert(sizeof(ColorRGBA32) == sizeof(uint32_t) && alignof(ColorRGBA32) == alignof(uint32_t),
              "ColorRGBA32 copies as one 32-bit word");
