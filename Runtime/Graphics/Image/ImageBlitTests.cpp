#include "Runtime/Graphics/Image/ImageBlit.h"

#include "Runtime/Graphics/Image/FloatImageBlit.h"
#include "Runtime/Graphics/Image/HalfFloatTables.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageMessages.h"
#include "Runtime/Utilities/HalfConversion.h"
#include "Runtime/Graphics/Image/Testing/ImageTestData.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
struct PackedField
{
    int shift, bits;
};

// How the scaling reference sees a pixel: a little-endian word of `size` bytes, its fields, and the
// weight bits of the blend.
struct ScaleLayout
{
    int size;
    int weightBits;
    std::vector<PackedField> fields;
};

ScaleLayout ScaleLayoutOf(int format)
{
    switch (format)
    {
        case 1: return {1, 8, {{0, 8}}};
        case 3: case 8: return {3, 8, {{0, 8}, {8, 8}, {16, 8}}};
        case 7: return {2, 5, {{11, 5}, {5, 6}, {0, 5}}};
        case 2: case 13: return {2, 4, {{12, 4}, {8, 4}, {4, 4}, {0, 4}}};
        default: return {4, 8, {{0, 8}, {8, 8}, {16, 8}, {24, 8}}};
    }
}

struct Steps
{
    uint32_t start, step;
};

// The positions of an axis as the blits define them, written out independently.
Steps AxisSteps(int source, int destination, int mode)
{
    if (mode == 2 && destination < source)
    {
        const int32_t step = (source << 16) / destination;
        return {uint32_t(step / 2 - 32768), uint32_t(step)};
    }
    if (mode == 2)
        return {0, uint32_t((source - 1) << 16) / uint32_t(std::max(destination - 1, 1))};
    const uint32_t step = uint32_t((source << 16) / destination);
    return {step >> 1, step};
}

uint32_t LoadWord(const uint8_t* p, int size)
{
    uint32_t word = 0;
    for (int i = 0; i < size; ++i)
        word |= uint32_t(p[i]) << (8 * i);
    return word;
}

// Scaling by the definition: nearest pixel (mode 1), or each field blended on the layout's weight
// bits, upper row, lower row, then vertically, every step truncating (mode 2).
std::vector<uint8_t> ReferenceScale(int format, int sw, int sh, const std::vector<uint8_t>& source, int dw, int dh, int mode)
{
    const ScaleLayout layout = ScaleLayoutOf(format);
    const Steps sx = AxisSteps(sw, dw, mode), sy = AxisSteps(sh, dh, mode);
    std::vector<uint8_t> out(size_t(dw) * dh * layout.size);
    auto pixel = [&](int x, int y) { return LoadWord(&source[(size_t(y) * sw + x) * layout.size], layout.size); };
    for (int r = 0; r < dh; ++r)
    {
        const uint32_t py = sy.start + uint32_t(r) * sy.step;
        const int y0 = int(py >> 16), y1 = y0 + 1 < sh ? y0 + 1 : y0;
        for (int i = 0; i < dw; ++i)
        {
            const uint32_t px = sx.start + uint32_t(i) * sx.step;
            const int x0 = int(px >> 16), x1 = x0 + 1 < sw ? x0 + 1 : x0;
            uint32_t result = 0;
            if (mode == 1)
                result = pixel(x0, y0);
            else
            {
                const int k = layout.weightBits;
                const uint32_t one = 1u << k, wx = (px & 0xFFFF) >> (16 - k), wy = (py & 0xFFFF) >> (16 - k);
                for (const PackedField& field : layout.fields)
                {
                    const uint32_t mask = (1u << field.bits) - 1;
                    auto at = [&](int x, int y) { return (pixel(x, y) >> field.shift) & mask; };
                    const uint32_t upper = (at(x0, y0) * (one - wx) + at(x1, y0) * wx) >> k;
                    const uint32_t lower = (at(x0, y1) * (one - wx) + at(x1, y1) * wx) >> k;
                    result |= ((upper * (one - wy) + lower * wy) >> k) << field.shift;
                }
            }
            for (int b = 0; b < layout.size; ++b)
                out[(size_t(r) * dw + i) * layout.size + b] = uint8_t(result >> (8 * b));
        }
    }
    return out;
}

