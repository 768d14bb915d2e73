#include "Runtime/Graphics/Image/ImageResample.h"

#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageBlit.h"
#include "Runtime/Graphics/Image/ImageMessages.h"
#include "Runtime/Graphics/Image/StbImageResize.h"
#include "Runtime/Utilities/HalfConversion.h"
#include "Runtime/Graphics/Image/Testing/ImageTestData.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

// The system's unpatched library as the reference of the two stock filters.
#include <stb/stb_image_resize.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// The stock library with the filters, flags and edges the high-quality blit uses.
std::vector<uint8_t> StockResize8(const std::vector<uint8_t>& input, int sw, int sh, int channels, int alpha, int dw, int dh,
                                  stbir_filter horizontal, stbir_filter vertical)
{
    std::vector<uint8_t> output(size_t(dw) * dh * channels);
    stbir_resize(input.data(), sw, sh, sw * channels, output.data(), dw, dh, dw * channels, STBIR_TYPE_UINT8, channels, alpha,
                 STBIR_FLAG_ALPHA_PREMULTIPLIED, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, horizontal, vertical, STBIR_COLORSPACE_LINEAR,
                 nullptr);
    return output;
}

std::vector<uint8_t> HighQuality(int sourceFormat, int sw, int sh, std::vector<uint8_t> source, int destinationFormat, int dw, int dh)
{
    std::vector<uint8_t> out(size_t(dw) * dh * GetImagePixelSize(destinationFormat), 0xCD);
    ImageView::Blit(ImageView(dw, dh, dw * GetImagePixelSize(destinationFormat), destinationFormat, out.data()),
                    ImageView(sw, sh, sw * GetImagePixelSize(sourceFormat), sourceFormat, source.data()), kImageBlitHighQuality);
    return out;
}

std::vector<uint8_t> Convert(int sourceFormat, int width, int height, std::vector<uint8_t> source, int destinationFormat)
{
    std::vector<uint8_t> out(size_t(width) * height * GetImagePixelSize(destinationFormat));
    BlitImage(ImageView(width, height, width * GetImagePixelSize(sourceFormat), sourceFormat, source.data()),
              ImageView(width, height, width * GetImagePixelSize(destinationFormat), destinationFormat, out.data()), 0);
    return out;
}

// The Mitchell-Netravali kernel with B = C = 1/3 in single precision.
float Mitchell(float t)
{
    t = std::fabs(t);
    if (t < 1.0f)
        return (16 + t * t * (21 * t - 36)) / 18;
    if (t < 2.0f)
        return (32 + t * (-60 + t * (36 - 7 * t))) / 18;
    return 0.0f;
}

// One RGBA32 level halved as a bilinear 2:1 blit does it: each byte is the truncated mean of a
// 2 x 2 block, the two pixels of each row first (a side of 1 keeps its one pixel).
std::vector<uint8_t> HalveRGBA32Level(const std::vector<uint8_t>& level, int w, int h)
{
    const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
    std::vector<uint8_t> next(size_t(nw) * nh * 4);
    auto at = [&](int px, int py, int c) { return int(level[(size_t(py) * w + px) * 4 + c]); };
    for (int y = 0; y < nh; ++y)
        for (int x = 0; x < nw; ++x)
            for (int c = 0; c < 4; ++c)
            {
                const int x0 = w > 1 ? 2 * x : x, x1 = w > 1 ? 2 * x + 1 : x;
                const int y0 = h > 1 ? 2 * y : y, y1 = h > 1 ? 2 * y + 1 : y;
                const int upper = (at(x0, y0, c) + at(x1, y0, c)) >> 1, lower = (at(x0, y1, c) + at(x1, y1, c)) >> 1;
                next[(size_t(y) * nw + x) * 4 + c] = uint8_t(h > 1 ? (upper + lower) >> 1 : upper);
            }
    return next;
}
}

