// TerrainData: its users and their notification, the life-cycle steps (after-load, destruction,
// shutdown), and the terrain module's registration and interface.
#include "Runtime/Terrain/TerrainData.h"

#include "Runtime/BaseClasses/Testing/RecordingObjectPersistence.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Startup/GlobalCallbacks.h"
#include "Runtime/Terrain/ActiveTerrainList.h"
#include "Runtime/Terrain/TerrainModule.h"
#include "Runtime/Terrain/Testing/TerrainTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace TerrainTestSupport;
using namespace GameObjectTestFixtures;

namespace
{
class TerrainDataTest : public testing::Test
{
protected:
    void SetUp() override { m_Data = NewTerrainData(); }
    void TearDown() override
    {
        DestroyObjectNow(m_Data);
        for (GameObject* user : m_Users)
            DestroyObjectWithRules(user, false);
    }
    // A game object under the id whose MonoBehaviour probe records every message.
    GameObject* NewUser(int32_t id)
    {
        GameObject* gameObject =
            static_cast<GameObject*>(Object::CreateByFactory(&g_GameObjectClassRecord, id, kMemBaseObject, kCreateAndRegister));
        EXPECT_NE(nullptr, gameObject);
        MonoBehaviourProbe* probe = NewRegisteredObject<MonoBehaviourProbe>();
        gameObject->AddComponentInternal(*probe);
        m_Users.push_back(gameObject);
        m_Probes.push_back(probe);
        return gameObject;
    }
    // The game objects and flags of the "OnTerrainChanged" messages, in delivery order.
    std::vector<std::pair<int32_t, int>> Notified() const
    {
        std::vector<std::pair<int32_t, int>> notified;
        for (const ReceivedMessage& message : ReceivedMessages())
        {
            if (message.messageID == kOnTerrainChanged.messageIndex)
                notified.emplace_back(message.receiver->GetGameObject()->GetInstanceID(), int(message.data));
        }
        return notified;
    }