std::vector<uint8_t> Blit(int format, int sw, int sh, std::vector<uint8_t> source, int dw, int dh, int mode, int destinationFormat = -1)
{
    if (destinationFormat < 0)
        destinationFormat = format;
    const int sourcePixel = GetImagePixelSize(format), destinationPixel = GetImagePixelSize(destinationFormat);
    std::vector<uint8_t> out(size_t(dw) * dh * destinationPixel, 0xCD);
    BlitImage(ImageView(sw, sh, sw * sourcePixel, format, source.data()), ImageView(dw, dh, dw * destinationPixel, destinationFormat, out.data()),
              mode);
    return out;
}

template<class T>
std::vector<uint8_t> AsBytes(std::initializer_list<T> values)
{
    std::vector<uint8_t> bytes(values.size() * sizeof(T));
    memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

template<class T>
T ElementAt(const std::vector<uint8_t>& bytes, size_t index)
{
    T value;
    memcpy(&value, &bytes[index * sizeof(T)], sizeof(T));
    return value;
}
}

TEST(BlitImage, ModeZeroCopiesTheCommonTopLeftRegion)
{
    std::vector<uint8_t> big = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(Blit(1, 4, 4, big, 2, 2, 0), std::vector<uint8_t>({1, 2, 5, 6}));
    EXPECT_EQ(Blit(1, 2, 2, {1, 2, 3, 4}, 4, 4, 0),
              std::vector<uint8_t>({1, 2, 0xCD, 0xCD, 3, 4, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD}));
    // Any mode other than 1 and 2 behaves like mode 0.
    EXPECT_EQ(Blit(1, 4, 4, big, 2, 2, 7), std::vector<uint8_t>({1, 2, 5, 6}));
}

TEST(BlitImage, ScalingModesAtEqualSizeAreTheModeZeroConversion)
{
    const std::vector<uint8_t> rgb = RandomImageBytes(5 * 3 * 3, 1);
    const std::vector<uint8_t> converted = Blit(3, 5, 3, rgb, 5, 3, 0, 14);
    EXPECT_EQ(Blit(3, 5, 3, rgb, 5, 3, 1, 14), converted);
    EXPECT_EQ(Blit(3, 5, 3, rgb, 5, 3, 2, 14), converted);
    EXPECT_EQ(converted[0], rgb[2]);
    EXPECT_EQ(converted[3], 255);
}

TEST(BlitImage, ListedPositionsAlongOneRow)
{
    // Bilinear 4 to 2: step 131072, start 32768, each output the truncated mean of a pair.
    EXPECT_EQ(Blit(1, 4, 1, {10, 21, 100, 201}, 2, 1, 2), std::vector<uint8_t>({15, 150}));
    // Bilinear 2 to 4: positions 0, 21845, 43690, 65535; the last is floor((a + 255 b) / 256).
    EXPECT_EQ(Blit(1, 2, 1, {0, 200}, 4, 1, 2), std::vector<uint8_t>({0, 66, 132, 199}));
    // Point 2 to 4 repeats pixels 0, 0, 1, 1; point 4 to 2 takes pixels 1 and 3.
    EXPECT_EQ(Blit(1, 2, 1, {5, 9}, 4, 1, 1), std::vector<uint8_t>({5, 5, 9, 9}));
    EXPECT_EQ(Blit(1, 4, 1, {1, 2, 3, 4}, 2, 1, 1), std::vector<uint8_t>({2, 4}));
}

