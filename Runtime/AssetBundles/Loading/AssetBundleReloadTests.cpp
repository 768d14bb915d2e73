// A bundle loaded again after an unload that kept its objects, as a game that updates a bundle at
// run time does it: every asset loaded by name, the bundle unloaded keeping them, what it loaded
// destroyed, and the bundle loaded again. The kept objects stay what their ids name; destroyed ones
// are gone with their ids. Prefabs whose stored links disagree are repaired as they are read, so
// that no component, game object or transform is left pointing at one a destruction freed.

#include "Runtime/AssetBundles/Loading/AssetBundleLoadOperation.h"
#include "Runtime/AssetBundles/Loading/AssetBundleUnload.h"
#include "Runtime/AssetBundles/Manager/AssetBundleManager.h"
#include "Runtime/AssetBundles/Manager/Testing/AssetBundleTestFixtures.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"
#include "Tools/SerializedFileWriter/StoredGameObjectForms.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using namespace AssetBundleTestFixtures;

const char* const kReloadFilePath = "archive:/CAB-reload/CAB-reload";
const char* const kUnlistedComponentMessage = "CheckConsistency: GameObject does not reference component Transform. Fixing.";

// A bundle of game objects and transforms written by hand, one serialized file in an archive.
class StoredPrefabBundle
{
public:
    StoredPrefabBundle()
    {
        m_Bundle.m_Name = "reload";
        m_Bundle.m_AssetBundleName = "reload";
    }
    void AddGameObject(int64_t localID, const char* name, std::initializer_list<int64_t> components)
    {
        StoredGameObject gameObject;
        for (int64_t component : components)
            gameObject.components.push_back(StoredObjectReference{0, component});
        gameObject.name = name;
        m_Writer.AddObject(localID, g_GameObjectClassRecord.classID, gameObject);
    }
    void AddTransform(int64_t localID, int64_t gameObject, int64_t father, const std::vector<int64_t>& children)
    {
        StoredTransform transform;
        transform.gameObject.pathID = gameObject;
        transform.father.pathID = father;
        for (int64_t child : children)
            transform.children.push_back(StoredObjectReference{0, child});
        m_Writer.AddObject(localID, g_TransformClassRecord.classID, transform);
    }
    // A container entry whose preload slice lists the objects given.
    void AddAsset(const char* path, int64_t localID, std::initializer_list<int64_t> slice)
    {
        m_Bundle.Add(path, localID, static_cast<int32_t>(m_Bundle.m_PreloadTable.size()), static_cast<int32_t>(slice.size()));
        for (int64_t object : slice)
            m_Bundle.AddPreload(0, object);
    }
    // The archive's path; empty when it cannot be written.
    std::string Write(SerializeFileFixtures::ScratchFolder& folder)
    {
        m_Writer.AddObject(1, g_AssetBundleClassRecord.classID, m_Bundle);
        dynamic_array<uint8_t> file(kMemTest);
        if (!m_Writer.WriteToBuffer(file))
            return std::string();
        ArchiveWriter archive;
        archive.AddNode("CAB-reload", kStorageNodeSerializedFile, file.data(), file.size());
        const std::string path = folder.File("reload.bundle");
        return archive.WriteToPath(path) ? path : std::string();
    }

private:
    SerializedFileWriter m_Writer;
    StoredAssetBundle m_Bundle;
};

int32_t InstanceIDOf(int64_t localID)
{
    return GetPersistentObjectManager()->InstanceIDFromPathAndFileID(kReloadFilePath, localID);
}

// The object of the id when it is in memory; never loads it.
Object* InMemory(int32_t instanceID)
{
    const InstanceIDMap* map = GetInstanceIDMap();
    return map != nullptr && instanceID != 0 ? map->Find(instanceID) : nullptr;
}

GameObject* AsGameObject(Object* object)
{
    return object != nullptr && object->IsDerivedFrom(g_GameObjectClassRecord) ? static_cast<GameObject*>(object) : nullptr;
}

