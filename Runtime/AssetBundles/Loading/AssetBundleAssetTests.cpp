// Assets from a loaded bundle: typed selection by the stored classes, sub-assets, the main asset,
// names and scene paths, and the asynchronous request with its results and held objects. The
// scripting integration is a test table of three managed classes: ObjectClass, the base of
// ItemClass (test items) and ImageClass (image users), and UnrelatedClass.

#include "Runtime/AssetBundles/Loading/AssetBundleLoadAssetOperation.h"
#include "Runtime/AssetBundles/Loading/AssetBundleLoadOperation.h"
#include "Runtime/AssetBundles/Loading/AssetBundleUnload.h"
#include "Runtime/AssetBundles/Manager/Testing/AssetBundleTestFixtures.h"
#include "Runtime/Mono/ScriptingObjectModel.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Tools/Testing/AnswerWait.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

namespace
{
using namespace AssetBundleTestFixtures;
using SerializedFileTestSupport::g_TestImageUserClassRecord;
using SerializedFileTestSupport::g_TestItemClassRecord;
using SerializedFileTestSupport::kTestImageUserClassID;
using SerializedFileTestSupport::kTestItemClassID;
using SerializedFileTestSupport::TestImageUser;
using SerializedFileTestSupport::TestItem;

char g_ObjectClassToken;
char g_ItemClassToken;
char g_ImageClassToken;
char g_UnrelatedClassToken;
MonoClass* const kObjectClass = reinterpret_cast<MonoClass*>(&g_ObjectClassToken);
MonoClass* const kItemClass = reinterpret_cast<MonoClass*>(&g_ItemClassToken);
MonoClass* const kImageClass = reinterpret_cast<MonoClass*>(&g_ImageClassToken);
MonoClass* const kUnrelatedClass = reinterpret_cast<MonoClass*>(&g_UnrelatedClassToken);

MonoClass* ManagedClassOf(const ClassRecord* record)
{
    if (record == &g_TestItemClassRecord)
        return kItemClass;
    if (record == &g_TestImageUserClassRecord)
        return kImageClass;
    return kObjectClass;
}

class TestScriptingTable
{
public:
    TestScriptingTable() : m_Saved(GetScriptingObjectModelFunctions())
    {
        ScriptingObjectModelFunctions& table = GetScriptingObjectModelFunctions();
        table.ManagedClassForNativeClass = &ManagedClassOf;
        table.ScriptingClassIsSubclassOf = [](MonoClass* klass, MonoClass* base, bool) {
            return klass == base || (base == kObjectClass && klass != kUnrelatedClass);
        };
        table.GetManagedWrapper = [](Object* object) { return reinterpret_cast<ScriptingObjectPtr>(object); };
        table.ScriptingObjectGetClass = [](ScriptingObjectPtr wrapper) {
            return ManagedClassOf(reinterpret_cast<Object*>(wrapper)->GetClassRecord());
        };
    }
    ~TestScriptingTable() { GetScriptingObjectModelFunctions() = m_Saved; }
    TestScriptingTable(const TestScriptingTable&) = delete;
    TestScriptingTable& operator=(const TestScriptingTable&) = delete;

private:
    ScriptingObjectModelFunctions m_Saved;
};

// Local ids: 5 an item and 6 an image, both "assets/crate.prefab"; 8 the item "assets/barrel.prefab"
// and the main asset; 7 an item only the slices of 5 and 8 reach.
class AssetBundleAssetTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CreateAssetBundleManager();
        SerializedFileWriter writer;
        StoredAssetBundle stored;
        stored.m_Name = "props";
        stored.m_AssetBundleName = "props";
        for (int64_t localID : {5, 7, 6, 8, 7})
            stored.AddPreload(0, localID);
        stored.Add("assets/crate.prefab", 5, 0, 2);
        stored.Add("assets/crate.prefab", 6, 2, 1);
        stored.Add("assets/barrel.prefab", 8, 3, 1);
        stored.m_MainAsset.asset.m_PathID = 8;
        stored.m_MainAsset.preloadIndex = 3;
        stored.m_MainAsset.preloadSize = 2;
        writer.AddObject(1, 142, stored);
        TestItem item(kMemTest, kCreateUnregistered);
        for (int64_t localID : {5, 7, 8})
        {
            item.m_Value = static_cast<int32_t>(localID) * 10;
            writer.AddObject(localID, kTestItemClassID, item);
        }
        TestImageUser image(kMemTest, kCreateUnregistered);
        writer.AddObject(6, kTestImageUserClassID, image);
        dynamic_array<uint8_t> file(kMemTest);
        ASSERT_TRUE(writer.WriteToBuffer(file));
        ArchiveWriter archive;
        archive.AddNode("CAB-props", kStorageNodeSerializedFile, file.data(), file.size());
        const std::string path = m_Folder.File("props.bundle");
        ASSERT_TRUE(archive.WriteToPath(path));
        m_Bundle = LoadAssetBundleFromFile(path.c_str(), 0, 0);
        ASSERT_NE(nullptr, m_Bundle);
        PersistentObjectManager* manager = GetPersistentObjectManager();
        for (int64_t localID : {5, 6, 7, 8})
            m_IDs[localID] = manager->InstanceIDFromPathAndFileID("archive:/CAB-props/CAB-props", localID);
    }
    void TearDown() override
    {
        if (PreloadManager* preload = GetPreloadManagerIfExists())
            preload->WaitForAllOperations();
        if (m_Bundle != nullptr)
        {
            UnloadAssetBundle(m_Bundle, true);
            DestroyObjectNow(m_Bundle);
        }
        DestroyAssetBundleManager();
    }

    int32_t LocalIDOf(const Object* object) const
    {
        for (int64_t localID : {5, 6, 7, 8})
            if (object != nullptr && m_IDs[localID] == object->GetInstanceID())
                return static_cast<int32_t>(localID);
        return object == nullptr ? 0 : -1;
    }
    std::vector<int32_t> LocalIDsOf(const dynamic_array<Object*>& objects) const
    {
        std::vector<int32_t> ids;
        for (const Object* object : objects)
            ids.push_back(LocalIDOf(object));
        return ids;
    }
    bool InMemory(int64_t localID) const { return Object::FindByInstanceIDLocked(m_IDs[localID], true) != nullptr; }

    SerializeFileFixtures::ScratchFolder m_Folder;
    AssetBundle* m_Bundle = nullptr;
    int32_t m_IDs[9] = {};
    TestScriptingTable m_Scripting;
    ObjectTestFixtures::SilencedConsole m_Quiet;
};

