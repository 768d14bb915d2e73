#include "Runtime/Graphics/Image/PixelColorConversion.h"

#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageMessages.h"
#include "Runtime/Math/Color.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
struct ReadRow
{
    int format;
    std::vector<uint8_t> bytes;
    ColorRGBA32 asBytes;
    ColorRGBA asFloats;
};

std::vector<uint8_t> FloatBytes(std::initializer_list<float> values)
{
    std::vector<uint8_t> bytes(values.size() * 4);
    memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

std::vector<uint8_t> HalfBytes(std::initializer_list<uint16_t> values)
{
    std::vector<uint8_t> bytes(values.size() * 2);
    memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

void ExpectColor(const ColorRGBA& actual, const ColorRGBA& expected, const char* what)
{
    EXPECT_EQ(actual.r, expected.r) << what;
    EXPECT_EQ(actual.g, expected.g) << what;
    EXPECT_EQ(actual.b, expected.b) << what;
    EXPECT_EQ(actual.a, expected.a) << what;
}
}

TEST(PixelReaders, EveryReadableFormatByItsRow)
{
    const float f15 = 1.0f / 15.0f, f31 = 1.0f / 31.0f, f63 = 1.0f / 63.0f;
    const ReadRow rows[] = {
        {1, {200}, {255, 255, 255, 200}, {1, 1, 1, 200 / 255.0f}},
        // ARGB 4444 word 0xF00F: A 15, R 0, G 0, B 15.
        {2, {0x0F, 0xF0}, {0, 0, 255, 255}, {0, 0, 15 * f15, 15 * f15}},
        {2, {0x34, 0x12}, {2 * 17, 3 * 17, 4 * 17, 1 * 17}, {2 * f15, 3 * f15, 4 * f15, 1 * f15}},
        {3, {10, 20, 30}, {10, 20, 30, 255}, {10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 1}},
        {4, {1, 2, 3, 4}, {1, 2, 3, 4}, {1 / 255.0f, 2 / 255.0f, 3 / 255.0f, 4 / 255.0f}},
        {5, {4, 1, 2, 3}, {1, 2, 3, 4}, {1 / 255.0f, 2 / 255.0f, 3 / 255.0f, 4 / 255.0f}},
        {6, FloatBytes({0.25f, 2.0f, -1.0f, 0.5f}), {255, 0, 128, 64}, {2.0f, -1.0f, 0.5f, 0.25f}},
        {7, {0xFF, 0xFF}, {255, 255, 255, 255}, {31 * f31, 63 * f63, 31 * f31, 1}},
        {7, {0x41, 0x08}, {8, 8, 8, 255}, {1 * f31, 2 * f63, 1 * f31, 1}},
        {8, {30, 20, 10}, {10, 20, 30, 255}, {10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 1}},
        // RGBA 4444 word 0xF00F: R 15, G 0, B 0, A 15.
        {13, {0x0F, 0xF0}, {255, 0, 0, 255}, {15 * f15, 0, 0, 15 * f15}},
        {14, {3, 2, 1, 4}, {1, 2, 3, 4}, {1 / 255.0f, 2 / 255.0f, 3 / 255.0f, 4 / 255.0f}},
        {15, HalfBytes({0x3800}), {128, 255, 255, 255}, {0.5f, 1, 1, 1}},
        {16, HalfBytes({0x3C00, 0xB800}), {255, 0, 255, 255}, {1.0f, -0.5f, 1, 1}},
        {17, HalfBytes({0x3400, 0x3800, 0x3C00, 0x4000}), {64, 128, 255, 255}, {0.25f, 0.5f, 1.0f, 2.0f}},
        {18, FloatBytes({0.75f}), {191, 255, 255, 255}, {0.75f, 1, 1, 1}},
        {19, FloatBytes({0.75f, NAN}), {191, 0, 255, 255}, {0.75f, NAN, 1, 1}},
        {20, FloatBytes({1.5f, -2.0f, 0.0f, 1.0f}), {255, 0, 0, 255}, {1.5f, -2.0f, 0.0f, 1.0f}},
        {23, FloatBytes({0.1f, 0.2f, 0.3f}), {26, 51, 77, 255}, {0.1f, 0.2f, 0.3f, 1}},
    };
    for (const ReadRow& row : rows)
    {
        const ColorRGBA32 bytes = ReadPixelAsColorRGBA32(row.bytes.data(), row.format);
        EXPECT_EQ(bytes, row.asBytes) << "format " << row.format << " got " << int(bytes.r) << "," << int(bytes.g) << ","
                                       << int(bytes.b) << "," << int(bytes.a);
        const ColorRGBA floats = ReadPixelAsColorRGBA(row.bytes.data(), row.format);
        const std::string what = "format " + std::to_string(row.format);
        if (std::isnan(row.asFloats.g))
        {
            EXPECT_TRUE(std::isnan(floats.g)) << what;
            EXPECT_EQ(floats.r, row.asFloats.r) << what;
        }
        else
            ExpectColor(floats, row.asFloats, what.c_str());
    }
}

TEST(PixelReaders, UnsupportedFormatsReportAndWriteNothing)
{
    const uint8_t bytes[16] = {};
    for (int format : {0, 9, 10, 11, 12, 21, 22, 24, 30, 61, 1000})
    {
        LogCapture capture;
        ColorRGBA color(0.25f, 0.25f, 0.25f, 0.25f);
        ReadPixelAsColorRGBA(bytes, format, color);
        ColorRGBA32 color32(7, 7, 7, 7);
        ReadPixelAsColorRGBA32(bytes, format, color32);
        EXPECT_EQ(capture.Count(ImageMessages::kUnsupportedReadFormat), 2) << format;
        EXPECT_EQ(color.r, 0.25f) << format;
        EXPECT_EQ(color32, ColorRGBA32(7, 7, 7, 7)) << format;
        EXPECT_EQ(ReadPixelAsColorRGBA32(bytes, format), ColorRGBA32(255, 255, 255, 255)) << format;
    }
}

TEST(PixelWriter, EveryWritableFormatByItsRow)
{
    struct WriteRow
    {
        int format;
        ColorRGBA color;
        std::vector<uint8_t> bytes;
    };
    const WriteRow rows[] = {
        {1, {0, 0, 0, 0.5f}, {128}},
        {4, {0.5f, 0.5f, 0.5f, 0.5f}, {128, 128, 128, 128}},
        {4, {-1.0f, 2.0f, NAN, 1.0f}, {0, 255, 0, 255}},
        {3, {1.0f, 0.0f, 0.2f, 0.0f}, {255, 0, 51}},
        {5, {0.1f, 0.2f, 0.3f, 0.4f}, {102, 26, 51, 77}},
        {8, {0.1f, 0.2f, 0.3f, 1.0f}, {77, 51, 26}},
        {14, {0.1f, 0.2f, 0.3f, 0.4f}, {77, 51, 26, 102}},
        {1000, {0.1f, 0.2f, 0.3f, 0.4f}, {102, 77, 51, 26}},
        // q15 of (1, 0.5, 0, 1): 15, 8, 0, 15.
        {2, {1.0f, 0.5f, 0.0f, 1.0f}, {0x80, 0xFF}},
        {13, {1.0f, 0.5f, 0.0f, 1.0f}, {0x0F, 0xF8}},
        // q31(1) << 11 | q63(0.5) << 5 | q31(0): 0xF800 | 32 << 5.
        {7, {1.0f, 0.5f, 0.0f, 1.0f}, {0x00, 0xFC}},
        {6, {1.5f, -2.0f, 0.0f, 3.0f}, FloatBytes({3.0f, 1.5f, -2.0f, 0.0f})},
        {18, {1.5f, -2.0f, 0.0f, 3.0f}, FloatBytes({1.5f})},
        {19, {1.5f, -2.0f, 0.0f, 3.0f}, FloatBytes({1.5f, -2.0f})},
        {20, {1.5f, -2.0f, 0.0f, 3.0f}, FloatBytes({1.5f, -2.0f, 0.0f, 3.0f})},
        {23, {1.5f, -2.0f, 0.0f, 3.0f}, FloatBytes({1.5f, -2.0f, 0.0f})},
        // Halves truncate: 0.7 is 0x3999, where rounding would give 0x399A.
        {15, {65536.0f, 0, 0, 0}, HalfBytes({0x7C00})},
        {15, {65520.0f, 0, 0, 0}, HalfBytes({0x7BFF})},
        {15, {0.7f, 0, 0, 0}, HalfBytes({0x3999})},
        {16, {1.0f, -0.5f, 0, 0}, HalfBytes({0x3C00, 0xB800})},
        {17, {0.25f, 0.5f, 1.0f, 2.0f}, HalfBytes({0x3400, 0x3800, 0x3C00, 0x4000})},
    };
    for (const WriteRow& row : rows)
    {
        std::vector<uint8_t> out(row.bytes.size() + 4, 0xEE);
        WritePixelFromColorRGBA(out.data(), row.color, row.format);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + row.bytes.size()), row.bytes) << "format " << row.format;
        EXPECT_EQ(out[row.bytes.size()], 0xEE) << "format " << row.format << " wrote past its pixel";
    }
}

