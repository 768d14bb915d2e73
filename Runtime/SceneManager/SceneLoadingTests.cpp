// Scenes loaded from writer-made data folders through the scene list and the preload manager.

#include "Runtime/SceneManager/RuntimeSceneManager.h"

#include "Runtime/AssetBundles/Manager/AssetBundleManager.h"
#include "Runtime/AssetBundles/Manager/Testing/AssetBundleTestFixtures.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/SceneManager/PreloadData.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/SceneManager/SceneLoadOperation.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/SceneManager/Testing/LoadedSceneTeardown.h"
#include "Runtime/SceneManager/Testing/SceneManagerTestFixtures.h"
#include "Runtime/Serialize/Persistent/Testing/PersistentManagerTestFixtures.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Tools/SerializedFileWriter/StoredGameObjectForms.h"
#include "Tools/Testing/AnswerWait.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace PersistentManagerTestFixtures;
using namespace SceneManagerTestFixtures;

namespace
{
// While it lives, every Transform records the "OnLevelWasLoaded" it receives with its argument.
class LevelWasLoadedScope
{
public:
    LevelWasLoadedScope()
    {
        Received().clear();
        MessageTable& table = GetMessageTable();
        table.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
        table.RegisterCallback(g_TransformClassRecord, kOnLevelWasLoaded, &Record, &g_IntClassRecord);
        table.ResolveHandlers();
    }
    ~LevelWasLoadedScope() { GetMessageTable().Cleanup(); }
    LevelWasLoadedScope(const LevelWasLoadedScope&) = delete;
    LevelWasLoadedScope& operator=(const LevelWasLoadedScope&) = delete;

