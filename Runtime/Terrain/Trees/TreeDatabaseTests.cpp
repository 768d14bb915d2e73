// The tree store: validation with its one report per removed prototype index, placement on the
// heightmap, adding, removing, overwriting and prototype refreshes, with the users' change flags.
#include "Runtime/Terrain/Trees/TreeDatabase.h"

#include "Runtime/Terrain/Testing/TerrainTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace TerrainTestSupport;
using namespace GameObjectTestFixtures;

namespace
{
class TreeDatabaseTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Data = NewTerrainData();
        HeightmapSetResolution(m_Data->m_Heightmap, 33);
        HeightmapSetSize(m_Data->m_Heightmap, Vector3f(100.0f, 50.0f, 100.0f));
        m_User = NewGameObject();
        m_Probe = NewRegisteredObject<MonoBehaviourProbe>();
        m_User->AddComponentInternal(*m_Probe);
        TerrainDataAddUser(*m_Data, m_User);
        ReceivedMessages().clear();
    }
    void TearDown() override
    {
        DestroyObjectNow(m_Data);
        DestroyObjectWithRules(m_User, false);
    }
    TreeDatabase& Trees() { return m_Data->m_TreeDatabase; }
    std::vector<int> Flags() const
    {
        std::vector<int> flags;
        for (const ReceivedMessage& message : ReceivedMessages())
            if (message.messageID == kOnTerrainChanged.messageIndex)
                flags.push_back(int(message.data));
        return flags;
    }
    void SetPrototypeCount(size_t count)
    {
        Trees().m_TreePrototypes.resize(count);
    }
    static TreeInstance Tree(float x, float y, float z, int index)
    {
        TreeInstance tree;
        tree.position = Vector3f(x, y, z);
        tree.index = index;
        return tree;
    }

    MessageTableScope m_Messages;
    TerrainData* m_Data = nullptr;
    GameObject* m_User = nullptr;
    MonoBehaviourProbe* m_Probe = nullptr;
};

TEST(TreeInstance, KeepsTenWordsInMemoryAndNineInTheStream)
{
    EXPECT_EQ(40u, sizeof(TreeInstance));
}

TEST_F(TreeDatabaseTest, ValidationClampsPositionsAndReportsEachRemovedIndexOnceInOrder)
{
    SetPrototypeCount(2);
    LogCapture log;
    for (int i = 0; i < 10; ++i)
        Trees().m_TreeInstances.push_back(Tree(0.5f, 0.5f, 0.5f, 9 - (i % 2) * 2));  // 9 and 7
    Trees().m_TreeInstances.push_back(Tree(-0.5f, 2.0f, 0.25f, 1));
    Trees().m_TreeInstances.push_back(Tree(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, 0));
    Trees().m_TreeInstances.push_back(Tree(0.5f, 0.5f, 0.5f, -4));
    Trees().ValidateTrees();
    ASSERT_EQ(2u, Trees().m_TreeInstances.size());
    EXPECT_EQ(Vector3f(0.0f, 1.0f, 0.25f), Trees().m_TreeInstances[0].position);
    EXPECT_TRUE(std::isnan(Trees().m_TreeInstances[1].position.x));
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("Tree removed: invalid prototype 7", entries[0].message);
    EXPECT_EQ("Tree removed: invalid prototype 9", entries[1].message);
    EXPECT_EQ(m_Data->GetInstanceID(), entries[0].instanceID);
    EXPECT_TRUE(Flags().empty()) << "validation tells nobody";

    // With no prototypes left, index 0 is as invalid as any and is reported; -1 still is not.
    SetPrototypeCount(0);
    log.Clear();
    Trees().m_TreeInstances.push_back(Tree(0.5f, 0.5f, 0.5f, -1));
    Trees().ValidateTrees();
    EXPECT_TRUE(Trees().m_TreeInstances.empty());
    const std::vector<CapturedLogEntry> last = log.Entries();
    ASSERT_EQ(2u, last.size());
    EXPECT_EQ("Tree removed: invalid prototype 0", last[0].message);
    EXPECT_EQ("Tree removed: invalid prototype 1", last[1].message);
}

TEST_F(TreeDatabaseTest, AddedTreesStandOnTheHeightmapAndBadIndicesChangeNothing)
{
    SetPrototypeCount(1);
    std::vector<float> flat(33 * 33, 0.5f);
    HeightmapSetHeights(m_Data->m_Heightmap, 0, 0, 33, 33, flat.data(), false);
    ReceivedMessages().clear();
    LogCapture log;
    EXPECT_FALSE(Trees().AddTree(Tree(0.5f, 0.9f, 0.5f, 1)));
    EXPECT_TRUE(log.Contains("Cannot add tree instance: invalid prototype index 1"));
    EXPECT_TRUE(Trees().m_TreeInstances.empty());
    EXPECT_TRUE(Flags().empty());
    EXPECT_TRUE(Trees().AddTree(Tree(0.5f, 0.9f, 0.5f, 0)));
    ASSERT_EQ(1u, Trees().m_TreeInstances.size());
    EXPECT_FLOAT_EQ(16383.0f / 32766.0f, Trees().m_TreeInstances[0].position.y);
    EXPECT_EQ(std::vector<int>{2}, Flags());

    Trees().m_TreeInstances[0].position.y = 0.0f;
    Trees().RecalculateTreePositions();
    EXPECT_FLOAT_EQ(16383.0f / 32766.0f, Trees().m_TreeInstances[0].position.y);
}

