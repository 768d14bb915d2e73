// The sample game's first scene as the player loads it: through the scene list, the persistent
// manager and the scene load, with the navigation module's classes and the scene settings' class
// initialisation. Its navigation data is in the mesh before its agent wakes, so the agent joins the
// crowd without a warning; sent natively across the sample ground, it arrives and faces its way.
// Classes the navigation tests do not register (cameras, renderers, scripts) are left out of the
// load with their own messages.
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Navigation/NavMesh/Crowd/CrowdSimulator.h"
#include "Runtime/Navigation/NavMesh/NavMeshPathData.h"
#include "Runtime/Navigation/NavigationMessages.h"
#include "Runtime/Navigation/Settings/NavMeshSettings.h"
#include "Runtime/Navigation/Testing/NavigationRuntimeTest.h"
#include "Runtime/SceneManager/PreloadData.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/SceneManager/Settings/ProjectSettings.h"
#include "Runtime/SceneManager/Testing/LoadedSceneTeardown.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Tools/NavMeshDataWriter/SampleNavigation.h"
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

const char* const kSampleFiles[] = {"level0", "sharedassets0.assets", "globalgamemanagers.assets", "sharedassets0.resource"};

class NavigationSampleSceneTest : public NavigationRuntimeTest
{
protected:
    void SetUp() override
    {
        NavigationRuntimeTest::SetUp();
        BindManagerSlotClasses();
        NavMeshSettings::InitializeClass();
        m_Build = static_cast<BuildSettings*>(
            Object::CreateByFactory(&g_BuildSettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        m_Build->scenes.push_back(InlineString("Assets/Scenes/Sample.zanth"));
        m_Build->RebuildSceneFileNames();
        SetGlobalManager(kBuildSettingsSlot, m_Build);
        for (const char* file : kSampleFiles)
            GetPersistentObjectManager()->SetPathRemap(file, std::string(ZANTH_SAMPLE_DATA_FOLDER) + "/" + file);
        m_Scenes = ZANTH_NEW(RuntimeSceneManager, kMemTest)();
        SetRuntimeSceneManager(m_Scenes);
        m_Scenes->CreateAndActivateScene();
    }

    void TearDown() override
    {
        for (RuntimeScene* scene : m_Scenes->GetLoadedScenes())
            NavMeshSettingsSceneUnloaded(scene->handle);
        DestroyLoadedScenes(*m_Scenes);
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
        for (const char* file : kSampleFiles)
        {
            manager->RemoveInstanceIDsOfPath(file);
            manager->SetPathRemap(file, "");
        }
        NavMeshSettings::CleanupClass();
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

