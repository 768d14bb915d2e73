#include "Runtime/Graphics/Texture3D.h"

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Graphics/Testing/OwnedPixelsTextureTestFixture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace texture3d_tests
{
// Volume textures as version 1 stored them: a mip flag where the count is now.
struct StoredTexture3DVersion1
{
    InlineString name{kMemTest};
    int32_t width = 16;
    int32_t height = 16;
    int32_t depth = 4;
    int32_t format = kTexFormatAlpha8;
    bool mipMap = true;
    GLTextureSettings settings = {2, 1, 0.0f, 1};
    bool readable = true;
    std::vector<uint8_t> pixels;

    static const char* GetTypeName() { return "Texture3D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name", kMetaFlagHidden);
        transfer.Transfer(width, "m_Width");
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(depth, "m_Depth");
        transfer.Transfer(format, "m_Format");
        transfer.Transfer(mipMap, "m_MipMap");
        transfer.Align();
        uint32_t dataSize = static_cast<uint32_t>(pixels.size());
        transfer.Transfer(dataSize, "m_DataSize");
        transfer.Transfer(settings, "m_TextureSettings");
        transfer.Transfer(readable, "m_IsReadable");
        transfer.Align();
        uint32_t byteCount = static_cast<uint32_t>(pixels.size());
        transfer.TransferTypeless(&byteCount, "image data", kMetaFlagHidden);
        transfer.TransferTypelessData(byteCount, pixels.data());
    }
};

class Texture3DTest : public TextureTestFixtures::OwnedPixelsTextureTest<Texture3D, 117>
{
protected:
    // 8 x 4 x 2 ARGB32 with mips: levels of 256, 32, 8 and 4 bytes.
    Texture3D* MakeSmall() { return MakeWithStorage(8, 4, 2, kTexFormatARGB32, true); }
};

TEST_F(Texture3DTest, TheRegistryMakesEmptyReadableVolumes)
{
    Texture3D* texture = Make();
    ASSERT_NE(nullptr, texture);
    ExpectEmptyReadable(*texture, "Texture3D", kTexDim3D);
    EXPECT_EQ(0, texture->GetDepth());
}

TEST_F(Texture3DTest, InitTextureLaysOutTheWholeChainWithASparePixel)
{
    Texture3D* texture = MakeSmall();
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(4, texture->GetMipmapCount());
    // 4 x (64 + 8 + 2 + 1) bytes, then one pixel more.
    EXPECT_EQ(300u, texture->GetDataSize());
    EXPECT_EQ(300u, texture->GetDataMemorySize());
    for (uint32_t i = 0; i < 304; ++i)
        ASSERT_EQ(0xCD, texture->GetPixelData()[i]) << i;
    EXPECT_EQ(2, texture->GetImageCount());
    EXPECT_EQ(0.125f, texture->GetTexelSize().x);
    EXPECT_EQ(0.25f, texture->GetTexelSize().y);
    EXPECT_TRUE(device.volumeUploads.empty());

    // The spare pixel is part of the block the pixels were given, not a write past its end: a
    // sampler may read it. A float volume makes the spare pixel larger than the heap's rounding.
    struct Case
    {
        int side;
        TextureFormat format;
        size_t bytesWithSpare;
    };
    const Case cases[] = {{8, kTexFormatARGB32, 304}, {4, kTexFormatRGBAFloat, 528}};
    BaseAllocator* textureHeap = GetMemoryManager().GetAllocatorForLabel(kMemTexture);
    ASSERT_NE(nullptr, textureHeap);
    for (const Case& c : cases)
    {
        Texture3D* spare = MakeWithStorage(c.side, 4, 2, c.format, c.format == kTexFormatARGB32);
        ASSERT_NE(nullptr, spare);
        EXPECT_GE(textureHeap->GetPtrSize(spare->GetPixelData()), c.bytesWithSpare) << c.format;
    }

    // Sides of 0 still make one level.
    Texture3D* empty = Make();
    ASSERT_NE(nullptr, empty);
    ASSERT_TRUE(empty->InitTexture(0, 0, 0, kTexFormatARGB32, true));
    EXPECT_EQ(1, empty->GetMipmapCount());
}