    // (game object name, build index) per message.
    static std::vector<std::pair<std::string, int>>& Received()
    {
        static std::vector<std::pair<std::string, int>> received;
        return received;
    }

private:
    static void Record(Object* receiver, int, MessageData* data)
    {
        GameObject* gameObject = static_cast<Transform*>(receiver)->GetGameObject();
        Received().emplace_back(gameObject != nullptr ? gameObject->GetName() : "",
                                data != nullptr && data->type == &g_IntClassRecord ? data->GetInt() : -999);
    }
};

// Its reading on the loading thread asks the persistent manager to stop, as the quit path does.
enum : int32_t
{
    kStopRequestingNodeClassID = 90511,
};
ClassRecord g_StopRequestingNodeClassRecord = {};

class StopRequestingNode : public PersistNodeOf<Object>
{
public:
    using PersistNodeOf<Object>::PersistNodeOf;
    const ClassRecord* GetClassRecord() const override { return &g_StopRequestingNodeClassRecord; }
    void AfterLoadThreaded() override { GetPersistentObjectManager()->SetAbort(); }
};

void RegisterStopRequestingNodeClass(TypeRegistry& registry)
{
    RegisterClass(registry, ClassRegistration{&g_ObjectClassRecord, &ObjectFactory<StopRequestingNode>,
                                              "StopRequestingNode", "", kStopRequestingNodeClassID, 64,
                                              kClassRecordUnnumbered, 0, false, false, false, false, false,
                                              &g_StopRequestingNodeClassRecord, nullptr, nullptr, nullptr});
}
const bool g_StopRequestingNodeRegistered =
    ObjectTestFixtures::AddTestClassRegistration(&RegisterStopRequestingNodeClass);

int g_ReplacingLoadSweeps = 0;
void CountReplacingLoadSweep(bool)
{
    ++g_ReplacingLoadSweeps;
}

struct LevelSpec
{
    const char* file;
    const char* rootName;
    // Stored scene managers: a RenderSettings, and a second one to show the duplicate error.
    int renderSettingsCount;
};

class SceneLoadingTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterPersistTestClasses();
        if (GetTransformChangeDispatch() == nullptr)
            Transform::InitializeClass();
        if (GetActiveGameObjectLists() == nullptr)
            GameObject::InitializeClass();
    }

    void SetUp() override
    {
        BindManagerSlotClasses();
        m_Build = static_cast<BuildSettings*>(
            Object::CreateByFactory(&g_BuildSettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        m_Build->scenes.push_back(InlineString("Assets/Levels/Forest.zanth"));
        m_Build->scenes.push_back(InlineString("Assets/Menus/Title.zanth"));
        m_Build->scenes.push_back(InlineString("Assets/Extra/Cave.zanth"));
        m_Build->RebuildSceneFileNames();
        SetGlobalManager(kBuildSettingsSlot, m_Build);

        const LevelSpec levels[] = {{"level0", "Forest", 1}, {"level1", "Title", 2}, {"level2", "Cave", 0}};
        for (const LevelSpec& level : levels)
            WriteLevel(level);

        m_Scenes = ZANTH_NEW(RuntimeSceneManager, kMemTest)();
        SetRuntimeSceneManager(m_Scenes);
        m_Scenes->CreateAndActivateScene();
    }

    void TearDown() override
    {
        DestroyLoadedScenes(*m_Scenes);
        // A second stored RenderSettings belongs to no scene, so its scene's unload leaves it.
        dynamic_array<Object*> strays(kMemTempAlloc);
        CollectObjectsOfType(&g_RenderSettingsClassRecord, strays, false);
        for (Object* stray : strays)
            DestroyObjectNow(stray);
        SetRuntimeSceneManager(nullptr);
        ZANTH_DELETE(m_Scenes, kMemTest);
        for (int slot = 0; slot < kManagerSlotCount; ++slot)
            SetGlobalManager(slot, nullptr);
        DestroyObjectNow(m_Build);
        PersistentObjectManager* manager = GetPersistentObjectManager();
        manager->CloseAllFiles();
        for (const std::string& path : m_Paths)
        {
            manager->RemoveInstanceIDsOfPath(path);
            manager->SetPathRemap(path, "");
        }
        manager->RemoveInstanceIDsOfPath("sharedassets0.assets");
    }

    // A root game object with a child, each with a transform, and the asked scene managers.
    void WriteLevel(const LevelSpec& level)
    {
        const std::string path = m_Folder.File(level.file);
        SerializedFileWriter writer;
        writer.SetTypeTreesEnabled(false);
        const std::string childName = std::string(level.rootName) + "Child";
        AddPersistStoredGameObject(writer, 1, level.rootName, {3}, 0, true);
        AddPersistStoredGameObject(writer, 2, childName.c_str(), {4}, 0, true);
        StoredTransform root;
        root.gameObject.pathID = 1;
        root.children.push_back(StoredObjectReference{0, 4});
        writer.AddObject(3, g_TransformClassRecord.classID, root);
        StoredTransform child;
        child.gameObject.pathID = 2;
        child.father.pathID = 3;
        writer.AddObject(4, g_TransformClassRecord.classID, child);
        StoredEmptyManager manager;
        for (int i = 0; i < level.renderSettingsCount; ++i)
            writer.AddObject(10 + i, g_RenderSettingsClassRecord.classID, manager);
        ASSERT_TRUE(writer.WriteToPath(path.c_str()));
        // The data folder's files are found by their own names.
        GetPersistentObjectManager()->SetPathRemap(level.file, path);
        m_Paths.push_back(level.file);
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

    // The names of the scene's root game objects, in list order.
    static std::vector<std::string> RootNames(RuntimeScene& scene)
    {
        std::vector<std::string> names;
        for (size_t i = 0; i < scene.GetRootCount(); ++i)
        {
            GameObject* gameObject = scene.GetRoot(i)->GetGameObject();
            names.emplace_back(gameObject != nullptr ? gameObject->GetName() : "");
        }
        return names;
    }

    // Frames of UpdateLoading until the condition holds.
    static bool PumpUntil(const std::function<bool()>& condition)
    {
        testwait::Until([&] {
            if (condition())
                return true;
            GetPreloadManager().UpdateLoading();
            return false;
        });
        return condition();
    }

    AsyncOperation* LoadByIndex(int32_t index, SceneLoadKind kind)
    {
        return m_Scenes->LoadSceneByNameOrIndex("", index, kind, false);
    }

    void LoadFirstScene()
    {
        SceneFiles files;
        ASSERT_TRUE(m_Scenes->ResolveSceneFiles(nullptr, 0, files));
        m_Scenes->GetDontDestroyOnLoadObjects().clear();
        m_Scenes->LoadFirstSceneSync(files, kSceneLoadFirstScene);
    }

    SerializeFileFixtures::ScratchFolder m_Folder;
    std::vector<std::string> m_Paths;
    BuildSettings* m_Build = nullptr;
    RuntimeSceneManager* m_Scenes = nullptr;
    ObjectTestFixtures::SilencedConsole m_Quiet;
};

TEST_F(SceneLoadingTest, TheFirstSceneLoadsSynchronouslyActiveWithItsManagersAndNoLevelWasLoaded)
{
    LevelWasLoadedScope messages;
    RuntimeScene* startup = m_Scenes->GetActiveScene();
    ASSERT_NE(nullptr, startup);
    const int32_t startupHandle = startup->handle;
    LoadFirstScene();

    ASSERT_EQ(1u, m_Scenes->GetLoadedScenes().size());
    RuntimeScene* scene = m_Scenes->GetLoadedScenes()[0];
    EXPECT_EQ(scene, m_Scenes->GetActiveScene());
    EXPECT_NE(startupHandle, scene->handle);
    EXPECT_EQ(kSceneLoaded, scene->loadState);
    EXPECT_STREQ("Assets/Levels/Forest.zanth", scene->path.c_str());
    EXPECT_STREQ("Forest", scene->name.c_str());
    EXPECT_STREQ("sharedassets0.assets", scene->sharedAssetsPath.c_str());
    EXPECT_EQ(0, scene->buildIndex);
    EXPECT_TRUE(m_Scenes->GetLoadingScenes().empty());
    EXPECT_FALSE(GetPreloadManager().IsLoadingAnything());

    // Only the root is in the scene's list; the child came with it.
    ASSERT_EQ(1u, scene->GetRootCount());
    GameObject* root = FindGameObject("Forest");
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(root->GetTransformComponent(), scene->GetRoot(0));
    EXPECT_NE(nullptr, FindGameObject("ForestChild"));

    // The stored RenderSettings fills slot 25; the LightmapSettings of slot 26 is made.
    Object* render = GetGlobalManagerIfLoaded(kRenderSettingsSlot);
    Object* lightmap = GetGlobalManagerIfLoaded(kLightmapSettingsSlot);
    ASSERT_NE(nullptr, render);
    ASSERT_NE(nullptr, lightmap);
    EXPECT_EQ(render->GetInstanceID(), scene->sceneManagers[kRenderSettingsSlot - kFirstSceneManagerSlot]);
    EXPECT_EQ(lightmap->GetInstanceID(), scene->sceneManagers[kLightmapSettingsSlot - kFirstSceneManagerSlot]);
    EXPECT_STREQ("LightmapSettings", lightmap->GetName());
    EXPECT_EQ(render, m_Scenes->GetSceneManagerObject(*scene, kRenderSettingsSlot));
    // Slots 24 and 27 have no class in this program.
    EXPECT_EQ(0, scene->sceneManagers[0]);
    EXPECT_EQ(0, scene->sceneManagers[3]);

    EXPECT_TRUE(LevelWasLoadedScope::Received().empty());
}

TEST_F(SceneLoadingTest, AReplacingLoadHoldsAtNineTenthsKeepsDontDestroyOnLoadAndTellsEveryObject)
{
    LoadFirstScene();
    RuntimeScene* forest = m_Scenes->GetActiveScene();
    ASSERT_NE(nullptr, forest);
    GameObject* keeper = CreateGameObjectWithComponents("Keeper", "Transform", nullptr);
    GameObject* keeperChild = CreateGameObjectWithComponents("KeeperChild", "Transform", nullptr);
    ASSERT_TRUE(keeper != nullptr && keeperChild != nullptr);
    static_cast<Transform*>(keeperChild->GetTransformComponent())
        ->SetParent(static_cast<Transform*>(keeper->GetTransformComponent()), KeepWorldPose);
    const int32_t keeperID = keeper->GetInstanceID();
    const int32_t keeperChildID = keeperChild->GetInstanceID();
    const int32_t forestRootID = FindGameObject("Forest")->GetInstanceID();
    // A component stands for its game object.
    EXPECT_TRUE(m_Scenes->DontDestroyOnLoad(*keeper->GetTransformComponent()));
    EXPECT_EQ((std::vector<int32_t>{keeperID}),
              std::vector<int32_t>(m_Scenes->GetDontDestroyOnLoadObjects().begin(),
                                   m_Scenes->GetDontDestroyOnLoadObjects().end()));

    LevelWasLoadedScope messages;
    LogCapture log;
    g_ReplacingLoadSweeps = 0;
    SetUnloadUnusedAssetsFunction(&CountReplacingLoadSweep);
    AsyncOperation* load = m_Scenes->LoadSceneByNameOrIndex("title", -1, kSceneLoadReplace, false);
    ASSERT_NE(nullptr, load);
    load->SetAllowSceneActivation(false);
    ASSERT_TRUE(PumpUntil([&] { return load->GetState() == AsyncOperation::kStateExecuted; }));
    for (int frame = 0; frame < 20; ++frame)
    {
        GetPreloadManager().UpdateLoading();
        ThreadSleep(0.0005);
    }
    EXPECT_FLOAT_EQ(0.9f, load->GetProgress());
    EXPECT_FALSE(load->IsDone());
    EXPECT_EQ(forest, m_Scenes->GetActiveScene());
    EXPECT_NE(nullptr, GetInstanceIDMap()->Find(forestRootID));

    load->SetAllowSceneActivation(true);
    ASSERT_TRUE(PumpUntil([&] { return load->IsDone(); }));
    EXPECT_FLOAT_EQ(1.0f, load->GetProgress());
    // Two stored RenderSettings: the second is reported and passed over.
    EXPECT_EQ(1, log.Count("Multiple managers are loaded of type: RenderSettings"));

    RuntimeScene* title = m_Scenes->GetActiveScene();
    ASSERT_NE(nullptr, title);
    EXPECT_STREQ("Title", title->name.c_str());
    EXPECT_EQ(1, title->buildIndex);
    ASSERT_EQ(1u, m_Scenes->GetLoadedScenes().size());
    EXPECT_EQ(nullptr, m_Scenes->GetSceneByName("Forest"));
    EXPECT_EQ(nullptr, GetInstanceIDMap()->Find(forestRootID));
    EXPECT_EQ(keeper, GetInstanceIDMap()->Find(keeperID));
    EXPECT_EQ(keeperChild, GetInstanceIDMap()->Find(keeperChildID));
    // The bits set for the sweep are cleared again.
    EXPECT_FALSE(keeper->IsKeptOnSceneReplace());
    EXPECT_FALSE(keeperChild->IsKeptOnSceneReplace());

    std::vector<std::pair<std::string, int>> received = LevelWasLoadedScope::Received();
    std::sort(received.begin(), received.end());
    const std::vector<std::pair<std::string, int>> expected = {
        {"Keeper", 1}, {"KeeperChild", 1}, {"Title", 1}, {"TitleChild", 1}};
    EXPECT_EQ(expected, received);
    // The unused-asset unload queued behind the replacing load runs after it.
    GetPreloadManager().WaitForAllOperations();
    EXPECT_EQ(1, g_ReplacingLoadSweeps);
    SetUnloadUnusedAssetsFunction(nullptr);
    load->Release();
}

TEST_F(SceneLoadingTest, ASynchronousLoadForcesAHeldSceneToCompleteFirstInTheSameFrame)
{
    LoadFirstScene();
    AsyncOperation* held = m_Scenes->LoadSceneByNameOrIndex("", 1, kSceneLoadAdd, false);
    ASSERT_NE(nullptr, held);
    held->SetAllowSceneActivation(false);
    ASSERT_TRUE(PumpUntil([&] { return held->GetState() == AsyncOperation::kStateExecuted; }));
    GetPreloadManager().UpdateLoading();
    EXPECT_FALSE(held->IsDone());

    AsyncOperation* now = m_Scenes->LoadSceneByNameOrIndex("", 2, kSceneLoadAdd, true);
    ASSERT_NE(nullptr, now);
    GetPreloadManager().UpdateLoading();
    EXPECT_TRUE(held->IsDone());
    EXPECT_TRUE(now->IsDone());
    ASSERT_EQ(3u, m_Scenes->GetLoadedScenes().size());
    EXPECT_STREQ("Title", m_Scenes->GetLoadedScenes()[1]->name.c_str());
    EXPECT_EQ(kSceneLoaded, m_Scenes->GetLoadedScenes()[1]->loadState);
    EXPECT_EQ(kSceneLoaded, m_Scenes->GetLoadedScenes()[2]->loadState);
    EXPECT_STREQ("Forest", m_Scenes->GetActiveScene()->name.c_str());
    // The held scene completed while the forcing one was already created: its root is its own.
    RuntimeScene& title = *m_Scenes->GetLoadedScenes()[1];
    RuntimeScene& cave = *m_Scenes->GetLoadedScenes()[2];
    EXPECT_EQ(std::vector<std::string>{"Title"}, RootNames(title));
    EXPECT_EQ(std::vector<std::string>{"Cave"}, RootNames(cave));
    EXPECT_TRUE(m_Scenes->UnloadScene(cave));
    EXPECT_EQ(std::vector<std::string>{"Title"}, RootNames(title));
    EXPECT_NE(nullptr, FindGameObject("TitleChild"));
    EXPECT_EQ(nullptr, FindGameObject("Cave"));
    held->Release();
    now->Release();
}

namespace
{
// Made by code in the sceneLoaded callback of the first completion, while another load waits.
bool g_MadeDuringCompletion = false;
void MakeAGameObjectOnce(int, LoadedObjectQueue*, int)
{
    if (g_MadeDuringCompletion)
        return;
    g_MadeDuringCompletion = true;
    CreateGameObjectWithComponents("MadeDuringLoad", "Transform", nullptr);
}
} // namespace

TEST_F(SceneLoadingTest, TwoAdditiveLoadsBegunInOneFrameEachKeepTheirOwnRoot)
{
    LoadFirstScene();
    g_MadeDuringCompletion = false;
    GetEngineCallbackLists().sceneLoaded.Register(&MakeAGameObjectOnce);
    AsyncOperation* first = LoadByIndex(1, kSceneLoadAdd);
    AsyncOperation* second = LoadByIndex(2, kSceneLoadAdd);
    ASSERT_TRUE(first != nullptr && second != nullptr);
    const bool done = PumpUntil([&] { return first->IsDone() && second->IsDone(); });
    GetEngineCallbackLists().sceneLoaded.Unregister(&MakeAGameObjectOnce);
    ASSERT_TRUE(done);
    first->Release();
    second->Release();
    ASSERT_EQ(3u, m_Scenes->GetLoadedScenes().size());
    RuntimeScene& forest = *m_Scenes->GetLoadedScenes()[0];
    RuntimeScene& title = *m_Scenes->GetLoadedScenes()[1];
    RuntimeScene& cave = *m_Scenes->GetLoadedScenes()[2];
    ASSERT_STREQ("Title", title.name.c_str());
    ASSERT_STREQ("Cave", cave.name.c_str());
    EXPECT_EQ(std::vector<std::string>{"Forest"}, RootNames(forest));
    EXPECT_EQ(std::vector<std::string>{"Title"}, RootNames(title));
    // What code made during the first completion keeps the general rule: the scene created last,
    // which took it before its own root.
    EXPECT_EQ((std::vector<std::string>{"MadeDuringLoad", "Cave"}), RootNames(cave));
    EXPECT_EQ(&forest, m_Scenes->GetActiveScene());

    // Unloading the second leaves the first's objects, and the other way round. The cave's two
    // roots go with their transforms: at least four objects destroyed, each one counted.
    const uint64_t destroyedBefore = GetDestroyedObjectCount();
    EXPECT_TRUE(m_Scenes->UnloadScene(cave));
    EXPECT_LE(destroyedBefore + 4, GetDestroyedObjectCount());
    EXPECT_EQ(nullptr, FindGameObject("Cave"));
    EXPECT_NE(nullptr, FindGameObject("Title"));
    EXPECT_NE(nullptr, FindGameObject("TitleChild"));
    EXPECT_TRUE(m_Scenes->UnloadScene(title));
    EXPECT_EQ(nullptr, FindGameObject("Title"));
    EXPECT_NE(nullptr, FindGameObject("Forest"));
}

TEST_F(SceneLoadingTest, AnAdditiveLoadLeavesTheActiveSceneAndUnloadingTheActiveSceneActivatesTheNext)
{
    LoadFirstScene();
    RuntimeScene* forest = m_Scenes->GetActiveScene();
    Object* forestRender = GetGlobalManagerIfLoaded(kRenderSettingsSlot);
    AsyncOperation* load = LoadByIndex(2, kSceneLoadAdd);
    ASSERT_NE(nullptr, load);
    GetPreloadManager().WaitForAllOperations();
    EXPECT_TRUE(load->IsDone());
    load->Release();
    ASSERT_EQ(2u, m_Scenes->GetLoadedScenes().size());
    RuntimeScene* cave = m_Scenes->GetLoadedScenes()[1];
    EXPECT_STREQ("Cave", cave->name.c_str());
    EXPECT_EQ(kSceneLoaded, cave->loadState);
    EXPECT_EQ(forest, m_Scenes->GetActiveScene());
    EXPECT_EQ(forestRender, GetGlobalManagerIfLoaded(kRenderSettingsSlot));
    const int32_t caveRender = cave->sceneManagers[kRenderSettingsSlot - kFirstSceneManagerSlot];
    EXPECT_NE(0, caveRender);
    EXPECT_NE(forestRender->GetInstanceID(), caveRender);
    const int32_t forestRootID = FindGameObject("Forest")->GetInstanceID();

    EXPECT_TRUE(m_Scenes->UnloadScene(*forest));
    EXPECT_EQ(cave, m_Scenes->GetActiveScene());
    EXPECT_EQ(caveRender, GetGlobalManagerIfLoaded(kRenderSettingsSlot)->GetInstanceID());
    EXPECT_EQ(nullptr, GetInstanceIDMap()->Find(forestRootID));
    ASSERT_EQ(1u, m_Scenes->GetLoadedScenes().size());

    LogCapture log;
    EXPECT_FALSE(m_Scenes->UnloadScene(*cave));
    EXPECT_EQ(1, log.Count("Unloading the last loaded scene Assets/Extra/Cave.zanth(build index: 2), is not "
                           "supported. Please use SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch "
                           "to another scene."));
    EXPECT_EQ(cave, m_Scenes->GetActiveScene());
}

TEST_F(SceneLoadingTest, UnresolvedLoadsLogTheirErrorsVerbatimAndMakeNoScene)
{
    struct Case
    {
        const char* name;
        int32_t buildIndex;
        const char* message;
    };
    const Case cases[] = {
        {"Swamp", -1,
         "Scene 'Swamp' couldn't be loaded because it has not been added to the build settings or the AssetBundle "
         "has not been loaded.\nTo add a scene to the build settings use the menu File->Build Settings..."},
        {"", -1, "Cannot load scene: Invalid scene name (empty string) and invalid build index -1"},
        {"", -7, "Cannot load scene: Invalid scene name (empty string) and invalid build index -7"},
        {"", 3,
         "Scene with build index: 3 couldn't be loaded because it has not been added to the build settings.\nTo add "
         "a scene to the build settings use the menu File->Build Settings..."},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_EQ(nullptr, m_Scenes->LoadSceneByNameOrIndex(c.name, c.buildIndex, kSceneLoadReplace, false));
        EXPECT_EQ(1, log.Count(c.message)) << c.message;
        EXPECT_EQ(1u, m_Scenes->GetLoadedScenes().size());
        EXPECT_FALSE(GetPreloadManager().IsLoadingAnything());
    }
}

TEST_F(SceneLoadingTest, ALoadedBundlesSceneComesBeforeTheBuildSettingsOnlyWhileItsFileIsOpen)
{
    // A scene bundle read from an archive whose first node is CAB-woods.
    AssetBundle* bundle = AssetBundleTestFixtures::NewAssetBundle();
    bundle->SetName("woods");
    bundle->m_IsStreamedSceneAssetBundle = true;
    for (const char* path : {"Assets/Bundled/Forest.zanth", "Assets/Bundled/Swamp.zanth"})
        bundle->m_Container.insert(AssetBundle::AssetMap::value_type(LabelledString(path), AssetInfo()));
    bundle->RebuildIndices();
    bundle->m_ArchiveReader =
        AssetBundleTestFixtures::OpenArchiveForTest(m_Folder.File("woods.bundle"), {{"CAB-woods", "scene", 4}});
    ASSERT_NE(nullptr, bundle->m_ArchiveReader);
    CreateAssetBundleManager();
    GetAssetBundleManager().AddAssetBundle(*bundle);
    const std::string forestFile = "archive:/CAB-woods/BuildPlayer-Forest";

    struct Resolved
    {
        const char* name;
        int32_t buildIndex;
        bool found;
        const char* path;
        const char* levelFile;
        const char* sharedAssetsPath;
        int32_t resolvedIndex;
    };
    const auto expectResolved = [this](std::initializer_list<Resolved> cases) {
        for (const Resolved& c : cases)
        {
            SceneFiles files;
            EXPECT_EQ(c.found, m_Scenes->ResolveSceneFiles(c.name, c.buildIndex, files)) << c.name;
            if (!c.found)
                continue;
            EXPECT_STREQ(c.path, files.path.c_str()) << c.name;
            EXPECT_STREQ(c.levelFile, files.levelFile.c_str()) << c.name;
            EXPECT_STREQ(c.sharedAssetsPath, files.sharedAssetsPath.c_str()) << c.name;
            EXPECT_EQ(c.resolvedIndex, files.buildIndex) << c.name;
        }
    };
    const Resolved fromBuildSettings[] = {
        {"Forest", -1, true, "Assets/Levels/Forest.zanth", "level0", "sharedassets0.assets", 0},
        {"Swamp", -1, false, "", "", "", -1},
    };

    const auto expectMiss = [this]() {
        LogCapture log;
        EXPECT_EQ(nullptr, m_Scenes->LoadSceneByNameOrIndex("Swamp", -1, kSceneLoadAdd, false));
        EXPECT_EQ(1, log.Count("Scene 'Swamp' couldn't be loaded because it has not been added to the build settings "
                               "or the AssetBundle has not been loaded.\nTo add a scene to the build settings use the "
                               "menu File->Build Settings..."));
        EXPECT_EQ(1u, m_Scenes->GetLoadedScenes().size());
    };

    // Listed by the bundle but its scene file is not open: the build settings answer.
    expectResolved({fromBuildSettings[0], fromBuildSettings[1]});
    EXPECT_FALSE(RuntimeSceneManager::CanLoadSceneFromBundle("Forest"));
    expectMiss();

    PersistentObjectManager* persistent = GetPersistentObjectManager();
    ASSERT_TRUE(persistent->LoadStream(forestFile, m_Folder.File("level0"), 256, 0, -1));
    expectResolved({
        {"Forest", -1, true, "Assets/Bundled/Forest.zanth", "archive:/CAB-woods/BuildPlayer-Forest",
         "archive:/CAB-woods/BuildPlayer-Forest.sharedAssets", -1},
        {"Bundled/Forest", -1, true, "Assets/Bundled/Forest.zanth", "archive:/CAB-woods/BuildPlayer-Forest",
         "archive:/CAB-woods/BuildPlayer-Forest.sharedAssets", -1},
        // An index asks only the build settings.
        {"Forest", 0, true, "Assets/Levels/Forest.zanth", "level0", "sharedassets0.assets", 0},
        fromBuildSettings[1],
    });
    const struct
    {
        const char* name;
        bool loadable;
    } loadable[] = {{"Forest", true}, {"Bundled/Forest", true}, {"Swamp", false}, {"Title", false}, {"", false}};
    for (const auto& c : loadable)
        EXPECT_EQ(c.loadable, RuntimeSceneManager::CanLoadSceneFromBundle(c.name)) << c.name;

    GetAssetBundleManager().RemoveAssetBundle(bundle);
    expectResolved({fromBuildSettings[0], fromBuildSettings[1]});
    EXPECT_FALSE(RuntimeSceneManager::CanLoadSceneFromBundle("Forest"));
    // A scene the build settings lack stays a miss, bundle or not.
    expectMiss();

    persistent->UnloadStream(forestFile, true);
    DestroyAssetBundleManager();
    bundle->m_ArchiveReader->Release();
    DestroyObjectNow(bundle);
}

// The shared-assets PreloadData of a scene whose assets come from asset bundles.
struct StoredPreloadDataWithBundles
{
    InlineString m_Name{kMemTest};
    dynamic_array<StoredObjectReference> m_Assets{kMemTest};
    dynamic_array<InlineString> m_Dependencies{kMemTest};
    static const char* GetTypeName() { return "PreloadData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name", kMetaFlagHidden);
        transfer.Transfer(m_Assets, "m_Assets");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
    }
};

TEST_F(SceneLoadingTest, ThePreloadListGrowsByTheSlicesOfAssetsOfTheBundlesTheSharedFileDependsOn)
{
    // A bundle file with the asset 3, whose preload slice also holds 4, which nothing else names.
    const std::string bundleFile = m_Folder.File("deps.assets");
    SerializedFileTestSupport::TestItem item(kMemTest, kCreateUnregistered);
    SerializedFileWriter bundleWriter;
    bundleWriter.AddObject(3, SerializedFileTestSupport::kTestItemClassID, item);
    bundleWriter.AddObject(4, SerializedFileTestSupport::kTestItemClassID, item);
    ASSERT_TRUE(bundleWriter.WriteToPath(bundleFile.c_str()));
    m_Paths.push_back(bundleFile);
    PersistentObjectManager* persistent = GetPersistentObjectManager();
    const int32_t asset = persistent->InstanceIDFromPathAndFileID(bundleFile, 3);
    const int32_t sliceOnly = persistent->InstanceIDFromPathAndFileID(bundleFile, 4);

    AssetBundle* bundle = AssetBundleTestFixtures::NewAssetBundle();
    bundle->m_AssetBundleName.Set("deps");
    AssetBundleTestFixtures::FillBundle(*bundle, {{"assets/a.asset", asset, 0, 2}}, {asset, sliceOnly});
    CreateAssetBundleManager();
    GetAssetBundleManager().AddAssetBundle(*bundle);

    // Cave's shared-assets file preloads the bundle's asset and depends on the bundle.
    const std::string shared = m_Folder.File("sharedassets2.assets");
    SerializedFileWriter sharedWriter;
    StoredPreloadDataWithBundles preload;
    preload.m_Assets.push_back(StoredObjectReference{sharedWriter.AddExternal(bundleFile.c_str(), GUID()), 3});
    preload.m_Dependencies.push_back(InlineString("deps", kMemTest));
    sharedWriter.AddObject(1, g_PreloadDataClassRecord.classID, preload);
    ASSERT_TRUE(sharedWriter.WriteToPath(shared.c_str()));
    persistent->SetPathRemap("sharedassets2.assets", shared);
    m_Paths.push_back("sharedassets2.assets");

    LoadFirstScene();
    // The loading thread reads the PreloadData itself.
    const int32_t preloadID = persistent->InstanceIDFromPathAndFileID("sharedassets2.assets", 1);
    ASSERT_EQ(nullptr, GetInstanceIDMap()->Find(preloadID));
    ASSERT_EQ(nullptr, GetInstanceIDMap()->Find(asset));
    AsyncOperation* operation = LoadByIndex(2, kSceneLoadAdd);
    ASSERT_NE(nullptr, operation);
    EXPECT_TRUE(PumpUntil([&] { return operation->IsDone(); }));
    operation->Release();
    EXPECT_NE(nullptr, GetInstanceIDMap()->Find(asset));
    EXPECT_NE(nullptr, GetInstanceIDMap()->Find(sliceOnly));

    GetAssetBundleManager().RemoveAssetBundle(bundle);
    DestroyAssetBundleManager();
    DestroyObjectNow(bundle);
    // Forgotten first: destroying it as stored would keep later tests from reading the shared file's
    // PreloadData under the same name.
    persistent->MakeObjectUnpersistent(preloadID, false);
    for (int32_t id : {asset, sliceOnly, preloadID})
        if (Object* object = GetInstanceIDMap()->Find(id))
            DestroyObjectNow(object);
}

namespace
{
// Stand-ins for what a level file's objects read as they wake: a node whose after-load looks its
// stored reference up, as a movie texture does its clip, under the texture's, the material's, the
// sprite's or a component's class; and the objects they name, under the audio clip's id (83, which
// no library below registers) and under the shader's, the substance archive's, the mesh's and the
// texture's classes. Each records, as it wakes, what it found.
enum : int32_t
{
    kWakingTextureClassID = 90521,
    kWakingMaterialClassID = 90522,
    kWakingComponentClassID = 90523,
    kWakingSpriteClassID = 90526,
    kNamedClipClassID = 83,
    kNamedShaderClassID = 90524,
    kNamedArchiveClassID = 90525,
    kNamedMeshClassID = 90527,
    kNamedTextureClassID = 90528,
};
ClassRecord g_WakingTextureClassRecord = {};
ClassRecord g_WakingMaterialClassRecord = {};
ClassRecord g_WakingComponentClassRecord = {};
ClassRecord g_WakingSpriteClassRecord = {};
ClassRecord g_NamedClipClassRecord = {};
ClassRecord g_NamedShaderClassRecord = {};
ClassRecord g_NamedArchiveClassRecord = {};
ClassRecord g_NamedMeshClassRecord = {};
ClassRecord g_NamedTextureClassRecord = {};

// What a waking node found for its reference: its value, then whether the named object was in
// memory and whether it had woken already.
struct ReferenceAtWaking
{
    int32_t value;
    bool found;
    bool woken;
};
std::vector<ReferenceAtWaking> g_ReferencesAtWaking;

template<class Base, ClassRecord* kRecord>
class WakingNode : public PersistNodeOf<Base>
{
public:
    using PersistNodeOf<Base>::PersistNodeOf;
    const ClassRecord* GetClassRecord() const override { return kRecord; }
    void AfterLoad(int32_t mode) override
    {
        Object* named = this->m_OtherID != 0 ? Object::FindByInstanceID(this->m_OtherID) : nullptr;
        bool woken = false;
        if (named != nullptr)
        {
            // Every named object is a node, which records its own waking under its class name and
            // value (RecordPersistEvent).
            const std::string waking = std::string(named->GetClassName()) + " " +
                                       std::to_string(static_cast<PersistNodeOf<Object>*>(named)->m_Value);
            woken = std::find(g_PersistEvents.begin(), g_PersistEvents.end(), waking) != g_PersistEvents.end();
        }
        g_ReferencesAtWaking.push_back({this->m_Value, named != nullptr, woken});
        PersistNodeOf<Base>::AfterLoad(mode);
    }
};
template<ClassRecord* kRecord>
class NamedNode : public PersistNodeOf<Object>
{
public:
    using PersistNodeOf<Object>::PersistNodeOf;
    const ClassRecord* GetClassRecord() const override { return kRecord; }
};

void RegisterWakingNodeClasses(TypeRegistry& registry)
{
    const struct
    {
        const ClassRecord* base;
        ClassRecord::Factory factory;
        const char* name;
        int32_t classID;
        ClassRecord* record;
    } rows[] = {
        {&g_TextureClassRecord, &ObjectFactory<WakingNode<Object, &g_WakingTextureClassRecord>>, "WakingTexture", kWakingTextureClassID,
         &g_WakingTextureClassRecord},
        {&g_MaterialClassRecord, &ObjectFactory<WakingNode<Object, &g_WakingMaterialClassRecord>>, "WakingMaterial", kWakingMaterialClassID,
         &g_WakingMaterialClassRecord},
        {&g_ComponentClassRecord, &ObjectFactory<WakingNode<Component, &g_WakingComponentClassRecord>>, "WakingComponent", kWakingComponentClassID,
         &g_WakingComponentClassRecord},
        {&g_SpriteClassRecord, &ObjectFactory<WakingNode<Object, &g_WakingSpriteClassRecord>>, "WakingSprite", kWakingSpriteClassID,
         &g_WakingSpriteClassRecord},
        {&g_NamedObjectClassRecord, &ObjectFactory<NamedNode<&g_NamedClipClassRecord>>, "AudioClip", kNamedClipClassID,
         &g_NamedClipClassRecord},
        {&g_ShaderClassRecord, &ObjectFactory<NamedNode<&g_NamedShaderClassRecord>>, "NamedShader", kNamedShaderClassID,
         &g_NamedShaderClassRecord},
        {&g_SubstanceArchiveClassRecord, &ObjectFactory<NamedNode<&g_NamedArchiveClassRecord>>, "NamedArchive",
         kNamedArchiveClassID, &g_NamedArchiveClassRecord},
        {&g_MeshClassRecord, &ObjectFactory<NamedNode<&g_NamedMeshClassRecord>>, "NamedMesh", kNamedMeshClassID,
         &g_NamedMeshClassRecord},
        {&g_TextureClassRecord, &ObjectFactory<NamedNode<&g_NamedTextureClassRecord>>, "NamedTexture",
         kNamedTextureClassID, &g_NamedTextureClassRecord},
    };
    for (const auto& row : rows)
        RegisterClass(registry, ClassRegistration{row.base, row.factory, row.name, "", row.classID, 64,
                                                  kClassRecordUnnumbered, 0, false, false, false, false, false,
                                                  row.record, nullptr, nullptr, nullptr});
}
const bool g_WakingNodesRegistered = ObjectTestFixtures::AddTestClassRegistration(&RegisterWakingNodeClasses);
} // namespace

// A level file's assets wake one by one while its scene objects wait to be registered with the
// scene, so what an asset reads as it wakes must come with the assets: a texture's audio clip (a
// movie's sound), stored after it or before it, a material's shader, a procedural material's
// package and a sprite's texture are in memory and woken when their asset wakes. So are a clip and
// a mesh named by a component (an audio source's, a mesh filter's), which wakes with the scene
// after every asset. An object of no asset class stays with the scene objects: the texture that
// names one finds nothing while it wakes.
TEST_F(SceneLoadingTest, WhatALevelsAssetsReadAsTheyWakeComesWithTheAssets)
{
    struct Row
    {
        const char* what;
        int32_t referrerClassID;
        int32_t namedClassID;
        // The named object's local id lies before or after the referrer's (10 + 2 row).
        int64_t namedOffset;
        bool found;
    };
    const Row rows[] = {
        {"a texture's clip stored after it", kWakingTextureClassID, kNamedClipClassID, 1, true},
        {"a texture's clip stored before it", kWakingTextureClassID, kNamedClipClassID, -1, true},
        {"a material's shader", kWakingMaterialClassID, kNamedShaderClassID, 1, true},
        {"a material's package", kWakingMaterialClassID, kNamedArchiveClassID, 1, true},
        {"a sprite's texture", kWakingSpriteClassID, kNamedTextureClassID, 1, true},
        {"a component's clip", kWakingComponentClassID, kNamedClipClassID, 1, true},
        {"a component's mesh", kWakingComponentClassID, kNamedMeshClassID, 1, true},
        {"a texture's scene object", kWakingTextureClassID, kNodeClassID, 1, false},
    };
    const std::string path = m_Folder.File("level2");
    SerializedFileWriter writer;
    writer.SetTypeTreesEnabled(false);
    AddPersistStoredGameObject(writer, 1, "Cave", {3}, 0, true);
    StoredTransform root;
    root.gameObject.pathID = 1;
    writer.AddObject(3, g_TransformClassRecord.classID, root);
    const int32_t kFirstValue = 700;
    for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i)
    {
        const int64_t referrerID = 20 + 4 * static_cast<int64_t>(i);
        PersistNodeStored referrer;
        referrer.value = kFirstValue + static_cast<int32_t>(i);
        referrer.other.pathID = referrerID + rows[i].namedOffset;
        PersistNodeStored named;
        named.value = 800 + static_cast<int32_t>(i);
        writer.AddObject(referrerID, rows[i].referrerClassID, referrer);
        writer.AddObject(referrerID + rows[i].namedOffset, rows[i].namedClassID, named);
    }
    ASSERT_TRUE(writer.WriteToPath(path.c_str()));

    LoadFirstScene();
    g_PersistEvents.clear();
    g_ReferencesAtWaking.clear();
    AsyncOperation* operation = LoadByIndex(2, kSceneLoadAdd);
    ASSERT_NE(nullptr, operation);
    EXPECT_TRUE(PumpUntil([&] { return operation->IsDone(); }));
    operation->Release();

    ASSERT_EQ(sizeof(rows) / sizeof(rows[0]), g_ReferencesAtWaking.size());
    for (const ReferenceAtWaking& seen : g_ReferencesAtWaking)
    {
        const Row& row = rows[seen.value - kFirstValue];
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.found, seen.found);
        EXPECT_EQ(row.found, seen.woken);
    }

    // The assets outlive their scene's unload, and so do the components, which no game object holds:
    // they go with the test.
    for (const ClassRecord* record :
         {&g_WakingTextureClassRecord, &g_WakingMaterialClassRecord, &g_WakingSpriteClassRecord,
          &g_WakingComponentClassRecord, &g_NamedClipClassRecord,
          &g_NamedShaderClassRecord, &g_NamedArchiveClassRecord, &g_NamedMeshClassRecord, &g_NamedTextureClassRecord,
          &g_PersistNodeClassRecord})
    {
        dynamic_array<Object*> left(kMemTempAlloc);
        CollectObjectsOfType(record, left, false);
        for (Object* object : left)
            DestroyObjectNow(object);
    }
}

