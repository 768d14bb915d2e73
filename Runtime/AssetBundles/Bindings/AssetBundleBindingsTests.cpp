#include "Runtime/AssetBundles/Manager/AssetBundle.h"
#include "Runtime/AssetBundles/Manager/AssetBundleManager.h"
#include "Runtime/Files/ArchiveStorageReader.h"
#include "Runtime/AssetBundles/Manager/AssetBundleManifest.h"
#include "Runtime/AssetBundles/Manager/Testing/StoredAssetBundle.h"
#include "Runtime/Mono/ScriptClasses/TextAsset.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Tools/ArchiveWriter/ArchiveWriter.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/AssetBundles/Bindings/Testing/AssetBundleBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptingAPI.h"
// The bundles read their files through the file layer and its read thread.
#include "Runtime/Serialize/Testing/SerializeFileFixtures.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace ObjectBindingTestSupport;

inline const bool g_BundleClassesForBindingTests = AddCoreClassHookInstallerForTests(&AssetBundle::InstallClassHooks) &&
                                                   AddCoreClassHookInstallerForTests(&AssetBundleManifest::InstallClassHooks);

namespace
{
const char* const kBundleScripts = "AssetBundleBindingScripts";

std::string Lines(std::initializer_list<const char*> lines)
{
    std::string text;
    for (const char* line : lines)
    {
        if (!text.empty())
            text += "\n";
        text += line;
    }
    return text;
}

class AssetBundleBindingsTest : public ObjectBindingTest
{
protected:
    void TearDown() override
    {
        // Objects a test destroyed itself are gone from the table.
        for (size_t i = 0; i < m_Made.size(); ++i)
        {
            if (Object::FindByInstanceID(m_IDs[i]) == m_Made[i])
                DestroyObjectNow(m_Made[i]);
        }
        ObjectBindingTest::TearDown();
    }
    template<class T>
    T* Make(const ClassRecord& record)
    {
        Object* object = Object::CreateByFactory(&record, 0, kMemBaseObject, kCreateAndRegister);
        m_Made.push_back(object);
        m_IDs.push_back(object->GetInstanceID());
        return static_cast<T*>(object);
    }
    AssetBundleManifest* MakeManifest()
    {
        return Make<AssetBundleManifest>(g_AssetBundleManifestClassRecord);
    }
    AssetBundle* MakeBundle(bool scenes, Object* mainAsset)
    {
        AssetBundle* bundle = Make<AssetBundle>(g_AssetBundleClassRecord);
        bundle->SetName("props");
        bundle->m_IsStreamedSceneAssetBundle = scenes;
        const char* keys[] = {"assets/hero.prefab", "assets/a.png", "assets/hero.prefab"};
        for (const char* key : keys)
        {
            AssetInfo info;
            info.asset.instanceID = 2;
            bundle->m_Container.insert(AssetBundle::AssetMap::value_type(LabelledString(key), info));
        }
        bundle->m_MainAsset.asset.instanceID = mainAsset != nullptr ? mainAsset->GetInstanceID() : 0;
        bundle->RebuildIndices();
        return bundle;
    }
    // The wrapper of an object destroyed afterwards: its native pointer is null.
    static ScriptingObjectPtr DestroyedWrapper(Object& object)
    {
        ScriptingObjectPtr wrapper = GetManagedWrapper(&object);
        EXPECT_NE(nullptr, wrapper);
        DestroyObjectNow(&object);
        EXPECT_EQ(nullptr, GetScriptingObjectNativePointer(wrapper));
        return wrapper;
    }
    static std::string Call(const char* method, std::initializer_list<ScriptingObjectPtr> objects)
    {
        return CallTestString(kBundleScripts, method, static_cast<int>(objects.size()), [&](ManagedArgumentList& arguments) {
            for (ScriptingObjectPtr object : objects)
                arguments.AddObject(object);
        });
    }

