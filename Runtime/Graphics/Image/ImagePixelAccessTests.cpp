#include "Runtime/Graphics/Image/ImagePixelAccess.h"

#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageMessages.h"
#include "Runtime/Graphics/Image/PixelColorConversion.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Graphics/Image/Testing/ImageTestData.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <tuple>
#include <vector>

namespace
{
// The only error entry of a capture, or "" when there is not exactly one.
std::string OnlyMessage(const LogCapture& capture)
{
    const std::vector<CapturedLogEntry> entries = capture.Entries();
    return entries.size() == 1 ? entries[0].message : std::string("<" + std::to_string(entries.size()) + " entries>");
}
}

TEST(SetImagePixelBlock, ChecksInOrderAndWritesNothingOnFailure)
{
    struct Case
    {
        int format, x, y, width, height, colorCount;
        const char* message;
    };
    const Case cases[] = {
        {10, 0, 0, 2, 2, 4, ImageMessages::kUnsupportedWriteFormat},
        {25, 0, 0, 2, 2, 4, ImageMessages::kUnsupportedWriteFormat},
        {50, 0, 0, 2, 2, 4, ImageMessages::kUnsupportedWriteFormat},
        {4, 0, 0, 0, 2, 4, "Width and height must be positive"},
        {4, 0, 0, 2, -1, 4, ImageMessages::kWidthHeightMustBePositive},
        {4, 0, 0, 2, 2, 3, "Array size must be at least width*height"},
        {4, 0, 0, 65536, 65536, INT32_MAX, ImageMessages::kArraySizeTooSmall},
        {4, -1, 0, 2, 2, 4, ImageMessages::kRectangleOutOfBounds},
        {4, 3, 0, 2, 2, 4, ImageMessages::kRectangleOutOfBounds},
        {4, 0, INT32_MAX, 1, 1, 4, ImageMessages::kRectangleOutOfBounds},
        // Single-pixel writing supports BGRA32 and RGBA 4444; the block writer does not.
        {14, 0, 0, 2, 2, 4, ImageMessages::kUnsupportedWriteFormat},
        {13, 0, 0, 2, 2, 4, ImageMessages::kUnsupportedWriteFormat},
        {28, 0, 0, 2, 2, 4, ImageMessages::kUnsupportedWriteFormat},
    };
    const std::vector<ColorRGBA> colors(4, ColorRGBA(1, 1, 1, 1));
    for (const Case& c : cases)
    {
        std::vector<uint8_t> level(4 * 4 * 16, 0x33);
        LogCapture capture;
        EXPECT_FALSE(SetImagePixelBlock(level.data(), 4, 4, c.format, c.x, c.y, c.width, c.height, c.colorCount, colors.data()))
            << c.format;
        EXPECT_EQ(OnlyMessage(capture), c.message) << c.format << " " << c.x << "," << c.y << " " << c.width << "x" << c.height;
        EXPECT_EQ(level, std::vector<uint8_t>(level.size(), 0x33));
    }
}

TEST(SetImagePixelBlock, WritesTheRectangleRowByRow)
{
    std::vector<uint8_t> level(4 * 3 * 4, 0);
    const ColorRGBA colors[4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 0}};
    ASSERT_TRUE(SetImagePixelBlock(level.data(), 4, 3, 4, 1, 1, 2, 2, 4, colors));
    const std::vector<uint8_t> expected = {0, 0, 0, 0, 0, 0, 0, 0,     0, 0, 0, 0,     0, 0, 0, 0,
                                           0, 0, 0, 0, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0,
                                           0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0};
    EXPECT_EQ(level, expected);

    std::vector<float> floats(2 * 2 * 4, 0.0f);
    const ColorRGBA hdr[1] = {{7.5f, -1.0f, 0.5f, 2.0f}};
    ASSERT_TRUE(SetImagePixelBlock(reinterpret_cast<uint8_t*>(floats.data()), 2, 2, 20, 1, 1, 1, 1, 1, hdr));
    EXPECT_EQ(floats[12], 7.5f);
    EXPECT_EQ(floats[13], -1.0f);
    EXPECT_EQ(floats[15], 2.0f);
}

