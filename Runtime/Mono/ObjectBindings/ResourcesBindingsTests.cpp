// The Resources bindings, driven by Testing/ResourcesBindingScripts.cs over a resource manager of
// the test's own, read from its stored form. Its container (in path order):
//   "prefab"          a game object "Prefab" with a transform
//   "shared"          a game object "SharedObject" with a transform, then a text asset "SharedText"
//   "textures"        a text asset "TexturesRoot"
//   "textures/gone"   an object destroyed before the test
//   "textures/wood"   a text asset "Wood"
//   "textures2/wood"  a text asset "Wood2"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/Mono/ObjectBindings/SceneManagerBindings.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptClasses/TextAsset.h"
#include "Runtime/SceneManager/ObjectLoadOperation.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/SceneManager/Resources/ResourceManager.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace ObjectBindingTestSupport;

namespace
{
const bool g_ResourceManagerFactoryForBindingTests = AddCoreClassHookInstallerForTests(&ResourceManager::InstallClassHooks);

// The stored form of the resource manager, entries given directly as instance ids.
struct ResourcesBindingStoredContainer
{
    dynamic_array<ResourceManagerEntry>& entries;

    static const char* GetTypeName() { return "map"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(entries);
    }
};

struct ResourcesBindingStoredManager
{
    dynamic_array<ResourceManagerEntry> container{kMemTest};
    dynamic_array<ResourceManager_Dependency> rows{kMemTest};

    static const char* GetTypeName() { return "ResourceManager"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ResourcesBindingStoredContainer stored = {container};
        transfer.Transfer(stored, "m_Container");
        transfer.Transfer(rows, "m_DependentAssets");
    }

