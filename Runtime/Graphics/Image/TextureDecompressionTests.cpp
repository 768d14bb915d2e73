#include "Runtime/Graphics/Image/TextureDecompression.h"

#include "Runtime/Graphics/Image/BPTCDecompression.h"
#include "Runtime/Graphics/Image/ImageMessages.h"
#include "Runtime/Graphics/Image/Testing/ImageTestData.h"
#include "Runtime/Graphics/Image/Testing/LlvmpipeReference.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/HalfConversion.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace
{
// How a decoded channel relates to llvmpipe's decode of the same block.
enum ChannelRole
{
    // An endpoint or a constant: llvmpipe gives the same byte.
    kRoleExact,
    // A palette entry between the endpoints: llvmpipe rounds these its own way (by 1, and by 2 for
    // the fifth entry of the six-value mode).
    kRoleInterpolated,
    // DXT3 and DXT5 colour halves with c0 <= c1 at indices 2 and 3: llvmpipe decodes such blocks in
    // four-colour mode; the engine keeps the three-colour rule, and the reference decides.
    kRoleThreeColourInDXT3Or5,
    // A channel llvmpipe fills differently by design (alpha and missing channels of BC4 and BC5).
    kRoleNotCompared,
};

struct ReferencePixel
{
    uint8_t rgba[4];
    ChannelRole role[4];
};

int Widen5(int v) { return (v << 3) | (v >> 2); }
int Widen6(int v) { return (v << 2) | (v >> 4); }

// The colour half of a DXT block by the engine's rule, written out again.
void ReferenceColourBlock(const uint8_t* block, bool dxt3Or5, ReferencePixel pixels[16])
{
    const int c0 = block[0] | (block[1] << 8), c1 = block[2] | (block[3] << 8);
    const int e0[3] = {Widen5(c0 >> 11), Widen6((c0 >> 5) & 63), Widen5(c0 & 31)};
    const int e1[3] = {Widen5(c1 >> 11), Widen6((c1 >> 5) & 63), Widen5(c1 & 31)};
    for (int p = 0; p < 16; ++p)
    {
        const int index = (block[4 + p / 4] >> (2 * (p % 4))) & 3;
        ReferencePixel& out = pixels[p];
        for (int c = 0; c < 3; ++c)
        {
            int value;
            if (index < 2)
                value = index == 0 ? e0[c] : e1[c];
            else if (c0 > c1)
                value = index == 2 ? (2 * e0[c] + e1[c]) / 3 : (e0[c] + 2 * e1[c]) / 3;
            else
                value = index == 2 ? (e0[c] + e1[c]) >> 1 : 0;
            out.rgba[c] = uint8_t(value);
            const bool interpolated = index == 2 || (index == 3 && c0 > c1);
            out.role[c] = index < 2 ? kRoleExact
                          : (dxt3Or5 && c0 <= c1) ? kRoleThreeColourInDXT3Or5
                          : interpolated ? kRoleInterpolated
                                         : kRoleExact;
        }
        out.rgba[3] = (c0 <= c1 && index == 3) ? 0 : 255;
        out.role[3] = kRoleExact;
    }
}

// A DXT5 alpha half or a BC4 channel: the value and its role for each pixel.
void ReferenceValueBlock(const uint8_t* block, uint8_t values[16], ChannelRole roles[16])
{
    const int e0 = block[0], e1 = block[1];
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= uint64_t(block[2 + i]) << (8 * i);
    for (int p = 0; p < 16; ++p)
    {
        const int index = int((bits >> (3 * p)) & 7);
        int value;
        bool exact = index < 2;
        if (index == 0)
            value = e0;
        else if (index == 1)
            value = e1;
        else if (e0 > e1)
            value = ((8 - index) * e0 + (index - 1) * e1 + 3) / 7;
        else if (index < 6)
            value = ((6 - index) * e0 + (index - 1) * e1 + 2) / 5;
        else
        {
            value = index == 6 ? 0 : 255;
            exact = true;
        }
        values[p] = uint8_t(value);
        roles[p] = exact ? kRoleExact : kRoleInterpolated;
    }
}

void ReferenceBlock(int format, const uint8_t* block, ReferencePixel pixels[16])
{
    uint8_t values[16], second[16] = {};
    ChannelRole roles[16], secondRoles[16];
    switch (format)
    {
        case 10: ReferenceColourBlock(block, false, pixels); break;
        case 11:
            ReferenceColourBlock(block + 8, true, pixels);
            for (int p = 0; p < 16; ++p)
            {
                pixels[p].rgba[3] = uint8_t(((block[2 * (p / 4) + (p % 4) / 2] >> (4 * (p % 2))) & 15) * 17);
                pixels[p].role[3] = kRoleExact;
            }
            break;
        case 12:
            ReferenceColourBlock(block + 8, true, pixels);
            ReferenceValueBlock(block, values, roles);
            for (int p = 0; p < 16; ++p)
            {
                pixels[p].rgba[3] = values[p];
                pixels[p].role[3] = roles[p];
            }
            break;
        default:
            ReferenceValueBlock(block, values, roles);
            if (format == 27)
                ReferenceValueBlock(block + 8, second, secondRoles);
            for (int p = 0; p < 16; ++p)
            {
                pixels[p] = {{values[p], second[p], 0, 0}, {roles[p], format == 27 ? secondRoles[p] : kRoleNotCompared, kRoleNotCompared, kRoleNotCompared}};
            }
            break;
    }
}

int BlockBytes(int format)
{
    return (format == 10 || format == 26) ? 8 : 16;
}

LlvmpipeReference& RequireLlvmpipe()
{
    LlvmpipeReference& reference = LlvmpipeReference::Get();
    EXPECT_TRUE(reference.Ready()) << "llvmpipe through surfaceless EGL: " << reference.Failure();
    return reference;
}

// 16 random blocks of each BC7 mode, and of each BC6H mode value (the reserved ones included),
// after fully random ones: random bytes alone would hardly ever pick the rarer modes.
std::vector<uint8_t> BPTCBlocks(int format, int randomBlocks)
{
    std::vector<uint8_t> blocks = RandomImageBytes(size_t(randomBlocks) * 16, uint32_t(format) * 101);
    const int modes = format == 25 ? 8 : 34;
    const std::vector<uint8_t> filler = RandomImageBytes(size_t(modes) * 16 * 16, uint32_t(format) * 103);
    size_t next = 0;
    for (int mode = 0; mode < modes; ++mode)
        for (int i = 0; i < 16; ++i)
        {
            uint8_t block[16];
            memcpy(block, &filler[next], 16);
            next += 16;
            if (format == 25)
                block[0] = uint8_t((block[0] & ~((2u << mode) - 1)) | (1u << mode));
            else if (mode < 2)
                block[0] = uint8_t((block[0] & ~3u) | mode);
            else
            {
                const int value = mode - 2;
                block[0] = uint8_t((block[0] & ~31u) | value | 2u);
            }
            blocks.insert(blocks.end(), block, block + 16);
        }
    return blocks;
}
}

