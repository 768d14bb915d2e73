#pragma once
// Colour utilities: HTML-style colour text (scripting colour utilities, rich-text colour tags),
// RGBM encoding, and the premultiplication of 32-bit colours and packed pixels. Pure functions.

#include "Runtime/Math/Color.h"

#include <cstdint>

// "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" or one of 22 colour names (ASCII case-insensitive).
// out is set to opaque white first and keeps it on failure; returns false for any other text.
bool ParseHtmlColor(const char* text, ColorRGBA32& out);

// RGBM of a colour in 0..range: r, g, b scaled by the multiplier, which goes to the alpha byte and
// never falls below 0.02.
ColorRGBA32 EncodeRGBM(float r, float g, float b, int range);

// (r, g, b) * (intensity * a / 65025) with alpha 1; intensity 1 premultiplies by alpha on a 0..1
// scale.
ColorRGBA PremultiplyColorRGBA32(ColorRGBA32 c, int intensity);

// One channel of a packed pixel scaled by factor / 510 and saturated at 255:
// min(((packed & mask) >> shift) * factor / 510, 255) << shift, in unsigned 32-bit arithmetic.
uint32_t ScaleColorChannel(uint32_t packed, uint32_t factor, uint32_t mask, int shift);
