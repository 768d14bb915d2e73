// The sample game's first scene as the player loads it: through the scene list, the persistent
// manager and the scene load, with the navigation module's classes and the scene settings' class
// initialisation. Its navigation data is in the mesh before its agent wakes, so the agent joins the
// crowd without a warning; sent natively across the sample ground, it arrives and faces its way.
// Classes the navigation tests do not register (cameras, renderers, scripts) are left out of the
// load with their own messages. Scenes written here hand their navigation data over: additive
// scenes naming one asset share its tiles, and a replacing load takes the settings it installed.
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Navigation/NavMesh/Crowd/CrowdSimulator.h"
#include "Runtime/Navigation/NavMesh/NavMeshPathData.h"
#include "Runtime/Navigation/NavigationMessages.h"
#include "Runtime/Navigation/Settings/NavMeshSettings.h"
#include "Runtime/Navigation/Testing/NavigationRuntimeTest.h"
#include "Runtime/SceneManager/AsyncOperation.h"
#include "Runtime/SceneManager/PreloadData.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/SceneManager/UnusedAssets.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/SceneManager/Settings/ProjectSettings.h"
#include "Runtime/SceneManager/Testing/LoadedSceneTeardown.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/Testing/SerializeFileFixtures.h"
#include "Tools/NavMeshDataWriter/SampleNavigation.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/SerializedFileWriter/StoredGameObjectForms.h"
#include "Tools/Testing/LogCapture.h"

#include <cmath>
#include <cstring>
#include <string>

