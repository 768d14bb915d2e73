#include "Runtime/Graphics/AsyncTextureUpload.h"

#include "Runtime/Graphics/Cubemap.h"

#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/Testing/TextureTestFixtures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Tools/CrunchWriter/CrunchWriter.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace async_texture_upload_tests
{
struct StreamedFixtureTexture
{
    Texture2D* texture;
    std::vector<uint8_t> pixels;
};

class AsyncTextureUploadTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_CreatedFileSystem = GetFileSystem() == nullptr;
        if (m_CreatedFileSystem)
            CreateFileSystem();
        m_CreatedReader = GetAsyncReadManager() == nullptr;
        if (m_CreatedReader)
            CreateAsyncReadManager();
        // A queue of this test's own, installed as the device's upload manager.
        DestroyAsyncTextureUploadQueue();
        CreateAsyncTextureUploadQueue();
        m_Queue = GetAsyncTextureUploadQueue();
        SetGfxDevice(&m_GfxDevice);
        m_Folder = MakeTemporaryFolderForTest();
    }
    void TearDown() override
    {
        for (Texture2D* texture : m_Textures)
            DestroyObjectNow(texture);
        SetGfxDevice(nullptr);
        DestroyAsyncTextureUploadQueue();
        CreateAsyncTextureUploadQueue();
        if (m_CreatedReader)
            DestroyAsyncReadManager();
        if (m_CreatedFileSystem)
            DestroyFileSystem();
        for (const std::string& file : m_Files)
            remove(file.c_str());
        rmdir(m_Folder.c_str());
    }

    Texture2D* Track(Texture2D* texture)
    {
        m_Textures.push_back(texture);
        return texture;
    }

    // A texture of the description filled with a byte pattern, its pixels uploaded directly.
    Texture2D* MakeDirect(int width, int height, TextureFormat format, bool mips, int usage)
    {
        Texture2D* texture = Track(TextureTestFixtures::NewTexture2D());
        EXPECT_TRUE(texture->InitTexture(width, height, format, mips ? uint32_t(kTexCreateMipMaps) : 0u, 1, -1, 0));
        texture->SetLightmapFormat(usage);
        SharedTextureData* data = texture->GetTexData();
        for (int i = 0; i < data->GetImageSize(); ++i)
            data->GetData()[i] = static_cast<uint8_t>(i * 13 + 5);
        return texture;
    }

    std::string WriteFile(const char* name, uint32_t offset, const uint8_t* bytes, size_t count)
    {
        const std::string path = m_Folder + "/" + name;
        FILE* file = fopen(path.c_str(), "wb");
        EXPECT_NE(nullptr, file);
        if (file == nullptr)
            return path;
        const std::vector<uint8_t> lead(offset, 0xEE);
        fwrite(lead.data(), 1, lead.size(), file);
        fwrite(bytes, 1, count, file);
        fclose(file);
        m_Files.push_back(path);
        return path;
    }

    // The stored form of `source` with its pixels moved into a resource file at offset 40, read
    // back into a new texture: a texture as the loader reads it, with a pixel description and no
    // bytes.
    Texture2D* MakeStreamedCopy(Texture2D& source, const char* fileName, const char* missingPath = nullptr)
    {
        SharedTextureData* data = source.GetTexData();
        StreamingInfo stream;
        stream.offset = 40;
        stream.size = static_cast<uint32_t>(data->GetImageSize());
        stream.path = missingPath != nullptr ? missingPath : WriteFile(fileName, 40, data->GetData(), data->GetImageSize()).c_str();
        source.SetStreamData(stream);
        source.SetIsReadable(false);
        const dynamic_array<uint8_t> bytes = TextureTestFixtures::WriteStreamed(source, false);
        source.SetStreamData(StreamingInfo());
        Texture2D* copy = Track(TextureTestFixtures::NewTexture2D());
        EXPECT_EQ(bytes.size(), TextureTestFixtures::ReadStreamed(*copy, bytes, false));
        copy->SetName(source.GetName());
        return copy;
    }

    // Passes with time to spare until the handle completes (or a bounded number of rounds).
    void Drain(const AsyncUploadHandle& handle)
    {
        for (int round = 0; round < 10000 && !IsAsyncUploadComplete(handle.request, handle.generation); ++round)
        {
            m_Queue->ProcessUploads(GetRealTextureDevice(), 1000, 4, 0);
            m_Queue->WaitForOldestRead();
        }
    }

    RecordingTextureDevice device;
    NullGfxDevice m_GfxDevice;
    AsyncTextureUploadQueue* m_Queue = nullptr;
    std::vector<Texture2D*> m_Textures;
    std::vector<std::string> m_Files;
    std::string m_Folder;
    bool m_CreatedReader = false;
    bool m_CreatedFileSystem = false;
};

