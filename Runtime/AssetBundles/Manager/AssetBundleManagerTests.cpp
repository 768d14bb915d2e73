#include "Runtime/AssetBundles/Manager/AssetBundleManager.h"

#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/AssetBundles/Manager/Testing/AssetBundleTestFixtures.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using namespace AssetBundleTestFixtures;

class AssetBundleManagerTest : public testing::Test
{
protected:
    void SetUp() override { CreateAssetBundleManager(); }
    void TearDown() override
    {
        DestroyAssetBundleManager();
        for (AssetBundle* bundle : m_Bundles)
        {
            if (bundle->m_ArchiveReader != nullptr)
                bundle->m_ArchiveReader->Release();
            DestroyObjectNow(bundle);
        }
    }

    // A scene bundle with the scene paths as its container keys, read from an archive whose first
    // node has the name (none when it is empty).
    AssetBundle* MakeSceneBundle(const char* name, std::initializer_list<const char*> paths, const char* firstNode)
    {
        AssetBundle* bundle = NewAssetBundle();
        bundle->SetName(name);
        bundle->m_IsStreamedSceneAssetBundle = true;
        for (const char* path : paths)
            bundle->m_Container.insert(AssetBundle::AssetMap::value_type(LabelledString(path), AssetInfo()));
        bundle->RebuildIndices();
        if (*firstNode != 0)
        {
            bundle->m_ArchiveReader =
                OpenArchiveForTest(m_Folder.File(std::string(name) + ".bundle"), {{firstNode, "scene data", 4}});
            EXPECT_NE(nullptr, bundle->m_ArchiveReader) << name;
        }
        m_Bundles.push_back(bundle);
        return bundle;
    }
    AssetBundle* AddBundle(const char* name, std::initializer_list<const char*> paths, const char* firstNode)
    {
        AssetBundle* bundle = MakeSceneBundle(name, paths, firstNode);
        GetAssetBundleManager().AddAssetBundle(*bundle);
        return bundle;
    }
    // A non-scene bundle named for the registry, with its container entries and dependencies.
    AssetBundle* AddNamedBundle(const char* bundleName, std::initializer_list<MemoryEntry> entries,
                                std::initializer_list<int32_t> preloadTable,
                                std::initializer_list<const char*> dependencies = {})
    {
        AssetBundle* bundle = NewAssetBundle();
        bundle->SetName(bundleName);
        bundle->m_AssetBundleName.Set(bundleName);
        FillBundle(*bundle, entries, preloadTable);
        for (const char* dependency : dependencies)
        {
            bundle->m_Dependencies.emplace_back();
            bundle->m_Dependencies.back().Set(dependency);
        }
        m_Bundles.push_back(bundle);
        GetAssetBundleManager().AddAssetBundle(*bundle);
        return bundle;
    }

    struct Lookup
    {
        const char* scene;
        bool found;
        const char* fullPath;
        const char* file;
    };

    static void ExpectLookups(std::initializer_list<Lookup> lookups)
    {
        for (const Lookup& c : lookups)
        {
            std::string fullPath = "unset";
            std::string file = "unset";
            EXPECT_EQ(c.found, GetAssetBundleManager().GetSceneFileInBundle(c.scene, fullPath, file)) << c.scene;
            if (c.found)
            {
                EXPECT_EQ(c.fullPath, fullPath) << c.scene;
                EXPECT_EQ(c.file, file) << c.scene;
            }
        }
    }

    SerializeFileFixtures::ScratchFolder m_Folder;
    std::vector<AssetBundle*> m_Bundles;
    ObjectTestFixtures::SilencedConsole m_Quiet;
};