TEST(GetImagePixelBlock, RectangleMessagesKeepTheLastFailingAxis)
{
    struct Case
    {
        int x, y, width, height;
        std::string message;
    };
    const Case cases[] = {
        {-1, -2, 1, 1, "Texture rectangle is out of bounds (-2 < 0)"},
        {-3, 0, 1, 1, "Texture rectangle is out of bounds (-3 < 0)"},
        {3, 0, 2, 1, "Texture rectangle is out of bounds (3 + 2 > 4)"},
        {3, 2, 2, 3, "Texture rectangle is out of bounds (2 + 3 > 4)"},
        {0, 1, 1, 4, "Texture rectangle is out of bounds (1 + 4 > 4)"},
        {0, 0, 0, 1, ImageMessages::kWidthHeightMustBePositive},
        {0, 0, 1, -1, ImageMessages::kWidthHeightMustBePositive},
    };
    std::vector<uint8_t> level(4 * 4 * 4, 1);
    ColorRGBA out[16];
    ColorRGBA32 out32[16];
    for (const Case& c : cases)
    {
        LogCapture capture;
        EXPECT_FALSE(GetImagePixelBlock(level.data(), 4, 4, 4, c.x, c.y, c.width, c.height, out));
        EXPECT_EQ(OnlyMessage(capture), c.message);
        capture.Clear();
        EXPECT_FALSE(GetImagePixelBlock32(level.data(), 4, 4, 4, c.x, c.y, c.width, c.height, out32));
        EXPECT_EQ(OnlyMessage(capture), c.message);
    }
    for (int format : {2, 6, 8, 13, 15, 16, 18, 19, 23, 28, 34, 9})
    {
        LogCapture capture;
        EXPECT_FALSE(GetImagePixelBlock(level.data(), 4, 4, format, 0, 0, 1, 1, out)) << format;
        EXPECT_EQ(OnlyMessage(capture), "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, "
                                        "Alpha8, RGBAFloat, RGBAHalf or one of supported compressed formats.")
            << format;
    }
}

TEST(GetImagePixelBlock, DXT1RegionDecodesOnlyTheBlocksItNeeds)
{
    // An 8 x 8 DXT1 level: a 4 x 4 read at (2, 1) decodes the 8 x 8 region from (0, 0).
    const std::vector<uint8_t> blocks = RandomImageBytes(4 * 8, 5);
    std::vector<uint8_t> whole(8 * 8 * 4);
    ASSERT_TRUE(DecompressNativeTextureFormat(10, 4, 8, 8, blocks.data(), 8, 8, whole.data()));

    const DecodedBlockRegion region = DecodeBlockRegion(blocks.data(), 8, 8, 10, 2, 1, 4, 4);
    EXPECT_EQ(region.originX, 0);
    EXPECT_EQ(region.originY, 0);
    EXPECT_EQ(region.width, 8);
    EXPECT_EQ(region.height, 8);
    EXPECT_FALSE(region.isFloat);
    DecodedBlockRegion owned = region;
    FreeDecodedBlockRegion(owned);
    // A rectangle reaching past the level decodes nothing rather than reading past it.
    EXPECT_EQ(DecodeBlockRegion(blocks.data(), 8, 8, 10, 6, 6, 4, 4).pixels, nullptr);
    EXPECT_EQ(DecodeBlockRegion(blocks.data(), 8, 8, 10, -1, 0, 2, 2).pixels, nullptr);
    EXPECT_EQ(DecodeBlockRegion(blocks.data(), 8, 8, 34, 0, 0, 2, 2).pixels, nullptr);

    ColorRGBA32 pixels[16];
    ColorRGBA floats[16];
    ASSERT_TRUE(GetImagePixelBlock32(blocks.data(), 8, 8, 10, 2, 1, 4, 4, pixels));
    ASSERT_TRUE(GetImagePixelBlock(blocks.data(), 8, 8, 10, 2, 1, 4, 4, floats));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const uint8_t* expected = &whole[((1 + y) * 8 + 2 + x) * 4];
            EXPECT_EQ(pixels[y * 4 + x], ColorRGBA32(expected[0], expected[1], expected[2], expected[3])) << x << "," << y;
            EXPECT_EQ(floats[y * 4 + x].g, expected[1] / 255.0f);
        }

    // A level whose width is no multiple of 4: 6 x 6, read at (5, 5).
    const std::vector<uint8_t> oddBlocks = RandomImageBytes(4 * 8, 6);
    std::vector<uint8_t> oddWhole(8 * 8 * 4);
    DecompressNativeTextureFormat(10, 4, 6, 6, oddBlocks.data(), 8, 8, oddWhole.data());
    ColorRGBA32 corner;
    ASSERT_TRUE(GetImagePixelBlock32(oddBlocks.data(), 6, 6, 10, 5, 5, 1, 1, &corner));
    EXPECT_EQ(corner.GetUInt32(), ColorRGBA32(oddWhole[(5 * 8 + 5) * 4], oddWhole[(5 * 8 + 5) * 4 + 1], oddWhole[(5 * 8 + 5) * 4 + 2],
                                              oddWhole[(5 * 8 + 5) * 4 + 3]).GetUInt32());
}

