#include "Runtime/Graphics/Texture2D.h"

#include "Runtime/Graphics/Testing/TextureTestFixtures.h"
#include "Runtime/Math/Color.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{
using TextureTestFixtures::NewTexture2D;

std::array<uint8_t, 4> Pixel(const uint8_t* image, int rowPixels, int x, int y)
{
    const uint8_t* p = image + (static_cast<size_t>(y) * rowPixels + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Each test gets its own device with the preset it names, its textures destroyed at the end and the
// master limit back at 0.
class Texture2DTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (Texture2D* texture : m_Textures)
            DestroyObjectNow(texture);
        Texture::SetMasterTextureLimit(0, false);
    }

    Texture2D* Make()
    {
        Texture2D* texture = NewTexture2D();
        m_Textures.push_back(texture);
        return texture;
    }
    // A readable RGBA32 texture whose pixel (x, y) is (x, y, 7, 255).
    Texture2D* MakeGradient(int width, int height, uint32_t flags = 0)
    {
        Texture2D* texture = Make();
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, flags, 1, -1, 0));
        ImageView view;
        EXPECT_TRUE(texture->GetImageReference(view, 0, 0));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                uint8_t* p = view.GetRowPtr(y) + x * 4;
                p[0] = static_cast<uint8_t>(x);
                p[1] = static_cast<uint8_t>(y);
                p[2] = 7;
                p[3] = 255;
            }
        return texture;
    }

    std::vector<Texture2D*> m_Textures;
};

TEST_F(Texture2DTest, SidesOutsideTheRangeAreRefusedWithTheirMessage)
{
    RecordingTextureDevice device;
    struct Case
    {
        int width, height;
        bool expected;
    };
    const Case cases[] = {{16384, 1, true}, {1, 16384, true}, {0, 0, true}, {16385, 1, false},
                          {1, 16385, false}, {-1, 4, false},  {4, -1, false}};
    for (const Case& c : cases)
    {
        Texture2D* texture = Make();
        LogCapture log;
        EXPECT_EQ(c.expected, texture->InitTexture(c.width, c.height, kTexFormatAlpha8, 0, 1, -1, 0)) << c.width << "x" << c.height;
        EXPECT_EQ(c.expected ? 0 : 1, log.Count("Texture has out of range width / height")) << c.width << "x" << c.height;
        EXPECT_EQ(c.expected, texture->GetTexData() != nullptr);
    }
}

TEST_F(Texture2DTest, FormatsAreCheckedBeforeStorageIsMade)
{
    TextureCapsPreset preset;
    preset.allFormats = false;
    RecordingTextureDevice device(preset);
    GetTextureDeviceCaps().supportsTextureFormat[kTexFormatRGBAHalf] = 1;
    struct Case
    {
        TextureFormat format;
        bool expected;
        const char* message;
    };
    const Case cases[] = {
        {0, false, "TextureFormat is invalid!"},
        {38, false, "TextureFormat is invalid!"},
        {62, false, "TextureFormat is invalid!"},
        {kTexFormatRGBAFloat, false, "TextureFormat 20 is not supported on this platform"},
        {kTexFormatRHalf, false, "TextureFormat 15 is not supported on this platform"},
        {kTexFormatTwoBytesUnnamed, false, "TextureFormat 21 is not supported on this platform"},
        {kTexFormatRGBAHalf, true, nullptr},
        {kTexFormatARGBFloat, true, nullptr},
        {kTexFormatDXT5, true, nullptr},
    };
    for (const Case& c : cases)
    {
        Texture2D* texture = Make();
        LogCapture log;
        EXPECT_EQ(c.expected, texture->InitTexture(8, 8, c.format, 0, 1, -1, 0)) << c.format;
        if (c.message != nullptr)
            EXPECT_EQ(1, log.Count(c.message)) << c.format;
        else
            EXPECT_TRUE(log.Entries().empty()) << c.format;
    }
}