TEST(StagingRing, BlocksGoOutAtTheWriteEndAndBackInTheirOrder)
{
    uint8_t storage[64];
    StagingRing ring = {storage, false, 64, 0, 0, 0, 0};
    uint8_t* a = ring.Allocate(40);
    ASSERT_EQ(storage, a);
    uint8_t* b = ring.Allocate(20);
    ASSERT_EQ(storage + 40, b);
    // 4 bytes are left at the end and nothing before the read end: refused.
    EXPECT_EQ(nullptr, ring.Allocate(8));
    ring.Release(40);
    EXPECT_EQ(40u, ring.readOffset);
    // 8 does not fit behind 60 but does at the start: the ring wraps, its data ending at 60.
    uint8_t* c = ring.Allocate(8);
    ASSERT_EQ(storage, c);
    EXPECT_EQ(1, ring.wrapped);
    EXPECT_EQ(60u, ring.endOffset);
    // One byte always separates the write end from the read end: 31 fit before 40, 32 do not.
    EXPECT_EQ(nullptr, ring.Allocate(32));
    uint8_t* d = ring.Allocate(31);
    ASSERT_EQ(storage + 8, d);
    EXPECT_EQ(nullptr, ring.Allocate(1));
    // b's 20 bytes come back; then the read end moves past the wrap.
    ring.Release(20);
    EXPECT_EQ(60u, ring.readOffset);
    ring.Release(8);
    EXPECT_EQ(0, ring.wrapped);
    EXPECT_EQ(8u, ring.readOffset);
    ring.Release(31);
    EXPECT_EQ(39u, ring.readOffset);
    EXPECT_EQ(ring.writeOffset, ring.readOffset);
    // Empty again: a block of the whole size fits.
    ring.Release(1);
    EXPECT_EQ(39u, ring.readOffset);
    uint8_t* whole = ring.Allocate(64);
    EXPECT_EQ(storage, whole);
}

