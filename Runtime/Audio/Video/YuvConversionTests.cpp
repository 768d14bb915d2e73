// The YUV converters: the table colours, where each source row lands, alpha, and the edges of odd
// sizes (the spare row in front, the last column of an odd width).

#include "Runtime/Audio/Video/Testing/VideoTestSupport.h"

#include <gtest/gtest.h>

namespace
{
TEST(YuvConversion, TableColoursMatchTheFixedPointFormula)
{
    struct Case
    {
        uint8_t y, u, v;
        uint8_t r, g, b;
    };
    // Written out from the fixed-point definitions, not from the tables.
    const Case cases[] = {
        {16, 128, 128, 0, 0, 0},     {235, 128, 128, 254, 254, 254}, {255, 128, 128, 255, 255, 255},
        {128, 128, 128, 130, 130, 130}, {81, 90, 240, 254, 0, 0},    {0, 0, 0, 0, 135, 0},
        {255, 255, 255, 255, 125, 255},
    };
    for (const Case& c : cases)
    {
        uint8_t rgb[3];
        YuvToRgb(c.y, c.u, c.v, rgb);
        EXPECT_EQ(c.r, rgb[0]) << int(c.y) << "," << int(c.u) << "," << int(c.v);
        EXPECT_EQ(c.g, rgb[1]) << int(c.y) << "," << int(c.u) << "," << int(c.v);
        EXPECT_EQ(c.b, rgb[2]) << int(c.y) << "," << int(c.u) << "," << int(c.v);
    }
}

class YuvFrameTest : public testing::Test
{
protected:
    void SetUp() override { texture = NewCountingVideoTexture(); }
    void TearDown() override { DestroyObjectNow(texture); }
    uint8_t Alpha(int index) const { return reinterpret_cast<const uint8_t*>(texture->GetFrameBuffer() + index)[0]; }
    RecordingVideoDevice device;
    CountingVideoTexture* texture = nullptr;
};

// A 4:2:0 picture whose luma rows are 16 (black) except the first, which is 235 (white).
struct Planes
{
    Planes(int width, int height, int stride)
        : y(static_cast<size_t>(stride) * (height + 2), 16), u(static_cast<size_t>(stride) * (height + 2), 128),
          v(u.size(), 128), stride(stride)
    {
        for (int column = 0; column < width; ++column)
            y[column] = 235;
    }
    YuvFrameDesc Desc(int width, int height) const
    {
        return {y.data(), u.data(), v.data(), width, height, stride, stride / 2, 0, 0, 1};
    }
    std::vector<uint8_t> y, u, v;
    int stride;
};

TEST_F(YuvFrameTest, A420FrameIsWrittenUpsideDownAndKeepsAlpha)
{
    texture->AllocateFrameBuffer(4, 4);
    uint32_t* frame = texture->GetFrameBuffer();
    for (int i = 0; i < 16; ++i)
        frame[i] = 0;
    Planes planes(4, 4, 16);
    texture->ConvertYuv420Frame(planes.Desc(4, 4));
    uint8_t rgb[3];
    FramePixel(frame, 12, rgb);
    EXPECT_EQ(254, rgb[0]);
    FramePixel(frame, 0, rgb);
    EXPECT_EQ(0, rgb[0]);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(0, Alpha(i));

    // No U plane: nothing written.
    frame[12] = 0;
    YuvFrameDesc empty = planes.Desc(4, 4);
    empty.uPlane = nullptr;
    texture->ConvertYuv420Frame(empty);
    EXPECT_EQ(0u, frame[12]);
}

TEST_F(YuvFrameTest, PictureOffsetsSelectTheChromaSampleOfTheirBlock)
{
    texture->AllocateFrameBuffer(2, 2);
    std::vector<uint8_t> y(64 * 16, 81), u(32 * 8, 128), v(32 * 8, 128);
    // x 3, y 5: the chroma offset is 2 rows of UV stride plus 1.
    u[2 * 32 + 1] = 90;
    v[2 * 32 + 1] = 240;
    const YuvFrameDesc desc = {y.data(), u.data(), v.data(), 2, 2, 64, 32, 3, 5, 1};
    texture->ConvertYuv420Frame(desc);
    uint8_t rgb[3];
    FramePixel(texture->GetFrameBuffer(), 0, rgb);
    EXPECT_EQ(254, rgb[0]);
    EXPECT_EQ(0, rgb[1]);
    EXPECT_EQ(0, rgb[2]);
}

TEST_F(YuvFrameTest, OddPictureSizesStayInsideTheFrame)
{
    // 5 x 3: the pair walk covers a sixth column and a fourth row. The fourth row lands in the spare
    // row; the last column is converted from its own samples. ASan sees any write past the frame.
    texture->AllocateFrameBuffer(5, 3);
    uint32_t* frame = texture->GetFrameBuffer();
    Planes planes(5, 3, 16);
    texture->ConvertYuv420Frame(planes.Desc(5, 3));
    uint8_t rgb[3];
    // The first source row (white) is the last frame row, all five pixels of it.
    for (int column = 0; column < 5; ++column)
    {
        FramePixel(frame, 2 * 5 + column, rgb);
        EXPECT_EQ(254, rgb[0]) << column;
    }
    // The first frame row comes from source row 2 (black), its last pixel too.
    FramePixel(frame, 4, rgb);
    EXPECT_EQ(0, rgb[0]);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(255, Alpha(i)) << i;
}

TEST_F(YuvFrameTest, PackedRowsConvertWholeGroupsWithOpaqueAlpha)
{
    texture->AllocateFrameBuffer(5, 2);
    uint32_t* frame = texture->GetFrameBuffer();
    for (int i = 0; i < 10; ++i)
        frame[i] = 0x01020304u;
    // Row 0: (81, 90, 240) red groups; row 1: (235, 128, 128) white groups; pitch 6 pixels.
    std::vector<uint8_t> source(2 * 6 * 2, 0);
    for (int group = 0; group < 3; ++group)
    {
        uint8_t* red = &source[group * 4];
        red[0] = 81, red[1] = 90, red[2] = 81, red[3] = 240;
        uint8_t* white = &source[12 + group * 4];
        white[0] = 235, white[1] = 128, white[2] = 235, white[3] = 128;
    }
    texture->ConvertYuyvFrame(source.data(), 6);
    uint8_t rgb[3];
    for (int column = 0; column < 4; ++column)
    {
        FramePixel(frame, 5 + column, rgb);
        EXPECT_EQ(254, rgb[0]);
        EXPECT_EQ(0, rgb[1]);
        EXPECT_EQ(255, Alpha(5 + column));
        FramePixel(frame, column, rgb);
        EXPECT_EQ(254, rgb[1]);
    }
    // Two groups per row: the fifth pixel keeps its value.
    EXPECT_EQ(0x01020304u, frame[4]);
    EXPECT_EQ(0x01020304u, frame[9]);

    texture->ReleaseFrameBuffer();
    texture->AllocateFrameBuffer(1, 2);
    texture->GetFrameBuffer()[0] = 7;
    texture->ConvertYuyvFrame(source.data());
    EXPECT_EQ(7u, texture->GetFrameBuffer()[0]);
}

TEST_F(YuvFrameTest, EveryPackedPixelMatchesTheTablesWhateverItsSamples)
{
    // 21 pixels a row: whole blocks of eight and a tail of groups, over samples that sweep 0-255.
    const int width = 21, height = 64, pitch = 22;
    texture->AllocateFrameBuffer(width, height);
    std::vector<uint8_t> source(static_cast<size_t>(pitch) * 2 * height);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i * 37 + (i >> 7) * 11);
    texture->ConvertYuyvFrame(source.data(), pitch);
    const uint32_t* frame = texture->GetFrameBuffer();
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width - 1; ++column)
        {
            const uint8_t* group = &source[static_cast<size_t>(row) * pitch * 2 + (column / 2) * 4];
            uint8_t expected[3];
            YuvToRgb(group[(column & 1) * 2], group[1], group[3], expected);
            uint8_t rgb[3];
            FramePixel(frame, (height - 1 - row) * width + column, rgb);
            ASSERT_EQ(expected[0], rgb[0]) << row << "," << column;
            ASSERT_EQ(expected[1], rgb[1]) << row << "," << column;
            ASSERT_EQ(expected[2], rgb[2]) << row << "," << column;
            ASSERT_EQ(255, Alpha((height - 1 - row) * width + column));
        }
}
} // namespace