TEST(BlockDecoders, WriteWholeBlocksAtTheRowDistance)
{
    struct Case
    {
        int width, height, blocksWide, blocksHigh;
    };
    const Case cases[] = {{1, 1, 1, 1}, {2, 2, 1, 1}, {6, 6, 2, 2}, {4, 9, 1, 3}};
    for (int format : {10, 11, 12, 24, 25, 26, 27})
        for (const Case& c : cases)
        {
            const int rowPixels = 12;
            const int pixelBytes = format == 24 ? 16 : 4;
            std::vector<uint8_t> canvas(size_t(rowPixels) * 14 * pixelBytes, 0xC3);
            const std::vector<uint8_t> blocks = RandomImageBytes(size_t(c.blocksWide) * c.blocksHigh * BlockBytes(format), 1);
            ASSERT_TRUE(DecompressNativeTextureFormat(format, 20, c.width, c.height, blocks.data(), rowPixels, 0, canvas.data()));
            int written = 0;
            for (int y = 0; y < 14; ++y)
                for (int x = 0; x < rowPixels; ++x)
                {
                    const uint8_t* pixel = &canvas[(size_t(y) * rowPixels + x) * pixelBytes];
                    const bool inside = x < c.blocksWide * 4 && y < c.blocksHigh * 4;
                    bool untouched = true;
                    for (int b = 0; b < pixelBytes; ++b)
                        untouched = untouched && pixel[b] == 0xC3;
                    if (!inside)
                    {
                        EXPECT_TRUE(untouched) << format << " " << c.width << "x" << c.height << " at " << x << "," << y;
                    }
                    written += inside ? 1 : 0;
                }
            EXPECT_EQ(written, c.blocksWide * c.blocksHigh * 16);
        }

    std::vector<uint8_t> untouched(64, 0x11);
    const std::vector<uint8_t> anything(64, 0xFF);
    for (int format : {10, 11, 12, 24, 25, 26, 27})
        EXPECT_TRUE(DecompressNativeTextureFormat(format, 4, 0, 4, anything.data(), 4, 4, untouched.data())) << format;
    for (int format : {34, 31, 50, 28, 5, 4, 0, 60})
        EXPECT_FALSE(DecompressNativeTextureFormatWithMipLevel(format, 4, 4, 4, 3, anything.data(), 4, 4, untouched.data())) << format;
    EXPECT_EQ(untouched, std::vector<uint8_t>(64, 0x11));
}