TEST_F(Texture2DTest, ImagesWhoseBytesOverflowThirtyTwoBitsAreRefusedSilently)
{
    RecordingTextureDevice device;
    struct Case
    {
        int width, height;
        TextureFormat format;
        uint32_t flags;
        int imageCount;
    };
    // 16384 x 16384 x 16 bytes is 4 GiB: its 32-bit sum would be 0.
    const Case cases[] = {{16384, 16384, kTexFormatRGBAFloat, 0, 1},
                          {16384, 16384, kTexFormatRGBAHalf, kTexCreateMipMaps, 1},
                          {8192, 8192, kTexFormatRGBA32, 0, 9},
                          {16, 16, kTexFormatRGBA32, 0, -1}};
    for (const Case& c : cases)
    {
        Texture2D* texture = Make();
        LogCapture log;
        EXPECT_FALSE(texture->InitTexture(c.width, c.height, c.format, c.flags, c.imageCount, -1, 0)) << c.format;
        EXPECT_TRUE(log.Entries().empty());
        EXPECT_EQ(nullptr, texture->GetTexData());
    }
}

TEST_F(Texture2DTest, StorageTakesTheDeviceSizeAndClampsTheMipCount)
{
    TextureCapsPreset preset;
    preset.npotSupport = 0;
    RecordingTextureDevice device(preset);
    struct Case
    {
        int width, height;
        uint32_t flags;
        int mipCount;
        int glWidth, glHeight, expectedMips;
        size_t expectedBytes;
    };
    const Case cases[] = {
        {100, 60, 0, -1, 128, 64, 1, 100 * 60 * 4 + 4},
        // A mip count above the chain of the device size becomes 1.
        {256, 128, kTexCreateMipMaps, 12, 256, 128, 1, 174764 + 4},
        {256, 128, kTexCreateMipMaps, -1, 256, 128, 9, 174764 + 4},
        {256, 128, kTexCreateMipMaps, 3, 256, 128, 3, 174764 + 4},
        // No pixels, but the one-pixel margin.
        {0, 0, 0, -1, 0, 0, 1, 4},
    };
    for (const Case& c : cases)
    {
        Texture2D* texture = Make();
        ASSERT_TRUE(texture->InitTexture(c.width, c.height, kTexFormatRGBA32, c.flags, 1, c.mipCount, 0));
        EXPECT_EQ(c.glWidth, texture->GetGLWidth()) << c.width;
        EXPECT_EQ(c.glHeight, texture->GetGLHeight()) << c.width;
        EXPECT_EQ(c.expectedMips, texture->GetMipmapCount()) << c.width << " mips " << c.mipCount;
        EXPECT_EQ(c.expectedBytes, texture->GetTexData()->GetDataSize()) << c.width;
        EXPECT_EQ(kTexDim2D, texture->GetDimension());
    }
}

TEST_F(Texture2DTest, DeviceSizesFollowTheNonPowerOfTwoLevel)
{
    struct Case
    {
        int npot;
        bool compressedNeedPowerOfTwo;
        int size;
        bool hasMips;
        TextureFormat format;
        int expected;
    };
    const Case cases[] = {
        {0, false, 100, false, kTexFormatRGBA32, 128}, {1, false, 100, false, kTexFormatRGBA32, 100},
        {1, false, 100, true, kTexFormatRGBA32, 128},  {2, false, 100, true, kTexFormatRGBA32, 100},
        {2, false, 10, false, kTexFormatDXT1, 12},     {1, true, 100, false, kTexFormatDXT1, 128},
        {2, true, 100, false, kTexFormatDXT1, 100},    {0, false, 0, false, kTexFormatRGBA32, 0},
        {0, false, 64, true, kTexFormatRGBA32, 64},    {1, true, 100, false, kTexFormatRGBA32, 100},
    };
    for (const Case& c : cases)
    {
        TextureCapsPreset preset;
        preset.npotSupport = c.npot;
        preset.compressedTexturesRequirePowerOfTwo = c.compressedNeedPowerOfTwo;
        RecordingTextureDevice device(preset);
        EXPECT_EQ(c.expected, GetGLTextureSize(c.size, c.hasMips, c.format))
            << "npot " << c.npot << " size " << c.size << " format " << c.format;
    }
}