TEST_F(TreeDatabaseTest, RemovingTreesTakesThoseInTheCircleOfThePrototype)
{
    SetPrototypeCount(3);
    Trees().m_TreeInstances.push_back(Tree(0.5f, 0.0f, 0.5f, 0));
    Trees().m_TreeInstances.push_back(Tree(0.6f, 0.0f, 0.5f, 1));  // exactly at the radius
    Trees().m_TreeInstances.push_back(Tree(0.5f, 0.0f, 0.55f, 2));
    Trees().m_TreeInstances.push_back(Tree(0.9f, 0.0f, 0.9f, 1));
    EXPECT_EQ(0, Trees().RemoveTrees(Vector2f(0.1f, 0.1f), 0.05f, -1));
    EXPECT_TRUE(Flags().empty());
    const float radius = 0.6f - 0.5f;
    EXPECT_EQ(1, Trees().RemoveTrees(Vector2f(0.5f, 0.5f), radius, 1));
    EXPECT_EQ(std::vector<int>{2}, Flags());
    EXPECT_EQ(2, Trees().RemoveTrees(Vector2f(0.5f, 0.5f), radius, -1));
    ASSERT_EQ(1u, Trees().m_TreeInstances.size());
    EXPECT_EQ(0.9f, Trees().m_TreeInstances[0].position.x);

    // The circle's second coordinate is the terrain's z: off the diagonal, the tree at (0.2, 0.7) goes
    // and its mirror at (0.7, 0.2) stays.
    Trees().m_TreeInstances.clear();
    Trees().m_TreeInstances.push_back(Tree(0.2f, 0.0f, 0.7f, 0));
    Trees().m_TreeInstances.push_back(Tree(0.7f, 0.0f, 0.2f, 0));
    EXPECT_EQ(1, Trees().RemoveTrees(Vector2f(0.2f, 0.7f), 0.05f, -1));
    ASSERT_EQ(1u, Trees().m_TreeInstances.size());
    EXPECT_EQ(0.7f, Trees().m_TreeInstances[0].position.x);
}

TEST_F(TreeDatabaseTest, OverwritingAnInstanceStoresItUncheckedAndSendsTwo)
{
    SetPrototypeCount(1);
    Trees().m_TreeInstances.push_back(Tree(0.5f, 0.0f, 0.5f, 0));
    TreeInstance replacement = Tree(3.0f, -1.0f, 0.5f, 0);
    replacement.color = ColorRGBA32(1, 2, 3, 4);
    replacement.cameraDistanceSqr = 12.0f;
    Trees().SetTreeInstance(0, replacement);
    EXPECT_EQ(3.0f, Trees().m_TreeInstances[0].position.x);
    EXPECT_EQ(12.0f, Trees().m_TreeInstances[0].cameraDistanceSqr);
    EXPECT_EQ(std::vector<int>{2}, Flags());
}

TEST_F(TreeDatabaseTest, FewerPrototypesDropTheirInstancesAndRefreshReportsMissingPrefabs)
{
    SetPrototypeCount(3);
    Trees().m_TreeInstances.push_back(Tree(0.5f, 0.0f, 0.5f, 2));
    Trees().m_TreeInstances.push_back(Tree(0.5f, 0.0f, 0.5f, 0));
    GameObject* prefab = NewGameObject();
    dynamic_array<TreePrototype> prototypes(kMemTempAlloc);
    prototypes.resize(2);
    prototypes[0].prefab.instanceID = prefab->GetInstanceID();
    prototypes[0].bendFactor = 0.25f;
    LogCapture log;
    Trees().SetTreePrototypes(prototypes);
    EXPECT_EQ(1u, Trees().m_TreeInstances.size());
    EXPECT_TRUE(log.Contains("Tree removed: invalid prototype 2"));
    EXPECT_EQ(1, log.Count("A tree couldn't be loaded because the prefab is missing."));
    ASSERT_EQ(2u, Trees().GetPrototypeRecords().size());
    // The prefab resolves but holds nothing drawable: its record stays unusable.
    EXPECT_EQ(1, log.Count("The tree  couldn't be instanced because the prefab contains no valid mesh renderer."));
    EXPECT_EQ(prefab->GetInstanceID(), Trees().GetPrototypeRecords()[0].prefab);
    EXPECT_EQ(kTreeTypeNone, Trees().GetPrototypeRecords()[0].type);
    EXPECT_EQ(std::vector<int>{8}, Flags());

    log.Clear();
    Trees().RemoveTreePrototype(0);
    EXPECT_TRUE(log.Contains("only implemented in editor"));
    EXPECT_EQ(2u, Trees().m_TreePrototypes.size());
    EXPECT_FALSE(Trees().NeedUpgradeScaledTreePrototypes());
    DestroyObjectNow(prefab);
}
} // namespace
