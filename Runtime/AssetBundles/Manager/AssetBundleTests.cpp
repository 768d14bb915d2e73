#include "Runtime/AssetBundles/Manager/AssetBundle.h"

#include "Runtime/AssetBundles/Manager/Testing/AssetBundleTestFixtures.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace AssetBundleTestFixtures;
using SerializedFileTestSupport::g_TestItemClassRecord;
using SerializedFileTestSupport::kTestItemClassID;
using SerializedFileTestSupport::TestItem;

class AssetBundleTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (AssetBundle* bundle : m_Made)
            DestroyObjectNow(bundle);
    }
    AssetBundle* Make()
    {
        m_Made.push_back(NewAssetBundle());
        return m_Made.back();
    }
    std::vector<AssetBundle*> m_Made;
};

TEST_F(AssetBundleTest, ANewBundleIsAnEmptyCompatibleNamedObjectWithItsHideFlags)
{
    ASSERT_EQ(&g_AssetBundleClassRecord, FindClassByID(142));
    AssetBundle* bundle = Make();
    EXPECT_TRUE(bundle->IsDerivedFrom(g_NamedObjectClassRecord));
    EXPECT_EQ(1u, bundle->m_RuntimeCompatibility);
    EXPECT_EQ(61u, bundle->GetHideFlags());
    EXPECT_STREQ("", bundle->m_AssetBundleName.c_str());
    EXPECT_EQ(nullptr, bundle->m_ArchiveReader);
    EXPECT_FALSE(bundle->m_IsStreamedSceneAssetBundle);
    // Never transferred: every lookup fails.
    AssetBundle::Range all = bundle->GetAllAssetsRange();
    EXPECT_TRUE(all.first == all.second);
    AssetBundle::Range found = bundle->FindAssetRange("anything");
    EXPECT_TRUE(found.first == found.second);
    dynamic_array<int32_t> list(kMemTest);
    EXPECT_FALSE(bundle->CollectPreloadListForAsset(2, list));
    EXPECT_EQ(nullptr, bundle->GetStoredClass(2));
}

TEST_F(AssetBundleTest, NamesFindEntriesByPathThenShortNameThenFileName)
{
    struct Case
    {
        std::vector<const char*> keys;
        const char* name;
        std::vector<std::string> found;
    };
    const Case cases[] = {
        {{"assets/hero.prefab"}, "Assets\\Hero.prefab", {"assets/hero.prefab"}},
        {{"assets/hero.prefab"}, "HERO", {"assets/hero.prefab"}},
        {{"assets/hero.prefab"}, "hero.prefab", {"assets/hero.prefab"}},
        // Stored keys are compared as stored.
        {{"Assets/Hero.prefab"}, "Assets/Hero.prefab", {}},
        {{"assets\\hero.prefab"}, "assets\\hero.prefab", {}},
        // A name with a slash has no fallback.
        {{"assets/ui/hero.prefab"}, "ui/hero", {}},
        {{"x/hero.prefab", "y/hero.png"}, "hero", {"x/hero.prefab", "y/hero.png"}},
        {{"y/hero.prefab", "x/hero"}, "hero", {"x/hero", "y/hero.prefab"}},
        // The short-name index answers first, so the file-name index is not asked.
        {{"a/hero.prefab", "b/hero.prefab.bak"}, "hero.prefab", {"b/hero.prefab.bak"}},
        {{"readme"}, "README", {"readme"}},
        {{"folder/"}, "", {"folder/"}},
        {{"a/b.c"}, "d", {}},
    };
    for (const Case& c : cases)
    {
        AssetBundle* bundle = Make();
        std::vector<MemoryEntry> entries;
        int32_t id = 2;
        for (const char* key : c.keys)
            entries.push_back(MemoryEntry{key, id += 2, 0, 0});
        bundle->m_Container.clear();
        for (const MemoryEntry& entry : entries)
        {
            AssetInfo info;
            info.asset.instanceID = entry.asset;
            bundle->m_Container.insert(AssetBundle::AssetMap::value_type(LabelledString(entry.path), info));
        }
        bundle->RebuildIndices();
        EXPECT_EQ(c.found, KeysOf(*bundle, bundle->FindAssetRange(c.name))) << c.name << " over " << c.keys[0];
    }
}