// Every component of the file in memory belongs to a live game object that lists it, and every
// component a game object of the file lists links back to it; the failures name the object.
std::vector<std::string> DisagreeingLinks()
{
    std::vector<std::string> found;
    dynamic_array<int32_t> ids(kMemTest);
    GetPersistentObjectManager()->GetInstanceIDsOfFile(kReloadFilePath, ids);
    for (int32_t id : ids)
    {
        Object* object = InMemory(id);
        if (object == nullptr)
            continue;
        if (GameObject* gameObject = AsGameObject(object))
        {
            for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
            {
                const Component* component = gameObject->GetComponentAtIndex(i);
                if (component == nullptr || component->GetGameObject() != gameObject)
                    found.push_back(std::string(gameObject->GetName()) + " lists a component of another");
            }
        }
        else if (object->IsDerivedFrom(g_ComponentClassRecord))
        {
            const Component* component = static_cast<Component*>(object);
            const GameObject* owner = component->GetGameObject();
            const bool live = owner != nullptr && InMemory(owner->GetInstanceID()) == owner;
            if (owner != nullptr && (!live || owner->GetComponentIndex(component) < 0))
                found.push_back("component " + std::to_string(id) + " links to a game object that does not list it");
        }
    }
    return found;
}

class AssetBundleReloadTest : public testing::Test
{
protected:
    void SetUp() override { CreateAssetBundleManager(); }
    void TearDown() override
    {
        for (AssetBundle* bundle : m_Bundles)
        {
            if (bundle->m_ArchiveReader != nullptr)
                UnloadAssetBundle(bundle, false);
        }
        // Game objects go with their components (a repair may have given one a component of its own).
        dynamic_array<int32_t> ids(kMemTest);
        GetPersistentObjectManager()->GetInstanceIDsOfFile(kReloadFilePath, ids);
        for (int32_t id : ids)
        {
            if (GameObject* gameObject = AsGameObject(InMemory(id)))
                DestroyObjectWithRules(gameObject, false);
        }
        for (int32_t id : ids)
        {
            if (Object* object = InMemory(id))
                DestroyObjectNow(object);
        }
        GetPersistentObjectManager()->RemoveInstanceIDsOfPath(kReloadFilePath);
        DestroyAssetBundleManager();
    }
    // The bundle written and loaded, and its asset "hero" loaded by name (null on failure).
    GameObject* LoadHero(StoredPrefabBundle& stored, AssetBundle*& bundle)
    {
        m_Path = stored.Write(m_Folder);
        bundle = m_Path.empty() ? nullptr : Load(m_Path);
        return bundle != nullptr ? AsGameObject(bundle->LoadAsset("hero", nullptr)) : nullptr;
    }
    AssetBundle* Load(const std::string& path)
    {
        AssetBundle* bundle = LoadAssetBundleFromFile(path.c_str(), 0, 0);
        if (bundle != nullptr && std::find(m_Bundles.begin(), m_Bundles.end(), bundle) == m_Bundles.end())
            m_Bundles.push_back(bundle);
        return bundle;
    }

    SerializeFileFixtures::ScratchFolder m_Folder;
    std::string m_Path;
    std::vector<AssetBundle*> m_Bundles;
    ObjectTestFixtures::SilencedConsole m_Quiet;
};

