#include "Runtime/SceneManager/ObjectLoadOperation.h"

#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/SceneManager/Resources/Testing/ResourcesTestFixtures.h"
#include "Runtime/SceneManager/Testing/SceneManagerTestFixtures.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Tools/Testing/AnswerWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace ResourcesTestFixtures;

namespace
{
// The upload queue of the tests: every texture uploads to target 7 with fence 3; the target's value
// is what the test sets.
std::atomic<uint32_t> g_UploadValue{0};

bool FindTestUpload(Object& object, uint32_t& target, uint32_t& fence)
{
    if (!object.IsDerivedFrom(g_TextureClassRecord))
        return false;
    target = 7;
    fence = 3;
    return true;
}

uint32_t TestUploadValue(uint32_t target)
{
    return target == 7 ? g_UploadValue.load() : 0;
}

class ObjectLoadTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Path = m_Folder.File("objects.assets");
        ASSERT_TRUE(WriteAssetFile(m_Path, {{1, kResourceAssetClassID, 10},
                                            {2, kTextureStandInClassID, 20},
                                            {3, kResourceAssetClassID, 30},
                                            {4, kResourceAssetClassID, 40}}));
        for (int64_t localID = 1; localID <= 4; ++localID)
            m_IDs.push_back(InstanceIDOf(m_Path, localID));
    }
    void TearDown() override
    {
        SetPreloadManagerHooks(PreloadManagerHooks{});
        DestroyPreloadManager();
        for (int32_t instanceID : m_IDs)
        {
            if (Object* object = GetInstanceIDMap()->Find(instanceID))
                DestroyObjectNow(object);
        }
        for (AsyncOperation* operation : m_Made)
            operation->Release();
        PersistentObjectManager* manager = GetPersistentObjectManager();
        manager->CloseAllFiles();
        manager->RemoveInstanceIDsOfPath(m_Path);
    }

    ObjectLoadOperation* MakeLoad(const std::vector<int32_t>& ids)
    {
        ObjectLoadOperation* operation = ZANTH_NEW(ObjectLoadOperation, kMemTest)(kMemTest);
        for (int32_t id : ids)
            operation->GetInstanceIDs().push_back(id);
        m_Made.push_back(operation);
        return operation;
    }
    std::vector<bool> Live() const
    {
        std::vector<bool> live;
        for (int32_t instanceID : m_IDs)
            live.push_back(GetInstanceIDMap()->Find(instanceID) != nullptr);
        return live;
    }

    SerializeFileFixtures::ScratchFolder m_Folder;
    std::string m_Path;
    std::vector<int32_t> m_IDs;
    std::vector<AsyncOperation*> m_Made;
};

TEST_F(ObjectLoadTest, TheMainThreadIntegratesOnlyWhenItGetsThePendingLockWithoutWaiting)
{
    ObjectLoadOperation* load = MakeLoad({m_IDs[0], m_IDs[2]});
    // Both halves on this thread: the loading half first, then the slices.
    load->Execute();
    EXPECT_FLOAT_EQ(1.0f, load->GetProgress());
    EXPECT_EQ((std::vector<bool>{false, false, false, false}), Live());

    std::atomic<int> phase{0};
    std::thread holder([&] {
        Mutex& lock = GetPersistentObjectManager()->GetPendingLock();
        lock.Lock();
        phase = 1;
        testwait::Until([&] { return phase.load() == 2; });
        lock.Unlock();
    });
    testwait::Until([&] { return phase.load() == 1; });
    EXPECT_FALSE(load->IntegrateSlice(1000));
    EXPECT_EQ((std::vector<bool>{false, false, false, false}), Live());
    phase = 2;
    holder.join();

    EXPECT_TRUE(load->IntegrateSlice(1000));
    EXPECT_EQ((std::vector<bool>{true, false, true, false}), Live());
    load->Complete();
}