TEST(PixelWriter, RoundTripsAndRefusals)
{
    uint8_t pixel[16];
    const ColorRGBA argb(0.1f, -7.5f, 3.25f, 0.625f);
    WritePixelFromColorRGBA(pixel, argb, 6);
    ExpectColor(ReadPixelAsColorRGBA(pixel, 6), argb, "format 6");

    for (int format : {0, 9, 10, 11, 12, 21, 22, 24, 40})
    {
        LogCapture capture;
        uint8_t untouched[16] = {};
        WritePixelFromColorRGBA(untouched, ColorRGBA(1, 1, 1, 1), format);
        EXPECT_EQ(capture.Count(ImageMessages::kUnsupportedWriteFormat), 1) << format;
        EXPECT_EQ(untouched[0], 0) << format;
    }
    LogCapture capture;
    WritePixelFromColorRGBA(pixel, ColorRGBA(1, 0, 0, 1), 1000);
    ReadPixelAsColorRGBA(pixel, 1000);
    EXPECT_EQ(capture.Count(ImageMessages::kUnsupportedReadFormat), 1);
    EXPECT_EQ(capture.Count(ImageMessages::kUnsupportedWriteFormat), 0);
}

TEST(NormalMapUnpacking, RebuildsZFromTheStoredXAndY)
{
    // z x 255 = 254.996 truncates to 254; outside the unit disc z is 255; (x, y) = (100, 200) bytes
    // give z = 0.79382 and 202.
    uint8_t pixels[3][4] = {{0, 128, 0, 128}, {0, 0, 0, 0}, {0, 200, 0, 100}};
    UnpackNormalMapImage(ImageView(3, 1, 12, 4, pixels));
    const uint8_t expected[3][4] = {{128, 128, 254, 255}, {0, 0, 255, 255}, {100, 200, 202, 255}};
    EXPECT_EQ(memcmp(pixels, expected, sizeof(pixels)), 0);

    // The pixels are taken as consecutive groups whatever the row pitch says.
    uint8_t padded[2][8] = {{0, 128, 0, 128, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}};
    UnpackNormalMapImage(ImageView(1, 2, 8, 4, padded));
    EXPECT_EQ(padded[0][2], 254);
    EXPECT_EQ(padded[0][6], 255);
    EXPECT_EQ(padded[1][3], 0);

    // Images of another pixel size are left alone.
    uint8_t bytes[4] = {1, 2, 3, 4};
    UnpackNormalMapImage(ImageView(4, 1, 4, 1, bytes));
    EXPECT_EQ(bytes[3], 4);
}