TEST_F(AssetBundleTest, EqualPathsKeepTheirOrderAndTheFirstPathOfAnAssetGivesItsPreloadList)
{
    AssetBundle* bundle = Make();
    // Asset 10 under two paths; the path sorting first ("a/...") owns the lookup by id.
    FillBundle(*bundle,
               {{"b/shared", 20, 0, 1}, {"z/hero", 10, 1, 2}, {"a/hero", 10, 3, 1}, {"b/shared", 30, 4, 1},
                {"null/entry", 0, 0, 5}},
               {100, 101, 102, 103, 104});
    EXPECT_EQ((std::vector<std::string>{"a/hero", "b/shared", "b/shared", "null/entry", "z/hero"}),
              ContainerKeys(bundle->GetAllAssetsRange()));
    AssetBundle::Range shared = bundle->FindAssetRange("b/shared");
    ASSERT_EQ(2, std::distance(shared.first, shared.second));
    EXPECT_EQ(20, shared.first->second.asset.instanceID);
    EXPECT_EQ(30, std::next(shared.first)->second.asset.instanceID);

    dynamic_array<int32_t> list(kMemTest);
    list.push_back(7);
    EXPECT_TRUE(bundle->CollectPreloadListForAsset(10, list));
    EXPECT_EQ((std::vector<int32_t>{7, 103}), std::vector<int32_t>(list.begin(), list.end()));
    EXPECT_TRUE(bundle->CollectPreloadListForAsset(30, list));
    EXPECT_EQ((std::vector<int32_t>{7, 103, 104}), std::vector<int32_t>(list.begin(), list.end()));
    // A null asset is found by name but never by id.
    EXPECT_FALSE(bundle->CollectPreloadListForAsset(0, list));
    EXPECT_EQ(1, std::distance(bundle->FindAssetRange("entry").first, bundle->FindAssetRange("entry").second));
    EXPECT_FALSE(bundle->CollectPreloadListForAsset(99, list));
    EXPECT_EQ(3u, list.size());
}

TEST_F(AssetBundleTest, PreloadSlicesOutsideTheTableAreClippedAndReportedOnce)
{
    AssetBundle* bundle = Make();
    bundle->SetName("damaged");
    FillBundle(*bundle, {{"a", 2, 1, 5}, {"b", 4, -2, 3}, {"c", 6, 1, -1}, {"d", 8, 0, 0}}, {100, 101, 102});
    LogCapture capture;
    struct Case
    {
        int32_t asset;
        std::vector<int32_t> list;
    };
    const Case cases[] = {{2, {101, 102}}, {4, {100}}, {6, {}}, {8, {}}};
    for (const Case& c : cases)
    {
        dynamic_array<int32_t> list(kMemTest);
        EXPECT_TRUE(bundle->CollectPreloadListForAsset(c.asset, list)) << c.asset;
        EXPECT_EQ(c.list, std::vector<int32_t>(list.begin(), list.end())) << c.asset;
    }
    ASSERT_EQ(1u, capture.Entries().size());
    EXPECT_EQ("AssetBundle 'damaged' lists a preload range outside its preload table; the range is clipped to the "
              "table.",
              capture.Entries()[0].message);
}

// A file of three test items (local ids 5, 6, 7) and a bundle at local id 1 naming two of them and
// one local id the file lacks.
StoredAssetBundle MakeStoredBundle(int version)
{
    StoredAssetBundle stored;
    stored.version = version;
    stored.m_Name = "props";
    stored.AddPreload(0, 5);
    stored.AddPreload(0, 6);
    stored.AddPreload(0, 7);
    stored.Add("assets/crate.prefab", 5, 0, 2);
    stored.Add("assets/crate.prefab", 6, 2, 1);
    stored.Add("assets/ghost.asset", 9, 0, 0);
    stored.m_MainAsset.asset.m_PathID = 7;
    stored.m_MainAsset.preloadIndex = 1;
    stored.m_MainAsset.preloadSize = 2;
    stored.m_RuntimeCompatibility = 1;
    stored.m_AssetBundleName = "props.bundle";
    stored.m_Dependencies.push_back(InlineString("textures.bundle", kMemTest));
    stored.m_Dependencies.push_back(InlineString("shaders.bundle", kMemTest));
    stored.m_IsStreamedSceneAssetBundle = false;
    return stored;
}

struct FileBundleCase
{
    const char* label;
    int version;
    bool typeTrees;
    bool bigEndian;
};