TEST_F(AsyncTextureUploadTest, AStreamedTextureUploadsWhatTheDirectUploadSends)
{
    struct Case
    {
        const char* what;
        int width, height;
        TextureFormat format;
        bool mips;
        int usage;
        int npotSupport;
        size_t expectedUploads;
    };
    const Case cases[] = {
        {"power of two, as stored", 64, 32, kTexFormatRGBA32, true, 0, 0, 1},
        {"resampled main and padded second", 100, 60, kTexFormatRGBA32, false, 0, 0, 2},
        {"the padded lightmap alone", 100, 60, kTexFormatRGBA32, false, kTexUsageLightmapPadded, 0, 1},
        {"DXT1 decoded for the main texture", 100, 60, kTexFormatDXT1, false, 0, 0, 2},
        {"non-power of two the device takes", 100, 60, kTexFormatRGB24, false, 0, 2, 1},
    };
    for (const Case& c : cases)
    {
        GetTextureDeviceCaps().npotSupport = c.npotSupport;
        Texture2D* direct = MakeDirect(c.width, c.height, c.format, c.mips, c.usage);
        direct->SetName("streamed");
        direct->SetFilterMode(2);
        direct->SetWrapMode(1);
        device.uploads.clear();
        device.params.clear();
        direct->UploadTexture();
        const std::vector<RecordedUpload> expected = device.uploads;
        ASSERT_EQ(c.expectedUploads, expected.size()) << c.what;

        device.uploads.clear();
        device.names.clear();
        Texture2D* streamed = MakeStreamedCopy(*direct, "pixels.res");
        EXPECT_EQ(nullptr, streamed->GetTexData() != nullptr ? streamed->GetTexData()->GetData() : nullptr) << c.what;
        streamed->AfterLoadThreaded();
        const AsyncUploadHandle handle = streamed->GetAsyncUploadHandle();
        ASSERT_FALSE(handle.IsNull()) << c.what;
        EXPECT_FALSE(IsAsyncUploadComplete(handle.request, handle.generation)) << c.what;
        EXPECT_TRUE(device.uploads.empty()) << c.what;

        // The after-load step waits on the device until the upload is done.
        streamed->AfterLoad(kAfterLoadFromSerializedFile);
        EXPECT_TRUE(IsAsyncUploadComplete(handle.request, handle.generation)) << c.what;
        EXPECT_EQ(nullptr, streamed->GetTexData()) << c.what;
        EXPECT_EQ(streamed, Texture::FindTextureByID(streamed->GetMainTextureID())) << c.what;
        ASSERT_EQ(expected.size(), device.uploads.size()) << c.what;
        const TextureID ids[2] = {streamed->GetMainTextureID(), streamed->GetSecondTextureID()};
        for (size_t i = 0; i < expected.size(); ++i)
        {
            const RecordedUpload& got = device.uploads[i];
            EXPECT_EQ(ids[i], got.textureID) << c.what << " " << i;
            EXPECT_EQ(expected[i].width, got.width) << c.what << " " << i;
            EXPECT_EQ(expected[i].height, got.height) << c.what << " " << i;
            EXPECT_EQ(expected[i].format, got.format) << c.what << " " << i;
            EXPECT_EQ(expected[i].mipCount, got.mipCount) << c.what << " " << i;
            EXPECT_EQ(expected[i].usage, got.usage) << c.what << " " << i;
            EXPECT_TRUE(expected[i].bytes == got.bytes) << c.what << " " << i;
            EXPECT_EQ(0u, got.uploadFlags) << c.what << " " << i;
        }
        EXPECT_EQ(direct->GetTextureID() == direct->GetSecondTextureID(), streamed->GetTextureID() == streamed->GetSecondTextureID())
            << c.what;
        EXPECT_EQ(direct->GetTexelSize().x, streamed->GetTexelSize().x) << c.what;
        EXPECT_EQ(direct->GetTexelSize().y, streamed->GetTexelSize().y) << c.what;
        ASSERT_FALSE(device.names.empty()) << c.what;
        EXPECT_EQ("streamed", device.names.back().second) << c.what;
        EXPECT_EQ(ids[0], device.names.back().first) << c.what;
        // The pass that completed the last request freed the staging ring.
        EXPECT_EQ(0u, m_Queue->GetStagingRingSize()) << c.what;
    }
}

TEST_F(AsyncTextureUploadTest, AStreamedCubeUploadsItsSixFacesAsOneClampedCube)
{
    // 4 x 4 RGBA32 faces with mips: 64 + 16 + 4 bytes a face.
    Cubemap* direct = static_cast<Cubemap*>(
        Track(static_cast<Texture2D*>(Object::CreateByFactory(&g_CubemapClassRecord, 0, kMemTexture, kCreateAndRegister))));
    ASSERT_TRUE(direct->InitTexture(4, 4, kTexFormatRGBA32, kTexCreateMipMaps, 1, -1, 0));
    SharedTextureData* data = direct->GetTexData();
    ASSERT_EQ(84, data->GetImageSize());
    for (int i = 0; i < 6 * 84; ++i)
        data->GetData()[i] = static_cast<uint8_t>(i * 7 + 3);
    StreamingInfo stream;
    stream.offset = 40;
    stream.size = 6 * 84;
    stream.path = WriteFile("cube.res", 40, data->GetData(), 6 * 84).c_str();
    direct->SetStreamData(stream);
    direct->SetIsReadable(false);
    direct->SetWrapMode(0);
    direct->SetName("streamed sky");
    const dynamic_array<uint8_t> bytes = TextureTestFixtures::WriteStreamed(*direct, false);
    Cubemap* streamed = static_cast<Cubemap*>(
        Track(static_cast<Texture2D*>(Object::CreateByFactory(&g_CubemapClassRecord, 0, kMemTexture, kCreateAndRegister))));
    ASSERT_EQ(bytes.size(), TextureTestFixtures::ReadStreamed(*streamed, bytes, false));
    streamed->SetName("streamed sky");

    LogCapture log;
    streamed->AfterLoadThreaded();
    const AsyncUploadHandle handle = streamed->GetAsyncUploadHandle();
    ASSERT_FALSE(handle.IsNull());
    EXPECT_EQ(kTexWrapClamp, streamed->GetWrapMode());
    device.params.clear();
    streamed->AfterLoad(kAfterLoadFromSerializedFile);
    EXPECT_TRUE(IsAsyncUploadComplete(handle.request, handle.generation));
    EXPECT_FALSE(log.Contains("AsyncResourceUpload failed."));
    EXPECT_TRUE(device.uploads.empty());
    ASSERT_EQ(1u, device.cubeUploads.size());
    const RecordedCubeUpload& upload = device.cubeUploads[0];
    EXPECT_EQ(streamed->GetMainTextureID(), upload.textureID);
    EXPECT_EQ(504u, upload.dataSize);
    EXPECT_EQ(84u, upload.faceDataSize);
    EXPECT_EQ(4, upload.faceSize);
    EXPECT_EQ(3, upload.mipCount);
    EXPECT_EQ(kTexFormatRGBA32, upload.format);
    // The staging bytes are reused after the call: the device must copy them.
    EXPECT_EQ(0u, upload.uploadFlags);
    ASSERT_EQ(504u, upload.bytes.size());
    EXPECT_EQ(0, memcmp(data->GetData(), upload.bytes.data(), 504));
    ASSERT_FALSE(device.params.empty());
    EXPECT_EQ(upload.textureID, device.params.back().textureID);
    EXPECT_EQ(kTexDimCube, device.params.back().dimension);
    EXPECT_EQ(kTexWrapClamp, device.params.back().wrapMode);
    EXPECT_TRUE(device.params.back().hasMipMaps);
    EXPECT_EQ(streamed, Texture::FindTextureByID(streamed->GetMainTextureID()));
}

