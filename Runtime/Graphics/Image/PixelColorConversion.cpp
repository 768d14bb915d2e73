#include "Runtime/Graphics/Image/PixelColorConversion.h"

#include "Runtime/Graphics/Image/HalfFloatTables.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageMessages.h"
#include "Runtime/Graphics/Image/PixelBits.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Utilities/HalfConversion.h"

#include <cmath>
#include <cstring>

namespace
{
// The nearest single-precision values of the fractions, by which the packed integers are multiplied.
const float kOneFifteenth = 1.0f / 15.0f;
const float kOneThirtyFirst = 1.0f / 31.0f;
const float kOneSixtyThird = 1.0f / 63.0f;

inline float LoadFloat(const uint8_t* p, int index)
{
    float v;
    memcpy(&v, p + index * 4, sizeof(v));
    return v;
}

inline void StoreFloat(uint8_t* p, int index, float v)
{
    memcpy(p + index * 4, &v, sizeof(v));
}

inline float LoadHalf(const uint8_t* p, int index)
{
    return HalfToFloatByTable(LoadPixelWord16(p + index * 2));
}

inline void StoreHalf(uint8_t* p, int index, float v)
{
    StorePixelWord16(p + index * 2, FloatToHalf(v));
}

// qN: trunc(clamp(c, 0, 1) x N + 0.5), NaN giving 0.
inline uint32_t Quantize(float value, float scale)
{
    if (!(value > 0.0f))
        return 0;
    if (value > 1.0f)
        value = 1.0f;
    return static_cast<uint32_t>(value * scale + 0.5f);
}

inline uint8_t ByteFrom5(uint32_t v) { return static_cast<uint8_t>(WidenChannel5(v)); }
inline uint8_t ByteFrom6(uint32_t v) { return static_cast<uint8_t>(WidenChannel6(v)); }
inline uint8_t ByteFrom4(uint32_t v) { return static_cast<uint8_t>(WidenChannel4(v)); }

bool IsFloatRead(int format)
{
    return format == 6 || (format >= 15 && format <= 20) || format == 23;
}

// The pixel as a float colour for the formats decoded in floats; false for every other format.
bool ReadFloatPixel(const uint8_t* s, int format, ColorRGBA& out)
{
    switch (format)
    {
        case 2:
        {
            const uint32_t w = LoadPixelWord16(s);
            out = ColorRGBA(((w >> 8) & 15) * kOneFifteenth, ((w >> 4) & 15) * kOneFifteenth, (w & 15) * kOneFifteenth,
                            (w >> 12) * kOneFifteenth);
            return true;
        }
        case 7:
        {
            const uint32_t w = LoadPixelWord16(s);
            out = ColorRGBA((w >> 11) * kOneThirtyFirst, ((w >> 5) & 63) * kOneSixtyThird, (w & 31) * kOneThirtyFirst, 1.0f);
            return true;
        }
        case 13:
        {
            const uint32_t w = LoadPixelWord16(s);
            out = ColorRGBA((w >> 12) * kOneFifteenth, ((w >> 8) & 15) * kOneFifteenth, ((w >> 4) & 15) * kOneFifteenth,
                            (w & 15) * kOneFifteenth);
            return true;
        }
        case 6: out = ColorRGBA(LoadFloat(s, 1), LoadFloat(s, 2), LoadFloat(s, 3), LoadFloat(s, 0)); return true;
        case 15: out = ColorRGBA(LoadHalf(s, 0), 1.0f, 1.0f, 1.0f); return true;
        case 16: out = ColorRGBA(LoadHalf(s, 0), LoadHalf(s, 1), 1.0f, 1.0f); return true;
        case 17: out = ColorRGBA(LoadHalf(s, 0), LoadHalf(s, 1), LoadHalf(s, 2), LoadHalf(s, 3)); return true;
        case 18: out = ColorRGBA(LoadFloat(s, 0), 1.0f, 1.0f, 1.0f); return true;
        case 19: out = ColorRGBA(LoadFloat(s, 0), LoadFloat(s, 1), 1.0f, 1.0f); return true;
        case 20: out = ColorRGBA(LoadFloat(s, 0), LoadFloat(s, 1), LoadFloat(s, 2), LoadFloat(s, 3)); return true;
        case 23: out = ColorRGBA(LoadFloat(s, 0), LoadFloat(s, 1), LoadFloat(s, 2), 1.0f); return true;
        default: return false;
    }
}

// The pixel as bytes for the byte and packed formats; false for every other format.
bool ReadBytePixel(const uint8_t* s, int format, ColorRGBA32& out)
{
    switch (format)
    {
        case 1: out = ColorRGBA32(255, 255, 255, s[0]); return true;
        case 2:
        {
            const uint32_t w = LoadPixelWord16(s);
            out = ColorRGBA32(ByteFrom4((w >> 8) & 15), ByteFrom4((w >> 4) & 15), ByteFrom4(w & 15), ByteFrom4(w >> 12));
            return true;
        }
        case 3: out = ColorRGBA32(s[0], s[1], s[2], 255); return true;
        case 4: out = ColorRGBA32(s[0], s[1], s[2], s[3]); return true;
        case 5: out = ColorRGBA32(s[1], s[2], s[3], s[0]); return true;
        case 7:
        {
            const uint32_t w = LoadPixelWord16(s);
            out = ColorRGBA32(ByteFrom5(w >> 11), ByteFrom6((w >> 5) & 63), ByteFrom5(w & 31), 255);
            return true;
        }
        case 8: out = ColorRGBA32(s[2], s[1], s[0], 255); return true;
        case 13:
        {
            const uint32_t w = LoadPixelWord16(s);
            out = ColorRGBA32(ByteFrom4(w >> 12), ByteFrom4((w >> 8) & 15), ByteFrom4((w >> 4) & 15), ByteFrom4(w & 15));
            return true;
        }
        case 14: out = ColorRGBA32(s[2], s[1], s[0], s[3]); return true;
        default: return false;
    }
}

// 2 and 5 to the power 2.2, in single precision.
const float kTwoToThe2_2 = 4.5947938f;
const float kFiveToThe2_2 = 34.493244f;

void SetValues(float out[4], float a, float b, float c, float d)
{
    out[0] = a;
    out[1] = b;
    out[2] = c;
    out[3] = d;
}
}

