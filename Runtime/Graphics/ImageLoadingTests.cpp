#include "Runtime/Graphics/ImageLoading.h"

#include "Runtime/Files/FileSystem.h"

#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Graphics/Testing/TextureTestFixtures.h"
#include "Runtime/Math/Color.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace
{
using TextureTestFixtures::NewTexture2D;

class ImageLoadingTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (Texture2D* texture : m_Textures)
            DestroyObjectNow(texture);
    }
    Texture2D* Make(int width, int height, TextureFormat format)
    {
        Texture2D* texture = NewTexture2D();
        m_Textures.push_back(texture);
        EXPECT_TRUE(texture->InitTexture(width, height, format, 0, 1, -1, 0));
        return texture;
    }
    // A 16 x 16 RGB24 image: left half red, right half blue.
    static std::vector<uint8_t> HalfRedHalfBlue()
    {
        std::vector<uint8_t> pixels(16 * 16 * 3);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
            {
                uint8_t* p = pixels.data() + (y * 16 + x) * 3;
                p[0] = x < 8 ? 255 : 0;
                p[1] = 0;
                p[2] = x < 8 ? 0 : 255;
            }
        return pixels;
    }

    RecordingTextureDevice device;
    std::vector<Texture2D*> m_Textures;
};

std::array<uint8_t, 3> RGBAt(const uint8_t* pixels, int width, int x, int y)
{
    const uint8_t* p = pixels + (y * width + x) * 3;
    return {p[0], p[1], p[2]};
}

TEST_F(ImageLoadingTest, UndecodableBytesLoadTheQuestionImage)
{
    const uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
    struct Case
    {
        const void* bytes;
        size_t size;
    };
    const uint8_t brokenJPEG[] = {0xFF, 0xD8, 0xFF, 0x00, 0x01};
    // No bytes at the end of a buffer are not read (the byte there is not the caller's); one byte,
    // the first of a JPEG's signature, is too short to decode.
    const std::vector<uint8_t> buffer(1, 0xFF);
    const Case cases[] = {{gif, sizeof(gif)}, {brokenJPEG, sizeof(brokenJPEG)}, {nullptr, 0},
                          {buffer.data() + buffer.size(), 0}, {brokenJPEG, 1}};
    for (const Case& c : cases)
    {
        Texture2D* texture = Make(4, 4, kTexFormatRGBA32);
        EXPECT_TRUE(LoadImage(*texture, c.bytes, c.size, 0, false));
        ASSERT_EQ(8, texture->GetDataWidth());
        EXPECT_EQ(8, texture->GetDataHeight());
        EXPECT_EQ(kTexFormatRGB24, texture->GetTextureFormat());
        const uint8_t* pixels = texture->GetTexData()->GetData();
        const std::array<uint8_t, 3> red = {255, 0, 0};
        const std::array<uint8_t, 3> white = {255, 255, 255};
        // Row 0 holds red at 3 and 4; row 2 is white; row 7 (the top) red from 2 to 5.
        EXPECT_EQ(red, RGBAt(pixels, 8, 3, 0));
        EXPECT_EQ(red, RGBAt(pixels, 8, 4, 0));
        EXPECT_EQ(white, RGBAt(pixels, 8, 2, 0));
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(white, RGBAt(pixels, 8, x, 2)) << x;
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(x >= 2 && x <= 5 ? red : white, RGBAt(pixels, 8, x, 7)) << x;
        EXPECT_EQ(red, RGBAt(pixels, 8, 1, 5));
        EXPECT_EQ(white, RGBAt(pixels, 8, 3, 5));
    }
}

// A decoded image may be 16384 texels on a side: one a side more, on either side, is refused before
// the texture is touched, which then shows the question image and says nothing of the size.
TEST_F(ImageLoadingTest, AnImageOverTheSideLimitOnEitherSideLoadsTheQuestionImageQuietly)
{
    struct Case
    {
        int width;
        int height;
        bool loads;
    };
    for (const Case& c : {Case{16385, 1, false}, Case{1, 16385, false}, Case{16384, 1, true}, Case{1, 16384, true}})
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        std::vector<uint8_t> pixels(static_cast<size_t>(c.width) * c.height * 3, 0x80);
        dynamic_array<uint8_t> png(kMemTest);
        ASSERT_TRUE(EncodeImageToPNG(ImageView(c.width, c.height, c.width * 3, kTexFormatRGB24, pixels.data()), png));
        Texture2D* texture = Make(4, 4, kTexFormatRGBA32);
        LogCapture log;
        EXPECT_TRUE(LoadImage(*texture, png.data(), png.size(), 0, false));
        EXPECT_TRUE(log.Entries().empty());
        EXPECT_EQ(c.loads ? c.width : 8, texture->GetDataWidth());
        EXPECT_EQ(c.loads ? c.height : 8, texture->GetDataHeight());
        EXPECT_EQ(c.loads ? kTexFormatARGB32 : kTexFormatRGB24, texture->GetTextureFormat());
    }
}

