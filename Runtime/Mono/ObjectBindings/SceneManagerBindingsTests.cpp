// The Scene, SceneManager and SceneUtility bindings, driven by Testing/SceneBindingScripts.cs over a
// scene list of the test's own: the build has three scenes; "Forest" (build index 0) is loaded with
// two roots, "Dormant" is inactive, "Arriving" is still loading.

#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/Mono/ObjectBindings/SceneManagerBindings.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/SceneManager/AsyncOperation.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace ObjectBindingTestSupport;

namespace
{
const bool g_BuildSettingsFactoryForSceneTests = AddCoreClassHookInstallerForTests(&BuildSettings::InstallClassHooks);

class SceneBindingsTest : public ObjectBindingTest
{
protected:
    void SetUp() override
    {
        ObjectBindingTest::SetUp();
        m_PreviousScenes = GetRuntimeSceneManager();
        m_Scenes = ZANTH_NEW(RuntimeSceneManager, kMemTest)();
        SetRuntimeSceneManager(m_Scenes);
        m_PreviousBuild = GetGlobalManagerOrNull(kBuildSettingsSlot);
        m_Build = static_cast<BuildSettings*>(
            Object::CreateByFactory(&g_BuildSettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        m_Build->scenes.push_back(InlineString("Assets/Levels/Forest.zanth"));
        m_Build->scenes.push_back(InlineString("Assets/Desert.zanth"));
        m_Build->scenes.push_back(InlineString("Assets/Cave.zanth"));
        m_Build->RebuildSceneFileNames();
        SetGlobalManager(kBuildSettingsSlot, m_Build);

        m_Forest = AddScene("Forest", "Assets/Levels/Forest.zanth", 0, kSceneLoaded);
        m_Dormant = AddScene("Dormant", "", -1, kSceneInactive);
        m_Arriving = AddScene("Arriving", "Assets/Desert.zanth", 1, kSceneLoading);
        m_RootA = AddRoot(*m_Forest, "RootA");
        m_RootB = AddRoot(*m_Forest, "RootB");
        m_Child = TransformTestFixtures::NewTransform();
        TransformTestFixtures::Attach(*m_Child, "Child");
        TransformTestFixtures::Link(*m_RootA, *m_Child);
        m_RootA->BuildHierarchy();
    }

    void TearDown() override
    {
        if (PreloadManager* preload = GetPreloadManagerIfExists())
            preload->WaitForAllOperations();
        for (RuntimeScene* scene : m_Scenes->GetLoadedScenes())
        {
            m_Scenes->DestroySceneManagers(*scene);
            scene->ClearRoots();
            scene->Release();
        }
        m_Scenes->GetLoadedScenes().clear();
        for (size_t i = 0; i < m_Roots.size(); ++i)
        {
            if (Object::FindByInstanceID(m_RootIDs[i]) == m_Roots[i])
                TransformTestFixtures::DestroyTree(m_Roots[i]);
        }
        SetRuntimeSceneManager(m_PreviousScenes);
        ZANTH_DELETE(m_Scenes, kMemTest);
        SetGlobalManager(kBuildSettingsSlot, m_PreviousBuild);
        DestroyObjectNow(m_Build);
        SwapGlobalFlag(0);
        ObjectBindingTest::TearDown();
    }

    RuntimeScene* AddScene(const char* name, const char* path, int32_t buildIndex, SceneLoadState state)
    {
        RuntimeScene* scene = RuntimeScene::Create();
        scene->name = name;
        scene->path = path;
        scene->buildIndex = buildIndex;
        scene->loadState = state;
        m_Scenes->GetLoadedScenes().push_back(scene);
        return scene;
    }

    Transform* AddRoot(RuntimeScene& scene, const char* name)
    {
        Transform* root = TransformTestFixtures::NewTransform();
        TransformTestFixtures::Attach(*root, name);
        root->BuildHierarchy();
        RuntimeScene::RemoveRootTransform(*root);
        RuntimeScene::AddRootTransform(scene, *root);
        m_Roots.push_back(root);
        m_RootIDs.push_back(root->GetInstanceID());
        return root;
    }

    static std::string Call(const char* method, const AddArguments& add, int count)
    {
        return CallTestString("SceneBindingChecks", method, count, add);
    }
    static std::string CallInt(const char* method, int32_t value)
    {
        return Call(method, [value](ManagedArgumentList& arguments) { arguments.AddInt(value); }, 1);
    }
    static std::string CallText(const char* method, const char* text)
    {
        return Call(method, [text](ManagedArgumentList& arguments) { arguments.AddString(text); }, 1);
    }
    static std::string Handle(const RuntimeScene* scene) { return std::to_string(scene->handle); }


    RuntimeSceneManager* m_Scenes = nullptr;
    RuntimeSceneManager* m_PreviousScenes = nullptr;
    BuildSettings* m_Build = nullptr;
    Object* m_PreviousBuild = nullptr;
    RuntimeScene* m_Forest = nullptr;
    RuntimeScene* m_Dormant = nullptr;
    RuntimeScene* m_Arriving = nullptr;
    Transform* m_RootA = nullptr;
    Transform* m_RootB = nullptr;
    Transform* m_Child = nullptr;
    std::vector<Transform*> m_Roots;
    std::vector<int32_t> m_RootIDs;
};

TEST_F(SceneBindingsTest, HandleZeroAndGoneScenesAnswerAsNoScene)
{
    EXPECT_EQ("False|null|null|False|0|False|-1|0", CallInt("Describe", 0));
    // A handle no loaded scene has.
    EXPECT_EQ("False|null|null|False|0|False|-1|0", CallInt("Describe", m_Forest->handle + 1000));
    EXPECT_EQ("True|Assets/Levels/Forest.zanth|Forest|True|2|False|0|2", CallInt("Describe", m_Forest->handle));
    EXPECT_EQ("True|Assets/Desert.zanth|Arriving|False|1|False|1|0", CallInt("Describe", m_Arriving->handle));
}

TEST_F(SceneBindingsTest, OnlyUnsavedScenesTakeANewName)
{
    const int32_t forest = m_Forest->handle;
    EXPECT_EQ("InvalidOperationException:Setting a name on a saved scene is not allowed (the filename is used as name). "
              "Scene: 'Assets/Levels/Forest.zanth'",
              Call("Rename", [forest](ManagedArgumentList& arguments) { arguments.AddInt(forest); arguments.AddString("New"); }, 2));
    EXPECT_STREQ("Forest", m_Forest->name.c_str());
    const int32_t dormant = m_Dormant->handle;
    EXPECT_EQ("Renamed",
              Call("Rename", [dormant](ManagedArgumentList& arguments) { arguments.AddInt(dormant); arguments.AddString("Renamed"); }, 2));
    EXPECT_EQ("null", Call("Rename", [](ManagedArgumentList& arguments) { arguments.AddInt(0); arguments.AddString("X"); }, 2));
}

TEST_F(SceneBindingsTest, RootGameObjectsAreTheRootsInListOrder)
{
    EXPECT_EQ("RootA,RootB", CallInt("RootNames", m_Forest->handle));
}

// The native side writes only what the list's array holds, and nothing without a scene.
TEST_F(SceneBindingsTest, RootGameObjectsNeverWritePastTheListsArray)
{
    struct Row
    {
        int32_t handle;
        int32_t capacity;
        const char* expected;
    };
    const Row rows[] = {
        {m_Forest->handle, 4, "2|1|RootA,RootB,-,-"},
        {m_Forest->handle, 2, "2|1|RootA,RootB"},
        {m_Forest->handle, 1, "1|1|RootA"},
        {0, 4, "2|0|-,-,-,-"},
        {m_Forest->handle + 1000, 4, "2|0|-,-,-,-"},
    };
    for (const Row& row : rows)
    {
        EXPECT_EQ(row.expected, Call("RootsIntoList", [&](ManagedArgumentList& arguments) {
                      arguments.AddInt(row.handle);
                      arguments.AddInt(row.capacity);
                  }, 2)) << row.capacity;
    }
}

TEST_F(SceneBindingsTest, CountsAndActiveScene)
{
    EXPECT_EQ("3,3", Call("Counts", [](ManagedArgumentList&) {}, 0));
    EXPECT_EQ("0", Call("ActiveScene", [](ManagedArgumentList&) {}, 0));
    ASSERT_TRUE(m_Scenes->SetActiveScene(m_Forest));
    EXPECT_EQ(Handle(m_Forest), Call("ActiveScene", [](ManagedArgumentList&) {}, 0));
}

TEST_F(SceneBindingsTest, SetActiveSceneRefusesMissingAndInactiveScenes)
{
    EXPECT_EQ("ArgumentException:SceneManager.SetActiveScene failed; invalid scene", CallInt("SetActive", 0));
    EXPECT_EQ("ArgumentException:SceneManager.SetActiveScene failed; scene 'Dormant' is not loaded and therefore cannot be set active",
              CallInt("SetActive", m_Dormant->handle));
    // Still loading: refused without an exception.
    EXPECT_EQ("False", CallInt("SetActive", m_Arriving->handle));
    EXPECT_EQ("True", CallInt("SetActive", m_Forest->handle));
    EXPECT_EQ(m_Forest, m_Scenes->GetActiveScene());
    EXPECT_EQ("False", CallInt("SetActive", m_Forest->handle));
}

TEST_F(SceneBindingsTest, LookupsByPathNameBuildIndexAndPosition)
{
    EXPECT_EQ(Handle(m_Forest), CallText("ByPath", "Assets/Levels/Forest.zanth"));
    // The path is compared as given.
    EXPECT_EQ("0", CallText("ByPath", "Levels/Forest"));
    EXPECT_EQ(Handle(m_Forest), CallText("ByName", "fOrEsT"));
    EXPECT_EQ("0", CallText("ByName", "Nowhere"));

    EXPECT_EQ(Handle(m_Forest), CallInt("ByBuildIndex", 0));
    // In the build but not loaded.
    EXPECT_EQ("0", CallInt("ByBuildIndex", 2));
    const char* invalid = "ArgumentException:GetSceneByBuildIndex: Invalid build index: %d\nTo add a scene to the build "
                          "settings use the menu File->Build Settings...";
    for (int32_t index : {3, -1})
    {
        char expected[256];
        snprintf(expected, sizeof(expected), invalid, index);
        EXPECT_EQ(expected, CallInt("ByBuildIndex", index));
    }

    EXPECT_EQ(Handle(m_Forest), CallInt("At", 0));
    EXPECT_EQ(Handle(m_Arriving), CallInt("At", 2));
    EXPECT_EQ("IndexOutOfRangeException:Scene index \"-1\" is out of range.", CallInt("At", -1));
    EXPECT_EQ("IndexOutOfRangeException:Scene index \"3\" is out of range.", CallInt("At", 3));
}

TEST_F(SceneBindingsTest, CreateSceneChecksNullThenEmptyThenTakenNames)
{
    EXPECT_EQ("ArgumentNullException:The input scene name cannot be null", CallText("Create", "null"));
    EXPECT_EQ("ArgumentException:The input scene name cannot be empty", CallText("Create", ""));
    // The name lookup ignores letter case.
    EXPECT_EQ("ArgumentException:Scene with name \"FOREST\" already exists", CallText("Create", "FOREST"));
    EXPECT_EQ(3u, m_Scenes->GetLoadedScenes().size());
    EXPECT_EQ("True||Extra|True|2|False|-1|0", CallText("Create", "Extra"));
    ASSERT_EQ(4u, m_Scenes->GetLoadedScenes().size());
    EXPECT_STREQ("Extra", m_Scenes->GetLoadedScenes()[3]->name.c_str());
}

TEST_F(SceneBindingsTest, UnloadByNameOrIndexResolvesPathsNamesAndIndices)
{
    RuntimeScene* second = AddScene("Forest2", "Assets/Other/Forest2.zanth", -1, kSceneLoaded);
    auto unload = [](const char* name, int32_t index, bool immediately) {
        return Call("UnloadByNameOrIndex", [=](ManagedArgumentList& arguments) {
            arguments.AddString(name);
            arguments.AddInt(index);
            arguments.AddBoolean(immediately);
        }, 3);
    };
    EXPECT_EQ("ArgumentException:Scene to unload is invalid", unload("Nowhere", -1, true));
    // A name with '/' is a path below the assets folder, without the extension.
    EXPECT_EQ("ArgumentException:Scene to unload is invalid", unload("Forest/Forest2", -1, true));
    const int32_t secondHandle = second->handle;
    EXPECT_EQ("True,null", unload("Other/Forest2", -1, true));
    EXPECT_EQ(nullptr, m_Scenes->GetSceneByHandle(secondHandle));
    // The last loaded scene cannot go: the scene list refuses, the binding reports it.
    EXPECT_EQ("False,null", unload("Forest", -1, true));
    EXPECT_EQ("False,null", unload("", 0, true));
    EXPECT_EQ("ArgumentException:Scene to unload is invalid", unload("", 2, true));
}

TEST_F(SceneBindingsTest, SynchronousUnloadIsRefusedDuringPhysicsCallbacksBeforeAnyLookup)
{
    auto unload = [](const char* name, bool immediately) {
        return Call("UnloadByNameOrIndex", [=](ManagedArgumentList& arguments) {
            arguments.AddString(name);
            arguments.AddInt(-1);
            arguments.AddBoolean(immediately);
        }, 3);
    };
    RuntimeScene* extra = AddScene("Extra", "", -1, kSceneLoaded);
    SwapGlobalFlag(kRestrictedDuringCallbacks);
    const std::string refused = "InvalidOperationException:Scene cannot be unloaded synchronous during physics callbacks, "
                                "use UnloadSceneAsync(...)";
    EXPECT_EQ(refused, unload("Nowhere", true));
    EXPECT_EQ(refused, unload("Extra", true));
    // Not immediate: the lookup runs as usual.
    EXPECT_EQ("ArgumentException:Scene to unload is invalid", unload("Nowhere", false));
    // The handle form has no callback test.
    EXPECT_EQ("True", CallInt("UnloadByHandle", extra->handle));
    SwapGlobalFlag(0);
    EXPECT_EQ("ArgumentException:Scene to unload is invalid", CallInt("UnloadByHandle", 0));
}

TEST_F(SceneBindingsTest, AsynchronousUnloadHandsTheOperationToTheScript)
{
    RuntimeScene* extra = AddScene("Extra", "", -1, kSceneLoaded);
    EXPECT_EQ("ArgumentException:Scene to unload is invalid", CallInt("UnloadLaterChecked", 0));
    ScriptingObjectPtr managed = CallTestStatic("SceneBindingChecks", "UnloadLater", 1,
                                                [&](ManagedArgumentList& arguments) { arguments.AddInt(extra->handle); });
    ASSERT_NE(nullptr, managed);
    EXPECT_EQ(GetCoreManagedClasses().asyncOperation, ScriptingObjectGetClass(managed));
    EXPECT_EQ(kSceneUnloading, extra->loadState);
    AsyncOperation* operation = TakeManagedAsyncOperation(managed);
    ASSERT_NE(nullptr, operation);
    GetPreloadManager().WaitForAllOperations();
    EXPECT_TRUE(operation->IsDone());
    // The script's reference is the last one.
    EXPECT_EQ(1, operation->GetReferenceCount());
    operation->Release();
    // A scene that cannot be unloaded gives no operation.
    EXPECT_EQ("null", CallInt("UnloadLaterChecked", m_Arriving->handle));
}

TEST_F(SceneBindingsTest, MergeChecksDestinationFirstThenSource)
{
    RuntimeScene* other = AddScene("Other", "", -1, kSceneLoaded);
    Transform* otherRoot = AddRoot(*other, "OtherRoot");
    auto merge = [](int32_t source, int32_t destination) {
        return Call("Merge", [=](ManagedArgumentList& arguments) {
            arguments.AddInt(source);
            arguments.AddInt(destination);
        }, 2);
    };
    EXPECT_EQ("ArgumentException:DestinationScene is invalid", merge(0, 0));
    // An unloaded destination is reported even when the source is invalid too.
    EXPECT_EQ("ArgumentException:Destination scene is not loaded", merge(0, m_Arriving->handle));
    EXPECT_EQ("ArgumentException:Source scene is invalid", merge(0, m_Forest->handle));
    EXPECT_EQ("ArgumentException:Source scene is not loaded", merge(m_Dormant->handle, m_Forest->handle));
    EXPECT_EQ("merged", merge(m_Forest->handle, m_Forest->handle));
    EXPECT_EQ(2u, m_Forest->GetRootCount());
    const int32_t otherHandle = other->handle;
    EXPECT_EQ("merged", merge(otherHandle, m_Forest->handle));
    ASSERT_EQ(3u, m_Forest->GetRootCount());
    EXPECT_EQ(otherRoot, m_Forest->GetRoot(2));
    EXPECT_EQ(nullptr, m_Scenes->GetSceneByHandle(otherHandle));
}

TEST_F(SceneBindingsTest, MoveChecksTheSceneThenTheObjectThenThatItIsARoot)
{
    ScriptingObjectPtr rootB = GetManagedWrapper(m_RootB->GetGameObject());
    ScriptingObjectPtr child = GetManagedWrapper(m_Child->GetGameObject());
    auto move = [](ScriptingObjectPtr gameObject, int32_t handle) {
        return Call("Move", [=](ManagedArgumentList& arguments) {
            arguments.AddObject(gameObject);
            arguments.AddInt(handle);
        }, 2);
    };
    EXPECT_EQ("ArgumentException:Destination scene is not valid", move(nullptr, 0));
    EXPECT_EQ("ArgumentException:Destination scene is not loaded", move(nullptr, m_Dormant->handle));
    EXPECT_EQ("NullReferenceException:", move(nullptr, m_Arriving->handle));
    EXPECT_EQ("ArgumentException:Gameobject is not a root in a scene", move(child, m_Arriving->handle));
    // A loading scene takes it.
    EXPECT_EQ("moved", move(rootB, m_Arriving->handle));
    EXPECT_EQ(1u, m_Forest->GetRootCount());
    ASSERT_EQ(1u, m_Arriving->GetRootCount());
    EXPECT_EQ(m_RootB, m_Arriving->GetRoot(0));
    // A root already in the destination is unlinked and linked again at the end.
    ScriptingObjectPtr rootA = GetManagedWrapper(m_RootA->GetGameObject());
    EXPECT_EQ("moved", move(rootA, m_Arriving->handle));
    EXPECT_EQ("moved", move(rootB, m_Arriving->handle));
    ASSERT_EQ(2u, m_Arriving->GetRootCount());
    EXPECT_EQ(m_RootA, m_Arriving->GetRoot(0));
    EXPECT_EQ(m_RootB, m_Arriving->GetRoot(1));
}

TEST_F(SceneBindingsTest, BuildIndicesAndPathsMapThroughTheBuildSettings)
{
    EXPECT_EQ("\"Assets/Levels/Forest.zanth\"", CallInt("PathOfBuildIndex", 0));
    EXPECT_EQ("\"Assets/Cave.zanth\"", CallInt("PathOfBuildIndex", 2));
    EXPECT_EQ("\"\"", CallInt("PathOfBuildIndex", -1));
    EXPECT_EQ("\"\"", CallInt("PathOfBuildIndex", 3));
    EXPECT_EQ("1", CallText("BuildIndexOfPath", "Desert"));
    EXPECT_EQ("0", CallText("BuildIndexOfPath", "Assets/Levels/Forest.zanth"));
    EXPECT_EQ("0", CallText("BuildIndexOfPath", "Levels/Forest"));
    EXPECT_EQ("-1", CallText("BuildIndexOfPath", "Nowhere"));
}
} // namespace

namespace
{
// A scene that resolves nowhere makes no operation: the script gets null, the scene list logged why.
// The scene list's own callbacks reach the managed events once the scripting start-up installed
// them; a start-up scene, which replaces like a single load, is heard as Single.
TEST_F(SceneBindingsTest, TheInstalledCallbacksRaiseTheManagedSceneEventsWithSceneAndMode)
{
    ASSERT_EQ("listening", Call("ListenToSceneEvents", [](ManagedArgumentList&) {}, 0));
    InstallSceneManagedCallbacks();
    for (SceneLoadKind kind : {kSceneLoadReplace, kSceneLoadAdd, kSceneLoadFirstScene})
        GetEngineCallbackLists().sceneLoaded.Invoke(m_Forest->handle, nullptr, kind);
    ASSERT_TRUE(m_Scenes->SetActiveScene(m_Forest));
    AddScene("Lake", "", -1, kSceneLoaded);
    m_Scenes->UnloadSceneInternal(*m_Forest);
    const std::string heard = Call("HeardSceneEvents", [](ManagedArgumentList&) {}, 0);
    SetSceneManagedCallbacks(SceneManagedCallbacks{nullptr, nullptr, nullptr});
    EXPECT_EQ("loaded Forest Single;loaded Forest Additive;loaded Forest Single;active none to Forest;"
              "active Forest to Lake;unloaded Forest",
              heard);
}

TEST_F(SceneBindingsTest, LoadOfAnUnknownSceneGivesNoOperation)
{
    for (bool additive : {false, true})
    {
        ScriptingObjectPtr managed = CallTestStatic("SceneBindingChecks", "LoadByName", 2, [&](ManagedArgumentList& arguments) {
            arguments.AddString("Nowhere");
            arguments.AddBoolean(additive);
        });
        EXPECT_EQ(nullptr, managed) << additive;
    }
    EXPECT_EQ(3u, m_Scenes->GetLoadedScenes().size());
}
} // namespace