TEST_F(Texture3DTest, InitTextureRefusesInItsOrderAndKeepsTheOldStorage)
{
    struct Case
    {
        int width, height, depth;
        TextureFormat format;
        bool mips;
        const char* message;
    };
    const Case cases[] = {
        {3, 4, 4, 38, false, "Texture3D has non-power of two size (3x4x4)"},
        {4, 4, 4, 38, false, "Invalid texture format (38) for Texture3D"},
        {4096, 4, 4, kTexFormatDXT1, false, "Texture3D does not support compressed formats (format 10)"},
        {4096, 4, 4, kTexFormatARGB32, false, "Texture3D has out of range width / height / depth (4096x4x4, max allowed 2048)"},
        {4, 4, -4, kTexFormatARGB32, false, "Texture3D has non-power of two size (4x4x-4)"},
        // 2^37 and exactly 2^31 bytes.
        {2048, 2048, 2048, kTexFormatRGBAFloat, false, "Texture3D (2048x2048x2048) is too large, currently up to 2GB is allowed"},
        {2048, 2048, 128, kTexFormatARGB32, false, "Texture3D (2048x2048x128) is too large, currently up to 2GB is allowed"},
    };
    for (const Case& c : cases)
    {
        Texture3D* texture = MakeSmall();
        ASSERT_NE(nullptr, texture);
        const uint8_t* before = texture->GetPixelData();
        LogCapture log;
        EXPECT_FALSE(texture->InitTexture(c.width, c.height, c.depth, c.format, c.mips)) << c.message;
        const std::vector<CapturedLogEntry> entries = log.Entries();
        ASSERT_EQ(1u, entries.size()) << c.message;
        EXPECT_EQ(c.message, entries[0].message);
        EXPECT_EQ(before, texture->GetPixelData()) << c.message;
        EXPECT_EQ(300u, texture->GetDataSize()) << c.message;
        EXPECT_EQ(8, texture->GetDataWidth()) << c.message;
        EXPECT_EQ(4, texture->GetMipmapCount()) << c.message;
    }
}

TEST_F(Texture3DTest, AGibibyteVolumeIsAccepted)
{
    Texture3D* texture = Make();
    ASSERT_NE(nullptr, texture);
    LogCapture log;
    ASSERT_TRUE(texture->InitTexture(2048, 2048, 64, kTexFormatARGB32, false));
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(1u << 30, texture->GetDataSize());
    EXPECT_EQ(0xCD, texture->GetPixelData()[(1u << 30) + 3]);
}

TEST_F(Texture3DTest, PixelAccessSeesEachLevelAsOneTallImage)
{
    Texture3D* texture = MakeSmall();
    ASSERT_NE(nullptr, texture);
    // Level 1 is 4 x 2 x 1 at byte 256.
    std::vector<ColorRGBA32> level1(8);
    for (size_t i = 0; i < level1.size(); ++i)
        level1[i] = ColorRGBA32{static_cast<uint8_t>(i), 20, 30, 40};
    texture->SetPixels32(8, level1.data(), 1);
    const uint8_t* bytes = texture->GetPixelData();
    // ARGB32 stores A, R, G, B.
    const uint8_t expected[4] = {40, 7, 20, 30};
    EXPECT_EQ(0, memcmp(expected, bytes + 256 + 7 * 4, 4));
    EXPECT_EQ(0xCD, bytes[255]);
    EXPECT_EQ(0xCD, bytes[256 + 32]);
    std::vector<ColorRGBA32> read(8);
    ASSERT_TRUE(texture->GetPixels32(read.data(), 1));
    EXPECT_EQ(7, read[7].r);
    EXPECT_EQ(40, read[7].a);

    // Float colours over level 0: 8 wide, 4 x 2 rows.
    std::vector<ColorRGBA> level0(64, ColorRGBA(1.0f, 0.0f, 0.5f, 1.0f));
    texture->SetPixels(64, level0.data(), 0);
    std::vector<ColorRGBA> floats(64);
    ASSERT_TRUE(texture->GetPixels(floats.data(), 0));
    EXPECT_FLOAT_EQ(128.0f / 255.0f, floats[63].b);
    EXPECT_EQ(0, memcmp(expected, bytes + 256 + 7 * 4, 4));

    // The spare pixel is not part of any level.
    const uint8_t first[4] = {255, 255, 0, 128};
    EXPECT_EQ(0, memcmp(first, bytes, 4));
    EXPECT_EQ(0xCD, bytes[300]);
}