// Eight 8 x 8 faces' worth of one colour, each face of its own.
std::vector<std::vector<uint8_t>> SolidFaces(int count)
{
    std::vector<std::vector<uint8_t>> faces(static_cast<size_t>(count), std::vector<uint8_t>(8 * 8 * 4));
    for (int face = 0; face < count; ++face)
        for (size_t i = 0; i < faces[static_cast<size_t>(face)].size(); i += 4)
        {
            faces[static_cast<size_t>(face)][i] = static_cast<uint8_t>(200 - face * 30);
            faces[static_cast<size_t>(face)][i + 1] = static_cast<uint8_t>(face * 40);
            faces[static_cast<size_t>(face)][i + 2] = 90;
            faces[static_cast<size_t>(face)][i + 3] = 255;
        }
    return faces;
}

std::vector<uint8_t> CrunchFaces(const std::vector<std::vector<uint8_t>>& faces)
{
    std::vector<const uint8_t*> pointers;
    for (const std::vector<uint8_t>& face : faces)
        pointers.push_back(face.data());
    return WriteCrunchFromRGBA(8, 8, 1, false, pointers);
}

TEST(AsyncUploadJobs, TheDecrunchJobUnpacksOneFaceForTwoDimensionalAndSixForCubeRequests)
{
    struct Case
    {
        const char* what;
        int dimension;
        int faces;
        bool damaged;
        uint32_t dataSize;
        uint32_t faceDataSize;
        int format;
    };
    // A full DXT1 chain of 8 x 8 per face: 32 + 8 + 8 + 8 bytes.
    const Case cases[] = {
        {"2D", kTexDim2D, 1, false, 56, 0, kTexFormatDXT1},
        {"cube", kTexDimCube, 6, false, 6 * 56, 56, kTexFormatDXT1},
        {"damaged", kTexDim2D, 1, true, 0, 0, kTexFormatDXT1Crunched},
    };
    for (const Case& c : cases)
    {
        const std::vector<std::vector<uint8_t>> faces = SolidFaces(c.faces);
        std::vector<uint8_t> blob = CrunchFaces(faces);
        if (c.damaged)
            std::fill(blob.begin(), blob.end(), uint8_t(0x5A));
        AsyncUploadRequest request;
        request.data = blob.data();
        request.dataSize = static_cast<uint32_t>(blob.size());
        request.format = kTexFormatDXT1Crunched;
        request.dimension = static_cast<uint32_t>(c.dimension);
        request.width = 8;
        request.height = 8;
        request.mipCount = 1;
        LogCapture log;
        DoDeCruncherJob(request);
        if (c.damaged)
        {
            EXPECT_EQ(1, log.Count("DoDeCruncherJob failed.")) << c.what;
            EXPECT_EQ(nullptr, request.decrunchedData) << c.what;
            EXPECT_EQ(blob.size(), request.dataSize) << c.what;
            EXPECT_EQ(c.format, request.format) << c.what;
            continue;
        }
        EXPECT_FALSE(log.Contains("DoDeCruncherJob failed.")) << c.what;
        ASSERT_NE(nullptr, request.decrunchedData) << c.what;
        EXPECT_EQ(c.dataSize, request.dataSize) << c.what;
        EXPECT_EQ(c.faceDataSize, request.faceDataSize) << c.what;
        EXPECT_EQ(c.format, request.format) << c.what;
        // The read bytes stay; the unpacked ones are the compressed faces.
        EXPECT_EQ(blob.data(), request.data) << c.what;
        for (int face = 0; face < c.faces; ++face)
        {
            const std::vector<uint8_t> expected = CompressFaceChain(8, 8, 1, false, faces[static_cast<size_t>(face)].data());
            EXPECT_EQ(0, memcmp(expected.data(), request.decrunchedData + face * 56, 32)) << c.what << " " << face;
        }
        ZANTH_FREE(kMemTempJobAlloc, request.decrunchedData);
    }
}

