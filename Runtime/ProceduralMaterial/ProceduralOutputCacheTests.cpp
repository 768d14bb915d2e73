// The output cache, in fresh runs of this program whose XDG_CACHE_HOME names a fresh folder (the
// cache root is computed once per process; a forked child could not start the cache's threads
// under the thread sanitizer): the folder name of a hash, the file's layout and length, a read that
// serves the request, bad files deleted with the rest still loaded, a data size too small for its
// descriptor, an empty list, and a loading behaviour that never touches files.
#include "Runtime/ProceduralMaterial/Testing/ProceduralMaterialTestSupport.h"

#include "Runtime/AssetBundles/Cache/AssetBundleCache.h"
#include "Runtime/Compression/Lz4Codecs.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/Testing/FileTestSupport.h"
#include "Tools/Testing/ChildProcessTestSupport.h"

#include <cstdio>
#include <fstream>
#include <iterator>

using namespace ProceduralMaterialTestSupport;

namespace
{
std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class ProceduralOutputCacheTest : public ProceduralMaterialTest
{
protected:
    // The key names the call within its test.
    template<class Body>
    void RunWithCacheHome(const char* key, Body body)
    {
        RunChecksInFreshProcess(key, [&] {
            filetest::TemporaryFolder home;
            setenv("XDG_CACHE_HOME", home.Path().c_str(), 1);
            if (GetFileSystem() == nullptr)
                CreateFileSystem();
            body();
        });
    }

    // A linked material of the behaviour with its colour inputs and one checker output.
    ProceduralMaterial* MakeCached(int32_t behavior, ProceduralTexture*& texture)
    {
        SubstanceInput color1 = MakeInput("color1", 3, 1, kSubstanceInputDirty);
        color1.internalIdentifier = 3;
        color1.value = ValueOf(0.0f, 1.0f, 0.0f, 1.0f);
        color1.alteredTexturesUID.insert(10);
        texture = MakeTexture(10);
        ProceduralMaterial* material = MakeMaterial(MakeCheckerArchive(), {texture}, {color1}, behavior);
        for (int i = 0; i < 16; ++i)
            material->GetSubstanceData().m_Hash.hashData.bytes[i] = uint8_t(i + 1);
        LinkMaterialForTest(*material);
        return material;
    }

    // One computation on the calling thread, as the generation thread runs it; the request's flags
    // after it, and a copy of its generated outputs' first-level bytes.
    bool Compute(ProceduralMaterial& material, std::vector<uint8_t>* pixels, uint32_t* flags = nullptr)
    {
        ProceduralMaterialData request;
        ProceduralMaterialData::CopyFromMaterial(request, material);
        SubstanceSystem& system = *GetSubstanceSystem();
        system.SetCurrentRequest(&request);
        system.ReleaseGeneratedOutputs();
        const bool computed = request.StartComputation(system);
        system.SetCurrentRequest(nullptr);
        if (pixels != nullptr)
        {
            pixels->clear();
            for (const SubstanceGeneratedOutput& output : system.GetGeneratedOutputs())
            {
                if (output.texture.buffer != nullptr)
                {
                    const uint8_t* bytes = static_cast<const uint8_t*>(output.texture.buffer);
                    pixels->insert(pixels->end(), bytes, bytes + size_t(output.texture.width) * output.texture.height * 4);
                }
            }
        }
        system.ReleaseGeneratedOutputs();
        if (flags != nullptr)
            *flags = request.m_Flags;
        return computed;
    }
};

TEST_F(ProceduralOutputCacheTest, TheFolderIsNamedFromTheHashBytesInDecimal)
{
    RunWithCacheHome("", [&] {
        ProceduralMaterialData data;
        data.m_Hash.hashData.bytes[0] = 0x01;
        data.m_Hash.hashData.bytes[1] = 0x00;
        data.m_Hash.hashData.bytes[2] = 0xFF;
        for (int i = 3; i < 16; ++i)
            data.m_Hash.hashData.bytes[i] = 0x0A;
        const std::string folder = data.GetCacheFolder();
        std::string expected = "10255";
        for (int i = 0; i < 13; ++i)
            expected += "10";
        EXPECT_TRUE(folder.size() > expected.size() + 1);
        EXPECT_TRUE(folder.substr(folder.size() - expected.size() - 1) == "/" + expected);
        EXPECT_TRUE(DirectoryExists(folder));
    });
}

TEST_F(ProceduralOutputCacheTest, AWrittenOutputIsReadBackInPlaceOfTheComputation)
{
    RunWithCacheHome("", [&] {
        ProceduralTexture* texture = nullptr;
        ProceduralMaterial* material = MakeCached(kProceduralGenerateAtLoadAndCache, texture);
        const std::string folder = material->GetSubstanceData().GetCacheFolder();
        EXPECT_TRUE(!material->GetSubstanceData().IsCachedDataAvailable());
        std::vector<uint8_t> computed;
        uint32_t flags = 0;
        EXPECT_TRUE(Compute(*material, &computed, &flags));
        EXPECT_TRUE((flags & kProceduralCacheWritten) != 0);
        EXPECT_TRUE(computed.size() == 32u * 32u * 4u);
        const std::vector<uint8_t> file = ReadBytes(folder + "/10.cache");
        EXPECT_TRUE(file.size() > 20);
        if (file.size() > 20)
        {
            const uint8_t magic[4] = {0x01, 0x0D, 0x00, 0xF0};
            EXPECT_TRUE(memcmp(magic, file.data(), 4) == 0);
            uint32_t z = 0;
            uint32_t u = 0;
            memcpy(&z, file.data() + 12, 4);
            memcpy(&u, file.data() + 16, 4);
            EXPECT_TRUE(file.size() == z + 20u);
            // 32x32 RGBA8 with its five smaller levels.
            EXPECT_TRUE(u == 4u * (1024 + 256 + 64 + 16 + 4 + 1));
            EXPECT_TRUE(file[4] == 32 && file[6] == 32 && file[8] == 0);
        }
        std::vector<std::string> names;
        int64_t time = 0;
        EXPECT_TRUE(CacheFolder::ReadInfoFile(folder, &time, &names) && names.size() == 1 && names[0] == folder + "/10.cache");
        EXPECT_TRUE(material->GetSubstanceData().IsCachedDataAvailable());
        // Its data are exactly the chain's bytes, which the read takes.
        {
            ProceduralMaterialData request;
            ProceduralMaterialData::CopyFromMaterial(request, *material);
            SubstanceUIDSet loaded;
            EXPECT_TRUE(request.ReadOutputCache(*GetSubstanceSystem(), loaded));
            EXPECT_TRUE(loaded.size() == 1u);
            GetSubstanceSystem()->ReleaseGeneratedOutputs();
        }
        // A second request of the same snapshot state reads the file: the same pixels, served.
        std::vector<uint8_t> read;
        EXPECT_TRUE(Compute(*material, &read));
        EXPECT_TRUE(read == computed);
    });
}

TEST_F(ProceduralOutputCacheTest, BadFilesAreDeletedAndTheKitComputesThemAgain)
{
    struct Case
    {
        const char* name;
        void (*damage)(std::vector<uint8_t>& bytes);
        // The query looks at the magic and the length only; the rest shows in decompression.
        bool queryFails;
    };
    const Case cases[] = {
        {"one byte too long", [](std::vector<uint8_t>& bytes) { bytes.push_back(0); }, true},
        {"bad magic", [](std::vector<uint8_t>& bytes) { bytes[3] = 0; }, true},
        // A well-formed block of fewer bytes than the descriptor's chain: the upload would read past
        // the buffer.
        {"data size below the mip chain", [](std::vector<uint8_t>& bytes) {
             const uint8_t pixel[4] = {1, 2, 3, 4};
             uint8_t block[64];
             uint32_t z = sizeof(block);
             Lz4Compressor compressor;
             compressor.Compress(pixel, 4, block, z);
             const uint32_t u = 4;
             bytes.resize(20 + z);
             memcpy(bytes.data() + 12, &z, 4);
             memcpy(bytes.data() + 16, &u, 4);
             memcpy(bytes.data() + 20, block, z);
         }, false},
        {"damaged block", [](std::vector<uint8_t>& bytes) { for (size_t i = 20; i < bytes.size(); ++i) bytes[i] = 0xFF; }, false},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        RunWithCacheHome(row.name, [&] {
            ProceduralTexture* texture = nullptr;
            ProceduralMaterial* material = MakeCached(kProceduralManualAndCache, texture);
            const std::string folder = material->GetSubstanceData().GetCacheFolder();
            std::vector<uint8_t> computed;
            EXPECT_TRUE(Compute(*material, &computed));
            std::vector<uint8_t> bytes = ReadBytes(folder + "/10.cache");
            EXPECT_TRUE(bytes.size() > 20);
            if (bytes.size() <= 20)
                return;
            row.damage(bytes);
            WriteBytes(folder + "/10.cache", bytes);
            EXPECT_TRUE(material->GetSubstanceData().IsCachedDataAvailable() != row.queryFails);
            // The read fails, deletes the file and the folder (its list is empty); the kit computes.
            ProceduralMaterialData request;
            ProceduralMaterialData::CopyFromMaterial(request, *material);
            SubstanceUIDSet loaded;
            EXPECT_TRUE(!request.ReadOutputCache(*GetSubstanceSystem(), loaded));
            EXPECT_TRUE(loaded.empty());
            EXPECT_TRUE(GetSubstanceSystem()->GetGeneratedOutputs().empty());
            EXPECT_TRUE(!FileExists(folder + "/10.cache"));
            std::vector<uint8_t> again;
            EXPECT_TRUE(Compute(*material, &again));
            EXPECT_TRUE(again == computed);
            EXPECT_TRUE(ReadBytes(folder + "/10.cache").size() > 20);
        });
    }
}

TEST_F(ProceduralOutputCacheTest, AnEmptyListOrANonCachingBehaviourTouchesNoOutputFile)
{
    RunWithCacheHome("", [&] {
        ProceduralTexture* texture = nullptr;
        ProceduralMaterial* cached = MakeCached(kProceduralGenerateAtLoadAndCache, texture);
        const std::string folder = cached->GetSubstanceData().GetCacheFolder();
        EXPECT_TRUE(Compute(*cached, nullptr));
        const std::vector<uint8_t> before = ReadBytes(folder + "/10.cache");
        // The present time: the cache's index scan may still be running, and it deletes a folder
        // whose time is past the expiry, output file and all.
        CacheFolder::WriteInfoFileNow(folder, {});
        ProceduralMaterialData request;
        ProceduralMaterialData::CopyFromMaterial(request, *cached);
        SubstanceUIDSet loaded;
        EXPECT_TRUE(!request.ReadOutputCache(*GetSubstanceSystem(), loaded));
        EXPECT_TRUE(ReadBytes(folder + "/10.cache") == before);
        EXPECT_TRUE(!cached->GetSubstanceData().IsCachedDataAvailable());

        // Behaviour 1 computes without reading or writing; asking still makes the folder.
        ProceduralTexture* other = nullptr;
        ProceduralMaterial* plain = MakeCached(kProceduralGenerateAtLoad, other);
        for (int i = 0; i < 16; ++i)
            plain->GetSubstanceData().m_Hash.hashData.bytes[i] = uint8_t(100 + i);
        uint32_t flags = 0;
        EXPECT_TRUE(Compute(*plain, nullptr, &flags));
        EXPECT_TRUE((flags & kProceduralCacheWritten) == 0);
        const std::string plainFolder = plain->GetSubstanceData().GetCacheFolder();
        EXPECT_TRUE(DirectoryExists(plainFolder) && IsDirectoryEmpty(plainFolder));
        EXPECT_TRUE(!plain->GetSubstanceData().IsCachedDataAvailable());
    });
}
} // namespace