TEST_F(Texture3DTest, PixelAccessRefusalsWriteNothing)
{
    Texture3D* texture = MakeSmall();
    ASSERT_NE(nullptr, texture);
    std::vector<ColorRGBA32> colors(64, ColorRGBA32{1, 2, 3, 4});
    {
        LogCapture log;
        texture->SetPixels32(63, colors.data(), 0);
        EXPECT_EQ(1, log.Count("SetPixels32 called with invalid number of pixels in the array"));
        for (uint32_t i = 0; i < texture->GetDataSize(); ++i)
            ASSERT_EQ(0xCD, texture->GetPixelData()[i]) << i;
    }
    {
        LogCapture log;
        EXPECT_FALSE(texture->GetPixels32(colors.data(), 4));
        std::vector<ColorRGBA> floats(64);
        EXPECT_FALSE(texture->GetPixels(floats.data(), -1));
        texture->SetPixels32(1, colors.data(), 4);
        EXPECT_EQ(3, log.Count("Invalid mip level"));
    }
    {
        // No colours or no count: nothing, silently; a null destination too.
        LogCapture log;
        texture->SetPixels32(0, colors.data(), 0);
        texture->SetPixels(64, nullptr, 0);
        EXPECT_FALSE(texture->GetPixels32(nullptr, 0));
        EXPECT_TRUE(log.Entries().empty());
    }
    Texture3D* empty = Make();
    ASSERT_NE(nullptr, empty);
    LogCapture log;
    EXPECT_FALSE(empty->GetPixels32(colors.data(), 0));
    empty->SetPixels32(1, colors.data(), 0);
    EXPECT_EQ(2, log.Count("Texture has no data"));
}

TEST_F(Texture3DTest, MipRebuildsHalveEverySideFromLevelZero)
{
    Texture3D* texture = MakeSmall();
    ASSERT_NE(nullptr, texture);
    std::vector<ColorRGBA32> level0(64, ColorRGBA32{200, 100, 50, 255});
    texture->SetPixels32(64, level0.data(), 0);
    texture->RebuildMipMap();
    const uint8_t expected[4] = {255, 200, 100, 50};
    for (const size_t level : {size_t(256), size_t(288), size_t(296)})
        EXPECT_EQ(0, memcmp(expected, texture->GetPixelData() + level, 4)) << level;
    // The spare pixel stays out of the chain.
    EXPECT_EQ(0xCD, texture->GetPixelData()[300]);
}

TEST_F(Texture3DTest, ApplyUploadsTheWholeChainOnceWithItsSettings)
{
    Texture3D* texture = MakeSmall();
    ASSERT_NE(nullptr, texture);
    texture->SetName("fog");
    texture->Apply(false);
    ASSERT_EQ(1u, device.volumeUploads.size());
    const RecordedVolumeUpload& upload = device.volumeUploads[0];
    EXPECT_EQ(texture->GetTextureID(), upload.textureID);
    EXPECT_EQ(300u, upload.dataSize);
    EXPECT_EQ(8, upload.width);
    EXPECT_EQ(4, upload.height);
    EXPECT_EQ(2, upload.depth);
    EXPECT_EQ(kTexFormatARGB32, upload.format);
    EXPECT_EQ(4, upload.mipCount);
    EXPECT_EQ(0u, upload.uploadFlags);
    EXPECT_EQ(std::vector<uint8_t>(300, 0xCD), upload.bytes);
    EXPECT_EQ(texture, Texture::FindTextureByID(texture->GetTextureID()));
    ASSERT_EQ(1u, device.params.size());
    EXPECT_EQ(kTexDim3D, device.params[0].dimension);
    EXPECT_TRUE(device.params[0].hasMipMaps);
    ASSERT_EQ(1u, device.names.size());
    EXPECT_EQ("fog", device.names[0].second);
    EXPECT_TRUE(texture->IsUploaded());
    EXPECT_NE(nullptr, texture->GetPixelData());

    // Without volume textures the CPU copy stays and nothing reaches the device.
    GetTextureDeviceCaps().has3DTextures = false;
    texture->Apply(false);
    texture->AfterLoad(kAfterLoadFromSerializedFile);
    GetTextureDeviceCaps().has3DTextures = true;
    EXPECT_EQ(1u, device.volumeUploads.size());
}