    MessageTableScope m_Messages;
    RecordingTextureDevice m_TextureDevice;
    TerrainData* m_Data = nullptr;
    std::vector<GameObject*> m_Users;
    std::vector<MonoBehaviourProbe*> m_Probes;
};

const int32_t kRunTimeUserID = -1000002;

TEST_F(TerrainDataTest, UsersStaySortedOnceEachAndAreNotifiedInThatOrder)
{
    GameObject* seven = NewUser(7001);
    GameObject* three = NewUser(3001);
    GameObject* five = NewUser(5001);
    for (GameObject* user : {seven, three, five, seven})
        TerrainDataAddUser(*m_Data, user);
    EXPECT_EQ((std::vector<int32_t>{3001, 5001, 7001}), std::vector<int32_t>(m_Data->m_Users.begin(), m_Data->m_Users.end()));
    GameObject* runTime = NewUser(kRunTimeUserID);
    TerrainDataAddUser(*m_Data, runTime);
    TerrainDataAddUser(*m_Data, nullptr);
    EXPECT_TRUE(TerrainDataHasUser(*m_Data, nullptr));
    EXPECT_TRUE(TerrainDataHasUser(*m_Data, five));

    ReceivedMessages().clear();
    TerrainDataNotifyUsers(*m_Data, 16);
    EXPECT_EQ((std::vector<std::pair<int32_t, int>>{{kRunTimeUserID, 16}, {3001, 16}, {5001, 16}, {7001, 16}}), Notified());

    TerrainDataRemoveUser(*m_Data, five);
    TerrainDataRemoveUser(*m_Data, five);
    TerrainDataRemoveUser(*m_Data, nullptr);
    EXPECT_FALSE(TerrainDataHasUser(*m_Data, five));
    EXPECT_EQ((std::vector<int32_t>{kRunTimeUserID, 3001, 7001}),
              std::vector<int32_t>(m_Data->m_Users.begin(), m_Data->m_Users.end()));

    // A user that is gone stays listed and is passed over.
    ReceivedMessages().clear();
    DestroyObjectWithRules(three, false);
    m_Users.erase(std::find(m_Users.begin(), m_Users.end(), three));
    TerrainDataNotifyTreeInstanceChanged(*m_Data, 41);
    EXPECT_EQ((std::vector<std::pair<int32_t, int>>{{kRunTimeUserID, 2}, {7001, 2}}), Notified());
    EXPECT_EQ(3u, m_Data->m_Users.size());
}

TEST_F(TerrainDataTest, AHandlerMayAddAndRemoveUsersWhileTheyAreNotified)
{
    GameObject* first = NewUser(8001);
    GameObject* second = NewUser(8003);
    TerrainDataAddUser(*m_Data, first);
    TerrainDataAddUser(*m_Data, second);
    std::vector<GameObject*> added;
    for (int i = 0; i < 12; ++i)
        added.push_back(NewUser(8100 + 2 * i));
    m_Probes[0]->onMessage = [&](ProbeComponent&) {
        for (GameObject* user : added)
            TerrainDataAddUser(*m_Data, user);
        TerrainDataRemoveUser(*m_Data, first);
    };
    ReceivedMessages().clear();
    TerrainDataNotifyUsers(*m_Data, 1);
    EXPECT_EQ((std::vector<std::pair<int32_t, int>>{{8001, 1}, {8003, 1}}), Notified());
    EXPECT_EQ(13u, m_Data->m_Users.size());
    m_Probes[0]->onMessage = nullptr;
}

TEST_F(TerrainDataTest, AfterLoadSendsEightTwiceAndDestructionSendsTwoHundredFiftySixFirst)
{
    GameObject* a = NewUser(9001);
    GameObject* b = NewUser(9003);
    TerrainDataAddUser(*m_Data, a);
    TerrainDataAddUser(*m_Data, b);
    HeightmapSetResolution(m_Data->m_Heightmap, 33);
    ReceivedMessages().clear();
    m_Data->AfterLoad(kAfterLoadFromSerializedFile);
    EXPECT_EQ((std::vector<std::pair<int32_t, int>>{{9001, 8}, {9003, 8}, {9001, 8}, {9003, 8}}), Notified());
    ASSERT_NE(nullptr, m_Data->m_SplatDatabase.m_BaseMap);

    bool partsIntact = false;
    m_Probes[0]->onMessage = [&](ProbeComponent&) { partsIntact = m_Data->m_SplatDatabase.m_BaseMap != nullptr; };
    ReceivedMessages().clear();
    const int32_t baseMapID = m_Data->m_SplatDatabase.m_BaseMap->GetInstanceID();
    DestroyObjectNow(m_Data);
    m_Data = nullptr;
    EXPECT_EQ((std::vector<std::pair<int32_t, int>>{{9001, 256}, {9003, 256}}), Notified());
    EXPECT_TRUE(partsIntact);
    EXPECT_EQ(nullptr, Object::FindByInstanceID(baseMapID)) << "the generated base map went with the data";
    m_Probes[0]->onMessage = nullptr;
}

// A user that is not in memory is read from its file for a change, as every notification reads
// them, but not for the destruction's 256: the destruction holds the object mutex, and the read
// would take the persistent manager's locks after it.
TEST_F(TerrainDataTest, AnAbsentUserIsReadForAChangeButNotUnderTheDestruction)
{
    GameObject* present = NewUser(9001);
    TerrainDataAddUser(*m_Data, present);
    // A stored user's id, kept in order after the present one's; nothing of it is in memory.
    m_Data->m_Users.push_back(9005);
    RecordingObjectPersistence persistence;
    ReceivedMessages().clear();
    TerrainDataNotifyUsers(*m_Data, 1);
    EXPECT_EQ((std::vector<std::pair<int32_t, int>>{{9001, 1}}), Notified());
    EXPECT_EQ(1, persistence.loads);

    ReceivedMessages().clear();
    DestroyObjectNow(m_Data);
    m_Data = nullptr;
    EXPECT_EQ((std::vector<std::pair<int32_t, int>>{{9001, 256}}), Notified());
    EXPECT_EQ(1, persistence.loads);
    EXPECT_EQ(0, persistence.callsUnderObjectMutex);
}

TEST_F(TerrainDataTest, ShutdownDestroysEveryTerrainDataWithoutTellingItsUsers)
{
    EXPECT_TRUE(GetEngineCallbackLists().cleanupEngineObjects.IsRegistered(&DestroyAllTerrainData));
    GameObject* user = NewUser(9101);
    TerrainDataAddUser(*m_Data, user);
    TerrainData* other = NewTerrainData();
    const int32_t ids[] = {m_Data->GetInstanceID(), other->GetInstanceID()};
    ReceivedMessages().clear();
    DestroyAllTerrainData();
    m_Data = nullptr;
    for (int32_t id : ids)
        EXPECT_EQ(nullptr, Object::FindByInstanceID(id));
    EXPECT_TRUE(Notified().empty());
}

TEST_F(TerrainDataTest, TheConsistencyCheckRepairsHeightsTreesAndDetails)
{
    LogCapture log;
    m_Data->m_Heightmap.m_Levels = 30;
    TreeInstance tree;
    tree.index = 3;
    m_Data->m_TreeDatabase.m_TreeInstances.push_back(tree);
    m_Data->m_DetailDatabase.SetDetailResolution(1, 2);
    DetailPatch& patch = m_Data->m_DetailDatabase.m_Patches[0];
    patch.layerIndices.push_back(5);
    patch.numberOfObjects.resize(4, uint8_t(1));
    m_Data->CheckConsistency();
    EXPECT_EQ(33, m_Data->m_Heightmap.m_Width);
    EXPECT_TRUE(m_Data->m_TreeDatabase.m_TreeInstances.empty());
    EXPECT_TRUE(m_Data->m_DetailDatabase.IsPatchEmpty(0, 0));
    EXPECT_TRUE(log.Contains("Tree removed: invalid prototype 3"));
    EXPECT_TRUE(log.Contains("Detail removed: invalid detail layer 5"));
}

TEST(TerrainModule, RegistersOnceAndPublishesTheInterfaceUntilCleanup)
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    const uint32_t initializeCount = callbacks.moduleInitialize.GetCount();
    RegisterTerrainModule();
    RegisterTerrainModule();
    EXPECT_TRUE(callbacks.moduleRegisterBindings.IsRegistered(&RegisterTerrainModuleBindings));
    EXPECT_TRUE(callbacks.moduleInitialize.IsRegistered(&InitializeTerrainModule));
    EXPECT_TRUE(callbacks.moduleCleanup.IsRegistered(&CleanupTerrainModule));
    EXPECT_LE(callbacks.moduleInitialize.GetCount(), initializeCount + 1);
    EXPECT_EQ(&g_TerrainDataClassRecord, GetTypeRegistry()->FindByID(156));

