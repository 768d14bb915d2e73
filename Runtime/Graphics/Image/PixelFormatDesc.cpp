#include "Runtime/Graphics/Image/PixelFormatDesc.h"

namespace
{
constexpr PixelFormatChannel kNone = {0, 0, 0};

constexpr PixelFormatChannel Packed(uint32_t bits, uint32_t shift)
{
    return {bits, shift, ((1u << bits) - 1u) << shift};
}

constexpr PixelFormatChannel Element(uint32_t index)
{
    return {1, index, 1u << index};
}

constexpr PixelFormatDesc Integer(int32_t bytes, PixelFormatChannel a, PixelFormatChannel r, PixelFormatChannel g,
                                  PixelFormatChannel b)
{
    return {1, 0, 0, 0, bytes, kNone, a, r, g, b, {kNone, kNone}};
}

constexpr PixelFormatDesc Float(int32_t bytes, PixelFormatChannel a, PixelFormatChannel r, PixelFormatChannel g,
                                PixelFormatChannel b)
{
    return {0, 1, 0, 0, bytes, kNone, a, r, g, b, {kNone, kNone}};
}

constexpr PixelFormatDesc Half(int32_t bytes, PixelFormatChannel a, PixelFormatChannel r, PixelFormatChannel g,
                               PixelFormatChannel b)
{
    return {0, 0, 1, 0, bytes, kNone, a, r, g, b, {kNone, kNone}};
}

constexpr PixelFormatDesc kAlpha8 = Integer(1, Packed(8, 0), kNone, kNone, kNone);
constexpr PixelFormatDesc kARGB4444 = Integer(2, Packed(4, 12), Packed(4, 8), Packed(4, 4), Packed(4, 0));
constexpr PixelFormatDesc kRGB24 = Integer(3, kNone, Packed(8, 0), Packed(8, 8), Packed(8, 16));
constexpr PixelFormatDesc kRGBA32 = Integer(4, Packed(8, 24), Packed(8, 0), Packed(8, 8), Packed(8, 16));
constexpr PixelFormatDesc kARGB32 = Integer(4, Packed(8, 0), Packed(8, 8), Packed(8, 16), Packed(8, 24));
constexpr PixelFormatDesc kARGBFloat = Float(16, Element(0), Element(1), Element(2), Element(3));
constexpr PixelFormatDesc kRGB565 = Integer(2, kNone, Packed(5, 11), Packed(6, 5), Packed(5, 0));
constexpr PixelFormatDesc kBGR24 = Integer(3, kNone, Packed(8, 16), Packed(8, 8), Packed(8, 0));
constexpr PixelFormatDesc kRGBA4444 = Integer(2, Packed(4, 0), Packed(4, 12), Packed(4, 8), Packed(4, 4));
constexpr PixelFormatDesc kBGRA32 = Integer(4, Packed(8, 24), Packed(8, 16), Packed(8, 8), Packed(8, 0));
constexpr PixelFormatDesc kRHalf = Half(2, kNone, Element(0), kNone, kNone);
constexpr PixelFormatDesc kRGHalf = Half(4, kNone, Element(0), Element(1), kNone);
constexpr PixelFormatDesc kRGBAHalf = Half(8, Element(3), Element(0), Element(1), Element(2));
constexpr PixelFormatDesc kRFloat = Float(4, kNone, Element(0), kNone, kNone);
constexpr PixelFormatDesc kRGFloat = Float(8, kNone, Element(0), Element(1), kNone);
constexpr PixelFormatDesc kRGBAFloat = Float(16, Element(3), Element(0), Element(1), Element(2));
constexpr PixelFormatDesc kRGBFloat = Float(12, kNone, Element(0), Element(1), Element(2));
constexpr PixelFormatDesc kABGR32 = Integer(4, Packed(8, 0), Packed(8, 24), Packed(8, 16), Packed(8, 8));
}

const PixelFormatDesc& GetPixelFormatDesc(int format)
{
    switch (format)
    {
        case 1: return kAlpha8;
        case 2: return kARGB4444;
        case 3: return kRGB24;
        case 5: return kARGB32;
        case 6: return kARGBFloat;
        case 7: return kRGB565;
        case 8: return kBGR24;
        case 13: return kRGBA4444;
        case 14: return kBGRA32;
        case 15: return kRHalf;
        case 16: return kRGHalf;
        case 17: return kRGBAHalf;
        case 18: return kRFloat;
        case 19: return kRGFloat;
        case 20: return kRGBAFloat;
        case 23: return kRGBFloat;
        case 1000: return kABGR32;
        default: return kRGBA32;
    }
}
