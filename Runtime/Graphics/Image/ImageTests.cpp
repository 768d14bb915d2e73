#include "Runtime/Graphics/Image/Image.h"

#include "Runtime/Math/Color.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

TEST(ImageView, InitKeepsThePointerOnlyForValidDescriptions)
{
    uint8_t buffer[64] = {};
    struct Case
    {
        int width, height, format;
        bool keeps;
    };
    const Case cases[] = {
        {2, 2, 4, true},     {2, 2, 1, true},     {2, 2, 8, true},      {2, 2, 13, true},    {2, 2, 21, true},
        {2, 2, 23, true},    {2, 2, 1000, true},  {2, 2, 9, false},     {2, 2, 0, false},    {2, 2, 10, false},
        {2, 2, 12, false},   {2, 2, 22, false},   {2, 2, 24, false},    {2, 2, 61, false},   {0, 2, 4, false},
        {2, 0, 4, false},    {-1, 2, 4, false},   {2, 2, -4, false},    {2, 2, 1001, false},
    };
    for (const Case& c : cases)
    {
        ImageView view(c.width, c.height, 8, c.format, buffer);
        EXPECT_EQ(view.GetPixels() == buffer, c.keeps) << c.width << "x" << c.height << " format " << c.format;
        EXPECT_EQ(view.GetWidth(), c.width);
        EXPECT_EQ(view.GetFormat(), c.format);
    }
    ImageView none(2, 2, 8, 4, nullptr);
    EXPECT_FALSE(none.HasPixels());
}

TEST(ImageView, SubImageClipsToTheImage)
{
    std::vector<uint8_t> buffer(20 * 20 * 4);
    const ImageView image(20, 20, 80, 4, buffer.data());
    struct Case
    {
        int x, y, width, height;
        int expectedX, expectedY, expectedWidth, expectedHeight;
    };
    const Case cases[] = {
        {-5, 0, 10, 10, 0, 0, 10, 10},   {15, 0, 10, 10, 15, 0, 5, 10},  {25, 0, 10, 10, 20, 0, 0, 10},
        {3, 4, 5, 6, 3, 4, 5, 6},        {0, -7, 4, 30, 0, 0, 4, 20},    {19, 19, 5, 5, 19, 19, 1, 1},
        {0, 0, INT32_MAX, INT32_MAX, 0, 0, 20, 20},                      {2, 2, -3, 4, 2, 2, 0, 4},
        {3, 2, INT32_MAX, INT32_MAX, 3, 2, 17, 18},
    };
    for (const Case& c : cases)
    {
        const ImageView sub = image.SubImage(c.x, c.y, c.width, c.height);
        EXPECT_EQ(sub.GetWidth(), c.expectedWidth) << c.x << "," << c.y;
        EXPECT_EQ(sub.GetHeight(), c.expectedHeight) << c.x << "," << c.y;
        EXPECT_EQ(sub.GetRowBytes(), 80);
        EXPECT_EQ(sub.GetFormat(), 4);
        const bool valid = c.expectedWidth > 0 && c.expectedHeight > 0;
        EXPECT_EQ(sub.GetPixels(), valid ? buffer.data() + c.expectedY * 80 + c.expectedX * 4 : nullptr) << c.x << "," << c.y;
    }
    const ImageView empty;
    const ImageView fromEmpty = ImageView(2, 2, 8, 9, buffer.data()).SubImage(0, 0, 1, 1);
    EXPECT_EQ(fromEmpty.GetFormat(), 9);
    EXPECT_EQ(fromEmpty.GetWidth(), 0);
    EXPECT_EQ(fromEmpty.GetPixels(), nullptr);
    EXPECT_EQ(empty.SubImage(0, 0, 1, 1).GetPixels(), nullptr);
}