TEST_F(AssetBundleManagerTest, ScenesAreFoundByBareNameByCompletedPathAndByFullPath)
{
    AddBundle("levels", {"Assets/Scenes/Level.zanth", "Assets/Scenes/Other/Cellar.zanth"}, "CAB-levels");
    ExpectLookups({
        {"Level", true, "Assets/Scenes/Level.zanth", "archive:/CAB-levels/BuildPlayer-Level"},
        {"Scenes/Level", true, "Assets/Scenes/Level.zanth", "archive:/CAB-levels/BuildPlayer-Level"},
        {"Assets/Scenes/Level.zanth", true, "Assets/Scenes/Level.zanth", "archive:/CAB-levels/BuildPlayer-Level"},
        // A full path is recognised ignoring case, then looked up byte for byte.
        {"assets/Scenes/Level.ZANTH", false, "", ""},
        {"Cellar", true, "Assets/Scenes/Other/Cellar.zanth", "archive:/CAB-levels/BuildPlayer-Cellar"},
        {"Scenes/Other/Cellar", true, "Assets/Scenes/Other/Cellar.zanth", "archive:/CAB-levels/BuildPlayer-Cellar"},
        // Bare names are case-sensitive keys; a path needs its folders.
        {"level", false, "", ""},
        {"Other/Level", false, "", ""},
        {"Cellar/", false, "", ""},
        {"", false, "", ""},
    });
    std::string fullPath;
    std::string file;
    EXPECT_FALSE(GetAssetBundleManager().GetSceneFileInBundle(nullptr, fullPath, file));
}

TEST_F(AssetBundleManagerTest, ABundleWithoutDirectoryNodeHoldsNoLoadableScene)
{
    AddBundle("empty", {"Assets/Bare.zanth"}, "");
    ExpectLookups({{"Bare", false, "", ""}, {"Assets/Bare.zanth", false, "", ""}});
}

TEST_F(AssetBundleManagerTest, ASecondBundleOfTheSamePathWarnsAndTheFirstKeepsItUntilRemoved)
{
    LogCapture log;
    AssetBundle* first = AddBundle("first", {"Assets/Shared.zanth"}, "CAB-first");
    AssetBundle* second = AddBundle("second", {"Assets/Shared.zanth", "Assets/Own.zanth"}, "CAB-second");
    EXPECT_EQ(1, log.Count("Scene 'Assets/Shared.zanth' from AssetBundle 'second' is already registered with another "
                           "AssetBundle 'first'."));
    ExpectLookups({
        {"Shared", true, "Assets/Shared.zanth", "archive:/CAB-first/BuildPlayer-Shared"},
        {"Own", true, "Assets/Own.zanth", "archive:/CAB-second/BuildPlayer-Own"},
    });

    GetAssetBundleManager().RemoveAssetBundle(first);
    // The second bundle never registered the path, so it is gone altogether.
    ExpectLookups({
        {"Shared", false, "", ""},
        {"Assets/Shared.zanth", false, "", ""},
        {"Own", true, "Assets/Own.zanth", "archive:/CAB-second/BuildPlayer-Own"},
    });
    GetAssetBundleManager().RemoveAssetBundle(nullptr);
    GetAssetBundleManager().RemoveAssetBundle(second);
    ExpectLookups({{"Own", false, "", ""}});
}

TEST_F(AssetBundleManagerTest, TheFirstBundleKeepsASceneNameAndTheOtherPathStaysReachable)
{
    AssetBundle* first = AddBundle("first", {"Assets/A/Level.zanth"}, "CAB-a");
    AddBundle("second", {"Assets/B/Level.zanth"}, "CAB-b");
    ExpectLookups({
        {"Level", true, "Assets/A/Level.zanth", "archive:/CAB-a/BuildPlayer-Level"},
        {"B/Level", true, "Assets/B/Level.zanth", "archive:/CAB-b/BuildPlayer-Level"},
    });
    GetAssetBundleManager().RemoveAssetBundle(first);
    // Only the bundle that took the name loses it with its removal.
    ExpectLookups({
        {"Level", false, "", ""},
        {"A/Level", false, "", ""},
        {"B/Level", true, "Assets/B/Level.zanth", "archive:/CAB-b/BuildPlayer-Level"},
    });
}

