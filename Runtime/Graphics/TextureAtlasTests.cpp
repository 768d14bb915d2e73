#include "Runtime/Graphics/Texture2D.h"

#include "Runtime/Graphics/Testing/TextureTestFixtures.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
using TextureTestFixtures::NewTexture2D;

class TextureAtlasTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (Texture2D* texture : m_Textures)
            DestroyObjectNow(texture);
    }
    Texture2D* Make(int width, int height, TextureFormat format, uint32_t flags = 0)
    {
        Texture2D* texture = NewTexture2D();
        m_Textures.push_back(texture);
        if (width > 0)
        {
            EXPECT_TRUE(texture->InitTexture(width, height, format, flags, 1, -1, 0));
        }
        return texture;
    }
    Texture2D* Atlas() { return Make(0, 0, 0); }

    RecordingTextureDevice device;
    std::vector<Texture2D*> m_Textures;
};

bool SameRect(const Rectf& a, const Rectf& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

TEST_F(TextureAtlasTest, FourSquaresFillTheQuartersOfTheAtlas)
{
    std::vector<Texture2D*> textures;
    for (int i = 0; i < 4; ++i)
        textures.push_back(Make(64, 64, kTexFormatRGBA32));
    Texture2D* atlas = Atlas();
    std::vector<Rectf> rects(4);
    ASSERT_TRUE(atlas->PackTextures(2048, 4, textures.data(), rects.data(), 0, false, false));
    EXPECT_EQ(128, atlas->GetDataWidth());
    EXPECT_EQ(128, atlas->GetDataHeight());
    EXPECT_EQ(kTexFormatARGB32, atlas->GetTextureFormat());
    std::vector<std::pair<float, float>> corners;
    for (const Rectf& rect : rects)
    {
        EXPECT_EQ(0.5f, rect.width);
        EXPECT_EQ(0.5f, rect.height);
        corners.push_back({rect.x, rect.y});
    }
    std::sort(corners.begin(), corners.end());
    EXPECT_EQ((std::vector<std::pair<float, float>>{{0.0f, 0.0f}, {0.0f, 0.5f}, {0.5f, 0.0f}, {0.5f, 0.5f}}), corners);
}

TEST_F(TextureAtlasTest, PaddingGrowsTheAtlasTwice)
{
    Texture2D* texture = Make(64, 64, kTexFormatRGBA32);
    Texture2D* atlas = Atlas();
    Rectf rect;
    ASSERT_TRUE(atlas->PackTextures(2048, 1, &texture, &rect, 2, false, false));
    EXPECT_EQ(128, atlas->GetDataWidth());
    EXPECT_EQ(128, atlas->GetDataHeight());
    EXPECT_TRUE(SameRect(Rectf(0.0f, 0.0f, 0.5f, 0.5f), rect));
}

TEST_F(TextureAtlasTest, RepeatedTexturesShareARectangleAndNullsGetNone)
{
    Texture2D* first = Make(32, 32, kTexFormatRGBA32);
    Texture2D* second = Make(16, 16, kTexFormatRGBA32);
    Texture2D* list[] = {first, nullptr, first, second, first};
    Rectf rects[5];
    rects[1] = Rectf(9, 9, 9, 9);
    Texture2D* atlas = Atlas();
    ASSERT_TRUE(atlas->PackTextures(2048, 5, list, rects, 0, true, false));
    EXPECT_TRUE(SameRect(rects[0], rects[2]));
    EXPECT_TRUE(SameRect(rects[0], rects[4]));
    EXPECT_TRUE(SameRect(Rectf(0, 0, 0, 0), rects[1]));
    EXPECT_FALSE(SameRect(rects[0], rects[3]));
    // Applied: the atlas went to the device.
    EXPECT_EQ(1u, device.uploads.size());
}

TEST_F(TextureAtlasTest, PixelsLandInTheirRectangles)
{
    Texture2D* red = Make(32, 32, kTexFormatRGBA32);
    Texture2D* blue = Make(32, 32, kTexFormatRGB24);
    red->SetAllPixels32(0, std::vector<ColorRGBA32>(32 * 32, ColorRGBA32{255, 0, 0, 255}).data(), 32 * 32);
    blue->SetAllPixels32(0, std::vector<ColorRGBA32>(32 * 32, ColorRGBA32{0, 0, 255, 255}).data(), 32 * 32);
    Texture2D* list[] = {red, blue};
    Rectf rects[2];
    Texture2D* atlas = Atlas();
    ASSERT_TRUE(atlas->PackTextures(2048, 2, list, rects, 0, false, false));
    for (int i = 0; i < 2; ++i)
    {
        const int x = static_cast<int>(rects[i].x * atlas->GetDataWidth()) + 16;
        const int y = static_cast<int>(rects[i].y * atlas->GetDataHeight()) + 16;
        const ColorRGBA color = atlas->GetPixel(0, x, y);
        EXPECT_EQ(i == 0 ? 1.0f : 0.0f, color.r) << i;
        EXPECT_EQ(i == 0 ? 0.0f : 1.0f, color.b) << i;
    }
}

TEST_F(TextureAtlasTest, DXT1AndDXT5SourcesGiveAnOpaqueDXT5Atlas)
{
    Texture2D* opaque = Make(8, 8, kTexFormatDXT1);
    Texture2D* translucent = Make(8, 8, kTexFormatDXT5);
    // Solid red DXT1 blocks.
    for (int block = 0; block < 4; ++block)
    {
        uint8_t* p = opaque->GetTexData()->GetData() + block * 8;
        const uint8_t red[8] = {0x00, 0xF8, 0, 0, 0, 0, 0, 0};
        std::copy(red, red + 8, p);
    }
    std::fill(translucent->GetTexData()->GetData(), translucent->GetTexData()->GetData() + 64, 0);
    Texture2D* list[] = {opaque, translucent};
    Rectf rects[2];
    Texture2D* atlas = Atlas();
    ASSERT_TRUE(atlas->PackTextures(2048, 2, list, rects, 0, false, false));
    EXPECT_EQ(kTexFormatDXT5, atlas->GetTextureFormat());
    std::vector<ColorRGBA32> pixels(static_cast<size_t>(atlas->GetDataWidth()) * atlas->GetDataHeight());
    ASSERT_TRUE(atlas->GetPixels32(0, pixels.data(), static_cast<int>(pixels.size())));
    const int x = static_cast<int>(rects[0].x * atlas->GetDataWidth());
    const int y = static_cast<int>(rects[0].y * atlas->GetDataHeight());
    for (int dy = 0; dy < 8; ++dy)
        for (int dx = 0; dx < 8; ++dx)
        {
            const ColorRGBA32& pixel = pixels[static_cast<size_t>(y + dy) * atlas->GetDataWidth() + x + dx];
            ASSERT_EQ(255, pixel.a) << dx << "," << dy;
            ASSERT_EQ(255, pixel.r) << dx << "," << dy;
        }

    // A DXT1 source halved to fit forces a converted atlas.
    Texture2D* large = Make(16, 16, kTexFormatDXT1);
    Texture2D* alone[] = {large};
    Texture2D* converted = Atlas();
    ASSERT_TRUE(converted->PackTextures(8, 1, alone, rects, 0, false, false));
    EXPECT_EQ(kTexFormatARGB32, converted->GetTextureFormat());
}

// Two 16 x 16 DXT1 textures with mips pack side by side into a 32 x 16 DXT1 atlas with mips. Their
// blocks go across level by level while the rectangle stays block-aligned and at least four texels
// wide: levels 0 to 2 (16, 8 and 4 texels), for the one at the origin and the one at x 16 (8 and 4 at
// levels 1 and 2) alike; below 4 texels the copy stops and the atlas keeps its cleared bytes.
TEST_F(TextureAtlasTest, CompressedSourcesBringTheirMipLevelsWhileTheyStayBlockAligned)
{
    Texture2D* sources[2] = {Make(16, 16, kTexFormatDXT1, kTexCreateMipMaps), Make(16, 16, kTexFormatDXT1, kTexCreateMipMaps)};
    for (int i = 0; i < 2; ++i)
    {
        SharedTextureData* data = sources[i]->GetTexData();
        ASSERT_NE(nullptr, data);
        ASSERT_EQ(5, data->GetMipCount());
        // Level L of source i: every byte 0x10 (i + 1) + L, so that each block names its source and level.
        for (int level = 0; level < 5; ++level)
        {
            const int side = std::max(4, 16 >> level);
            std::fill(data->GetLevelBytes(0, level), data->GetLevelBytes(0, level) + side * side / 2,
                      static_cast<uint8_t>(0x10 * (i + 1) + level));
        }
    }
    Rectf rects[2];
    Texture2D* atlas = Atlas();
    ASSERT_TRUE(atlas->PackTextures(2048, 2, sources, rects, 0, false, false));
    ASSERT_EQ(kTexFormatDXT1, atlas->GetTextureFormat());
    ASSERT_EQ(32, atlas->GetDataWidth());
    ASSERT_EQ(16, atlas->GetDataHeight());
    SharedTextureData* packed = atlas->GetTexData();
    ASSERT_NE(nullptr, packed);
    ASSERT_GE(packed->GetMipCount(), 4);
    for (int i = 0; i < 2; ++i)
    {
        const int x = static_cast<int>(rects[i].x * 32.0f);
        ASSERT_EQ(0.0f, rects[i].y);
        for (int level = 0; level < 4; ++level)
        {
            SCOPED_TRACE(testing::Message() << "source " << i << " at x " << x << ", level " << level);
            const int atlasBlocksWide = std::max(4, 32 >> level) / 4;
            const int sourceBlocks = std::max(4, 16 >> level) / 4;
            const uint8_t expected = level <= 2 ? static_cast<uint8_t>(0x10 * (i + 1) + level) : 0;
            const uint8_t* bytes = packed->GetLevelBytes(0, level);
            if (level <= 2)
            {
                for (int by = 0; by < sourceBlocks; ++by)
                    for (int bx = 0; bx < sourceBlocks; ++bx)
                    {
                        const uint8_t* block = bytes + (static_cast<size_t>(by) * atlasBlocksWide + (x >> level) / 4 + bx) * 8;
                        for (int b = 0; b < 8; ++b)
                            ASSERT_EQ(expected, block[b]) << "block " << bx << "," << by;
                    }
            }
            else
            {
                for (int b = 0; b < 8 * atlasBlocksWide; ++b)
                    ASSERT_EQ(0, bytes[b]) << "byte " << b;
            }
        }
    }
}

TEST_F(TextureAtlasTest, TexturesTooLargeTogetherShrinkUntilTheyFit)
{
    std::vector<Texture2D*> textures;
    for (int i = 0; i < 5; ++i)
        textures.push_back(Make(2048, 2048, kTexFormatAlpha8));
    Texture2D* atlas = Atlas();
    std::vector<Rectf> rects(5);
    ASSERT_TRUE(atlas->PackTextures(2048, 5, textures.data(), rects.data(), 0, false, false));
    EXPECT_EQ(2048, atlas->GetDataWidth());
    EXPECT_EQ(2048, atlas->GetDataHeight());
    // Five equal squares in a 2048 square need three to a row, so sides of at most 682: the
    // rounds give 1536, 1152, 864 (two to a row: only four fit) and 648.
    for (const Rectf& rect : rects)
    {
        EXPECT_EQ(648.0f / 2048.0f, rect.width);
        EXPECT_LE(rect.x + rect.width, 1.0f);
        EXPECT_LE(rect.y + rect.height, 1.0f);
    }
}

TEST_F(TextureAtlasTest, TinyMaximaAreRaisedToEight)
{
    Texture2D* texture = Make(8, 8, kTexFormatRGBA32);
    Texture2D* atlas = Atlas();
    Rectf rect;
    ASSERT_TRUE(PackTextureAtlas(*atlas, 4, 1, &texture, &rect, 0, false));
    EXPECT_EQ(8, atlas->GetDataWidth());
    EXPECT_TRUE(SameRect(Rectf(0, 0, 1, 1), rect));
}
}

