#include "Runtime/Graphics/Texture2D.h"

#include "Runtime/Graphics/Testing/TextureTestFixtures.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/LogMessageOnce.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
using TextureTestFixtures::NewTexture2D;

class Texture2DPixelsTest : public testing::Test
{
protected:
    void SetUp() override { CreateLogMessageOnceSet(); }
    void TearDown() override
    {
        for (Texture2D* texture : m_Textures)
            DestroyObjectNow(texture);
        DestroyLogMessageOnceSet();
    }
    Texture2D* Make(int width, int height, TextureFormat format, uint32_t flags = 0)
    {
        Texture2D* texture = NewTexture2D();
        m_Textures.push_back(texture);
        EXPECT_TRUE(texture->InitTexture(width, height, format, flags, 1, -1, 0));
        return texture;
    }

    RecordingTextureDevice device;
    std::vector<Texture2D*> m_Textures;
};

bool IsWhite(const ColorRGBA& color)
{
    return color.r == 1.0f && color.g == 1.0f && color.b == 1.0f && color.a == 1.0f;
}

TEST_F(Texture2DPixelsTest, TheNotReadableErrorIsLoggedOncePerTexture)
{
    Texture2D* texture = Make(16, 16, kTexFormatRGBA32);
    texture->SetName("bricks");
    texture->SetIsReadable(false);
    texture->UploadTexture();
    ASSERT_EQ(nullptr, texture->GetTexData());
    LogCapture log;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(IsWhite(texture->GetPixel(0, 1, 1)));
    EXPECT_TRUE(IsWhite(texture->GetPixelBilinear(0, 0.5f, 0.5f)));
    EXPECT_EQ(1, log.Count("Texture 'bricks' is not readable, the texture memory can not be accessed from scripts. You can make the "
                           "texture readable in the Texture Import Settings."));
    EXPECT_EQ(1u, log.Entries().size());

    Texture2D* degenerate = Make(0, 8, kTexFormatRGBA32);
    degenerate->SetName("flat");
    EXPECT_FALSE(degenerate->CheckReadable());
    EXPECT_EQ(1, log.Count("Texture 'flat' is degenerate (dimensions 0x8)"));
}