TEST(AsyncUploadJobs, ConversionFillsTheConvertedImageThenThePaddedOneAndPaddedLightmapsOnlyTheirs)
{
    // A 3 x 3 RGBA32 source of distinct texels into 4 x 4 images.
    std::vector<uint8_t> source(3 * 3 * 4 + 4);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(10 + i);
    for (uint32_t usage : {0u, uint32_t(kTexUsageLightmapPadded)})
    {
        std::vector<uint8_t> converted(4 * 4 * 4 + 4, 0xAB);
        std::vector<uint8_t> padded(4 * 4 * 4 + 4, 0xAB);
        AsyncUploadRequest request;
        request.data = source.data();
        request.dataSize = 36;
        request.format = kTexFormatRGBA32;
        request.imageCount = 1;
        request.dataWidth = 3;
        request.dataHeight = 3;
        request.sourceMipCount = 1;
        request.converted = 1;
        request.lightmapFormat = usage;
        request.convertedImage.data = converted.data();
        request.paddedImage.data = padded.data();
        for (AsyncUploadImage* image : {&request.convertedImage, &request.paddedImage})
        {
            image->imageSize = 64;
            image->width = 4;
            image->height = 4;
            image->imageCount = 1;
            image->format = kTexFormatRGBA32;
            image->mipCount = 1;
        }
        ConvertUploadImagesJob(request);

        // The padded image: the source at the top left, its last column and row repeated.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                const int sx = x < 3 ? x : 2;
                const int sy = y < 3 ? y : 2;
                EXPECT_EQ(0, memcmp(&padded[static_cast<size_t>((y * 4 + x) * 4)], &source[static_cast<size_t>((sy * 3 + sx) * 4)], 4))
                    << usage << " " << x << "," << y;
            }
        const bool convertedUntouched = std::all_of(converted.begin(), converted.begin() + 64, [](uint8_t b) { return b == 0xAB; });
        EXPECT_EQ(usage == kTexUsageLightmapPadded, convertedUntouched) << usage;
    }
}

