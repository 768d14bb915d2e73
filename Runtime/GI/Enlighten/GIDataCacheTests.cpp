#include "Runtime/GI/Enlighten/GIDataCache.h"
#include "Runtime/GI/Enlighten/GIDataReaders.h"
#include "Runtime/GI/Enlighten/GIFileStream.h"

#include "Platform/GIKit/GIKit.h"
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Files/Testing/FileTestSupport.h"
#include "Tools/GIDataWriter/GIDataWriter.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> gCacheKitMessages;
void RecordCacheKitMessage(int, const char* message)
{
    gCacheKitMessages.push_back(message);
}

Hash128 SystemHash(uint8_t first)
{
    Hash128 hash;
    hash.hashData.bytes[0] = first;
    hash.hashData.bytes[15] = 0x5a;
    return hash;
}

// One lit quad covering the whole output, so that the albedo image is the half-size output.
GIDataWriter::Files BakeSystem(int32_t outputWidth, int32_t outputHeight)
{
    GIDataWriter::Scene scene = GIDataWriter::FloorScene(outputWidth, outputHeight, 7);
    scene.probes = {0.5f, 0.5f, 1.0f};
    GIDataWriter::Files files;
    EXPECT_TRUE(GIDataWriter::Bake(scene, files));
    return files;
}

class GIDataCacheTest : public filetest::FileSystemTest
{
protected:
    GIDataCacheTest() : m_Allocator(static_cast<int>(kMemGI)) {}
    void SetUp() override
    {
        FileSystemTest::SetUp();
        GIKit::SetAllocator(&m_Allocator);
        GIKit::SetLogHandler(&RecordCacheKitMessage);
        gCacheKitMessages.clear();
    }
    void TearDown() override
    {
        // Every kit allocation the cache and its records made has been given back.
        EXPECT_EQ(0, m_Allocator.GetLiveAllocationCount());
        GIKit::SetLogHandler(nullptr);
        GIKit::SetAllocator(nullptr);
        FileSystemTest::TearDown();
    }

    // Writes a system's files (and its probe set's) for `hash`, leaving out the listed extensions.
    void PutSystem(const Hash128& hash, const std::vector<std::string>& leaveOut = {}, int32_t width = 8,
                   int32_t height = 8)
    {
        const GIDataWriter::Files files = BakeSystem(width, height);
        const std::pair<const char*, const std::vector<uint8_t>*> kinds[] = {
            {"iws.sse", &files.iws}, {"vis", &files.vis}, {"rsc.sse", &files.rsc}, {"caw", &files.caw},
            {"rgb", &files.rgb},     {"ecm", &files.ecm}, {"rpc.sse", &files.rpc}, {"pos", &files.pos}};
        for (const auto& kind : kinds)
        {
            bool skip = false;
            for (const std::string& left : leaveOut)
                skip = skip || left == kind.first;
            if (!skip)
            {
                EXPECT_TRUE(GIDataWriter::WriteFile(m_Folder / GetGIFilePath(hash, kind.first), *kind.second));
            }
        }
    }

    // The manager's sequence for a system the cache does not know.
    bool LoadWholeSystem(const Hash128& hash)
    {
        const std::string folder = m_Folder.Path();
        bool ok = m_Cache.LoadSystemInputWorkspace(folder, hash);
        ok = m_Cache.LoadSystemVisibility(folder, hash) && ok;
        ok = m_Cache.LoadSystemCore(folder, hash) && ok;
        ok = m_Cache.LoadSystemMaterialData(folder, hash) && ok;
        return ok;
    }

    void UnloadEverything(std::initializer_list<Hash128> hashes)
    {
        for (const Hash128& hash : hashes)
        {
            m_Cache.UnloadSystem(hash);
            m_Cache.UnloadProbeSet(hash);
        }
    }

    GIKit::AnsiAllocator m_Allocator;
    GIDataCache m_Cache;
};