class AssetBundleFileTest : public testing::TestWithParam<FileBundleCase>
{
};

TEST_P(AssetBundleFileTest, ABundleReadFromItsFileHasItsFieldsIndexesAndStoredClasses)
{
    const FileBundleCase& c = GetParam();
    SerializeFileFixtures::ScratchFolder folder;
    const std::string path = folder.File(std::string("props-") + c.label);
    SerializedFileWriter writer;
    writer.SetTypeTreesEnabled(c.typeTrees);
    writer.SetBigEndian(c.bigEndian);
    StoredAssetBundle stored = MakeStoredBundle(c.version);
    writer.AddObject(1, 142, stored);
    TestItem item(kMemTest, kCreateUnregistered);
    for (int64_t localID : {5, 6, 7})
        writer.AddObject(localID, kTestItemClassID, item);
    ASSERT_TRUE(writer.WriteToPath(path.c_str()));

    PersistentObjectManager* manager = GetPersistentObjectManager();
    const int32_t id5 = manager->InstanceIDFromPathAndFileID(path, 5);
    const int32_t id6 = manager->InstanceIDFromPathAndFileID(path, 6);
    const int32_t id7 = manager->InstanceIDFromPathAndFileID(path, 7);
    const int32_t id9 = manager->InstanceIDFromPathAndFileID(path, 9);
    Object* object = ReadObjectByInstanceID(manager->InstanceIDFromPathAndFileID(path, 1));
    ASSERT_NE(nullptr, object);
    ASSERT_EQ(&g_AssetBundleClassRecord, object->GetClassRecord());
    AssetBundle* bundle = static_cast<AssetBundle*>(object);

    EXPECT_STREQ("props", bundle->GetName());
    EXPECT_EQ(c.version >= 3 ? 1u : 0u, bundle->m_RuntimeCompatibility);
    EXPECT_STREQ("props.bundle", bundle->m_AssetBundleName.c_str());
    ASSERT_EQ(2u, bundle->m_Dependencies.size());
    EXPECT_STREQ("textures.bundle", bundle->m_Dependencies[0].c_str());
    EXPECT_STREQ("shaders.bundle", bundle->m_Dependencies[1].c_str());
    EXPECT_EQ(id7, bundle->m_MainAsset.asset.instanceID);
    EXPECT_EQ(1, bundle->m_MainAsset.preloadIndex);
    EXPECT_EQ(2, bundle->m_MainAsset.preloadSize);
    ASSERT_EQ(3u, bundle->m_PreloadTable.size());
    EXPECT_EQ(id6, bundle->m_PreloadTable[1].instanceID);

    AssetBundle::Range crates = bundle->FindAssetRange("CRATE");
    ASSERT_EQ(2, std::distance(crates.first, crates.second));
    EXPECT_EQ(id5, crates.first->second.asset.instanceID);
    EXPECT_EQ(id6, std::next(crates.first)->second.asset.instanceID);
    dynamic_array<int32_t> list(kMemTest);
    EXPECT_TRUE(bundle->CollectPreloadListForAsset(id5, list));
    EXPECT_TRUE(bundle->CollectPreloadListForAsset(id6, list));
    EXPECT_EQ((std::vector<int32_t>{id5, id6, id7}), std::vector<int32_t>(list.begin(), list.end()));
    // Classes come from the file without loading the assets; the missing object has none.
    EXPECT_EQ(&g_TestItemClassRecord, bundle->GetStoredClass(id5));
    EXPECT_EQ(&g_TestItemClassRecord, bundle->GetStoredClass(id6));
    EXPECT_EQ(nullptr, bundle->GetStoredClass(id9));
    EXPECT_EQ(nullptr, Object::FindByInstanceIDLocked(id5, true));

    DestroyObjectNow(object);
    manager->CloseAllFiles();
    manager->RemoveInstanceIDsOfPath(path);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, AssetBundleFileTest,
    testing::Values(FileBundleCase{"v3-trees", 3, true, false}, FileBundleCase{"v3-plain", 3, false, false},
                    FileBundleCase{"v3-plain-swapped", 3, false, true}, FileBundleCase{"v2-trees", 2, true, false}),
    [](const testing::TestParamInfo<FileBundleCase>& info) {
        std::string name = info.param.label;
        for (char& ch : name)
            if (ch == '-')
                ch = '_';
        return name;
    });