    ASSERT_EQ(nullptr, GetTerrainInterface());
    InitializeTerrainModule();
    TerrainInterface* terrain = GetTerrainInterface();
    ASSERT_NE(nullptr, terrain);
    TerrainData* data = NewTerrainData();
    HeightmapSetResolution(data->m_Heightmap, 33);
    data->m_Heightmap.m_Scale = Vector3f(2.0f, 10.0f, 4.0f);
    const float top = 1.0f;
    HeightmapSetHeights(data->m_Heightmap, 0, 0, 1, 1, &top, false);
    EXPECT_EQ(Vector3f(64.0f, 10.0f, 128.0f), terrain->GetHeightmapSize(data->m_Heightmap));
    float height = 0.0f;
    EXPECT_TRUE(terrain->SampleHeightAt(data, Vector3f(100.0f, 5.0f, 0.0f), Vector3f(100.0f, 0.0f, 0.0f), &height));
    EXPECT_EQ(15.0f, height);
    EXPECT_FALSE(terrain->SampleHeightAt(data, Vector3f(100.0f, 5.0f, 0.0f), Vector3f(99.0f, 0.0f, 0.0f), &height));
    EXPECT_FALSE(terrain->SampleHeightAt(nullptr, Vector3f(0, 0, 0), Vector3f(0, 0, 0), &height));
    EXPECT_EQ(nullptr, terrain->GetPhysicsHeightfield(data->m_Heightmap));
    {
        ScopedPhysicsInterface physics;
        EXPECT_NE(nullptr, terrain->GetPhysicsHeightfield(data->m_Heightmap));
        EXPECT_EQ(1u, physics.physics.creates.size());
        DestroyObjectNow(data);
    }
    CleanupTerrainModule();
    EXPECT_EQ(nullptr, GetTerrainInterface());
    CleanupTerrainModule();
    EXPECT_EQ(nullptr, GetTerrainInterface());
}
// A terrain component on a user game object, under the given id.
Terrain* AddTerrainTo(GameObject& gameObject, int32_t id)
{
    Terrain* terrain = static_cast<Terrain*>(Object::CreateByFactory(&g_TerrainClassRecord, id, kMemBaseObject, kCreateAndRegister));
    EXPECT_NE(nullptr, terrain);
    if (terrain != nullptr)
        gameObject.AddComponentInternal(*terrain);
    return terrain;
}

