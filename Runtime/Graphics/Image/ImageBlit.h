#pragma once
// Copies between image views. BlitImage copies, converts and on request rescales a whole image into
// another of any size; BlitImageAt places a whole image at a position inside another without
// rescaling. Images with a float or half format go through BlitFloatImage. Both run on the calling
// thread, share nothing and release everything they allocate before returning.
//
// Format 21 (two bytes per pixel, no channel description) takes part only in copies between two
// images of that format; every other blit involving it leaves the destination unchanged.

class ImageView;

// mode 0 (or any value but 1 and 2): the common top-left region, converted; 1: nearest; 2:
// bilinear, each only when the sizes differ. Nothing when either image has no pixels, and no scaled
// blit from a source side of 32768 or more, which the 16.16 positions cannot hold.
void BlitImage(const ImageView& source, const ImageView& destination, int mode);

// The source's top-left pixel lands on destination column x and row y (either may be negative),
// clipped to the destination.
void BlitImageAt(const ImageView& source, const ImageView& destination, int x, int y);