namespace
{
// The persistent object manager, the scene list and the shared assets' preload data, as the engine
// starts and installs them.
const bool g_SceneClassesForTests = (AddCoreClassHookInstallerForTests(&InstallProjectSettingsClassHooks),
                                     AddCoreClassHookInstallerForTests(&PreloadData::InstallClassHooks),
                                     ObjectTestFixtures::g_CreatePersistenceForTests = &CreatePersistentObjectManager,
                                     ObjectTestFixtures::g_DestroyPersistenceForTests = &DestroyPersistentObjectManager,
                                     true);

// The scene list, the data folder's files under their own names and the runtime scene manager, as
// the player sets them up before its first scene.
class NavigationSceneTest : public NavigationRuntimeTest
{
protected:
    void StartScenes(std::initializer_list<const char*> scenes, const std::vector<std::pair<std::string, std::string>>& files)
    {
        BindManagerSlotClasses();
        NavMeshSettings::InitializeClass();
        m_Build = static_cast<BuildSettings*>(
            Object::CreateByFactory(&g_BuildSettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        for (const char* scene : scenes)
            m_Build->scenes.push_back(InlineString(scene));
        m_Build->RebuildSceneFileNames();
        SetGlobalManager(kBuildSettingsSlot, m_Build);
        for (const auto& [file, path] : files)
        {
            GetPersistentObjectManager()->SetPathRemap(file, path);
            m_Files.push_back(file);
        }
        m_Scenes = ZANTH_NEW(RuntimeSceneManager, kMemTest)();
        SetRuntimeSceneManager(m_Scenes);
        m_Scenes->CreateAndActivateScene();
    }

    void TearDown() override
    {
        if (m_Scenes != nullptr)
        {
            for (RuntimeScene* scene : m_Scenes->GetLoadedScenes())
                NavMeshSettingsSceneUnloaded(scene->handle);
            DestroyLoadedScenes(*m_Scenes);
            // The navigation data the scenes' files brought stays loaded, as assets do, until the
            // unused assets are unloaded.
            UnloadUnusedAssets(false);
            SetRuntimeSceneManager(nullptr);
            ZANTH_DELETE(m_Scenes, kMemTest);
            for (int slot = 0; slot < kManagerSlotCount; ++slot)
            {
                if (slot != kTimeManagerSlot)
                    SetGlobalManager(slot, nullptr);
            }
            DestroyObjectNow(m_Build);
            PersistentObjectManager* manager = GetPersistentObjectManager();
            manager->CloseAllFiles();
            for (const std::string& file : m_Files)
            {
                manager->RemoveInstanceIDsOfPath(file);
                manager->SetPathRemap(file, "");
            }
            NavMeshSettings::CleanupClass();
        }
        NavigationRuntimeTest::TearDown();
    }

    void LoadFirstScene()
    {
        SceneFiles files;
        ASSERT_TRUE(m_Scenes->ResolveSceneFiles(nullptr, 0, files));
        m_Scenes->GetDontDestroyOnLoadObjects().clear();
        m_Scenes->LoadFirstSceneSync(files, kSceneLoadFirstScene);
    }

    static GameObject* FindGameObject(const char* name)
    {
        dynamic_array<Object*> gameObjects(kMemTempAlloc);
        CollectObjectsOfType(&g_GameObjectClassRecord, gameObjects, true);
        for (Object* object : gameObjects)
        {
            if (strcmp(object->GetName(), name) == 0)
                return static_cast<GameObject*>(object);
        }
        return nullptr;
    }

    BuildSettings* m_Build = nullptr;
    RuntimeSceneManager* m_Scenes = nullptr;
    std::vector<std::string> m_Files;
};

class NavigationSampleSceneTest : public NavigationSceneTest
{
protected:
    void SetUp() override
    {
        NavigationSceneTest::SetUp();
        std::vector<std::pair<std::string, std::string>> files;
        for (const char* file : {"level0", "sharedassets0.assets", "globalgamemanagers.assets", "sharedassets0.resource"})
            files.emplace_back(file, std::string(ZANTH_SAMPLE_DATA_FOLDER) + "/" + file);
        StartScenes({"Assets/Scenes/Sample.zanth"}, files);
    }
};

TEST_F(NavigationSampleSceneTest, SampleAgentWalksTheSampleGroundToItsDestinationAndFacesIt)
{
    LogCapture log;
    {
        ObjectTestFixtures::SilencedConsole quiet;
        LoadFirstScene();
    }
    EXPECT_EQ(0, log.Count(kAgentNoNavMeshMessage));
    EXPECT_EQ(0, log.Count(kAgentNotCloseEnoughMessage));

    ASSERT_EQ(1, m_Runtime->GetSurfaceCount());
    EXPECT_STREQ(kSampleNavMeshName, m_Runtime->FindSurface(1)->data->GetName());
    EXPECT_EQ(4u, m_Runtime->FindSurface(1)->tiles.size());
    GameObject* gameObject = FindGameObject(kSampleAgentName);
    ASSERT_NE(nullptr, gameObject);
    NavMeshAgent* agent = AgentOf(*gameObject);
    ASSERT_NE(nullptr, agent);
    EXPECT_EQ(kSampleAgentBaseOffset, agent->GetBaseOffset());
    ASSERT_NE(-1, agent->GetAgentHandle());
    // Its base point stands on the ground.
    const Vector3f& start = Crowd().GetAgent(agent->GetAgentHandle()).position;
    EXPECT_NEAR(kSampleAgentStart[0], start.x, 1e-5f);
    EXPECT_NEAR(kSampleNavMeshGroundY, start.y, 1e-5f);
    EXPECT_NEAR(kSampleAgentStart[2], start.z, 1e-5f);

    const Vector3f destination(kSampleAgentDestination[0], kSampleAgentDestination[1], kSampleAgentDestination[2]);
    ASSERT_TRUE(Crowd().SetDestination(agent->GetAgentHandle(), destination));
    for (int frame = 0; frame < 60; ++frame)
        Frame();
    const Vector3f position = TransformOf(*gameObject)->GetPosition();
    EXPECT_NEAR(kSampleAgentArrival[0], position.x, 0.05f);
    EXPECT_NEAR(kSampleAgentArrival[1], position.y, 0.05f);
    EXPECT_NEAR(kSampleAgentArrival[2], position.z, 0.05f);
    // The turn slows with the remaining angle and ends when the agent stops: facing +x to within
    // about 0.13, never past it.
    const float quarterTurn = 3.1415927f / 2.0f;
    EXPECT_GT(agent->GetCachedYaw(), quarterTurn - 0.15f);
    EXPECT_LE(agent->GetCachedYaw(), quarterTurn);
    EXPECT_NEAR(sinf(agent->GetCachedYaw() / 2), TransformOf(*gameObject)->GetRotation().y, 1e-5f);
}

TEST_F(NavigationSampleSceneTest, SampleCarveBoxBendsAPathTheFrameAfterItSettles)
{
    {
        ObjectTestFixtures::SilencedConsole quiet;
        LoadFirstScene();
    }
    GameObject* box = FindGameObject(kSampleCarveBoxName);
    ASSERT_NE(nullptr, box);
    const NavMeshObstacle* obstacle = static_cast<const NavMeshObstacle*>(box->FindComponentOfType(g_NavMeshObstacleClassRecord));
    ASSERT_NE(nullptr, obstacle);
    EXPECT_TRUE(obstacle->GetCarving());

    const Vector3f from(kSampleCarvePathStart[0], kSampleCarvePathStart[1], kSampleCarvePathStart[2]);
    const Vector3f to(kSampleCarvePathEnd[0], kSampleCarvePathEnd[1], kSampleCarvePathEnd[2]);
    const NavMeshQueryFilter filter;
    const auto cornerCount = [&]() {
        NavMeshPathData path;
        if (m_Runtime->CalculatePolygonPath(path, from, to, filter) == 0)
            return 0;
        Vector3f corners[16];
        return int(m_Runtime->CalculateStraightPath(corners, 16, path));
    };
    EXPECT_EQ(2, cornerCount()) << "straight across the baked ground";
    // The first frame's obstacle pass schedules the carving; the next frame's update applies it.
    Frame();
    EXPECT_EQ(2, cornerCount());
    Frame();
    EXPECT_GT(cornerCount(), 2) << "around the box";
}
} // namespace


namespace
{
// A scene's navigation settings as stored: the manager's fields (none) and the asset reference.
struct StoredNavMeshSettings
{
    StoredObjectReference navMeshData;