TEST_F(TerrainDataTest, AUsersTerrainHandlesTheFlagsBeforeItsGameObjectHearsThem)
{
    GameObject* plain = NewUser(9101);
    GameObject* shown = NewUser(9103);
    Terrain* terrain = AddTerrainTo(*shown, 9105);
    ASSERT_NE(nullptr, terrain);
    TerrainDataAddUser(*m_Data, plain);
    TerrainDataAddUser(*m_Data, shown);
    int pendingAtMessage = -1;
    m_Probes[1]->onMessage = [&](ProbeComponent&) { pendingAtMessage = terrain->m_PendingChangeFlags; };

    ReceivedMessages().clear();
    TerrainDataNotifyUsers(*m_Data, kTerrainChangedHeightmap);
    EXPECT_EQ(kTerrainChangedHeightmap, pendingAtMessage);
    TerrainDataNotifyUsers(*m_Data, kTerrainChangedDelayedHeightmapUpdate | kTerrainChangedRemoveDirtyDetailsImmediately);
    EXPECT_EQ(1 | 4 | 16, terrain->m_PendingChangeFlags);
    // 8 drops the renderer sets at once and is not kept for later.
    terrain->m_RendererSets.push_back(TerrainRendererSet{nullptr, nullptr, nullptr, nullptr, 3});
    TerrainDataNotifyUsers(*m_Data, kTerrainChangedFlushEverythingImmediately);
    EXPECT_EQ(1 | 4 | 16, terrain->m_PendingChangeFlags);
    EXPECT_TRUE(terrain->m_RendererSets.empty());
    EXPECT_EQ((std::vector<std::pair<int32_t, int>>{{9101, 1}, {9103, 1}, {9101, 20}, {9103, 20}, {9101, 8}, {9103, 8}}),
              Notified());
    m_Probes[1]->onMessage = nullptr;
}

TEST_F(TerrainDataTest, TheLightmapIndexReachesEveryUsersTerrainSilently)
{
    GameObject* first = NewUser(9201);
    GameObject* second = NewUser(9203);
    GameObject* plain = NewUser(9205);
    Terrain* a = AddTerrainTo(*first, 9207);
    Terrain* b = AddTerrainTo(*second, 9209);
    ASSERT_TRUE(a != nullptr && b != nullptr);
    for (GameObject* user : {first, second, plain})
        TerrainDataAddUser(*m_Data, user);
    b->SetLightmapIndex(6, 1);
    ReceivedMessages().clear();

    struct Case
    {
        int index;
        uint16_t stored;
        bool logged;
    };
    for (const Case& c : {Case{3, 3, false}, Case{65535, 0xFFFF, false}, Case{0, 0, false}, Case{-1, 0xFFFF, false},
                          Case{65536, 0xFFFF, true}, Case{-2, 0xFFFF, true}})
    {
        a->SetLightmapIndex(0, 0);
        LogCapture log;
        TerrainDataSetLightmapIndexOnUsers(*m_Data, c.index);
        EXPECT_EQ(c.stored, a->m_LightmapIndex) << c.index;
        EXPECT_EQ(c.stored, b->m_LightmapIndex) << c.index;
        EXPECT_EQ(c.logged ? 2 : 0, log.Count("Lightmap index must be less than 65535")) << c.index;
    }
    EXPECT_EQ(6, b->m_LightmapIndexDynamic);
    EXPECT_EQ(0xFFFFu, a->m_LightmapIndexDynamic);
    EXPECT_TRUE(Notified().empty());
}

TEST_F(TerrainDataTest, AnEnabledTerrainIsAUserOfItsDataAndTheInterfaceResolvesIt)
{
    GameObject* shown = NewUser(9301);
    Terrain* terrain = AddTerrainTo(*shown, 9303);
    ASSERT_NE(nullptr, terrain);
    ActiveTerrainList list;
    EXPECT_EQ(nullptr, list.GetTerrainData(*terrain));
    EXPECT_EQ(nullptr, list.GetTerrainData(*m_Data)) << "only a terrain has data";
    terrain->SetTerrainData(m_Data->GetInstanceID());
    EXPECT_EQ(m_Data, list.GetTerrainData(*terrain));
    EXPECT_FALSE(TerrainDataHasUser(*m_Data, shown)) << "not in its manager yet";

    shown->Activate();
    EXPECT_TRUE(terrain->m_IsInManager);
    EXPECT_TRUE(TerrainDataHasUser(*m_Data, shown));
    // Moving to other data moves the user entry.
    TerrainData* other = NewTerrainData();
    terrain->SetTerrainData(other->GetInstanceID());
    EXPECT_FALSE(TerrainDataHasUser(*m_Data, shown));
    EXPECT_TRUE(TerrainDataHasUser(*other, shown));
    terrain->SetEnabled(false);
    EXPECT_FALSE(terrain->m_IsInManager);
    EXPECT_FALSE(TerrainDataHasUser(*other, shown));
    // A reference to something that is no terrain data resolves to nothing.
    terrain->SetTerrainData(shown->GetInstanceID());
    EXPECT_EQ(nullptr, list.GetTerrainData(*terrain));
    DestroyObjectNow(other);
}
} // namespace