TEST_F(AssetBundleManagerTest, NonSceneBundlesAreFoundByNameAndTheLaterOfANameWins)
{
    AssetBundle* rocks = AddNamedBundle("rocks", {}, {});
    AssetBundle* trees = AddNamedBundle("trees", {}, {});
    AssetBundle* ash = AddNamedBundle("ash", {}, {});
    AssetBundleManager& manager = GetAssetBundleManager();
    EXPECT_EQ(rocks, manager.FindBundleByName("rocks"));
    EXPECT_EQ(trees, manager.FindBundleByName("trees"));
    EXPECT_EQ(ash, manager.FindBundleByName("ash"));
    EXPECT_EQ(nullptr, manager.FindBundleByName("Rocks"));
    EXPECT_EQ(nullptr, manager.FindBundleByName("b"));
    AssetBundle* newerRocks = AddNamedBundle("rocks", {}, {});
    EXPECT_EQ(newerRocks, manager.FindBundleByName("rocks"));
    // Removing either bundle of the name removes the entry.
    manager.RemoveAssetBundle(rocks);
    EXPECT_EQ(nullptr, manager.FindBundleByName("rocks"));
    EXPECT_EQ(trees, manager.FindBundleByName("trees"));
    EXPECT_EQ(ash, manager.FindBundleByName("ash"));
    // The other bundle of the name finds no entry left: the entry after it by name stays.
    manager.RemoveAssetBundle(newerRocks);
    EXPECT_EQ(trees, manager.FindBundleByName("trees"));
    EXPECT_EQ(ash, manager.FindBundleByName("ash"));
    // A scene bundle is never filed by name.
    AssetBundle* scenes = MakeSceneBundle("levels", {"Assets/L.zanth"}, "CAB-l");
    scenes->m_AssetBundleName.Set("levels");
    manager.AddAssetBundle(*scenes);
    EXPECT_EQ(nullptr, manager.FindBundleByName("levels"));
}

// Two files: the first holds asset 20, the second assets 3 and 5 and a script at 9.
class AssetBundlePreloadTest : public AssetBundleManagerTest
{
protected:
    void SetUp() override
    {
        AssetBundleManagerTest::SetUp();
        m_First = m_Folder.File("first.assets");
        m_Second = m_Folder.File("second.assets");
        SerializedFileTestSupport::TestItem item(kMemTest, kCreateUnregistered);
        SerializedFileWriter first;
        first.AddObject(20, SerializedFileTestSupport::kTestItemClassID, item);
        ASSERT_TRUE(first.WriteToPath(m_First.c_str()));
        SerializedFileWriter second;
        second.AddObject(3, SerializedFileTestSupport::kTestItemClassID, item);
        second.AddObject(5, SerializedFileTestSupport::kTestItemClassID, item);
        const int scriptType = second.AddType(115, nullptr);
        const uint32_t noData = 0;
        second.AddRawObject(9, scriptType, &noData, sizeof(noData));
        ASSERT_TRUE(second.WriteToPath(m_Second.c_str()));
        PersistentObjectManager* manager = GetPersistentObjectManager();
        m_X = manager->InstanceIDFromPathAndFileID(m_First, 20);
        m_Y = manager->InstanceIDFromPathAndFileID(m_Second, 5);
        m_Z = manager->InstanceIDFromPathAndFileID(m_Second, 3);
        m_Script = manager->InstanceIDFromPathAndFileID(m_Second, 9);
    }
    void TearDown() override
    {
        PersistentObjectManager* manager = GetPersistentObjectManager();
        manager->CloseAllFiles();
        manager->RemoveInstanceIDsOfPath(m_First);
        manager->RemoveInstanceIDsOfPath(m_Second);
        AssetBundleManagerTest::TearDown();
    }

    std::string m_First;
    std::string m_Second;
    int32_t m_X = 0;
    int32_t m_Y = 0;
    int32_t m_Z = 0;
    int32_t m_Script = 0;
};