TEST(ResampleFormats, WorkingFormatOfEachPair)
{
    struct Case
    {
        int source, destination, working;
    };
    const Case cases[] = {
        {2, 4, 4},   {4, 3, 4},   {9, 9, -1},  {1, 20, 1},  {3, 1, 1},   {5, 8, 5},   {7, 13, 4},  {7, 3, 3},
        {13, 2, 5},  {17, 20, 20}, {15, 16, -1}, {8, 14, 8}, {14, 8, 14}, {20, 3, 20}, {23, 6, 23}, {2, 7, 5},
        {13, 7, 4},  {7, 7, 3},   {9, 7, 3},   {4, 1, 1},   {1000, 1000, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseResampleFormat(c.source, c.destination), c.working) << c.source << " -> " << c.destination;
}

TEST(HighQualityResample, EqualSizesAreAConvertingCopy)
{
    const std::vector<uint8_t> rgb = RandomImageBytes(5 * 4 * 3, 3);
    EXPECT_EQ(HighQuality(3, 5, 4, rgb, 14, 5, 4), Convert(3, 5, 4, rgb, 14));
    // Without a working format nothing is written.
    EXPECT_EQ(HighQuality(15, 2, 2, std::vector<uint8_t>(8, 1), 16, 1, 1), std::vector<uint8_t>(4, 0xCD));
}

TEST(HighQualityResample, ShrinkingAxesUseMitchellAndGrowingOnesTheCubicBSpline)
{
    const std::vector<uint8_t> rgba = RandomImageBytes(256 * 256 * 4, 11);
    EXPECT_EQ(HighQuality(4, 256, 256, rgba, 4, 64, 256), StockResize8(rgba, 256, 256, 4, 3, 64, 256, STBIR_FILTER_MITCHELL, STBIR_FILTER_CUBICBSPLINE));
    const std::vector<uint8_t> small = RandomImageBytes(9 * 7 * 3, 12);
    EXPECT_EQ(HighQuality(3, 9, 7, small, 3, 20, 3), StockResize8(small, 9, 7, 3, -1, 20, 3, STBIR_FILTER_CUBICBSPLINE, STBIR_FILTER_MITCHELL));
    const std::vector<uint8_t> alpha = RandomImageBytes(16 * 16, 13);
    EXPECT_EQ(HighQuality(1, 16, 16, alpha, 1, 40, 40), StockResize8(alpha, 16, 16, 1, 0, 40, 40, STBIR_FILTER_CUBICBSPLINE, STBIR_FILTER_CUBICBSPLINE));
    // ARGB32 tells the library its alpha sits in channel 0.
    const std::vector<uint8_t> argb = RandomImageBytes(12 * 12 * 4, 14);
    EXPECT_EQ(HighQuality(5, 12, 12, argb, 5, 5, 5), StockResize8(argb, 12, 12, 4, 0, 5, 5, STBIR_FILTER_MITCHELL, STBIR_FILTER_MITCHELL));
}

TEST(HighQualityResample, ConvertsAroundTheWorkingFormat)
{
    // ARGB 4444 to RGBA32: converted into RGBA32 first, then resampled there.
    const std::vector<uint8_t> packed = RandomImageBytes(10 * 10 * 2, 21);
    EXPECT_EQ(HighQuality(2, 10, 10, packed, 4, 4, 4),
              StockResize8(Convert(2, 10, 10, packed, 4), 10, 10, 4, 3, 4, 4, STBIR_FILTER_MITCHELL, STBIR_FILTER_MITCHELL));
    // RGBA32 to RGB24: resampled in RGBA32 (the source has alpha), converted afterwards.
    const std::vector<uint8_t> rgba = RandomImageBytes(10 * 10 * 4, 22);
    EXPECT_EQ(HighQuality(4, 10, 10, rgba, 3, 4, 4),
              Convert(4, 4, 4, StockResize8(rgba, 10, 10, 4, 3, 4, 4, STBIR_FILTER_MITCHELL, STBIR_FILTER_MITCHELL), 3));
    // 5:6:5 both ways: through RGB24 on both sides.
    const std::vector<uint8_t> rgb565 = RandomImageBytes(8 * 8 * 2, 23);
    EXPECT_EQ(HighQuality(7, 8, 8, rgb565, 7, 3, 3),
              Convert(3, 3, 3, StockResize8(Convert(7, 8, 8, rgb565, 3), 8, 8, 3, -1, 3, 3, STBIR_FILTER_MITCHELL, STBIR_FILTER_MITCHELL), 7));
}

TEST(HighQualityResample, PositiveMitchellKernel)
{
    for (float x = -2.5f; x <= 2.5f; x += 0.0625f)
    {
        const float t = std::fabs(x);
        const float expected = t < 2.0f ? float((double(Mitchell(t)) + 2.0 / 27.0) * 27.0 / 35.0) : 0.0f;
        EXPECT_EQ(StbPositiveMitchellKernel(x), expected) << x;
        EXPECT_GE(StbPositiveMitchellKernel(x), 0.0f) << x;
    }
    double integral = 0.0;
    const int steps = 400000;
    for (int i = 0; i < steps; ++i)
        integral += StbPositiveMitchellKernel(-2.0f + 4.0f * (i + 0.5f) / steps) * (4.0 / steps);
    EXPECT_NEAR(integral, 1.0, 1e-5);
}

TEST(HighQualityResample, ShrinkingAFloatStepLeavesNoNegativeTexel)
{
    // A hard step from 0 to 1 with a bright line: the Mitchell kernel's negative lobe undershoots
    // below zero beside it, the positive kernel does not.
    const int sw = 64, sh = 4, dw = 13, dh = 4;
    std::vector<float> pixels(size_t(sw) * sh * 4, 0.0f);
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x)
            for (int c = 0; c < 4; ++c)
                pixels[(size_t(y) * sw + x) * 4 + c] = x == 30 ? 50.0f : (x > 40 ? 1.0f : 0.0f);
    std::vector<float> out(size_t(dw) * dh * 4, -1.0f);
    ImageView::Blit(ImageView(dw, dh, dw * 16, 20, out.data()), ImageView(sw, sh, sw * 16, 20, pixels.data()), kImageBlitHighQuality);
    const float lowest = *std::min_element(out.begin(), out.end());
    EXPECT_GE(lowest, 0.0f);
    EXPECT_GT(*std::max_element(out.begin(), out.end()), 1.0f);

    std::vector<float> stock(out.size());
    stbir_resize(pixels.data(), sw, sh, sw * 16, stock.data(), dw, dh, dw * 16, STBIR_TYPE_FLOAT, 4, 3, STBIR_FLAG_ALPHA_PREMULTIPLIED,
                 STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, STBIR_FILTER_MITCHELL, STBIR_FILTER_CUBICBSPLINE, STBIR_COLORSPACE_LINEAR, nullptr);
    EXPECT_LT(*std::min_element(stock.begin(), stock.end()), 0.0f) << "the stock kernel undershoots, so the test shows the difference";
}