TEST_F(AsyncTextureUploadTest, CrunchedStreamedTexturesReachTheDeviceUnpackedWithOrWithoutJobWorkers)
{
    const std::vector<std::vector<uint8_t>> faces = SolidFaces(1);
    const std::vector<uint8_t> blob = CrunchFaces(faces);
    const std::vector<uint8_t> expected = CompressFaceChain(8, 8, 1, false, faces[0].data());
    for (bool workers : {false, true})
    {
        const bool ownPool = workers && !HasJobWorkerPool();
        if (ownPool)
            CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", 2);
        if (!workers)
        {
            ASSERT_FALSE(HasJobWorkerPool());
        }
        Texture2D* direct = Track(TextureTestFixtures::NewTexture2D());
        ASSERT_TRUE(direct->InitTexture(8, 8, kTexFormatDXT1Crunched, 0, 1, -1, 0));
        ASSERT_TRUE(direct->LoadRawTextureData(blob.data(), blob.size()));
        Texture2D* streamed = MakeStreamedCopy(*direct, workers ? "crunched-workers.res" : "crunched.res");
        device.uploads.clear();
        LogCapture log;
        streamed->AfterLoadThreaded();
        streamed->AfterLoad(kAfterLoadFromSerializedFile);
        EXPECT_FALSE(log.Contains("AsyncResourceUpload failed.")) << workers;
        EXPECT_FALSE(log.Contains("DoDeCruncherJob failed.")) << workers;
        ASSERT_EQ(1u, device.uploads.size()) << workers;
        EXPECT_EQ(kTexFormatDXT1, device.uploads[0].format) << workers;
        EXPECT_EQ(56u, device.uploads[0].dataSize) << workers;
        ASSERT_GE(device.uploads[0].bytes.size(), 32u) << workers;
        EXPECT_EQ(0, memcmp(expected.data(), device.uploads[0].bytes.data(), 32)) << workers;

        // Damaged data: the job says so, and the uploader, trying again, fails as well.
        const std::vector<uint8_t> garbage(blob.size(), 0x5A);
        Texture2D* damaged = Track(TextureTestFixtures::NewTexture2D());
        ASSERT_TRUE(damaged->InitTexture(8, 8, kTexFormatDXT1Crunched, 0, 1, -1, 0));
        ASSERT_TRUE(damaged->LoadRawTextureData(garbage.data(), garbage.size()));
        Texture2D* broken = MakeStreamedCopy(*damaged, workers ? "damaged-workers.res" : "damaged.res");
        device.uploads.clear();
        log.Clear();
        broken->AfterLoadThreaded();
        broken->AfterLoad(kAfterLoadFromSerializedFile);
        EXPECT_EQ(1, log.Count("DoDeCruncherJob failed.")) << workers;
        EXPECT_EQ(1, log.Count("AsyncResourceUpload failed.")) << workers;
        EXPECT_TRUE(device.uploads.empty()) << workers;
        if (ownPool)
            DestroyMainJobWorkerPool();
    }
}

TEST_F(AsyncTextureUploadTest, ASliceOfZeroReadsButUploadsNothingWhileAWaitCompletes)
{
    Texture2D* direct = MakeDirect(32, 32, kTexFormatRGBA32, false, 0);
    Texture2D* streamed = MakeStreamedCopy(*direct, "slice.res");
    EXPECT_EQ(0u, m_Queue->GetStagingRingSize());
    ASSERT_TRUE(streamed->RequestAsyncUpload());
    const AsyncUploadHandle handle = streamed->GetAsyncUploadHandle();

    // The first pass sizes the ring at the configured 4 MB and issues the read.
    m_Queue->ProcessUploads(GetRealTextureDevice(), 0, 4, 0);
    EXPECT_EQ(4u << 20, m_Queue->GetStagingRingSize());
    EXPECT_EQ(1u, m_Queue->GetReadsIssued());
    for (int round = 0; round < 100; ++round)
    {
        m_Queue->WaitForOldestRead();
        m_Queue->ProcessUploads(GetRealTextureDevice(), 0, 4, 0);
    }
    EXPECT_TRUE(device.uploads.empty());
    EXPECT_FALSE(IsAsyncUploadComplete(handle.request, handle.generation));

    // The device's wait runs slices of its own.
    m_GfxDevice.AsyncUploadWait(streamed->GetMainTextureID(), handle.request, handle.generation, 4);
    EXPECT_TRUE(IsAsyncUploadComplete(handle.request, handle.generation));
    ASSERT_EQ(1u, device.uploads.size());
    EXPECT_EQ(std::vector<uint8_t>(direct->GetTexData()->GetData(), direct->GetTexData()->GetData() + 4096),
              device.uploads[0].bytes);
    EXPECT_EQ(0u, m_Queue->GetStagingRingSize());
}