    static const char* GetTypeName() { return "NavMeshSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(navMeshData, "m_NavMeshData");
    }
};

constexpr int64_t kSharedDataID = 5;
constexpr int64_t kOwnDataID = 7;
const char* const kSharedDataName = "Shared ground";
const char* const kOwnDataName = "Own ground";

// Scenes 1 and 2 name the same asset D in the shared file; scene 3 its own asset; scene 0 none.
class NavigationSceneHandOverTest : public NavigationSceneTest
{
protected:
    void SetUp() override
    {
        NavigationSceneTest::SetUp();
        std::vector<std::pair<std::string, std::string>> files;
        const auto add = [&](const char* name) {
            files.emplace_back(name, m_Folder.File(name));
            return files.back().second;
        };
        {
            SerializedFileWriter shared;
            shared.SetTypeTreesEnabled(false);
            AddData(shared, kSharedDataID, kSharedDataName, 0);
            ASSERT_TRUE(shared.WriteToPath(add("sharedassets0.assets").c_str()));
        }
        for (int level = 0; level < 4; ++level)
        {
            const std::string file = "level" + std::to_string(level);
            SerializedFileWriter writer;
            writer.SetTypeTreesEnabled(false);
            StoredNavMeshSettings settings;
            if (level == 1 || level == 2)
                settings.navMeshData = StoredObjectReference{writer.AddExternal("sharedassets0.assets", GUID()), kSharedDataID};
            if (level == 3)
            {
                AddData(writer, kOwnDataID, kOwnDataName, 1);
                settings.navMeshData = StoredObjectReference{0, kOwnDataID};
            }
            writer.AddObject(10, g_NavMeshSettingsClassRecord.classID, settings);
            ASSERT_TRUE(writer.WriteToPath(add(file.c_str()).c_str()));
        }
        StartScenes({"Assets/Base.zanth", "Assets/A.zanth", "Assets/B.zanth", "Assets/C.zanth"}, files);
    }