TEST_F(AssetBundlePreloadTest, ObjectsOfDependencyBundlesJoinTheListInScriptFileAndLocalIdOrder)
{
    // Bundle "a" names x with a slice that reaches y; y is an asset of its dependency "b", whose
    // slice reaches z and the script.
    AssetBundle* a = AddNamedBundle("a", {{"x", m_X, 0, 2}}, {m_X, m_Y}, {"missing", "b"});
    AssetBundle* b = AddNamedBundle("b", {{"y", m_Y, 0, 3}}, {m_Y, m_Z, m_Script});
    AssetBundleManager& manager = GetAssetBundleManager();

    dynamic_array<int32_t> slice(kMemTest);
    EXPECT_EQ(a, manager.FindBundleContainingObject(m_X, a, a->m_Dependencies, slice, false));
    EXPECT_EQ(b, manager.FindBundleContainingObject(m_Y, a, a->m_Dependencies, slice, false));
    EXPECT_EQ(b, manager.FindBundleContainingObject(m_Y, nullptr, a->m_Dependencies, slice, false));
    EXPECT_EQ(nullptr, manager.FindBundleContainingObject(m_Z, a, a->m_Dependencies, slice, false));
    EXPECT_EQ((std::vector<int32_t>{m_X, m_Y, m_Y, m_Z, m_Script, m_Y, m_Z, m_Script}),
              std::vector<int32_t>(slice.begin(), slice.end()));

    dynamic_array<int32_t> list(kMemTest);
    list.push_back(m_X);
    list.push_back(m_Y);
    manager.CollectPreloadObjects(a, a->m_Dependencies, list, false);
    // The script first, then the first file, then the second file by local id.
    EXPECT_EQ((std::vector<int32_t>{m_Script, m_X, m_Z, m_Y}), std::vector<int32_t>(list.begin(), list.end()));

    // Without dependencies the list is only put in load order.
    dynamic_array<int32_t> plain(kMemTest);
    for (int32_t id : {m_Y, m_Z, m_X, m_Y})
        plain.push_back(id);
    manager.CollectPreloadObjects(b, b->m_Dependencies, plain, false);
    EXPECT_EQ((std::vector<int32_t>{m_X, m_Z, m_Y, m_Y}), std::vector<int32_t>(plain.begin(), plain.end()));
}

TEST_F(AssetBundlePreloadTest, ARequestOfAnUnloadedBundleIsWarnedAndKeepsItsList)
{
    AssetBundle* a = AddNamedBundle("a", {{"x", m_X, 0, 2}}, {m_X, m_Y}, {"b"});
    AddNamedBundle("b", {{"y", m_Y, 0, 2}}, {m_Y, m_Z});
    AssetBundleManager& manager = GetAssetBundleManager();
    dynamic_array<int32_t> list(kMemTest);
    list.push_back(m_X);
    list.push_back(m_Y);
    manager.ExpandRequestObjects(a->GetInstanceID(), list);
    EXPECT_EQ((std::vector<int32_t>{m_X, m_Z, m_Y}), std::vector<int32_t>(list.begin(), list.end()));

    LogCapture log;
    const int32_t goneID = a->GetInstanceID();
    manager.RemoveAssetBundle(a);
    m_Bundles.erase(std::find(m_Bundles.begin(), m_Bundles.end(), a));
    DestroyObjectNow(a);
    dynamic_array<int32_t> again(kMemTest);
    again.push_back(m_Y);
    again.push_back(m_X);
    manager.ExpandRequestObjects(goneID, again);
    EXPECT_EQ(1, log.Count("Asset bundle was already unloaded."));
    EXPECT_EQ((std::vector<int32_t>{m_Y, m_X}), std::vector<int32_t>(again.begin(), again.end()));
}

class FakePendingRequest : public AssetBundlePendingRequest
{
public:
    FakePendingRequest(bool done, std::vector<int32_t> objects) : m_Done(done), m_Objects(std::move(objects)) {}
    bool IsRequestDone() const override { return m_Done; }
    void AppendRequestObjects(dynamic_array<int32_t>& instanceIDs) const override
    {
        for (int32_t id : m_Objects)
            instanceIDs.push_back(id);
    }
    bool m_Done;
    std::vector<int32_t> m_Objects;
};

