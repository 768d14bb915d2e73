#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIFileStream.h"
#include "Runtime/GI/Enlighten/GIMessages.h"

#include "Platform/GIKit/GIKit.h"
#include "Platform/GIKit/Testing/RecordingUpdateManager.h"
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Files/Testing/FileTestSupport.h"
#include "Runtime/Utilities/StringUtilities.h"
#include "Tools/GIDataWriter/GIDataWriter.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
TEST(GIWorkerCount, FollowsTheRuntimeCPUUsageWithinOneAndTheProcessorCount)
{
    struct Case
    {
        bool hasSettings;
        int32_t usage;
        int32_t processors;
        int32_t expected;
    };
    const Case cases[] = {{true, 25, 8, 2},  {true, 0, 8, 1},    {true, -40, 8, 1}, {true, 100, 8, 8},
                          {true, 250, 8, 8}, {false, 100, 8, 2}, {true, 50, 3, 1},  {true, 10, 1, 1}};
    for (const Case& c : cases)
    {
        GIRuntimeSettings settings;
        settings.hasLightmapSettings = c.hasSettings;
        settings.runtimeCPUUsage = c.usage;
        EXPECT_EQ(c.expected, ComputeGIWorkerCount(c.processors, settings)) << c.usage << " on " << c.processors;
    }
}

TEST(GIDataFolder, IsTheGIFolderBesideTheSceneNamedWithoutExtension)
{
    EXPECT_EQ("Assets/Levels/GI/Castle", GetGIDataFolderForScenePath("Assets/Levels/Castle.zscene"));
    EXPECT_EQ("Assets/GI/A", GetGIDataFolderForScenePath("Assets/A.scene"));
    EXPECT_EQ("GI/A", GetGIDataFolderForScenePath("A.scene"));
}

TEST(Hash128Set, StaysSortedAndFreeOfDuplicates)
{
    Hash128Set set;
    EXPECT_TRUE(set.Insert(Hash128(5, 0)));
    EXPECT_TRUE(set.Insert(Hash128(1, 9)));
    EXPECT_TRUE(set.Insert(Hash128(1, 2)));
    EXPECT_FALSE(set.Insert(Hash128(5, 0)));
    ASSERT_EQ(3u, set.size());
    const Hash128 expected[] = {Hash128(1, 2), Hash128(1, 9), Hash128(5, 0)};
    size_t i = 0;
    for (const Hash128& key : set)
        EXPECT_EQ(expected[i++], key);
    EXPECT_TRUE(set.Contains(Hash128(1, 9)));
    EXPECT_FALSE(set.Contains(Hash128(9, 1)));
}

Hash128 DataHash(uint8_t first)
{
    Hash128 hash;
    hash.hashData.bytes[0] = first;
    hash.hashData.bytes[15] = 0x3c;
    return hash;
}

// The recording update managers the runtime manager made, newest last; inline workers.
struct RecordingFactory
{
    std::vector<GIKit::RecordingUpdateManager*> made;
    std::vector<int32_t> workerCounts;
    static GIKit::BaseUpdateManager* Make(int32_t workerCount, void* self)
    {
        RecordingFactory& factory = *static_cast<RecordingFactory*>(self);
        GIKit::UpdateManagerProperties properties;
        factory.made.push_back(new GIKit::RecordingUpdateManager(properties));
        factory.workerCounts.push_back(workerCount);
        return factory.made.back();
    }
    GIKit::RecordingUpdateManager& Last() { return *made.back(); }
};

class EnlightenRuntimeManagerTest : public filetest::FileSystemTest
{
protected:
    EnlightenRuntimeManagerTest() : m_Allocator(static_cast<int>(kMemGI)) {}
    void SetUp() override
    {
        FileSystemTest::SetUp();
        GIKit::SetAllocator(&m_Allocator);
        m_Settings.hasLightmapSettings = true;
        m_Settings.enableRealtimeLightmaps = true;
        m_Settings.runtimeCPUUsage = 25;
    }
    void TearDown() override
    {
        delete m_Manager;
        m_Manager = nullptr;
        EXPECT_EQ(0, m_Allocator.GetLiveAllocationCount());
        GIKit::SetAllocator(nullptr);
        FileSystemTest::TearDown();
    }

    // A probe set of `probes` probes baked beside one lit quad, stored under the hash.
    void PutProbeSet(const Hash128& hash, int32_t probes)
    {
        GIDataWriter::Scene scene = GIDataWriter::FloorScene(8, 8, 3);
        for (int32_t i = 0; i < probes; ++i)
            scene.probes.insert(scene.probes.end(), {0.2f * static_cast<float>(i), 0.5f, 1.0f});
        // Each set its own kit GUID, as baked sets have.
        scene.probeSetGuid[0] = hash.hashData.bytes[0];
        scene.probeSetGuid[1] = 0xa7;
        GIDataWriter::Files files;
        ASSERT_TRUE(GIDataWriter::Bake(scene, files));
        ASSERT_TRUE(GIDataWriter::WriteFile(m_Folder / GetGIFilePath(hash, "rpc.sse"), files.rpc));
        ASSERT_TRUE(GIDataWriter::WriteFile(m_Folder / GetGIFilePath(hash, "pos"), files.pos));
    }

