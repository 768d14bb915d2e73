#include "Runtime/Graphics/Cubemap.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Graphics/Testing/TextureTestFixtures.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Tools/CrunchWriter/CrunchWriter.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace cubemap_tests
{
struct TreeRow
{
    int depth;
    std::string name;
    std::string type;
    int32_t byteSize;
    uint32_t metaFlags;

    bool operator==(const TreeRow& other) const
    {
        return depth == other.depth && name == other.name && type == other.type && byteSize == other.byteSize &&
               metaFlags == other.metaFlags;
    }
};

std::ostream& operator<<(std::ostream& stream, const TreeRow& row)
{
    return stream << "{" << row.depth << " " << row.name << " " << row.type << " " << row.byteSize << " 0x" << std::hex
                  << row.metaFlags << std::dec << "}";
}

// The stored form of a cube map written field by field, so that tests can store what a Cubemap
// would never write itself (other image counts, crunched blobs, any number of sources).
struct StoredCubemap
{
    InlineString name{kMemTest};
    int32_t width = 4;
    int32_t height = 4;
    int32_t imageSize = 64;
    int32_t format = kTexFormatRGBA32;
    int32_t mipCount = 1;
    bool readable = true;
    int32_t imageCount = 6;
    int32_t dimension = 4;
    GLTextureSettings settings = {1, 1, 0.0f, 0};
    int32_t lightmapFormat = 0;
    int32_t colorSpace = 0;
    std::vector<uint8_t> pixels;
    StreamingInfo streamData;
    dynamic_array<CubemapSourceTexture> sources{kMemTest};

    static const char* GetTypeName() { return "Cubemap"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(name, "m_Name", kMetaFlagHidden);
        transfer.Transfer(width, "m_Width");
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(imageSize, "m_CompleteImageSize");
        transfer.Transfer(format, "m_TextureFormat");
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
        transfer.Transfer(sources, "m_SourceTextures");
        transfer.Align();
    }
};

dynamic_array<uint8_t> BytesOf(StoredCubemap& stored)
{
    dynamic_array<uint8_t> bytes(kMemTest);
    MemoryCacheWriter cache(bytes);
    StreamedBinaryWriter writer(0);
    writer.GetCachedWriter().InitWrite(cache);
    SerializeTraits<StoredCubemap>::Transfer(stored, writer);
    EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    return bytes;
}

// Face f's byte i of a 4 x 4 RGBA32 face: distinct across faces.
uint8_t FaceByte(int face, int i)
{
    return static_cast<uint8_t>(face * 40 + i);
}

class AddOneHundred : public RemapFunctor
{
public:
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t) override { return instanceID + 100; }
};

class CubemapTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (Cubemap* cubemap : m_Cubemaps)
            DestroyObjectNow(cubemap);
    }
    Cubemap* Make()
    {
        const ClassRecord* record = FindClassByID(89);
        EXPECT_EQ(&g_CubemapClassRecord, record);
        Object* object = Object::CreateByFactory(record, 0, kMemTexture, kCreateAndRegister);
        EXPECT_NE(nullptr, object);
        Cubemap* cubemap = static_cast<Cubemap*>(object);
        if (cubemap != nullptr)
            m_Cubemaps.push_back(cubemap);
        return cubemap;
    }
    // 4 x 4 RGBA32 faces without mips, 64 bytes each, filled with FaceByte.
    Cubemap* MakeFilled()
    {
        Cubemap* cubemap = Make();
        EXPECT_TRUE(cubemap->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, 0));
        for (int face = 0; face < 6; ++face)
            for (int i = 0; i < 64; ++i)
                cubemap->GetTexData()->GetData()[face * 64 + i] = FaceByte(face, i);
        return cubemap;
    }
    Cubemap* Read(StoredCubemap& stored)
    {
        const dynamic_array<uint8_t> bytes = BytesOf(stored);
        Cubemap* cubemap = Make();
        EXPECT_EQ(bytes.size(), TextureTestFixtures::ReadStreamed(*cubemap, bytes, false));
        return cubemap;
    }

    RecordingTextureDevice device;
    std::vector<Cubemap*> m_Cubemaps;
};

