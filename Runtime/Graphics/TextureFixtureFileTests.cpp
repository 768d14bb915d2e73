// Textures stored in serialized files by the project's serialized-file writer: each class through its
// own transfer, in both byte orders, with and without type trees, and a streamed texture whose pixels
// lie in a side file. The object's bytes are taken from the written file where the writer's layout
// says they are, and read the way the file's form asks: streamed in its byte order without trees,
// checked against the stored tree with them.

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/AsyncTextureUpload.h"
#include "Runtime/Graphics/CubemapArray.h"
#include "Runtime/Graphics/SparseTexture.h"
#include "Runtime/Graphics/Texture2DArray.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/Testing/TextureTestFixtures.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace texture_fixture_file_tests
{
struct FileForm
{
    bool bigEndian;
    bool typeTrees;
};
const FileForm kFileForms[] = {{false, false}, {false, true}, {true, false}, {true, true}};

std::string FormName(const FileForm& form)
{
    return std::string(form.bigEndian ? "big-endian" : "little-endian") + (form.typeTrees ? " with trees" : " without trees");
}

// The file, and the stored bytes of its one object.
struct WrittenFixture
{
    dynamic_array<uint8_t> file{kMemTest};
    dynamic_array<uint8_t> objectBytes{kMemTest};
    TypeTree storedTree{kMemTypeTree};
};

template<class T>
WrittenFixture WriteFixture(T& object, int32_t classID, const FileForm& form)
{
    WrittenFixture fixture;
    SerializedFileWriter writer;
    writer.SetBigEndian(form.bigEndian);
    writer.SetTypeTreesEnabled(form.typeTrees);
    writer.AddObject(1, classID, object);
    EXPECT_TRUE(writer.WriteToBuffer(fixture.file));
    const uint32_t size = static_cast<uint32_t>(writer.GetObject(0).nativeData.size());
    const uint32_t at = writer.GetLayout().objectDataPositions[0];
    EXPECT_LE(static_cast<size_t>(at) + size, fixture.file.size());
    fixture.objectBytes.assign(fixture.file.begin() + at, fixture.file.begin() + at + size);
    fixture.storedTree = writer.GetType(0).tree;
    return fixture;
}

// Reads the object's stored bytes as the file's form asks.
bool ReadFixture(Object& object, const WrittenFixture& fixture, const FileForm& form)
{
    if (!form.typeTrees)
        return TextureTestFixtures::ReadStreamed(object, fixture.objectBytes, form.bigEndian) == fixture.objectBytes.size();
    MemoryCacheReader cache(fixture.objectBytes);
    return SafeReadObject(object, fixture.storedTree.Root(), cache, 0, static_cast<uint32_t>(fixture.objectBytes.size()),
                          form.bigEndian ? uint32_t(kTransferFlagSwapEndian) : 0u);
}

uint32_t WordAt(const dynamic_array<uint8_t>& bytes, size_t at, bool bigEndian)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(bytes[at + (bigEndian ? 3 - i : i)]) << (8 * i);
    return value;
}

class TextureFixtureFileTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroyObjectNow(object);
    }
    template<class T>
    T* Make(const ClassRecord& record)
    {
        T* object = static_cast<T*>(Object::CreateByFactory(&record, 0, kMemTexture, kCreateAndRegister));
        m_Objects.push_back(object);
        return object;
    }

    RecordingTextureDevice device;
    std::vector<Object*> m_Objects;
};