TEST_F(Texture3DTest, ANonReadableVolumeDropsItsPixelsAndADeviceOnlyCopyStaysOnUnload)
{
    Texture3D* texture = MakeSmall();
    ASSERT_NE(nullptr, texture);
    texture->SetIsReadable(false);
    texture->Apply(false);
    ASSERT_EQ(1u, device.volumeUploads.size());
    EXPECT_EQ(300u, device.volumeUploads[0].bytes.size());
    EXPECT_EQ(nullptr, texture->GetPixelData());
    EXPECT_EQ(0u, texture->GetDataSize());
    {
        LogCapture log;
        std::vector<ColorRGBA32> colors(64);
        EXPECT_FALSE(texture->GetPixels32(colors.data(), 0));
        EXPECT_EQ(1, log.Count("Texture has no data"));
    }

    const TextureID id = texture->GetTextureID();
    texture->MakeDeviceCopyOnly();
    texture->UnloadFromGfxDevice(false);
    texture->UploadToGfxDevice();
    EXPECT_TRUE(device.deletedIDs.empty());
    EXPECT_TRUE(texture->IsUploaded());
    EXPECT_EQ(1u, device.volumeUploads.size());
    texture->UnloadFromGfxDevice(true);
    EXPECT_EQ(std::vector<TextureID>{id}, device.deletedIDs);
    EXPECT_FALSE(texture->IsUploaded());

    // A readable one is unloaded without force, keeps its pixels and uploads them again.
    Texture3D* readable = MakeSmall();
    ASSERT_NE(nullptr, readable);
    readable->Apply(false);
    readable->UnloadFromGfxDevice(false);
    EXPECT_EQ(2u, device.deletedIDs.size());
    EXPECT_NE(nullptr, readable->GetPixelData());
    readable->UploadToGfxDevice();
    EXPECT_EQ(3u, device.volumeUploads.size());

    // Destruction deletes the device texture and releases the id.
    m_Textures.pop_back();
    const TextureID readableID = readable->GetTextureID();
    DestroyObjectNow(readable);
    EXPECT_EQ(readableID, device.deletedIDs.back());
    EXPECT_EQ(readableID, device.freedIDs.back());
    EXPECT_EQ(nullptr, Texture::FindTextureByID(readableID));
}

TEST_F(Texture3DTest, ExtractImageTakesTheFirstSliceOfLevelZero)
{
    Texture3D* texture = Make();
    ASSERT_NE(nullptr, texture);
    ASSERT_TRUE(texture->InitTexture(2, 2, 2, kTexFormatRGBA32, false));
    for (uint32_t i = 0; i < 32; ++i)
        texture->GetPixelData()[i] = static_cast<uint8_t>(i);
    uint8_t out[16] = {};
    const ImageView destination(2, 2, 8, kTexFormatRGBA32, out);
    ASSERT_TRUE(texture->ExtractImage(destination, kImageBlitCopy, false, 0));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(i, out[i]) << i;
    Texture3D* empty = Make();
    ASSERT_NE(nullptr, empty);
    EXPECT_FALSE(empty->ExtractImage(destination, kImageBlitCopy, false, 0));
}