TEST_F(SceneLoadingTest, TheSharedFilesPreloadDataIsReadOnTheLoadingThreadAndItsAssetsAreLoadedWithTheScene)
{
    LoadFirstScene();
    PersistentObjectManager* persistent = GetPersistentObjectManager();
    const struct
    {
        int32_t sceneIndex;
        // Read on the main thread before the load, or left for the loading thread to read.
        bool readFirst;
    } cases[] = {{2, false}, {1, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.readFirst ? "read first" : "not in memory");
        // A file of its own with three assets; the PreloadData names the first and the last.
        const std::string assetsFile = m_Folder.File("preloaded" + std::to_string(c.sceneIndex) + ".assets");
        SerializedFileTestSupport::TestItem item(kMemTest, kCreateUnregistered);
        SerializedFileWriter assetsWriter;
        for (int64_t localID : {3, 4, 5})
            assetsWriter.AddObject(localID, SerializedFileTestSupport::kTestItemClassID, item);
        ASSERT_TRUE(assetsWriter.WriteToPath(assetsFile.c_str()));
        m_Paths.push_back(assetsFile);
        const int32_t first = persistent->InstanceIDFromPathAndFileID(assetsFile, 3);
        const int32_t unlisted = persistent->InstanceIDFromPathAndFileID(assetsFile, 4);
        const int32_t last = persistent->InstanceIDFromPathAndFileID(assetsFile, 5);

        const std::string sharedName = "sharedassets" + std::to_string(c.sceneIndex) + ".assets";
        const std::string shared = m_Folder.File(sharedName);
        SerializedFileWriter sharedWriter;
        StoredPreloadDataWithBundles preload;
        const int32_t external = sharedWriter.AddExternal(assetsFile.c_str(), GUID());
        preload.m_Assets.push_back(StoredObjectReference{external, 5});
        preload.m_Assets.push_back(StoredObjectReference{external, 3});
        sharedWriter.AddObject(1, g_PreloadDataClassRecord.classID, preload);
        ASSERT_TRUE(sharedWriter.WriteToPath(shared.c_str()));
        persistent->SetPathRemap(sharedName, shared);
        m_Paths.push_back(sharedName);
        const int32_t preloadID = persistent->InstanceIDFromPathAndFileID(sharedName, 1);
        ASSERT_NE(0, preloadID);

        if (c.readFirst)
            ASSERT_NE(nullptr, ReadObjectByInstanceID(preloadID));
        else
            ASSERT_EQ(nullptr, GetInstanceIDMap()->Find(preloadID));
        for (int32_t id : {first, unlisted, last})
            ASSERT_EQ(nullptr, GetInstanceIDMap()->Find(id));

        AsyncOperation* operation = LoadByIndex(c.sceneIndex, kSceneLoadAdd);
        ASSERT_NE(nullptr, operation);
        EXPECT_TRUE(PumpUntil([&] { return operation->IsDone(); }));
        operation->Release();

        // The listed assets are live; the file's other asset was never asked for.
        EXPECT_NE(nullptr, GetInstanceIDMap()->Find(first));
        EXPECT_NE(nullptr, GetInstanceIDMap()->Find(last));
        EXPECT_EQ(nullptr, GetInstanceIDMap()->Find(unlisted));
        // The PreloadData itself came in with the shared-assets file, complete.
        Object* preloadObject = GetInstanceIDMap()->Find(preloadID);
        ASSERT_NE(nullptr, preloadObject);
        ASSERT_TRUE(preloadObject->IsDerivedFrom(g_PreloadDataClassRecord));
        dynamic_array<int32_t> listed(kMemTempAlloc);
        static_cast<PreloadData*>(preloadObject)->GetAssets(listed);
        EXPECT_EQ((std::vector<int32_t>{last, first}), std::vector<int32_t>(listed.begin(), listed.end()));

        // Forgotten first, so that other tests can read a PreloadData stored under the same name.
        persistent->MakeObjectUnpersistent(preloadID, false);
        for (int32_t id : {first, unlisted, last, preloadID})
            if (Object* object = GetInstanceIDMap()->Find(id))
                DestroyObjectNow(object);
    }
}