TEST_F(TextureFixtureFileTest, Texture2DComesBackFromEveryFileForm)
{
    // RGB565 with mips: 16-bit pixels, which the big-endian form stores reversed.
    Texture2D* source = Make<Texture2D>(g_Texture2DClassRecord);
    ASSERT_TRUE(source->InitTexture(16, 8, kTexFormatRGB565, kTexCreateMipMaps, 1, -1, 0));
    source->SetName("fixture");
    source->SetFilterMode(2);
    source->SetWrapMode(1);
    SharedTextureData* pixels = source->GetTexData();
    for (int i = 0; i < pixels->GetImageSize(); ++i)
        pixels->GetData()[i] = static_cast<uint8_t>(i * 3 + 1);
    const std::vector<uint8_t> expected(pixels->GetData(), pixels->GetData() + pixels->GetImageSize());

    for (const FileForm& form : kFileForms)
    {
        const WrittenFixture fixture = WriteFixture(*source, 28, form);
        // A file with trees carries the object's tree besides the same data.
        const WrittenFixture bare = WriteFixture(*source, 28, FileForm{form.bigEndian, false});
        EXPECT_EQ(form.typeTrees, fixture.file.size() > bare.file.size() + 200) << FormName(form);
        EXPECT_TRUE(std::equal(bare.objectBytes.begin(), bare.objectBytes.end(), fixture.objectBytes.begin(), fixture.objectBytes.end()))
            << FormName(form);
        // The name "fixture" (4 + 7, aligned to 12), then the width in the file's byte order.
        EXPECT_EQ(16u, WordAt(fixture.objectBytes, 12, form.bigEndian)) << FormName(form);
        if (form.typeTrees)
        {
            TypeTree generated(kMemTypeTree);
            TypeTreeGenerator generator(generated, 0);
            source->SerializeTypeTree(generator);
            EXPECT_EQ(generated.GetNodeCount(), fixture.storedTree.GetNodeCount()) << FormName(form);
        }

        Texture2D* copy = Make<Texture2D>(g_Texture2DClassRecord);
        ASSERT_TRUE(ReadFixture(*copy, fixture, form)) << FormName(form);
        EXPECT_STREQ("fixture", copy->GetName()) << FormName(form);
        EXPECT_EQ(16, copy->GetDataWidth()) << FormName(form);
        EXPECT_EQ(8, copy->GetDataHeight()) << FormName(form);
        EXPECT_EQ(kTexFormatRGB565, copy->GetTextureFormat()) << FormName(form);
        EXPECT_EQ(5, copy->GetMipmapCount()) << FormName(form);
        EXPECT_EQ(2, copy->GetFilterMode()) << FormName(form);
        EXPECT_EQ(1, copy->GetWrapMode()) << FormName(form);
        ASSERT_NE(nullptr, copy->GetTexData()) << FormName(form);
        EXPECT_EQ(expected, std::vector<uint8_t>(copy->GetTexData()->GetData(),
                                                 copy->GetTexData()->GetData() + copy->GetTexData()->GetImageSize()))
            << FormName(form);
        // The pixel's worth of margin behind the stored bytes holds the fill pattern.
        ASSERT_EQ(size_t(copy->GetTexData()->GetImageSize()) + 2, copy->GetTexData()->GetDataSize()) << FormName(form);
        EXPECT_EQ(0xCD, copy->GetTexData()->GetData()[copy->GetTexData()->GetImageSize()]) << FormName(form);
        EXPECT_EQ(0xCD, copy->GetTexData()->GetData()[copy->GetTexData()->GetImageSize() + 1]) << FormName(form);
    }
}

TEST_F(TextureFixtureFileTest, CubemapArrayComesBackFromEveryFileForm)
{
    CubemapArray* source = Make<CubemapArray>(g_CubemapArrayClassRecord);
    ASSERT_TRUE(source->InitTexture(4, 4, 2, kTexFormatRGBA32, true));
    source->SetName("sky");
    source->SetColorSpace(1);
    for (uint32_t i = 0; i < source->GetDataSize(); ++i)
        source->GetPixelData()[i] = static_cast<uint8_t>(i * 5 + 2);

    for (const FileForm& form : kFileForms)
    {
        const WrittenFixture fixture = WriteFixture(*source, 188, form);
        // A file with trees carries the object's tree besides the same data.
        const WrittenFixture bare = WriteFixture(*source, 188, FileForm{form.bigEndian, false});
        EXPECT_EQ(form.typeTrees, fixture.file.size() > bare.file.size() + 200) << FormName(form);
        EXPECT_TRUE(std::equal(bare.objectBytes.begin(), bare.objectBytes.end(), fixture.objectBytes.begin(), fixture.objectBytes.end()))
            << FormName(form);
        // "sky" (4 + 3, aligned to 8), width, count, format, mips, then the byte count.
        EXPECT_EQ(4u, WordAt(fixture.objectBytes, 8, form.bigEndian)) << FormName(form);
        EXPECT_EQ(2u, WordAt(fixture.objectBytes, 12, form.bigEndian)) << FormName(form);
        EXPECT_EQ(1008u, WordAt(fixture.objectBytes, 24, form.bigEndian)) << FormName(form);

        CubemapArray* copy = Make<CubemapArray>(g_CubemapArrayClassRecord);
        ASSERT_TRUE(ReadFixture(*copy, fixture, form)) << FormName(form);
        EXPECT_STREQ("sky", copy->GetName()) << FormName(form);
        EXPECT_EQ(4, copy->GetDataWidth()) << FormName(form);
        EXPECT_EQ(2, copy->GetCubemapCount()) << FormName(form);
        EXPECT_EQ(3, copy->GetMipmapCount()) << FormName(form);
        EXPECT_EQ(1, copy->GetStoredColorSpace()) << FormName(form);
        EXPECT_EQ(84u, copy->GetFaceDataSize()) << FormName(form);
        ASSERT_NE(nullptr, copy->GetPixelData()) << FormName(form);
        EXPECT_EQ(0, memcmp(source->GetPixelData(), copy->GetPixelData(), 1008)) << FormName(form);
        copy->AfterLoad(kAfterLoadFromSerializedFile);
        EXPECT_TRUE(copy->IsUploaded()) << FormName(form);
    }
}

