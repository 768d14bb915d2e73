#include "Runtime/Graphics/Image/PixelConverter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace
{
const int kConverterLayouts[] = {1, 2, 3, 4, 5, 7, 8, 13, 14, 1000, kPixelLayoutLuminance8};

int LayoutSize(int format)
{
    switch (format)
    {
        case 1: case kPixelLayoutLuminance8: return 1;
        case 2: case 7: case 13: return 2;
        case 3: case 8: return 3;
        default: return 4;
    }
}

struct Channels8
{
    int a, r, g, b;
};

// The one rule, written out per layout: widen every stored channel to 8 bits.
Channels8 WidenToChannels(int format, const uint8_t* p)
{
    const int word = p[0] | (LayoutSize(format) > 1 ? p[1] << 8 : 0);
    auto w5 = [](int v) { return (v << 3) | (v >> 2); };
    auto w6 = [](int v) { return (v << 2) | (v >> 4); };
    switch (format)
    {
        case 1: return {p[0], 0, 0, 0};
        case kPixelLayoutLuminance8: return {255, p[0], p[0], p[0]};
        case 2: return {(word >> 12) * 17, ((word >> 8) & 15) * 17, ((word >> 4) & 15) * 17, (word & 15) * 17};
        case 13: return {(word & 15) * 17, (word >> 12) * 17, ((word >> 8) & 15) * 17, ((word >> 4) & 15) * 17};
        case 7: return {255, w5(word >> 11), w6((word >> 5) & 63), w5(word & 31)};
        case 3: return {255, p[0], p[1], p[2]};
        case 8: return {255, p[2], p[1], p[0]};
        case 4: return {p[3], p[0], p[1], p[2]};
        case 5: return {p[0], p[1], p[2], p[3]};
        case 14: return {p[3], p[2], p[1], p[0]};
        default: return {p[0], p[3], p[2], p[1]}; // 1000: A, B, G, R
    }
}

// ... then keep the top bits the destination stores, or sum the luminance weights.
std::vector<uint8_t> NarrowFromChannels(int format, const Channels8& c)
{
    switch (format)
    {
        case 1: return {uint8_t(c.a)};
        case kPixelLayoutLuminance8:
        {
            const int l = int(float(c.r) * 0.299f) + int(float(c.g) * 0.587f) + int(float(c.b) * 0.114f);
            return {uint8_t(l)};
        }
        case 2:
        {
            const int w = ((c.a >> 4) << 12) | ((c.r >> 4) << 8) | ((c.g >> 4) << 4) | (c.b >> 4);
            return {uint8_t(w), uint8_t(w >> 8)};
        }
        case 13:
        {
            const int w = ((c.r >> 4) << 12) | ((c.g >> 4) << 8) | ((c.b >> 4) << 4) | (c.a >> 4);
            return {uint8_t(w), uint8_t(w >> 8)};
        }
        case 7:
        {
            const int w = ((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3);
            return {uint8_t(w), uint8_t(w >> 8)};
        }
        case 3: return {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b)};
        case 8: return {uint8_t(c.b), uint8_t(c.g), uint8_t(c.r)};
        case 4: return {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b), uint8_t(c.a)};
        case 5: return {uint8_t(c.a), uint8_t(c.r), uint8_t(c.g), uint8_t(c.b)};
        case 14: return {uint8_t(c.b), uint8_t(c.g), uint8_t(c.r), uint8_t(c.a)};
        default: return {uint8_t(c.a), uint8_t(c.b), uint8_t(c.g), uint8_t(c.r)};
    }
}

// Every pixel value of one- and two-byte layouts; a seeded sample and the extremes of wider ones.
std::vector<uint8_t> SourcePixels(int format)
{
    const int size = LayoutSize(format);
    std::vector<uint8_t> pixels;
    if (size <= 2)
    {
        const int count = 1 << (8 * size);
        for (int v = 0; v < count; ++v)
            for (int i = 0; i < size; ++i)
                pixels.push_back(uint8_t(v >> (8 * i)));
        return pixels;
    }
    std::mt19937 random(format);
    for (int i = 0; i < 20000 * size; ++i)
        pixels.push_back(uint8_t(random()));
    for (uint8_t extreme : {0x00, 0xFF, 0x80, 0x7F})
        pixels.insert(pixels.end(), size, extreme);
    return pixels;
}