TEST_F(Texture2DTest, WithoutNonPowerOfTwoSupportTheMainTextureIsResampledAndTheSecondPadded)
{
    TextureCapsPreset preset;
    preset.npotSupport = 0;
    RecordingTextureDevice device(preset);
    Texture2D* texture = MakeGradient(100, 60);
    texture->UploadTexture();

    ASSERT_EQ(2u, device.uploads.size());
    const RecordedUpload& main = device.uploads[0];
    const RecordedUpload& second = device.uploads[1];
    EXPECT_EQ(texture->GetMainTextureID(), main.textureID);
    EXPECT_EQ(texture->GetSecondTextureID(), second.textureID);
    for (const RecordedUpload* upload : {&main, &second})
    {
        EXPECT_EQ(128, upload->width);
        EXPECT_EQ(64, upload->height);
        EXPECT_EQ(kTexFormatRGBA32, upload->format);
        EXPECT_EQ(1, upload->mipCount);
        EXPECT_EQ(128u * 64u * 4u, upload->dataSize);
    }
    EXPECT_EQ(0x11u, main.uploadFlags);
    EXPECT_EQ(0x01u, second.uploadFlags);
    // Resampled: the middle of the main image holds the middle of the pixels (about 64 x 100 / 128
    // and 32 x 60 / 64), where the padded image holds (64, 32).
    const std::array<uint8_t, 4> middle = Pixel(main.bytes.data(), 128, 64, 32);
    EXPECT_GE(middle[0], 48);
    EXPECT_LE(middle[0], 51);
    EXPECT_GE(middle[1], 28);
    EXPECT_LE(middle[1], 31);
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 7, 255}), Pixel(main.bytes.data(), 128, 0, 0));
    // Padded: the pixels at the top left, the last column and row repeated.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x)
            ASSERT_EQ((std::array<uint8_t, 4>{uint8_t(std::min(x, 99)), uint8_t(std::min(y, 59)), 7, 255}),
                      Pixel(second.bytes.data(), 128, x, y))
                << x << "," << y;

    EXPECT_TRUE(texture->IsSecondTextureInUse());
    EXPECT_EQ(texture->GetSecondTextureID(), texture->GetTextureID());
    EXPECT_EQ(1.0f / 100.0f, texture->GetTexelSize().x);
    EXPECT_EQ(1.0f / 60.0f, texture->GetTexelSize().y);
    EXPECT_EQ(texture, Texture::FindTextureByID(texture->GetMainTextureID()));
    EXPECT_EQ(texture, Texture::FindTextureByID(texture->GetSecondTextureID()));
    // Both images went back to the device, and the texture's own pixels stay.
    EXPECT_EQ(2, device.releasedRecords);
    ASSERT_NE(nullptr, texture->GetTexData());
    EXPECT_EQ(1, texture->GetTexData()->GetRefCount());
}

TEST_F(Texture2DTest, RestrictedSupportPadsOnlyMipMappedTextures)
{
    TextureCapsPreset preset;
    preset.npotSupport = 1;
    RecordingTextureDevice device(preset);
    Texture2D* plain = MakeGradient(100, 60);
    plain->UploadTexture();
    ASSERT_EQ(1u, device.uploads.size());
    EXPECT_EQ(100, device.uploads[0].width);
    EXPECT_EQ(60, device.uploads[0].height);
    EXPECT_FALSE(plain->IsSecondTextureInUse());
    // Shared, not copied: the device reads the texture's own bytes.
    EXPECT_EQ(plain->GetTexData()->GetData(), device.uploads[0].data);

    device.uploads.clear();
    Texture2D* mipmapped = MakeGradient(100, 60, kTexCreateMipMaps);
    mipmapped->UploadTexture();
    ASSERT_EQ(2u, device.uploads.size());
    EXPECT_EQ(128, device.uploads[0].width);
    EXPECT_EQ(64, device.uploads[0].height);
    EXPECT_EQ(8, device.uploads[0].mipCount);
    EXPECT_TRUE(mipmapped->IsSecondTextureInUse());
}

TEST_F(Texture2DTest, TheLightmapUsageMakesOnePaddedUpload)
{
    TextureCapsPreset preset;
    preset.npotSupport = 0;
    RecordingTextureDevice device(preset);
    Texture2D* texture = MakeGradient(100, 60);
    texture->SetLightmapFormat(kTexUsageLightmapPadded);
    texture->UploadTexture();
    ASSERT_EQ(1u, device.uploads.size());
    const RecordedUpload& upload = device.uploads[0];
    EXPECT_EQ(texture->GetMainTextureID(), upload.textureID);
    EXPECT_EQ(128, upload.width);
    EXPECT_EQ(kTexUsageLightmapPadded, upload.usage);
    EXPECT_EQ((std::array<uint8_t, 4>{99, 59, 7, 255}), Pixel(upload.bytes.data(), 128, 127, 63));
    EXPECT_FALSE(texture->IsSecondTextureInUse());
    EXPECT_EQ(1.0f / 128.0f, texture->GetTexelSize().x);
    EXPECT_EQ(1.0f / 64.0f, texture->GetTexelSize().y);
}

