#include "Runtime/Graphics/Texture2D.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/Graphics/Testing/TextureTestFixtures.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Utilities/InlineString.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using TextureTestFixtures::NewTexture2D;

struct StoredRow
{
    int depth;
    std::string name;
    std::string type;
    int32_t byteSize;
    uint32_t metaFlags;
    int version;
    bool isArray;

    bool operator==(const StoredRow& other) const
    {
        return depth == other.depth && name == other.name && type == other.type && byteSize == other.byteSize &&
               metaFlags == other.metaFlags && version == other.version && isArray == other.isArray;
    }
};

std::ostream& operator<<(std::ostream& stream, const StoredRow& row)
{
    return stream << "{" << row.depth << " " << row.name << " " << row.type << " " << row.byteSize << " 0x" << std::hex
                  << row.metaFlags << std::dec << " v" << row.version << (row.isArray ? " array" : "") << "}";
}

std::vector<StoredRow> RowsOf(const TypeTree& tree)
{
    std::vector<StoredRow> rows;
    for (int i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator node(&tree, i);
        const TypeTreeNode& record = tree.GetNode(i);
        rows.push_back({record.m_Depth, node.Name(), node.Type(), record.m_ByteSize, record.m_MetaFlag, record.m_Version,
                        record.m_IsArray != 0});
    }
    return rows;
}

// A texture's stored form with every description field as given, so that a test can write
// descriptions the engine itself never makes; version 1 stores the mip flag in place of the count.
struct StoredTexture2D
{
    int version = 2;
    InlineString name{kMemTest};
    int32_t width = 0;
    int32_t height = 0;
    int32_t imageSize = 0;
    int32_t format = kTexFormatRGBA32;
    int32_t mipCount = 1;
    bool mipMap = false;
    bool readable = true;
    int32_t imageCount = 1;
    int32_t dimension = 2;
    GLTextureSettings settings = {1, 1, 0.0f, 0};
    int32_t lightmapFormat = 0;
    int32_t colorSpace = 0;
    std::vector<uint8_t> pixels;
    StreamingInfo streamData;

    static const char* GetTypeName() { return "Texture2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(name, "m_Name", kMetaFlagHidden);
        transfer.Transfer(width, "m_Width");
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(imageSize, "m_CompleteImageSize");
        transfer.Transfer(format, "m_TextureFormat");
        if (version == 1)
            transfer.Transfer(mipMap, "m_MipMap");
        else
            transfer.Transfer(mipCount, "m_MipCount");
        transfer.Transfer(readable, "m_IsReadable");
        transfer.Align();
        transfer.Transfer(imageCount, "m_ImageCount");
        transfer.Transfer(dimension, "m_TextureDimension");
        transfer.Transfer(settings, "m_TextureSettings");
        transfer.Transfer(lightmapFormat, "m_LightmapFormat");
        transfer.Transfer(colorSpace, "m_ColorSpace");
        uint32_t byteCount = static_cast<uint32_t>(pixels.size());
        transfer.TransferTypeless(&byteCount, "image data");
        transfer.TransferTypelessData(byteCount, pixels.data());
        transfer.Transfer(streamData, "m_StreamData");
    }
};

dynamic_array<uint8_t> BytesOf(StoredTexture2D& stored)
{
    dynamic_array<uint8_t> bytes(kMemTest);
    MemoryCacheWriter cache(bytes);
    StreamedBinaryWriter writer(0);
    writer.GetCachedWriter().InitWrite(cache);
    SerializeTraits<StoredTexture2D>::Transfer(stored, writer);
    EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    return bytes;
}

// The older version: a 256 x 128 RGBA32 texture, not readable, with its levels down to 1 x 1 when
// it has mip maps.
StoredTexture2D Version1Texture2D(bool mipMap)
{
    StoredTexture2D stored;
    stored.version = 1;
    stored.width = 256;
    stored.height = 128;
    stored.mipMap = mipMap;
    stored.imageSize = mipMap ? 174764 : 256 * 128 * 4;
    stored.readable = false;
    stored.settings = {2, 3, 0.5f, 1};
    return stored;
}

bool ReadCheckedFrom(StoredTexture2D& stored, Texture2D& texture)
{
    TypeTree tree(kMemTypeTree);
    GenerateValueTypeTree(stored, tree, 0);
    const dynamic_array<uint8_t> bytes = BytesOf(stored);
    MemoryCacheReader cache(bytes);
    return SafeReadObject(texture, tree.Root(), cache, 0, static_cast<uint32_t>(bytes.size()), 0);
}