TEST(HDRDecodeValues, ByEncodingKindAndColorSpace)
{
    struct Case
    {
        int kind;
        float gamma[4];
        float linear[4];
    };
    const Case cases[] = {
        {0, {1, 1, 0, 0}, {1, 1, 0, 0}},
        {1, {2, 1, 0, 0}, {4.5947938f, 1, 0, 0}},
        {7, {2, 1, 0, 0}, {4.5947938f, 1, 0, 0}},
        {2, {5, 1, 0, 1}, {34.493244f, 2.2f, 0, 1}},
        {5, {5, 1, 0, 1}, {34.493244f, 2.2f, 0, 1}},
        {3, {1, 1, 0, 0}, {1, 1, 0, 0}},
        {4, {2, 1, -1, 0}, {2, 1, -1, 0}},
        {6, {1, 1, 0, 0}, {1, 1, 0, 0}},
        {8, {1, 1, 0, 0}, {1, 1, 0, 0}},
        {-1, {1, 1, 0, 0}, {1, 1, 0, 0}},
    };
    for (const Case& c : cases)
    {
        float out[4];
        GetTextureHDRDecodeValues(c.kind, false, out);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(out[i], c.gamma[i]) << c.kind << " " << i;
        GetTextureHDRDecodeValues(c.kind, true, out);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(out[i], c.linear[i]) << c.kind << " " << i;
    }
    EXPECT_EQ(4.5947938f, powf(2.0f, 2.2f));
    EXPECT_EQ(34.493244f, powf(5.0f, 2.2f));
}

TEST(HDRDecodeValues, ScaledByIntensity)
{
    // The colour space curve at 0.5: ((0.5 + 0.055) / 1.055) ^ 2.4; at 1.2: 1.2 ^ 2.2.
    const float curveHalf = powf((0.5f + 0.055f) / 1.055f, 2.4f);
    float out[4];
    GetTextureHDRDecodeValuesScaled(0, false, false, 0.5f, out);
    EXPECT_EQ(out[0], 0.5f);
    GetTextureHDRDecodeValuesScaled(0, true, true, 0.5f, out);
    EXPECT_EQ(out[0], curveHalf);
    GetTextureHDRDecodeValuesScaled(0, true, true, 0.02f, out);
    EXPECT_EQ(out[0], 0.02f / 12.92f);
    GetTextureHDRDecodeValuesScaled(1, false, false, 0.6f, out);
    EXPECT_EQ(out[0], 1.2f);
    GetTextureHDRDecodeValuesScaled(7, true, true, 0.6f, out);
    EXPECT_EQ(out[0], powf(1.2f, 2.2f));
    GetTextureHDRDecodeValuesScaled(1, true, true, 0.5f, out);
    EXPECT_EQ(out[0], 1.0f);
    GetTextureHDRDecodeValuesScaled(2, false, false, 0.5f, out);
    EXPECT_EQ(out[0], 2.5f);
    EXPECT_EQ(out[3], 1.0f);
    GetTextureHDRDecodeValuesScaled(5, true, true, 0.5f, out);
    EXPECT_EQ(out[0], 34.493244f * curveHalf);
    EXPECT_EQ(out[1], 2.2f);
    GetTextureHDRDecodeValuesScaled(4, true, true, 0.5f, out);
    EXPECT_EQ(out[2], -1.0f);
    GetTextureHDRDecodeValuesScaled(3, true, true, 0.5f, out);
    EXPECT_EQ(out[0], 1.0f);
}