TEST_F(TextureFixtureFileTest, VolumeArrayAndSparseTexturesComeBackFromEveryFileForm)
{
    Texture3D* volume = Make<Texture3D>(g_Texture3DClassRecord);
    ASSERT_TRUE(volume->InitTexture(8, 4, 2, kTexFormatARGB32, true));
    volume->SetName("fog");
    for (uint32_t i = 0; i < volume->GetDataSize(); ++i)
        volume->GetPixelData()[i] = static_cast<uint8_t>(i * 3 + 1);
    Texture2DArray* array = Make<Texture2DArray>(g_Texture2DArrayClassRecord);
    ASSERT_TRUE(array->InitTexture(4, 4, 3, kTexFormatRGBA32, true));
    array->SetName("leaves");
    array->SetStoredColorSpace(1);
    for (uint32_t i = 0; i < array->GetDataSize(); ++i)
        array->GetPixelData()[i] = static_cast<uint8_t>(i * 5 + 2);
    SparseTexture* sparse = Make<SparseTexture>(g_SparseTextureClassRecord);
    ASSERT_TRUE(sparse->Create(512, 256, kTexFormatRGBA32, 4, false));
    sparse->SetName("terrain");

    for (const FileForm& form : kFileForms)
    {
        // A file with trees carries each object's tree besides the same data.
        const WrittenFixture volumeFile = WriteFixture(*volume, 117, form);
        const WrittenFixture bareVolume = WriteFixture(*volume, 117, FileForm{form.bigEndian, false});
        EXPECT_EQ(form.typeTrees, volumeFile.file.size() > bareVolume.file.size() + 200) << FormName(form);
        // "fog" (4 + 3, aligned to 8), width, height, depth, format, mips, data size.
        EXPECT_EQ(2u, WordAt(volumeFile.objectBytes, 16, form.bigEndian)) << FormName(form);
        EXPECT_EQ(300u, WordAt(volumeFile.objectBytes, 28, form.bigEndian)) << FormName(form);
        Texture3D* volumeCopy = Make<Texture3D>(g_Texture3DClassRecord);
        ASSERT_TRUE(ReadFixture(*volumeCopy, volumeFile, form)) << FormName(form);
        EXPECT_STREQ("fog", volumeCopy->GetName()) << FormName(form);
        EXPECT_EQ(2, volumeCopy->GetDepth()) << FormName(form);
        EXPECT_EQ(4, volumeCopy->GetMipmapCount()) << FormName(form);
        ASSERT_NE(nullptr, volumeCopy->GetPixelData()) << FormName(form);
        EXPECT_EQ(0, memcmp(volume->GetPixelData(), volumeCopy->GetPixelData(), 300)) << FormName(form);
        volumeCopy->AfterLoad(kAfterLoadFromSerializedFile);
        EXPECT_TRUE(volumeCopy->IsUploaded()) << FormName(form);

        const WrittenFixture arrayFile = WriteFixture(*array, 187, form);
        // "leaves" (4 + 6, aligned to 12), width, height, slice count.
        EXPECT_EQ(3u, WordAt(arrayFile.objectBytes, 20, form.bigEndian)) << FormName(form);
        Texture2DArray* arrayCopy = Make<Texture2DArray>(g_Texture2DArrayClassRecord);
        ASSERT_TRUE(ReadFixture(*arrayCopy, arrayFile, form)) << FormName(form);
        EXPECT_STREQ("leaves", arrayCopy->GetName()) << FormName(form);
        EXPECT_EQ(3, arrayCopy->GetSliceCount()) << FormName(form);
        EXPECT_EQ(1, arrayCopy->GetStoredColorSpace()) << FormName(form);
        EXPECT_EQ(84u, arrayCopy->GetSliceDataSize()) << FormName(form);
        ASSERT_NE(nullptr, arrayCopy->GetPixelData()) << FormName(form);
        EXPECT_EQ(0, memcmp(array->GetPixelData(), arrayCopy->GetPixelData(), 252)) << FormName(form);
        arrayCopy->AfterLoad(kAfterLoadFromSerializedFile);
        EXPECT_TRUE(arrayCopy->IsUploaded()) << FormName(form);

        const WrittenFixture sparseFile = WriteFixture(*sparse, 171, form);
        // "terrain" (4 + 7, aligned to 12), width, height, mips.
        EXPECT_EQ(4u, WordAt(sparseFile.objectBytes, 20, form.bigEndian)) << FormName(form);
        SparseTexture* sparseCopy = Make<SparseTexture>(g_SparseTextureClassRecord);
        ASSERT_TRUE(ReadFixture(*sparseCopy, sparseFile, form)) << FormName(form);
        EXPECT_STREQ("terrain", sparseCopy->GetName()) << FormName(form);
        EXPECT_EQ(512, sparseCopy->GetDataWidth()) << FormName(form);
        EXPECT_EQ(4, sparseCopy->GetMipmapCount()) << FormName(form);
        EXPECT_EQ(1, sparseCopy->GetStoredColorSpace()) << FormName(form);
        EXPECT_FALSE(sparseCopy->IsCreated()) << FormName(form);
    }

    // The reference walk, the sixth transfer kind, meets nothing in any of the three.
    struct CountingFunctor : RemapFunctor
    {
        int seen = 0;
        int32_t GenerateInstanceID(int32_t instanceID, uint32_t) override
        {
            ++seen;
            return instanceID;
        }
    };
    CountingFunctor functor;
    for (Texture* texture : {static_cast<Texture*>(volume), static_cast<Texture*>(array), static_cast<Texture*>(sparse)})
    {
        PPtrRemapper remapper(0, true);
        remapper.SetGenerateIDFunctor(&functor);
        texture->SerializeRemap(remapper);
    }
    EXPECT_EQ(0, functor.seen);
    EXPECT_EQ(300u, volume->GetDataSize());
}