TEST_F(CubemapTest, TheRegistryMakesSixFacedCubesWithNullSources)
{
    Cubemap* cubemap = Make();
    ASSERT_NE(nullptr, cubemap);
    EXPECT_STREQ("Cubemap", cubemap->GetClassRecord()->className);
    EXPECT_TRUE(cubemap->IsDerivedFrom(g_Texture2DClassRecord));
    EXPECT_EQ(6, cubemap->GetImageCount());
    EXPECT_EQ(kTexDimCube, cubemap->GetDimension());
    EXPECT_EQ(nullptr, cubemap->GetTexData());
    EXPECT_TRUE(cubemap->IsReadable());
    ASSERT_EQ(6, cubemap->GetSourceTextureCount());
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(0, cubemap->GetSourceTexture(face));
}

TEST_F(CubemapTest, InitTextureChecksTheSidesBeforeTheTwoDimensionalStorage)
{
    struct Case
    {
        int width, height;
        TextureFormat format;
        bool accepted;
        const char* message;
    };
    const Case cases[] = {
        {64, 32, kTexFormatRGBA32, false, "Cubemap faces must be square"},
        {48, 48, kTexFormatRGBA32, false, "Texture has non-power of two size"},
        // A non-power of two wins over the square check.
        {48, 64, kTexFormatRGBA32, false, "Texture has non-power of two size"},
        {64, 64, kTexFormatRGBA32, true, nullptr},
        // 0 passes both cube checks; the 2D storage decides.
        {0, 0, kTexFormatRGBA32, true, nullptr},
        // The 2D checks and their texts follow the cube's.
        {32768, 32768, kTexFormatRGBA32, false, "Texture has out of range width / height"},
        {64, 64, 1000, false, "TextureFormat is invalid!"},
    };
    for (const Case& c : cases)
    {
        Cubemap* cubemap = Make();
        ASSERT_TRUE(cubemap->InitTexture(16, 16, kTexFormatAlpha8, 0, 1, -1, 0));
        LogCapture log;
        EXPECT_EQ(c.accepted, cubemap->InitTexture(c.width, c.height, c.format, 0, 1, -1, 0)) << c.width << "x" << c.height;
        if (c.message != nullptr)
        {
            EXPECT_EQ(1, log.Count(c.message)) << c.width << "x" << c.height;
            EXPECT_EQ(1u, log.Entries().size()) << c.width << "x" << c.height;
            // The storage stays as it was.
            EXPECT_EQ(16, cubemap->GetTexData()->GetWidth()) << c.width << "x" << c.height;
            EXPECT_EQ(kTexFormatAlpha8, cubemap->GetTexData()->GetFormat()) << c.width << "x" << c.height;
        }
        else
        {
            EXPECT_TRUE(log.Entries().empty()) << c.width << "x" << c.height;
            ASSERT_NE(nullptr, cubemap->GetTexData());
            // Six images whatever the caller asked for.
            EXPECT_EQ(6, cubemap->GetTexData()->GetImageCount());
            EXPECT_EQ(c.width, cubemap->GetTexData()->GetWidth());
            EXPECT_EQ(c.width * c.width * 4, cubemap->GetTexData()->GetImageSize());
        }
    }
}

TEST_F(CubemapTest, AnAdoptedNativeTextureIsRegisteredWithTheTexturesDimension)
{
    Cubemap* cubemap = Make();
    ASSERT_TRUE(cubemap->InitTexture(64, 64, kTexFormatRGBA32, 0, 1, -1, 0x1234));
    Texture2D* flat = TextureTestFixtures::NewTexture2D();
    ASSERT_TRUE(flat->InitTexture(64, 64, kTexFormatRGBA32, 0, 1, -1, 0x5678));
    ASSERT_EQ(2u, device.nativeTextures.size());
    EXPECT_EQ(cubemap->GetMainTextureID(), device.nativeTextures[0].textureID);
    EXPECT_EQ(0x1234, device.nativeTextures[0].nativeTexture);
    EXPECT_EQ(kTexDimCube, device.nativeTextures[0].dimension);
    EXPECT_EQ(flat->GetMainTextureID(), device.nativeTextures[1].textureID);
    EXPECT_EQ(kTexDim2D, device.nativeTextures[1].dimension);
    DestroyObjectNow(flat);
}