TEST_F(Texture2DTest, CompressedTexturesThatNeedPowerOfTwoAreDecodedForTheMainTexture)
{
    TextureCapsPreset preset;
    preset.npotSupport = 1;
    preset.compressedTexturesRequirePowerOfTwo = true;
    RecordingTextureDevice device(preset);
    Texture2D* texture = Make();
    ASSERT_TRUE(texture->InitTexture(100, 60, kTexFormatDXT1, 0, 1, -1, 0));
    // Every block solid red (RGB565 0xF800, indices 0).
    uint8_t* blocks = texture->GetTexData()->GetData();
    for (int block = 0; block < 25 * 15; ++block)
    {
        const uint8_t red[8] = {0x00, 0xF8, 0, 0, 0, 0, 0, 0};
        std::copy(red, red + 8, blocks + block * 8);
    }
    texture->UploadTexture();
    ASSERT_EQ(2u, device.uploads.size());
    EXPECT_EQ(128, device.uploads[0].width);
    EXPECT_EQ(64, device.uploads[0].height);
    EXPECT_EQ(kTexFormatRGBA32, device.uploads[0].format);
    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 0, 255}), Pixel(device.uploads[0].bytes.data(), 128, 64, 32));
    EXPECT_EQ(kTexFormatDXT1, device.uploads[1].format);
    EXPECT_EQ(128, device.uploads[1].width);
    // The padded DXT1 image: 32 x 16 blocks, the first 25 of each of the first 15 rows copied.
    ASSERT_EQ(32u * 16u * 8u, device.uploads[1].dataSize);
    EXPECT_EQ(0xF8, device.uploads[1].bytes[24 * 8 + 1]);
    EXPECT_EQ(0x00, device.uploads[1].bytes[25 * 8 + 1]);
    EXPECT_EQ(0x00, device.uploads[1].bytes[15 * 32 * 8 + 1]);
}

TEST_F(Texture2DTest, TheMasterLimitSkipsTopLevelsButKeepsEightTexelsASide)
{
    RecordingTextureDevice device;
    device.keepBytes = false;
    struct Case
    {
        int side, expectedSide, expectedSkipped;
    };
    const Case cases[] = {{1024, 256, 2}, {32, 8, 2}, {16, 8, 1}, {8, 8, 0}};
    Texture::SetMasterTextureLimit(2, false);
    for (const Case& c : cases)
    {
        device.uploads.clear();
        Texture2D* texture = Make();
        ASSERT_TRUE(texture->InitTexture(c.side, c.side, kTexFormatAlpha8, kTexCreateMipMaps, 1, -1, 0));
        texture->UploadTexture();
        ASSERT_EQ(1u, device.uploads.size());
        const RecordedUpload& upload = device.uploads[0];
        const int fullChain = MipLevelCount(c.side, c.side, 1);
        EXPECT_EQ(c.expectedSide, upload.width) << c.side;
        EXPECT_EQ(c.expectedSide, upload.height) << c.side;
        EXPECT_EQ(fullChain - c.expectedSkipped, upload.mipCount) << c.side;
        // Alpha8 levels are side x side bytes: the skipped ones are left behind.
        size_t skippedBytes = 0;
        for (int level = 0; level < c.expectedSkipped; ++level)
            skippedBytes += static_cast<size_t>(c.side >> level) * static_cast<size_t>(c.side >> level);
        EXPECT_EQ(texture->GetTexData()->GetData() + skippedBytes, upload.data) << c.side;
    }
}