TEST_F(Texture2DPixelsTest, SinglePixelsRoundTripAndUndefinedImagesAreReported)
{
    Texture2D* texture = Make(4, 4, kTexFormatRGBA32);
    texture->SetPixel(0, 2, 1, ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f));
    const ColorRGBA read = texture->GetPixel(0, 2, 1);
    EXPECT_EQ(1.0f, read.r);
    EXPECT_EQ(0.0f, read.g);
    // Repeat wrapping: x = 6 is x = 2.
    EXPECT_EQ(1.0f, texture->GetPixel(0, 6, 1).r);

    LogCapture log;
    texture->SetPixel(1, 0, 0, ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_TRUE(IsWhite(texture->GetPixel(1, 0, 0)));
    EXPECT_TRUE(IsWhite(texture->GetPixelBilinear(-1, 0.0f, 0.0f)));
    EXPECT_EQ(1, log.Count("SetPixel called on an undefined image (valid values are 0 - 0"));
    EXPECT_EQ(1, log.Count("GetPixel called on an undefined image (valid values are 0 - 0"));
    EXPECT_EQ(1, log.Count("GetPixelBilinear called on an undefined image (valid values are 0 - 0"));

    Texture2D* compressed = Make(8, 8, kTexFormatDXT1);
    compressed->SetPixel(0, 0, 0, ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(1, log.Count("Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats"));
}

TEST_F(Texture2DPixelsTest, BlocksCheckTheirLevelAndSize)
{
    Texture2D* texture = Make(8, 8, kTexFormatRGBA32, kTexCreateMipMaps);
    ASSERT_EQ(4, texture->GetMipmapCount());
    std::vector<ColorRGBA> colors(4, ColorRGBA(0.0f, 1.0f, 0.0f, 1.0f));
    LogCapture log;
    texture->SetPixels(0, 0, 0, 2, colors.data(), 4, 0, 0);
    EXPECT_TRUE(log.Entries().empty());
    texture->SetPixels(0, 0, 2, 2, colors.data(), 4, 4, 0);
    EXPECT_EQ(1, log.Count("Invalid mip level"));
    texture->SetPixels(0, 0, 2, 2, colors.data(), 4, 0, 3);
    EXPECT_EQ(1, log.Count("SetPixels called on an undefined image (valid values are 0 - 0"));

    texture->SetPixels(1, 1, 2, 2, colors.data(), 4, 1, 0);
    std::vector<ColorRGBA> read(4);
    ASSERT_TRUE(texture->GetPixels(1, 1, 2, 2, 1, read.data(), 0));
    for (const ColorRGBA& color : read)
        EXPECT_EQ(1.0f, color.g);
    EXPECT_TRUE(texture->GetPixels(0, 0, 0, 0, 9, read.data(), 0));
    EXPECT_FALSE(texture->GetPixels(0, 0, 1, 1, 9, read.data(), 0));
    EXPECT_FALSE(texture->GetPixels(0, 0, 1, 1, 0, read.data(), 1));
    EXPECT_EQ(1, log.Count("GetPixels called on an undefined image (valid values are 0 - 0"));
    std::vector<ColorRGBA32> bytes(4);
    ASSERT_TRUE(texture->GetPixels32Block(1, 1, 2, 2, 1, bytes.data(), 0));
    EXPECT_EQ(255, bytes[3].g);
}

TEST_F(Texture2DPixelsTest, WholeLevelsAsBytesNeedRoomForTheirBlocks)
{
    Texture2D* dxt = Make(8, 8, kTexFormatDXT1, kTexCreateMipMaps);
    std::vector<ColorRGBA32> colors(16);
    LogCapture log;
    // Level 2 is 2 x 2, but decoding writes a whole 4 x 4 block.
    EXPECT_FALSE(dxt->GetPixels32(2, colors.data(), 4));
    EXPECT_EQ(1, log.Count("GetPixels32 failed: insufficent pixel buffer size (4), must be at least 4 x 4"));
    EXPECT_TRUE(dxt->GetPixels32(2, colors.data(), 16));

    Texture2D* plain = Make(3, 2, kTexFormatRGB24);
    std::vector<ColorRGBA32> six(6, ColorRGBA32{9, 9, 9, 9});
    EXPECT_FALSE(plain->GetPixels32(0, six.data(), 5));
    EXPECT_EQ(1, log.Count("GetPixels32 failed: insufficent pixel buffer size (5), must be at least 3 x 2"));
    plain->SetAllPixels32(0, std::vector<ColorRGBA32>(6, ColorRGBA32{10, 20, 30, 40}).data(), 6);
    ASSERT_TRUE(plain->GetPixels32(0, six.data(), 6));
    for (const ColorRGBA32& color : six)
    {
        EXPECT_EQ(10, color.r);
        EXPECT_EQ(30, color.b);
        EXPECT_EQ(255, color.a);
    }
    const ColorRGBA32 patch[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    EXPECT_FALSE(plain->SetBlockOfPixels32(2, 0, 2, 1, 0, patch));
    EXPECT_TRUE(plain->SetBlockOfPixels32(1, 1, 2, 1, 0, patch));
    ASSERT_TRUE(plain->GetPixels32(0, six.data(), 6));
    EXPECT_EQ(5, six[5].r);
    EXPECT_EQ(10, six[3].r);

    // A side that is not a whole number of blocks is decoded through a block-sized image and
    // then cut to the level: 6 x 5 DXT1 is 2 x 2 solid blocks, red, blue, white and black.
    Texture2D* uneven = Make(6, 5, kTexFormatDXT1);
    const uint8_t solid[4][2] = {{0x00, 0xF8}, {0x1F, 0x00}, {0xFF, 0xFF}, {0x00, 0x00}};
    uint8_t* blocks = uneven->GetTexData()->GetData();
    for (int block = 0; block < 4; ++block)
    {
        std::fill(blocks + block * 8, blocks + block * 8 + 8, 0);
        blocks[block * 8] = solid[block][0];
        blocks[block * 8 + 1] = solid[block][1];
    }
    const ColorRGBA32 expected[4] = {{255, 0, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}};
    std::vector<ColorRGBA32> thirty(30, ColorRGBA32{9, 9, 9, 9});
    ASSERT_TRUE(uneven->GetPixels32(0, thirty.data(), 30));
    for (int y = 0; y < 5; ++y)
    {
        for (int x = 0; x < 6; ++x)
        {
            const ColorRGBA32& want = expected[(y / 4) * 2 + x / 4];
            const ColorRGBA32& got = thirty[y * 6 + x];
            EXPECT_TRUE(got.r == want.r && got.g == want.g && got.b == want.b && got.a == want.a) << x << ", " << y;
        }
    }
    EXPECT_FALSE(uneven->GetPixels32(0, thirty.data(), 29));
}

TEST_F(Texture2DPixelsTest, ReadPixelsClipsToTheTexture)
{
    struct Case
    {
        int sourceX, sourceY, width, height, destinationX, destinationY;
        int readX, readY, readWidth, readHeight;
    };
    const Case cases[] = {
        {0, 0, 300, 200, 100, 50, 0, 0, 156, 200},
        {-10, 0, 50, 10, 0, 0, 0, 0, 40, 10},
        {5, -4, 20, 10, 200, 250, 5, 0, 20, 6},
    };
    for (const Case& c : cases)
    {
        Texture2D* texture = Make(256, 256, kTexFormatRGBA32);
        device.readbacks.clear();
        texture->ReadPixels(0, c.sourceX, c.sourceY, c.width, c.height, c.destinationX, c.destinationY, false, false);
        ASSERT_EQ(1u, device.readbacks.size()) << c.width;
        const RecordingTextureDevice::Readback& read = device.readbacks[0];
        EXPECT_EQ(c.readX, read.left);
        EXPECT_EQ(c.readY, read.bottom);
        EXPECT_EQ(c.readWidth, read.width);
        EXPECT_EQ(c.readHeight, read.height);
        EXPECT_EQ(c.destinationX, read.destinationX);
        EXPECT_EQ(c.destinationY, read.destinationY);
    }
    // A source origin that clips the width below zero reads nothing.
    Texture2D* texture = Make(64, 64, kTexFormatRGBA32);
    device.readbacks.clear();
    texture->ReadPixels(0, -100, 0, 50, 10, 0, 0, false, false);
    EXPECT_TRUE(device.readbacks.empty());
}

TEST_F(Texture2DPixelsTest, ReadPixelsRefusesWhatItCannotReadInto)
{
    struct Case
    {
        TextureFormat format;
        int rendererType;
        int destinationX, width, imageIndex;
        const char* message;
    };
    const Case cases[] = {
        {kTexFormatDXT1, 17, 0, 4, 0, "Unsupported texture format for ReadPixels - needs to be RGBA32, ARGB32, RGB24, RGBAFloat or RGBAHalf"},
        {kTexFormatAlpha8, 17, 0, 4, 0, "Unsupported texture format for ReadPixels - needs to be RGBA32, ARGB32, RGB24, RGBAFloat or RGBAHalf"},
        {kTexFormatAlpha8, 11, 0, 4, 0, nullptr},
        {kTexFormatRGBA32, 17, 8, 4, 0, "Trying to read pixels out of bounds"},
        {kTexFormatRGBA32, 17, 0, -1, 0, "Negative read pixels rectangle width|height"},
        {kTexFormatRGBA32, 17, 0, 4, 2, "ReadPixels called on undefined image 2 (valid values are 0 - 0"},
    };
    for (const Case& c : cases)
    {
        Texture2D* texture = Make(8, 8, c.format);
        device.rendererType = c.rendererType;
        device.readbacks.clear();
        LogCapture log;
        texture->ReadPixels(c.imageIndex, 0, 0, c.width, 4, c.destinationX, 0, false, false);
        if (c.message != nullptr)
        {
            EXPECT_EQ(1, log.Count(c.message)) << c.format << " " << c.rendererType;
            EXPECT_TRUE(device.readbacks.empty());
        }
        else
        {
            EXPECT_TRUE(log.Entries().empty());
            EXPECT_EQ(1u, device.readbacks.size());
        }
    }
}

TEST_F(Texture2DPixelsTest, ReadingTheBackBufferOutsideAFrameIsReportedButDone)
{
    Texture2D* texture = Make(8, 8, kTexFormatRGBA32);
    device.insideFrame = false;
    device.backBufferBound = true;
    LogCapture log;
    texture->ReadPixels(0, 0, 0, 8, 2, 0, 0, true, false);
    EXPECT_EQ(1, log.Count("ReadPixels was called to read pixels from system frame buffer, while not inside drawing frame."));
    ASSERT_EQ(1u, device.readbacks.size());
    // Flipped: source row 1 lands in row 0.
    ImageView view;
    ASSERT_TRUE(texture->GetImageReference(view, 0, 0));
    EXPECT_EQ(1, view.GetRowPtr(0)[1]);
    EXPECT_EQ(0, view.GetRowPtr(1)[1]);
    EXPECT_EQ(77, view.GetRowPtr(0)[2]);
}

TEST_F(Texture2DPixelsTest, ResizeRefusesUnreadableTexturesBeforeCompressedFormats)
{
    Texture2D* texture = Make(8, 8, kTexFormatRGBA32);
    LogCapture log;
    EXPECT_FALSE(texture->Resize(4, 4, kTexFormatDXT1, false));
    EXPECT_EQ(1, log.Count("Can't resize to a compressed texture format"));
    texture->SetIsReadable(false);
    EXPECT_FALSE(texture->Resize(4, 4, kTexFormatDXT1, false));
    EXPECT_EQ(1, log.Count("Texture is not readable."));
    texture->SetIsReadable(true);
    EXPECT_TRUE(texture->Resize(16, 4, kTexFormatRGB24, true));
    EXPECT_EQ(16, texture->GetDataWidth());
    EXPECT_EQ(kTexFormatRGB24, texture->GetTextureFormat());
    EXPECT_EQ(5, texture->GetMipmapCount());
    EXPECT_EQ(0xCD, texture->GetTexData()->GetData()[0]);
}

TEST_F(Texture2DPixelsTest, CompressPicksTheBlockFormatByAlpha)
{
    struct Case
    {
        TextureFormat format;
        uint32_t flags;
        TextureFormat expected;
        int expectedMips;
    };
    const Case cases[] = {{kTexFormatRGBA32, kTexCreateMipMaps, kTexFormatDXT5, 4},
                          {kTexFormatRGB24, 0, kTexFormatDXT1, 1},
                          {kTexFormatDXT5, 0, kTexFormatDXT5, 1}};
    for (const Case& c : cases)
    {
        Texture2D* texture = Make(8, 8, c.format, c.flags);
        device.uploads.clear();
        texture->Compress(false);
        EXPECT_EQ(c.expected, texture->GetTextureFormat()) << c.format;
        EXPECT_EQ(c.expectedMips, texture->GetMipmapCount()) << c.format;
        EXPECT_EQ(c.format == kTexFormatDXT5 ? 0u : 1u, device.uploads.size()) << c.format;
    }
    // Compressed from opaque red pixels: the DXT1 blocks decode to red.
    Texture2D* red = Make(4, 4, kTexFormatRGB24);
    red->SetAllPixels32(0, std::vector<ColorRGBA32>(16, ColorRGBA32{255, 0, 0, 255}).data(), 16);
    red->Compress(true);
    std::vector<ColorRGBA32> decoded(16);
    ASSERT_TRUE(red->GetPixels32(0, decoded.data(), 16));
    EXPECT_EQ(255, decoded[5].r);
    EXPECT_EQ(0, decoded[5].g);
}
}