TEST_F(AsyncTextureUploadTest, ARequestLargerThanTheRingWaitsUntilTheRingGrows)
{
    // 1024 x 1536 RGBA32 is 6 MiB: with a 4 MB setting the ring grows to 8 MiB.
    Texture2D* direct = MakeDirect(1024, 1536, kTexFormatRGBA32, false, 0);
    Texture2D* streamed = MakeStreamedCopy(*direct, "large.res");
    ASSERT_TRUE(streamed->RequestAsyncUpload());
    const AsyncUploadHandle handle = streamed->GetAsyncUploadHandle();
    m_Queue->ProcessUploads(GetRealTextureDevice(), 1000, 4, 0);
    EXPECT_EQ(4u << 20, m_Queue->GetStagingRingSize());
    EXPECT_TRUE(m_Queue->HasPendingNode());
    EXPECT_EQ(0u, m_Queue->GetReadsIssued());
    m_Queue->ProcessUploads(GetRealTextureDevice(), 1000, 4, 0);
    EXPECT_EQ(8u << 20, m_Queue->GetStagingRingSize());
    EXPECT_FALSE(m_Queue->HasPendingNode());
    EXPECT_EQ(1u, m_Queue->GetReadsIssued());
    Drain(handle);
    ASSERT_EQ(1u, device.uploads.size());
    EXPECT_EQ(6u << 20, device.uploads[0].bytes.size());
    EXPECT_TRUE(std::equal(device.uploads[0].bytes.begin(), device.uploads[0].bytes.end(), direct->GetTexData()->GetData()));
}

TEST_F(AsyncTextureUploadTest, ABufferSizeOfZeroOrLessCountsAsOneMegabyte)
{
    Texture2D* direct = MakeDirect(32, 32, kTexFormatRGBA32, false, 0);
    Texture2D* streamed = MakeStreamedCopy(*direct, "nobuffer.res");
    ASSERT_TRUE(streamed->RequestAsyncUpload());
    const AsyncUploadHandle handle = streamed->GetAsyncUploadHandle();
    m_Queue->ProcessUploads(GetRealTextureDevice(), 1000, 0, 0);
    EXPECT_EQ(1u << 20, m_Queue->GetStagingRingSize());
    for (int round = 0; round < 10000 && !IsAsyncUploadComplete(handle.request, handle.generation); ++round)
    {
        m_Queue->WaitForOldestRead();
        m_Queue->ProcessUploads(GetRealTextureDevice(), 1000, -3, 0);
    }
    EXPECT_TRUE(IsAsyncUploadComplete(handle.request, handle.generation));
    EXPECT_EQ(1u, device.uploads.size());
}

TEST_F(AsyncTextureUploadTest, AFailedReadNamesTextureAndFileAndCompletesTheHandle)
{
    Texture2D* direct = MakeDirect(16, 16, kTexFormatRGBA32, false, 0);
    direct->SetName("lost");
    const std::string missing = m_Folder + "/missing.res";
    Texture2D* streamed = MakeStreamedCopy(*direct, nullptr, missing.c_str());
    ASSERT_TRUE(streamed->RequestAsyncUpload());
    const AsyncUploadHandle handle = streamed->GetAsyncUploadHandle();
    ConsoleCapture console;
    Drain(handle);
    EXPECT_TRUE(IsAsyncUploadComplete(handle.request, handle.generation));
    EXPECT_NE(std::string::npos, console.Output().find("async texture load: failed to load lost from " + missing + "\n"));
    EXPECT_TRUE(device.uploads.empty());
}