TEST(GetImagePixelBlock, BC6HRegionsSpanningBlockRowsReadDecodedFloats)
{
    const std::vector<uint8_t> blocks = RandomImageBytes(2 * 3 * 16, 7);
    std::vector<ColorRGBA> whole(8 * 12);
    ASSERT_TRUE(DecompressNativeTextureFormat(24, 20, 8, 12, blocks.data(), 8, 12, whole.data()));
    ColorRGBA pixels[3 * 6];
    ASSERT_TRUE(GetImagePixelBlock(blocks.data(), 8, 12, 24, 3, 5, 3, 6, pixels));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(pixels[y * 3 + x], whole[(5 + y) * 8 + 3 + x]) << x << "," << y;
    ColorRGBA32 bytes[1];
    ASSERT_TRUE(GetImagePixelBlock32(blocks.data(), 8, 12, 24, 3, 5, 1, 1, bytes));
    EXPECT_EQ(bytes[0].r, FloatChannelToByte(whole[5 * 8 + 3].r));
}

TEST(GetImagePixel, AddressingClampsOrRepeats)
{
    const uint8_t row[4] = {10, 20, 30, 40};
    struct Case
    {
        int x;
        bool clamp;
        float alpha;
    };
    const Case cases[] = {{-1, false, 40}, {-1, true, 10}, {9, false, 20}, {9, true, 40}, {2, false, 30},
                          {-4, false, 10}, {-5, false, 40}, {INT32_MIN, false, 10}, {INT32_MIN, true, 10}, {INT32_MAX, false, 40}};
    for (const Case& c : cases)
        EXPECT_EQ(GetImagePixel(row, 4, 1, 1, c.clamp, c.x, 0).a, c.alpha / 255.0f) << c.x << (c.clamp ? " clamp" : " repeat");
    EXPECT_EQ(GetImagePixel(row, 2, 2, 1, false, 0, -1).a, 30 / 255.0f);

    LogCapture capture;
    EXPECT_EQ(GetImagePixel(row, 4, 1, 31, true, 0, 0), ColorRGBA(1, 1, 1, 1));
    EXPECT_EQ(OnlyMessage(capture), ImageMessages::kUnsupportedReadFormat);
    EXPECT_EQ(GetImagePixel(nullptr, 4, 1, 4, true, 0, 0), ColorRGBA(1, 1, 1, 1));
}

TEST(GetImagePixel, DecodesOneBlockOfCompressedLevels)
{
    const std::vector<uint8_t> blocks = RandomImageBytes(4 * 16, 8);
    std::vector<uint8_t> whole(8 * 8 * 4);
    DecompressNativeTextureFormat(12, 4, 8, 8, blocks.data(), 8, 8, whole.data());
    const ColorRGBA pixel = GetImagePixel(blocks.data(), 8, 8, 12, false, -3, 13);
    const uint8_t* expected = &whole[(5 * 8 + 5) * 4];
    EXPECT_EQ(pixel, ColorRGBA(expected[0] / 255.0f, expected[1] / 255.0f, expected[2] / 255.0f, expected[3] / 255.0f));
}