    // Two tiles of 8 units in column tileX. The asset written goes at once: the unused-asset sweep
    // would take it anyway.
    static void AddData(SerializedFileWriter& writer, int64_t localID, const char* name, int32_t tileX)
    {
        NavMeshData* asset =
            static_cast<NavMeshData*>(Object::CreateByFactory(&g_NavMeshDataClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, asset);
        asset->SetName(name);
        asset->EditNavMeshParams() = NavigationTesting::GroundParams();
        for (int32_t tileY : {0, 1})
        {
            const std::vector<uint8_t> blob = NavigationTesting::TileBlob(NavigationTesting::GroundTile(tileX, tileY));
            NavMeshTileData tile;
            tile.m_MeshData.assign(blob.begin(), blob.end());
            asset->EditNavMeshTiles().push_back(tile);
        }
        writer.AddObject(localID, g_NavMeshDataClassRecord.classID, *asset);
        DestroyObjectNow(asset);
    }

    void Load(int32_t buildIndex, SceneLoadKind kind)
    {
        AsyncOperation* load = m_Scenes->LoadSceneByNameOrIndex("", buildIndex, kind, false);
        ASSERT_NE(nullptr, load);
        GetPreloadManager().WaitForAllOperations();
        EXPECT_TRUE(load->IsDone());
        load->Release();
    }

    RuntimeScene* SceneNamed(const char* name)
    {
        for (RuntimeScene* scene : m_Scenes->GetLoadedScenes())
        {
            if (scene->name == name)
                return scene;
        }
        return nullptr;
    }

    // The names of the live surfaces' assets, each followed by a space, or "none".
    std::string Surfaces() const
    {
        std::string described;
        for (int32_t i = 0; i < m_Runtime->GetSurfaceCount(); ++i)
        {
            const NavMeshData* data = static_cast<const NavMeshData*>(Object::FindByInstanceID(m_Runtime->GetSurfaceDataInstanceID(i)));
            described += std::string(data != nullptr ? data->GetName() : "(gone)") + " ";
        }
        return described.empty() ? "none" : described;
    }

    SerializeFileFixtures::ScratchFolder m_Folder;
};

TEST_F(NavigationSceneHandOverTest, ScenesSharingOneAssetLoadItOnceAndTheLastToGoUnloadsIt)
{
    ObjectTestFixtures::SilencedConsole quiet;
    LoadFirstScene();
    EXPECT_EQ("none", Surfaces());
    Load(1, kSceneLoadAdd);
    ASSERT_EQ(1, m_Runtime->GetSurfaceCount());
    const int32_t sharedID = m_Runtime->GetSurfaceDataInstanceID(0);
    const NavMeshSurfaceRecord* surface = m_Runtime->FindSurface(1);
    ASSERT_NE(nullptr, surface);
    const int32_t surfaceID = surface->id;
    Load(2, kSceneLoadAdd);
    EXPECT_EQ(std::string(kSharedDataName) + " ", Surfaces());
    EXPECT_EQ(2u, m_Runtime->GetRegistrationCount());
    ASSERT_NE(nullptr, m_Runtime->FindSurface(surfaceID));
    EXPECT_EQ(2u, m_Runtime->FindSurface(surfaceID)->tiles.size()) << "the second scene adds no tiles";

    RuntimeScene* first = SceneNamed("A");
    ASSERT_NE(nullptr, first);
    ASSERT_TRUE(m_Scenes->UnloadScene(*first));
    EXPECT_NE(nullptr, m_Runtime->FindSurface(surfaceID));
    EXPECT_EQ(1u, m_Runtime->GetRegistrationCount());

    // The sweep keeps what the live mesh holds, also once no object names it: here the remaining
    // scene's settings let go of their reference.
    RuntimeScene* second = SceneNamed("B");
    ASSERT_NE(nullptr, second);
    NavMeshSettings* settings = static_cast<NavMeshSettings*>(
        Object::FindByInstanceID(second->sceneManagers[kNavMeshSettingsSlot - kFirstSceneManagerSlot]));
    ASSERT_NE(nullptr, settings);
    settings->SetNavMeshDataInstanceID(0);
    UnloadUnusedAssets(false);
    EXPECT_NE(nullptr, Object::FindByInstanceID(sharedID));
    EXPECT_NE(nullptr, m_Runtime->FindSurface(surfaceID));

    ASSERT_TRUE(m_Scenes->UnloadScene(*second));
    EXPECT_EQ("none", Surfaces());
    EXPECT_EQ(0u, m_Runtime->GetRegistrationCount());
}

TEST_F(NavigationSceneHandOverTest, AReplacingLoadTakesTheSettingsItInstalled)
{
    ObjectTestFixtures::SilencedConsole quiet;
    LoadFirstScene();
    Load(1, kSceneLoadAdd);
    EXPECT_EQ(std::string(kSharedDataName) + " ", Surfaces());
    Load(3, kSceneLoadReplace);
    EXPECT_EQ(std::string(kOwnDataName) + " ", Surfaces());
    ASSERT_EQ(1u, m_Runtime->GetRegistrationCount());
    EXPECT_EQ(GetNavMeshSettingsOrNull()->GetNavMeshDataInstanceID(), m_Runtime->GetSurfaceDataInstanceID(0));
}
} // namespace
