#pragma once
// The pixel layout records the blits, the clear and the flip read: what kind of values a format
// stores, its bytes per pixel, and where each channel lies. Constant data, any thread.
//
// Formats 1, 2, 3, 5, 6, 7, 8, 13-20, 23 and 1000 have their own record; every other number
// (4, 21 and all others) answers the record of format 4. Format 21 stores two bytes per pixel
// although its record says four: code that sizes rows takes bytes per pixel from the format table
// (GetImagePixelSize, Image.h), never from this record.

#include <cstdint>

// For integer formats: the channel's bit count, its shift and its mask in the pixel word. For float
// and half formats: 1, the element index, and 1 << index. An absent channel is all zero.
struct PixelFormatChannel
{
    uint32_t bitCount;
    uint32_t shift;
    uint32_t mask;
};

struct PixelFormatDesc
{
    // Exactly one of the three kinds is set.
    uint8_t isInteger;
    uint8_t isFloat;
    uint8_t isHalf;
    uint8_t pad;
    int32_t bytesPerPixel;
    // No format has luminance bits; the two spare records are zero as well.
    PixelFormatChannel luminance;
    PixelFormatChannel alpha;
    PixelFormatChannel red;
    PixelFormatChannel green;
    PixelFormatChannel blue;
    PixelFormatChannel spare[2];
};

const PixelFormatDesc& GetPixelFormatDesc(int format);