TEST_F(GIDataCacheTest, LoadedSystemIsPendingUntilCommittedAndOnlyCommittedOnesAreSyncedAway)
{
    const Hash128 a = SystemHash(1), b = SystemHash(2);
    PutSystem(a);
    PutSystem(b);
    ASSERT_TRUE(LoadWholeSystem(a));
    const RadiosityData* record = m_Cache.FindSystem(a);
    ASSERT_NE(nullptr, record);
    EXPECT_TRUE(record->inputWorkspace && record->visibilityData && record->systemCore && record->materialData &&
                record->rgbxTexture && record->ecmGrid);
    EXPECT_EQ(nullptr, record->albedoTextureData);
    EXPECT_TRUE(m_Cache.GetPendingSystems().Contains(a));
    EXPECT_FALSE(m_Cache.GetLoadedSystems().Contains(a));

    // Only the committed systems are compared, so a system loaded this frame survives a sync that
    // does not want it.
    KeyedRecordSet<Hash128> none;
    m_Cache.SyncSystems(none);
    EXPECT_NE(nullptr, m_Cache.FindSystem(a));

    ASSERT_TRUE(LoadWholeSystem(b));
    m_Cache.CommitPending();
    EXPECT_TRUE(m_Cache.GetLoadedSystems().Contains(a));
    EXPECT_TRUE(m_Cache.GetLoadedSystems().Contains(b));
    EXPECT_TRUE(m_Cache.GetPendingSystems().empty());
    EXPECT_EQ(0u, m_Cache.GetPendingSystems().capacity());

    // The same wanted systems in the other order: equal digests, nothing unloaded.
    KeyedRecordSet<Hash128> wanted;
    wanted.Append(b);
    wanted.Append(a);
    m_Cache.SyncSystems(wanted);
    EXPECT_EQ(2u, m_Cache.GetSystemRecordCount());

    // Wanting only b unloads a, record and set entry alike.
    KeyedRecordSet<Hash128> onlyB;
    onlyB.Append(b);
    m_Cache.SyncSystems(onlyB);
    EXPECT_EQ(nullptr, m_Cache.FindSystem(a));
    EXPECT_FALSE(m_Cache.GetLoadedSystems().Contains(a));
    EXPECT_NE(nullptr, m_Cache.FindSystem(b));

    // An unknown hash changes nothing.
    m_Cache.UnloadSystem(SystemHash(9));
    EXPECT_EQ(1u, m_Cache.GetSystemRecordCount());
    EXPECT_TRUE(m_Cache.GetLoadedSystems().Contains(b));
    UnloadEverything({b});
}

TEST_F(GIDataCacheTest, MissingTextureUnloadsTheEarlierBlocksAndAlaterMaterialLoadStartsAfresh)
{
    const Hash128 a = SystemHash(3);
    PutSystem(a, {"rgb"});
    const std::string folder = m_Folder.Path();
    ASSERT_TRUE(m_Cache.LoadSystemInputWorkspace(folder, a));
    ASSERT_TRUE(m_Cache.LoadSystemVisibility(folder, a));
    const int64_t withInputs = m_Allocator.GetLiveAllocationCount();
    EXPECT_GT(withInputs, 0);
    {
        LogCapture log;
        EXPECT_FALSE(m_Cache.LoadSystemCore(folder, a));
        EXPECT_EQ(1, log.Count("Failed opening GI file: '" + GetGIFilePath(a, "rgb") + "'.\n"));
        EXPECT_EQ(1u, log.Entries().size());
    }
    // The workspace and visibility loaded before are gone with the core.
    EXPECT_EQ(nullptr, m_Cache.FindSystem(a));
    EXPECT_EQ(0, m_Allocator.GetLiveAllocationCount());
    EXPECT_FALSE(m_Cache.GetPendingSystems().Contains(a));
    EXPECT_FALSE(m_Cache.GetLoadedSystems().Contains(a));

    ASSERT_TRUE(m_Cache.LoadSystemMaterialData(folder, a));
    const RadiosityData* record = m_Cache.FindSystem(a);
    ASSERT_NE(nullptr, record);
    EXPECT_NE(nullptr, record->materialData);
    EXPECT_TRUE(!record->inputWorkspace && !record->visibilityData && !record->systemCore && !record->rgbxTexture &&
                !record->ecmGrid);
    UnloadEverything({a});
}