// The pairs with a routine of their own; every other pair goes through format 5.
std::set<std::pair<int, int>> DirectPairs()
{
    std::set<std::pair<int, int>> pairs;
    for (int format : kConverterLayouts)
        if (format != 5)
        {
            pairs.insert({format, 5});
            pairs.insert({5, format});
        }
    const int L = kPixelLayoutLuminance8;
    const std::pair<int, int> shortcuts[] = {{L, 7}, {L, 3}, {L, 2}, {7, L}, {7, 3}, {7, 8}, {7, 2}, {3, L}, {3, 7},
                                             {3, 2}, {2, L}, {2, 7}, {2, 3}, {2, 1000}, {13, 1000}, {14, 1000}, {4, 1000}};
    pairs.insert(std::begin(shortcuts), std::end(shortcuts));
    return pairs;
}
}

TEST(PixelConverters, EveryOrderedPairOfLayoutsFollowsTheOneRule)
{
    const std::set<std::pair<int, int>> direct = DirectPairs();
    for (int from : kConverterLayouts)
    {
        const std::vector<uint8_t> source = SourcePixels(from);
        const uint32_t count = static_cast<uint32_t>(source.size() / LayoutSize(from));
        for (int to : kConverterLayouts)
        {
            if (from == to)
                continue;
            PixelConverter converter = MakePixelConverter(from, to);
            ASSERT_TRUE(PixelConverterIsUsable(converter)) << from << " -> " << to;
            EXPECT_EQ(converter.twoStep == 0, direct.count({from, to}) == 1) << from << " -> " << to;
            std::vector<uint8_t> output(count * LayoutSize(to) + 1, 0xA5);
            ASSERT_TRUE(ConvertPixelRow(converter, output.data(), source.data(), count));
            ReleasePixelConverter(converter);
            EXPECT_EQ(output.back(), 0xA5) << from << " -> " << to << " wrote past the row";

            int mismatches = 0;
            for (uint32_t i = 0; i < count && mismatches < 5; ++i)
            {
                const std::vector<uint8_t> expected = NarrowFromChannels(to, WidenToChannels(from, &source[i * LayoutSize(from)]));
                // Compared in place: a copy of every pixel took much of this test's time.
                if (static_cast<int>(expected.size()) != LayoutSize(to) ||
                    std::memcmp(expected.data(), output.data() + i * LayoutSize(to), expected.size()) != 0)
                {
                    ++mismatches;
                    ADD_FAILURE() << from << " -> " << to << " pixel " << i;
                }
            }
        }
    }
}

TEST(PixelConverters, ListedValues)
{
    auto convert = [](int from, int to, std::vector<uint8_t> in) {
        std::vector<uint8_t> out(LayoutSize(to));
        PixelConverter converter = MakePixelConverter(from, to);
        ConvertPixelRow(converter, out.data(), in.data(), 1);
        ReleasePixelConverter(converter);
        return out;
    };
    EXPECT_EQ(convert(3, 1, {1, 2, 3}), std::vector<uint8_t>({255}));
    EXPECT_EQ(convert(1, 3, {77}), std::vector<uint8_t>({0, 0, 0}));
    EXPECT_EQ(convert(7, 5, {0xFF, 0xFF}), std::vector<uint8_t>({255, 255, 255, 255}));
    EXPECT_EQ(convert(7, 5, {0x10, 0x84}), std::vector<uint8_t>({255, 132, 130, 132}));
    EXPECT_EQ(convert(3, kPixelLayoutLuminance8, {255, 255, 255}), std::vector<uint8_t>({254}));
    EXPECT_EQ(convert(3, kPixelLayoutLuminance8, {0, 0, 0}), std::vector<uint8_t>({0}));
    EXPECT_EQ(LuminanceOf(255, 255, 255), 254);
    // 4-bit layouts through the hub and back lose nothing.
    for (int v = 0; v < 65536; v += 257)
    {
        const std::vector<uint8_t> word = {uint8_t(v), uint8_t(v >> 8)};
        EXPECT_EQ(convert(13, 2, convert(2, 13, word)), word) << v;
    }
}