uint8_t FloatChannelToByte(float value)
{
    return static_cast<uint8_t>(Quantize(value, 255.0f));
}

void ReadPixelAsColorRGBA32(const uint8_t* source, int format, ColorRGBA32& out)
{
    if (ReadBytePixel(source, format, out))
        return;
    ColorRGBA color;
    if (IsFloatRead(format) && ReadFloatPixel(source, format, color))
    {
        out = ColorRGBA32(FloatChannelToByte(color.r), FloatChannelToByte(color.g), FloatChannelToByte(color.b),
                          FloatChannelToByte(color.a));
        return;
    }
    LogImageError(ImageMessages::kUnsupportedReadFormat);
}

void ReadPixelAsColorRGBA(const uint8_t* source, int format, ColorRGBA& out)
{
    if (ReadFloatPixel(source, format, out))
        return;
    ColorRGBA32 bytes;
    if (ReadBytePixel(source, format, bytes))
    {
        out = ColorRGBA(bytes.r / 255.0f, bytes.g / 255.0f, bytes.b / 255.0f, bytes.a / 255.0f);
        return;
    }
    LogImageError(ImageMessages::kUnsupportedReadFormat);
}

ColorRGBA ReadPixelAsColorRGBA(const uint8_t* source, int format)
{
    ColorRGBA color(1.0f, 1.0f, 1.0f, 1.0f);
    ReadPixelAsColorRGBA(source, format, color);
    return color;
}

ColorRGBA32 ReadPixelAsColorRGBA32(const uint8_t* source, int format)
{
    ColorRGBA32 color(255, 255, 255, 255);
    ReadPixelAsColorRGBA32(source, format, color);
    return color;
}