TEST(BlitImage, ScalingFollowsTheDefinedPositionsAndBlendsForEveryLayout)
{
    struct Size
    {
        int sw, sh, dw, dh;
    };
    const Size sizes[] = {{4, 4, 2, 2}, {7, 5, 3, 9}, {3, 2, 11, 7}, {16, 9, 5, 4}, {1, 6, 4, 1}, {9, 9, 9, 4}};
    for (int format : {1, 2, 3, 4, 5, 7, 8, 13, 14, 1000})
        for (const Size& s : sizes)
            for (int mode : {1, 2})
            {
                const std::vector<uint8_t> source = RandomImageBytes(size_t(s.sw) * s.sh * GetImagePixelSize(format), format * 31 + mode);
                EXPECT_EQ(Blit(format, s.sw, s.sh, source, s.dw, s.dh, mode), ReferenceScale(format, s.sw, s.sh, source, s.dw, s.dh, mode))
                    << "format " << format << " mode " << mode << " " << s.sw << "x" << s.sh << " -> " << s.dw << "x" << s.dh;
            }
}

TEST(BlitImage, BilinearBetweenTwoFormatsSamplesInTheFirstListedOne)
{
    // From format 7 into format 3 the sampling happens in format 3: the 5:6:5 source rows are
    // widened to bytes first, so the blend runs on 8-bit channels.
    const std::vector<uint8_t> source = RandomImageBytes(6 * 4 * 2, 77);
    std::vector<uint8_t> widened(6 * 4 * 3);
    BlitImage(ImageView(6, 4, 12, 7, const_cast<uint8_t*>(source.data())), ImageView(6, 4, 18, 3, widened.data()), 0);
    EXPECT_EQ(Blit(7, 6, 4, source, 3, 3, 2, 3), ReferenceScale(3, 6, 4, widened, 3, 3, 2));

    // Point sampling from 64 pixels of format 3 into 32 of format 5 samples in format 3 and
    // converts the output rows.
    const std::vector<uint8_t> wide = RandomImageBytes(64 * 2 * 3, 5);
    const std::vector<uint8_t> sampled = ReferenceScale(3, 64, 2, wide, 32, 1, 1);
    const std::vector<uint8_t> out = Blit(3, 64, 2, wide, 32, 1, 1, 5);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(std::vector<uint8_t>(out.begin() + i * 4, out.begin() + i * 4 + 4),
                  std::vector<uint8_t>({255, sampled[i * 3], sampled[i * 3 + 1], sampled[i * 3 + 2]}))
            << i;
}

TEST(BlitImage, ScaledBlitsFromTooWideASourceDoNothing)
{
    std::vector<uint8_t> wide(32768, 7);
    EXPECT_EQ(Blit(1, 32768, 1, wide, 2, 1, 2), std::vector<uint8_t>({0xCD, 0xCD}));
    EXPECT_EQ(Blit(1, 1, 32768, wide, 1, 2, 1), std::vector<uint8_t>({0xCD, 0xCD}));
    EXPECT_EQ(Blit(1, 32767, 1, std::vector<uint8_t>(32767, 7), 2, 1, 2), std::vector<uint8_t>({7, 7}));
    // An unscaled copy has no such limit.
    EXPECT_EQ(Blit(1, 32768, 1, wide, 2, 1, 0), std::vector<uint8_t>({7, 7}));
}

TEST(BlitImage, FormatTwentyOneOnlyCopiesIntoItself)
{
    const std::vector<uint8_t> source = {1, 2, 3, 4, 5, 6};
    // Two bytes a pixel move, not the four its descriptor claims.
    std::vector<uint8_t> out(3 * 2 + 2, 0xCD);
    BlitImage(ImageView(3, 1, 6, 21, const_cast<uint8_t*>(source.data())), ImageView(3, 1, 6, 21, out.data()), 0);
    EXPECT_EQ(out, std::vector<uint8_t>({1, 2, 3, 4, 5, 6, 0xCD, 0xCD}));
    EXPECT_EQ(Blit(21, 3, 1, source, 3, 1, 0, 4), std::vector<uint8_t>(12, 0xCD));
    EXPECT_EQ(Blit(4, 1, 1, {1, 2, 3, 4}, 1, 1, 0, 21), std::vector<uint8_t>(2, 0xCD));
    EXPECT_EQ(Blit(21, 3, 1, source, 6, 1, 2), std::vector<uint8_t>(12, 0xCD));
}