class Texture2DSerializationTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (Texture2D* texture : m_Textures)
            DestroyObjectNow(texture);
    }
    Texture2D* Make()
    {
        Texture2D* texture = NewTexture2D();
        m_Textures.push_back(texture);
        return texture;
    }

    RecordingTextureDevice device;
    std::vector<Texture2D*> m_Textures;
};

TEST_F(Texture2DSerializationTest, TheGeneratedTreeIsTheStoredForm)
{
    Texture2D* texture = Make();
    TypeTree tree(kMemTypeTree);
    TypeTreeGenerator generator(tree, 0);
    texture->SerializeTypeTree(generator);
    const std::vector<StoredRow> expected = {
        {0, "Base", "Texture2D", -1, 0x8000, 2, false},
        {1, "m_Name", "string", -1, 0x8001, 1, false},
        {2, "Array", "Array", -1, 0x4001, 1, true},
        {3, "size", "int", 4, 0x1, 1, false},
        {3, "data", "char", 1, 0x1, 1, false},
        {1, "m_Width", "int", 4, 0x10, 1, false},
        {1, "m_Height", "int", 4, 0x10, 1, false},
        {1, "m_CompleteImageSize", "int", 4, 0x10, 1, false},
        {1, "m_TextureFormat", "int", 4, 0x1, 1, false},
        {1, "m_MipCount", "int", 4, 0x10, 1, false},
        {1, "m_IsReadable", "bool", 1, 0x4000, 1, false},
        {1, "m_ImageCount", "int", 4, 0x10, 1, false},
        {1, "m_TextureDimension", "int", 4, 0x1, 1, false},
        {1, "m_TextureSettings", "GLTextureSettings", 16, 0x0, 1, false},
        {2, "m_FilterMode", "int", 4, 0x0, 1, false},
        {2, "m_Aniso", "int", 4, 0x0, 1, false},
        {2, "m_MipBias", "float", 4, 0x0, 1, false},
        {2, "m_WrapMode", "int", 4, 0x0, 1, false},
        {1, "m_LightmapFormat", "int", 4, 0x0, 1, false},
        {1, "m_ColorSpace", "int", 4, 0x0, 1, false},
        {1, "image data", "TypelessData", -1, 0x4001, 1, true},
        {2, "size", "int", 4, 0x1, 1, false},
        {2, "data", "UInt8", 1, 0x1, 1, false},
        {1, "m_StreamData", "StreamingInfo", -1, 0x8000, 1, false},
        {2, "offset", "unsigned int", 4, 0x0, 1, false},
        {2, "size", "unsigned int", 4, 0x0, 1, false},
        {2, "path", "string", -1, 0x8000, 1, false},
        {3, "Array", "Array", -1, 0x4001, 1, true},
        {4, "size", "int", 4, 0x1, 1, false},
        {4, "data", "char", 1, 0x1, 1, false},
    };
    EXPECT_EQ(expected, RowsOf(tree));
}