TEST_F(AsyncTextureUploadTest, TheStopIdEndsThePassAndReusedRecordsKeepOldHandlesComplete)
{
    Texture2D* first = MakeStreamedCopy(*MakeDirect(16, 16, kTexFormatRGBA32, false, 0), "first.res");
    Texture2D* second = MakeStreamedCopy(*MakeDirect(8, 8, kTexFormatRGBA32, false, 0), "second.res");
    ASSERT_TRUE(first->RequestAsyncUpload());
    ASSERT_TRUE(second->RequestAsyncUpload());
    const AsyncUploadHandle firstHandle = first->GetAsyncUploadHandle();
    const AsyncUploadHandle secondHandle = second->GetAsyncUploadHandle();
    // Both reads done and both requests ready, with a zero slice.
    m_Queue->ProcessUploads(GetRealTextureDevice(), 0, 4, 0);
    for (int round = 0; round < 100; ++round)
    {
        m_Queue->WaitForOldestRead();
        m_Queue->ProcessUploads(GetRealTextureDevice(), 0, 4, 0);
    }
    m_Queue->ProcessUploads(GetRealTextureDevice(), 1000, 4, first->GetMainTextureID());
    ASSERT_EQ(1u, device.uploads.size());
    EXPECT_EQ(first->GetMainTextureID(), device.uploads[0].textureID);
    EXPECT_TRUE(IsAsyncUploadComplete(firstHandle.request, firstHandle.generation));
    EXPECT_FALSE(IsAsyncUploadComplete(secondHandle.request, secondHandle.generation));
    Drain(secondHandle);
    EXPECT_EQ(2u, device.uploads.size());

    // The freed record serves the next request; the old handle still reads complete.
    AsyncUploadRequest* reused = m_Queue->AcquireRequest();
    EXPECT_TRUE(reused == firstHandle.request || reused == secondHandle.request);
    const uint32_t generation = reused->generation.load();
    EXPECT_NE(0u, generation);
    const AsyncUploadHandle fresh = m_Queue->QueueRequest(reused);
    EXPECT_EQ(generation, fresh.generation);
    EXPECT_FALSE(IsAsyncUploadComplete(fresh.request, fresh.generation));
    EXPECT_TRUE(IsAsyncUploadComplete(firstHandle.request, firstHandle.generation));
    EXPECT_TRUE(IsAsyncUploadComplete(secondHandle.request, secondHandle.generation));
    // An empty request reads nothing and fails its read: it completes too.
    QuietConsole quiet;
    Drain(fresh);
    EXPECT_TRUE(IsAsyncUploadComplete(fresh.request, fresh.generation));
}

TEST_F(AsyncTextureUploadTest, ARequestNoStagingRingCanHoldFailsLikeARead)
{
    // 2 GiB in one image: no 32-bit ring offset reaches it, so it must not wait for a ring.
    AsyncUploadRequest* request = m_Queue->AcquireRequest();
    request->dimension = kTexDim2D;
    request->format = kTexFormatAlpha8;
    request->dataSize = 0x80000000u;
    request->imageCount = 1;
    request->width = 32768;
    request->height = 65536;
    request->name = "huge";
    request->path = "huge.res";
    const AsyncUploadHandle handle = m_Queue->QueueRequest(request);
    ConsoleCapture console;
    Drain(handle);
    EXPECT_TRUE(IsAsyncUploadComplete(handle.request, handle.generation));
    EXPECT_EQ("async texture load: failed to load huge from huge.res\n", console.Output());
    EXPECT_TRUE(device.uploads.empty());
    // Nothing is left in flight: the next pass finds the queue idle and frees the ring.
    m_Queue->ProcessUploads(GetRealTextureDevice(), 1000, 4, 0);
    EXPECT_EQ(0u, m_Queue->GetStagingRingSize());
}

TEST_F(AsyncTextureUploadTest, StreamedTexturesWithoutARequestReportMissingData)
{
    Texture2D* streamed = MakeStreamedCopy(*MakeDirect(16, 16, kTexFormatRGBA32, false, 0), "none.res");
    EXPECT_TRUE(GetAsyncUploadHandle(streamed).IsNull());
    LogCapture log;
    streamed->AfterLoad(kAfterLoadFromSerializedFile);
    EXPECT_EQ(1, log.Count("No texture data available. Please mark the texture readable or don't instantiate it."));
    EXPECT_TRUE(device.uploads.empty());
    EXPECT_EQ(streamed, Texture::FindTextureByID(streamed->GetMainTextureID()));

    // Textures without a stream path ask for nothing.
    Texture2D* plain = MakeDirect(16, 16, kTexFormatRGBA32, false, 0);
    EXPECT_FALSE(plain->RequestAsyncUpload());
    EXPECT_TRUE(GetAsyncUploadHandle(plain).IsNull());
    EXPECT_TRUE(GetAsyncUploadHandle(nullptr).IsNull());

    Texture2D* requested = MakeStreamedCopy(*MakeDirect(16, 16, kTexFormatRGBA32, false, 0), "some.res");
    requested->AfterLoadThreaded();
    const AsyncUploadHandle handle = GetAsyncUploadHandle(requested);
    EXPECT_EQ(requested->GetAsyncUploadHandle().request, handle.request);
    EXPECT_FALSE(handle.IsNull());
    Drain(handle);
}
} // namespace async_texture_upload_tests