TEST_F(AssetBundleAssetTest, LoadAssetTakesTheFirstFittingEntryAndLoadsItsSliceOnly)
{
    struct Case
    {
        const char* name;
        MonoClass* type;
        int32_t localID;
    };
    const Case cases[] = {{"crate", kUnrelatedClass, 0}, {"ghost", kObjectClass, 0},  {"crate", kImageClass, 6},
                          {"crate", kObjectClass, 5},    {"CRATE", kItemClass, 5},    {"barrel", kImageClass, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.localID, LocalIDOf(m_Bundle->LoadAsset(c.name, c.type))) << c.name;
    // The crate's slice brought 7 along; nothing asked for the barrel.
    EXPECT_TRUE(InMemory(7));
    EXPECT_FALSE(InMemory(8));
}

TEST_F(AssetBundleAssetTest, SubAssetsComeInContainerOrderAndAnEmptyNameTakesEveryEntry)
{
    struct Case
    {
        const char* name;
        MonoClass* type;
        std::vector<int32_t> localIDs;
    };
    const Case cases[] = {{"crate", kObjectClass, {5, 6}},
                          {"assets/crate.prefab", kImageClass, {6}},
                          {"", kItemClass, {8, 5}},
                          {"", kObjectClass, {8, 5, 6}},
                          {"", kUnrelatedClass, {}}};
    for (const Case& c : cases)
    {
        dynamic_array<Object*> objects(kMemTest);
        m_Bundle->LoadAssetWithSubAssets(c.name, c.type, objects);
        EXPECT_EQ(c.localIDs, LocalIDsOf(objects)) << c.name;
    }
}

TEST_F(AssetBundleAssetTest, TheMainAssetLoadsWithItsSliceAndNamesSkipRepeats)
{
    ASSERT_FALSE(InMemory(7));
    EXPECT_EQ(8, LocalIDOf(m_Bundle->GetMainAsset()));
    EXPECT_TRUE(InMemory(7));
    EXPECT_FALSE(InMemory(5)) << "the table before the main asset's slice is not its slice";
    EXPECT_EQ(8, LocalIDOf(m_Bundle->GetMainAsset()));

    std::vector<std::string> names;
    m_Bundle->GetAllAssetNames(names);
    EXPECT_EQ((std::vector<std::string>{"assets/barrel.prefab", "assets/crate.prefab"}), names);
    std::vector<std::string> scenes;
    m_Bundle->GetAllScenePaths(scenes);
    EXPECT_TRUE(scenes.empty());

    AssetBundle* sceneBundle = NewAssetBundle();
    sceneBundle->m_IsStreamedSceneAssetBundle = true;
    FillBundle(*sceneBundle, {{"Assets/B.zanth", 0, 0, 0}, {"Assets/A.zanth", 0, 0, 0}, {"Assets/A.zanth", 0, 0, 0}});
    names.clear();
    sceneBundle->GetAllAssetNames(names);
    EXPECT_TRUE(names.empty());
    sceneBundle->GetAllScenePaths(scenes);
    EXPECT_EQ((std::vector<std::string>{"Assets/A.zanth", "Assets/A.zanth", "Assets/B.zanth"}), scenes);
    DestroyObjectNow(sceneBundle);
}

TEST_F(AssetBundleAssetTest, ARequestLoadsOnTheLoadingThreadAndHoldsItsObjectsOnceDone)
{
    AssetBundleLoadAssetOperation* request =
        AssetBundleLoadAssetOperation::Create(*m_Bundle, "crate", kItemClass, false, kMemTest);
    testwait::Until([&] {
        if (request->IsDone())
            return true;
        GetPreloadManager().UpdateLoading();
        return false;
    });
    ASSERT_TRUE(request->IsDone());
    EXPECT_TRUE(InMemory(5));
    EXPECT_TRUE(InMemory(7));
    EXPECT_FALSE(InMemory(6));
    EXPECT_EQ(5, LocalIDOf(request->GetAsset()));
    dynamic_array<Object*> all(kMemTest);
    request->GetAllAssets(all);
    EXPECT_EQ((std::vector<int32_t>{5}), LocalIDsOf(all));
    // Asked again into the same array: the results replace what it held.
    request->GetAllAssets(all);
    EXPECT_EQ((std::vector<int32_t>{5}), LocalIDsOf(all));

    dynamic_array<int32_t> held(kMemTest);
    GetAssetBundleManager().GetObjectsHeldByRequests(held);
    std::vector<int32_t> expected = {m_IDs[5], m_IDs[7]};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, std::vector<int32_t>(held.begin(), held.end()));
    request->Release();
    held.clear();
    GetAssetBundleManager().GetObjectsHeldByRequests(held);
    EXPECT_TRUE(held.empty());

    // Everything the next request needs is in memory: it is done at once.
    AssetBundleLoadAssetOperation* loaded =
        AssetBundleLoadAssetOperation::Create(*m_Bundle, "crate", kItemClass, false, kMemTest);
    EXPECT_TRUE(loaded->IsDone());
    EXPECT_FLOAT_EQ(1.0f, loaded->GetProgress());
    EXPECT_EQ(5, LocalIDOf(loaded->GetAsset()));
    loaded->Release();
}