TEST(BlockDecoders, ListedBlocks)
{
    uint32_t pixels[16];
    // c0 == c1: three-colour mode; indices 0, 1 and 2 give the colour, index 3 transparent black.
    const uint8_t equalEndpoints[8] = {0x1F, 0x7C, 0x1F, 0x7C, 0xE4, 0xE4, 0xE4, 0xE4};
    DecodeDXT1Blocks(1, 1, 4, equalEndpoints, pixels);
    const uint32_t colour = 0xFF000000u | (uint32_t(Widen5(0x7C1F & 31)) << 16) | (uint32_t(Widen6((0x7C1F >> 5) & 63)) << 8) | uint32_t(Widen5(0x7C1F >> 11));
    EXPECT_EQ(pixels[0], colour);
    EXPECT_EQ(pixels[1], colour);
    EXPECT_EQ(pixels[2], colour);
    EXPECT_EQ(pixels[3], 0u);

    // DXT3 with c0 <= c1 at index 3: RGB 0 with the pixel's explicit alpha.
    const uint8_t dxt3[16] = {0x5A, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x10, 0x00, 0x20, 0xFF, 0, 0, 0};
    DecodeDXT3Blocks(1, 1, 4, dxt3, pixels);
    EXPECT_EQ(pixels[0], 0xAA000000u);
    EXPECT_EQ(pixels[1], 0x55000000u);

    // DXT5 with a0 == a1: the six-value mode, index 6 is 0 and index 7 is 255.
    const uint8_t dxt5[16] = {90, 90, 0x06 | (7 << 3), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    DecodeDXT5Blocks(1, 1, 4, dxt5, pixels);
    EXPECT_EQ(pixels[0] >> 24, 0u);
    EXPECT_EQ(pixels[1] >> 24, 255u);
    EXPECT_EQ(pixels[2] >> 24, 90u);

    // BC4 leaves green, blue and alpha at 0; BC5 puts its second channel into green.
    const uint8_t bc5[16] = {200, 10, 0, 0, 0, 0, 0, 0, 7, 70, 0x01, 0, 0, 0, 0, 0};
    DecodeBC4BC5Blocks(1, 1, 4, bc5, pixels, false);
    EXPECT_EQ(pixels[0], 200u);
    DecodeBC4BC5Blocks(1, 1, 4, bc5, pixels, true);
    EXPECT_EQ(pixels[0], 200u | (70u << 8));
    EXPECT_EQ(pixels[1], 200u | (7u << 8));
}

TEST(BlockDecoders, DXTAndRGTCMatchLlvmpipeExceptItsRounding)
{
    LlvmpipeReference& llvmpipe = RequireLlvmpipe();
    ASSERT_TRUE(llvmpipe.Ready());
    const int width = 128, height = 128, blockCount = (width / 4) * (height / 4);
    for (int format : {10, 11, 12, 26, 27})
    {
        const std::vector<uint8_t> blocks = RandomImageBytes(size_t(blockCount) * BlockBytes(format), uint32_t(format));
        std::vector<uint8_t> engine(size_t(width) * height * 4);
        ASSERT_TRUE(DecompressNativeTextureFormat(format, 4, width, height, blocks.data(), width, height, engine.data()));
        const std::vector<uint8_t> mesa = llvmpipe.DecodeToBytes(format, width, height, blocks.data(), blocks.size());
        ASSERT_EQ(mesa.size(), engine.size()) << format;

        std::map<ChannelRole, int> compared;
        int largestRounding = 0;
        for (int block = 0; block < blockCount; ++block)
        {
            ReferencePixel reference[16];
            ReferenceBlock(format, &blocks[size_t(block) * BlockBytes(format)], reference);
            const int bx = block % (width / 4), by = block / (width / 4);
            for (int p = 0; p < 16; ++p)
            {
                const size_t offset = (size_t(by * 4 + p / 4) * width + bx * 4 + p % 4) * 4;
                for (int c = 0; c < 4; ++c)
                {
                    const int ours = engine[offset + c], theirs = mesa[offset + c];
                    ASSERT_EQ(ours, reference[p].rgba[c]) << "format " << format << " block " << block << " pixel " << p << " channel " << c;
                    const ChannelRole role = reference[p].role[c];
                    ++compared[role];
                    if (role == kRoleExact)
                        ASSERT_EQ(ours, theirs) << "format " << format << " block " << block << " pixel " << p << " channel " << c;
                    else if (role == kRoleInterpolated)
                    {
                        largestRounding = std::max(largestRounding, std::abs(ours - theirs));
                        ASSERT_LE(std::abs(ours - theirs), 2) << "format " << format << " block " << block << " pixel " << p;
                    }
                }
            }
        }
        EXPECT_GT(compared[kRoleExact], compared[kRoleInterpolated] / 4) << format;
        EXPECT_GE(largestRounding, 1) << "llvmpipe's rounding shows in format " << format;
        if (format == 11 || format == 12)
        {
            EXPECT_GT(compared[kRoleThreeColourInDXT3Or5], 0) << format;
        }
    }
}

TEST(BlockDecoders, TheListedThirdWhereTheEngineAndLlvmpipeDiffer)
{
    // c0 red, c1 green, index 3: green is (0 + 2 x 255) / 3 = 170 by the engine's arithmetic;
    // llvmpipe gives 169.
    const uint8_t block[8] = {0x00, 0xF8, 0xE0, 0x07, 0xFF, 0xFF, 0xFF, 0xFF};
    uint32_t pixels[16];
    DecodeDXT1Blocks(1, 1, 4, block, pixels);
    EXPECT_EQ((pixels[0] >> 8) & 0xFF, 170u);
    EXPECT_EQ(pixels[0] & 0xFF, 85u);
    LlvmpipeReference& llvmpipe = RequireLlvmpipe();
    const std::vector<uint8_t> mesa = llvmpipe.DecodeToBytes(10, 4, 4, block, sizeof(block));
    ASSERT_EQ(mesa.size(), 64u);
    EXPECT_LE(std::abs(int(mesa[1]) - 170), 1);
}

TEST(BPTCDecoders, RandomBlocksOfEveryModeMatchLlvmpipe)
{
    LlvmpipeReference& llvmpipe = RequireLlvmpipe();
    ASSERT_TRUE(llvmpipe.Ready());
    for (int format : {24, 25})
    {
        const std::vector<uint8_t> blocks = BPTCBlocks(format, 2048);
        const int blockCount = int(blocks.size() / 16);
        const int width = 64, height = blockCount / 16 * 4;
        ASSERT_EQ(blockCount % 16, 0);
        if (format == 25)
        {
            std::vector<uint8_t> engine(size_t(width) * height * 4);
            DecodeBC7Blocks(width / 4, height / 4, width, blocks.data(), engine.data());
            EXPECT_EQ(engine, llvmpipe.DecodeToBytes(25, width, height, blocks.data(), blocks.size()));
            continue;
        }
        std::vector<float> engine(size_t(width) * height * 4);
        DecodeBC6HBlocks(width / 4, height / 4, width, blocks.data(), engine.data(), 20);
        const std::vector<float> mesa = llvmpipe.DecodeToFloats(24, width, height, blocks.data(), blocks.size());
        ASSERT_EQ(mesa.size(), engine.size());
        EXPECT_EQ(memcmp(engine.data(), mesa.data(), engine.size() * sizeof(float)), 0);

        // The half and byte targets carry the same values.
        std::vector<uint16_t> halves(size_t(width) * height * 4);
        std::vector<uint32_t> bytes(size_t(width) * height);
        DecodeBC6HBlocks(width / 4, height / 4, width, blocks.data(), halves.data(), 17);
        DecodeBC6HBlocks(width / 4, height / 4, width, blocks.data(), bytes.data(), 4);
        for (size_t i = 0; i < bytes.size(); ++i)
        {
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(HalfToFloat(halves[i * 4 + c]), engine[i * 4 + c]) << i;
            ASSERT_EQ(bytes[i], FloatColorToRGBA32(ColorRGBA(engine[i * 4], engine[i * 4 + 1], engine[i * 4 + 2], engine[i * 4 + 3]))) << i;
        }
    }
}

TEST(BPTCDecoders, ReservedModesAndExtremes)
{
    ColorRGBA pixels[16];
    for (uint8_t mode : {19, 23, 27, 31})
    {
        uint8_t block[16];
        memset(block, 0xA7, sizeof(block));
        block[0] = uint8_t((block[0] & ~31u) | mode);
        DecodeBC6HBlock(block, pixels);
        for (const ColorRGBA& pixel : pixels)
            EXPECT_EQ(pixel, ColorRGBA(0, 0, 0, 1)) << int(mode);
        uint32_t bytes[16];
        uint16_t halves[16 * 4];
        DecodeBC6HBlocks(1, 1, 4, block, bytes, 4);
        DecodeBC6HBlocks(1, 1, 4, block, halves, 17);
        EXPECT_EQ(bytes[5], 0xFF000000u);
        EXPECT_EQ(halves[5 * 4 + 0], 0);
        EXPECT_EQ(halves[5 * 4 + 3], 0x3C00);
    }
    uint8_t zero[16] = {};
    zero[5] = 0xFF;
    DecodeBC7Block(zero, pixels);
    for (const ColorRGBA& pixel : pixels)
        EXPECT_EQ(pixel, ColorRGBA(0, 0, 0, 0));

    // Mode value 3 (one region, 10-bit endpoints) with every endpoint at its largest value: 1023
    // unquantizes to 65535 and finishes as 31743, the largest finite half.
    uint8_t largest[16] = {};
    int bit = 0;
    auto put = [&](uint32_t value, int count) {
        for (int i = 0; i < count; ++i, ++bit)
            if ((value >> i) & 1)
                largest[bit / 8] |= uint8_t(1u << (bit % 8));
    };
    put(3, 5);
    for (int field = 0; field < 6; ++field)
        put(1023, 10);
    DecodeBC6HBlock(largest, pixels);
    EXPECT_EQ(pixels[0], ColorRGBA(65504.0f, 65504.0f, 65504.0f, 1.0f));
    EXPECT_EQ(pixels[15], ColorRGBA(65504.0f, 65504.0f, 65504.0f, 1.0f));
    uint32_t saturated[16];
    DecodeBC6HBlocks(1, 1, 4, largest, saturated, 0);
    EXPECT_EQ(saturated[0], 0xFFFFFFFFu);

    EXPECT_EQ(FloatColorToRGBA32(ColorRGBA(-1.0f, NAN, 2.0f, 0.5f)), 0x7FFF0000u | 0u);
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(FloatColorToRGBA32(ColorRGBA(v * 0.003921568859368563f, 0, 0, 0)), uint32_t(v)) << v;
}

TEST(BPTCDecoders, PartitionAndAnchorTablesAgree)
{
    for (int shape = 0; shape < 64; ++shape)
    {
        EXPECT_EQ(GetBPTCPartitionSubset(2, shape, 0), 0) << shape;
        EXPECT_EQ(GetBPTCPartitionSubset(3, shape, 0), 0) << shape;
        EXPECT_EQ(GetBPTCPartitionSubset(2, shape, GetBPTCAnchorIndex(2, shape, 1)), 1) << shape;
        EXPECT_EQ(GetBPTCPartitionSubset(3, shape, GetBPTCAnchorIndex(3, shape, 1)), 1) << shape;
        EXPECT_EQ(GetBPTCPartitionSubset(3, shape, GetBPTCAnchorIndex(3, shape, 2)), 2) << shape;
    }
    EXPECT_EQ(GetBPTCPartitionSubset(2, 64, 0), -1);
    EXPECT_EQ(GetBPTCAnchorIndex(2, 0, 2), -1);
    // Block data names shapes, pixels and subsets: one past either end of each is refused, for
    // both subset counts.
    for (int subsets : {2, 3})
    {
        for (int shape : {-1, 64})
        {
            EXPECT_EQ(GetBPTCPartitionSubset(subsets, shape, 0), -1) << subsets << " shape " << shape;
            EXPECT_EQ(GetBPTCAnchorIndex(subsets, shape, 1), -1) << subsets << " shape " << shape;
        }
        for (int pixel : {-1, 16})
            EXPECT_EQ(GetBPTCPartitionSubset(subsets, 63, pixel), -1) << subsets << " pixel " << pixel;
        for (int subset : {-1, subsets})
            EXPECT_EQ(GetBPTCAnchorIndex(subsets, 63, subset), -1) << subsets << " subset " << subset;
        EXPECT_NE(GetBPTCAnchorIndex(subsets, 63, subsets - 1), -1) << subsets;
        EXPECT_NE(GetBPTCPartitionSubset(subsets, 63, 15), -1) << subsets;
    }
}

TEST(DecompressionWarning, OneLinePerFamily)
{
    const std::pair<int, const char*> cases[] = {
        {10, "WARNING: DXT texture format is not supported, decompressing texture\n"},
        {12, "WARNING: DXT texture format is not supported, decompressing texture\n"},
        {31, "WARNING: PVRTC texture format is not supported, decompressing texture\n"},
        {34, "WARNING: ETC texture format is not supported, decompressing texture\n"},
        {36, "WARNING: ATC texture format is not supported, decompressing texture\n"},
        {42, "WARNING: EAC texture format is not supported, decompressing texture\n"},
        {46, "WARNING: ETC2 texture format is not supported, decompressing texture\n"},
        {59, "WARNING: ASTC texture format is not supported, decompressing texture\n"},
        {28, "WARNING: Crunch texture format is not supported, decompressing texture\n"},
        {27, "WARNING: BC4/BC5 texture format is not supported, decompressing texture\n"},
        {24, "WARNING: BC6H/BC7 texture format is not supported, decompressing texture\n"},
        {5, "WARNING: Compressed texture format (5) is not supported, decompressing texture\n"},
        {60, "WARNING: Compressed texture format (60) is not supported, decompressing texture\n"},
    };
    for (const auto& [format, line] : cases)
    {
        ConsoleCapture console;
        PrintDecompressionWarning(format);
        EXPECT_EQ(console.Output(), line) << format;
    }
}
