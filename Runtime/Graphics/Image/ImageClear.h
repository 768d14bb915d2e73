#pragma once
// In-place operations on an image view: fill with one colour, turn upside down. The caller's
// thread, the caller's image; no shared state.

#include <cstdint>

class ImageView;
struct ColorRGBA32;

// Fills every pixel with the colour (bytes R, G, B, A), writing the colour channels when bit 0 of
// the mask is set and alpha when bit 1 is set; each field takes the top bits of its byte. Half and
// float images are refused with a logged error, and format 21 (no channel description) is left
// unchanged.
void ClearImage(const ImageView& image, const ColorRGBA32& color, uint32_t channelMask);

// Swaps row i with row height - 1 - i; only the pixels of each row move. Nothing for a view without
// width, height or pixels.
void FlipImageRows(const ImageView& image);