// Holds the loading thread until released, so that what follows it in the queue waits.
class HoldingOperation : public AsyncOperation
{
public:
    HoldingOperation() : AsyncOperation(kMemTest) {}
    void Execute() override
    {
        started.store(true);
        testwait::Until([&] { return released.load(); });
    }
    std::atomic<bool> started{false};
    std::atomic<bool> released{false};
};

TEST_F(AssetBundleAssetTest, ResultsAskedForBeforeCompletionAreLoadedAtOnce)
{
    // The loading thread is held, so that the request is still waiting when its results are asked.
    HoldingOperation* hold = ZANTH_NEW(HoldingOperation, kMemTest)();
    GetPreloadManager().QueueOperation(hold);
    testwait::Until([&] { return hold->started.load(); });
    AssetBundleLoadAssetOperation* request =
        AssetBundleLoadAssetOperation::Create(*m_Bundle, "", kObjectClass, true, kMemTest);
    EXPECT_FALSE(request->IsDone());
    dynamic_array<Object*> all(kMemTest);
    request->GetAllAssets(all);
    EXPECT_EQ((std::vector<int32_t>{8, 5, 6}), LocalIDsOf(all));
    // 7 is no asset: only the slices of 5 and 8 reach it.
    for (int64_t localID : {5, 6, 7, 8})
        EXPECT_TRUE(InMemory(localID)) << localID;
    hold->released.store(true);
    GetPreloadManager().WaitForAllOperations();
    EXPECT_TRUE(request->IsDone());
    request->Release();
    hold->Release();
}