    void Entry(const char* path, int32_t instanceID)
    {
        ResourceManagerEntry entry;
        entry.path = path;
        entry.object.instanceID = instanceID;
        container.push_back(entry);
    }
};

class ResourcesBindingsTest : public ObjectBindingTest
{
protected:
    void SetUp() override
    {
        ObjectBindingTest::SetUp();
        m_Prefab = MakeHolder("Prefab");
        m_Shared = MakeHolder("SharedObject");
        TextAsset* gone = MakeText("Gone");
        const int32_t goneID = gone->GetInstanceID();
        DestroyObjectNow(gone);
        m_Texts.pop_back();
        m_TextIDs.pop_back();

        ResourcesBindingStoredManager stored;
        // Stored out of order: the read sorts by path and keeps equal paths in stored order.
        stored.Entry("textures2/wood", MakeText("Wood2")->GetInstanceID());
        stored.Entry("textures/wood", MakeText("Wood")->GetInstanceID());
        stored.Entry("shared", m_Shared->GetGameObject()->GetInstanceID());
        stored.Entry("textures", MakeText("TexturesRoot")->GetInstanceID());
        stored.Entry("shared", MakeText("SharedText")->GetInstanceID());
        stored.Entry("textures/gone", goneID);
        stored.Entry("prefab", m_Prefab->GetGameObject()->GetInstanceID());

        m_PreviousResources = GetGlobalManagerOrNull(kResourceManagerSlot);
        m_Resources = static_cast<ResourceManager*>(
            Object::CreateByFactory(&g_ResourceManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Resources);
        dynamic_array<uint8_t> bytes(kMemTest);
        ASSERT_TRUE(WriteValueToVector(stored, bytes, 0));
        ASSERT_TRUE(ReadSerializedDataFromVector(
            m_Resources,
            [](StreamedBinaryReader& reader, void* object) { static_cast<Object*>(object)->SerializeRead(reader); }, bytes,
            0, kMemTest));
        SetGlobalManager(kResourceManagerSlot, m_Resources);
    }

    void TearDown() override
    {
        if (PreloadManager* preload = GetPreloadManagerIfExists())
            preload->WaitForAllOperations();
        SetGlobalManager(kResourceManagerSlot, m_PreviousResources);
        if (m_Resources != nullptr)
            DestroyObjectNow(m_Resources);
        for (size_t i = 0; i < m_Texts.size(); ++i)
        {
            if (Object::FindByInstanceID(m_TextIDs[i]) == m_Texts[i])
                DestroyObjectNow(m_Texts[i]);
        }
        TransformTestFixtures::DestroyTree(m_Prefab);
        TransformTestFixtures::DestroyTree(m_Shared);
        ObjectBindingTest::TearDown();
    }

    TextAsset* MakeText(const char* name)
    {
        TextAsset* asset =
            static_cast<TextAsset*>(Object::CreateByFactory(&g_TextAssetClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        asset->SetName(name);
        m_Texts.push_back(asset);
        m_TextIDs.push_back(asset->GetInstanceID());
        return asset;
    }

    static Transform* MakeHolder(const char* name)
    {
        Transform* transform = TransformTestFixtures::NewTransform();
        TransformTestFixtures::Attach(*transform, name);
        return transform;
    }

    static std::string Call2(const char* method, const char* first, const char* second)
    {
        return CallTestString("ResourcesBindingChecks", method, 2, [=](ManagedArgumentList& arguments) {
            arguments.AddString(first);
            arguments.AddString(second);
        });
    }


    ResourceManager* m_Resources = nullptr;
    Object* m_PreviousResources = nullptr;
    Transform* m_Prefab = nullptr;
    Transform* m_Shared = nullptr;
    std::vector<TextAsset*> m_Texts;
    std::vector<int32_t> m_TextIDs;
};

struct ResourceCase
{
    const char* path;
    const char* type;
    const char* expected;
};

TEST_F(ResourcesBindingsTest, LoadTakesTheFirstEntryOfThePathThatMatchesTheType)
{
    const ResourceCase rows[] = {
        // Backslashes become slashes and the path is lower-cased.
        {"Textures\\Wood", "TextAsset", "Wood"},
        {"TEXTURES", "Object", "TexturesRoot"},
        // Two entries share the path: the first that matches, in container order.
        {"shared", "Object", "SharedObject"},
        {"shared", "TextAsset", "SharedText"},
        // A game object answers with its own component of the type.
        {"shared", "Transform", "Transform:SharedObject"},
        {"prefab", "Component", "Transform:Prefab"},
        // Neither the game object nor its components are text assets.
        {"prefab", "TextAsset", "null"},
        // A destroyed object is passed over.
        {"textures/gone", "Object", "null"},
        {"missing", "Object", "null"},
        {"null", "Object", "null"},
        {"textures", "null", "NullReferenceException:(null)"},
    };
    for (const ResourceCase& row : rows)
        EXPECT_EQ(row.expected, Call2("Load", row.path, row.type)) << row.path << " " << row.type;
}

TEST_F(ResourcesBindingsTest, LoadAllTakesEveryEntryBelowThePathAtFolderBoundaries)
{
    const ResourceCase rows[] = {
        {"textures", "TextAsset", "Object[][TexturesRoot,Wood]"},
        {"TEXTURES", "Object", "Object[][TexturesRoot,Wood]"},
        {"textures/", "TextAsset", "Object[][Wood]"},
        {"textures\\", "TextAsset", "Object[][Wood]"},
        {"textures2", "Object", "Object[][Wood2]"},
        {"texture", "Object", "Object[][]"},
        {"", "Object", "Object[][Prefab,SharedObject,SharedText,TexturesRoot,Wood,Wood2]"},
        {"", "Transform", "Object[][Transform:Prefab,Transform:SharedObject]"},
        {"shared", "TextAsset", "Object[][SharedText]"},
        // The path is checked before the type.
        {"null", "null", "ArgumentException:Input path is null."},
        {"null", "Object", "ArgumentException:Input path is null."},
        {"textures", "null", "NullReferenceException:(null)"},
    };
    for (const ResourceCase& row : rows)
        EXPECT_EQ(row.expected, Call2("LoadAll", row.path, row.type)) << row.path << " " << row.type;
}

TEST_F(ResourcesBindingsTest, TypedLoadAllAnswersAnArrayOfTheType)
{
    const ResourceCase rows[] = {
        {"textures", "TextAsset", "TextAsset[][TexturesRoot,Wood]"},
        {"", "Transform", "Transform[][Transform:Prefab,Transform:SharedObject]"},
        {"texture", "TextAsset", "TextAsset[][]"},
        {"null", "TextAsset", "ArgumentException:Input path is null."},
    };
    for (const ResourceCase& row : rows)
        EXPECT_EQ(row.expected, Call2("LoadAllTyped", row.path, row.type)) << row.path << " " << row.type;
}

TEST_F(ResourcesBindingsTest, LoadAsyncHandsARequestWithThePathAsTheScriptPassedIt)
{
    struct Row
    {
        const char* path;
        const char* type;
        const char* fields;
        const char* asset;
    };
    const Row rows[] = {
        {"Textures\\Wood", "TextAsset", "Textures\\Wood|TextAsset", "Wood"},
        {"missing", "Object", "missing|Object", "null"},
        // Not checked here: the request's asset is the lookup's answer.
        {"null", "null", "null|null", "NullReferenceException"},
    };
    for (const Row& row : rows)
    {
        ScriptingObjectPtr managed = CallTestStatic("ResourcesBindingChecks", "LoadAsync", 2, [&](ManagedArgumentList& arguments) {
            arguments.AddString(row.path);
            arguments.AddString(row.type);
        });
        ASSERT_NE(nullptr, managed) << row.path;
        EXPECT_EQ(GetCoreManagedClasses().resourceRequest, ScriptingObjectGetClass(managed));
        EXPECT_EQ(row.fields, CallTestString("ResourcesBindingChecks", "RequestFields", 1,
                                             [&](ManagedArgumentList& arguments) { arguments.AddObject(managed); }));
        ScriptingObjectPtr exception = nullptr;
        ScriptingObjectPtr asset = CallTestStatic("ResourcesBindingChecks", "RequestAsset", 1,
                                                  [&](ManagedArgumentList& arguments) { arguments.AddObject(managed); }, &exception);
        if (exception != nullptr)
            EXPECT_STREQ(row.asset, ScriptingClassGetName(ScriptingObjectGetClass(exception))) << row.path;
        else
            EXPECT_EQ(row.asset, asset != nullptr ? ScriptingStringToUtf8(asset) : std::string("no answer")) << row.path;
        AsyncOperation* operation = TakeManagedAsyncOperation(managed);
        ASSERT_NE(nullptr, dynamic_cast<ResourceRequest*>(operation)) << row.path;
        GetPreloadManager().WaitForAllOperations();
        EXPECT_TRUE(operation->IsDone()) << row.path;
        EXPECT_EQ(1, operation->GetReferenceCount()) << row.path;
        operation->Release();
    }
}

TEST_F(ResourcesBindingsTest, BuiltinResourceChecksTheTypeBeforeThePath)
{
    EXPECT_EQ("NullReferenceException:(null)", Call2("Builtin", "null", ""));
    EXPECT_EQ("NullReferenceException:(null)", Call2("Builtin", "null", "Arial.ttf"));
    EXPECT_EQ("ArgumentException:Invalid path", Call2("Builtin", "Object", ""));
    EXPECT_EQ("ArgumentException:Invalid path", Call2("Builtin", "Object", "null"));
    EXPECT_EQ("null", Call2("Builtin", "TextAsset", "No Such Resource"));
}

TEST_F(ResourcesBindingsTest, UnloadAssetOfNullOrDestroyedDoesNothingAndNeverRaises)
{
    EXPECT_EQ("done", CallTestString("ResourcesBindingChecks", "Unload", 1,
                                     [](ManagedArgumentList& arguments) { arguments.AddObject(nullptr); }));
    // A game object is refused with a logged error, not an exception.
    ScriptingObjectPtr holder = GetManagedWrapper(m_Prefab->GetGameObject());
    EXPECT_EQ("done", CallTestString("ResourcesBindingChecks", "Unload", 1,
                                     [&](ManagedArgumentList& arguments) { arguments.AddObject(holder); }));
    EXPECT_NE(nullptr, Object::FindByInstanceID(m_Prefab->GetGameObject()->GetInstanceID()));
}

TEST_F(ResourcesBindingsTest, UnloadUnusedAssetsQueuesTheUnloadOperationCountingScriptReferences)
{
    ScriptingObjectPtr managed = CallTestStatic("ResourcesBindingChecks", "UnloadUnused", 0, [](ManagedArgumentList&) {});
    ASSERT_NE(nullptr, managed);
    EXPECT_EQ(GetCoreManagedClasses().asyncOperation, ScriptingObjectGetClass(managed));
    AsyncOperation* taken = TakeManagedAsyncOperation(managed);
    UnloadUnusedAssetsOperation* operation = dynamic_cast<UnloadUnusedAssetsOperation*>(taken);
    ASSERT_NE(nullptr, operation);
    EXPECT_TRUE(operation->IncludesScriptReferences());
    GetPreloadManager().WaitForAllOperations();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(1, operation->GetReferenceCount());
    operation->Release();
}

TEST_F(ResourcesBindingsTest, FindObjectsOfTypeAllSeesEveryLoadedObjectOfTheType)
{
    // Other fixtures of the program may leave named text assets loaded: every one is seen.
    dynamic_array<Object*> loaded(kMemTempAlloc);
    CollectObjectsOfType(&g_TextAssetClassRecord, loaded, false);
    std::vector<std::string> names;
    for (Object* object : loaded)
    {
        const std::string name = static_cast<TextAsset*>(object)->GetName();
        if (!name.empty())
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    std::string expected;
    for (const std::string& name : names)
        expected += (expected.empty() ? "" : ",") + name;
    for (const char* made : {"SharedText", "TexturesRoot", "Wood", "Wood2"})
        EXPECT_NE(std::string::npos, expected.find(made)) << made;
    EXPECT_EQ(expected, Call2("AllOfType", "TextAsset", ""));
    EXPECT_EQ("Wood,Wood2", Call2("AllOfType", "Object", "Wood"));
    // Not an engine object type: null after a logged error.
    EXPECT_EQ("null", Call2("AllOfType", "String", ""));
}
} // namespace