TEST_F(ObjectLoadTest, TheMainThreadReadsAProgressThatOnlyRisesWhileTheLoadingThreadWritesIt)
{
    const int kObjects = 600;
    const std::string path = m_Folder.File("many.assets");
    std::vector<StoredAssetEntry> entries;
    for (int i = 1; i <= kObjects; ++i)
        entries.push_back(StoredAssetEntry{i, kResourceAssetClassID, i});
    ASSERT_TRUE(WriteAssetFile(path, entries));
    std::vector<int32_t> ids;
    for (int64_t localID = 1; localID <= kObjects; ++localID)
        ids.push_back(InstanceIDOf(path, localID));
    ObjectLoadOperation* load = MakeLoad(ids);

    std::atomic<bool> executed{false};
    std::thread loading([&] {
        load->Execute();
        executed = true;
    });
    // Every read is checked against the one before; only the distinct figures are kept.
    std::vector<float> seen{load->GetProgress()};
    int fallbacks = 0;
    const auto read = [&] {
        const float value = load->GetProgress();
        if (value < seen.back())
            ++fallbacks;
        if (value != seen.back())
            seen.push_back(value);
    };
    while (!executed.load())
        read();
    loading.join();
    read();
    EXPECT_EQ(0, fallbacks);

    // Every figure is 0 (not started), a whole number of objects out of the 600 scaled to nine
    // tenths, or 1 once Execute ended.
    for (float value : seen)
    {
        const float objects = value / 0.9f * kObjects;
        const bool step = value <= 0.9f + 1e-6f && std::fabs(objects - std::round(objects)) < 1e-2f;
        EXPECT_TRUE(value == 0.0f || step || value == 1.0f) << value;
    }
    EXPECT_FLOAT_EQ(1.0f, seen.back());

    while (!load->IntegrateSlice(1000))
    {
    }
    load->Complete();
    for (int32_t instanceID : ids)
    {
        if (Object* object = GetInstanceIDMap()->Find(instanceID))
            DestroyObjectNow(object);
    }
    GetPersistentObjectManager()->CloseAllFiles();
    GetPersistentObjectManager()->RemoveInstanceIDsOfPath(path);
}

TEST_F(ObjectLoadTest, ASliceWithoutBudgetIntegratesNothing)
{
    ObjectLoadOperation* load = MakeLoad({m_IDs[0]});
    load->Execute();
    EXPECT_FALSE(load->IntegrateSlice(0));
    EXPECT_EQ((std::vector<bool>{false, false, false, false}), Live());
    EXPECT_TRUE(load->IntegrateSlice(1000));
    EXPECT_EQ((std::vector<bool>{true, false, false, false}), Live());
    load->Complete();
}

TEST_F(ObjectLoadTest, ATextureWaitsForItsUploadAndKeepsWhatFollowsWaiting)
{
    SetPreloadManagerHooks(PreloadManagerHooks{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &FindTestUpload,
                                               &TestUploadValue});
    g_UploadValue = 3;
    ObjectLoadOperation* load = MakeLoad({m_IDs[1], m_IDs[3]});
    load->Execute();
    // The upload is pending: the fenced queue comes first, so nothing is integrated.
    EXPECT_FALSE(load->IntegrateSlice(1000));
    EXPECT_EQ((std::vector<bool>{false, false, false, false}), Live());
    g_UploadValue = 4;
    EXPECT_TRUE(load->IntegrateSlice(1000));
    EXPECT_EQ((std::vector<bool>{false, true, false, true}), Live());
    load->Complete();
}

TEST_F(ObjectLoadTest, AResourceRequestForAnUnknownPathIsDoneAtOnceAndNeverQueued)
{
    ResourceManager* resources = NewManager<ResourceManager>(g_ResourceManagerClassRecord);
    SetGlobalManager(kResourceManagerSlot, resources);
    StoredResourceManager stored;
    stored.Entry("textures/bark", m_IDs[1]);
    ASSERT_TRUE(ReadResourceManager(stored, *resources));

    for (const char* path : {"textures/leaf", "textures", "textures/bark/x"})
    {
        ResourceRequest* request = LoadResourceAsync(path, kMemTest);
        ASSERT_NE(nullptr, request) << path;
        m_Made.push_back(request);
        EXPECT_TRUE(request->IsDone()) << path;
        EXPECT_FLOAT_EQ(1.0f, request->GetProgress());
        EXPECT_EQ(1, request->GetReferenceCount()) << path;
        EXPECT_FALSE(GetPreloadManager().IsLoadingAnything()) << path;
    }
    SetGlobalManager(kResourceManagerSlot, nullptr);
    DestroyObjectNow(resources);
}