namespace
{
// Holds the loading thread at the start of a scene's Execute, whether the thread was started for
// the load or was already running, until the test lets it go. The procedural-material hooks are the
// way in: the update runs on the loading thread at that point, and the pending question is asked on
// the main thread before the slice and again after the queues drained.
std::atomic<bool> g_ExecuteHeld{false};
std::atomic<bool> g_ExecuteMayGoOn{false};
// Counts down the main thread's pending questions; at zero the held Execute is let go and waited
// for, so that it ends between the drain and the slice's end.
std::atomic<int> g_QuestionsBeforeRelease{-1};
std::atomic<AsyncOperation*> g_HeldOperation{nullptr};

bool WaitFor(const std::function<bool()>& condition)
{
    testwait::Until([&] { return condition(); });
    return condition();
}

void HoldExecute(bool)
{
    g_ExecuteHeld = true;
    WaitFor([] { return g_ExecuteMayGoOn.load(); });
}

bool ReleaseExecuteOnCountedQuestion()
{
    if (g_QuestionsBeforeRelease.load() > 0 && --g_QuestionsBeforeRelease == 0)
    {
        g_ExecuteMayGoOn = true;
        WaitFor([] { return g_HeldOperation.load()->GetState() == AsyncOperation::kStateExecuted; });
    }
    return false;
}

// Installs the hold for a test's length; the hooks in place before come back at its end.
struct ExecuteHold
{
    // Made before the load is queued: a running thread may take it up at once.
    ExecuteHold() : before(GetPreloadManagerHooks())
    {
        g_ExecuteHeld = false;
        g_ExecuteMayGoOn = false;
        g_QuestionsBeforeRelease = -1;
        g_HeldOperation = nullptr;
        PreloadManagerHooks holding = before;
        holding.proceduralMaterialsPending = &ReleaseExecuteOnCountedQuestion;
        holding.updateProceduralMaterials = &HoldExecute;
        SetPreloadManagerHooks(holding);
    }
    ~ExecuteHold()
    {
        g_ExecuteMayGoOn = true;
        SetPreloadManagerHooks(before);
    }
    const PreloadManagerHooks before;
};

// Execute ends before a step, or inside a step's slice after the queues were drained; either way
// the objects are all integrated in one step and the load completes in the next.
void ExpectCompletionOneStepAfterIntegration(AsyncOperation* load, bool endsInsideTheSlice)
{
    PreloadManager& preload = GetPreloadManager();
    g_HeldOperation = load;
    // Starts the thread where it is not running; the held Execute lets nothing complete.
    EXPECT_FALSE(preload.StepIntegration(0, 1000));
    ASSERT_TRUE(WaitFor([] { return g_ExecuteHeld.load(); }));
    if (endsInsideTheSlice)
    {
        // The second question of the step is the one after the drain.
        g_QuestionsBeforeRelease = 2;
        EXPECT_FALSE(preload.StepIntegration(0, 1000));
        EXPECT_EQ(0, g_QuestionsBeforeRelease.load());
    }
    else
    {
        g_ExecuteMayGoOn = true;
    }
    ASSERT_TRUE(WaitFor([&] { return load->GetState() == AsyncOperation::kStateExecuted; }));
    EXPECT_FALSE(load->IsDone());
    // Everything is integrated in this step, and nothing completes in it.
    EXPECT_FALSE(preload.StepIntegration(0, 1000));
    EXPECT_FALSE(load->IsDone());
    EXPECT_TRUE(preload.StepIntegration(0, 1000));
    EXPECT_TRUE(load->IsDone());
}
}