TEST(GetImagePixelBilinear, TexelCentresAreNotOffset)
{
    const float texels[2 * 2 * 4] = {0, 0, 0, 0, 1, 2, 3, 4, 10, 20, 30, 40, 100, 200, 300, 400};
    const uint8_t* level = reinterpret_cast<const uint8_t*>(texels);
    EXPECT_EQ(GetImagePixelBilinear(level, 2, 2, 20, true, 0.5f, 0.5f), ColorRGBA(100, 200, 300, 400));
    EXPECT_EQ(GetImagePixelBilinear(level, 2, 2, 20, true, 0.25f, 0.0f), ColorRGBA(0.5f, 1, 1.5f, 2));
    EXPECT_EQ(GetImagePixelBilinear(level, 2, 2, 20, true, 0.0f, 0.0f), ColorRGBA(0, 0, 0, 0));
    // Repeat wraps the right neighbour of the last column to column 0.
    EXPECT_EQ(GetImagePixelBilinear(level, 2, 2, 20, false, 0.75f, 0.0f), ColorRGBA(0.5f, 1, 1.5f, 2));
    EXPECT_EQ(GetImagePixelBilinear(level, 2, 2, 20, true, 0.75f, 0.0f), ColorRGBA(1, 2, 3, 4));
    // Below zero the floor goes down: u = -0.25 is x = -0.5, between column -1 and 0.
    EXPECT_EQ(GetImagePixelBilinear(level, 2, 2, 20, false, -0.25f, 0.0f), ColorRGBA(0.5f, 1, 1.5f, 2));
    // Positions no integer holds are brought to +-2^30 (NaN to 0) instead of overflowing: far to
    // the right and above clamps to texel (1, 0); repeating, 2^30 and -2^30 are even, texel (0, 0).
    EXPECT_EQ(GetImagePixelBilinear(level, 2, 2, 20, true, 1.0e30f, -1.0e30f), ColorRGBA(1, 2, 3, 4));
    EXPECT_EQ(GetImagePixelBilinear(level, 2, 2, 20, false, 1.0e30f, -1.0e30f), ColorRGBA(0, 0, 0, 0));
    EXPECT_EQ(GetImagePixelBilinear(level, 2, 2, 20, true, NAN, 0.5f), ColorRGBA(10, 20, 30, 40));

    LogCapture capture;
    EXPECT_EQ(GetImagePixelBilinear(level, 2, 2, 45, true, 0.5f, 0.5f), ColorRGBA(1, 1, 1, 1));
    EXPECT_EQ(OnlyMessage(capture), ImageMessages::kUnsupportedReadFormat);
}

TEST(GetImagePixelBilinear, CompressedLevelsBlendTheirDecodedTaps)
{
    const std::vector<uint8_t> blocks = RandomImageBytes(4 * 8, 9);
    std::vector<uint8_t> whole(8 * 8 * 4);
    DecompressNativeTextureFormat(10, 4, 8, 8, blocks.data(), 8, 8, whole.data());
    auto channel = [&](int x, int y) { return whole[((y & 7) * 8 + (x & 7)) * 4] / 255.0f; };
    // Inside the level: one 2 x 2 read at (3, 4) with tx = ty = 0.5; at the edge each tap repeats.
    for (const auto& [u, v, x0, y0] : {std::tuple<float, float, int, int>{0.4375f, 0.5625f, 3, 4}, {0.9375f, 0.9375f, 7, 7}})
    {
        const float expected = (channel(x0 + 1, y0 + 1) * 0.5f + channel(x0, y0 + 1) * 0.5f) * 0.5f +
                               (channel(x0 + 1, y0) * 0.5f + channel(x0, y0) * 0.5f) * 0.5f;
        EXPECT_EQ(GetImagePixelBilinear(blocks.data(), 8, 8, 10, false, u, v).r, expected) << u << "," << v;
    }
}

TEST(SetImagePixel, WritesOneAddressedPixel)
{
    uint8_t pixels[2][3][4] = {};
    const ImageView image(3, 2, 12, 4, pixels);
    SetImagePixel(image, -1, 0, false, ColorRGBA(1, 0, 0, 1));
    SetImagePixel(image, 5, 7, true, ColorRGBA(0, 1, 0, 1));
    EXPECT_EQ(pixels[0][2][0], 255);
    EXPECT_EQ(pixels[1][2][1], 255);
    SetImagePixel(ImageView(), 0, 0, true, ColorRGBA(1, 1, 1, 1));
}