TEST_F(Texture3DTest, TheGeneratedTreeIsVersionTwoWithTheAlignAfterTheMipCount)
{
    Texture3D* texture = Make();
    ASSERT_NE(nullptr, texture);
    const std::vector<std::string> rows = TextureTestFixtures::GeneratedTreeRows(*texture);
    const std::vector<std::string> expected = {
        "0 Base Texture3D -1 0x8000",
        "1 m_Name string -1 0x8001",
        "2 Array Array -1 0x4001",
        "3 size int 4 0x1",
        "3 data char 1 0x1",
        "1 m_Width int 4 0x10",
        "1 m_Height int 4 0x10",
        "1 m_Depth int 4 0x10",
        "1 m_Format int 4 0x0",
        "1 m_MipCount int 4 0x4010",
        "1 m_DataSize unsigned int 4 0x10",
        "1 m_TextureSettings GLTextureSettings 16 0x0",
        "2 m_FilterMode int 4 0x0",
        "2 m_Aniso int 4 0x0",
        "2 m_MipBias float 4 0x0",
        "2 m_WrapMode int 4 0x0",
        "1 m_IsReadable bool 1 0x4000",
        "1 image data TypelessData -1 0x4001",
        "2 size int 4 0x1",
        "2 data UInt8 1 0x1",
    };
    EXPECT_EQ(expected, rows);
    TypeTree tree(kMemTypeTree);
    TypeTreeGenerator generator(tree, 0);
    texture->SerializeTypeTree(generator);
    EXPECT_EQ(2, tree.GetNode(0).m_Version);
}

TEST_F(Texture3DTest, BothByteOrdersRoundTripWithoutReorderingPixels)
{
    for (const bool swapped : {false, true})
    {
        Texture3D* source = MakeSmall();
        ASSERT_NE(nullptr, source);
        source->SetName("fog");
        source->GetSettings().m_MipBias = 0.5f;
        source->SetIsReadable(false);
        for (uint32_t i = 0; i < source->GetDataSize(); ++i)
            source->GetPixelData()[i] = static_cast<uint8_t>(i * 7);

        const dynamic_array<uint8_t> bytes = TextureTestFixtures::WriteStreamed(*source, swapped);
        // Name "fog" (4 + 3, aligned to 8), six words, 16 settings bytes, the flag aligned to 4, the
        // byte count and the pixels.
        ASSERT_EQ(8u + 24u + 16u + 4u + 4u + 300u, bytes.size()) << swapped;
        const uint8_t depthLittle[4] = {2, 0, 0, 0};
        const uint8_t depthBig[4] = {0, 0, 0, 2};
        EXPECT_EQ(0, memcmp(bytes.data() + 16, swapped ? depthBig : depthLittle, 4)) << swapped;
        // The mip bias swaps as a 32-bit value too.
        const uint8_t biasLittle[4] = {0, 0, 0, 0x3F};
        const uint8_t biasBig[4] = {0x3F, 0, 0, 0};
        EXPECT_EQ(0, memcmp(bytes.data() + 40, swapped ? biasBig : biasLittle, 4)) << swapped;
        EXPECT_EQ(0, memcmp(bytes.data() + 56, source->GetPixelData(), 300)) << swapped;

        Texture3D* copy = Make();
        ASSERT_NE(nullptr, copy);
        EXPECT_EQ(bytes.size(), TextureTestFixtures::ReadStreamed(*copy, bytes, swapped)) << swapped;
        EXPECT_STREQ("fog", copy->GetName());
        EXPECT_EQ(8, copy->GetDataWidth());
        EXPECT_EQ(4, copy->GetDataHeight());
        EXPECT_EQ(2, copy->GetDepth());
        EXPECT_EQ(kTexFormatARGB32, copy->GetTextureFormat());
        EXPECT_EQ(4, copy->GetMipmapCount());
        EXPECT_EQ(300u, copy->GetDataSize());
        EXPECT_EQ(0.5f, copy->GetMipMapBias());
        EXPECT_FALSE(copy->IsReadable());
        EXPECT_EQ(0.125f, copy->GetTexelSize().x);
        ASSERT_NE(nullptr, copy->GetPixelData());
        EXPECT_EQ(0, memcmp(source->GetPixelData(), copy->GetPixelData(), 300)) << swapped;
    }
}