TEST_F(ImageLoadingTest, AJPEGIntoADXTTextureBecomesDXT5WhereTheDeviceTakesIt)
{
    std::vector<uint8_t> pixels = HalfRedHalfBlue();
    dynamic_array<uint8_t> jpeg(kMemTest);
    ASSERT_TRUE(EncodeImageToJPG(ImageView(16, 16, 48, kTexFormatRGB24, pixels.data()), jpeg, 90));
    ASSERT_EQ(0xFF, jpeg[0]);

    Texture2D* compressed = Make(8, 8, kTexFormatDXT1);
    ASSERT_TRUE(LoadImage(*compressed, jpeg.data(), jpeg.size(), 2, false));
    EXPECT_EQ(kTexFormatDXT5, compressed->GetTextureFormat());
    EXPECT_EQ(16, compressed->GetDataWidth());
    std::vector<ColorRGBA32> decoded(16 * 16);
    ASSERT_TRUE(compressed->GetPixels32(0, decoded.data(), 256));
    EXPECT_GT(decoded[16 * 4 + 2].r, 200);
    EXPECT_LT(decoded[16 * 4 + 2].b, 60);
    EXPECT_GT(decoded[16 * 4 + 13].b, 200);

    TextureCapsPreset preset;
    preset.allFormats = false;
    RecordingTextureDevice withoutDXT(preset);
    Texture2D* plain = Make(8, 8, kTexFormatDXT1);
    ASSERT_TRUE(LoadImage(*plain, jpeg.data(), jpeg.size(), 2, false));
    EXPECT_EQ(kTexFormatRGB24, plain->GetTextureFormat());
}

TEST_F(ImageLoadingTest, APNGIntoAnUncompressedTextureBecomesARGB32)
{
    std::vector<uint8_t> pixels = HalfRedHalfBlue();
    dynamic_array<uint8_t> png(kMemTest);
    ASSERT_TRUE(EncodeImageToPNG(ImageView(16, 16, 48, kTexFormatRGB24, pixels.data()), png));
    ASSERT_EQ(0x89, png[0]);
    Texture2D* texture = Make(4, 4, kTexFormatRGBA32);
    ASSERT_TRUE(LoadImage(*texture, png.data(), png.size(), 0, true));
    EXPECT_EQ(kTexFormatARGB32, texture->GetTextureFormat());
    EXPECT_FALSE(texture->IsReadable());
    // Not readable: the upload took the pixels.
    EXPECT_EQ(nullptr, texture->GetTexData());
    ASSERT_EQ(1u, device.uploads.size());
    // ARGB32: alpha first; pixel (0, 0) red, (15, 0) blue (the rows are not reordered by x).
    const std::vector<uint8_t>& uploaded = device.uploads[0].bytes;
    EXPECT_EQ((std::array<uint8_t, 4>{255, 255, 0, 0}), (std::array<uint8_t, 4>{uploaded[0], uploaded[1], uploaded[2], uploaded[3]}));
    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 0, 255}),
              (std::array<uint8_t, 4>{uploaded[60], uploaded[61], uploaded[62], uploaded[63]}));
}

TEST_F(ImageLoadingTest, APNGFileHoldsTheEncodedImage)
{
    std::vector<uint8_t> pixels = HalfRedHalfBlue();
    const ImageView image(16, 16, 48, kTexFormatRGB24, pixels.data());
    const bool ownsFileSystem = GetFileSystem() == nullptr;
    if (ownsFileSystem)
        CreateFileSystem();
    const std::string folder = MakeTemporaryFolderForTest();
    const std::string path = folder + "/shot.png";
    ASSERT_TRUE(EncodeImageToPNGFile(image, path.c_str()));
    dynamic_array<uint8_t> expected(kMemTest);
    ASSERT_TRUE(EncodeImageToPNG(image, expected));
    std::vector<uint8_t> written(expected.size() + 16);
    FILE* file = fopen(path.c_str(), "rb");
    ASSERT_NE(nullptr, file);
    written.resize(fread(written.data(), 1, written.size(), file));
    fclose(file);
    EXPECT_EQ(std::vector<uint8_t>(expected.begin(), expected.end()), written);

    // Nothing encoded (an image without pixels), or nowhere to write: false, and no file.
    const std::string empty = folder + "/empty.png";
    EXPECT_FALSE(EncodeImageToPNGFile(ImageView(), empty.c_str()));
    EXPECT_NE(0, access(empty.c_str(), F_OK));
    EXPECT_FALSE(EncodeImageToPNGFile(image, (folder + "/no/such/folder/x.png").c_str()));
    remove(path.c_str());
    rmdir(folder.c_str());
    if (ownsFileSystem)
        DestroyFileSystem();
}