TEST_F(SceneLoadingTest, CompletionWaitsOneStepAfterTheLastObjectWasIntegrated)
{
    LoadFirstScene();
    const ExecuteHold hold;
    AsyncOperation* load = LoadByIndex(2, kSceneLoadAdd);
    ASSERT_NE(nullptr, load);
    ExpectCompletionOneStepAfterIntegration(load, false);
    load->Release();
}

TEST_F(SceneLoadingTest, AnExecuteEndingAfterTheDrainDoesNotCompleteWithTheObjectsItQueuedLast)
{
    LoadFirstScene();
    const ExecuteHold hold;
    AsyncOperation* load = LoadByIndex(2, kSceneLoadAdd);
    ASSERT_NE(nullptr, load);
    ExpectCompletionOneStepAfterIntegration(load, true);
    load->Release();
}

TEST_F(SceneLoadingTest, AStopAskedOfOneLoadStopsNeitherTheNextLevelFileNorTheLoadsAfterIt)
{
    LoadFirstScene();
    PersistentObjectManager* manager = GetPersistentObjectManager();
    // Cave's level: a root game object with its transform, then an object whose reading asks for a stop.
    {
        SerializedFileWriter writer;
        writer.SetTypeTreesEnabled(false);
        AddPersistStoredGameObject(writer, 1, "Cave", {3}, 0, true);
        StoredTransform root;
        root.gameObject.pathID = 1;
        writer.AddObject(3, g_TransformClassRecord.classID, root);
        PersistNodeStored node;
        node.value = 77;
        writer.AddObject(20, kStopRequestingNodeClassID, node);
        ASSERT_TRUE(writer.WriteToPath(m_Folder.File("level2").c_str()));
    }

    // A stop asked of an earlier load is still standing when Cave's load starts.
    manager->SetAbort();
    AsyncOperation* cave = LoadByIndex(2, kSceneLoadAdd);
    ASSERT_NE(nullptr, cave);
    EXPECT_TRUE(PumpUntil([&] { return cave->IsDone(); }));
    EXPECT_NE(nullptr, FindGameObject("Cave"));
    dynamic_array<Object*> stoppers(kMemTempAlloc);
    CollectObjectsOfType(&g_StopRequestingNodeClassRecord, stoppers, true);
    ASSERT_EQ(1u, stoppers.size());
    EXPECT_EQ(77, static_cast<StopRequestingNode*>(stoppers[0])->m_Value);
    // The stop Cave's own file asked for ended with it.
    EXPECT_FALSE(manager->IsAborted());

    // A later load that clears nothing reads its whole file.
    const std::string assets = m_Folder.File("after.assets");
    ASSERT_TRUE(WritePersistFile(assets, {{1, kNodeClassID, 11, 0, 0}, {2, kNodeClassID, 12, 0, 0}}));
    EXPECT_EQ(kLoadFileSucceeded, manager->LoadFileSynchronously(assets));
    for (int64_t localID = 1; localID <= 2; ++localID)
    {
        Object* read = GetInstanceIDMap()->Find(manager->InstanceIDFromPathAndFileID(assets, localID));
        ASSERT_NE(nullptr, read) << localID;
        EXPECT_EQ(10 + localID, static_cast<PersistNode*>(read)->m_Value);
        DestroyObjectNow(read);
    }
    manager->CloseAllFiles();
    manager->RemoveInstanceIDsOfPath(assets);
    manager->ClearAbort();
    DestroyObjectNow(stoppers[0]);
    cave->Release();
}

