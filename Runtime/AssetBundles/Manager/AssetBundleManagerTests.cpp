#include "Runtime/AssetBundles/Manager/AssetBundleManager.h"

#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using ObjectTestFixtures::TestAsset;

class AssetBundleManagerTest : public testing::Test
{
protected:
    void SetUp() override { CreateAssetBundleManager(); }
    void TearDown() override
    {
        DestroyAssetBundleManager();
        for (TestAsset* bundle : m_Bundles)
            DestroyObjectNow(bundle);
    }

    // A registered bundle object with the scene paths and first-node mount path.
    TestAsset* AddBundle(const char* name, std::initializer_list<const char*> paths, const char* mountPath)
    {
        TestAsset* bundle = static_cast<TestAsset*>(
            Object::CreateByFactory(&ObjectTestFixtures::g_TestAssetClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        bundle->SetName(name);
        m_Bundles.push_back(bundle);
        AssetBundleScenes scenes;
        for (const char* path : paths)
            scenes.scenePaths.push_back(InlineString(path));
        scenes.firstNodeMountPath = mountPath;
        GetAssetBundleManager().AddAssetBundle(*bundle, scenes);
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

    dynamic_array<TestAsset*> m_Bundles{kMemTest};
    ObjectTestFixtures::SilencedConsole m_Quiet;
};

TEST_F(AssetBundleManagerTest, ScenesAreFoundByBareNameByCompletedPathAndByFullPath)
{
    AddBundle("levels", {"Assets/Scenes/Level.zanth", "Assets/Scenes/Other/Cellar.zanth"}, "archive:/CAB-levels");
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
    TestAsset* first = AddBundle("first", {"Assets/Shared.zanth"}, "archive:/CAB-first");
    TestAsset* second = AddBundle("second", {"Assets/Shared.zanth", "Assets/Own.zanth"}, "archive:/CAB-second");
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
    TestAsset* first = AddBundle("first", {"Assets/A/Level.zanth"}, "archive:/CAB-a");
    AddBundle("second", {"Assets/B/Level.zanth"}, "archive:/CAB-b");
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

    TestAsset* bundle = static_cast<TestAsset*>(
        Object::CreateByFactory(&ObjectTestFixtures::g_TestAssetClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    m_Bundles.push_back(bundle);
    AssetBundleScenes scenes;
    scenes.scenePaths.push_back(InlineString("Assets/Caves/Grotto.zanth"));
    scenes.scenePaths.push_back(InlineString("Assets/Caves/Deep/Abyss.zanth"));
    scenes.firstNodeMountPath = "archive:/CAB-caves";

    const size_t bytesBefore = ManagerLabelBytes();
    for (int round = 0; round < 2; ++round)
    {
        entry->init(entry->userData);
        AssetBundleManager* manager = GetAssetBundleManagerIfExists();
        ASSERT_NE(nullptr, manager) << round;
        EXPECT_EQ(manager, &GetAssetBundleManager()) << round;
        // A fresh registry after a clean-up knows none of the bundles registered before it.
        ExpectLookups({{"Grotto", false, "", ""}, {"Abyss", false, "", ""}});
        manager->AddAssetBundle(*bundle, scenes);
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