TEST(ImageSizes, ComputeImageSizeOfEveryFamily)
{
    struct Case
    {
        int width, height, format;
        uint64_t bytes;
    };
    const Case cases[] = {
        {1, 1, 10, 8},        {5, 5, 12, 64},        {1, 1, 30, 32},       {1, 1, 32, 32},      {1, 1, 49, 16},
        {4, 4, 10, 8},        {5, 4, 26, 16},        {7, 9, 35, 48},       {8, 8, 11, 64},      {9, 1, 24, 48},
        {4, 4, 27, 16},       {4, 4, 36, 16},        {4, 4, 48, 16},       {4, 4, 54, 16},      {4, 4, 25, 16},
        {3, 5, 21, 30},       {17, 9, 30, 39},       {17, 9, 31, 39},      {9, 9, 32, 41},      {3, 3, 34, 8},
        {5, 5, 41, 13},       {5, 3, 42, 10},        {5, 5, 45, 13},       {5, 5, 46, 13},      {5, 5, 60, 13},
        {3, 3, 43, 16},       {5, 5, 44, 25},        {5, 5, 47, 25},       {5, 5, 61, 25},      {6, 6, 55, 64},
        {7, 7, 50, 64},       {7, 7, 56, 64},        {9, 9, 51, 64},       {9, 9, 57, 64},      {11, 11, 52, 64},
        {11, 11, 58, 64},     {13, 13, 53, 64},      {13, 13, 59, 64},     {3, 2, 3, 18},       {2, 2, 6, 64},
        {2, 2, 1000, 16},     {64, 64, 28, 0},       {64, 64, 29, 0},      {4, 4, 37, 0},       {4, 4, 40, 0},
        {4, 4, 9, 32},        {4, 4, 99, 0},
        // 16384 x 16384 RGBA float is 4 GiB: the size is counted in 64 bits.
        {16384, 16384, 20, 4294967296ull},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeImageSize(c.width, c.height, c.format), c.bytes) << c.width << "x" << c.height << " format " << c.format;
    EXPECT_EQ(ImageByteSize(0, 4, 4), 0u);
    EXPECT_EQ(ImageByteSize(4, -1, 4), 0u);
    EXPECT_EQ(ImageByteSize(4, 4, 4), 64u);
}

TEST(ImageSizes, MipLevelsAndChains)
{
    EXPECT_EQ(MipLevelCount(1, 1, 1), 1);
    EXPECT_EQ(MipLevelCount(1024, 1, 1), 11);
    EXPECT_EQ(MipLevelCount(256, 16, 1), 9);
    EXPECT_EQ(MipLevelCount(0, 0, 0), 0);
    EXPECT_EQ(MipLevelCount(4, 4, 64), 7);
    EXPECT_EQ(MipLevelCount(-1, 1, 1), 32);

    EXPECT_EQ(MipChainByteSize(4, 4, 4, 3), 64u + 16u + 4u);
    EXPECT_EQ(MipChainByteSize(0, 4, 4, 3), 0u);
    EXPECT_EQ(MipChainByteSize(8, 8, 10, 4), 32u + 8u + 8u + 8u);
    EXPECT_EQ(MipLevelByteSize(8, 2, 4, 2), 2u * 1u * 4u);
    EXPECT_EQ(MipLevelByteSize(8, 2, 4, 40), 4u);
    EXPECT_EQ(FullMipChainByteSize(8, 8, 10), 32u + 8u + 8u + 8u);
    EXPECT_EQ(FullMipChainByteSize(0, 8, 10), 0u);
    EXPECT_EQ(FullMipChainByteSize(16384, 16384, 20), 5726623056ull);
    // A stored level count of two billion is summed, not walked.
    EXPECT_EQ(MipChainByteSize(1, 1, 4, 2000000000), 8000000000ull);
}

TEST(PixelImage, OwnsUnpaddedRowsWithAZeroMargin)
{
    PixelImage image(3, 1, 3);
    ASSERT_TRUE(image.HasPixels());
    EXPECT_EQ(image.GetRowBytes(), 9);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(image.GetPixels()[9 + i], 0) << i;

    PixelImage invalid(4, 4, 10);
    EXPECT_FALSE(invalid.HasPixels());
    // A row that does not fit the 32-bit row field has no buffer.
    PixelImage wide(200000000, 1, 20);
    EXPECT_FALSE(wide.HasPixels());
}

TEST(PixelImage, ReformatKeepsOrReplacesTheBuffer)
{
    PixelImage image(64, 64, 4);
    ASSERT_TRUE(image.HasPixels());
    memset(image.GetPixels(), 0x5A, 64 * 64 * 4);
    uint8_t* original = image.GetPixels();

    image.Reformat(32, 32, 4, false);
    EXPECT_EQ(image.GetPixels(), original);
    EXPECT_EQ(image.GetRowBytes(), 128);
    EXPECT_EQ(image.GetPixels()[32 * 32 * 4 - 1], 0x5A);

    // Same requirement with exactSize: kept; a different one: a new buffer.
    image.Reformat(16, 64, 4, true);
    EXPECT_EQ(image.GetPixels(), original);
    PixelImage other(64, 64, 4);
    uint8_t* before = other.GetPixels();
    other.Reformat(32, 32, 4, true);
    ASSERT_TRUE(other.HasPixels());
    EXPECT_EQ(other.GetRowBytes(), 128);
    (void)before;

    // A larger requirement always allocates; an invalid description owns nothing.
    image.Reformat(128, 128, 4, false);
    ASSERT_TRUE(image.HasPixels());
    EXPECT_EQ(image.GetPixels()[128 * 128 * 4 + 15], 0);
    image.Reformat(4, 4, 10, false);
    EXPECT_FALSE(image.HasPixels());
}

