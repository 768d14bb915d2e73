#include "Runtime/Graphics/Image/ImageClear.h"

#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageMessages.h"
#include "Runtime/Math/Color.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A 3 x 2 image of the format filled with `fill`, with two spare bytes after each row.
struct ClearFixture
{
    int format;
    int pixelSize;
    std::vector<uint8_t> bytes;

    ClearFixture(int f, uint8_t fill) : format(f), pixelSize(GetImagePixelSize(f)), bytes(size_t(2) * RowBytes(), fill) {}
    int RowBytes() const { return 3 * pixelSize + 2; }
    ImageView View() { return ImageView(3, 2, RowBytes(), format, bytes.data()); }
    std::vector<uint8_t> Pixel(int x, int y) const
    {
        const auto begin = bytes.begin() + y * RowBytes() + x * pixelSize;
        return std::vector<uint8_t>(begin, begin + pixelSize);
    }
};
}

TEST(ClearImage, FieldsTakeTheTopBitsOfTheirColourBytes)
{
    struct Case
    {
        int format;
        ColorRGBA32 color;
        uint32_t mask;
        uint8_t fill;
        std::vector<uint8_t> pixel;
    };
    const Case cases[] = {
        {5, {1, 2, 3, 4}, 3, 0x00, {4, 1, 2, 3}},
        {4, {1, 2, 3, 4}, 3, 0x00, {1, 2, 3, 4}},
        {14, {1, 2, 3, 4}, 3, 0x00, {3, 2, 1, 4}},
        {1000, {1, 2, 3, 4}, 3, 0x00, {4, 3, 2, 1}},
        {3, {1, 2, 3, 4}, 3, 0x00, {1, 2, 3}},
        {8, {1, 2, 3, 4}, 1, 0x00, {3, 2, 1}},
        // 5:6:5 with (255, 128, 0): 0xF800 | 0x0400.
        {7, {255, 128, 0, 9}, 1, 0x00, {0x00, 0xFC}},
        // Alpha only: mask 1 changes nothing, mask 2 writes the alpha byte.
        {1, {1, 2, 3, 4}, 1, 0x77, {0x77}},
        {1, {1, 2, 3, 4}, 2, 0x77, {4}},
        // Only byte 3 of each RGBA32 pixel.
        {4, {1, 2, 3, 200}, 2, 0x55, {0x55, 0x55, 0x55, 200}},
        // ARGB 4444: A, R, G, B nibbles from the bytes' top bits.
        {2, {0x10, 0x20, 0x30, 0xF0}, 3, 0x00, {0x23, 0xF1}},
        {13, {0x10, 0x20, 0x30, 0xF0}, 1, 0xFF, {0x3F, 0x12}},
    };
    for (const Case& c : cases)
    {
        ClearFixture image(c.format, c.fill);
        ClearImage(image.View(), c.color, c.mask);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(image.Pixel(x, y), c.pixel) << "format " << c.format << " mask " << c.mask << " at " << x << "," << y;
        // Bytes between a row's last pixel and the next row stay.
        EXPECT_EQ(image.bytes[3 * image.pixelSize], c.fill) << "format " << c.format;
        EXPECT_EQ(image.bytes[3 * image.pixelSize + 1], c.fill) << "format " << c.format;
    }
}

TEST(ClearImage, FloatHalfAndUndescribedImagesAreLeftAsTheyWere)
{
    for (int format : {6, 15, 16, 17, 18, 19, 20, 23})
    {
        LogCapture capture;
        ClearFixture image(format, 0x42);
        ClearImage(image.View(), ColorRGBA32(1, 2, 3, 4), 3);
        EXPECT_EQ(capture.Count("Clearing float images not supported in player"), 1) << format;
        EXPECT_EQ(image.bytes, std::vector<uint8_t>(image.bytes.size(), 0x42)) << format;
    }
    ClearFixture twentyOne(21, 0x42);
    ClearImage(twentyOne.View(), ColorRGBA32(1, 2, 3, 4), 3);
    EXPECT_EQ(twentyOne.bytes, std::vector<uint8_t>(twentyOne.bytes.size(), 0x42));
}

TEST(FlipImageRows, SwapsRowPairsAndKeepsTheMiddleRow)
{
    // Three rows of three one-byte pixels and a spare byte each.
    std::vector<uint8_t> rows = {1, 2, 3, 90, 4, 5, 6, 91, 7, 8, 9, 92};
    FlipImageRows(ImageView(3, 3, 4, 1, rows.data()));
    EXPECT_EQ(rows, std::vector<uint8_t>({7, 8, 9, 90, 4, 5, 6, 91, 1, 2, 3, 92}));

    std::vector<uint8_t> one = {1, 2, 3};
    FlipImageRows(ImageView(3, 1, 3, 1, one.data()));
    EXPECT_EQ(one, std::vector<uint8_t>({1, 2, 3}));

    // Four halves a pixel: 4 x width 16-bit elements move per row pair.
    std::vector<uint16_t> halves = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    FlipImageRows(ImageView(2, 2, 16, 17, halves.data()));
    EXPECT_EQ(halves, std::vector<uint16_t>({9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6, 7, 8}));

    // Format 21 rows move their two bytes a pixel.
    std::vector<uint8_t> packed = {1, 2, 3, 4, 0xEE, 5, 6, 7, 8, 0xEF};
    FlipImageRows(ImageView(2, 2, 5, 21, packed.data()));
    EXPECT_EQ(packed, std::vector<uint8_t>({5, 6, 7, 8, 0xEE, 1, 2, 3, 4, 0xEF}));

    FlipImageRows(ImageView());
}

// Rows are swapped in chunks of 256 bytes: rows of one byte, of 256 and of 257 (a chunk and one
// byte) move every byte, the last included.
TEST(FlipImageRows, EveryByteOfARowMovesWhateverItsLengthAgainstTheChunk)
{
    for (const int width : {1, 256, 257})
    {
        std::vector<uint8_t> rows(static_cast<size_t>(width) * 2);
        for (int x = 0; x < width; ++x)
        {
            rows[static_cast<size_t>(x)] = static_cast<uint8_t>(x % 200);
            rows[static_cast<size_t>(width + x)] = static_cast<uint8_t>(200 + x % 50);
        }
        std::vector<uint8_t> expected(rows.begin() + width, rows.end());
        expected.insert(expected.end(), rows.begin(), rows.begin() + width);
        FlipImageRows(ImageView(width, 2, width, 1, rows.data()));
        EXPECT_EQ(expected, rows) << width;
    }
}