TEST_F(ObjectLoadTest, AnEmptyPathQueuesTheWholeContainerWithItsDependencies)
{
    ResourceManager* resources = NewManager<ResourceManager>(g_ResourceManagerClassRecord);
    SetGlobalManager(kResourceManagerSlot, resources);
    StoredResourceManager stored;
    // Two paths; the second entry's object depends on the fourth object, which no path lists.
    stored.Entry("b", m_IDs[2]).Entry("dir/x", m_IDs[0]).Row(m_IDs[2], {m_IDs[3], m_IDs[0]});
    ASSERT_TRUE(ReadResourceManager(stored, *resources));

    ResourceRequest* request = LoadResourceAsync("", kMemTest);
    ASSERT_NE(nullptr, request);
    m_Made.push_back(request);
    // Key order, each entry followed by what it needs, every id once.
    EXPECT_EQ((std::vector<int32_t>{m_IDs[2], m_IDs[3], m_IDs[0]}),
              std::vector<int32_t>(request->GetInstanceIDs().begin(), request->GetInstanceIDs().end()));
    EXPECT_FALSE(request->IsDone());
    EXPECT_TRUE(GetPreloadManager().IsLoadingAnything());
    GetPreloadManager().WaitForAllOperations();
    EXPECT_TRUE(request->IsDone());
    EXPECT_EQ((std::vector<bool>{true, false, true, true}), Live());

    // Backslashes become slashes and capitals are lowered before the lookup. With the thread
    // stopped, the list can be read before the next step starts the thread and takes it.
    GetPreloadManager().StopLoadingThread();
    ResourceRequest* byPath = LoadResourceAsync("DIR\\x", kMemTest);
    ASSERT_NE(nullptr, byPath);
    m_Made.push_back(byPath);
    EXPECT_EQ((std::vector<int32_t>{m_IDs[0]}),
              std::vector<int32_t>(byPath->GetInstanceIDs().begin(), byPath->GetInstanceIDs().end()));
    GetPreloadManager().WaitForAllOperations();
    EXPECT_TRUE(byPath->IsDone());
    SetGlobalManager(kResourceManagerSlot, nullptr);
    DestroyObjectNow(resources);
}

int g_UnusedAssetSweeps = 0;
bool g_SweepIncludedScripts = false;
void CountUnusedAssetSweep(bool includeScriptReferences)
{
    ++g_UnusedAssetSweeps;
    g_SweepIncludedScripts = includeScriptReferences;
}

TEST_F(ObjectLoadTest, UnloadingUnusedAssetsQueuesItselfAndSweepsOnTheMainThread)
{
    SetUnloadUnusedAssetsFunction(&CountUnusedAssetSweep);
    g_UnusedAssetSweeps = 0;
    UnloadUnusedAssetsOperation* unload = ZANTH_NEW(UnloadUnusedAssetsOperation, kMemTest)(kMemTest, true);
    m_Made.push_back(unload);
    EXPECT_TRUE(GetPreloadManager().IsLoadingAnything());
    EXPECT_EQ(2, unload->GetReferenceCount());
    EXPECT_FALSE(unload->ThreadMayContinue());
    GetPreloadManager().WaitForAllOperations();
    EXPECT_TRUE(unload->IsDone());
    EXPECT_EQ(1, g_UnusedAssetSweeps);
    EXPECT_TRUE(g_SweepIncludedScripts);
    EXPECT_FLOAT_EQ(1.0f, unload->GetProgress());
    SetUnloadUnusedAssetsFunction(nullptr);
}
} // namespace
