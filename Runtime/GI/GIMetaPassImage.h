#pragma once
// The meta pass's image processing on the CPU: the read-back ARGB texels become RGBA, empty texels
// along chart borders are filled from their filled neighbours (within the same chart when the
// system has a chart map) so that bilinear sampling of the GI textures does not bleed black, and
// the render resolution is halved by a truncating 2 x 2 box filter. Texels are 4 bytes; strides
// count texels. Any thread on its own buffers.

#include <cstdint>

struct EcmGrid;

// Bytes (A, R, G, B) of each texel become (R, G, B, A).
void ConvertARGBToRGBA(uint8_t* texels, int width, int height);
// For each texel with non-zero alpha, each colour byte c becomes trunc(pow(c / 255, 1 / gamma) x 255).
void ApplyImageGamma(uint8_t* texels, int width, int height, int stride, float gamma);

// One dilation pass from source into destination, then the two pointers are exchanged so that
// source holds the result. A filled texel is copied; an empty one becomes the alpha-weighted mean
// of the filled texels of its in-bounds 3 x 3 block (only those of its own chart when chartMap is
// given: one value per texel, row x width + column), or keeps what destination held.
void DilateGIImage(uint8_t*& source, uint8_t*& destination, int width, int height, int stride, const uint32_t* chartMap);
// In place: texel (x, y) of the result, at half the stride, is the per-byte truncating mean of the
// source block (2x..2x+1, 2y..2y+1).
void DownsampleImage2x2(uint8_t* texels, int width, int height, int stride);

// The chart map's values when the grid matches the render size; null otherwise (a grid of another
// size, or without values, counts as none, so dilation never reads past it).
const uint32_t* ChartMapFor(const EcmGrid* grid, int width, int height);

// Dilates the width x height texels `dilationPasses` times, then halves them `downsampleSteps`
// times, and writes the (width >> steps) x (height >> steps) result to destination. False, with
// nothing touched, for a size below 2 x 2 or one that a step cannot halve evenly.
bool PostProcessGIImage(const uint8_t* texels, int width, int height, int downsampleSteps, int dilationPasses,
                        uint8_t* destination, const EcmGrid* chartMap);
