#include "Runtime/Math/ColorUtility.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
struct HtmlColorCase
{
    const char* text;
    bool parsed;
    uint32_t expected;  // little-endian word: r in the low byte
};

uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24);
}
}

TEST(ColorUtility, ParseHtmlColorAcceptsNamesAndHexFormsAndRefusesTheRest)
{
    const uint32_t white = 0xFFFFFFFFu;
    const HtmlColorCase cases[] = {
        {"red", true, Rgba(255, 0, 0, 255)},
        {"RED", true, Rgba(255, 0, 0, 255)},
        {"Red", true, Rgba(255, 0, 0, 255)},
        {"lightblue", true, Rgba(0xad, 0xd8, 0xe6, 0xff)},
        {"brown", true, Rgba(0xa5, 0x2a, 0x2a, 0xff)},
        {"magenta", true, Rgba(255, 0, 255, 255)},
        {"reds", false, white},
        {"", false, white},
        {"#fff", true, white},
        {"#ffffff", true, white},
        {"#0f08", true, Rgba(0x00, 0xff, 0x00, 0x88)},
        {"#1234", true, Rgba(0x11, 0x22, 0x33, 0x44)},
        {"#123456", true, Rgba(0x12, 0x34, 0x56, 0xff)},
        {"#12345678", true, Rgba(0x12, 0x34, 0x56, 0x78)},
        {"#A0b1C2", true, Rgba(0xa0, 0xb1, 0xc2, 0xff)},
        {"#12345", false, white},
        {"#12345g", false, white},
        {"#1234567890", false, white},
        {"#", false, white},
        {"#1", false, white},
        {"#12", false, white},
        {"#1234567", false, white},
        {"#12 456", false, white},
    };
    for (const HtmlColorCase& c : cases)
    {
        ColorRGBA32 out(0x01020304u);
        EXPECT_EQ(ParseHtmlColor(c.text, out), c.parsed) << c.text;
        EXPECT_EQ(out.GetUInt32(), c.expected) << c.text;
    }
}

TEST(ColorUtility, ParseHtmlColorAliasesShareTheirColour)
{
    ColorRGBA32 cyan, aqua, fuchsia, magenta;
    ASSERT_TRUE(ParseHtmlColor("cyan", cyan));
    ASSERT_TRUE(ParseHtmlColor("aqua", aqua));
    ASSERT_TRUE(ParseHtmlColor("fuchsia", fuchsia));
    ASSERT_TRUE(ParseHtmlColor("magenta", magenta));
    EXPECT_EQ(cyan, aqua);
    EXPECT_EQ(fuchsia, magenta);
}

TEST(ColorUtility, ParseHtmlColorStopsAtTheLengthLimitOnLongText)
{
    const std::string longHex = "#" + std::string(100000, 'f');
    ColorRGBA32 out;
    EXPECT_FALSE(ParseHtmlColor(longHex.c_str(), out));
    EXPECT_EQ(out.GetUInt32(), 0xFFFFFFFFu);
    EXPECT_FALSE(ParseHtmlColor(nullptr, out));
    EXPECT_EQ(out.GetUInt32(), 0xFFFFFFFFu);
}

TEST(ColorUtility, EncodeRGBMKeepsAMinimumMultiplier)
{
    // ceil(0.02 * 255) = 6 for black; (8, 4, 0) in range 8 has M = 1 and 0.5 * 255 + 0.5 = 128.
    EXPECT_EQ(EncodeRGBM(0.0f, 0.0f, 0.0f, 1), ColorRGBA32(0, 0, 0, 6));
    EXPECT_EQ(EncodeRGBM(8.0f, 4.0f, 0.0f, 8), ColorRGBA32(255, 128, 0, 255));
    // 2 in range 4: r' = 0.5, M = ceil(127.5) / 255 = 128 / 255, r = 0.5 / M * 255 + 0.5 = 254.5.
    EXPECT_EQ(EncodeRGBM(2.0f, 0.0f, 0.0f, 4), ColorRGBA32(254, 0, 0, 128));
    // Channels outside 0..M clamp: r' = -1 -> 0, g' = 0.25 -> 64, b' = M -> 255.
    EXPECT_EQ(EncodeRGBM(-1.0f, 0.5f, 2.0f, 1), ColorRGBA32(0, 64, 255, 255));
    // A NaN colour clamps to zero bytes instead of converting an undefined value.
    const float nan = __builtin_nanf("");
    EXPECT_EQ(EncodeRGBM(nan, nan, nan, 1), ColorRGBA32(0, 0, 0, 0));
}

TEST(ColorUtility, PremultiplyColorRGBA32ScalesByIntensityTimesAlpha)
{
    const ColorRGBA halfAlpha = PremultiplyColorRGBA32(ColorRGBA32(255, 102, 0, 51), 1);
    // x = 51 / 65025 = 1 / 1275; 255 * x = 0.2, 102 * x = 0.08.
    EXPECT_FLOAT_EQ(halfAlpha.r, 0.2f);
    EXPECT_FLOAT_EQ(halfAlpha.g, 0.08f);
    EXPECT_EQ(halfAlpha.b, 0.0f);
    EXPECT_EQ(halfAlpha.a, 1.0f);

    const ColorRGBA opaque = PremultiplyColorRGBA32(ColorRGBA32(255, 255, 255, 255), 255);
    EXPECT_FLOAT_EQ(opaque.r, 255.0f);
    // An intensity whose product with alpha passes 2^31 stays finite and positive.
    const ColorRGBA huge = PremultiplyColorRGBA32(ColorRGBA32(1, 0, 0, 255), 0x7FFFFFFF);
    EXPECT_GT(huge.r, 0.0f);
}

TEST(ColorUtility, ScaleColorChannelDividesBy510AndSaturates)
{
    struct Case
    {
        uint32_t packed, factor, mask;
        int shift;
        uint32_t expected;
    };
    const Case cases[] = {
        {0x00AB0000u, 510, 0x00FF0000u, 16, 0x00AB0000u},   // factor 510 keeps the channel
        {0x80000000u, 255, 0xFF000000u, 24, 0x40000000u},   // 128 * 255 / 510 = 64
        {0x000000FFu, 1020, 0x000000FFu, 0, 0x000000FFu},   // 255 * 1020 / 510 = 510, saturated
        {0x0000FF00u, 511, 0x0000FF00u, 8, 0x0000FF00u},    // just above 255 * 510
        {0x00000003u, 169, 0x000000FFu, 0, 0x00000000u},    // 507 / 510 floors to 0
        {0x0000FF00u, 510, 0x0000FF00u, 40, 0x0000FF00u},   // shift taken modulo 32
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScaleColorChannel(c.packed, c.factor, c.mask, c.shift), c.expected)
            << std::hex << c.packed << " " << c.factor;
}

TEST(ColorUtility, ColorRGBA32IsOneLittleEndianWord)
{
    const ColorRGBA32 c(0x11, 0x22, 0x33, 0x44);
    EXPECT_EQ(c.GetUInt32(), 0x44332211u);
    uint32_t word;
    memcpy(&word, &c, sizeof(word));
    EXPECT_EQ(word, 0x44332211u);
    EXPECT_EQ(ColorRGBA32(0x44332211u), c);
}
