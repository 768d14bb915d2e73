#include "Runtime/Graphics/Image/PixelFormatDesc.h"
#include "Runtime/Graphics/Image/TextureFormat.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
// Every value a stored format number might take that the tables must answer without reading out of
// range: the table's own range, its neighbours, negative numbers and far-off ones.
std::vector<int> ProbedFormats()
{
    std::vector<int> formats;
    for (int f = -3; f <= 66; ++f)
        formats.push_back(f);
    formats.insert(formats.end(), {1000, 1001, INT32_MIN, INT32_MAX, -62});
    return std::vector<int>(formats.begin(), formats.end());
}

std::set<int> Range(int low, int high)
{
    std::set<int> values;
    for (int v = low; v <= high; ++v)
        values.insert(v);
    return values;
}

std::set<int> Join(std::initializer_list<std::set<int>> parts)
{
    std::set<int> values;
    for (const std::set<int>& part : parts)
        values.insert(part.begin(), part.end());
    return values;
}

struct FormatSet
{
    const char* name;
    bool (*predicate)(TextureFormat);
    std::set<int> members;
};
}

TEST(TextureFormatSets, EachPredicateHoldsExactlyForItsListedFormats)
{
    const FormatSet sets[] = {
        {"valid", TextureFormatIsValid, Join({Range(1, 36), Range(41, 61)})},
        {"alpha", TextureFormatHasAlpha, Join({{1, 2, 4, 5, 6, 9, 11, 12, 13, 14, 17, 20, 25, 29, 31, 33, 36, 46, 47, 61}, Range(54, 59)})},
        {"half", TextureFormatIsHalf, {15, 16, 17}},
        {"float", TextureFormatIsFloat, {6, 18, 19, 20, 23}},
        {"hdr", TextureFormatIsHDR, {6, 15, 16, 17, 18, 19, 20, 23, 24}},
        {"compressed", TextureFormatIsCompressed, Join({Range(10, 12), Range(24, 36), Range(41, 59)})},
    };
    for (const FormatSet& set : sets)
        for (int format : ProbedFormats())
            EXPECT_EQ(set.predicate(format), set.members.count(format) == 1) << set.name << " " << format;
}

TEST(TextureFormatSets, RenderTextureFormatPredicates)
{
    for (int format = -2; format <= 25; ++format)
    {
        EXPECT_EQ(RenderTextureFormatIsDepth(format), format == 1 || format == 3) << format;
        EXPECT_EQ(RenderTextureFormatIsHalf(format), format == 1 || format == 2 || format == 3 || format == 13 || format == 15) << format;
        EXPECT_EQ(RenderTextureFormatIsFloat(format), format == 11 || format == 12 || format == 14) << format;
    }
}

TEST(TextureFormatSizes, BytesPerPixelTableAndZeroOutsideIt)
{
    const std::pair<int, int> entries[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 4}, {6, 16}, {7, 2}, {8, 3}, {9, 2}, {13, 2},
                                           {14, 4}, {15, 2}, {16, 4}, {17, 8}, {18, 4}, {19, 8}, {20, 16}, {21, 2}, {23, 12}};
    std::set<int> listed;
    for (const auto& [format, bytes] : entries)
    {
        EXPECT_EQ(GetBytesPerPixel(format), bytes) << format;
        listed.insert(format);
    }
    for (int format : ProbedFormats())
    {
        if (listed.count(format) == 0)
        {
            EXPECT_EQ(GetBytesPerPixel(format), 0) << format;
        }
    }
}

TEST(TextureFormatSizes, RowBytes)
{
    EXPECT_EQ(GetRowBytesForFormat(100, 10), 0);
    EXPECT_EQ(GetRowBytesForFormat(100, 6), 1600);
    EXPECT_EQ(GetRowBytesForFormat(3, 3), 9);
    EXPECT_EQ(GetRowBytesForFormat(7, 1000), 0);
    // A product beyond 32 bits and a negative width answer 0 instead of wrapping.
    EXPECT_EQ(GetRowBytesForFormat(200000000, 20), 0);
    EXPECT_EQ(GetRowBytesForFormat(-4, 4), 0);
    EXPECT_EQ(GetImageMarginBytes(), 16);
}

