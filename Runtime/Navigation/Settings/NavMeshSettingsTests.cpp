// The scene and project navigation settings: a loaded scene registers the asset its settings name
// under the scene's handle and an unloaded one removes it, the stored reference, and the area costs
// with their bounds and their way into the crowd's agents.
#include "Runtime/BaseClasses/LoadedObjectQueue.h"
#include "Runtime/Navigation/NavMesh/Crowd/CrowdSimulator.h"
#include "Runtime/Navigation/NavigationMessages.h"
#include "Runtime/Navigation/Settings/NavMeshProjectSettings.h"
#include "Runtime/Navigation/Settings/NavMeshSettings.h"
#include "Runtime/Navigation/Testing/NavigationRuntimeTest.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

#include <cstring>
#include "Tools/Testing/LogCapture.h"

namespace
{
class NavMeshSettingsTest : public NavigationRuntimeTest
{
protected:
    template<class T>
    T* MakeManager(const ClassRecord& record, int slot)
    {
        T* manager = static_cast<T*>(Object::CreateByFactory(&record, 0, kMemBaseObject, kCreateAndRegister));
        EXPECT_NE(nullptr, manager);
        if (slot >= 0)
            SetGlobalManager(slot, manager);
        m_Managers.push_back({slot, manager});
        return manager;
    }
    void TearDown() override
    {
        for (const auto& [slot, manager] : m_Managers)
        {
            if (slot >= 0)
                SetGlobalManager(slot, nullptr);
            DestroyObjectNow(manager);
        }
        NavigationRuntimeTest::TearDown();
    }
    std::vector<std::pair<int, Object*>> m_Managers;
};

TEST_F(NavMeshSettingsTest, SceneRegistersTheAssetItsSettingsNameUnderItsHandle)
{
    NavMeshData* asset = GroundAsset();
    NavMeshSettings* settings = MakeManager<NavMeshSettings>(g_NavMeshSettingsClassRecord, kNavMeshSettingsSlot);
    settings->SetNavMeshDataInstanceID(asset->GetInstanceID());
    EXPECT_EQ(asset, settings->GetNavMeshData());
    NavMeshSettingsSceneLoaded(7, nullptr, kSceneLoadReplace);
    ASSERT_EQ(1u, m_Runtime->GetRegistrationCount());
    EXPECT_EQ(7, m_Runtime->GetRegistration(0).owner);
    EXPECT_EQ(1, m_Runtime->GetSurfaceCount());
    NavMeshSettingsSceneUnloaded(8);
    EXPECT_EQ(1, m_Runtime->GetSurfaceCount());
    NavMeshSettingsSceneUnloaded(7);
    EXPECT_EQ(0, m_Runtime->GetSurfaceCount());
    EXPECT_EQ(0u, m_Runtime->GetRegistrationCount());

    // A scene without data registers nothing; one whose reference names another class neither.
    settings->SetNavMeshDataInstanceID(0);
    NavMeshSettingsSceneLoaded(9, nullptr, kSceneLoadReplace);
    settings->SetNavMeshDataInstanceID(m_Time->GetInstanceID());
    NavMeshSettingsSceneLoaded(10, nullptr, kSceneLoadReplace);
    EXPECT_EQ(0u, m_Runtime->GetRegistrationCount());
}

TEST_F(NavMeshSettingsTest, AdditiveLoadsTakeTheirOwnSettingsFromTheCreatedObjects)
{
    NavMeshData* first = GroundAsset();
    NavMeshData* second = GroundAsset();
    NavMeshSettings* installed = MakeManager<NavMeshSettings>(g_NavMeshSettingsClassRecord, kNavMeshSettingsSlot);
    installed->SetNavMeshDataInstanceID(first->GetInstanceID());
    // The additive scene's settings live among its objects, not in the slot.
    NavMeshSettings* added = MakeManager<NavMeshSettings>(g_NavMeshSettingsClassRecord, -1);
    added->SetNavMeshDataInstanceID(second->GetInstanceID());

    LoadedObjectQueue withSettings(kMemTest);
    withSettings.Add(m_Time);
    withSettings.Add(added);
    LoadedObjectQueue withoutSettings(kMemTest);
    withoutSettings.Add(m_Time);

    NavMeshSettingsSceneLoaded(3, &withoutSettings, kSceneLoadAdd);
    EXPECT_EQ(0u, m_Runtime->GetRegistrationCount());
    for (int mode : {int(kSceneLoadAdd), 5})
    {
        NavMeshSettingsSceneLoaded(4, &withSettings, mode);
        ASSERT_EQ(1u, m_Runtime->GetRegistrationCount()) << mode;
        EXPECT_EQ(second->GetInstanceID(), m_Runtime->GetSurfaceDataInstanceID(0)) << mode;
        NavMeshSettingsSceneUnloaded(4);
    }
    // A replacing load names the installed settings' data whatever the load created.
    NavMeshSettingsSceneLoaded(5, &withSettings, kSceneLoadReplace);
    ASSERT_EQ(1u, m_Runtime->GetRegistrationCount());
    EXPECT_EQ(first->GetInstanceID(), m_Runtime->GetSurfaceDataInstanceID(0));
}

TEST_F(NavMeshSettingsTest, SettingsAreUsedOnlyWhileTheyNameAnObject)
{
    NavMeshSettings* settings = MakeManager<NavMeshSettings>(g_NavMeshSettingsClassRecord, kNavMeshSettingsSlot);
    const struct
    {
        int32_t id;
        bool used;
    } cases[] = {{0, false}, {987654321, false}, {GroundAsset()->GetInstanceID(), true}};
    for (const auto& c : cases)
    {
        settings->SetNavMeshDataInstanceID(c.id);
        EXPECT_EQ(c.used, settings->HasNavMeshData()) << c.id;
        EXPECT_EQ(c.used, static_cast<const GameManager*>(settings)->IsUsed()) << c.id;
    }
}

TEST_F(NavMeshSettingsTest, WithoutFileReferencesTheIdIsStoredWithAZeroPathID)
{
    NavMeshSettings* settings = MakeManager<NavMeshSettings>(g_NavMeshSettingsClassRecord, kNavMeshSettingsSlot);
    settings->SetNavMeshDataInstanceID(0x12345678);
    dynamic_array<uint8_t> bytes(kMemTest);
    {
        MemoryCacheWriter cache(bytes);
        StreamedBinaryWriter writer(0);
        writer.GetCachedWriter().InitWrite(cache);
        settings->SerializeWrite(writer);
        ASSERT_TRUE(writer.GetCachedWriter().CompleteWriting());
    }
    const uint8_t want[] = {0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(sizeof(want), bytes.size());
    EXPECT_EQ(0, memcmp(want, bytes.data(), sizeof(want)));

    NavMeshSettings* read = MakeManager<NavMeshSettings>(g_NavMeshSettingsClassRecord, -1);
    MemoryCacheReader cache(bytes);
    StreamedBinaryReader reader(0, kMemTest);
    reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
    read->SerializeRead(reader);
    EXPECT_EQ(0x12345678, read->GetNavMeshDataInstanceID());
}

TEST_F(NavMeshSettingsTest, StoredFormIsTheManagerThenTheAssetReference)
{
    NavMeshSettings* settings = MakeManager<NavMeshSettings>(g_NavMeshSettingsClassRecord, kNavMeshSettingsSlot);
    TypeTree tree(kMemTypeTree);
    tree.Reset();
    TypeTreeGenerator generator(tree, 0);
    settings->SerializeTypeTree(generator);
    const TypeTreeIterator root(&tree, 0);
    EXPECT_STREQ("NavMeshSettings", root.Type());
    const TypeTreeIterator data = root.FindChildByPath("m_NavMeshData");
    ASSERT_FALSE(data.IsNull());
    EXPECT_STREQ("PPtr<NavMeshData>", data.Type());
    EXPECT_EQ(12, data.GetNode().m_ByteSize);
}

TEST_F(NavMeshSettingsTest, AreaCostsStartAtOneAndReachTheCrowdsAgents)
{
    NavMeshProjectSettings* project =
        MakeManager<NavMeshProjectSettings>(g_NavMeshProjectSettingsClassRecord, kNavMeshProjectSettingsSlot);
    for (uint32_t area = 0; area < 32; ++area)
        EXPECT_EQ(1.0f, project->GetAreaCost(area));
    {
        LogCapture log;
        EXPECT_EQ(0.0f, project->GetAreaCost(32));
        project->SetAreaCost(40, 5.0f);
        EXPECT_EQ(2, log.Count(kIndexOutOfBoundsMessage));
    }
    project->SetAreaCost(3, 4.0f);
    m_Runtime->AddNavMeshData(1, GroundAsset());
    NavMeshAgent* agent = AgentOf(*MakeAt("Agent", Vector3f(2, 0, 2)));
    ASSERT_NE(-1, agent->GetAgentHandle());
    // Read from the project at creation, and written into existing agents when it changes.
    EXPECT_EQ(4.0f, Crowd().GetAgentFilter(agent->GetAgentHandle()).GetAreaCost(3));
    project->SetAreaCost(5, 6.0f);
    EXPECT_EQ(6.0f, Crowd().GetAgentFilter(agent->GetAgentHandle()).GetAreaCost(5));
}
} // namespace