    EnlightenRuntimeManager& Manager()
    {
        if (m_Manager == nullptr)
            m_Manager = new EnlightenRuntimeManager(8, &RecordingFactory::Make, &m_Factory);
        return *m_Manager;
    }

    void Load(std::initializer_list<Hash128> hashes, int32_t probeCount, std::initializer_list<GIProbeSetRange> ranges)
    {
        KeyedRecordSet<Hash128> list;
        for (const Hash128& hash : hashes)
            list.Append(hash);
        dynamic_array<GIProbeSetRange> table(ranges, kMemTempAlloc);
        KeyedRecordSet<Hash128> noSystems;
        Manager().LoadGIData(m_Folder.Path(), noSystems, list, probeCount, table, m_Settings);
    }

    GIKit::AnsiAllocator m_Allocator;
    RecordingFactory m_Factory;
    GIRuntimeSettings m_Settings;
    EnlightenRuntimeManager* m_Manager = nullptr;
};

TEST_F(EnlightenRuntimeManagerTest, LoadingRegistersProbeSetsOnceAndTheSameListAgainMakesNoKitCall)
{
    const Hash128 a = DataHash(1), b = DataHash(2);
    PutProbeSet(a, 2);
    PutProbeSet(b, 1);
    Load({a, b}, 3, {{a, 0, 0}, {b, 2, 0}});
    ASSERT_EQ(1u, m_Factory.made.size());
    EXPECT_EQ(2, m_Factory.workerCounts[0]);
    GIKit::RecordingUpdateManager& kit = m_Factory.Last();
    EXPECT_EQ(2, kit.Count("AllocateProbeSet"));
    EXPECT_EQ(2, kit.Count("AddProbeSet"));
    EXPECT_EQ(2u, Manager().GetProbeSetCount());
    EXPECT_EQ(2u, Manager().GetRegisteredProbeSets().size());
    EXPECT_EQ(3u, Manager().GetProbeOutput().size());
    // The first send of the settings: forced at creation, in its sent form.
    EXPECT_EQ(1, kit.Count("SetWorkerProperties"));
    EXPECT_EQ(2, Manager().GetWorkerProperties().state);
    EXPECT_EQ(0.2f, Manager().GetWorkerProperties().fourth);
    EXPECT_EQ(Hash128(~uint64_t(0), ~uint64_t(0)), Manager().GetEnvironmentKey());

    const size_t calls = kit.calls.size();
    Load({b, a}, 3, {{a, 0, 0}, {b, 2, 0}});
    // Only the flush before the comparison reaches the kit.
    ASSERT_EQ(calls + 1, kit.calls.size());
    EXPECT_EQ("FlushCommands", kit.calls.back());

    // An empty list takes both out and unloads their data.
    Load({}, 0, {});
    EXPECT_EQ(2, kit.Count("RemoveProbeSet"));
    EXPECT_EQ(0u, Manager().GetProbeSetCount());
    EXPECT_EQ(nullptr, Manager().GetDataStore().FindProbeSet(a));
}

TEST_F(EnlightenRuntimeManagerTest, ProbeSetsOutsideTheTableOrTheOutputAreLeftOut)
{
    const Hash128 a = DataHash(1), b = DataHash(2), c = DataHash(3), missing = DataHash(4);
    PutProbeSet(a, 2);
    PutProbeSet(b, 2);
    PutProbeSet(c, 1);
    LogCapture log;
    // b would end at probe 4 of 3; c is not in the table; the last has no files.
    Load({a, b, c, missing}, 3, {{a, 0, 0}, {b, 2, 0}});
    GIKit::RecordingUpdateManager& kit = m_Factory.Last();
    EXPECT_EQ(1, kit.Count("AllocateProbeSet"));
    EXPECT_EQ(1u, Manager().GetRegisteredProbeSets().size());
    EXPECT_TRUE(Manager().GetRegisteredProbeSets().Contains(a));
    EXPECT_TRUE(log.Contains(FormatString(kGIProbeSetAllocateFailedFormat, BytesToHexStringPrintf(b).c_str())));
    EXPECT_EQ(0, log.Count(FormatString(kGIProbeSetAllocateFailedFormat, BytesToHexStringPrintf(c).c_str())));
    Manager().Update(m_Settings);
    EXPECT_EQ(1, kit.Count("Update"));
    // Over an output of four probes b ends exactly at its end, and is taken.
    Load({a, b}, 4, {{a, 0, 0}, {b, 2, 0}});
    EXPECT_EQ(2u, Manager().GetRegisteredProbeSets().size());
    EXPECT_TRUE(Manager().GetRegisteredProbeSets().Contains(b));
}