TEST(BuildMipChain, TwoDimensionalLevelsHalveBilinearly)
{
    const std::vector<uint8_t> level0 = RandomImageBytes(8 * 4 * 4, 31);
    std::vector<uint8_t> chain(level0);
    chain.resize((8 * 4 + 4 * 2 + 2 * 1 + 1) * 4 + 8, 0xCD);
    BuildMipChain(chain.data(), 8, 4, 1, 4);

    const std::vector<uint8_t> level1 = HalveRGBA32Level(level0, 8, 4), level2 = HalveRGBA32Level(level1, 4, 2),
                               level3 = HalveRGBA32Level(level2, 2, 1);
    std::vector<uint8_t> expected = level0;
    expected.insert(expected.end(), level1.begin(), level1.end());
    expected.insert(expected.end(), level2.begin(), level2.end());
    expected.insert(expected.end(), level3.begin(), level3.end());
    expected.insert(expected.end(), 8, 0xCD);
    EXPECT_EQ(chain, expected);
}

TEST(BuildMipChain, VolumesAverageSlicePairsAndDropAnOddLastSlice)
{
    const std::vector<uint8_t> volume = RandomImageBytes(4 * 4 * 3 * 4, 41);
    std::vector<uint8_t> chain(volume);
    chain.resize((4 * 4 * 3 + 2 * 2 + 1) * 4 + 4, 0xCD);
    BuildMipChain(chain.data(), 4, 4, 3, 4);

    // Slices 0 and 1 are halved, then averaged byte by byte; slice 2 has no partner and is dropped.
    const std::vector<uint8_t> slice0(volume.begin(), volume.begin() + 64), slice1(volume.begin() + 64, volume.begin() + 128);
    const std::vector<uint8_t> half0 = HalveRGBA32Level(slice0, 4, 4), half1 = HalveRGBA32Level(slice1, 4, 4);
    std::vector<uint8_t> level1(2 * 2 * 4);
    for (size_t i = 0; i < level1.size(); ++i)
        level1[i] = uint8_t((half0[i] + half1[i]) >> 1);
    const std::vector<uint8_t> level2 = HalveRGBA32Level(level1, 2, 2);

    EXPECT_EQ(std::vector<uint8_t>(chain.begin() + 48 * 4, chain.begin() + 52 * 4), level1);
    EXPECT_EQ(std::vector<uint8_t>(chain.begin() + 52 * 4, chain.begin() + 53 * 4), level2);
    EXPECT_EQ(std::vector<uint8_t>(chain.begin() + 53 * 4, chain.end()), std::vector<uint8_t>(4, 0xCD));
    EXPECT_EQ(std::vector<uint8_t>(chain.begin(), chain.begin() + 48 * 4), volume);
}

