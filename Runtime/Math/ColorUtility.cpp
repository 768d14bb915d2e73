#include "Runtime/Math/ColorUtility.h"

#include "Runtime/Math/FloatUtilities.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cmath>
#include <cstring>

namespace
{
struct HtmlColorName
{
    const char* name;
    uint8_t r, g, b, a;
};

// Compared in this order; the first match wins.
constexpr HtmlColorName kHtmlColorNames[] = {
    {"red", 0xff, 0x00, 0x00, 0xff},       {"cyan", 0x00, 0xff, 0xff, 0xff},     {"blue", 0x00, 0x00, 0xff, 0xff},
    {"darkblue", 0x00, 0x00, 0xa0, 0xff},  {"lightblue", 0xad, 0xd8, 0xe6, 0xff}, {"purple", 0x80, 0x00, 0x80, 0xff},
    {"yellow", 0xff, 0xff, 0x00, 0xff},    {"lime", 0x00, 0xff, 0x00, 0xff},     {"fuchsia", 0xff, 0x00, 0xff, 0xff},
    {"white", 0xff, 0xff, 0xff, 0xff},     {"silver", 0xc0, 0xc0, 0xc0, 0xff},   {"grey", 0x80, 0x80, 0x80, 0xff},
    {"black", 0x00, 0x00, 0x00, 0xff},     {"orange", 0xff, 0xa5, 0x00, 0xff},   {"brown", 0xa5, 0x2a, 0x2a, 0xff},
    {"maroon", 0x80, 0x00, 0x00, 0xff},    {"green", 0x00, 0x80, 0x00, 0xff},    {"olive", 0x80, 0x80, 0x00, 0xff},
    {"navy", 0x00, 0x00, 0x80, 0xff},      {"teal", 0x00, 0x80, 0x80, 0xff},     {"aqua", 0x00, 0xff, 0xff, 0xff},
    {"magenta", 0xff, 0x00, 0xff, 0xff},
};

// "#" and at most eight digits.
constexpr size_t kMaxHtmlColorLength = 9;

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Decodes length / 2 hexadecimal pairs after the "#" into r, g, b[, a]; undecoded bytes keep their
// value.
void DecodeHtmlColorPairs(const char* text, size_t length, ColorRGBA32& out)
{
    uint8_t bytes[4] = {out.r, out.g, out.b, out.a};
    HexStringToBytes(text + 1, length / 2, bytes);
    out = ColorRGBA32(bytes[0], bytes[1], bytes[2], bytes[3]);
}

// 0..1, with NaN taken as 0 so that the byte conversion below stays defined.
float ClampColorUnit(float value)
{
    if (!(value > 0.0f))
        return 0.0f;
    return value < 1.0f ? value : 1.0f;
}
}

bool ParseHtmlColor(const char* text, ColorRGBA32& out)
{
    out = ColorRGBA32(0xFFFFFFFFu);
    if (text == nullptr)
        return false;

    if (text[0] != '#')
    {
        for (const HtmlColorName& entry : kHtmlColorNames)
        {
            if (StrICmp(text, entry.name) == 0)
            {
                out = ColorRGBA32(entry.r, entry.g, entry.b, entry.a);
                return true;
            }
        }
        return false;
    }

    // Bounded scan: the length is never counted past the longest accepted text.
    const size_t length = strnlen(text, kMaxHtmlColorLength + 1);
    if (length > kMaxHtmlColorLength)
        return false;
    for (size_t i = 1; i < length; ++i)
        if (!IsHexDigit(text[i]))
            return false;

    if (length == 7 || length == 9)
    {
        DecodeHtmlColorPairs(text, length, out);
        return true;
    }
    if (length == 4 || length == 5)
    {
        char doubled[kMaxHtmlColorLength + 1];
        doubled[0] = '#';
        size_t written = 1;
        for (size_t i = 1; i < length; ++i)
        {
            doubled[written++] = text[i];
            doubled[written++] = text[i];
        }
        doubled[written] = '\0';
        DecodeHtmlColorPairs(doubled, written, out);
        return true;
    }
    return false;
}

ColorRGBA32 EncodeRGBM(float r, float g, float b, int range)
{
    const float k = 1.0f / float(range);
    const float scaled[3] = {r * k, g * k, b * k};
    const float m = Max(scaled[0], Max(scaled[1], Max(scaled[2], 0.02f)));
    const float multiplier = ceilf(m * 255.0f) / 255.0f;

    uint8_t bytes[3];
    for (int i = 0; i < 3; ++i)
        bytes[i] = uint8_t(ClampColorUnit(scaled[i] / multiplier) * 255.0f + 0.5f);
    const uint8_t alpha = uint8_t(ClampColorUnit(Min(multiplier, 1.0f)) * 255.0f + 0.5f);
    return ColorRGBA32(bytes[0], bytes[1], bytes[2], alpha);
}

ColorRGBA PremultiplyColorRGBA32(ColorRGBA32 c, int intensity)
{
    // The product is formed in 64 bits: an intensity above 2^23 must not overflow.
    const float x = float(int64_t(intensity) * int64_t(c.a)) / 65025.0f;
    return ColorRGBA(float(c.r) * x, float(c.g) * x, float(c.b) * x, 1.0f);
}

uint32_t ScaleColorChannel(uint32_t packed, uint32_t factor, uint32_t mask, int shift)
{
    // Shift counts are taken modulo 32, as the processor does.
    const uint32_t shiftBits = uint32_t(shift) & 31u;
    uint32_t v = ((packed & mask) >> shiftBits) * factor;
    v = v / 510u;
    return (v < 255u ? v : 255u) << shiftBits;
}
