#include "Runtime/SceneManager/UnusedAssets.h"

#include "Runtime/AssetBundles/Manager/Testing/AssetBundleTestFixtures.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/SceneManager/LiveObjectMarking.h"
#include "Runtime/SceneManager/ObjectLoadOperation.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/SceneManager/Resources/Testing/ResourcesTestFixtures.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/SceneManager/Testing/SceneManagerTestFixtures.h"
#include "Runtime/SceneManager/Testing/UnusedAssetsTestSupport.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/Testing/SerializeFileFixtures.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/SerializedFileWriter/StoredGameObjectForms.h"
#include "Tools/Testing/AnswerWait.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace UnusedAssetsTestSupport;

namespace
{
// A scene game object: a transform and a referencing component on an active game object.
struct SceneObject
{
    Transform* transform;
    GameObject* gameObject;
    LinkedComponent* component;
};

SceneObject NewSceneObject(std::initializer_list<int32_t> links)
{
    SceneObject made{};
    made.transform = TransformTestFixtures::NewTransform();
    made.gameObject = TransformTestFixtures::Attach(*made.transform, "Holder", false);
    made.component = static_cast<LinkedComponent*>(
        Object::CreateByFactory(&g_LinkedComponentClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    made.gameObject->AppendComponentPair(*made.component);
    for (int32_t link : links)
        made.component->links.push_back(link);
    return made;
}

void DestroySceneObject(const SceneObject& made)
{
    DestroyRemaining({made.component->GetInstanceID(), made.transform->GetInstanceID(), made.gameObject->GetInstanceID()});
}

void RunQuietPass(bool includeScripts = true)
{
    ::QuietConsole quiet;
    UnloadUnusedAssets(includeScripts);
}
} // namespace

class UnusedAssetsTest : public testing::Test
{
protected:
    KeepExistingObjects m_Keep;
};

TEST_F(UnusedAssetsTest, AnUnreferencedRunTimeAssetGoesAndWhatASceneComponentReachesStays)
{
    LinkedAsset* leafward = NewLinkedAsset();
    LinkedAsset* held = NewLinkedAsset({leafward->GetInstanceID()});
    LinkedAsset* lone = NewLinkedAsset({held->GetInstanceID()});
    const int32_t leafwardID = leafward->GetInstanceID(), heldID = held->GetInstanceID(), loneID = lone->GetInstanceID();
    SceneObject scene = NewSceneObject({heldID});

    RunQuietPass();

    // The lone asset references the held one, which does not keep the lone one alive.
    EXPECT_FALSE(IsRegistered(loneID));
    EXPECT_TRUE(IsRegistered(heldID));
    EXPECT_TRUE(IsRegistered(leafwardID));
    EXPECT_TRUE(IsRegistered(scene.component->GetInstanceID()));
    EXPECT_TRUE(IsRegistered(scene.transform->GetInstanceID()));
    EXPECT_TRUE(IsRegistered(scene.gameObject->GetInstanceID()));

    // Once the component lets go, the next pass takes the chain.
    scene.component->links.clear();
    RunQuietPass();
    EXPECT_FALSE(IsRegistered(heldID));
    EXPECT_FALSE(IsRegistered(leafwardID));
    EXPECT_TRUE(IsRegistered(scene.component->GetInstanceID()));
    DestroySceneObject(scene);
}

TEST_F(UnusedAssetsTest, HideFlag32KeepsAnObjectAndWhatItReachesOtherFlagsDoNot)
{
    struct Row
    {
        uint32_t hideFlags;
        bool kept;
    };
    const Row rows[] = {{0, false}, {1, false}, {4, false}, {16, false}, {32, true}, {33, true}, {63, true}, {64 | 31, false}};
    for (const Row& row : rows)
    {
        LinkedAsset* reached = NewLinkedAsset();
        LinkedAsset* owner = NewLinkedAsset({reached->GetInstanceID()}, row.hideFlags);
        const int32_t reachedID = reached->GetInstanceID(), ownerID = owner->GetInstanceID();
        RunQuietPass();
        EXPECT_EQ(row.kept, IsRegistered(ownerID)) << "hide flags " << row.hideFlags;
        EXPECT_EQ(row.kept, IsRegistered(reachedID)) << "hide flags " << row.hideFlags;
        DestroyRemaining({ownerID, reachedID});
    }
}

TEST_F(UnusedAssetsTest, GlobalManagerSlotsUpTo23AreRootsButTheSceneManagerSlotsAreNot)
{
    // Slots the test program leaves empty: one global slot and one scene manager slot.
    const int globalSlot = 23, sceneSlot = 27;
    ASSERT_EQ(nullptr, GetGlobalManagerOrNull(globalSlot));
    ASSERT_EQ(nullptr, GetGlobalManagerOrNull(sceneSlot));
    LinkedAsset* reached = NewLinkedAsset();
    LinkedAsset* globalManager = NewLinkedAsset({reached->GetInstanceID()});
    LinkedAsset* sceneManager = NewLinkedAsset();
    const int32_t reachedID = reached->GetInstanceID(), globalID = globalManager->GetInstanceID(),
                  sceneID = sceneManager->GetInstanceID();
    SetGlobalManager(globalSlot, globalManager);
    SetGlobalManager(sceneSlot, sceneManager);

    RunQuietPass();
    EXPECT_TRUE(IsRegistered(globalID));
    EXPECT_TRUE(IsRegistered(reachedID));
    EXPECT_FALSE(IsRegistered(sceneID));

    SetGlobalManager(globalSlot, nullptr);
    SetGlobalManager(sceneSlot, nullptr);
    DestroyRemaining({globalID, reachedID, sceneID});
}

TEST_F(UnusedAssetsTest, TheSceneListMarksTheManagersOfEveryLoadedSceneWhileItExists)
{
    LinkedAsset* first = NewLinkedAsset();
    LinkedAsset* reached = NewLinkedAsset();
    LinkedAsset* second = NewLinkedAsset({reached->GetInstanceID()});
    LinkedAsset* unlisted = NewLinkedAsset();
    const int32_t firstID = first->GetInstanceID(), secondID = second->GetInstanceID(),
                  reachedID = reached->GetInstanceID(), unlistedID = unlisted->GetInstanceID();
    const uint32_t entriesBefore = GetEngineCallbackLists().unusedAssetRootCallbacks.GetCount();
    {
        RuntimeSceneManager manager;
        EXPECT_EQ(entriesBefore + 1, GetEngineCallbackLists().unusedAssetRootCallbacks.GetCount());
        RuntimeScene* one = RuntimeScene::Create();
        RuntimeScene* two = RuntimeScene::Create();
        for (int32_t& slot : one->sceneManagers)
            slot = 0;
        for (int32_t& slot : two->sceneManagers)
            slot = 0;
        one->sceneManagers[0] = firstID;
        two->sceneManagers[3] = secondID;
        manager.GetLoadedScenes().push_back(one);
        manager.GetLoadedScenes().push_back(two);

        RunQuietPass();
        EXPECT_TRUE(IsRegistered(firstID));
        EXPECT_TRUE(IsRegistered(secondID));
        EXPECT_TRUE(IsRegistered(reachedID));
        EXPECT_FALSE(IsRegistered(unlistedID));

        manager.GetLoadedScenes().clear();
        one->Release();
        two->Release();
    }
    EXPECT_EQ(entriesBefore, GetEngineCallbackLists().unusedAssetRootCallbacks.GetCount());
    RunQuietPass();
    EXPECT_FALSE(IsRegistered(firstID));
    EXPECT_FALSE(IsRegistered(secondID));
    EXPECT_FALSE(IsRegistered(reachedID));
}

// What a replacing load spares: a kept root with everything it refers to, through any reference (an
// ordinary link to another root, a chain of assets that closes on itself), and nothing else; once
// the kept root lets go, what it held is no longer spared, and a kept root that died leaves the list.
TEST_F(UnusedAssetsTest, TheKeptSetOfAReplacingLoadTakesWhatKeptObjectsReferToAndNothingElse)
{
    LinkedAsset* looped = NewLinkedAsset();
    LinkedAsset* chained = NewLinkedAsset({looped->GetInstanceID()});
    looped->links.push_back(chained->GetInstanceID());
    SceneObject held = NewSceneObject({});
    SceneObject loose = NewSceneObject({chained->GetInstanceID()});
    SceneObject keeper = NewSceneObject({held.gameObject->GetInstanceID(), chained->GetInstanceID()});
    auto idsOf = [](const SceneObject& made) {
        return std::vector<int32_t>{made.gameObject->GetInstanceID(), made.transform->GetInstanceID(),
                                    made.component->GetInstanceID()};
    };
    {
        RuntimeSceneManager manager;
        ASSERT_TRUE(manager.DontDestroyOnLoad(*keeper.gameObject));
        InstanceIDSet kept;
        manager.CollectDontDestroyOnLoadSet(kept);
        for (const std::vector<int32_t>& spared : {idsOf(keeper), idsOf(held)})
            for (int32_t instanceID : spared)
                EXPECT_TRUE(kept.contains(instanceID)) << instanceID;
        EXPECT_TRUE(kept.contains(chained->GetInstanceID()));
        EXPECT_TRUE(kept.contains(looped->GetInstanceID()));
        for (int32_t instanceID : idsOf(loose))
            EXPECT_FALSE(kept.contains(instanceID)) << instanceID;
        EXPECT_EQ(8u, kept.size());

        keeper.component->links.clear();
        manager.CollectDontDestroyOnLoadSet(kept);
        EXPECT_EQ(3u, kept.size());
        for (int32_t instanceID : idsOf(held))
            EXPECT_FALSE(kept.contains(instanceID)) << instanceID;

        DestroySceneObject(keeper);
        manager.CollectDontDestroyOnLoadSet(kept);
        EXPECT_EQ(0u, kept.size());
        EXPECT_TRUE(manager.GetDontDestroyOnLoadObjects().empty());
    }
    DestroySceneObject(held);
    DestroySceneObject(loose);
    DestroyRemaining({chained->GetInstanceID(), looped->GetInstanceID()});
}

namespace
{
int32_t g_CallbackMarkedID = 0;
int32_t g_CallbackLoadedID = 0;

void MarkFromRootCallback(LiveObjectMarker& marker)
{
    MarkLiveInstanceID(g_CallbackMarkedID, marker);
}

void LoadFromRootCallback(LiveObjectMarker&)
{
    if (g_CallbackLoadedID == 0)
        g_CallbackLoadedID = NewLinkedAsset()->GetInstanceID();
}
} // namespace

TEST_F(UnusedAssetsTest, ARootCallbackKeepsWhatItMarksAndOneThatLoadsLogsTheConsistencyError)
{
    CallbackList<LiveObjectMarker&>& roots = GetEngineCallbackLists().unusedAssetRootCallbacks;
    LinkedAsset* reached = NewLinkedAsset();
    LinkedAsset* marked = NewLinkedAsset({reached->GetInstanceID()});
    LinkedAsset* unmarked = NewLinkedAsset();
    const int32_t reachedID = reached->GetInstanceID(), markedID = marked->GetInstanceID(),
                  unmarkedID = unmarked->GetInstanceID();
    g_CallbackMarkedID = markedID;
    roots.Register(&MarkFromRootCallback);
    {
        LogCapture log;
        RunQuietPass();
        EXPECT_FALSE(log.Contains(kUnloadUnusedAssetsInconsistentMessage));
    }
    EXPECT_TRUE(IsRegistered(markedID));
    EXPECT_TRUE(IsRegistered(reachedID));
    EXPECT_FALSE(IsRegistered(unmarkedID));

    g_CallbackLoadedID = 0;
    roots.Register(&LoadFromRootCallback);
    {
        LogCapture log;
        RunQuietPass();
        EXPECT_EQ(1, log.Count(kUnloadUnusedAssetsInconsistentMessage));
    }
    // Made during the pass, so not in its table: it survives this pass and goes with the next.
    ASSERT_NE(0, g_CallbackLoadedID);
    EXPECT_TRUE(IsRegistered(g_CallbackLoadedID));
    roots.Unregister(&LoadFromRootCallback);
    roots.Unregister(&MarkFromRootCallback);
    RunQuietPass();
    EXPECT_FALSE(IsRegistered(g_CallbackLoadedID));
    EXPECT_FALSE(IsRegistered(markedID));
    g_CallbackMarkedID = 0;
}

TEST_F(UnusedAssetsTest, BothConsoleLinesPrintOnEveryPassWithTheCountsOfTheTable)
{
    // A first pass so that nothing of earlier tests is left to unload.
    RunQuietPass();
    for (int unloaded : {3, 0})
    {
        for (int i = 0; i < unloaded; ++i)
            NewLinkedAsset();
        const int32_t before = static_cast<int32_t>(GetInstanceIDMap()->size());
        std::string output;
        {
            ConsoleCapture console;
            UnloadUnusedAssets(true);
            output = console.Output();
        }
        const std::string summary = "\nUnloading " + std::to_string(unloaded) +
                                    " unused Assets to reduce memory usage. Loaded Objects now: " +
                                    std::to_string(before - unloaded) + ".\n";
        ASSERT_EQ(0u, output.find(summary)) << output;
        const std::string timing = output.substr(summary.size());
        EXPECT_EQ(0u, timing.find("Total: ")) << timing;
        EXPECT_NE(std::string::npos, timing.find(" ms (FindLiveObjects: ")) << timing;
        EXPECT_NE(std::string::npos, timing.find(" ms CreateObjectMapping: ")) << timing;
        EXPECT_NE(std::string::npos, timing.find(" ms MarkObjects: ")) << timing;
        EXPECT_NE(std::string::npos, timing.find(" ms  DeleteObjects: ")) << timing;
        EXPECT_EQ(timing.size() - 6, timing.find(" ms)\n\n")) << timing;
    }
}

TEST_F(UnusedAssetsTest, TheUnloadOperationRunsThePassAsItsMainThreadStep)
{
    InstallUnusedAssetUnloading();
    LinkedAsset* lone = NewLinkedAsset();
    const int32_t loneID = lone->GetInstanceID();
    UnloadUnusedAssetsOperation* unload = ZANTH_NEW(UnloadUnusedAssetsOperation, kMemTest)(kMemTest, true);
    {
        ::QuietConsole quiet;
        GetPreloadManager().WaitForAllOperations();
    }
    EXPECT_TRUE(unload->IsDone());
    EXPECT_FLOAT_EQ(1.0f, unload->GetProgress());
    EXPECT_FALSE(IsRegistered(loneID));
    unload->Release();
    SetUnloadUnusedAssetsFunction(nullptr);
}

TEST_F(UnusedAssetsTest, APassOffTheMainThreadIsRefusedAndUnloadsNothing)
{
    LinkedAsset* lone = NewLinkedAsset();
    const int32_t loneID = lone->GetInstanceID();
    {
        LogCapture log;
        std::thread other([] { UnloadUnusedAssets(true); });
        other.join();
        EXPECT_TRUE(log.Contains("UnloadUnusedAssets must run on the main thread"));
    }
    EXPECT_TRUE(IsRegistered(loneID));
    RunQuietPass();
    EXPECT_FALSE(IsRegistered(loneID));
}

TEST_F(UnusedAssetsTest, AnUnreferencedPrefabFromAFileIsUnloadedWithItsComponentsAndLoadsAgainByItsID)
{
    if (GetTransformChangeDispatch() == nullptr)
        Transform::InitializeClass();
    if (GetActiveGameObjectLists() == nullptr)
        GameObject::InitializeClass();
    SerializeFileFixtures::ScratchFolder folder;
    const std::string path = folder.File("prefab.assets");
    {
        SerializedFileWriter writer;
        writer.SetTypeTreesEnabled(false);
        StoredGameObject gameObject;
        gameObject.components.push_back(StoredObjectReference{0, 2});
        gameObject.name = "Prefab";
        writer.AddObject(1, g_GameObjectClassRecord.classID, gameObject);
        StoredTransform transform;
        transform.gameObject.pathID = 1;
        writer.AddObject(2, g_TransformClassRecord.classID, transform);
        ASSERT_TRUE(writer.WriteToPath(path.c_str()));
    }
    PersistentObjectManager& manager = *GetPersistentObjectManager();
    const int32_t gameObjectID = manager.InstanceIDFromPathAndFileID(path, 1);
    const int32_t transformID = manager.InstanceIDFromPathAndFileID(path, 2);
    ASSERT_NE(nullptr, ReadObjectByInstanceID(gameObjectID));
    ASSERT_NE(nullptr, ReadObjectByInstanceID(transformID));
    // A kept asset referencing the prefab's game object keeps it and, through it, its transform.
    LinkedAsset* holder = NewLinkedAsset({gameObjectID}, 32);
    const int32_t holderID = holder->GetInstanceID();

    RunQuietPass();
    EXPECT_TRUE(IsRegistered(gameObjectID));
    EXPECT_TRUE(IsRegistered(transformID));

    holder->links.clear();
    RunQuietPass();
    EXPECT_FALSE(IsRegistered(gameObjectID));
    EXPECT_FALSE(IsRegistered(transformID));
    // The ids still name the file's objects: referencing one loads it again.
    EXPECT_EQ(gameObjectID, manager.InstanceIDFromPathAndFileID(path, 1));
    Object* again = ReadObjectByInstanceID(gameObjectID);
    ASSERT_NE(nullptr, again);
    EXPECT_STREQ("Prefab", again->GetName());
    EXPECT_TRUE(again->IsPersistent());

    DestroyRemaining({holderID, transformID, gameObjectID});
    manager.CloseAllFiles();
    manager.RemoveInstanceIDsOfPath(path);
}

TEST_F(UnusedAssetsTest, AnAssetBundleObjectIsNeverUnloadedWhetherStoredOrMadeAtRunTime)
{
    for (bool persistent : {false, true})
    {
        Object* bundle = Object::CreateByFactory(&g_AssetBundleClassRecord, 0, kMemBaseObject, kCreateAndRegister);
        ASSERT_NE(nullptr, bundle);
        const int32_t bundleID = bundle->GetInstanceID();
        bundle->SetIsPersistent(persistent);
        RunQuietPass();
        EXPECT_TRUE(IsRegistered(bundleID)) << persistent;
        bundle->SetIsPersistent(false);
        DestroyObjectNow(bundle);
    }
}

TEST_F(UnusedAssetsTest, AResourceManagerReachedAsAGlobalManagerKeepsNothingItLists)
{
    const int slot = 23;
    ASSERT_EQ(nullptr, GetGlobalManagerOrNull(slot));
    LinkedAsset* listed = NewLinkedAsset();
    LinkedAsset* dependency = NewLinkedAsset();
    const int32_t listedID = listed->GetInstanceID(), dependencyID = dependency->GetInstanceID();
    ResourceManager* resources = ResourcesTestFixtures::NewManager<ResourceManager>(g_ResourceManagerClassRecord);
    ASSERT_NE(nullptr, resources);
    ResourcesTestFixtures::StoredResourceManager stored;
    stored.Entry("icons/listed", listedID).Row(listedID, {dependencyID});
    ASSERT_TRUE(ResourcesTestFixtures::ReadResourceManager(stored, *resources));
    ASSERT_EQ(1, resources->GetAll().second - resources->GetAll().first);
    SetGlobalManager(slot, resources);

    RunQuietPass();
    EXPECT_TRUE(IsRegistered(resources->GetInstanceID()));
    EXPECT_FALSE(IsRegistered(listedID));
    EXPECT_FALSE(IsRegistered(dependencyID));

    SetGlobalManager(slot, nullptr);
    DestroyObjectNow(resources);
}

namespace
{
// Holds the loading thread inside its Execute until released.
class HeldLoadOperation : public AsyncOperation
{
public:
    HeldLoadOperation() : AsyncOperation(kMemTest) {}
    void Execute() override
    {
        entered = true;
        testwait::Until([&] { return release.load(); });
    }
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
};
} // namespace

TEST_F(UnusedAssetsTest, APassWhileTheLoadingThreadLoadsIsRefusedAndUnloadsNothing)
{
    LinkedAsset* lone = NewLinkedAsset();
    const int32_t loneID = lone->GetInstanceID();
    HeldLoadOperation* held = ZANTH_NEW(HeldLoadOperation, kMemTest)();
    PreloadManager& preload = GetPreloadManager();
    preload.QueueOperation(held);
    testwait::Until([&] {
        if (held->entered.load())
            return true;
        preload.StepIntegration(0, 0);
        return false;
    });
    ASSERT_TRUE(held->entered.load());
    EXPECT_TRUE(preload.IsExecutingOperation());
    {
        LogCapture log;
        UnloadUnusedAssets(true);
        EXPECT_TRUE(log.Contains("UnloadUnusedAssets must not run while the loading thread loads"));
    }
    EXPECT_TRUE(IsRegistered(loneID));

    held->release = true;
    preload.WaitForAllOperations();
    EXPECT_FALSE(preload.IsExecutingOperation());
    held->Release();
    RunQuietPass();
    EXPECT_FALSE(IsRegistered(loneID));
}

namespace
{
size_t g_KeptMappingBytesDuringPass = 0;
void RecordKeptMappingBytes(LiveObjectMarker&)
{
    g_KeptMappingBytesDuringPass = KeptLiveObjectMappingBytes();
}
} // namespace

TEST_F(UnusedAssetsTest, APassOverManyObjectsKeepsItsTableForTheNextPassWhichStillFindsEveryCandidate)
{
    // Enough candidates for a mapping table beyond the temporary stack: kept after the pass.
    constexpr int kLiveCount = 24000;
    constexpr int kGarbageCount = 6000;
    ReleaseKeptLiveObjectMappingMemory();
    std::vector<int32_t> live;
    live.push_back(NewLinkedAsset({}, 32)->GetInstanceID());
    for (int i = 1; i < kLiveCount; ++i)
    {
        live.push_back(NewLinkedAsset()->GetInstanceID());
        // A chain from the kept root: every link is a mapping lookup.
        static_cast<LinkedAsset*>(GetInstanceIDMap()->Find(live[i - 1]))->links.push_back(live[i]);
    }
    auto makeGarbage = [] {
        std::vector<int32_t> garbage;
        for (int i = 0; i < kGarbageCount; ++i)
            garbage.push_back(NewLinkedAsset(garbage.empty() ? std::initializer_list<int32_t>{}
                                                             : std::initializer_list<int32_t>{garbage.back()})
                                  ->GetInstanceID());
        return garbage;
    };
    GetEngineCallbackLists().unusedAssetRootCallbacks.Register(&RecordKeptMappingBytes);

    for (int pass = 0; pass < 2; ++pass)
    {
        const std::vector<int32_t> garbage = makeGarbage();
        const size_t keptBefore = KeptLiveObjectMappingBytes();
        RunQuietPass(false);
        // The first pass starts without a kept table; the second takes the first one's while it runs.
        if (pass == 0)
            EXPECT_EQ(0u, keptBefore);
        else
            EXPECT_GT(keptBefore, 0u);
        EXPECT_EQ(0u, g_KeptMappingBytesDuringPass) << "pass " << pass;
        EXPECT_GT(KeptLiveObjectMappingBytes(), 0u) << "pass " << pass;
        size_t liveLeft = 0, garbageLeft = 0;
        for (int32_t instanceID : live)
            liveLeft += IsRegistered(instanceID) ? 1 : 0;
        for (int32_t instanceID : garbage)
            garbageLeft += IsRegistered(instanceID) ? 1 : 0;
        EXPECT_EQ(static_cast<size_t>(kLiveCount), liveLeft) << "pass " << pass;
        EXPECT_EQ(0u, garbageLeft) << "pass " << pass;
    }

    GetEngineCallbackLists().unusedAssetRootCallbacks.Unregister(&RecordKeptMappingBytes);
    ReleaseKeptLiveObjectMappingMemory();
    for (int32_t instanceID : live)
        DestroyRemaining({instanceID});
}

TEST_F(UnusedAssetsTest, EntriesMovedIntoTheRemovedPlacesOfSceneObjectsAreJudgedByTheirOwnObjects)
{
    // Scene game objects and transforms leave the table, each taking the last entry into its
    // place; with many of both kinds, garbage assets and kept assets are among those moved.
    constexpr int kPairs = 60;
    std::vector<int32_t> sceneIDs, garbageIDs, keptIDs;
    for (int i = 0; i < kPairs; ++i)
    {
        Transform* transform = TransformTestFixtures::NewTransform();
        GameObject* gameObject = TransformTestFixtures::Attach(*transform, "Holder", false);
        sceneIDs.push_back(transform->GetInstanceID());
        sceneIDs.push_back(gameObject->GetInstanceID());
        garbageIDs.push_back(NewLinkedAsset()->GetInstanceID());
        LinkedAsset* reached = NewLinkedAsset();
        keptIDs.push_back(reached->GetInstanceID());
        keptIDs.push_back(NewLinkedAsset({reached->GetInstanceID()}, 32)->GetInstanceID());
    }

    RunQuietPass(false);

    for (int32_t instanceID : garbageIDs)
        EXPECT_FALSE(IsRegistered(instanceID)) << instanceID;
    for (int32_t instanceID : keptIDs)
        EXPECT_TRUE(IsRegistered(instanceID)) << instanceID;
    for (int32_t instanceID : sceneIDs)
        EXPECT_TRUE(IsRegistered(instanceID)) << instanceID;
    for (size_t i = 0; i < sceneIDs.size(); i += 2)
        DestroyRemaining({sceneIDs[i + 1], sceneIDs[i]});
    for (int32_t instanceID : keptIDs)
        DestroyRemaining({instanceID});
}