TEST_F(ImageLoadingTest, DownloadedTexturesGetTheirIdAndUploadOnlyWhenFinished)
{
    std::vector<uint8_t> pixels = HalfRedHalfBlue();
    dynamic_array<uint8_t> png(kMemTest);
    ASSERT_TRUE(EncodeImageToPNG(ImageView(16, 16, 48, kTexFormatRGB24, pixels.data()), png));
    for (const bool nonReadable : {false, true})
    {
        Texture2D* texture = CreateTextureFromImageData(png.data(), png.size(), nonReadable);
        ASSERT_NE(nullptr, texture);
        EXPECT_EQ(0, texture->GetInstanceID()) << nonReadable;
        EXPECT_EQ(kTexFormatARGB32, texture->GetTextureFormat()) << nonReadable;
        EXPECT_EQ(16, texture->GetDataWidth()) << nonReadable;
        EXPECT_EQ(!nonReadable, texture->IsReadable()) << nonReadable;
        EXPECT_TRUE(device.uploads.empty()) << nonReadable;

        FinishDownloadedTexture(*texture);
        m_Textures.push_back(texture);
        EXPECT_LT(texture->GetInstanceID(), 0) << nonReadable;
        EXPECT_EQ(texture, Object::FindByInstanceID(texture->GetInstanceID())) << nonReadable;
        ASSERT_FALSE(device.uploads.empty()) << nonReadable;
        EXPECT_EQ(texture->GetMainTextureID(), device.uploads[0].textureID) << nonReadable;
        EXPECT_EQ(16 * 16 * 4u, device.uploads[0].dataSize) << nonReadable;
        EXPECT_EQ(nonReadable, texture->GetTexData() == nullptr) << nonReadable;
        device.uploads.clear();
    }

    // Bytes that are no image still make a texture: the question image.
    const uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
    Texture2D* fallback = CreateTextureFromImageData(gif, sizeof(gif), false);
    ASSERT_NE(nullptr, fallback);
    EXPECT_EQ(kTexFormatRGB24, fallback->GetTextureFormat());
    ASSERT_NE(nullptr, fallback->GetTexData());
    EXPECT_EQ(0, memcmp(GetFallbackImagePixels(), fallback->GetTexData()->GetData(), 192));
    FinishDownloadedTexture(*fallback);
    m_Textures.push_back(fallback);
    EXPECT_FALSE(device.uploads.empty());
}

TEST_F(ImageLoadingTest, EncodingConvertsToTheEncodersLayout)
{
    struct Case
    {
        TextureFormat format;
        bool png;
    };
    const Case cases[] = {{kTexFormatRGB24, true}, {kTexFormatRGBA32, true}, {kTexFormatARGB32, true}, {kTexFormatRGB565, true},
                          {kTexFormatRGBA32, false}};
    for (const Case& c : cases)
    {
        Texture2D* texture = Make(4, 2, c.format);
        std::vector<ColorRGBA32> colors(8, ColorRGBA32{255, 0, 0, 255});
        texture->SetAllPixels32(0, colors.data(), 8);
        dynamic_array<uint8_t> output(kMemTest);
        ASSERT_TRUE(c.png ? texture->EncodeToPNG(output) : texture->EncodeToJPG(output, 95)) << c.format;
        PNGDecoder png;
        JPEGDecoder jpeg;
        ImageDecoder& decoder = c.png ? static_cast<ImageDecoder&>(png) : static_cast<ImageDecoder&>(jpeg);
        decoder.SetSourceMemory(output.data(), static_cast<uint32_t>(output.size()));
        ASSERT_FALSE(decoder.IsFailed()) << c.format;
        EXPECT_EQ(4u, decoder.GetWidth());
        std::vector<uint8_t> back(4 * 2 * 4);
        decoder.Decode(back.data(), 16, false, kTexFormatRGBA32);
        ASSERT_FALSE(decoder.IsFailed());
        EXPECT_GT(back[0], 240) << c.format;
        EXPECT_LT(back[1], 16) << c.format;
    }
    Texture2D* compressed = Make(8, 8, kTexFormatDXT5);
    dynamic_array<uint8_t> output(kMemTest);
    LogCapture log;
    EXPECT_FALSE(compressed->EncodeToPNG(output));
    EXPECT_TRUE(output.empty());
    EXPECT_EQ(1, log.Count("Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats"));
}

TEST_F(ImageLoadingTest, AppendingGrowsTheCapacityByHalf)
{
    dynamic_array<uint8_t> array(kMemTest);
    array.reserve(4096);
    array.resize_uninitialized(4090);
    const uint8_t bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    AppendToByteArray(array, bytes, 10);
    EXPECT_EQ(6144u, array.capacity());
    EXPECT_EQ(4100u, array.size());
    EXPECT_EQ(10, array[4099]);
}
}