TEST_F(Texture2DTest, TexturesLargerThanTheDeviceDropLevelsOrBecomeOneTexel)
{
    TextureCapsPreset preset;
    preset.maxTextureSize = 2048;
    RecordingTextureDevice device(preset);
    device.keepBytes = false;
    Texture2D* mipmapped = Make();
    ASSERT_TRUE(mipmapped->InitTexture(4096, 4096, kTexFormatAlpha8, kTexCreateMipMaps, 1, -1, 0));
    mipmapped->UploadTexture();
    Texture2D* single = Make();
    ASSERT_TRUE(single->InitTexture(4096, 4096, kTexFormatAlpha8, 0, 1, -1, 0));
    single->UploadTexture();
    ASSERT_EQ(2u, device.uploads.size());
    EXPECT_EQ(2048, device.uploads[0].width);
    EXPECT_EQ(12, device.uploads[0].mipCount);
    EXPECT_EQ(mipmapped->GetTexData()->GetData() + 4096 * 4096, device.uploads[0].data);
    const RecordedUpload& replacement = device.uploads[1];
    EXPECT_EQ(1, replacement.width);
    EXPECT_EQ(1, replacement.height);
    EXPECT_EQ(kTexFormatARGB32, replacement.format);
    EXPECT_EQ(1, replacement.mipCount);
    ASSERT_EQ(4u, replacement.dataSize);
    EXPECT_EQ((std::array<uint8_t, 4>{0xFF, 0x80, 0x80, 0xFF}), (std::array<uint8_t, 4>{replacement.data[0], replacement.data[1], replacement.data[2], replacement.data[3]}));
}

TEST_F(Texture2DTest, TheSkipWalkStopsWhereTheBytesEnd)
{
    RecordingTextureDevice device;
    device.keepBytes = false;
    // Ten levels announced, but the bytes hold level 0 (64 x 64 Alpha8) and half of level 1.
    std::vector<uint8_t> bytes(64 * 64 + 512);
    const Texture2DUploadParams params = {5, bytes.data(), bytes.size(), 64, 64, 7, kTexFormatAlpha8, 0x01, 0, 0, 3, &device};
    EXPECT_TRUE(UploadTexture2DData(params));
    ASSERT_EQ(1u, device.uploads.size());
    EXPECT_EQ(32, device.uploads[0].width);
    EXPECT_EQ(6, device.uploads[0].mipCount);
    EXPECT_EQ(bytes.data() + 64 * 64, device.uploads[0].data);
    EXPECT_EQ(512u, device.uploads[0].dataSize);
}

TEST_F(Texture2DTest, CrunchedDataThatFailsToUnpackUploadsNothing)
{
    RecordingTextureDevice device;
    std::vector<uint8_t> garbage(128, 0x33);
    LogCapture log;
    const Texture2DUploadParams params = {5, garbage.data(), garbage.size(), 16, 16, 1, kTexFormatDXT5Crunched, 0x11, 0, 0, 0, &device};
    EXPECT_FALSE(UploadTexture2DData(params));
    EXPECT_EQ(1, log.Count("Failed to decompress Crunch texture data (size 16x16 format 29 mips 1)"));
    EXPECT_TRUE(device.uploads.empty());
    const Texture2DUploadParams empty = {5, nullptr, 0, 16, 16, 1, kTexFormatDXT1Crunched, 0x11, 0, 0, 0, &device};
    EXPECT_FALSE(UploadTexture2DData(empty));
}

TEST_F(Texture2DTest, ApplyWithoutReadabilityDropsThePixelsForGood)
{
    RecordingTextureDevice device;
    Texture2D* texture = MakeGradient(64, 64);
    texture->Apply(false, true);
    EXPECT_EQ(1u, device.uploads.size());
    EXPECT_EQ(nullptr, texture->GetTexData());
    EXPECT_TRUE(texture->IsDeviceCopyOnly());
    EXPECT_FALSE(texture->CanReupload());
    Texture::SetMasterTextureLimit(1, true);
    EXPECT_EQ(1u, device.uploads.size());
    EXPECT_TRUE(device.deletedIDs.empty());
    // Only a forced unload takes the device copy away.
    texture->UnloadFromGfxDevice(false);
    EXPECT_TRUE(device.deletedIDs.empty());
    texture->UnloadFromGfxDevice(true);
    EXPECT_EQ(std::vector<TextureID>{texture->GetMainTextureID()}, device.deletedIDs);
}

TEST_F(Texture2DTest, ANonReadableTextureKeepsNoPixelsAfterItsFirstUpload)
{
    RecordingTextureDevice device;
    Texture2D* texture = MakeGradient(16, 16);
    texture->SetIsReadable(false);
    texture->AfterLoad(kAfterLoadCreatedByCode);
    ASSERT_EQ(1u, device.uploads.size());
    EXPECT_EQ(0x01u, device.uploads[0].uploadFlags);
    EXPECT_EQ(nullptr, texture->GetTexData());
    LogCapture log;
    texture->UploadTexture();
    EXPECT_EQ(1, log.Count("No texture data available to upload"));
}