TEST_F(EnlightenRuntimeManagerTest, MovedProbeOutputGivesTheKitTheNewAddress)
{
    const Hash128 a = DataHash(1);
    PutProbeSet(a, 2);
    Load({a}, 2, {{a, 0, 0}});
    GIKit::RecordingUpdateManager& kit = m_Factory.Last();
    ASSERT_EQ(1, kit.Count("AddProbeSet"));
    const SphericalHarmonicsL2* before = Manager().GetProbeOutput().data();

    // The same list with many more probes: the storage moves.
    Load({a}, 4096, {{a, 0, 0}});
    ASSERT_NE(before, Manager().GetProbeOutput().data());
    EXPECT_EQ(1, kit.Count("RemoveProbeSet"));
    EXPECT_EQ(2, kit.Count("AddProbeSet"));
    EXPECT_EQ(1u, Manager().GetRegisteredProbeSets().size());
    // A pass over the re-added set writes only inside the new storage (ASan checks the old one).
    Manager().Update(m_Settings);
    EXPECT_EQ(1u, Manager().GetUpdateCount());
}

TEST_F(EnlightenRuntimeManagerTest, ShrunkProbeOutputChecksTheRangesAgain)
{
    const Hash128 a = DataHash(1);
    PutProbeSet(a, 2);
    Load({a}, 4, {{a, 2, 0}});
    GIKit::RecordingUpdateManager& kit = m_Factory.Last();
    ASSERT_EQ(1u, Manager().GetRegisteredProbeSets().size());
    const SphericalHarmonicsL2* before = Manager().GetProbeOutput().data();

    // The same list over three probes: the storage stays, but probes 2 and 3 no longer both exist.
    LogCapture log;
    Load({a}, 3, {{a, 2, 0}});
    EXPECT_EQ(before, Manager().GetProbeOutput().data());
    EXPECT_EQ(1, kit.Count("RemoveProbeSet"));
    EXPECT_TRUE(Manager().GetRegisteredProbeSets().empty());
    EXPECT_TRUE(log.Contains(FormatString(kGIProbeSetAllocateFailedFormat, BytesToHexStringPrintf(a).c_str())));
}

TEST_F(EnlightenRuntimeManagerTest, FrameRunsOnlyWithRealtimeGIAndResendsChangedSettings)
{
    const Hash128 a = DataHash(1);
    PutProbeSet(a, 1);
    GIRuntimeSettings off = m_Settings;
    off.enableRealtimeLightmaps = false;
    // No update manager before the first load: nothing to run.
    Manager().Update(m_Settings);
    EXPECT_TRUE(m_Factory.made.empty());
    Load({a}, 1, {{a, 0, 0}});
    GIKit::RecordingUpdateManager& kit = m_Factory.Last();
    const size_t calls = kit.calls.size();
    Manager().Update(off);
    EXPECT_EQ(calls, kit.calls.size());

    Manager().SetForceRealtimeGI(true);
    Manager().Update(off);
    Manager().SetForceRealtimeGI(false);
    Manager().Update(m_Settings);
    EXPECT_EQ(2, kit.Count("Update"));
    EXPECT_EQ(1, kit.Count("SetWorkerProperties"));

    GIRuntimeSettings bounce = m_Settings;
    bounce.bounceScale = 0.5f;
    const int refreshes = kit.Count("Refresh");
    Manager().Update(bounce);
    EXPECT_EQ(2, kit.Count("SetWorkerProperties"));
    EXPECT_EQ(refreshes + 1, kit.Count("Refresh"));
    EXPECT_EQ(0.5f, Manager().GetWorkerProperties().bounceScale);
    Manager().Update(bounce);
    EXPECT_EQ(2, kit.Count("SetWorkerProperties"));
}

TEST_F(EnlightenRuntimeManagerTest, ChangedWorkerCountRebuildsTheUpdateManagerAndRegistersAgain)
{
    const Hash128 a = DataHash(1);
    PutProbeSet(a, 1);
    Load({a}, 1, {{a, 0, 0}});
    GIRuntimeSettings all = m_Settings;
    all.runtimeCPUUsage = 100;
    Manager().Update(all);
    ASSERT_EQ(2u, m_Factory.made.size());
    EXPECT_EQ(8, m_Factory.workerCounts[1]);
    EXPECT_EQ(8, Manager().GetWorkerCount());
    GIKit::RecordingUpdateManager& rebuilt = m_Factory.Last();
    EXPECT_EQ(1, rebuilt.Count("AddProbeSet"));
    EXPECT_EQ(1, rebuilt.Count("Update"));
    EXPECT_EQ(Hash128(), Manager().GetEnvironmentKey());
    EXPECT_EQ(1u, Manager().GetRegisteredProbeSets().size());
}
} // namespace