TEST_F(CubemapTest, MipsAreRebuiltFaceByFace)
{
    Cubemap* cubemap = Make();
    ASSERT_TRUE(cubemap->InitTexture(2, 2, kTexFormatRGBA32, kTexCreateMipMaps, 1, -1, 0));
    // Faces of 2 x 2 + 1 x 1 texels: 20 bytes. Face f is four texels of one grey value 10 f + 10.
    SharedTextureData& data = *cubemap->GetTexData();
    ASSERT_EQ(20, data.GetImageSize());
    for (int face = 0; face < 6; ++face)
    {
        memset(data.GetData() + face * 20, face * 10 + 10, 16);
        memset(data.GetData() + face * 20 + 16, 0, 4);
    }
    cubemap->RebuildMipMap();
    for (int face = 0; face < 6; ++face)
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_EQ(face * 10 + 10, data.GetData()[face * 20 + 16 + channel]) << "face " << face;
}

TEST_F(CubemapTest, MipRebuildsAreRefusedWithTheirReasons)
{
    struct Case
    {
        const char* what;
        TextureFormat format;
        int storedImageCount;
        const char* message;
    };
    const Case cases[] = {
        {"compressed", kTexFormatDXT1, 6, "Rebuilding mipmaps of compressed textures is not supported"},
        {"one face", kTexFormatRGBA32, 1, "Cubemap must have 6 faces"},
    };
    for (const Case& c : cases)
    {
        StoredCubemap stored;
        stored.format = c.format;
        stored.mipCount = 3;
        stored.imageSize = c.format == kTexFormatDXT1 ? 8 * 3 : 84;
        stored.imageCount = c.storedImageCount;
        stored.pixels.assign(static_cast<size_t>(stored.imageSize * c.storedImageCount), 7);
        Cubemap* cubemap = Read(stored);
        ASSERT_NE(nullptr, cubemap->GetTexData()) << c.what;
        const std::vector<uint8_t> before(cubemap->GetTexData()->GetData(),
                                          cubemap->GetTexData()->GetData() + stored.pixels.size());
        LogCapture log;
        cubemap->RebuildMipMap();
        EXPECT_EQ(1, log.Count(c.message)) << c.what;
        EXPECT_EQ(0, memcmp(before.data(), cubemap->GetTexData()->GetData(), before.size())) << c.what;
    }
    // Without mips nothing is asked and nothing logged.
    Cubemap* single = Make();
    ASSERT_TRUE(single->InitTexture(4, 4, kTexFormatDXT1, 0, 1, -1, 0));
    LogCapture log;
    single->RebuildMipMap();
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(CubemapTest, UploadSendsAllSixFacesAsOneClampedCube)
{
    Cubemap* cubemap = MakeFilled();
    cubemap->SetName("sky");
    cubemap->SetWrapMode(0);
    device.params.clear();
    LogCapture log;
    cubemap->UploadTexture();
    EXPECT_TRUE(log.Entries().empty());
    ASSERT_EQ(1u, device.cubeUploads.size());
    EXPECT_TRUE(device.uploads.empty());
    const RecordedCubeUpload& upload = device.cubeUploads[0];
    EXPECT_EQ(cubemap->GetMainTextureID(), upload.textureID);
    EXPECT_EQ(384u, upload.dataSize);
    EXPECT_EQ(64u, upload.faceDataSize);
    EXPECT_EQ(4, upload.faceSize);
    EXPECT_EQ(kTexFormatRGBA32, upload.format);
    EXPECT_EQ(1, upload.mipCount);
    // The record itself is handed over (the device may keep the pointer) with its own reference.
    EXPECT_EQ(uint32_t(kTexUploadDataStaysValid), upload.uploadFlags);
    EXPECT_EQ(cubemap->GetTexData()->GetData(), upload.data);
    EXPECT_EQ(1, device.releasedRecords);
    EXPECT_EQ(1, cubemap->GetTexData()->GetRefCount());
    ASSERT_EQ(384u, upload.bytes.size());
    for (int face = 0; face < 6; ++face)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(FaceByte(face, i), upload.bytes[static_cast<size_t>(face * 64 + i)]) << face << " " << i;

    // Clamped whatever was set, applied as a cube.
    EXPECT_EQ(kTexWrapClamp, cubemap->GetWrapMode());
    ASSERT_FALSE(device.params.empty());
    EXPECT_EQ(kTexDimCube, device.params.back().dimension);
    EXPECT_EQ(kTexWrapClamp, device.params.back().wrapMode);
    EXPECT_EQ(cubemap, Texture::FindTextureByID(cubemap->GetMainTextureID()));
    EXPECT_TRUE(cubemap->IsUploaded());
    ASSERT_FALSE(device.names.empty());
    EXPECT_EQ("sky", device.names.back().second);
    EXPECT_NE(nullptr, cubemap->GetTexData());
}

TEST_F(CubemapTest, ANonReadableCubeLosesItsPixelsAfterTheFirstUpload)
{
    Cubemap* cubemap = MakeFilled();
    cubemap->Apply(false, true);
    ASSERT_EQ(1u, device.cubeUploads.size());
    EXPECT_EQ(nullptr, cubemap->GetTexData());
    // With the pixels gone neither a rebuild nor a second upload finds any.
    LogCapture log;
    cubemap->RebuildMipMap();
    cubemap->UploadTexture();
    ASSERT_EQ(2u, device.cubeUploads.size());
    EXPECT_EQ(nullptr, device.cubeUploads[1].data);
    EXPECT_EQ(0u, device.cubeUploads[1].dataSize);
    EXPECT_EQ(1, log.Count("GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6"));
}

TEST_F(CubemapTest, UploadsOfWhatIsNotSixFacesAreLoggedAndSendNoPixels)
{
    struct Case
    {
        const char* what;
        bool stored;
        int storedImageCount;
        TextureFormat expectedFormat;
    };
    const Case cases[] = {
        // A constructed cube without pixels: the stored format -1 reads as 5.
        {"no pixels", false, 0, kTexFormatARGB32},
        // A stored cube of one image would let the device read five faces past its buffer.
        {"one stored face", true, 1, kTexFormatRGBA32},
        {"five stored faces", true, 5, kTexFormatRGBA32},
    };
    for (const Case& c : cases)
    {
        Cubemap* cubemap = nullptr;
        if (c.stored)
        {
            StoredCubemap stored;
            stored.imageCount = c.storedImageCount;
            stored.pixels.assign(static_cast<size_t>(64 * c.storedImageCount), 9);
            cubemap = Read(stored);
            ASSERT_NE(nullptr, cubemap->GetTexData()) << c.what;
        }
        else
        {
            cubemap = Make();
        }
        device.cubeUploads.clear();
        device.releasedRecords = 0;
        LogCapture log;
        cubemap->UploadTexture();
        EXPECT_EQ(1, log.Count("GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6")) << c.what;
        ASSERT_EQ(1u, device.cubeUploads.size()) << c.what;
        EXPECT_EQ(nullptr, device.cubeUploads[0].data) << c.what;
        EXPECT_EQ(0u, device.cubeUploads[0].dataSize) << c.what;
        EXPECT_EQ(c.expectedFormat, device.cubeUploads[0].format) << c.what;
        EXPECT_EQ(0, device.releasedRecords) << c.what;
        EXPECT_EQ(kTexWrapClamp, cubemap->GetWrapMode()) << c.what;
    }
}

TEST_F(CubemapTest, CrunchedFacesAreUnpackedForTheDeviceAndDamagedOnesRefused)
{
    // Six 8 x 8 faces of distinct colours, one level each.
    std::vector<std::vector<uint8_t>> faces(6, std::vector<uint8_t>(8 * 8 * 4));
    std::vector<const uint8_t*> facePointers;
    for (int face = 0; face < 6; ++face)
    {
        for (size_t i = 0; i < faces[face].size(); i += 4)
        {
            faces[face][i] = static_cast<uint8_t>(face * 50);
            faces[face][i + 1] = static_cast<uint8_t>(255 - face * 40);
            faces[face][i + 2] = 30;
            faces[face][i + 3] = 255;
        }
        facePointers.push_back(faces[face].data());
    }
    const std::vector<uint8_t> blob = WriteCrunchFromRGBA(8, 8, 1, false, facePointers);
    StoredCubemap stored;
    stored.width = stored.height = 8;
    stored.format = kTexFormatDXT1Crunched;
    stored.imageSize = static_cast<int32_t>(blob.size());
    stored.pixels = blob;
    Cubemap* cubemap = Read(stored);
    ASSERT_NE(nullptr, cubemap->GetTexData());
    LogCapture log;
    cubemap->UploadTexture();
    EXPECT_TRUE(log.Entries().empty());
    ASSERT_EQ(1u, device.cubeUploads.size());
    const RecordedCubeUpload& upload = device.cubeUploads[0];
    EXPECT_EQ(kTexFormatDXT1, upload.format);
    // The unpacker lays out a full chain per face: 32 + 8 + 8 + 8 bytes of DXT1 blocks.
    EXPECT_EQ(6u * 56u, upload.dataSize);
    EXPECT_EQ(56u, upload.faceDataSize);
    EXPECT_EQ(8, upload.faceSize);
    // The unpacked copy is freed after the call: the device must copy it.
    EXPECT_EQ(0u, upload.uploadFlags);
    ASSERT_EQ(upload.dataSize, upload.bytes.size());
    for (int face = 0; face < 6; ++face)
    {
        const std::vector<uint8_t> expected = CompressFaceChain(8, 8, 1, false, faces[face].data());
        ASSERT_EQ(32u, expected.size());
        EXPECT_EQ(0, memcmp(expected.data(), upload.bytes.data() + face * 56, 32)) << "face " << face;
    }
    EXPECT_EQ(1, device.releasedRecords);

    StoredCubemap damaged = stored;
    damaged.pixels.assign(blob.size(), 0x5A);
    Cubemap* broken = Read(damaged);
    ASSERT_NE(nullptr, broken->GetTexData());
    device.cubeUploads.clear();
    device.releasedRecords = 0;
    log.Clear();
    broken->UploadTexture();
    EXPECT_EQ(1, log.Count("Decrunching failed."));
    EXPECT_TRUE(device.cubeUploads.empty());
    // The upload's reference was dropped, not handed to the device.
    EXPECT_EQ(0, device.releasedRecords);
    EXPECT_EQ(1, broken->GetTexData()->GetRefCount());
    EXPECT_FALSE(broken->IsUploaded());
}

TEST_F(CubemapTest, UploadsOfQueuedDataUnpackCrunchedFacesAndPassTheRestOn)
{
    std::vector<uint8_t> red(8 * 8 * 4);
    for (size_t i = 0; i < red.size(); i += 4)
    {
        red[i] = 255;
        red[i + 3] = 255;
    }
    const std::vector<const uint8_t*> faces(6, red.data());
    const std::vector<uint8_t> blob = WriteCrunchFromRGBA(8, 8, 1, true, faces);
    const std::vector<uint8_t> garbage(blob.size(), 0x33);
    std::vector<uint8_t> plain(6 * 256);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<uint8_t>(i * 3);
    struct Case
    {
        const char* what;
        const std::vector<uint8_t>* data;
        TextureFormat format;
        uint32_t flags;
        bool uploaded;
        TextureFormat deviceFormat;
        size_t deviceSize;
        size_t deviceFace;
        uint32_t deviceFlags;
    };
    const Case cases[] = {
        {"as read", &plain, kTexFormatRGBA32, 0x11, true, kTexFormatRGBA32, 1536, 256, 0x11},
        // DXT5 blocks: a full chain per face of 64 + 16 + 16 + 16 bytes; the copy is freed after.
        {"crunched", &blob, kTexFormatDXT5Crunched, 0x11, true, kTexFormatDXT5, 6 * 112, 112, 0x10},
        {"damaged", &garbage, kTexFormatDXT5Crunched, 0x11, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        device.cubeUploads.clear();
        const bool uploaded = Cubemap::UploadFromAsyncData(77, c.data->data(), c.data->size(), c.data->size() / 6, 8, 8, 1,
                                                           c.format, c.flags, 1, device);
        EXPECT_EQ(c.uploaded, uploaded) << c.what;
        if (!c.uploaded)
        {
            EXPECT_TRUE(device.cubeUploads.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(1u, device.cubeUploads.size()) << c.what;
        const RecordedCubeUpload& upload = device.cubeUploads[0];
        EXPECT_EQ(77u, upload.textureID) << c.what;
        EXPECT_EQ(c.deviceFormat, upload.format) << c.what;
        EXPECT_EQ(c.deviceSize, upload.dataSize) << c.what;
        EXPECT_EQ(c.deviceFace, upload.faceDataSize) << c.what;
        EXPECT_EQ(8, upload.faceSize) << c.what;
        EXPECT_EQ(c.deviceFlags, upload.uploadFlags) << c.what;
        EXPECT_EQ(1, upload.colorSpace) << c.what;
        if (c.data == &plain)
        {
            EXPECT_EQ(plain.data(), upload.data);
        }
        else
        {
            const std::vector<uint8_t> expected = CompressFaceChain(8, 8, 1, true, red.data());
            ASSERT_EQ(64u, expected.size());
            for (int face = 0; face < 6; ++face)
                EXPECT_EQ(0, memcmp(expected.data(), upload.bytes.data() + face * 112, 64)) << "face " << face;
        }
    }
}

TEST_F(CubemapTest, TheGeneratedTreeIsTheTwoDimensionalFormThenTheSourceList)
{
    Cubemap* cubemap = Make();
    TypeTree tree(kMemTypeTree);
    TypeTreeGenerator generator(tree, 0);
    cubemap->SerializeTypeTree(generator);
    std::vector<TreeRow> rows;
    for (int i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator node(&tree, i);
        rows.push_back({tree.GetNode(i).m_Depth, node.Name(), node.Type(), tree.GetNode(i).m_ByteSize,
                        tree.GetNode(i).m_MetaFlag});
    }
    ASSERT_GE(rows.size(), 7u);
    EXPECT_EQ((TreeRow{0, "Base", "Cubemap", -1, 0x8000}), rows[0]);
    EXPECT_EQ((TreeRow{1, "m_Width", "int", 4, 0x10}), rows[5]);
    const std::vector<TreeRow> tail = {
        {1, "m_StreamData", "StreamingInfo", -1, 0x8000},
        {2, "offset", "unsigned int", 4, 0x0},
        {2, "size", "unsigned int", 4, 0x0},
        {2, "path", "string", -1, 0x8000},
        {3, "Array", "Array", -1, 0x4001},
        {4, "size", "int", 4, 0x1},
        {4, "data", "char", 1, 0x1},
        {1, "m_SourceTextures", "vector", -1, 0x4000},
        {2, "Array", "Array", -1, 0x0},
        {3, "size", "int", 4, 0x0},
        {3, "data", "PPtr<Texture2D>", 12, 0x0},
        // References are hidden leaves, as everywhere in stored forms.
        {4, "m_FileID", "int", 4, 0x1},
        {4, "m_PathID", "SInt64", 8, 0x1},
    };
    ASSERT_GT(rows.size(), tail.size());
    const std::vector<TreeRow> got(rows.end() - static_cast<long>(tail.size()), rows.end());
    EXPECT_EQ(tail, got);
}

TEST_F(CubemapTest, AFreshCubeStoresSixNullSourcesAndBothByteOrdersRoundTrip)
{
    for (bool swapped : {false, true})
    {
        Cubemap* source = MakeFilled();
        source->SetName("env");
        source->SetSourceTexture(2, 4321);
        const dynamic_array<uint8_t> bytes = TextureTestFixtures::WriteStreamed(*source, swapped);
        // The list closes the form: a count of 6, then six (file id, path id) pairs of 12 bytes.
        ASSERT_GE(bytes.size(), 76u);
        const uint8_t* list = bytes.data() + bytes.size() - 76;
        auto word = [&](size_t at) {
            uint32_t value = 0;
            for (int b = 0; b < 4; ++b)
                value |= static_cast<uint32_t>(list[at + static_cast<size_t>(b)]) << (swapped ? 8 * (3 - b) : 8 * b);
            return value;
        };
        EXPECT_EQ(6u, word(0)) << swapped;
        for (int face = 0; face < 6; ++face)
        {
            EXPECT_EQ(face == 2 ? 4321u : 0u, word(4 + 12 * static_cast<size_t>(face))) << swapped << " " << face;
            EXPECT_EQ(0u, word(8 + 12 * static_cast<size_t>(face))) << swapped << " " << face;
            EXPECT_EQ(0u, word(12 + 12 * static_cast<size_t>(face))) << swapped << " " << face;
        }

        Cubemap* copy = Make();
        EXPECT_EQ(bytes.size(), TextureTestFixtures::ReadStreamed(*copy, bytes, swapped)) << swapped;
        ASSERT_NE(nullptr, copy->GetTexData()) << swapped;
        EXPECT_EQ(6, copy->GetTexData()->GetImageCount()) << swapped;
        EXPECT_EQ(0, memcmp(source->GetTexData()->GetData(), copy->GetTexData()->GetData(), 384)) << swapped;
        EXPECT_STREQ("env", copy->GetName()) << swapped;
        EXPECT_EQ(4321, copy->GetSourceTexture(2)) << swapped;
        EXPECT_EQ(0, copy->GetSourceTexture(5)) << swapped;
    }
}

TEST_F(CubemapTest, ReadsTakeTheStoredSourceCountAndTheRemapperRewritesThem)
{
    for (size_t count : {size_t(0), size_t(2), size_t(9)})
    {
        StoredCubemap stored;
        stored.pixels.assign(384, 3);
        stored.sources.resize(count);
        for (size_t i = 0; i < count; ++i)
            stored.sources[i].instanceID = static_cast<int32_t>(10 + i);
        Cubemap* streamed = Read(stored);
        ASSERT_EQ(static_cast<int>(count), streamed->GetSourceTextureCount()) << count;

        // The checked read against the stored tree agrees.
        TypeTree tree(kMemTypeTree);
        GenerateValueTypeTree(stored, tree, 0);
        const dynamic_array<uint8_t> bytes = BytesOf(stored);
        MemoryCacheReader cache(bytes);
        Cubemap* checked = Make();
        ASSERT_TRUE(SafeReadObject(*checked, tree.Root(), cache, 0, static_cast<uint32_t>(bytes.size()), 0)) << count;
        ASSERT_EQ(static_cast<int>(count), checked->GetSourceTextureCount()) << count;
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(static_cast<int32_t>(10 + i), checked->GetSourceTexture(static_cast<int>(i))) << count;
        ASSERT_NE(nullptr, checked->GetTexData());
        EXPECT_EQ(3, checked->GetTexData()->GetData()[383]);

        AddOneHundred functor;
        for (bool writeBack : {false, true})
        {
            PPtrRemapper remapper(0, writeBack);
            remapper.SetGenerateIDFunctor(&functor);
            streamed->SerializeRemap(remapper);
        }
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(static_cast<int32_t>(110 + i), streamed->GetSourceTexture(static_cast<int>(i))) << count;
    }
}
}

namespace cubemap_tests
{
// Face f of every level is one grey, alpha 1, in float RGBA: 0, 0.6, 0.2, 0.4, 0.8, 1.
const float kSmoothFaceGrey[6] = {0.0f, 0.6f, 0.2f, 0.4f, 0.8f, 1.0f};

float LevelRed(Cubemap& cubemap, int face, int mip, int x, int y)
{
    const int side = std::max(1, 4 >> mip);
    float red = 0.0f;
    memcpy(&red, cubemap.GetTexData()->GetLevelBytes(face, mip) + (static_cast<size_t>(y) * side + x) * 16, 4);
    return red;
}

class CubemapSmoothEdgesTest : public CubemapTest
{
protected:
    // 4 x 4 float faces with three levels, each level of face f filled with its grey.
    Cubemap* MakeGreyFloatCube(uint32_t flags = kTexCreateMipMaps)
    {
        Cubemap* cubemap = Make();
        EXPECT_TRUE(cubemap->InitTexture(4, 4, kTexFormatRGBAFloat, flags, 1, -1, 0));
        for (int face = 0; face < 6; ++face)
            for (int mip = 0; mip < cubemap->GetMipmapCount(); ++mip)
            {
                const int side = std::max(1, 4 >> mip);
                const float texel[4] = {kSmoothFaceGrey[face], kSmoothFaceGrey[face], kSmoothFaceGrey[face], 1.0f};
                for (int i = 0; i < side * side; ++i)
                    memcpy(cubemap->GetTexData()->GetLevelBytes(face, mip) + i * 16, texel, 16);
            }
        return cubemap;
    }
};

TEST_F(CubemapSmoothEdgesTest, EveryLevelIsSmoothedWithASmoothShiftBand)
{
    Cubemap* cubemap = MakeGreyFloatCube();
    ASSERT_EQ(3, cubemap->GetMipmapCount());
    cubemap->SmoothEdges(2);
    struct Texel
    {
        int face, mip, x, y;
        float red;
    };
    // Level 0 (band of one texel, weight (t = 1/2) smoothed to 1/2): face 0's right edge meets
    // face 5 (0 and 1 average 0.5), its top edge face 2 (0.1), its left edge face 4 (0.4); corner 7
    // joins faces 0, 2 and 4, corner 4 faces 0, 3 and 5. (1, 1) lies in the left and the top band,
    // (2, 1) in the right and the top one. Level 1 has corners only, level 2 the mean of six.
    const Texel texels[] = {
        {0, 0, 3, 1, 0.5f},         {5, 0, 0, 1, 0.5f},        {0, 0, 0, 0, 0.33333334f}, {2, 0, 3, 3, 0.33333334f},
        {0, 0, 1, 1, 0.25f},        {0, 0, 2, 1, 0.3f},         {5, 0, 1, 1, 0.55f},       {0, 1, 0, 0, 0.33333334f},
        {0, 1, 1, 1, 0.46666667f}, {4, 1, 1, 0, 0.33333334f},  {0, 2, 0, 0, 0.5f},        {3, 2, 0, 0, 0.5f},
    };
    for (const Texel& t : texels)
        EXPECT_NEAR(t.red, LevelRed(*cubemap, t.face, t.mip, t.x, t.y), 1e-5f)
            << "face " << t.face << " level " << t.mip << " (" << t.x << ", " << t.y << ")";
}

TEST_F(CubemapSmoothEdgesTest, NothingChangesWithoutWidthOrMipsOrReachablePixels)
{
    struct Case
    {
        const char* what;
        TextureFormat format;
        uint32_t flags;
        int width;
        int messages;
    };
    const Case cases[] = {
        {"width 0", kTexFormatRGBAFloat, kTexCreateMipMaps, 0, 0},
        {"one level", kTexFormatRGBAFloat, 0, 2, 0},
        {"compressed, once per level", kTexFormatDXT1, kTexCreateMipMaps, 2, 3},
    };
    for (const Case& c : cases)
    {
        Cubemap* cubemap = Make();
        ASSERT_TRUE(cubemap->InitTexture(4, 4, c.format, c.flags, 1, -1, 0)) << c.what;
        SharedTextureData& data = *cubemap->GetTexData();
        const size_t bytes = static_cast<size_t>(data.GetImageSize()) * 6;
        for (size_t i = 0; i < bytes; ++i)
            data.GetData()[i] = static_cast<uint8_t>(i * 7 + 3);
        const std::vector<uint8_t> before(data.GetData(), data.GetData() + bytes);
        LogCapture log;
        cubemap->SmoothEdges(c.width);
        EXPECT_EQ(c.messages, log.Count("Can't draw into cubemap")) << c.what;
        EXPECT_EQ(0, memcmp(before.data(), cubemap->GetTexData()->GetData(), bytes)) << c.what;
    }
}

TEST_F(CubemapSmoothEdgesTest, SRGBCubesAreSmoothedAsLinearColour)
{
    // Face 5 is (188, 255, 255, 255), the rest black, 8-bit. In linear light red 188 is 0.5029 and
    // green 1, so face 0's edge with face 5 averages 0.2514 (stored as sRGB 0.5385, 137 of 255) in
    // red and 0.5 (0.7354, 187.5) in green; stored as they are, the averages are 94 and 127.5.
    // Away from the seams red 188 comes back as 188 and green, exactly 1, as 255.
    struct Case
    {
        int colorSpace;
        int edgeRed;
        int edgeGreen;
    };
    const Case cases[] = {{0, 94, 128}, {1, 137, 188}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "colour space " << c.colorSpace);
        Cubemap* cubemap = Make();
        ASSERT_TRUE(cubemap->InitTexture(4, 4, kTexFormatRGBA32, kTexCreateMipMaps, 1, -1, 0));
        cubemap->SetStoredColorSpace(c.colorSpace);
        SharedTextureData& data = *cubemap->GetTexData();
        memset(data.GetData(), 0, static_cast<size_t>(data.GetImageSize()) * 6);
        uint8_t* face5 = data.GetData() + data.GetImageSize() * 5;
        for (int i = 0; i < data.GetImageSize(); ++i)
            face5[i] = i % 4 == 0 ? 188 : 255;
        cubemap->SmoothEdges(1);
        // Face 0 (3, 1) and face 5 (0, 1) share the seam; face 5 (1, 1) is off it.
        const uint8_t* seam0 = data.GetLevelBytes(0, 0) + (1 * 4 + 3) * 4;
        const uint8_t* seam5 = data.GetLevelBytes(5, 0) + (1 * 4 + 0) * 4;
        const uint8_t* inside5 = data.GetLevelBytes(5, 0) + (1 * 4 + 1) * 4;
        EXPECT_NEAR(c.edgeRed, seam0[0], 1);
        EXPECT_NEAR(c.edgeRed, seam5[0], 1);
        EXPECT_NEAR(c.edgeGreen, seam0[1], 1);
        EXPECT_NEAR(c.edgeGreen, seam5[1], 1);
        EXPECT_NEAR(188, inside5[0], 1);
        EXPECT_EQ(255, inside5[1]);
    }
}
}
