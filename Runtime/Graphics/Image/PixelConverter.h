#pragma once
// The row routines of the blits: converters turn a run of pixels of one integer layout into the
// same number of pixels of another; the scaling rows of ImageRowSamplers.h sample one output row
// from one or two source rows. A conversion without a direct routine goes through the hub layout 5
// (bytes A, R, G, B) in two passes.
//
// Every conversion, direct or through the hub, gives exactly the result of one rule: widen each
// source channel to 8 bits (a missing A becomes 255, missing R, G, B become 0 for the alpha-only
// layout and L for the luminance layout), then keep the top bits of each channel the destination
// stores, or, for the luminance layout, sum the luminance weights of R, G and B.
//
// A PixelConverter belongs to one blit on one thread; its scratch row is released with it.

#include <cstdint>

// The arguments of every row routine. Converters read `count` pixels from `source`, write `count`
// pixels to `output` and ignore the rest. Scaling rows take output pixel i from the source x
// position x + i * xStep (16.16 fixed point) on the rows `source` (upper) and `secondSource`
// (lower), with the vertical weight as a 16-bit fraction (integer rows) or a float in [0, 1)
// (float and half rows). `sourceWidth` is the number of pixels of a source row: the right neighbour
// of its last pixel is that pixel itself.
struct RowSpan
{
    void* output;
    const void* source;
    const void* secondSource;
    uint32_t count;
    uint32_t x;
    uint32_t xStep;
    union
    {
        uint32_t fraction;
        float weight;
    } vertical;
    uint32_t sourceWidth;
};

typedef void (*RowFunction)(const RowSpan& span);

// The integer layouts as the converters see them. 1001 is the one-byte luminance layout that only
// converters know; no image view carries it.
enum : int32_t { kPixelLayoutLuminance8 = 1001 };
enum { kPixelLayoutCount = 13, kPixelLayoutHubIndex = 7 };

// The dense index of a format in the converter tables: -1 (no layout) 0, 1001 1, 1 2, 7 3, 3 4,
// (none) 5, 2 6, 5 7, 8 8, 1000 9, 13 10, 14 11, 4 12. Every other format answers -1.
int PixelLayoutIndex(int format);

struct PixelConverter
{
    // 0: one direct routine; 1: source to hub, then hub to destination.
    uint8_t twoStep;
    RowFunction first;
    RowFunction second;
    // Hub pixels between the two passes; grown on demand, never shrunk.
    uint8_t* scratch;
    uint32_t capacity;
    int32_t hubPixelSize;
};

// A direct routine when the table has one, else the two passes through format 5. A format without
// a layout leaves a routine missing: see PixelConverterIsUsable.
PixelConverter MakePixelConverter(int fromFormat, int toFormat);
// False when a routine the conversion needs is missing (a format outside the layouts, such as 21).
bool PixelConverterIsUsable(const PixelConverter& converter);
// Converts count pixels; false (nothing written) when the converter is not usable or its scratch row
// cannot be allocated.
bool ConvertPixelRow(PixelConverter& converter, void* output, const void* source, uint32_t count);
void ReleasePixelConverter(PixelConverter& converter);

// kind 0: the direct converter from format to second format (none when the table has none); kind 1:
// the point-sampling row for format's bytes per pixel; kind 2: the bilinear row of format's layout.
RowFunction GetRowFunction(int format, int secondFormat, int kind);

// The luminance of a colour: the sum of trunc(R x 0.299), trunc(G x 0.587) and trunc(B x 0.114),
// each product in single precision. White gives 254.
uint8_t LuminanceOf(uint8_t r, uint8_t g, uint8_t b);