TEST_F(GIDataCacheTest, MissingCoreMakesNoRecordAndMissingGridUnloads)
{
    const Hash128 a = SystemHash(4), b = SystemHash(5);
    PutSystem(a, {"rsc.sse"});
    PutSystem(b, {"ecm"});
    LogCapture log;
    EXPECT_FALSE(m_Cache.LoadSystemCore(m_Folder.Path(), a));
    EXPECT_EQ(0u, m_Cache.GetSystemRecordCount());
    EXPECT_FALSE(LoadWholeSystem(b));
    // The material data, loaded last, starts a record of its own again.
    const RadiosityData* record = m_Cache.FindSystem(b);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(nullptr, record->systemCore);
    EXPECT_FALSE(m_Cache.GetPendingSystems().Contains(b));
    EXPECT_EQ(1, log.Count("Failed opening GI file: '" + GetGIFilePath(b, "ecm") + "'.\n"));
    UnloadEverything({a, b});
}

TEST_F(GIDataCacheTest, ProbeSetsLoadPendingCommitAndUnload)
{
    const Hash128 a = SystemHash(6), b = SystemHash(7);
    PutSystem(a);
    PutSystem(b, {"pos"});
    ASSERT_TRUE(m_Cache.LoadProbeSet(m_Folder.Path(), a));
    const ProbeSetData* data = m_Cache.FindProbeSet(a);
    ASSERT_NE(nullptr, data);
    EXPECT_NE(nullptr, data->core);
    ASSERT_NE(nullptr, data->positions);
    EXPECT_EQ(1u, data->positions->GetCount());
    EXPECT_TRUE(m_Cache.GetPendingProbeSets().Contains(a));

    // A probe set without positions leaves nothing behind.
    EXPECT_FALSE(m_Cache.LoadProbeSet(m_Folder.Path(), b));
    EXPECT_EQ(nullptr, m_Cache.FindProbeSet(b));
    EXPECT_FALSE(m_Cache.GetPendingProbeSets().Contains(b));

    KeyedRecordSet<Hash128> none;
    m_Cache.SyncProbeSets(none);
    EXPECT_NE(nullptr, m_Cache.FindProbeSet(a));
    m_Cache.CommitPending();
    EXPECT_TRUE(m_Cache.GetLoadedProbeSets().Contains(a));
    m_Cache.SyncProbeSets(none);
    EXPECT_EQ(nullptr, m_Cache.FindProbeSet(a));
    EXPECT_TRUE(m_Cache.GetLoadedProbeSets().empty());
}

TEST_F(GIDataCacheTest, UnusedSystemsAreUnloadedAndProbeSetsKept)
{
    const Hash128 a = SystemHash(8), b = SystemHash(9);
    PutSystem(a);
    PutSystem(b);
    ASSERT_TRUE(LoadWholeSystem(a));
    ASSERT_TRUE(LoadWholeSystem(b));
    ASSERT_TRUE(m_Cache.LoadProbeSet(m_Folder.Path(), a));
    m_Cache.CommitPending();
    struct Asked
    {
        Hash128 used;
        std::vector<Hash128> hashes;
    } asked{b, {}};
    m_Cache.UnloadUnusedSystems(
        [](const Hash128& hash, void* user) {
            Asked& a = *static_cast<Asked*>(user);
            a.hashes.push_back(hash);
            return hash == a.used;
        },
        &asked);
    ASSERT_EQ(2u, asked.hashes.size());
    EXPECT_EQ(a, asked.hashes[0]);
    EXPECT_EQ(nullptr, m_Cache.FindSystem(a));
    EXPECT_FALSE(m_Cache.GetLoadedSystems().Contains(a));
    EXPECT_NE(nullptr, m_Cache.FindSystem(b));
    EXPECT_NE(nullptr, m_Cache.FindProbeSet(a));
    UnloadEverything({a, b});
}