TEST_F(Texture2DSerializationTest, BothByteOrdersRoundTripAndSwapOnlyMultiByteFormats)
{
    struct Case
    {
        TextureFormat format;
        bool swapped;
        bool bytesReversedInFile;
    };
    const Case cases[] = {{kTexFormatRGB565, true, true},  {kTexFormatRGB565, false, false}, {kTexFormatRGBA32, true, false},
                          {kTexFormatARGBFloat, true, true}, {kTexFormatRGBA4444, true, true},   {kTexFormatAlpha8, true, false}};
    for (const Case& c : cases)
    {
        Texture2D* source = Make();
        ASSERT_TRUE(source->InitTexture(4, 2, c.format, 0, 1, -1, 0));
        source->SetName("bricks");
        source->SetWrapMode(1);
        source->SetAnisoLevel(5);
        SharedTextureData& pixels = *source->GetTexData();
        const size_t imageBytes = static_cast<size_t>(pixels.GetImageSize());
        for (size_t i = 0; i < imageBytes; ++i)
            pixels.GetData()[i] = static_cast<uint8_t>(i * 7 + 1);

        const dynamic_array<uint8_t> bytes = TextureTestFixtures::WriteStreamed(*source, c.swapped);
        // The pixel block ends 16 bytes before the end (the stream range: offset, size, empty path).
        const uint8_t* stored = bytes.data() + bytes.size() - 12 - imageBytes;
        const size_t unit = c.format == kTexFormatARGBFloat ? 4 : 2;
        const bool reversed = stored[0] == pixels.GetData()[unit - 1] && stored[unit - 1] == pixels.GetData()[0];
        EXPECT_EQ(c.bytesReversedInFile, reversed) << "format " << c.format;
        if (!c.bytesReversedInFile)
        {
            EXPECT_EQ(0, memcmp(stored, pixels.GetData(), imageBytes)) << "format " << c.format;
        }

        Texture2D* copy = Make();
        EXPECT_EQ(bytes.size(), TextureTestFixtures::ReadStreamed(*copy, bytes, c.swapped)) << "format " << c.format;
        ASSERT_NE(nullptr, copy->GetTexData());
        EXPECT_EQ(0, memcmp(copy->GetTexData()->GetData(), pixels.GetData(), imageBytes)) << "format " << c.format;
        EXPECT_STREQ("bricks", copy->GetName());
        EXPECT_EQ(4, copy->GetDataWidth());
        EXPECT_EQ(2, copy->GetDataHeight());
        EXPECT_EQ(c.format, copy->GetTextureFormat());
        EXPECT_EQ(1, copy->GetWrapMode());
        EXPECT_EQ(5, copy->GetAnisoLevel());
        EXPECT_EQ(kTexDim2D, copy->GetDimension());
        EXPECT_EQ(0.25f, copy->GetTexelSize().x);
    }
}