TEST(AssetBundleVersion1File, EntriesGetEmptyPreloadListsAndTheBundleIsNotCompatible)
{
    SerializeFileFixtures::ScratchFolder folder;
    const std::string path = folder.File("old-props");
    StoredAssetBundleVersion1 stored;
    stored.m_Name = "old";
    StoredPair<StoredReference> entry;
    entry.first = "assets/b.prefab";
    entry.second.m_PathID = 5;
    stored.m_Container.entries.push_back(entry);
    entry.first = "assets/a.prefab";
    entry.second.m_PathID = 6;
    stored.m_Container.entries.push_back(entry);
    stored.m_MainAsset.m_PathID = 6;
    stored.m_AssetBundleName = "ignored";
    SerializedFileWriter writer;
    writer.AddObject(1, 142, stored);
    ASSERT_TRUE(writer.WriteToPath(path.c_str()));

    PersistentObjectManager* manager = GetPersistentObjectManager();
    Object* object = ReadObjectByInstanceID(manager->InstanceIDFromPathAndFileID(path, 1));
    ASSERT_NE(nullptr, object);
    AssetBundle* bundle = static_cast<AssetBundle*>(object);
    EXPECT_STREQ("old", bundle->GetName());
    EXPECT_EQ(0u, bundle->m_RuntimeCompatibility);
    // Nothing but the container and the main asset is read.
    EXPECT_STREQ("", bundle->m_AssetBundleName.c_str());
    EXPECT_EQ((std::vector<std::string>{"assets/a.prefab", "assets/b.prefab"}), ContainerKeys(bundle->GetAllAssetsRange()));
    const int32_t id6 = manager->InstanceIDFromPathAndFileID(path, 6);
    EXPECT_EQ(id6, bundle->m_MainAsset.asset.instanceID);
    EXPECT_EQ(0, bundle->m_MainAsset.preloadSize);
    dynamic_array<int32_t> list(kMemTest);
    EXPECT_TRUE(bundle->CollectPreloadListForAsset(id6, list));
    EXPECT_TRUE(list.empty());
    DestroyObjectNow(object);
    manager->CloseAllFiles();
    manager->RemoveInstanceIDsOfPath(path);
}

TEST_F(AssetBundleTest, WritingKeepsTheFieldsAndAPlainReadGivesThemBackWithIndexes)
{
    AssetBundle* source = Make();
    source->SetName("src");
    FillBundle(*source, {{"x/b.png", -20, 0, 1}, {"x/a.png", -22, 1, 1}}, {-20, -22});
    source->m_AssetBundleName.Set("src.bundle");
    source->m_Dependencies.resize(1);
    source->m_Dependencies[0].Set("dep");
    source->m_IsStreamedSceneAssetBundle = true;
    dynamic_array<uint8_t> bytes(kMemTest);
    MemoryCacheWriter cacheWriter(bytes);
    StreamedBinaryWriter writer(0);
    writer.GetCachedWriter().InitWrite(cacheWriter);
    source->SerializeWrite(writer);
    ASSERT_TRUE(writer.GetCachedWriter().CompleteWriting());
    EXPECT_EQ(1u, source->m_RuntimeCompatibility);
    EXPECT_EQ(2, std::distance(source->FindAssetRange("a").first, source->FindAssetRange("b").second));

    AssetBundle* read = Make();
    MemoryCacheReader cache(bytes);
    StreamedBinaryReader reader(0, kMemTest);
    reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
    read->SerializeRead(reader);
    EXPECT_STREQ("src", read->GetName());
    EXPECT_EQ(1u, read->m_RuntimeCompatibility);
    EXPECT_STREQ("src.bundle", read->m_AssetBundleName.c_str());
    ASSERT_EQ(1u, read->m_Dependencies.size());
    EXPECT_STREQ("dep", read->m_Dependencies[0].c_str());
    EXPECT_TRUE(read->m_IsStreamedSceneAssetBundle);
    EXPECT_EQ((std::vector<std::string>{"x/a.png"}), KeysOf(*read, read->FindAssetRange("A.PNG")));
    dynamic_array<int32_t> list(kMemTest);
    EXPECT_TRUE(read->CollectPreloadListForAsset(-20, list));
    EXPECT_EQ((std::vector<int32_t>{-20}), std::vector<int32_t>(list.begin(), list.end()));
}
} // namespace