TEST(PixelConverters, ScratchRowGrowsOnceAndIsReused)
{
    std::vector<uint8_t> source(20 * 3, 9), output(20 * 4);
    PixelConverter converter = MakePixelConverter(3, 4);
    ASSERT_EQ(converter.twoStep, 1);
    EXPECT_EQ(converter.hubPixelSize, 4);

    ASSERT_TRUE(ConvertPixelRow(converter, output.data(), source.data(), 0));
    EXPECT_EQ(converter.scratch, nullptr) << "a count of 0 allocates nothing";
    ASSERT_TRUE(ConvertPixelRow(converter, output.data(), source.data(), 20));
    uint8_t* scratch = converter.scratch;
    ASSERT_NE(scratch, nullptr);
    EXPECT_EQ(converter.capacity, 20u);
    // The spare pixel past the row reads as zero bytes.
    EXPECT_EQ(scratch[20 * 4], 0);
    ASSERT_TRUE(ConvertPixelRow(converter, output.data(), source.data(), 10));
    EXPECT_EQ(converter.scratch, scratch);
    EXPECT_EQ(converter.capacity, 20u);
    ReleasePixelConverter(converter);
    EXPECT_EQ(converter.scratch, nullptr);
}

TEST(PixelConverters, RowsAreReadNoFurtherThanTheirLastPixel)
{
    // Rows in blocks of exactly their size: the sanitizer build sees any byte read past them.
    for (int from : kConverterLayouts)
        for (uint32_t count : {1u, 2u, 7u})
        {
            const size_t bytes = count * LayoutSize(from);
            std::unique_ptr<uint8_t[]> source(new uint8_t[bytes]);
            memset(source.get(), 0x5C, bytes);
            std::unique_ptr<uint8_t[]> output(new uint8_t[count * 4]);
            PixelConverter converter = MakePixelConverter(from, 4 == from ? 5 : 4);
            EXPECT_TRUE(ConvertPixelRow(converter, output.get(), source.get(), count));
            ReleasePixelConverter(converter);
        }
}

TEST(PixelConverters, FormatsWithoutALayoutHaveNoConversion)
{
    uint8_t in[8] = {}, out[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int format : {21, 9, 6, 0, -1, 20})
    {
        PixelConverter converter = MakePixelConverter(format, 4);
        EXPECT_FALSE(PixelConverterIsUsable(converter)) << format;
        EXPECT_FALSE(ConvertPixelRow(converter, out, in, 2)) << format;
        EXPECT_EQ(out[0], 1) << format;
    }
    EXPECT_EQ(PixelLayoutIndex(-1), 0);
    EXPECT_EQ(PixelLayoutIndex(kPixelLayoutLuminance8), 1);
    EXPECT_EQ(PixelLayoutIndex(4), 12);
    EXPECT_EQ(PixelLayoutIndex(21), -1);
}

TEST(PixelConverters, RowFunctionKinds)
{
    EXPECT_NE(GetRowFunction(3, 7, 0), nullptr);
    EXPECT_EQ(GetRowFunction(3, 4, 0), nullptr);
    EXPECT_EQ(GetRowFunction(21, 4, 0), nullptr);
    EXPECT_EQ(GetRowFunction(3, 4, 3), nullptr);
    EXPECT_EQ(GetRowFunction(21, 0, 2), nullptr);
    EXPECT_EQ(GetRowFunction(-1, 0, 2), nullptr);

    // Point rows copy the pixel at x >> 16 of the first row, by bytes per pixel.
    const uint8_t row[4 * 3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    uint8_t out[4 * 3] = {};
    RowSpan span = {};
    span.output = out;
    span.source = row;
    span.count = 3;
    span.x = 0x8000;
    span.xStep = 0x18000;
    span.sourceWidth = 4;
    GetRowFunction(3, 0, 1)(span);
    const uint8_t expected[9] = {1, 2, 3, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(memcmp(out, expected, 9), 0);
    EXPECT_NE(GetRowFunction(14, 0, 2), nullptr);
}