// Local ids: "hero" is the game object 2 with its transform 3 and the child 4 with its transform 5;
// "kept" is the game object 6 with its transform 7.
TEST_F(AssetBundleReloadTest, TheSecondLoadGivesTheKeptObjectsAndNothingForTheDestroyedOnes)
{
    StoredPrefabBundle stored;
    stored.AddGameObject(2, "Hero", {3});
    stored.AddTransform(3, 2, 0, {5});
    stored.AddGameObject(4, "Arm", {5});
    stored.AddTransform(5, 4, 3, {});
    stored.AddGameObject(6, "Kept", {7});
    stored.AddTransform(7, 6, 0, {});
    stored.AddAsset("assets/hero.prefab", 2, {2, 3, 4, 5});
    stored.AddAsset("assets/kept.prefab", 6, {6, 7});
    const std::string path = stored.Write(m_Folder);
    ASSERT_FALSE(path.empty());

    LogCapture log;
    AssetBundle* first = Load(path);
    ASSERT_NE(nullptr, first);
    Object* hero = first->LoadAsset("hero", nullptr);
    Object* kept = first->LoadAsset("kept", nullptr);
    ASSERT_NE(nullptr, hero);
    ASSERT_NE(nullptr, kept);
    const int32_t keptID = kept->GetInstanceID();
    const int32_t heroIDs[] = {InstanceIDOf(2), InstanceIDOf(3), InstanceIDOf(4), InstanceIDOf(5)};
    UnloadAssetBundle(first, false);
    DestroyObjectWithRules(hero, false);
    for (int32_t id : heroIDs)
        EXPECT_EQ(nullptr, InMemory(id));

    // The bundle object stayed with its ids too: the second load takes it up again.
    EXPECT_EQ(first, Load(path));
    EXPECT_EQ(kept, first->LoadAsset("kept", nullptr));
    EXPECT_EQ(keptID, InstanceIDOf(6));
    EXPECT_EQ(nullptr, first->LoadAsset("hero", nullptr));
    EXPECT_TRUE(DisagreeingLinks().empty());
    // Agreeing links are repaired silently.
    for (const CapturedLogEntry& entry : log.Entries())
        EXPECT_EQ(std::string::npos, entry.message.find("CheckConsistency")) << entry.message;
}

// The smallest prefab that showed it: the transform 3 links to the game object 2, which does not
// list it, and the game object 4 (a second asset of the same name, which loading by name never
// reaches) lists it. Destroying 2 once left 3 alive with a link to the freed game object, and the
// second load woke 4 through it.
TEST_F(AssetBundleReloadTest, AComponentItsGameObjectDoesNotListGoesWithThatGameObject)
{
    StoredPrefabBundle stored;
    stored.AddGameObject(2, "Lone", {});
    stored.AddTransform(3, 2, 0, {});
    stored.AddGameObject(4, "Lister", {3});
    stored.AddAsset("assets/hero.prefab", 2, {2, 3});
    stored.AddAsset("assets/hero.prefab", 4, {4});

    LogCapture log;
    AssetBundle* first = nullptr;
    GameObject* lone = LoadHero(stored, first);
    ASSERT_NE(nullptr, lone);
    EXPECT_EQ(1, log.Count(kUnlistedComponentMessage));
    const int32_t transformID = InstanceIDOf(3);
    Object* transform = InMemory(transformID);
    ASSERT_NE(nullptr, transform);
    EXPECT_GE(lone->GetComponentIndex(static_cast<Component*>(transform)), 0);
    EXPECT_TRUE(DisagreeingLinks().empty());

    UnloadAssetBundle(first, false);
    DestroyObjectWithRules(lone, false);
    EXPECT_EQ(nullptr, InMemory(transformID));

    log.Clear();
    ASSERT_EQ(first, Load(m_Path));
    dynamic_array<Object*> assets(kMemTest);
    first->LoadAssetWithSubAssets("", nullptr, assets);
    ASSERT_EQ(1u, assets.size());
    GameObject* lister = AsGameObject(assets[0]);
    ASSERT_NE(nullptr, lister);
    EXPECT_STREQ("Lister", lister->GetName());
    // 3 and 2 were read anew under new ids: 3 went back to 2, and 4 let it go.
    EXPECT_NE(transformID, InstanceIDOf(3));
    EXPECT_EQ(1, log.Count(kUnlistedComponentMessage));
    EXPECT_EQ(1, log.Count("Failed to load component (Transform)! Removing it!"));
    EXPECT_TRUE(DisagreeingLinks().empty());
}