TEST_F(Texture3DTest, TheCheckedReaderTakesItsOwnTreeAndVersionOneMipFlags)
{
    Texture3D* source = MakeSmall();
    ASSERT_NE(nullptr, source);
    source->GetPixelData()[299] = 0x5A;
    Texture3D* copy = CheckedReadCopy(*source);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(4, copy->GetMipmapCount());
    ASSERT_NE(nullptr, copy->GetPixelData());
    EXPECT_EQ(0x5A, copy->GetPixelData()[299]);
    copy->AfterLoad(kAfterLoadFromSerializedFile);
    EXPECT_TRUE(copy->IsUploaded());

    // Version 1: 16 x 16 x 4 with the flag set has the full chain of five levels.
    struct Case
    {
        bool mipMap;
        int mipCount;
        size_t bytes;
    };
    const Case cases[] = {{true, 5, 1024 + 128 + 16 + 4 + 1}, {false, 1, 1024}};
    for (const Case& c : cases)
    {
        StoredTexture3DVersion1 stored;
        stored.mipMap = c.mipMap;
        stored.pixels.assign(c.bytes, 0x11);
        TypeTree oldTree(kMemTypeTree);
        GenerateValueTypeTree(stored, oldTree, 0);
        EXPECT_EQ(1, oldTree.GetNode(0).m_Version);
        dynamic_array<uint8_t> oldBytes(kMemTest);
        MemoryCacheWriter writerCache(oldBytes);
        StreamedBinaryWriter writer(0);
        writer.GetCachedWriter().InitWrite(writerCache);
        stored.Transfer(writer);
        ASSERT_TRUE(writer.GetCachedWriter().CompleteWriting());

        Texture3D* old = Make();
        ASSERT_NE(nullptr, old);
        MemoryCacheReader oldCache(oldBytes);
        ASSERT_TRUE(SafeReadObject(*old, oldTree.Root(), oldCache, 0, static_cast<uint32_t>(oldBytes.size()), 0));
        EXPECT_EQ(c.mipCount, old->GetMipmapCount()) << c.mipMap;
        EXPECT_EQ(4, old->GetDepth());
        EXPECT_EQ(2, old->GetFilterMode());
        ASSERT_NE(nullptr, old->GetPixelData()) << c.mipMap;
        EXPECT_EQ(static_cast<uint32_t>(c.bytes), old->GetDataSize());
    }
}

TEST_F(Texture3DTest, StoredDescriptionsThatDoNotHoldTheChainLeaveNoPixels)
{
    struct Case
    {
        const char* what;
        int32_t width, height, depth, format, mips;
        uint32_t byteCount;
        bool logged;
    };
    // 4 x 4 x 4 ARGB32 with its three levels needs 256 + 32 + 4 = 292 bytes.
    const Case cases[] = {
        {"bytes one short of the chain", 4, 4, 4, kTexFormatARGB32, 3, 291, true},
        {"more mips than the sides have", 4, 4, 4, kTexFormatARGB32, 4, 292, true},
        {"no mips at all", 4, 4, 4, kTexFormatARGB32, 0, 292, true},
        {"a format off the table", 4, 4, 4, 37, 3, 292, true},
        {"a negative side", -4, 4, 4, kTexFormatARGB32, 3, 292, true},
        {"a depth of minus one", 4, 4, -1, kTexFormatARGB32, 1, 292, true},
        {"a side beyond 2048", 4096, 4, 4, kTexFormatARGB32, 1, 292, true},
        {"a depth of 2049", 1, 1, 2049, kTexFormatAlpha8, 1, 2049, true},
        {"sides whose product wraps in 32 bits", 2048, 2048, 2048, kTexFormatRGBAFloat, 1, 292, true},
        {"no bytes at all", 4, 4, 4, kTexFormatARGB32, 3, 0, false},
    };
    for (const Case& c : cases)
    {
        // Empty name, the description, the byte count, sampler settings, readability, the count.
        TextureTestFixtures::StoredWords stored;
        for (const uint32_t value : {0u, static_cast<uint32_t>(c.width), static_cast<uint32_t>(c.height), static_cast<uint32_t>(c.depth), static_cast<uint32_t>(c.format), static_cast<uint32_t>(c.mips), c.byteCount, 0u, 0u, 0u, 0u, 1u, c.byteCount})
            stored.Word(value);
        stored.Bytes(c.byteCount, 0x33);
        const dynamic_array<uint8_t>& bytes = stored.bytes;

        Texture3D* texture = MakeSmall();
        ASSERT_NE(nullptr, texture);
        LogCapture log;
        EXPECT_EQ(bytes.size(), TextureTestFixtures::ReadStreamed(*texture, bytes, false)) << c.what;
        EXPECT_EQ(nullptr, texture->GetPixelData()) << c.what;
        EXPECT_EQ(0u, texture->GetDataSize()) << c.what;
        EXPECT_EQ(1, texture->GetMipmapCount()) << c.what;
        EXPECT_EQ(c.logged ? 1u : 0u, log.Entries().size()) << c.what;
        texture->AfterLoad(kAfterLoadFromSerializedFile);
        EXPECT_FALSE(texture->IsUploaded()) << c.what;
        std::vector<ColorRGBA32> colors(64);
        EXPECT_FALSE(texture->GetPixels32(colors.data(), 0)) << c.what;
        texture->RebuildMipMap();
    }
    EXPECT_TRUE(device.volumeUploads.empty());
}