TEST(BuildMipChain, SliceAveragesByFormatKind)
{
    // Packed 16-bit pixels average byte by byte: 0x07E0 and 0xF81F give 0x7F7F, not the channel
    // mean 0x7BEF.
    uint16_t packed[3] = {0x07E0, 0xF81F, 0};
    BuildMipChain(packed, 1, 1, 2, 7);
    EXPECT_EQ(packed[2], 0x7F7F);

    // Halves through floats and back by truncation: 1 and 1 + 2^-10 give 1, not the rounded 1 + 2^-10.
    uint16_t halves[3] = {0x3C00, 0x3C01, 0xFFFF};
    BuildMipChain(halves, 1, 1, 2, 15);
    EXPECT_EQ(halves[2], 0x3C00);
    uint16_t moreHalves[3] = {0x3C00, 0x4000, 0xFFFF};
    BuildMipChain(moreHalves, 1, 1, 2, 15);
    EXPECT_EQ(moreHalves[2], 0x3E00);

    float floats[3] = {0.25f, 1.0f, -1.0f};
    BuildMipChain(floats, 1, 1, 2, 18);
    EXPECT_EQ(floats[2], 0.625f);
}

TEST(BuildMipChain, RefusesEmptySizesAndLeavesBlockFormats)
{
    uint8_t untouched[64];
    memset(untouched, 0xAB, sizeof(untouched));
    {
        LogCapture capture;
        BuildMipChain(untouched, 0, 4, 1, 4);
        EXPECT_EQ(capture.Count("Invalid width (0) or height (4) used for creating mipmaps."), 1);
        const std::vector<CapturedLogEntry> entries = capture.Entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].mode, uint32_t(kLogModeWarning));
    }
    {
        // A negative side is refused like an empty one.
        LogCapture capture;
        BuildMipChain(untouched, -4, 4, 1, 4);
        EXPECT_EQ(capture.Count("Invalid width (-4) or height (4) used for creating mipmaps."), 1);
    }
    BuildMipChain(untouched, 8, 8, 1, 10);
    BuildMipChain(untouched, 1, 1, 1, 4);
    for (uint8_t b : untouched)
        EXPECT_EQ(b, 0xAB);

    // A depth of 0 lays the chain out as a depth of 1.
    const std::vector<uint8_t> level0 = RandomImageBytes(4 * 4 * 4, 42);
    std::vector<uint8_t> flat(level0), zeroDepth(level0);
    flat.resize((16 + 4 + 1) * 4, 0);
    zeroDepth.resize(flat.size(), 0);
    BuildMipChain(flat.data(), 4, 4, 1, 4);
    BuildMipChain(zeroDepth.data(), 4, 4, 0, 4);
    EXPECT_EQ(zeroDepth, flat);
}