TEST_F(GIDataCacheTest, RuntimeBuffersAreHalfSizeZeroedAndRecreatedAfterRelease)
{
    const Hash128 a = SystemHash(10);
    PutSystem(a, {}, 64, 32);
    ASSERT_TRUE(LoadWholeSystem(a));
    RadiosityData* record = m_Cache.FindSystem(a);
    ASSERT_NE(nullptr, record);
    int32_t width = 0, height = 0;
    ASSERT_TRUE(record->GetAlbedoTextureSize(width, height));
    EXPECT_EQ(32, width);
    EXPECT_EQ(16, height);

    const int64_t loaded = m_Allocator.GetLiveAllocationCount();
    EXPECT_EQ(nullptr, record->PeekAlbedoTextureData());
    const uint32_t* albedo = record->GetAlbedoTextureData();
    ASSERT_NE(nullptr, albedo);
    const int64_t ready = m_Allocator.GetLiveAllocationCount();
    EXPECT_GT(ready, loaded + 4);
    ASSERT_NE(nullptr, record->PeekEmissiveTextureData());
    for (int32_t i = 0; i < width * height; ++i)
        ASSERT_EQ(0u, albedo[i] | record->PeekEmissiveTextureData()[i]) << i;
    EXPECT_NE(nullptr, record->dynamicMaterialWorkspace);
    EXPECT_NE(nullptr, record->albedoBuffer);
    EXPECT_NE(nullptr, record->emissiveBuffer);
    // Asking again makes nothing new.
    EXPECT_EQ(albedo, record->GetAlbedoTextureData());
    EXPECT_EQ(ready, m_Allocator.GetLiveAllocationCount());

    m_Cache.ReleaseAllRadiosityBuffers();
    EXPECT_EQ(loaded, m_Allocator.GetLiveAllocationCount());
    EXPECT_TRUE(!record->albedoTextureData && !record->emissiveTextureData && !record->dynamicMaterialWorkspace &&
                !record->albedoBuffer && !record->emissiveBuffer);
    ASSERT_NE(nullptr, record->GetAlbedoBuffer());
    EXPECT_TRUE(record->albedoTextureData && record->emissiveTextureData && record->dynamicMaterialWorkspace &&
                record->emissiveBuffer);
    EXPECT_EQ(ready, m_Allocator.GetLiveAllocationCount());
    UnloadEverything({a});
}

TEST_F(GIDataCacheTest, RecordWithoutMaterialDataMakesNoBuffersAndReleasesOnlyWhatItHolds)
{
    const Hash128 a = SystemHash(11);
    PutSystem(a, {"caw"});
    const std::string folder = m_Folder.Path();
    ASSERT_TRUE(m_Cache.LoadSystemInputWorkspace(folder, a));
    ASSERT_TRUE(m_Cache.LoadSystemCore(folder, a));
    RadiosityData* record = m_Cache.FindSystem(a);
    ASSERT_NE(nullptr, record);
    const int64_t loaded = m_Allocator.GetLiveAllocationCount();
    EXPECT_EQ(nullptr, record->GetAlbedoTextureData());
    EXPECT_EQ(nullptr, record->GetEmissiveTextureData());
    EXPECT_EQ(nullptr, record->GetAlbedoBuffer());
    EXPECT_EQ(nullptr, record->GetEmissiveBuffer());
    EXPECT_EQ(nullptr, record->GetDynamicMaterialWorkspace());
    EXPECT_EQ(loaded, m_Allocator.GetLiveAllocationCount());
    UnloadEverything({a});

    // A record of material data alone gives back exactly its own blocks.
    PutSystem(a);
    ASSERT_TRUE(m_Cache.LoadSystemMaterialData(folder, a));
    EXPECT_GT(m_Allocator.GetLiveAllocationCount(), 0);
    RadiosityData alone = *m_Cache.FindSystem(a);
    *m_Cache.FindSystem(a) = RadiosityData();
    alone.Release();
    EXPECT_EQ(nullptr, alone.materialData);
    EXPECT_EQ(0, m_Allocator.GetLiveAllocationCount());
    UnloadEverything({a});

    // Without a core there is no size, and the outputs stay as they were.
    int32_t width = 3, height = 4;
    EXPECT_FALSE(alone.GetAlbedoTextureSize(width, height));
    EXPECT_EQ(3, width);
    EXPECT_EQ(4, height);
    gCacheKitMessages.clear();
    EXPECT_FALSE(GIKit::GetTextureSize(static_cast<const GIKit::RadSystemCore*>(nullptr), 1, &width, &height));
    EXPECT_EQ(-1, width);
    EXPECT_EQ(-1, height);
    ASSERT_EQ(1u, gCacheKitMessages.size());
    EXPECT_NE(std::string::npos, gCacheKitMessages[0].find("GetTextureSize"));
}
} // namespace