TEST(TextureFormatSizes, BlockAndMinimumMipSizes)
{
    for (int format : ProbedFormats())
    {
        const bool aligned = (format >= 10 && format <= 12) || (format >= 24 && format <= 29) || (format >= 34 && format <= 36) ||
                             (format >= 41 && format <= 47);
        EXPECT_EQ(GetBlockSizeForFormat(format), aligned ? 4 : 1) << format;

        int width = 1, height = 1;
        if (format == 30 || format == 31)
            width = 16, height = 8;
        else if (format == 32 || format == 33 || format == 60 || format == 61)
            width = 8, height = 8;
        else if ((format >= 10 && format <= 12) || (format >= 24 && format <= 27) || (format >= 34 && format <= 36) ||
                 (format >= 41 && format <= 47))
            width = 4, height = 4;
        EXPECT_EQ(GetMinimumMipWidthForFormat(format), width) << format;
        EXPECT_EQ(GetMinimumMipSizeForFormat(format), width) << format;
        EXPECT_EQ(GetMinimumMipHeightForFormat(format), height) << format;
    }
    EXPECT_EQ(GetMinimumMipSizeForFormat(30), 16);
    EXPECT_EQ(GetMinimumMipHeightForFormat(30), 8);
    EXPECT_EQ(GetMinimumMipSizeForFormat(28), 1);
    EXPECT_EQ(GetBlockSizeForFormat(48), 1);
}

TEST(TextureFormatSizes, AlphaCounterparts)
{
    const std::pair<int, int> pairs[] = {{3, 5}, {8, 5}, {7, 2}, {34, 2}, {10, 12}, {30, 31}, {32, 33}, {35, 36}, {45, 47}, {60, 61}};
    std::set<int> mapped;
    for (const auto& [format, withAlpha] : pairs)
    {
        EXPECT_EQ(GetFormatWithAlpha(format), withAlpha) << format;
        mapped.insert(format);
    }
    for (int format : ProbedFormats())
    {
        if (mapped.count(format) == 0)
        {
            EXPECT_EQ(GetFormatWithAlpha(format), format) << format;
        }
    }
}

TEST(TextureFormatNames, DisplayNamesOfEveryFormat)
{
    const char* const names[62] = {
        "Unsupported", "Alpha 8", "ARGB 16 bit", "RGB 24 bit", "RGBA 32 bit", "ARGB 32 bit", "ARGB float", "RGB 16 bit", "BGR 24 bit",
        "Alpha 16 bit", "RGB Compressed DXT1", "RGBA Compressed DXT3", "RGBA Compressed DXT5", "RGBA 16 bit", "BGRA 32 bit", "R Half",
        "RG Half", "RGBA Half", "R Float", "RG Float", "RGBA Float", "Unsupported", "Unsupported", "Unsupported",
        "RGB HDR Compressed BC6H", "RGB(A) Compressed BC7", "R Compressed BC4", "RG Compressed BC5", "RGB Crunched DXT1",
        "RGBA Crunched DXT5", "RGB Compressed PVRTC 2 bits", "RGBA Compressed PVRTC 2 bits", "RGB Compressed PVRTC 4 bits",
        "RGBA Compressed PVRTC 4 bits", "RGB Compressed ETC 4 bits", "RGB Compressed ATC 4 bits", "RGBA Compressed ATC 8 bits",
        "Unsupported", "Unsupported", "Unsupported", "Unsupported", "11-bit R Compressed EAC 4 bit",
        "11-bit signed R Compressed EAC 4 bit", "11-bit RG Compressed EAC 8 bit", "11-bit signed RG Compressed EAC 8 bit",
        "RGB Compressed ETC2 4 bits", "RGB + 1-bit Alpha Compressed ETC2 4 bits", "RGBA Compressed ETC2 8 bits",
        "RGB Compressed ASTC 4x4 block", "RGB Compressed ASTC 5x5 block", "RGB Compressed ASTC 6x6 block",
        "RGB Compressed ASTC 8x8 block", "RGB Compressed ASTC 10x10 block", "RGB Compressed ASTC 12x12 block",
        "RGBA Compressed ASTC 4x4 block", "RGBA Compressed ASTC 5x5 block", "RGBA Compressed ASTC 6x6 block",
        "RGBA Compressed ASTC 8x8 block", "RGBA Compressed ASTC 10x10 block", "RGBA Compressed ASTC 12x12 block",
        "RGB Compressed ETC 4 bits (3DS)", "RGBA Compressed ETC 8 bits (3DS)",
    };
    for (int format = 0; format < 62; ++format)
        EXPECT_STREQ(GetTextureFormatName(format), names[format]) << format;
    for (int format : {62, -1, 1000, INT32_MIN, INT32_MAX})
        EXPECT_STREQ(GetTextureFormatName(format), "Unsupported") << format;
}

TEST(TextureFormatNames, CompressionFamilies)
{
    const std::pair<int, const char*> cases[] = {
        {5, "Uncompressed"}, {20, "Uncompressed"}, {10, "DXT1"}, {11, "DXT3"}, {12, "DXT5"}, {24, "BC6H"}, {25, "BC7"},
        {26, "BC4"}, {27, "BC5"}, {28, "Crunch"}, {29, "Crunch"}, {30, "PVRTC"}, {33, "PVRTC"}, {34, "ETC1"}, {35, "ATC"},
        {36, "ATC"}, {37, "Uncompressed"}, {40, "Uncompressed"}, {41, "EAC"}, {44, "EAC"}, {45, "ETC2"}, {47, "ETC2"},
        {48, "ASTC"}, {52, "ASTC"}, {59, "ASTC"}, {60, "ETC1 (3DS)"}, {61, "ETC1 (3DS)"}, {62, "Uncompressed"},
        {-5, "Uncompressed"}, {INT32_MIN, "Uncompressed"},
    };
    for (const auto& [format, family] : cases)
        EXPECT_STREQ(GetCompressionFamilyName(format), family) << format;
}