TEST_F(Texture2DSerializationTest, ATextureWithoutPixelsStoresAnEmptyDescription)
{
    Texture2D* texture = Make();
    const dynamic_array<uint8_t> bytes = TextureTestFixtures::WriteStreamed(*texture, false);
    // Name (empty: 4), width, height, image size, format, mip count, readable with padding, image
    // count, dimension, 16 bytes of settings, usage, colour space, 0 image bytes, the stream range.
    std::vector<int32_t> words(bytes.size() / 4);
    memcpy(words.data(), bytes.data(), words.size() * 4);
    const std::vector<int32_t> expected = {0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(expected.size(), words.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        if (i == 13)
            continue;  // the mip bias: a float 0
        EXPECT_EQ(expected[i], words[i]) << "word " << i;
    }
}

TEST_F(Texture2DSerializationTest, ReadabilityDecidesWhetherAnEmptyImageIsAllocated)
{
    Texture2D* source = Make();
    ASSERT_TRUE(source->InitTexture(8, 8, kTexFormatRGBA32, 0, 1, -1, 0));
    // A description with no stored bytes: the pixels were streamed.
    dynamic_array<uint8_t> bytes = TextureTestFixtures::WriteStreamed(*source, false);
    struct Case
    {
        bool readable;
        uint32_t flags;
        bool expectAllocated;
    };
    const Case cases[] = {{true, 0, true}, {false, 0, false}, {false, 0x1000000, true}};
    for (const Case& c : cases)
    {
        source->SetIsReadable(c.readable);
        Texture2D* empty = Make();
        ASSERT_TRUE(empty->InitTexture(8, 8, kTexFormatRGBA32, 0, 1, -1, 0));
        // Drop the bytes: write the texture, then cut the count to 0 and the bytes away.
        dynamic_array<uint8_t> stored = TextureTestFixtures::WriteStreamed(*source, false);
        const size_t imageBytes = 8 * 8 * 4;
        const size_t countAt = stored.size() - 12 - imageBytes - 4;
        dynamic_array<uint8_t> cut(kMemTest);
        cut.assign(stored.begin(), stored.begin() + countAt);
        const uint8_t zero[4] = {0, 0, 0, 0};
        cut.insert(cut.end(), zero, zero + 4);
        cut.insert(cut.end(), stored.end() - 12, stored.end());
        Texture2D* copy = Make();
        EXPECT_EQ(cut.size(), TextureTestFixtures::ReadStreamed(*copy, cut, false, c.flags));
        ASSERT_NE(nullptr, copy->GetTexData());
        EXPECT_EQ(c.expectAllocated, copy->GetTexData()->GetData() != nullptr) << c.readable << " " << c.flags;
        if (c.expectAllocated)
        {
            EXPECT_EQ(0xCD, copy->GetTexData()->GetData()[0]);
        }
        EXPECT_EQ(8, copy->GetTexData()->GetWidth());
    }
    (void)bytes;
}

TEST_F(Texture2DSerializationTest, VersionOneDataGetsTheMipCountOfItsFlag)
{
    struct Case
    {
        bool mipMap;
        int expected;
    };
    for (const Case& c : {Case{true, 9}, Case{false, 1}})
    {
        StoredTexture2D stored = Version1Texture2D(c.mipMap);
        Texture2D* texture = Make();
        ASSERT_TRUE(ReadCheckedFrom(stored, *texture));
        EXPECT_EQ(c.expected, texture->GetMipmapCount()) << c.mipMap;
        EXPECT_EQ(2, texture->GetFilterMode());
        EXPECT_EQ(1, texture->GetWrapMode());
        EXPECT_EQ(256, texture->GetDataWidth());
        EXPECT_FALSE(texture->IsReadable());
    }
}

TEST_F(Texture2DSerializationTest, DamagedDescriptionsLeaveNoPixelsAndTheStreamPassesTheBytes)
{
    struct Case
    {
        const char* what;
        int wordIndex;
        int32_t value;
        const char* message;
    };
    // Word positions after the 4-byte empty name: 1 width, 2 height, 3 image size, 4 format,
    // 5 mip count, 7 image count.
    const Case cases[] = {
        {"wide", 1, 16385, "Texture has out of range width / height"},
        {"negative height", 2, -1, "Texture has out of range width / height"},
        {"format off the table", 4, 37, "TextureFormat is invalid!"},
        {"negative image size", 3, -64, "Texture image size -64 x 1 images is out of range; the data is damaged"},
        {"image beyond 2^31", 7, 0x20000000, "Texture image size 64 x 536870912 images is out of range; the data is damaged"},
        {"bytes beyond the image", 7, 0, "Texture data of 64 bytes exceeds its 0 image bytes; the data is damaged"},
    };
    for (const Case& c : cases)
    {
        Texture2D* source = Make();
        ASSERT_TRUE(source->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, 0));
        dynamic_array<uint8_t> bytes = TextureTestFixtures::WriteStreamed(*source, false);
        // The stream range after the pixels says where it is, so that the reader's arrival is seen.
        const uint32_t marker = 0x5EED;
        memcpy(bytes.data() + bytes.size() - 12, &marker, 4);
        memcpy(bytes.data() + c.wordIndex * 4, &c.value, 4);
        Texture2D* copy = Make();
        LogCapture log;
        EXPECT_EQ(bytes.size(), TextureTestFixtures::ReadStreamed(*copy, bytes, false)) << c.what;
        EXPECT_EQ(1, log.Count(c.message)) << c.what << (log.Entries().empty() ? std::string() : ": " + log.Entries()[0].message);
        EXPECT_EQ(nullptr, copy->GetTexData()) << c.what;
        EXPECT_EQ(0, copy->GetDataWidth()) << c.what;
        EXPECT_EQ(marker, copy->GetStreamData().offset) << c.what;
    }
}

TEST_F(Texture2DSerializationTest, StoredMipCountsOutsideTheChainBecomeOne)
{
    for (int32_t stored : {0, -3, 4, 40})
    {
        Texture2D* source = Make();
        ASSERT_TRUE(source->InitTexture(4, 4, kTexFormatRGBA32, kTexCreateMipMaps, 1, -1, 0));
        dynamic_array<uint8_t> bytes = TextureTestFixtures::WriteStreamed(*source, false);
        memcpy(bytes.data() + 5 * 4, &stored, 4);
        Texture2D* copy = Make();
        EXPECT_EQ(bytes.size(), TextureTestFixtures::ReadStreamed(*copy, bytes, false));
        ASSERT_NE(nullptr, copy->GetTexData());
        EXPECT_EQ(1, copy->GetMipmapCount()) << stored;
    }
}
}