TEST_F(SceneLoadingTest, HandlesAreNegativeEvenAndNeverReused)
{
    LoadFirstScene();
    std::vector<int32_t> handles = {m_Scenes->GetActiveScene()->handle};
    for (int round = 0; round < 3; ++round)
    {
        RuntimeScene* made = m_Scenes->CreateScene();
        handles.push_back(made->handle);
        EXPECT_TRUE(m_Scenes->UnloadScene(*made));
    }
    for (size_t i = 0; i < handles.size(); ++i)
    {
        EXPECT_LT(handles[i], 0);
        EXPECT_EQ(0, handles[i] % 2);
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(handles[i], handles[j]);
    }
}

TEST_F(SceneLoadingTest, ScenesAreFoundByNameIgnoringCaseAndByTheLastComponentOfTheirName)
{
    LoadFirstScene();
    RuntimeScene* forest = m_Scenes->GetActiveScene();
    struct Case
    {
        const char* query;
        bool found;
    };
    const Case beforeRename[] = {{"FOREST", true}, {"forest", true}, {"Levels/Forest", false}, {"Fores", false}};
    for (const Case& c : beforeRename)
        EXPECT_EQ(c.found ? forest : nullptr, m_Scenes->GetSceneByName(c.query)) << c.query;
    // A name a script set may hold '/': the whole name answers an argument with '/'.
    m_Scenes->SetSceneName(*forest, "Levels/Forest");
    const Case afterRename[] = {{"levels/forest", true}, {"Forest", true}, {"Other/Forest", false}};
    for (const Case& c : afterRename)
        EXPECT_EQ(c.found ? forest : nullptr, m_Scenes->GetSceneByName(c.query)) << c.query;
    EXPECT_EQ(forest, m_Scenes->GetSceneByPath("Assets/Levels/Forest.zanth"));
    EXPECT_EQ(nullptr, m_Scenes->GetSceneByPath("assets/levels/forest.zanth"));
    EXPECT_EQ(forest, m_Scenes->GetSceneByBuildIndex(0));
    EXPECT_EQ(forest, m_Scenes->GetSceneByHandle(forest->handle));
}

