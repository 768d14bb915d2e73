#include "Runtime/Graphics/Texture2DArray.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Graphics/Testing/OwnedPixelsTextureTestFixture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Utilities/ActiveColorSpace.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace texture2d_array_tests
{
class Texture2DArrayTest : public TextureTestFixtures::OwnedPixelsTextureTest<Texture2DArray, 187>
{
protected:
    // 4 x 4 RGBA32 in two slices with mips: levels of 64, 16 and 4 bytes, 84 per slice.
    Texture2DArray* MakeSmall() { return MakeWithStorage(4, 4, 2, kTexFormatRGBA32, true); }
};

TEST_F(Texture2DArrayTest, TheRegistryMakesEmptyReadableArrays)
{
    Texture2DArray* texture = Make();
    ASSERT_NE(nullptr, texture);
    ExpectEmptyReadable(*texture, "Texture2DArray", kTexDim2DArray);
    EXPECT_EQ(0, texture->GetSliceCount());
    EXPECT_EQ(0u, texture->GetSliceDataSize());
}

TEST_F(Texture2DArrayTest, InitTextureGivesEverySliceItsOwnChain)
{
    Texture2DArray* texture = Make();
    ASSERT_NE(nullptr, texture);
    ASSERT_TRUE(texture->InitTexture(256, 256, 3, kTexFormatARGB32, true));
    EXPECT_EQ(9, texture->GetMipmapCount());
    EXPECT_EQ(349524u, texture->GetSliceDataSize());
    EXPECT_EQ(1048572u, texture->GetDataSize());
    for (uint32_t i = 0; i < texture->GetDataSize(); ++i)
        ASSERT_EQ(0xFF, texture->GetPixelData()[i]) << i;
    EXPECT_EQ(3, texture->GetImageCount());

    // The slice count need not be a power of two.
    Texture2DArray* six = Make();
    ASSERT_NE(nullptr, six);
    ASSERT_TRUE(six->InitTexture(256, 128, 6, kTexFormatRGBA32, false));
    EXPECT_EQ(1, six->GetMipmapCount());
    EXPECT_EQ(1.0f / 128.0f, six->GetTexelSize().y);
    // Compressed slices are laid out in their blocks.
    Texture2DArray* blocks = Make();
    ASSERT_NE(nullptr, blocks);
    ASSERT_TRUE(blocks->InitTexture(8, 8, 2, kTexFormatDXT5, false));
    EXPECT_EQ(64u, blocks->GetSliceDataSize());
}

TEST_F(Texture2DArrayTest, InitTextureRefusesInItsOrderAndKeepsTheOldStorage)
{
    struct Case
    {
        int width, height, count;
        TextureFormat format;
        bool mips;
        bool supported;
        const char* message;
    };
    const Case cases[] = {
        {100, 128, 3, 37, false, false, "Texture2DArray is not supported on this platform/GPU"},
        {100, 128, 3, kTexFormatRGBA32, false, true, "Texture2DArray has non-power of two size"},
        {128, 100, 3, 37, false, true, "Texture2DArray has non-power of two size"},
        {128, 128, 3, 37, false, true, "Invalid texture format (37) for Texture2DArray"},
        {0, 128, 3, kTexFormatRGBA32, false, true, "Texture2DArray has out of range width (got 0 max supported 16384)"},
        {32768, 128, 3, kTexFormatRGBA32, false, true, "Texture2DArray has out of range width (got 32768 max supported 16384)"},
        {128, 0, 3, kTexFormatRGBA32, false, true, "Texture2DArray has out of range height (got 0 max supported 16384)"},
        {128, 128, 0, kTexFormatRGBA32, false, true, "Texture2DArray has out of range depth (got 0 max supported 2048)"},
        {128, 128, 2049, kTexFormatRGBA32, false, true, "Texture2DArray has out of range depth (got 2049 max supported 2048)"},
        // 4 GiB in one slice: refused, never an empty buffer.
        {16384, 16384, 1, kTexFormatRGBAFloat, false, true, "Texture2DArray is too large; only support up to 2GB sizes"},
        {1024, 1024, 512, kTexFormatRGBA32, false, true, "Texture2DArray is too large; only support up to 2GB sizes"},
    };
    for (const Case& c : cases)
    {
        Texture2DArray* texture = MakeSmall();
        ASSERT_NE(nullptr, texture);
        const uint8_t* before = texture->GetPixelData();
        GetTextureDeviceCaps().has2DArrayTextures = c.supported;
        LogCapture log;
        EXPECT_FALSE(texture->InitTexture(c.width, c.height, c.count, c.format, c.mips)) << c.message;
        GetTextureDeviceCaps().has2DArrayTextures = true;
        const std::vector<CapturedLogEntry> entries = log.Entries();
        ASSERT_EQ(1u, entries.size()) << c.message;
        EXPECT_EQ(c.message, entries[0].message);
        EXPECT_EQ(before, texture->GetPixelData()) << c.message;
        EXPECT_EQ(168u, texture->GetDataSize()) << c.message;
        EXPECT_EQ(84u, texture->GetSliceDataSize()) << c.message;
    }
}

TEST_F(Texture2DArrayTest, PixelAccessNamesASliceAndALevel)
{
    Texture2DArray* texture = MakeSmall();
    ASSERT_NE(nullptr, texture);
    // Level 2 of slice 1 is 1 x 1 at 84 + 64 + 16.
    const ColorRGBA32 one = {10, 20, 30, 40};
    ASSERT_TRUE(texture->SetPixels32(1, &one, 1, 2));
    const uint8_t* bytes = texture->GetPixelData();
    const size_t at = 84 + 64 + 16;
    const uint8_t expected[4] = {10, 20, 30, 40};
    EXPECT_EQ(0, memcmp(expected, bytes + at, 4));
    for (size_t i = 0; i < texture->GetDataSize(); ++i)
    {
        if (i < at || i >= at + 4)
        {
            ASSERT_EQ(0xFF, bytes[i]) << i;
        }
    }
    std::vector<ColorRGBA> level1(4, ColorRGBA(1.0f, 0.0f, 0.5f, 1.0f));
    ASSERT_TRUE(texture->SetPixels(4, level1.data(), 0, 1));
    std::vector<ColorRGBA> read(4);
    ASSERT_TRUE(texture->GetPixels(4, read.data(), 0, 1));
    EXPECT_FLOAT_EQ(128.0f / 255.0f, read[3].b);
    ColorRGBA32 back = {};
    ASSERT_TRUE(texture->GetPixels32(1, &back, 1, 2));
    EXPECT_EQ(30, back.b);
}

TEST_F(Texture2DArrayTest, ElementsAndLevelsAreCheckedElementFirstAndBuffersBySize)
{
    Texture2DArray* texture = MakeSmall();
    ASSERT_NE(nullptr, texture);
    std::vector<ColorRGBA32> colors(17, ColorRGBA32{1, 2, 3, 4});
    std::vector<ColorRGBA> floats(16);
    struct Case
    {
        int element, mip;
        const char* message;
    };
    const Case cases[] = {
        {2, 5, "Invalid Texture2DArray array element (has 2 elements, got index 2)"},
        {-1, 0, "Invalid Texture2DArray array element (has 2 elements, got index -1)"},
        {1, 3, "Invalid Texture2DArray mip level (has 3 mips, got mip 3)"},
        {0, -1, "Invalid Texture2DArray mip level (has 3 mips, got mip -1)"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_FALSE(texture->GetPixels(16, floats.data(), c.element, c.mip)) << c.message;
        EXPECT_FALSE(texture->GetPixels32(16, colors.data(), c.element, c.mip)) << c.message;
        EXPECT_FALSE(texture->SetPixels(16, floats.data(), c.element, c.mip)) << c.message;
        EXPECT_FALSE(texture->SetPixels32(16, colors.data(), c.element, c.mip)) << c.message;
        EXPECT_EQ(4, log.Count(c.message));
        EXPECT_EQ(4u, log.Entries().size()) << c.message;
    }
    {
        LogCapture log;
        EXPECT_FALSE(texture->GetPixels(15, floats.data(), 1, 0));
        EXPECT_EQ(1, log.Count("GetPixels called with insufficient pixel buffer size (15), must be at least 4x4"));
        EXPECT_FALSE(texture->GetPixels32(3, colors.data(), 1, 1));
        EXPECT_EQ(1, log.Count("GetPixels32 called with insufficient pixel buffer size (3), must be at least 2x2"));
        EXPECT_FALSE(texture->SetPixels32(17, colors.data(), 0, 0));
        EXPECT_EQ(1, log.Count("SetPixels32 called with invalid number of pixels in the array"));
        EXPECT_EQ(0xFF, texture->GetPixelData()[0]);
    }
    {
        // No colours or no count: refused silently.
        LogCapture log;
        EXPECT_FALSE(texture->SetPixels32(0, colors.data(), 0, 0));
        EXPECT_FALSE(texture->GetPixels32(16, nullptr, 0, 0));
        EXPECT_TRUE(log.Entries().empty());
    }
    Texture2DArray* empty = Make();
    ASSERT_NE(nullptr, empty);
    LogCapture log;
    EXPECT_FALSE(empty->GetPixels32(16, colors.data(), 0, 0));
    EXPECT_EQ(1, log.Count("Texture2DArray has no data"));
}

TEST_F(Texture2DArrayTest, MipRebuildsWorkSliceBySliceAndRefuseCompressedFormats)
{
    Texture2DArray* texture = MakeSmall();
    ASSERT_NE(nullptr, texture);
    std::vector<ColorRGBA32> second(16, ColorRGBA32{0, 40, 80, 120});
    ASSERT_TRUE(texture->SetPixels32(16, second.data(), 1, 0));
    texture->RebuildMipMap();
    const uint8_t expectSecond[4] = {0, 40, 80, 120};
    const uint8_t untouched[4] = {255, 255, 255, 255};
    for (const size_t level : {size_t(64), size_t(64 + 16)})
    {
        EXPECT_EQ(0, memcmp(expectSecond, texture->GetPixelData() + 84 + level, 4)) << level;
        EXPECT_EQ(0, memcmp(untouched, texture->GetPixelData() + level, 4)) << level;
    }

    Texture2DArray* compressed = Make();
    ASSERT_NE(nullptr, compressed);
    ASSERT_TRUE(compressed->InitTexture(8, 8, 1, kTexFormatDXT5, true));
    std::memset(compressed->GetPixelData(), 0x11, compressed->GetDataSize());
    LogCapture log;
    compressed->RebuildMipMap();
    EXPECT_EQ(1, log.Count("Rebuilding mipmaps of compressed 2DArray textures is not supported"));
    for (uint32_t i = 0; i < compressed->GetDataSize(); ++i)
        ASSERT_EQ(0x11, compressed->GetPixelData()[i]) << i;
}

TEST_F(Texture2DArrayTest, UploadsCarryTheColourSpaceAndKeepTheCPUCopy)
{
    struct Case
    {
        int activeColorSpace;
        int expectedDeviceColorSpace;
    };
    for (const Case& c : {Case{1, 1}, Case{0, 0}})
    {
        SetActiveColorSpaceQuery(c.activeColorSpace == 1 ? +[] { return 1; } : +[] { return 0; });
        Texture2DArray* texture = MakeSmall();
        ASSERT_NE(nullptr, texture);
        texture->SetStoredColorSpace(1);
        texture->SetName("leaves");
        texture->SetIsReadable(false);
        device.arrayUploads.clear();
        texture->Apply(false);
        ASSERT_EQ(1u, device.arrayUploads.size());
        const RecordedVolumeUpload& upload = device.arrayUploads[0];
        EXPECT_EQ(texture->GetTextureID(), upload.textureID);
        EXPECT_EQ(84u, upload.elementSize);
        EXPECT_EQ(4, upload.width);
        EXPECT_EQ(4, upload.height);
        EXPECT_EQ(2, upload.depth);
        EXPECT_EQ(3, upload.mipCount);
        EXPECT_EQ(0u, upload.uploadFlags);
        EXPECT_EQ(c.expectedDeviceColorSpace, upload.colorSpace);
        EXPECT_EQ(std::vector<uint8_t>(168, 0xFF), upload.bytes);
        // Not readable, and still its pixels.
        ASSERT_NE(nullptr, texture->GetPixelData());
        EXPECT_EQ(168u, texture->GetDataSize());
        EXPECT_EQ(texture, Texture::FindTextureByID(texture->GetTextureID()));
        EXPECT_EQ(kTexDim2DArray, device.params.back().dimension);
        EXPECT_EQ("leaves", device.names.back().second);
    }
    SetActiveColorSpaceQuery(nullptr);

    Texture2DArray* texture = MakeSmall();
    ASSERT_NE(nullptr, texture);
    device.arrayUploads.clear();
    GetTextureDeviceCaps().has2DArrayTextures = false;
    texture->Apply(false);
    texture->AfterLoad(kAfterLoadFromSerializedFile);
    GetTextureDeviceCaps().has2DArrayTextures = true;
    EXPECT_TRUE(device.arrayUploads.empty());

    // A device-only copy stays on unload unless forced.
    texture->Apply(false);
    texture->MakeDeviceCopyOnly();
    texture->UnloadFromGfxDevice(false);
    EXPECT_TRUE(device.deletedIDs.empty());
    texture->UnloadFromGfxDevice(true);
    EXPECT_EQ(1u, device.deletedIDs.size());
}

TEST_F(Texture2DArrayTest, TheGeneratedTreeStoresTheColourSpaceAndNoAlignAfterTheMipCount)
{
    Texture2DArray* texture = Make();
    ASSERT_NE(nullptr, texture);
    const std::vector<std::string> rows = TextureTestFixtures::GeneratedTreeRows(*texture);
    const std::vector<std::string> expected = {
        "0 Base Texture2DArray -1 0x8000",
        "1 m_Name string -1 0x8001",
        "2 Array Array -1 0x4001",
        "3 size int 4 0x1",
        "3 data char 1 0x1",
        "1 m_Width int 4 0x10",
        "1 m_Height int 4 0x10",
        "1 m_Depth int 4 0x10",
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
    TypeTree tree(kMemTypeTree);
    TypeTreeGenerator generator(tree, 0);
    texture->SerializeTypeTree(generator);
    EXPECT_EQ(1, tree.GetNode(0).m_Version);
}

TEST_F(Texture2DArrayTest, BothByteOrdersAndTheCheckedReaderRoundTrip)
{
    for (const bool swapped : {false, true})
    {
        Texture2DArray* source = MakeSmall();
        ASSERT_NE(nullptr, source);
        source->SetName("sky");
        source->SetStoredColorSpace(1);
        for (uint32_t i = 0; i < source->GetDataSize(); ++i)
            source->GetPixelData()[i] = static_cast<uint8_t>(i * 7);
        const dynamic_array<uint8_t> bytes = TextureTestFixtures::WriteStreamed(*source, swapped);
        // "sky" (8), six words, 16 settings bytes, colour space, the flag aligned, the count, pixels.
        ASSERT_EQ(8u + 24u + 16u + 4u + 4u + 4u + 168u, bytes.size()) << swapped;
        const uint8_t sliceLittle[4] = {2, 0, 0, 0};
        const uint8_t sliceBig[4] = {0, 0, 0, 2};
        EXPECT_EQ(0, memcmp(bytes.data() + 16, swapped ? sliceBig : sliceLittle, 4)) << swapped;
        EXPECT_EQ(0, memcmp(bytes.data() + 60, source->GetPixelData(), 168)) << swapped;

        Texture2DArray* copy = Make();
        ASSERT_NE(nullptr, copy);
        EXPECT_EQ(bytes.size(), TextureTestFixtures::ReadStreamed(*copy, bytes, swapped)) << swapped;
        EXPECT_STREQ("sky", copy->GetName());
        EXPECT_EQ(2, copy->GetSliceCount());
        EXPECT_EQ(3, copy->GetMipmapCount());
        EXPECT_EQ(1, copy->GetStoredColorSpace());
        EXPECT_EQ(84u, copy->GetSliceDataSize());
        ASSERT_NE(nullptr, copy->GetPixelData());
        EXPECT_EQ(0, memcmp(source->GetPixelData(), copy->GetPixelData(), 168)) << swapped;
    }

    Texture2DArray* source = MakeSmall();
    ASSERT_NE(nullptr, source);
    source->GetPixelData()[167] = 0x5A;
    Texture2DArray* copy = CheckedReadCopy(*source);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(84u, copy->GetSliceDataSize());
    ASSERT_NE(nullptr, copy->GetPixelData());
    EXPECT_EQ(0x5A, copy->GetPixelData()[167]);
    copy->AfterLoad(kAfterLoadFromSerializedFile);
    EXPECT_TRUE(copy->IsUploaded());
}

TEST_F(Texture2DArrayTest, EachSlicesShareOfTheStoredBytesMustHoldItsChain)
{
    struct Case
    {
        const char* what;
        int32_t width, height, count, format, mips;
        uint32_t byteCount;
        bool kept;
        uint32_t sliceSize;
        bool logged;
    };
    // An 8 x 8 RGBA32 slice without mips is 256 bytes: 1000 bytes over 3 slices give 333 each.
    const Case cases[] = {
        {"a share beyond the chain", 8, 8, 3, kTexFormatRGBA32, 1, 1000, true, 333, false},
        {"a share one short of the chain", 8, 8, 3, kTexFormatRGBA32, 1, 767, false, 0, true},
        {"more mips than the sides have", 8, 8, 3, kTexFormatRGBA32, 5, 1000, false, 0, true},
        {"no slices", 8, 8, 0, kTexFormatRGBA32, 1, 1000, false, 0, true},
        {"a format off the table", 8, 8, 3, 37, 1, 1000, false, 0, true},
        {"no width", 0, 8, 3, kTexFormatRGBA32, 1, 1000, false, 0, true},
        {"a side beyond any device", 32768, 8, 3, kTexFormatRGBA32, 1, 1000, false, 0, true},
        {"no bytes at all", 8, 8, 3, kTexFormatRGBA32, 1, 0, false, 0, false},
    };
    for (const Case& c : cases)
    {
        // Empty name, the description, the byte count, sampler settings, colour space, readability, the count.
        TextureTestFixtures::StoredWords stored;
        for (const uint32_t value : {0u, static_cast<uint32_t>(c.width), static_cast<uint32_t>(c.height), static_cast<uint32_t>(c.count), static_cast<uint32_t>(c.format), static_cast<uint32_t>(c.mips), c.byteCount, 0u, 0u, 0u, 0u, 0u, 1u, c.byteCount})
            stored.Word(value);
        stored.Bytes(c.byteCount, 0x33);
        const dynamic_array<uint8_t>& bytes = stored.bytes;

        Texture2DArray* texture = MakeSmall();
        ASSERT_NE(nullptr, texture);
        device.arrayUploads.clear();
        LogCapture log;
        EXPECT_EQ(bytes.size(), TextureTestFixtures::ReadStreamed(*texture, bytes, false)) << c.what;
        EXPECT_EQ(c.kept, texture->GetPixelData() != nullptr) << c.what;
        EXPECT_EQ(c.kept ? c.byteCount : 0u, texture->GetDataSize()) << c.what;
        EXPECT_EQ(c.sliceSize, texture->GetSliceDataSize()) << c.what;
        EXPECT_EQ(c.logged ? 1u : 0u, log.Entries().size()) << c.what;
        texture->AfterLoad(kAfterLoadFromSerializedFile);
        EXPECT_EQ(c.kept, texture->IsUploaded()) << c.what;
        EXPECT_EQ(c.kept ? 1u : 0u, device.arrayUploads.size()) << c.what;
        if (!c.kept)
        {
            EXPECT_EQ(1, texture->GetMipmapCount()) << c.what;
            std::vector<ColorRGBA32> colors(64);
            EXPECT_FALSE(texture->GetPixels32(64, colors.data(), 2, 0)) << c.what;
        }
    }
}
} // namespace texture2d_array_tests