namespace
{
struct StoredSizeCase
{
    const char* what;
    int32_t width;
    int32_t height;
    TextureFormat format;
    int32_t mipCount;
    int32_t imageSize;
    size_t pixelBytes;
    // Empty when the description is consistent and the pixels must arrive.
    const char* message;
};

TEST_F(Texture2DSerializationTest, ImageSizesOtherThanTheMipChainOfTheDescriptionAreRefused)
{
    const StoredSizeCase cases[] = {
        {"1 x 1 claiming 2^31 - 16 bytes without pixels", 1, 1, kTexFormatRGBA32, 1, 0x7FFFFFF0, 0,
         "Texture image size 2147483632 is not the 4 bytes of its 1 x 1 format 4 mip chain; the data is damaged"},
        {"6 x 6 PVRTC with a 6-byte image", 6, 6, kTexFormatPVRTC_RGB4, 1, 6, 6,
         "Texture image size 6 is not the 32 bytes of its 6 x 6 format 32 mip chain; the data is damaged"},
        {"one level claiming a second", 4, 4, kTexFormatRGBA32, 1, 80, 64,
         "Texture image size 80 is not the 64 bytes of its 4 x 4 format 4 mip chain; the data is damaged"},
        {"three levels short of the last", 4, 4, kTexFormatRGBA32, 3, 80, 80,
         "Texture image size 80 is not the 84 bytes of its 4 x 4 format 4 mip chain; the data is damaged"},
        {"two DXT1 levels claiming one", 8, 8, kTexFormatDXT1, 2, 32, 32,
         "Texture image size 32 is not the 40 bytes of its 8 x 8 format 10 mip chain; the data is damaged"},
        {"16-bit pixels sized as 32-bit", 4, 4, kTexFormatRGB565, 1, 64, 64,
         "Texture image size 64 is not the 32 bytes of its 4 x 4 format 7 mip chain; the data is damaged"},
        {"pixels with an empty image", 4, 4, kTexFormatRGBA32, 1, 0, 0,
         "Texture image size 0 is not the 64 bytes of its 4 x 4 format 4 mip chain; the data is damaged"},
        {"one level", 4, 4, kTexFormatRGBA32, 1, 64, 64, nullptr},
        {"every level", 4, 4, kTexFormatRGBA32, 3, 84, 84, nullptr},
        // Storage made with mip maps and a count of its own keeps the whole chain's bytes.
        {"the full chain under a shorter count", 4, 4, kTexFormatRGBA32, 1, 84, 84, nullptr},
        {"PVRTC below its smallest block", 6, 6, kTexFormatPVRTC_RGB4, 1, 32, 32, nullptr},
        // The data size's full chain is 3 levels; the device size (8 x 8) allows 4.
        {"the data size's chain under a device-size count", 6, 6, kTexFormatDXT1, 4, 48, 48, nullptr},
        {"crunched bytes of any length", 8, 8, kTexFormatDXT1Crunched, 1, 37, 37, nullptr},
    };
    for (const StoredSizeCase& c : cases)
    {
        StoredTexture2D stored;
        stored.width = c.width;
        stored.height = c.height;
        stored.format = c.format;
        stored.mipCount = c.mipCount;
        stored.imageSize = c.imageSize;
        stored.pixels.assign(c.pixelBytes, 0x5A);
        stored.streamData.offset = 0x5EED;
        const dynamic_array<uint8_t> bytes = BytesOf(stored);
        Texture2D* copy = Make();
        LogCapture log;
        EXPECT_EQ(bytes.size(), TextureTestFixtures::ReadStreamed(*copy, bytes, false)) << c.what;
        EXPECT_EQ(0x5EEDu, copy->GetStreamData().offset) << c.what;
        if (c.message != nullptr)
        {
            EXPECT_EQ(1, log.Count(c.message)) << c.what << (log.Entries().empty() ? std::string() : ": " + log.Entries()[0].message);
            EXPECT_EQ(nullptr, copy->GetTexData()) << c.what;
            EXPECT_EQ(0, copy->GetDataWidth()) << c.what;
            continue;
        }
        EXPECT_TRUE(log.Entries().empty()) << c.what << ": " << log.Entries()[0].message;
        ASSERT_NE(nullptr, copy->GetTexData()) << c.what;
        ASSERT_GE(copy->GetTexData()->GetDataSize(), c.pixelBytes) << c.what;
        EXPECT_EQ(0x5A, copy->GetTexData()->GetData()[c.pixelBytes - 1]) << c.what;
        EXPECT_EQ(c.width, copy->GetDataWidth()) << c.what;
    }
}
}