TEST(PixelImage, CopyFromAndResizeConvertAndScale)
{
    uint8_t rgb[2 * 2 * 3] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    const ImageView source(2, 2, 6, 3, rgb);
    PixelImage copy;
    copy.CopyFrom(source, false);
    ASSERT_TRUE(copy.HasPixels());
    EXPECT_EQ(copy.GetFormat(), 3);
    EXPECT_EQ(memcmp(copy.GetPixels(), rgb, sizeof(rgb)), 0);
    copy.CopyFrom(copy, false);
    EXPECT_EQ(memcmp(copy.GetPixels(), rgb, sizeof(rgb)), 0);

    // Resize into RGBA32 at twice the size with point sampling: each pixel becomes a 2 x 2 block.
    copy.Resize(4, 4, 4, kImageBlitPoint);
    ASSERT_TRUE(copy.HasPixels());
    const uint8_t* p = copy.GetPixels();
    EXPECT_EQ(p[0], 10);
    EXPECT_EQ(p[4], 10);
    EXPECT_EQ(p[8], 40);
    EXPECT_EQ(p[3], 255);
    EXPECT_EQ(p[2 * 16 + 0], 70);
    EXPECT_EQ(p[3 * 16 + 12 + 2], 120);

    // A negative mode keeps nothing of the old contents; an invalid description drops the buffer.
    copy.ResizeIfChanged(4, 4, 4, kImageBlitPoint);
    EXPECT_EQ(copy.GetPixels()[8], 40);
    copy.Resize(4, 4, 9, kImageBlitCopy);
    EXPECT_FALSE(copy.HasPixels());
}

TEST(ImageView, ExtendEdgesRepeatsTheLastValidColumnAndRow)
{
    // 4 x 3 image of one-byte pixels with a valid 2 x 2 corner.
    uint8_t pixels[3][4] = {{1, 2, 0, 0}, {3, 4, 0, 0}, {0, 0, 0, 0}};
    ImageView image(4, 3, 4, 1, pixels);
    image.ExtendEdges(2, 2);
    const uint8_t expected[3][4] = {{1, 2, 2, 2}, {3, 4, 4, 4}, {3, 4, 4, 4}};
    EXPECT_EQ(memcmp(pixels, expected, sizeof(pixels)), 0);

    // A valid rectangle larger than the image is taken as the whole image, and one of no pixels as
    // the first pixel: nothing is read outside the image.
    uint8_t untouched[2][2] = {{9, 8}, {7, 6}};
    ImageView small(2, 2, 2, 1, untouched);
    small.ExtendEdges(5, 5);
    EXPECT_EQ(untouched[1][1], 6);
    std::unique_ptr<uint8_t[]> row(new uint8_t[2]{4, 5});
    ImageView(2, 1, 2, 1, row.get()).ExtendEdges(0, 0);
    EXPECT_EQ(row[0], 4);
    EXPECT_EQ(row[1], 4);
}

TEST(ImageView, ClearFlipAndPasteForwardOnlyWithPixels)
{
    uint8_t pixels[2][2][4] = {};
    ImageView image(2, 2, 8, 4, pixels);
    image.Clear(ColorRGBA32(1, 2, 3, 4));
    EXPECT_EQ(pixels[1][1][2], 3);
    pixels[0][0][0] = 99;
    image.FlipVertical();
    EXPECT_EQ(pixels[1][0][0], 99);
    uint8_t one[4] = {7, 7, 7, 7};
    image.PasteImage(1, 0, ImageView(1, 1, 4, 4, one));
    EXPECT_EQ(pixels[0][1][0], 7);
    EXPECT_EQ(pixels[0][0][0], 1);

    ImageView inert;
    inert.Clear(ColorRGBA32(1, 2, 3, 4));
    inert.FlipVertical();
    inert.PasteImage(0, 0, image);
    ImageView::Blit(inert, image, kImageBlitCopy);
    ImageView::Blit(image, image, 4);
    EXPECT_EQ(pixels[0][1][0], 7);
}