TEST(BlitImageAt, PlacesTheSourceClippedAndConverted)
{
    std::vector<uint8_t> destination(4 * 3, 0);
    const std::vector<uint8_t> source = {1, 2, 3, 4, 5, 6, 7, 8};
    BlitImageAt(ImageView(4, 2, 4, 1, const_cast<uint8_t*>(source.data())), ImageView(4, 3, 4, 1, destination.data()), -2, 2);
    EXPECT_EQ(destination, std::vector<uint8_t>({0, 0, 0, 0, 0, 0, 0, 0, 3, 4, 0, 0}));

    std::vector<uint8_t> untouched(16, 9);
    BlitImageAt(ImageView(4, 2, 4, 1, const_cast<uint8_t*>(source.data())), ImageView(4, 4, 4, 1, untouched.data()), 4, 0);
    BlitImageAt(ImageView(4, 2, 4, 1, const_cast<uint8_t*>(source.data())), ImageView(4, 4, 4, 1, untouched.data()), -4, 0);
    BlitImageAt(ImageView(4, 2, 4, 1, const_cast<uint8_t*>(source.data())), ImageView(4, 4, 4, 1, untouched.data()), 0, -2);
    // Positions near the integer limits are clipped in 64 bits.
    BlitImageAt(ImageView(4, 2, 4, 1, const_cast<uint8_t*>(source.data())), ImageView(4, 4, 4, 1, untouched.data()), INT32_MAX - 1, 0);
    BlitImageAt(ImageView(4, 2, 4, 1, const_cast<uint8_t*>(source.data())), ImageView(4, 4, 4, 1, untouched.data()), 0, INT32_MAX - 1);
    EXPECT_EQ(untouched, std::vector<uint8_t>(16, 9));

    // Alpha 8 into RGBA32 at (1, 1): black pixels with the source's alpha.
    std::vector<uint8_t> rgba(3 * 2 * 4, 0xEE);
    const uint8_t alpha[2] = {100, 200};
    BlitImageAt(ImageView(2, 1, 2, 1, const_cast<uint8_t*>(alpha)), ImageView(3, 2, 12, 4, rgba.data()), 1, 1);
    EXPECT_EQ(std::vector<uint8_t>(rgba.begin() + 16, rgba.end()), std::vector<uint8_t>({0, 0, 0, 100, 0, 0, 0, 200}));
    EXPECT_EQ(rgba[15], 0xEE);

    // A float source goes through the float blit.
    std::vector<uint8_t> bytes(2 * 4, 0);
    const float reds[2] = {0.5f, 2.0f};
    BlitImageAt(ImageView(2, 1, 8, 18, const_cast<float*>(reds)), ImageView(2, 1, 8, 4, bytes.data()), 0, 0);
    EXPECT_EQ(bytes, std::vector<uint8_t>({128, 255, 255, 255, 255, 255, 255, 255}));
}