    std::vector<Object*> m_Made;
    std::vector<int32_t> m_IDs;
};

TEST_F(AssetBundleBindingsTest, ManifestQueriesAnswerSortedNamesAndKeepWhatTheyInserted)
{
    AssetBundleManifest* manifest = MakeManifest();
    const std::pair<int32_t, const char*> names[] = {{0, "a"}, {1, "b"}, {2, "Zed"}};
    for (const auto& name : names)
    {
        AssetBundleNameEntry entry;
        entry.first = name.first;
        entry.second.Set(name.second, kMemString);
        manifest->m_AssetBundleNames.entries.push_back(entry);
    }
    AssetBundleInfoEntry a;
    a.first = 0;
    for (int i = 0; i < 16; ++i)
        a.second.AssetBundleHash.hashData.bytes[i] = static_cast<uint8_t>(0xA0 + i);
    a.second.AssetBundleDependencies.indices.push_back(1);
    a.second.AssetBundleDependencies.indices.push_back(5);
    AssetBundleInfoEntry b;
    b.first = 1;
    b.second.AssetBundleDependencies.indices.push_back(0);
    manifest->m_AssetBundleInfos.entries.push_back(a);
    manifest->m_AssetBundleInfos.entries.push_back(b);
    manifest->m_AssetBundlesWithVariant.indices.push_back(2);

    LogCapture capture;
    EXPECT_EQ(Lines({"all=[Zed,a,b]", "variants=[Zed]", "direct A=[,b]", "every a=[,b]", "every b=[,a]",
                     "all again=[,Zed,a,b]", "direct null=[]", "direct unknown=[]",
                     "hash a=a3a2a1a0 a7a6a5a4 abaaa9a8 afaeadac text a0a1a2a3a4a5a6a7a8a9aaabacadaeaf",
                     "hash unknown=00000000 00000000 00000000 00000000 text 00000000000000000000000000000000"}),
              Call("ManifestQueries", {GetManagedWrapper(manifest)}));
    ASSERT_EQ(1u, capture.Entries().size());
    EXPECT_EQ("AssetBundle with name \"Unknown\\Name\" doesn't exist in the AssetBundleManifest.",
              capture.Entries()[0].message);
    // The null name took the empty name that the direct query of "A" inserted, and an info with it.
    EXPECT_EQ(4u, manifest->m_AssetBundleNames.entries.size());
    EXPECT_EQ(3u, manifest->m_AssetBundleInfos.entries.size());
}

TEST_F(AssetBundleBindingsTest, ManifestBindingsOnAGoneManifestRaiseNullReferenceWithoutMessage)
{
    ScriptingObjectPtr dead = DestroyedWrapper(*MakeManifest());
    EXPECT_EQ(Lines({"GetAllAssetBundles=NRE", "GetAllAssetBundlesWithVariant=NRE", "GetAssetBundleHash=NRE",
                     "GetAssetBundleHashOfNull=NRE", "GetDirectDependencies=NRE", "GetAllDependencies=NRE"}),
              Call("ManifestOnDestroyed", {dead}));
}

TEST_F(AssetBundleBindingsTest, BundleQueriesAndNameLoadsOfAnAssetBundleAndOfASceneBundle)
{
    GameObject* hero = MakeGameObject("hero");
    // Name loads find nothing here: these entries come from no file, so no stored class fits.
    EXPECT_EQ(Lines({"isStreamedScene=False", "mainAsset=hero", "contains hero=True", "contains null=False",
                     "names=[assets/a.png,assets/hero.prefab]", "scenes=[]", "asset=null", "LoadAsset=none",
                     "LoadAssetAsync=none", "subAssets=[]", "LoadAssetWithSubAssets=none",
                     "LoadAssetWithSubAssetsAsync=none", "Load=null", "LoadAsync=null", "LoadAll=null"}),
              Call("BundleCalls", {GetManagedWrapper(MakeBundle(false, hero))}));
    const char* const refused = "InvalidOperationException:This method cannot be used on a streamed scene AssetBundle.";
    const std::string expected = Lines({"isStreamedScene=True", "mainAsset=null", "contains hero=True",
                                        "contains null=False", "names=[]",
                                        "scenes=[assets/a.png,assets/hero.prefab,assets/hero.prefab]"}) +
                                 "\nLoadAsset=" + refused + "\nLoadAssetAsync=" + refused +
                                 "\nLoadAssetWithSubAssets=" + refused + "\nLoadAssetWithSubAssetsAsync=" + refused +
                                 "\nLoad=null\nLoadAsync=null\nLoadAll=null";
    EXPECT_EQ(expected, Call("BundleCalls", {GetManagedWrapper(MakeBundle(true, nullptr))}));
}

TEST_F(AssetBundleBindingsTest, BundleBindingsOnAGoneBundleRaiseNullReferenceWithoutMessage)
{
    // A scene bundle: the gone object is reported before the kind of bundle is asked.
    ScriptingObjectPtr dead = DestroyedWrapper(*MakeBundle(true, nullptr));
    EXPECT_EQ(Lines({"get_mainAsset=NRE", "get_isStreamedSceneAssetBundle=NRE", "Contains=NRE",
                     "LoadAsset_Internal=NRE", "LoadAssetAsync_Internal=NRE", "LoadAssetWithSubAssets_Internal=NRE",
                     "LoadAssetWithSubAssetsAsync_Internal=NRE", "GetAllAssetNames=NRE", "GetAllScenePaths=NRE",
                     "Unload=NRE", "Load=none", "LoadAsync=none", "LoadAll=none"}),
              Call("BundleOnDestroyed", {dead}));
}

TEST_F(AssetBundleBindingsTest, RequestsWithoutAnOperationRaiseNullReferenceGetRef)
{
    ScriptingObjectPtr request = ScriptingObjectNew(GetCoreManagedClasses().assetBundleRequest);
    ScriptingObjectPtr createRequest = ScriptingObjectNew(GetCoreManagedClasses().assetBundleCreateRequest);
    ASSERT_NE(nullptr, request);
    ASSERT_NE(nullptr, createRequest);
    EXPECT_EQ(Lines({"get_asset=NRE:GetRef", "get_allAssets=NRE:GetRef", "get_assetBundle=NRE:GetRef",
                     "DisableCompatibilityChecks=NRE:GetRef", "get_asset of null=NRE:GetRef"}),
              Call("RequestsWithoutOperation", {request, createRequest}));
}

TEST_F(AssetBundleBindingsTest, LoadsThatFindNoBundleAnswerNull)
{
    LogCapture capture;
    const std::string missing = "/nonexistent-folder-of-bundles/missing.bundle";
    const std::string text = CallTestString(kBundleScripts, "LoadsWithoutBundle", 1, [&](ManagedArgumentList& arguments) {
        arguments.AddObject(ScriptingStringNew(missing.c_str()));
    });
    EXPECT_EQ(Lines({"bundle=null", "LoadFromMemory null=none", "request=null", "LoadFromMemoryAsync null=none",
                     "bundle=null", "LoadFromMemory junk=none", "bundle=null", "LoadFromFile missing=none",
                     "request=made", "request bundle=null", "LoadFromFileAsync missing=none"}),
              text);
    // The null arrays say nothing; the junk bytes and the two missing files are reported by the loads.
    EXPECT_EQ(3u, capture.Entries().size());
}

// A bundle of two text assets, its serialized file stored as the archive's first node.
std::vector<uint8_t> MakeTextBundle()
{
    SerializedFileWriter writer;
    AssetBundleTestFixtures::StoredAssetBundle stored;
    stored.m_Name = "texts";
    stored.m_AssetBundleName = "texts";
    stored.AddPreload(0, 5);
    stored.AddPreload(0, 6);
    stored.Add("assets/barrel.txt", 6, 1, 1);
    stored.Add("assets/crate.txt", 5, 0, 1);
    writer.AddObject(1, 142, stored);
    const char* const texts[][2] = {{"crate", "wooden"}, {"barrel", "oaken"}};
    for (int i = 0; i < 2; ++i)
    {
        TextAsset text(kMemTest, kCreateUnregistered);
        text.SetName(texts[i][0]);
        text.SetScriptText(LabelledString(texts[i][1]), true);
        writer.AddObject(5 + i, 49, text);
    }
    dynamic_array<uint8_t> file(kMemTest);
    EXPECT_TRUE(writer.WriteToBuffer(file));
    ArchiveWriter archive;
    archive.AddNode("CAB-texts", kStorageNodeSerializedFile, std::string(reinterpret_cast<const char*>(file.data()), file.size()));
    return archive.Write();
}

class LoadedAssetBundleTest : public AssetBundleBindingsTest
{
protected:
    void SetUp() override
    {
        AssetBundleBindingsTest::SetUp();
        m_MadeRegistry = GetAssetBundleManagerIfExists() == nullptr;
        if (m_MadeRegistry)
            CreateAssetBundleManager();
    }
    void TearDown() override
    {
        if (PreloadManager* preload = GetPreloadManagerIfExists())
            preload->WaitForAllOperations();
        if (m_MadeRegistry)
            DestroyAssetBundleManager();
        AssetBundleBindingsTest::TearDown();
    }
    bool m_MadeRegistry = false;
};

TEST_F(LoadedAssetBundleTest, ABundleFromBytesLoadsItsAssetsByNameAndTypeAtOnceAndAsRequests)
{
    const std::vector<uint8_t> bytes = MakeTextBundle();
    ScriptingArrayPtr array = CreateScriptingArray(GetMonoRuntimeFunctions().mono_get_byte_class(), 1, bytes.size());
    ASSERT_NE(nullptr, array);
    std::memcpy(GetScriptingArrayFirstElementPtr(array), bytes.data(), bytes.size());
    auto load = [&](const char* method) {
        const std::string text = CallTestString("LoadedAssetBundleScripts", method, 1,
                                                [&](ManagedArgumentList& arguments) { arguments.AddObject(array); });
        // An unloaded bundle's own object stays until the object model destroys it.
        dynamic_array<Object*> bundles(kMemTest);
        CollectObjectsOfType(&g_AssetBundleClassRecord, bundles, false);
        EXPECT_EQ(1u, bundles.size()) << method;
        for (Object* bundle : bundles)
            DestroyObjectNow(bundle);
        return text;
    };
    EXPECT_EQ(Lines({"bundle=texts", "asset=crate(wooden)", "as a texture=null",
                     "every asset=[barrel(oaken),crate(wooden)]", "with sub-assets=[barrel(oaken)]",
                     "request asset=barrel(oaken)", "request all=[barrel(oaken),crate(wooden)]",
                     "every text=[barrel(oaken),crate(wooden)] textures=0", "request text=crate(wooden) texture=null",
                     "names=assets/barrel.txt,assets/crate.txt", "crate after unload=gone"}),
              load("LoadsFromBytes"));
    EXPECT_EQ(Lines({"async bundle=texts", "async asset=barrel(oaken)", "barrel after unload=barrel(oaken)"}),
              load("LoadsFromBytesAsynchronously"));
    // The assets the bundle left loaded go here, so that later tests of the program do not find them.
    dynamic_array<Object*> texts(kMemTest);
    CollectObjectsOfType(&g_TextAssetClassRecord, texts, false);
    for (Object* text : texts)
        if (strcmp(text->GetName(), "barrel") == 0 || strcmp(text->GetName(), "crate") == 0)
            DestroyObjectNow(text);
}
} // namespace