TEST_F(Texture2DTest, AfterLoadWithBit20DoesNothing)
{
    RecordingTextureDevice device;
    Texture2D* texture = MakeGradient(16, 16);
    texture->AfterLoad(0x20 | kAfterLoadCreatedByCode);
    EXPECT_TRUE(device.uploads.empty());
    EXPECT_EQ(nullptr, Texture::FindTextureByID(texture->GetMainTextureID()));
}

TEST_F(Texture2DTest, ApplyRebuildsMipsOnlyForUncompressedFormats)
{
    RecordingTextureDevice device;
    Texture2D* texture = Make();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, kTexCreateMipMaps, 1, -1, 0));
    ImageView top;
    ASSERT_TRUE(texture->GetImageReference(top, 0, 0));
    top.Clear(ColorRGBA32{200, 100, 50, 255});
    texture->Apply(true, false);
    ImageView smallest;
    ASSERT_TRUE(texture->GetImageReference(smallest, 0, 2));
    EXPECT_EQ(200, smallest.GetPixels()[0]);
    EXPECT_EQ(100, smallest.GetPixels()[1]);

    Texture2D* compressed = Make();
    ASSERT_TRUE(compressed->InitTexture(8, 8, kTexFormatDXT5, kTexCreateMipMaps, 1, -1, 0));
    LogCapture log;
    compressed->Apply(true, false);
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(2u, device.uploads.size());
    compressed->RebuildMipMap();
    EXPECT_EQ(1, log.Count("Rebuilding mipmaps of compressed textures is not supported"));
}

TEST_F(Texture2DTest, RawDataReplacesImageZeroWithoutUploading)
{
    RecordingTextureDevice device;
    Texture2D* texture = Make();
    ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, -1, 0));
    std::vector<uint8_t> bytes(16);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 3);
    EXPECT_FALSE(texture->LoadRawTextureData(bytes.data(), 15));
    EXPECT_TRUE(texture->LoadRawTextureData(bytes.data(), 16));
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), texture->GetTexData()->GetData()));
    EXPECT_TRUE(device.uploads.empty());
    Texture2D* empty = Make();
    EXPECT_FALSE(empty->LoadRawTextureData(bytes.data(), 16));
}

TEST_F(Texture2DTest, WritingSharedPixelsCopiesThemFirst)
{
    RecordingTextureDevice device;
    Texture2D* texture = MakeGradient(4, 4);
    SharedTextureData* held = texture->GetTexData();
    held->AddRef();
    ImageView view;
    ASSERT_TRUE(texture->GetImageReference(view, 0, 0));
    EXPECT_NE(held, texture->GetTexData());
    view.GetPixels()[0] = 99;
    EXPECT_EQ(0, held->GetData()[0]);
    EXPECT_EQ(1, held->GetRefCount());
    held->Release();
}

TEST_F(Texture2DTest, DestructionDeletesBothDeviceTexturesAndFreesBothIds)
{
    TextureCapsPreset preset;
    preset.npotSupport = 0;
    RecordingTextureDevice device(preset);
    Texture2D* texture = NewTexture2D();
    ASSERT_TRUE(texture->InitTexture(100, 60, kTexFormatRGBA32, 0, 1, -1, 0));
    texture->UploadTexture();
    const TextureID main = texture->GetMainTextureID();
    const TextureID second = texture->GetSecondTextureID();
    DestroyObjectNow(texture);
    EXPECT_EQ((std::vector<TextureID>{main, second}), device.deletedIDs);
    EXPECT_EQ((std::vector<TextureID>{second, main}), device.freedIDs);
    EXPECT_EQ(nullptr, Texture::FindTextureByID(main));
    EXPECT_EQ(nullptr, Texture::FindTextureByID(second));
}

TEST_F(Texture2DTest, FloatTexturesTheDeviceCannotFilterAreAppliedWithPointFiltering)
{
    TextureCapsPreset preset;
    preset.hasHalfFloatTextureFiltering = false;
    RecordingTextureDevice device(preset);
    Texture2D* texture = Make();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBAHalf, 0, 1, -1, 0));
    texture->ApplySettings();
    ASSERT_EQ(1u, device.params.size());
    EXPECT_EQ(0, device.params[0].filterMode);
    EXPECT_EQ(0, texture->GetFilterMode());
}
}