TEST_F(SceneLoadingTest, DontDestroyOnLoadRefusesChildrenAndObjectsThatAreNoGameObjects)
{
    LoadFirstScene();
    GameObject* child = FindGameObject("ForestChild");
    ASSERT_NE(nullptr, child);
    for (Object* refused : {static_cast<Object*>(child), static_cast<Object*>(m_Build)})
    {
        LogCapture log;
        EXPECT_FALSE(m_Scenes->DontDestroyOnLoad(*refused));
        EXPECT_EQ(1, log.Count("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects."));
    }
    EXPECT_TRUE(m_Scenes->GetDontDestroyOnLoadObjects().empty());
    // A root leaves its scene's list.
    GameObject* root = FindGameObject("Forest");
    EXPECT_TRUE(m_Scenes->DontDestroyOnLoad(*root));
    EXPECT_EQ(0u, m_Scenes->GetActiveScene()->GetRootCount());
}

TEST_F(SceneLoadingTest, AnAsynchronousUnloadCompletesThroughThePreloadManager)
{
    LoadFirstScene();
    AsyncOperation* add = LoadByIndex(2, kSceneLoadAdd);
    ASSERT_NE(nullptr, add);
    RuntimeScene* cave = m_Scenes->GetLoadedScenes()[1];
    {
        // Still loading: refused without a message.
        LogCapture log;
        EXPECT_EQ(kSceneLoading, cave->loadState);
        EXPECT_FALSE(m_Scenes->UnloadScene(*cave));
        EXPECT_TRUE(log.Entries().empty());
    }
    GetPreloadManager().WaitForAllOperations();
    add->Release();
    const int32_t caveHandle = cave->handle;
    const int32_t caveRootID = FindGameObject("Cave")->GetInstanceID();

    AsyncOperation* unload = m_Scenes->UnloadSceneAsync(*cave);
    ASSERT_NE(nullptr, unload);
    EXPECT_EQ(kSceneUnloading, cave->loadState);
    EXPECT_EQ(nullptr, m_Scenes->UnloadSceneAsync(*cave));
    GetPreloadManager().WaitForAllOperations();
    EXPECT_TRUE(unload->IsDone());
    EXPECT_FLOAT_EQ(1.0f, unload->GetProgress());
    unload->Release();
    EXPECT_EQ(nullptr, m_Scenes->GetSceneByHandle(caveHandle));
    EXPECT_EQ(nullptr, GetInstanceIDMap()->Find(caveRootID));
    EXPECT_EQ(1u, m_Scenes->GetLoadedScenes().size());
}

TEST_F(SceneLoadingTest, MergingKeepsTheDestinationsRootsFirstAndUnloadsTheSource)
{
    LoadFirstScene();
    RuntimeScene* forest = m_Scenes->GetActiveScene();
    AsyncOperation* add = LoadByIndex(2, kSceneLoadAdd);
    GetPreloadManager().WaitForAllOperations();
    add->Release();
    RuntimeScene* cave = m_Scenes->GetLoadedScenes()[1];
    cave->Retain();
    const int32_t caveHandle = cave->handle;
    m_Scenes->MergeScenes(*cave, *forest);
    ASSERT_EQ(2u, forest->GetRootCount());
    EXPECT_STREQ("Forest", forest->GetRoot(0)->GetGameObject()->GetName());
    EXPECT_STREQ("Cave", forest->GetRoot(1)->GetGameObject()->GetName());
    EXPECT_EQ(forest, forest->GetRoot(1)->GetRootScene());
    EXPECT_EQ(nullptr, m_Scenes->GetSceneByHandle(caveHandle));
    EXPECT_EQ(kSceneInactive, cave->loadState);
    // The merged roots survive their old scene's unload.
    EXPECT_NE(nullptr, FindGameObject("Cave"));
    cave->Release();
}
} // namespace