void WritePixelFromColorRGBA(uint8_t* d, const ColorRGBA& c, int format)
{
    switch (format)
    {
        case 1: d[0] = FloatChannelToByte(c.a); break;
        case 2:
            StorePixelWord16(d, (Quantize(c.a, 15.0f) << 12) | (Quantize(c.r, 15.0f) << 8) | (Quantize(c.g, 15.0f) << 4) | Quantize(c.b, 15.0f));
            break;
        case 3:
            d[0] = FloatChannelToByte(c.r);
            d[1] = FloatChannelToByte(c.g);
            d[2] = FloatChannelToByte(c.b);
            break;
        case 4:
            d[0] = FloatChannelToByte(c.r);
            d[1] = FloatChannelToByte(c.g);
            d[2] = FloatChannelToByte(c.b);
            d[3] = FloatChannelToByte(c.a);
            break;
        case 5:
            d[0] = FloatChannelToByte(c.a);
            d[1] = FloatChannelToByte(c.r);
            d[2] = FloatChannelToByte(c.g);
            d[3] = FloatChannelToByte(c.b);
            break;
        case 6:
            StoreFloat(d, 0, c.a);
            StoreFloat(d, 1, c.r);
            StoreFloat(d, 2, c.g);
            StoreFloat(d, 3, c.b);
            break;
        case 7: StorePixelWord16(d, (Quantize(c.r, 31.0f) << 11) | (Quantize(c.g, 63.0f) << 5) | Quantize(c.b, 31.0f)); break;
        case 8:
            d[0] = FloatChannelToByte(c.b);
            d[1] = FloatChannelToByte(c.g);
            d[2] = FloatChannelToByte(c.r);
            break;
        case 13:
            StorePixelWord16(d, (Quantize(c.r, 15.0f) << 12) | (Quantize(c.g, 15.0f) << 8) | (Quantize(c.b, 15.0f) << 4) | Quantize(c.a, 15.0f));
            break;
        case 14:
            d[0] = FloatChannelToByte(c.b);
            d[1] = FloatChannelToByte(c.g);
            d[2] = FloatChannelToByte(c.r);
            d[3] = FloatChannelToByte(c.a);
            break;
        case 15: StoreHalf(d, 0, c.r); break;
        case 16:
            StoreHalf(d, 0, c.r);
            StoreHalf(d, 1, c.g);
            break;
        case 17:
            StoreHalf(d, 0, c.r);
            StoreHalf(d, 1, c.g);
            StoreHalf(d, 2, c.b);
            StoreHalf(d, 3, c.a);
            break;
        case 18: StoreFloat(d, 0, c.r); break;
        case 19:
            StoreFloat(d, 0, c.r);
            StoreFloat(d, 1, c.g);
            break;
        case 20:
            StoreFloat(d, 0, c.r);
            StoreFloat(d, 1, c.g);
            StoreFloat(d, 2, c.b);
            StoreFloat(d, 3, c.a);
            break;
        case 23:
            StoreFloat(d, 0, c.r);
            StoreFloat(d, 1, c.g);
            StoreFloat(d, 2, c.b);
            break;
        case 1000:
            d[0] = FloatChannelToByte(c.a);
            d[1] = FloatChannelToByte(c.b);
            d[2] = FloatChannelToByte(c.g);
            d[3] = FloatChannelToByte(c.r);
            break;
        default: LogImageError(ImageMessages::kUnsupportedWriteFormat); break;
    }
}

void UnpackNormalMapImage(const ImageView& image)
{
    if (!image.HasPixels() || GetImagePixelSize(image.GetFormat()) != 4 || image.GetRowBytes() < image.GetWidth() * 4)
        return;
    uint8_t* pixel = image.GetPixels();
    const size_t count = static_cast<size_t>(image.GetWidth()) * static_cast<size_t>(image.GetHeight());
    for (size_t i = 0; i < count; ++i, pixel += 4)
    {
        const uint8_t xByte = pixel[3];
        const uint8_t yByte = pixel[1];
        const float x = (xByte / 255.0f) * 2.0f - 1.0f;
        const float y = (yByte / 255.0f) * 2.0f - 1.0f;
        const float z = sqrtf((1.0f - x * x) - y * y);
        // Outside the unit disc the root is not a number and the pixel points straight up.
        uint8_t zByte = 255;
        const float scaled = z * 255.0f;
        if (scaled == scaled && scaled < 255.0f)
            zByte = static_cast<uint8_t>(static_cast<int>(scaled));
        pixel[0] = xByte;
        pixel[1] = yByte;
        pixel[2] = zByte;
        pixel[3] = 255;
    }
}

void GetTextureHDRDecodeValues(int kind, bool linear, float out[4])
{
    switch (kind)
    {
        case 1:
        case 7:
            SetValues(out, linear ? kTwoToThe2_2 : 2.0f, 1.0f, 0.0f, 0.0f);
            break;
        case 2:
        case 5:
            if (linear)
                SetValues(out, kFiveToThe2_2, 2.2f, 0.0f, 1.0f);
            else
                SetValues(out, 5.0f, 1.0f, 0.0f, 1.0f);
            break;
        case 4: SetValues(out, 2.0f, 1.0f, -1.0f, 0.0f); break;
        default: SetValues(out, 1.0f, 1.0f, 0.0f, 0.0f); break;
    }
}

void GetTextureHDRDecodeValuesScaled(int kind, bool linear, bool intensityIsGamma, float intensity, float out[4])
{
    const float f = intensityIsGamma ? GammaToLinearSpace(intensity) : intensity;
    switch (kind)
    {
        case 0: SetValues(out, f, 1.0f, 0.0f, 0.0f); break;
        case 1:
        case 7:
            SetValues(out, linear ? GammaToLinearSpace(2.0f * intensity) : 2.0f * intensity, 1.0f, 0.0f, 0.0f);
            break;
        case 2:
        case 5:
            if (linear)
                SetValues(out, kFiveToThe2_2 * GammaToLinearSpace(intensity), 2.2f, 0.0f, 1.0f);
            else
                SetValues(out, 5.0f * f, 1.0f, 0.0f, 1.0f);
            break;
        case 4: SetValues(out, 2.0f, 1.0f, -1.0f, 0.0f); break;
        default: SetValues(out, 1.0f, 1.0f, 0.0f, 0.0f); break;
    }
}