TEST(FloatBlit, EveryPairOfFloatLayoutsKeepsChannelsByName)
{
    // Element order of R, G, B, A per layout, -1 for absent.
    struct FloatLayout
    {
        int format;
        bool half;
        int elements;
        int index[4];
    };
    const FloatLayout layouts[] = {
        {18, false, 1, {0, -1, -1, -1}}, {19, false, 2, {0, 1, -1, -1}}, {23, false, 3, {0, 1, 2, -1}},
        {20, false, 4, {0, 1, 2, 3}},    {6, false, 4, {1, 2, 3, 0}},    {15, true, 1, {0, -1, -1, -1}},
        {16, true, 2, {0, 1, -1, -1}},   {17, true, 4, {0, 1, 2, 3}},
    };
    // Channel values exact in both halves and floats, so every pair has one right answer.
    const float channel[4] = {0.75f, -2.5f, 96.0f, 0.015625f};
    const uint16_t halfChannel[4] = {0x3A00, 0xC100, 0x5600, 0x2400};
    for (const FloatLayout& from : layouts)
        for (const FloatLayout& to : layouts)
        {
            if (from.format == to.format)
                continue;
            std::vector<uint8_t> source(from.elements * (from.half ? 2 : 4));
            for (int c = 0; c < 4; ++c)
                if (from.index[c] >= 0)
                {
                    if (from.half)
                        memcpy(&source[from.index[c] * 2], &halfChannel[c], 2);
                    else
                        memcpy(&source[from.index[c] * 4], &channel[c], 4);
                }
            std::vector<uint8_t> expected(to.elements * (to.half ? 2 : 4));
            for (int c = 0; c < 4; ++c)
                if (to.index[c] >= 0)
                {
                    const bool present = from.index[c] >= 0;
                    if (to.half)
                    {
                        const uint16_t value = present ? halfChannel[c] : 0x3C00;
                        memcpy(&expected[to.index[c] * 2], &value, 2);
                    }
                    else
                    {
                        const float value = present ? channel[c] : 1.0f;
                        memcpy(&expected[to.index[c] * 4], &value, 4);
                    }
                }
            EXPECT_EQ(Blit(from.format, 1, 1, source, 1, 1, 0, to.format), expected) << from.format << " -> " << to.format;
        }
}

TEST(FloatBlit, ListedConversions)
{
    EXPECT_EQ(Blit(18, 1, 1, AsBytes<float>({0.25f}), 1, 1, 0, 20), AsBytes<float>({0.25f, 1.0f, 1.0f, 1.0f}));
    // Half NaN payloads and signed zeros pass bit for bit between half layouts.
    EXPECT_EQ(Blit(17, 1, 1, AsBytes<uint16_t>({0x7E01, 0x8000, 1, 2}), 1, 1, 0, 16), AsBytes<uint16_t>({0x7E01, 0x8000}));
    EXPECT_EQ(Blit(20, 1, 1, AsBytes<float>({1, 2, 3, 4}), 1, 1, 0, 6), AsBytes<float>({4, 1, 2, 3}));
    const std::vector<uint8_t> fromBytes = Blit(3, 1, 1, {255, 0, 128}, 1, 1, 0, 20);
    EXPECT_EQ(ElementAt<float>(fromBytes, 0), 1.0f);
    EXPECT_EQ(ElementAt<float>(fromBytes, 1), 0.0f);
    EXPECT_EQ(ElementAt<float>(fromBytes, 2), 128.0f * 0.003921569f);
    EXPECT_EQ(ElementAt<float>(fromBytes, 3), 255.0f * 0.003921569f);
    EXPECT_EQ(Blit(18, 3, 1, AsBytes<float>({1.5f, -0.2f, 0.5f}), 3, 1, 0, 4),
              std::vector<uint8_t>({255, 255, 255, 255, 0, 255, 255, 255, 128, 255, 255, 255}));
    // NaN becomes 0 in an integer layout; through the hub into 5:6:5.
    EXPECT_EQ(Blit(18, 1, 1, AsBytes<float>({NAN}), 1, 1, 0, 1), std::vector<uint8_t>({255}));
    EXPECT_EQ(Blit(19, 1, 1, AsBytes<float>({NAN, 1.0f}), 1, 1, 0, 7), AsBytes<uint16_t>({0x07FF}));
    // Bytes become halves by rounding: 77 / 255 is 0x34D5, where truncation would give 0x34D4.
    EXPECT_EQ(Blit(4, 1, 1, {77, 0, 0, 0}, 1, 1, 0, 15), AsBytes<uint16_t>({0x34D5}));
    EXPECT_EQ(FloatToHalf(77 * 0.003921569f), 0x34D4);
}