namespace
{
TEST_F(TextureAtlasTest, ASideThatReachesTheMaximumIsNotDoubledPastIt)
{
    // With padding 1 a 96-wide texture never fits a 96-wide atlas; the height must stop at the
    // maximum (96, not a power of two) and the textures shrink instead of the atlas growing on.
    std::vector<Texture2D*> textures;
    for (int i = 0; i < 3; ++i)
        textures.push_back(Make(96, 20, kTexFormatRGBA32));
    Texture2D* atlas = Atlas();
    std::vector<Rectf> rects(3);
    ASSERT_TRUE(atlas->PackTextures(96, 3, textures.data(), rects.data(), 1, false, false));
    EXPECT_LE(atlas->GetDataWidth(), 96);
    EXPECT_LE(atlas->GetDataHeight(), 96);
    for (const Rectf& rect : rects)
        EXPECT_EQ(72.0f / static_cast<float>(atlas->GetDataWidth()), rect.width);
}
// The finish of packing rebuilds the mips of uncompressed formats only, and uploads either way.
TEST_F(TextureAtlasTest, FinishingRebuildsMipsUnlessCompressedAndAlwaysUploads)
{
    struct Case
    {
        const char* name;
        TextureFormat format;
        bool rebuilds;
    };
    const Case cases[] = {{"RGBA32", kTexFormatRGBA32, true}, {"DXT1", kTexFormatDXT1, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Texture2D* texture = Make(8, 8, c.format, kTexCreateMipMaps);
        SharedTextureData* data = texture->GetTexData();
        ASSERT_NE(data, nullptr);
        ASSERT_GT(data->GetMipCount(), 1);
        uint8_t* bytes = static_cast<uint8_t*>(data->GetData());
        const size_t levelZero = c.format == kTexFormatRGBA32 ? 8 * 8 * 4 : 32;
        std::fill(bytes, bytes + levelZero, uint8_t(0x10));
        const size_t imageBytes = static_cast<size_t>(data->GetImageSize());
        std::fill(bytes + levelZero, bytes + imageBytes, uint8_t(0xAB));
        LogCapture log;
        const size_t uploadsBefore = device.uploads.size();
        texture->RebuildMipsAndUpload(false);
        // The smallest level is the average of a uniform top level when rebuilt, untouched otherwise.
        ASSERT_NE(texture->GetTexData(), nullptr);
        EXPECT_EQ(static_cast<const uint8_t*>(texture->GetTexData()->GetData())[imageBytes - 1], c.rebuilds ? 0x10 : 0xAB);
        // A compressed texture is not even asked, so the rebuild's refusal is never logged.
        EXPECT_TRUE(log.Entries().empty());
        EXPECT_EQ(device.uploads.size(), uploadsBefore + 1);
        EXPECT_TRUE(texture->IsReadable());
        texture->RebuildMipsAndUpload(true);
        EXPECT_EQ(device.uploads.size(), uploadsBefore + 2);
        EXPECT_FALSE(texture->IsReadable());
        EXPECT_FALSE(texture->IsDeviceCopyOnly());
    }
}
}
