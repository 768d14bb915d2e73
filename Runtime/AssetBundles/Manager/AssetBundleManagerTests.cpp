#include "Runtime/AssetBundles/Manager/AssetBundleManager.h"

#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using ObjectTestFixtures::TestAsset;

class AssetBundleManagerTest : public testing::Test
{
protected:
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
}