TEST(FloatBlit, BilinearScalingWithinOneFloatFormat)
{
    // 4 x 4 to 2 x 2 samples at 0.5 and 2.5 on each axis: the mean of each 2 x 2 block.
    std::vector<float> pixels(4 * 4 * 4);
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 4; ++c)
            pixels[i * 4 + c] = float(i * 4 + c);
    std::vector<uint8_t> source(pixels.size() * 4);
    memcpy(source.data(), pixels.data(), source.size());
    for (int mode : {1, 2})
    {
        const std::vector<uint8_t> out = Blit(20, 4, 4, source, 2, 2, mode);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                for (int c = 0; c < 4; ++c)
                {
                    const int p = (2 * y) * 4 + 2 * x;
                    const float mean = (pixels[p * 4 + c] + pixels[(p + 1) * 4 + c] + pixels[(p + 4) * 4 + c] + pixels[(p + 5) * 4 + c]) / 4;
                    EXPECT_EQ(ElementAt<float>(out, (y * 2 + x) * 4 + c), mean) << x << "," << y << " mode " << mode;
                }
    }
}

TEST(FloatBlit, RescalingBetweenTwoFloatFormatsIsRefused)
{
    LogCapture capture;
    const std::vector<uint8_t> source = AsBytes<float>({1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(Blit(20, 2, 1, source, 1, 1, 2, 17), std::vector<uint8_t>(8, 0xCD));
    EXPECT_EQ(capture.Count("Bilinear floating-point blitter is not supported for different pixel formats"), 1);
    // At equal size the same pair converts.
    EXPECT_EQ(Blit(20, 1, 1, AsBytes<float>({1, 2, 3, 4}), 1, 1, 2, 17), AsBytes<uint16_t>({0x3C00, 0x4000, 0x4200, 0x4400}));
    EXPECT_EQ(capture.Count(ImageMessages::kBilinearFloatDifferentFormats), 1);
}

TEST(FloatBlit, IntegerSourcesConvertBeforeTheyAreFiltered)
{
    // Format 5 into a larger format 17: converted at the source size, then filtered in halves
    // through exact floats and the truncating conversion back.
    const std::vector<uint8_t> source = {255, 0, 255, 51, 255, 255, 0, 102};
    const std::vector<uint8_t> out = Blit(5, 2, 1, source, 3, 1, 2, 17);
    const float r0 = 0.0f, r1 = 255 * 0.003921569f;
    const float middle = HalfToFloat(FloatToHalfRounded(r0)) * 0.5f + HalfToFloat(FloatToHalfRounded(r1)) * 0.5f;
    EXPECT_EQ(ElementAt<uint16_t>(out, 0), FloatToHalfRounded(r0));
    EXPECT_EQ(ElementAt<uint16_t>(out, 4), FloatToHalf(middle * 1.0f));
    EXPECT_EQ(ElementAt<uint16_t>(out, 8), FloatToHalfRounded(r1));
    EXPECT_EQ(ElementAt<uint16_t>(out, 2), FloatToHalfRounded(51 * 0.003921569f));

    // A float image scaled into bytes is filtered in its own format first.
    const std::vector<uint8_t> bytes = Blit(18, 2, 1, AsBytes<float>({0.0f, 1.0f}), 3, 1, 2, 1);
    EXPECT_EQ(bytes, std::vector<uint8_t>({255, 255, 255}));
    const std::vector<uint8_t> reds = Blit(18, 2, 1, AsBytes<float>({0.0f, 1.0f}), 3, 1, 2, 3);
    EXPECT_EQ(reds, std::vector<uint8_t>({0, 255, 255, 128, 255, 255, 255, 255, 255}));
}
