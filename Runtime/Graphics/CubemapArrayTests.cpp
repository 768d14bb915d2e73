#include "Runtime/Graphics/CubemapArray.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Graphics/Testing/OwnedPixelsTextureTestFixture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace cubemap_array_tests
{
class CubemapArrayTest : public TextureTestFixtures::OwnedPixelsTextureTest<CubemapArray, 188>
{
protected:
    // A 4 x 4 RGBA32 array of two cube maps with mips: levels of 64, 16 and 4 bytes, 84 per face.
    CubemapArray* MakeSmall() { return MakeWithStorage(4, 4, 2, kTexFormatRGBA32, true); }
};

TEST_F(CubemapArrayTest, TheRegistryMakesEmptyReadableArrays)
{
    CubemapArray* array = Make();
    ASSERT_NE(nullptr, array);
    ExpectEmptyReadable(*array, "CubemapArray", kTexDimCubeArray);
    EXPECT_EQ(0, array->GetCubemapCount());
    EXPECT_EQ(0, array->GetImageCount());
    EXPECT_EQ(0u, array->GetFaceDataSize());
}

TEST_F(CubemapArrayTest, InitTextureLaysOutEveryFaceWithItsChain)
{
    CubemapArray* array = MakeSmall();
    ASSERT_NE(nullptr, array);
    EXPECT_EQ(3, array->GetMipmapCount());
    EXPECT_EQ(84u, array->GetFaceDataSize());
    EXPECT_EQ(12u * 84u, array->GetDataSize());
    EXPECT_EQ(12u * 84u, array->GetDataMemorySize());
    EXPECT_EQ(12, array->GetImageCount());
    EXPECT_EQ(0.25f, array->GetTexelSize().x);
    EXPECT_EQ(0.25f, array->GetTexelSize().y);
    for (uint32_t i = 0; i < array->GetDataSize(); ++i)
        ASSERT_EQ(0xFF, array->GetPixelData()[i]) << i;

    CubemapArray* flat = Make();
    ASSERT_NE(nullptr, flat);
    ASSERT_TRUE(flat->InitTexture(8, 8, 1, kTexFormatDXT5, false));
    EXPECT_EQ(1, flat->GetMipmapCount());
    EXPECT_EQ(64u, flat->GetFaceDataSize()); // four 16-byte blocks
    EXPECT_EQ(6u * 64u, flat->GetDataSize());
}

TEST_F(CubemapArrayTest, InitTextureRefusesInItsOrderAndKeepsTheOldStorage)
{
    struct Case
    {
        int width, height, count;
        TextureFormat format;
        bool mips;
        bool cubeArrays;
        const char* message;
    };
    const Case cases[] = {
        {48, 48, 1, kTexFormatRGBA32, false, false, "TextureCubeArray is not supported on this platform/GPU"},
        {48, 64, 1, kTexFormatRGBA32, false, true, "TextureCubeArray has non-power of two size"},
        {64, 48, 1, kTexFormatRGBA32, false, true, "TextureCubeArray has non-power of two size"},
        {48, 64, 1, 37, false, true, "TextureCubeArray has non-power of two size"},
        {64, 64, 1, 37, false, true, "Invalid texture format (37) for TextureCubeArray"},
        {0, 0, 0, 37, false, true, "Invalid texture format (37) for TextureCubeArray"},
        {0, 64, 1, kTexFormatRGBA32, false, true, "TextureCubeArray has out of range width (got 0 max supported 16384)"},
        {32768, 64, 1, kTexFormatRGBA32, false, true, "TextureCubeArray has out of range width (got 32768 max supported 16384)"},
        {64, 0, 1, kTexFormatRGBA32, false, true, "TextureCubeArray has out of range height (got 0 max supported 16384)"},
        {64, 64, 0, kTexFormatRGBA32, false, true, "TextureCubeArray has out of range cubemap count (got 0 max supported 341)"},
        {64, 64, 342, kTexFormatRGBA32, false, true, "TextureCubeArray has out of range cubemap count (got 342 max supported 341)"},
        {1024, 1024, 64, kTexFormatRGBAFloat, true, true, "TextureCubeArray is too large; only support up to 2GB sizes"},
    };
    for (const Case& c : cases)
    {
        CubemapArray* array = MakeSmall();
        ASSERT_NE(nullptr, array);
        const uint8_t* before = array->GetPixelData();
        GetTextureDeviceCaps().hasCubeArrayTextures = c.cubeArrays;
        LogCapture log;
        EXPECT_FALSE(array->InitTexture(c.width, c.height, c.count, c.format, c.mips)) << c.message;
        GetTextureDeviceCaps().hasCubeArrayTextures = true;
        const std::vector<CapturedLogEntry> entries = log.Entries();
        ASSERT_EQ(1u, entries.size()) << c.message;
        EXPECT_EQ(c.message, entries[0].message);
        EXPECT_EQ(before, array->GetPixelData()) << c.message;
        EXPECT_EQ(12u * 84u, array->GetDataSize()) << c.message;
        EXPECT_EQ(84u, array->GetFaceDataSize()) << c.message;
    }
}

TEST_F(CubemapArrayTest, FaceElementAndMipAreCheckedFaceFirst)
{
    CubemapArray* array = MakeSmall();
    ASSERT_NE(nullptr, array);
    struct Case
    {
        int face, element, mip;
        const char* message;
    };
    const Case cases[] = {
        {6, -1, 5, "Invalid CubemapArray face 6"},
        {-1, 0, 0, "Invalid CubemapArray face -1"},
        {0, -1, 0, "Invalid CubemapArray array element (has 2 elements, got index -1)"},
        {5, 2, 0, "Invalid CubemapArray array element (has 2 elements, got index 2)"},
        {5, 1, 3, "Invalid CubemapArray mip level (has 3 mips, got mip 3)"},
        {0, 0, -1, "Invalid CubemapArray mip level (has 3 mips, got mip -1)"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_FALSE(array->CheckFaceElementMip(c.face, c.element, c.mip)) << c.message;
        const std::vector<CapturedLogEntry> entries = log.Entries();
        ASSERT_EQ(1u, entries.size()) << c.message;
        EXPECT_EQ(c.message, entries[0].message);
    }
    LogCapture log;
    EXPECT_TRUE(array->CheckFaceElementMip(5, 1, 2));
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(CubemapArrayTest, LevelAccessReachesTheRightBytes)
{
    CubemapArray* array = MakeSmall();
    ASSERT_NE(nullptr, array);
    // Level 2 of a 4 x 4 face is 1 x 1; face 3 of cube map 1 is face 9 of the buffer.
    const ColorRGBA32 one = {10, 20, 30, 40};
    ASSERT_TRUE(array->SetPixels32(1, &one, 3, 1, 2));
    const uint8_t* bytes = array->GetPixelData();
    const size_t at = 9 * 84 + 64 + 16;
    EXPECT_EQ(10, bytes[at]);
    EXPECT_EQ(20, bytes[at + 1]);
    EXPECT_EQ(30, bytes[at + 2]);
    EXPECT_EQ(40, bytes[at + 3]);
    for (size_t i = 0; i < array->GetDataSize(); ++i)
    {
        if (i < at || i >= at + 4)
        {
            ASSERT_EQ(0xFF, bytes[i]) << i;
        }
    }

    // Float colours: 0.5 becomes 128.
    std::vector<ColorRGBA> level1(4, ColorRGBA(1.0f, 0.0f, 0.5f, 1.0f));
    ASSERT_TRUE(array->SetPixels(4, level1.data(), 0, 1, 1));
    const size_t level1At = 6 * 84 + 64;
    const uint8_t expected[4] = {255, 0, 128, 255};
    for (int pixel = 0; pixel < 4; ++pixel)
        EXPECT_EQ(0, memcmp(expected, bytes + level1At + pixel * 4, 4)) << pixel;
    std::vector<ColorRGBA> read(4);
    ASSERT_TRUE(array->GetPixels(4, read.data(), 0, 1, 1));
    EXPECT_FLOAT_EQ(128.0f / 255.0f, read[3].b);
    EXPECT_FLOAT_EQ(1.0f, read[3].r);
}

TEST_F(CubemapArrayTest, PixelCountsAreCheckedByOperation)
{
    CubemapArray* array = MakeSmall();
    ASSERT_NE(nullptr, array);
    std::vector<ColorRGBA32> colors(17, ColorRGBA32{1, 2, 3, 4});
    {
        LogCapture log;
        EXPECT_FALSE(array->SetPixels32(17, colors.data(), 0, 0, 0));
        EXPECT_EQ(1, log.Count("SetPixels32 called with invalid number of pixels in the array"));
        EXPECT_EQ(0xFF, array->GetPixelData()[0]);
    }
    {
        LogCapture log;
        EXPECT_TRUE(array->GetPixels32(17, colors.data(), 0, 0, 0));
        EXPECT_TRUE(log.Entries().empty());
        EXPECT_EQ(255, colors[15].r);
        EXPECT_EQ(4, colors[16].a); // beyond the level: untouched
    }
    {
        LogCapture log;
        EXPECT_FALSE(array->GetPixels32(15, colors.data(), 0, 0, 0));
        EXPECT_EQ(1, log.Count("GetPixels32 called with insufficient pixel buffer size (15), must be at least 4x4"));
        std::vector<ColorRGBA> floats(3);
        EXPECT_FALSE(array->GetPixels(3, floats.data(), 0, 0, 1));
        EXPECT_EQ(1, log.Count("GetPixels called with insufficient pixel buffer size (3), must be at least 2x2"));
    }
    {
        // No colours or no count: refused silently.
        LogCapture log;
        EXPECT_FALSE(array->SetPixels32(0, colors.data(), 0, 0, 0));
        EXPECT_FALSE(array->GetPixels32(16, nullptr, 0, 0, 0));
        EXPECT_TRUE(log.Entries().empty());
    }
    CubemapArray* flat = Make();
    ASSERT_NE(nullptr, flat);
    ASSERT_TRUE(flat->InitTexture(4, 4, 1, kTexFormatRGBA32, false));
    {
        LogCapture log;
        EXPECT_FALSE(flat->SetPixels32(16, colors.data(), 0, 0, 3));
        EXPECT_EQ(1, log.Count("Invalid CubemapArray mip level (has 1 mips, got mip 3)"));
    }
    CubemapArray* empty = Make();
    ASSERT_NE(nullptr, empty);
    {
        LogCapture log;
        EXPECT_FALSE(empty->GetPixels32(16, colors.data(), 0, 0, 0));
        EXPECT_EQ(1, log.Count("CubemapArray has no data"));
    }
    CubemapArray* compressed = Make();
    ASSERT_NE(nullptr, compressed);
    ASSERT_TRUE(compressed->InitTexture(4, 4, 1, kTexFormatDXT5, false));
    {
        LogCapture log;
        EXPECT_FALSE(compressed->SetPixels32(16, colors.data(), 0, 0, 0));
        EXPECT_TRUE(log.Entries().empty());
        for (uint32_t i = 0; i < compressed->GetDataSize(); ++i)
            ASSERT_EQ(0xFF, compressed->GetPixelData()[i]) << i;
    }
}

TEST_F(CubemapArrayTest, MipRebuildsWorkFacePerFaceAndRefuseCompressedFormats)
{
    CubemapArray* array = MakeSmall();
    ASSERT_NE(nullptr, array);
    std::vector<ColorRGBA32> first(16, ColorRGBA32{200, 100, 50, 255});
    std::vector<ColorRGBA32> second(16, ColorRGBA32{0, 40, 80, 120});
    ASSERT_TRUE(array->SetPixels32(16, first.data(), 0, 0, 0));
    ASSERT_TRUE(array->SetPixels32(16, second.data(), 1, 1, 0));
    array->RebuildMipMap();
    const uint8_t* bytes = array->GetPixelData();
    const uint8_t expectFirst[4] = {200, 100, 50, 255};
    const uint8_t expectSecond[4] = {0, 40, 80, 120};
    const uint8_t untouched[4] = {255, 255, 255, 255};
    for (const size_t level : {size_t(64), size_t(64 + 16)})
    {
        EXPECT_EQ(0, memcmp(expectFirst, bytes + level, 4)) << level;
        EXPECT_EQ(0, memcmp(expectSecond, bytes + 7 * 84 + level, 4)) << level;
        EXPECT_EQ(0, memcmp(untouched, bytes + 84 + level, 4)) << level;
    }

    CubemapArray* compressed = Make();
    ASSERT_NE(nullptr, compressed);
    ASSERT_TRUE(compressed->InitTexture(8, 8, 1, kTexFormatDXT5, true));
    std::memset(compressed->GetPixelData(), 0x11, compressed->GetFaceDataSize());
    LogCapture log;
    compressed->RebuildMipMap();
    EXPECT_EQ(1, log.Count("Rebuilding mipmaps of compressed CubemapArray textures is not supported"));
    for (uint32_t i = 0; i < compressed->GetFaceDataSize(); ++i)
        ASSERT_EQ(0x11, compressed->GetPixelData()[i]) << i;
}

TEST_F(CubemapArrayTest, ApplyUploadsTheWholeBufferOnceWithItsSettings)
{
    CubemapArray* array = MakeSmall();
    ASSERT_NE(nullptr, array);
    array->SetName("probes");
    array->Apply(false);
    ASSERT_EQ(1u, device.cubeArrayUploads.size());
    const RecordedUpload& upload = device.cubeArrayUploads[0];
    EXPECT_EQ(array->GetTextureID(), upload.textureID);
    EXPECT_EQ(84u, upload.dataSize);
    EXPECT_EQ(4, upload.width);
    EXPECT_EQ(2, upload.height);
    EXPECT_EQ(kTexFormatRGBA32, upload.format);
    EXPECT_EQ(3, upload.mipCount);
    EXPECT_EQ(0u, upload.uploadFlags);
    EXPECT_EQ(std::vector<uint8_t>(array->GetPixelData(), array->GetPixelData() + array->GetDataSize()), upload.bytes);
    EXPECT_EQ(array, Texture::FindTextureByID(array->GetTextureID()));
    ASSERT_EQ(1u, device.params.size());
    EXPECT_EQ(kTexDimCubeArray, device.params[0].dimension);
    EXPECT_TRUE(device.params[0].hasMipMaps);
    ASSERT_EQ(1u, device.names.size());
    EXPECT_EQ("probes", device.names[0].second);
    EXPECT_TRUE(array->IsUploaded());

    // Without cube-map arrays the CPU copy stays and nothing reaches the device.
    GetTextureDeviceCaps().hasCubeArrayTextures = false;
    array->Apply(false);
    GetTextureDeviceCaps().hasCubeArrayTextures = true;
    EXPECT_EQ(1u, device.cubeArrayUploads.size());
}

TEST_F(CubemapArrayTest, UnloadKeepsTheOnlyDeviceCopyUnlessForced)
{
    CubemapArray* array = MakeSmall();
    ASSERT_NE(nullptr, array);
    array->Apply(false);
    const TextureID id = array->GetTextureID();
    array->UnloadFromGfxDevice(false);
    EXPECT_EQ(std::vector<TextureID>{id}, device.deletedIDs);
    EXPECT_FALSE(array->IsUploaded());
    array->UnloadFromGfxDevice(true); // nothing uploaded: nothing deleted
    EXPECT_EQ(1u, device.deletedIDs.size());

    array->UploadToGfxDevice();
    EXPECT_EQ(2u, device.cubeArrayUploads.size());
    array->MakeDeviceCopyOnly();
    array->UnloadFromGfxDevice(false);
    array->UploadToGfxDevice();
    EXPECT_EQ(1u, device.deletedIDs.size());
    EXPECT_EQ(2u, device.cubeArrayUploads.size());
    array->UnloadFromGfxDevice(true);
    EXPECT_EQ(2u, device.deletedIDs.size());

    // Destruction deletes the device texture and releases the id.
    array->UploadTexture();
    m_Textures.clear();
    DestroyObjectNow(array);
    EXPECT_EQ(3u, device.deletedIDs.size());
    EXPECT_EQ(id, device.freedIDs.back());
    EXPECT_EQ(nullptr, Texture::FindTextureByID(id));
}

TEST_F(CubemapArrayTest, TheGeneratedTreeIsTheStoredForm)
{
    CubemapArray* array = Make();
    ASSERT_NE(nullptr, array);
    const std::vector<std::string> rows = TextureTestFixtures::GeneratedTreeRows(*array);
    const std::vector<std::string> expected = {
        "0 Base CubemapArray -1 0x8000",
        "1 m_Name string -1 0x8001",
        "2 Array Array -1 0x4001",
        "3 size int 4 0x1",
        "3 data char 1 0x1",
        "1 m_Width int 4 0x10",
        "1 m_CubemapCount int 4 0x10",
        "1 m_Format int 4 0x0",
        "1 m_MipCount int 4 0x10",
        "1 m_DataSize unsigned int 4 0x10",
        "1 m_TextureSettings GLTextureSettings 16 0x0",
        "2 m_FilterMode int 4 0x0",
        "2 m_Aniso int 4 0x0",
        "2 m_MipBias float 4 0x0",
        "2 m_WrapMode int 4 0x0",
        "1 m_ColorSpace int 4 0x0",
        "1 m_IsReadable bool 1 0x4000",
        "1 image data TypelessData -1 0x4001",
        "2 size int 4 0x1",
        "2 data UInt8 1 0x1",
    };
    EXPECT_EQ(expected, rows);
}

TEST_F(CubemapArrayTest, BothByteOrdersRoundTripWithoutReorderingPixels)
{
    for (const bool swapped : {false, true})
    {
        CubemapArray* source = MakeSmall();
        ASSERT_NE(nullptr, source);
        source->SetName("sky");
        source->SetFilterMode(2);
        source->SetColorSpace(1);
        source->SetIsReadable(false);
        for (uint32_t i = 0; i < source->GetDataSize(); ++i)
            source->GetPixelData()[i] = static_cast<uint8_t>(i * 7);

        const dynamic_array<uint8_t> bytes = TextureTestFixtures::WriteStreamed(*source, swapped);
        // Name "sky" (4 + 3, aligned to 8), five words, 16 settings bytes, colour space, the flag
        // aligned to 4, the byte count and the pixels.
        ASSERT_EQ(8u + 20u + 16u + 4u + 4u + 4u + 1008u, bytes.size()) << swapped;
        const uint8_t widthLittle[4] = {4, 0, 0, 0};
        const uint8_t widthBig[4] = {0, 0, 0, 4};
        EXPECT_EQ(0, memcmp(bytes.data() + 8, swapped ? widthBig : widthLittle, 4)) << swapped;
        EXPECT_EQ(0, memcmp(bytes.data() + 56, source->GetPixelData(), 1008)) << swapped;

        CubemapArray* copy = Make();
        ASSERT_NE(nullptr, copy);
        EXPECT_EQ(bytes.size(), TextureTestFixtures::ReadStreamed(*copy, bytes, swapped)) << swapped;
        EXPECT_STREQ("sky", copy->GetName());
        EXPECT_EQ(4, copy->GetDataWidth());
        EXPECT_EQ(2, copy->GetCubemapCount());
        EXPECT_EQ(kTexFormatRGBA32, copy->GetTextureFormat());
        EXPECT_EQ(3, copy->GetMipmapCount());
        EXPECT_EQ(1008u, copy->GetDataSize());
        EXPECT_EQ(84u, copy->GetFaceDataSize());
        EXPECT_EQ(2, copy->GetFilterMode());
        EXPECT_EQ(1, copy->GetStoredColorSpace());
        EXPECT_FALSE(copy->IsReadable());
        EXPECT_EQ(0.25f, copy->GetTexelSize().x);
        ASSERT_NE(nullptr, copy->GetPixelData());
        EXPECT_EQ(0, memcmp(source->GetPixelData(), copy->GetPixelData(), 1008)) << swapped;
    }
}

TEST_F(CubemapArrayTest, TheCheckedReadTakesItsOwnTree)
{
    CubemapArray* source = MakeSmall();
    ASSERT_NE(nullptr, source);
    source->GetPixelData()[1000] = 0x5A;
    CubemapArray* copy = CheckedReadCopy(*source);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(84u, copy->GetFaceDataSize());
    ASSERT_NE(nullptr, copy->GetPixelData());
    EXPECT_EQ(0x5A, copy->GetPixelData()[1000]);
    copy->AfterLoad(kAfterLoadFromSerializedFile);
    EXPECT_TRUE(copy->IsUploaded());
}

TEST_F(CubemapArrayTest, StoredDescriptionsThatDoNotHoldTheFacesLeaveNoPixels)
{
    struct Case
    {
        const char* what;
        int32_t width, count, format, mips;
        uint32_t byteCount;
        bool logged;
    };
    // Each face of a 4 x 4 RGBA32 chain of 3 needs 84 bytes: two cube maps need 1008.
    const Case cases[] = {
        {"bytes one short of the faces", 4, 2, kTexFormatRGBA32, 3, 1007, true},
        {"more mips than the side has", 4, 2, kTexFormatRGBA32, 4, 1008, true},
        {"a format off the table", 4, 2, 37, 3, 1008, true},
        {"no cube maps", 4, 0, kTexFormatRGBA32, 3, 1008, true},
        {"a negative side", -4, 2, kTexFormatRGBA32, 3, 1008, true},
        {"a count that wraps in 32 bits", 16384, 0x0AAAAAAB, kTexFormatRGBA32, 1, 1008, true},
        {"no bytes at all", 4, 2, kTexFormatRGBA32, 3, 0, false},
    };
    for (const Case& c : cases)
    {
        // Empty name, the description, the byte count, sampler settings, colour space, readability, the count.
        TextureTestFixtures::StoredWords stored;
        for (const uint32_t value : {0u, static_cast<uint32_t>(c.width), static_cast<uint32_t>(c.count), static_cast<uint32_t>(c.format), static_cast<uint32_t>(c.mips), c.byteCount, 0u, 0u, 0u, 0u, 0u, 1u, c.byteCount})
            stored.Word(value);
        stored.Bytes(c.byteCount, 0x33);
        const dynamic_array<uint8_t>& bytes = stored.bytes;

        CubemapArray* array = Make();
        ASSERT_NE(nullptr, array);
        LogCapture log;
        EXPECT_EQ(bytes.size(), TextureTestFixtures::ReadStreamed(*array, bytes, false)) << c.what;
        EXPECT_EQ(nullptr, array->GetPixelData()) << c.what;
        EXPECT_EQ(0u, array->GetDataSize()) << c.what;
        EXPECT_EQ(0u, array->GetFaceDataSize()) << c.what;
        EXPECT_EQ(c.logged ? 1u : 0u, log.Entries().size()) << c.what;
        array->AfterLoad(kAfterLoadFromSerializedFile);
        EXPECT_FALSE(array->IsUploaded()) << c.what;
        std::vector<ColorRGBA32> colors(16);
        EXPECT_FALSE(array->GetPixels32(16, colors.data(), 0, 0, 0)) << c.what;
    }
    EXPECT_TRUE(device.cubeArrayUploads.empty());
}
} // namespace cubemap_array_tests