// Transform links that disagree in a stored prefab: the hierarchy is built over live children only,
// walks up it end, and destroying the prefab frees every transform once.
TEST_F(AssetBundleReloadTest, TransformLinksThatDisagreeAreRepairedBeforeTheHierarchyIsBuilt)
{
    struct Case
    {
        const char* what;
        int64_t rootFather;
        std::vector<int64_t> rootChildren;
        int64_t childFather;
        const char* message;
    };
    const Case cases[] = {
        {"a child that is not in the file", 0, {5, 99}, 3, "CheckConsistency: Transform child can't be loaded"},
        {"a child whose parent is another", 0, {5}, 0, "CheckConsistency: Transform child has another parent"},
        {"parents that loop", 5, {5}, 3, "CheckConsistency: Transform parent chain loops back to the transform; detached it from its parent"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        StoredPrefabBundle stored;
        stored.AddGameObject(2, "Hero", {3});
        stored.AddTransform(3, 2, c.rootFather, c.rootChildren);
        stored.AddGameObject(4, "Arm", {5});
        stored.AddTransform(5, 4, c.childFather, {});
        stored.AddAsset("assets/hero.prefab", 2, {2, 3, 4, 5});

        LogCapture log;
        AssetBundle* bundle = nullptr;
        GameObject* hero = LoadHero(stored, bundle);
        ASSERT_NE(nullptr, hero);
        EXPECT_EQ(1, log.Count(c.message));
        for (int64_t localID : {3, 5})
        {
            Transform* transform = static_cast<Transform*>(InMemory(InstanceIDOf(localID)));
            ASSERT_NE(nullptr, transform);
            for (size_t i = 0; i < transform->GetChildrenCount(); ++i)
                EXPECT_EQ(transform, transform->GetChild(i)->GetParent()) << localID;
            Transform* father = transform->GetParent();
            EXPECT_TRUE(father == nullptr || father->FindChildEntry(transform) != father->GetChildren().end()) << localID;
            EXPECT_EQ(nullptr, transform->GetRoot()->GetParent()) << localID;
        }

        UnloadAssetBundle(bundle, false);
        DestroyObjectWithRules(hero, false);
        if (Object* arm = InMemory(InstanceIDOf(4)))
            DestroyObjectWithRules(arm, false);
        for (int64_t localID : {2, 3, 4, 5})
            EXPECT_EQ(nullptr, InMemory(InstanceIDOf(localID))) << localID;
        GetPersistentObjectManager()->RemoveInstanceIDsOfPath(kReloadFilePath);
        DestroyObjectNow(bundle);
        m_Bundles.clear();
    }
}

// A stored game object may list a second transform, which a persistent game object keeps: the
// subtree under each of them goes with the game object.
TEST_F(AssetBundleReloadTest, EveryTransformOfAGameObjectTakesItsSubtreeAlongWhenItIsDestroyed)
{
    StoredPrefabBundle stored;
    stored.AddGameObject(2, "Hero", {3, 5});
    stored.AddTransform(3, 2, 0, {});
    stored.AddTransform(5, 2, 0, {7});
    stored.AddGameObject(6, "Arm", {7});
    stored.AddTransform(7, 6, 5, {});
    stored.AddAsset("assets/hero.prefab", 2, {2, 3, 5, 6, 7});

    AssetBundle* bundle = nullptr;
    GameObject* hero = LoadHero(stored, bundle);
    ASSERT_NE(nullptr, hero);
    ASSERT_EQ(2u, hero->GetComponentCount());
    EXPECT_TRUE(DisagreeingLinks().empty());
    UnloadAssetBundle(bundle, false);
    DestroyObjectWithRules(hero, false);
    for (int64_t localID : {2, 3, 5, 6, 7})
        EXPECT_EQ(nullptr, InMemory(InstanceIDOf(localID))) << localID;
}
} // namespace