TEST_F(TextureFixtureFileTest, AStreamedTextureReadsItsPixelsFromTheSideFile)
{
    const bool ownsFileSystem = GetFileSystem() == nullptr;
    if (ownsFileSystem)
        CreateFileSystem();
    const bool ownsReader = GetAsyncReadManager() == nullptr;
    if (ownsReader)
        CreateAsyncReadManager();
    const bool ownsQueue = GetAsyncTextureUploadQueue() == nullptr;
    if (ownsQueue)
        CreateAsyncTextureUploadQueue();
    NullGfxDevice gfxDevice;
    SetGfxDevice(&gfxDevice);
    const std::string folder = MakeTemporaryFolderForTest();
    const std::string sideFile = folder + "/fixture.resS";

    Texture2D* source = Make<Texture2D>(g_Texture2DClassRecord);
    ASSERT_TRUE(source->InitTexture(32, 32, kTexFormatRGBA32, 0, 1, -1, 0));
    SharedTextureData* pixels = source->GetTexData();
    for (int i = 0; i < pixels->GetImageSize(); ++i)
        pixels->GetData()[i] = static_cast<uint8_t>(i * 7 + 3);
    const std::vector<uint8_t> expected(pixels->GetData(), pixels->GetData() + pixels->GetImageSize());
    // The side file holds another texture's 256 bytes first.
    {
        FILE* file = fopen(sideFile.c_str(), "wb");
        ASSERT_NE(nullptr, file);
        const std::vector<uint8_t> other(256, 0x44);
        fwrite(other.data(), 1, other.size(), file);
        fwrite(expected.data(), 1, expected.size(), file);
        fclose(file);
    }
    StreamingInfo stream;
    stream.offset = 256;
    stream.size = static_cast<uint32_t>(expected.size());
    stream.path = sideFile.c_str();
    source->SetStreamData(stream);
    source->SetIsReadable(false);

    for (const FileForm& form : kFileForms)
    {
        const WrittenFixture fixture = WriteFixture(*source, 28, form);
        // No pixel bytes inline: the stored form is far smaller than the 4 KiB of pixels.
        EXPECT_LT(fixture.objectBytes.size(), 200u + sideFile.size()) << FormName(form);

        Texture2D* copy = Make<Texture2D>(g_Texture2DClassRecord);
        ASSERT_TRUE(ReadFixture(*copy, fixture, form)) << FormName(form);
        EXPECT_EQ(sideFile, copy->GetStreamData().path.c_str()) << FormName(form);
        EXPECT_EQ(256u, copy->GetStreamData().offset) << FormName(form);
        device.uploads.clear();
        copy->AfterLoadThreaded();
        copy->AfterLoad(kAfterLoadFromSerializedFile);
        ASSERT_EQ(1u, device.uploads.size()) << FormName(form);
        EXPECT_EQ(copy->GetMainTextureID(), device.uploads[0].textureID) << FormName(form);
        EXPECT_EQ(expected, device.uploads[0].bytes) << FormName(form);
    }

    SetGfxDevice(nullptr);
    if (ownsQueue)
        DestroyAsyncTextureUploadQueue();
    if (ownsReader)
        DestroyAsyncReadManager();
    remove(sideFile.c_str());
    rmdir(folder.c_str());
    if (ownsFileSystem)
        DestroyFileSystem();
}
} // namespace texture_fixture_file_tests