TEST(TextureFormatNames, ColorSpaces)
{
    EXPECT_STREQ(GetColorSpaceName(0), "Linear");
    EXPECT_STREQ(GetColorSpaceName(1), "sRGB");
    EXPECT_STREQ(GetColorSpaceName(2), "Unsupported");
    EXPECT_STREQ(GetColorSpaceName(-1), "Unsupported");
}

TEST(PixelFormatDescriptors, RowsOfEveryDescribedFormat)
{
    struct Row
    {
        int format;
        int kind; // 0 integer, 1 float, 2 half
        int bytes;
        PixelFormatChannel a, r, g, b;
    };
    const PixelFormatChannel none = {0, 0, 0};
    const Row rows[] = {
        {1, 0, 1, {8, 0, 0xff}, none, none, none},
        {2, 0, 2, {4, 12, 0xf000}, {4, 8, 0xf00}, {4, 4, 0xf0}, {4, 0, 0xf}},
        {3, 0, 3, none, {8, 0, 0xff}, {8, 8, 0xff00}, {8, 16, 0xff0000}},
        {4, 0, 4, {8, 24, 0xff000000}, {8, 0, 0xff}, {8, 8, 0xff00}, {8, 16, 0xff0000}},
        {5, 0, 4, {8, 0, 0xff}, {8, 8, 0xff00}, {8, 16, 0xff0000}, {8, 24, 0xff000000}},
        {6, 1, 16, {1, 0, 1}, {1, 1, 2}, {1, 2, 4}, {1, 3, 8}},
        {7, 0, 2, none, {5, 11, 0xf800}, {6, 5, 0x7e0}, {5, 0, 0x1f}},
        {8, 0, 3, none, {8, 16, 0xff0000}, {8, 8, 0xff00}, {8, 0, 0xff}},
        {13, 0, 2, {4, 0, 0xf}, {4, 12, 0xf000}, {4, 8, 0xf00}, {4, 4, 0xf0}},
        {14, 0, 4, {8, 24, 0xff000000}, {8, 16, 0xff0000}, {8, 8, 0xff00}, {8, 0, 0xff}},
        {15, 2, 2, none, {1, 0, 1}, none, none},
        {16, 2, 4, none, {1, 0, 1}, {1, 1, 2}, none},
        {17, 2, 8, {1, 3, 8}, {1, 0, 1}, {1, 1, 2}, {1, 2, 4}},
        {18, 1, 4, none, {1, 0, 1}, none, none},
        {19, 1, 8, none, {1, 0, 1}, {1, 1, 2}, none},
        {20, 1, 16, {1, 3, 8}, {1, 0, 1}, {1, 1, 2}, {1, 2, 4}},
        {23, 1, 12, none, {1, 0, 1}, {1, 1, 2}, {1, 2, 4}},
        {1000, 0, 4, {8, 0, 0xff}, {8, 24, 0xff000000}, {8, 16, 0xff0000}, {8, 8, 0xff00}},
    };
    auto same = [](const PixelFormatChannel& x, const PixelFormatChannel& y) {
        return x.bitCount == y.bitCount && x.shift == y.shift && x.mask == y.mask;
    };
    for (const Row& row : rows)
    {
        const PixelFormatDesc& desc = GetPixelFormatDesc(row.format);
        EXPECT_EQ(desc.isInteger, row.kind == 0 ? 1 : 0) << row.format;
        EXPECT_EQ(desc.isFloat, row.kind == 1 ? 1 : 0) << row.format;
        EXPECT_EQ(desc.isHalf, row.kind == 2 ? 1 : 0) << row.format;
        EXPECT_EQ(desc.bytesPerPixel, row.bytes) << row.format;
        EXPECT_TRUE(same(desc.alpha, row.a) && same(desc.red, row.r) && same(desc.green, row.g) && same(desc.blue, row.b)) << row.format;
        EXPECT_TRUE(same(desc.luminance, none) && same(desc.spare[0], none) && same(desc.spare[1], none)) << row.format;
    }
    // Every other number (9, 21, 0 and beyond the table) answers the row of format 4.
    for (int format : {0, 9, 21, 22, 24, 62, -1, 1001})
        EXPECT_EQ(&GetPixelFormatDesc(format), &GetPixelFormatDesc(4)) << format;
}
