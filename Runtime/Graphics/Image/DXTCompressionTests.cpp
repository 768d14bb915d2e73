#include "Runtime/Graphics/Image/DXTCompression.h"

#include "Runtime/Graphics/Image/Testing/DXTSizes.h"
#include "Runtime/Graphics/Image/Testing/ImageTestData.h"

#include <gtest/gtest.h>

#define STB_DXT_IMPLEMENTATION
#define STB_DXT_STATIC
#include <cstring>
#include <stb/stb_dxt.h>

#include <vector>

namespace
{
// The block stb_dxt gives for 16 pixels taken from the image at the listed columns and rows.
std::vector<uint8_t> StbBlock(const std::vector<uint8_t>& image, int width, const int columns[4], const int rows[4], bool alpha)
{
    uint8_t block[64];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            memcpy(block + (r * 4 + c) * 4, &image[(size_t(rows[r]) * width + columns[c]) * 4], 4);
    std::vector<uint8_t> out(alpha ? 16 : 8);
    stb_compress_dxt_block(out.data(), block, alpha ? 1 : 0, STB_DXT_NORMAL);
    return out;
}

std::vector<uint8_t> Compress(const std::vector<uint8_t>& image, int width, int height, bool alpha, bool dither = false)
{
    std::vector<uint8_t> out(size_t(CompressedDXTSize(width, height, alpha)) + 8, 0xCD);
    CompressImageDXT(width, height, image.data(), out.data(), alpha, dither);
    return out;
}
}

TEST(CompressImageDXT, SixBySixGivesFourBlocksOfCompletedEdges)
{
    const std::vector<uint8_t> image = RandomImageBytes(6 * 6 * 4, 61);
    const std::vector<uint8_t> blocks = Compress(image, 6, 6, false);
    ASSERT_EQ(CompressedDXTSize(6, 6, false), 32u);
    const int full[4] = {0, 1, 2, 3}, edge[4] = {4, 5, 4, 5};
    std::vector<uint8_t> expected;
    for (const int* rows : {full, edge})
        for (const int* columns : {full, edge})
        {
            const std::vector<uint8_t> block = StbBlock(image, 6, columns, rows, false);
            expected.insert(expected.end(), block.begin(), block.end());
        }
    expected.insert(expected.end(), 8, 0xCD);
    EXPECT_EQ(blocks, expected);
}

TEST(CompressImageDXT, EdgeCompletionOfOneToThreeColumnsAndRows)
{
    // Seven pixels wide, three high: the right blocks use columns 4, 5, 6, 5 and every block rows
    // 0, 1, 2, 0.
    const std::vector<uint8_t> image = RandomImageBytes(7 * 3 * 4, 62);
    const int left[4] = {0, 1, 2, 3}, right[4] = {4, 5, 6, 5}, rows[4] = {0, 1, 2, 0};
    std::vector<uint8_t> expected = StbBlock(image, 7, left, rows, true);
    const std::vector<uint8_t> second = StbBlock(image, 7, right, rows, true);
    expected.insert(expected.end(), second.begin(), second.end());
    expected.insert(expected.end(), 8, 0xCD);
    EXPECT_EQ(Compress(image, 7, 3, true), expected);

    // One pixel: all sixteen are that pixel; one column or row repeats four times.
    const std::vector<uint8_t> one = {200, 100, 50, 25};
    const int zero[4] = {0, 0, 0, 0};
    std::vector<uint8_t> single = StbBlock(one, 1, zero, zero, false);
    single.insert(single.end(), 8, 0xCD);
    EXPECT_EQ(Compress(one, 1, 1, false), single);
    const std::vector<uint8_t> column = RandomImageBytes(1 * 2 * 4, 63);
    const int twoRows[4] = {0, 1, 0, 1};
    std::vector<uint8_t> tall = StbBlock(column, 1, zero, twoRows, false);
    tall.insert(tall.end(), 8, 0xCD);
    EXPECT_EQ(Compress(column, 1, 2, false), tall);
}

TEST(CompressImageDXT, AlphaFlagChoosesTheFormat)
{
    // With the flag clear the source alpha never reaches the output.
    std::vector<uint8_t> image = RandomImageBytes(8 * 4 * 4, 64);
    const std::vector<uint8_t> dxt1 = Compress(image, 8, 4, false);
    for (size_t i = 3; i < image.size(); i += 4)
        image[i] = uint8_t(image[i] ^ 0x5A);
    EXPECT_EQ(Compress(image, 8, 4, false), dxt1);
    // With it set every block is 16 bytes and starts with the alpha block.
    const std::vector<uint8_t> dxt5 = Compress(image, 8, 4, true);
    EXPECT_EQ(CompressedDXTSize(8, 4, true), 32u);
    EXPECT_EQ(std::vector<uint8_t>(dxt5.begin() + 32, dxt5.end()), std::vector<uint8_t>(8, 0xCD));
    uint8_t alpha[16];
    for (int i = 0; i < 16; ++i)
        alpha[i] = image[(size_t(i / 4) * 8 + i % 4) * 4 + 3];
    uint8_t alphaBlock[8];
    stb_compress_bc4_block(alphaBlock, alpha);
    EXPECT_EQ(memcmp(dxt5.data(), alphaBlock, 8), 0);
    // The dither request is accepted; stb_dxt 1.12 encodes the same blocks either way.
    EXPECT_EQ(Compress(image, 8, 4, true, true), dxt5);
}

TEST(CompressImageDXT, EmptyImagesWriteNothing)
{
    const std::vector<uint8_t> image(64, 1);
    std::vector<uint8_t> out(16, 0xCD);
    CompressImageDXT(4, 0, image.data(), out.data(), false, false);
    CompressImageDXT(0, 4, image.data(), out.data(), true, false);
    CompressImageDXT(-3, -3, image.data(), out.data(), true, false);
    EXPECT_EQ(out, std::vector<uint8_t>(16, 0xCD));
    EXPECT_EQ(CompressedDXTSize(0, 4, true), 0u);
}