TEST_F(AssetBundleManagerTest, DonePendingRequestsHoldTheirObjectsAscendingWithoutRepeats)
{
    AssetBundleManager& manager = GetAssetBundleManager();
    dynamic_array<int32_t> held(kMemTest);
    held.push_back(1000);
    manager.GetObjectsHeldByRequests(held);
    EXPECT_EQ(1u, held.size());

    FakePendingRequest first(true, {30, 10, 30});
    FakePendingRequest second(false, {5, 6});
    FakePendingRequest third(true, {20, 10, -4});
    manager.AddPendingRequest(&first);
    manager.AddPendingRequest(&second);
    manager.AddPendingRequest(&third);
    manager.AddPendingRequest(nullptr);
    manager.GetObjectsHeldByRequests(held);
    EXPECT_EQ((std::vector<int32_t>{1000, -4, 10, 20, 30}), std::vector<int32_t>(held.begin(), held.end()));

    second.m_Done = true;
    manager.RemovePendingRequest(&first);
    manager.RemovePendingRequest(nullptr);
    held.clear();
    manager.GetObjectsHeldByRequests(held);
    EXPECT_EQ((std::vector<int32_t>{-4, 5, 6, 10, 20}), std::vector<int32_t>(held.begin(), held.end()));
    manager.RemovePendingRequest(&second);
    held.clear();
    manager.GetObjectsHeldByRequests(held);
    EXPECT_EQ((std::vector<int32_t>{-4, 10, 20}), std::vector<int32_t>(held.begin(), held.end())) << "a single request";
    manager.RemovePendingRequest(&third);
    held.clear();
    manager.GetObjectsHeldByRequests(held);
    EXPECT_TRUE(held.empty());
}

const RuntimeInitCleanupEntry* FindManagerEntry()
{
    const RuntimeInitCleanupTable& table = GetRuntimeInitCleanupTable();
    for (int32_t i = 0; i < table.count; ++i)
        if (table.entries[i].init == &CreateAssetBundleManager)
            return &table.entries[i];
    return nullptr;
}

// The system allocator keeps no count, so builds that serve every label from it compare nothing.
#if ZANTH_SYSTEM_ALLOCATOR
constexpr bool kLabelBytesCounted = false;
#else
constexpr bool kLabelBytesCounted = true;
#endif

size_t ManagerLabelBytes()
{
    return GetMemoryManager().GetAllocatorForLabel(kMemManager)->GetAllocatedMemorySize();
}

// The start-up table makes the registry at initialisation and ends it at clean-up; nothing makes it
// on the side, and a clean-up returns its memory and forgets every bundle.
TEST_F(AssetBundleManagerTest, TheRuntimeInitialisationMakesTheRegistryAndItsCleanupEndsItAndItsMemory)
{
    DestroyAssetBundleManager();
    const RuntimeInitCleanupEntry* entry = FindManagerEntry();
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(1, entry->order);
    EXPECT_EQ(&DestroyAssetBundleManager, entry->cleanup);
    EXPECT_EQ(nullptr, GetAssetBundleManagerIfExists());

    AssetBundle* bundle = MakeSceneBundle("caves", {"Assets/Caves/Grotto.zanth", "Assets/Caves/Deep/Abyss.zanth"},
                                          "CAB-caves");

    const size_t bytesBefore = ManagerLabelBytes();
    for (int round = 0; round < 2; ++round)
    {
        entry->init(entry->userData);
        AssetBundleManager* manager = GetAssetBundleManagerIfExists();
        ASSERT_NE(nullptr, manager) << round;
        EXPECT_EQ(manager, &GetAssetBundleManager()) << round;
        // A fresh registry after a clean-up knows none of the bundles registered before it.
        ExpectLookups({{"Grotto", false, "", ""}, {"Abyss", false, "", ""}});
        manager->AddAssetBundle(*bundle);
        ExpectLookups({
            {"Grotto", true, "Assets/Caves/Grotto.zanth", "archive:/CAB-caves/BuildPlayer-Grotto"},
            {"Abyss", true, "Assets/Caves/Deep/Abyss.zanth", "archive:/CAB-caves/BuildPlayer-Abyss"},
        });
        if (kLabelBytesCounted)
        {
            EXPECT_LT(bytesBefore, ManagerLabelBytes()) << round;
        }

        entry->cleanup(entry->userData);
        EXPECT_EQ(nullptr, GetAssetBundleManagerIfExists()) << round;
        if (kLabelBytesCounted)
        {
            EXPECT_EQ(bytesBefore, ManagerLabelBytes()) << round;
        }
    }
}
}