// A request made for a bundle the object table no longer holds selects nothing, although the bundle
// still names the crate: it warns, is done at once and gives no result.
TEST_F(AssetBundleAssetTest, ARequestForABundleNoLongerInMemoryWarnsAndIsDoneAtOnce)
{
    AssetBundle gone(kMemTest, kCreateUnregistered);
    gone.m_AssetBundleName.Set("gone");
    FillBundle(gone, {{"assets/crate.prefab", m_IDs[5], 0, 1}}, {m_IDs[5]});
    LogCapture log;
    AssetBundleLoadAssetOperation* request = AssetBundleLoadAssetOperation::Create(gone, "crate", kItemClass, false, kMemTest);
    EXPECT_EQ(1, log.Count("AssetBundleRequest won't complete. Asset bundle gone was already unloaded."));
    EXPECT_TRUE(request->IsDone());
    EXPECT_EQ(nullptr, request->GetAsset());
    EXPECT_FALSE(InMemory(5));
    request->Release();
}

TEST_F(AssetBundleAssetTest, ABundleUnloadedBeforeTheLoadingThreadReachesTheRequestIsWarnedAbout)
{
    HoldingOperation* hold = ZANTH_NEW(HoldingOperation, kMemTest)();
    GetPreloadManager().QueueOperation(hold);
    testwait::Until([&] { return hold->started.load(); });
    AssetBundleLoadAssetOperation* request =
        AssetBundleLoadAssetOperation::Create(*m_Bundle, "crate", kItemClass, false, kMemTest);
    EXPECT_FALSE(request->IsDone());
    UnloadAssetBundle(m_Bundle, true);
    DestroyObjectNow(m_Bundle);
    m_Bundle = nullptr;

    LogCapture log;
    hold->released.store(true);
    GetPreloadManager().WaitForAllOperations();
    EXPECT_EQ(2, log.Count("Asset bundle was already unloaded."));
    EXPECT_TRUE(request->IsDone());
    // The bundle's files are gone: nothing can be found or read any more.
    EXPECT_EQ(nullptr, request->GetAsset());
    request->Release();
    hold->Release();
}
} // namespace