TEST_F(Texture3DTest, StoredDescriptionsAtTheLimitsKeepTheirPixels)
{
    struct Case
    {
        const char* what;
        int32_t width, height, depth, format, mips;
        uint32_t byteCount;
    };
    // A side of 0 still lays out one texel's row, column or slice, as InitTexture does.
    const Case cases[] = {
        {"no depth", 4, 4, 0, kTexFormatARGB32, 1, 64},
        {"no width", 0, 4, 4, kTexFormatARGB32, 1, 64},
        {"no height", 4, 0, 4, kTexFormatARGB32, 1, 64},
        {"a depth of 2048", 1, 1, 2048, kTexFormatAlpha8, 1, 2048},
        {"a width of 2048", 2048, 1, 1, kTexFormatAlpha8, 1, 2048},
        {"bytes exactly the chain", 4, 4, 4, kTexFormatARGB32, 3, 292},
    };
    for (const Case& c : cases)
    {
        TextureTestFixtures::StoredWords stored;
        for (const uint32_t value : {0u, static_cast<uint32_t>(c.width), static_cast<uint32_t>(c.height), static_cast<uint32_t>(c.depth), static_cast<uint32_t>(c.format), static_cast<uint32_t>(c.mips), c.byteCount, 0u, 0u, 0u, 0u, 1u, c.byteCount})
            stored.Word(value);
        stored.Bytes(c.byteCount, 0x33);

        Texture3D* texture = Make();
        ASSERT_NE(nullptr, texture);
        LogCapture log;
        EXPECT_EQ(stored.bytes.size(), TextureTestFixtures::ReadStreamed(*texture, stored.bytes, false)) << c.what;
        EXPECT_TRUE(log.Entries().empty()) << c.what;
        ASSERT_NE(nullptr, texture->GetPixelData()) << c.what;
        EXPECT_EQ(c.byteCount, texture->GetDataSize()) << c.what;
        EXPECT_EQ(0x33, texture->GetPixelData()[c.byteCount - 1]) << c.what;
        EXPECT_EQ(c.mips, texture->GetMipmapCount()) << c.what;
        EXPECT_EQ(c.width, texture->GetDataWidth()) << c.what;
        EXPECT_EQ(c.depth, texture->GetDepth()) << c.what;
    }
}

TEST_F(Texture3DTest, LoadedCompressedVolumesRefuseMipRebuilds)
{
    // 4 x 4 x 1 DXT1 with three levels: one 8-byte block each.
    TextureTestFixtures::StoredWords stored;
    for (const uint32_t value : {0u, 4u, 4u, 1u, uint32_t(kTexFormatDXT1), 3u, 24u, 1u, 1u, 0u, 0u, 1u, 24u})
        stored.Word(value);
    stored.Bytes(24, 0x11);
    const dynamic_array<uint8_t>& bytes = stored.bytes;
    Texture3D* texture = Make();
    ASSERT_NE(nullptr, texture);
    ASSERT_EQ(bytes.size(), TextureTestFixtures::ReadStreamed(*texture, bytes, false));
    ASSERT_NE(nullptr, texture->GetPixelData());
    LogCapture log;
    texture->RebuildMipMap();
    EXPECT_EQ(1, log.Count("Rebuilding mipmaps of compressed textures is not supported"));
    for (uint32_t i = 0; i < 24; ++i)
        ASSERT_EQ(0x11, texture->GetPixelData()[i]) << i;
}
} // namespace texture3d_tests
