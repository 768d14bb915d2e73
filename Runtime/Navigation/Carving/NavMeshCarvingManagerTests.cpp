// The carving manager over the real runtime and obstacles: which tiles an obstacle makes dirty,
// the jobs of one frame applied at the next frame's update, baked tiles returning when obstacles
// leave, record reuse, and results that do not depend on the job workers.
#include "Runtime/Navigation/Carving/NavMeshCarvingManager.h"

#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Navigation/NavMesh/NavMesh.h"
#include "Runtime/Navigation/Testing/NavigationRuntimeTest.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using namespace NavigationTesting;

class NavMeshCarvingTest : public NavigationRuntimeTest
{
protected:
    // 2 x 2 tiles of 8 units, each 2 x 2 quads of 4.
    NavMeshData* FourTiles()
    {
        std::vector<std::vector<uint8_t>> tiles;
        for (int32_t y = 0; y < 2; ++y)
        {
            for (int32_t x = 0; x < 2; ++x)
                tiles.push_back(TileBlob(GroundTile(x, y, 2, 2, 4.0f)));
        }
        NavMeshData* asset = Asset(tiles);
        m_Runtime->AddNavMeshData(1, asset);
        return asset;
    }
    NavMeshObstacle* CarvingObstacleAt(const Vector3f& position)
    {
        GameObject* gameObject = MakeAt("Obstacle", position, false);
        NavMeshObstacle* obstacle = static_cast<NavMeshObstacle*>(AddComponentByName(*gameObject, "NavMeshObstacle", nullptr));
        EXPECT_NE(nullptr, obstacle);
        obstacle->SetCarving(true);
        return obstacle;
    }
    NavMeshCarvingManager& Carving() { return *m_Runtime->GetCarvingManager(); }
    const NavMeshTile* LiveTile(int32_t x, int32_t y) { return m_Runtime->GetNavMesh()->GetTileAt(1, x, y); }
    bool IsBaked(const NavMeshData& asset, int32_t x, int32_t y)
    {
        const NavMeshTile* live = LiveTile(x, y);
        return live != nullptr && live->data == asset.GetNavMeshTiles()[size_t(x + 2 * y)].m_MeshData.data();
    }
    std::vector<std::vector<uint8_t>> LiveBlobs()
    {
        std::vector<std::vector<uint8_t>> blobs;
        for (int32_t y = 0; y < 2; ++y)
        {
            for (int32_t x = 0; x < 2; ++x)
            {
                const NavMeshTile* live = LiveTile(x, y);
                blobs.push_back(live != nullptr ? std::vector<uint8_t>(live->data, live->data + live->dataSize) : std::vector<uint8_t>());
            }
        }
        return blobs;
    }
};

TEST_F(NavMeshCarvingTest, ObstacleOverTheSharedCornerCarvesAllFourTilesAtTheNextFrame)
{
    NavMeshData* asset = FourTiles();
    NavMeshObstacle* obstacle = CarvingObstacleAt(Vector3f(8, 0, 8));
    Frame();
    // Scheduled after the scripts' update; nothing is swapped in before the next frame.
    ASSERT_EQ(4u, Carving().GetInputCount());
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(1u, Carving().GetInput(i).shapes.size());
    for (int32_t t = 0; t < 4; ++t)
        EXPECT_TRUE(IsBaked(*asset, t % 2, t / 2));

    Frame();
    EXPECT_EQ(0u, Carving().GetInputCount()) << "a standing obstacle makes no further work";
    for (int32_t t = 0; t < 4; ++t)
    {
        const NavMeshTile* live = LiveTile(t % 2, t / 2);
        ASSERT_NE(nullptr, live);
        EXPECT_FALSE(IsBaked(*asset, t % 2, t / 2));
        EXPECT_EQ(kNavMeshTileFreeData, live->flags);
        EXPECT_EQ(0, live->header->bvNodeCount);
    }
    // The corner itself is cut away: nothing within the obstacle's footprint is walkable.
    NavMeshHit hit;
    NavMeshQueryFilter filter;
    ASSERT_TRUE(m_Runtime->SamplePosition(hit, Vector3f(8, 0, 8), filter, 2.0f));
    EXPECT_GT(std::max(std::fabs(hit.position.x - 8.0f), std::fabs(hit.position.z - 8.0f)), 0.5f);

    // Moved far away, it stands off the mesh: every tile gets its baked blob back.
    TransformOf(*obstacle->GetGameObject())->SetPosition(Vector3f(40, 0, 40));
    for (int frame = 0; frame < 30; ++frame)
        Frame();
    for (int32_t t = 0; t < 4; ++t)
        EXPECT_TRUE(IsBaked(*asset, t % 2, t / 2)) << t;
    EXPECT_EQ(0u, Carving().GetInputCount());
}

TEST_F(NavMeshCarvingTest, RemovingTheLastObstacleRestoresTheTilesAndThenIdles)
{
    NavMeshData* asset = FourTiles();
    NavMeshObstacle* obstacle = CarvingObstacleAt(Vector3f(2, 0, 2));
    Frame();
    EXPECT_EQ(1u, Carving().GetInputCount()) << "only the tile under it";
    Frame();
    EXPECT_FALSE(IsBaked(*asset, 0, 0));
    EXPECT_TRUE(IsBaked(*asset, 1, 1));

    obstacle->SetEnabled(false);
    EXPECT_EQ(1u, Carving().GetDirtyBoundsCount());
    Frame();
    EXPECT_EQ(1u, Carving().GetInputCount());
    EXPECT_EQ(0u, Carving().GetInput(0).shapes.size());
    Frame();
    EXPECT_TRUE(IsBaked(*asset, 0, 0));
    for (int frame = 0; frame < 3; ++frame)
    {
        Frame();
        EXPECT_EQ(0u, Carving().GetInputCount());
        EXPECT_FALSE(Carving().IsBatchPending());
        EXPECT_EQ(0u, Carving().GetDirtyBoundsCount());
    }
}

TEST_F(NavMeshCarvingTest, AnUpdateBeforeTheBatchIsAppliedLeavesItsInputsAlone)
{
    NavMeshData* asset = FourTiles();
    NavMeshObstacle* obstacle = CarvingObstacleAt(Vector3f(8, 0, 8));
    Frame();
    ASSERT_EQ(4u, Carving().GetInputCount());
    // A second obstacle pass without the update between (no query to apply with): the batch in
    // flight keeps its four inputs and the place the obstacle left waits.
    obstacle->SetEnabled(false);
    NavigationObstacleUpdateHook();
    EXPECT_EQ(4u, Carving().GetInputCount());
    EXPECT_EQ(1u, Carving().GetDirtyBoundsCount());
    for (int frame = 0; frame < 3; ++frame)
        Frame();
    for (int32_t t = 0; t < 4; ++t)
        EXPECT_TRUE(IsBaked(*asset, t % 2, t / 2)) << t;
}

TEST_F(NavMeshCarvingTest, TileBoxesAreNotLoweredButReachAnAgentHeightUp)
{
    FourTiles();
    const struct
    {
        float y;
        size_t shapes;
    } cases[] = {{-0.51f, 0u}, {2.49f, 1u}, {2.51f, 0u}};
    for (const auto& c : cases)
    {
        NavMeshObstacle* obstacle = CarvingObstacleAt(Vector3f(2, c.y, 2));
        Frame();
        // A reused record first rebuilds where its previous obstacle stood, without shapes.
        size_t shapes = 0;
        for (size_t i = 0; i < Carving().GetInputCount(); ++i)
            shapes += Carving().GetInput(i).shapes.size();
        EXPECT_EQ(c.shapes, shapes) << c.y;
        obstacle->SetEnabled(false);
        Frame();
        Frame();
    }
}

TEST(NavMeshCarvingManager, FreedRecordsAreReusedNewestFirst)
{
    NavMeshCarvingManager manager;
    NavMeshObstacle* const obstacles[4] = {reinterpret_cast<NavMeshObstacle*>(uintptr_t(16)), reinterpret_cast<NavMeshObstacle*>(uintptr_t(32)),
                                           reinterpret_cast<NavMeshObstacle*>(uintptr_t(48)), reinterpret_cast<NavMeshObstacle*>(uintptr_t(64))};
    int32_t a = -1, b = -1;
    manager.AddObstacle(obstacles[0], a);
    manager.AddObstacle(obstacles[1], b);
    const int32_t indexA = a, indexB = b;
    EXPECT_EQ(0, indexA);
    EXPECT_EQ(1, indexB);
    manager.RemoveObstacle(a);
    manager.RemoveObstacle(b);
    EXPECT_EQ(-1, a);
    EXPECT_EQ(2u, manager.GetDirtyBoundsCount());
    int32_t first = -1, second = -1;
    manager.AddObstacle(obstacles[2], first);
    manager.AddObstacle(obstacles[3], second);
    EXPECT_EQ(indexB, first);
    EXPECT_EQ(indexA, second);
    EXPECT_EQ(2u, manager.GetRecordCount());
    // Nothing scheduled: scheduling enqueues nothing.
    manager.ScheduleCarving();
    EXPECT_FALSE(manager.IsBatchPending());
}

TEST(NavMeshCarvingManager, NewRecordsStartWithABoxThatOverlapsNothing)
{
    const NavMeshCarveBox empty = NavMeshCarveBox::Empty();
    const NavMeshCarveBox everything{Vector3f(-1e30f, -1e30f, -1e30f), Vector3f(1e30f, 1e30f, 1e30f)};
    EXPECT_FALSE(empty.Overlaps(everything));
    EXPECT_FALSE(everything.Overlaps(empty));
    const NavMeshCarveBox unit{Vector3f(0, 0, 0), Vector3f(1, 1, 1)};
    const NavMeshCarveBox touching{Vector3f(1, 1, 1), Vector3f(2, 2, 2)};
    EXPECT_TRUE(unit.Overlaps(touching));
}

TEST_F(NavMeshCarvingTest, JobWorkersDoNotChangeTheCarvedBytes)
{
    std::vector<std::vector<uint8_t>> results[2];
    const int workerCounts[2] = {0, 4};
    for (int run = 0; run < 2; ++run)
    {
        const bool ownPool = workerCounts[run] > 0 && !HasJobWorkerPool();
        if (ownPool)
            CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", workerCounts[run]);
        FourTiles();
        NavMeshObstacle* first = CarvingObstacleAt(Vector3f(8, 0, 8));
        NavMeshObstacle* second = CarvingObstacleAt(Vector3f(3, 0, 12));
        Frame();
        Frame();
        results[run] = LiveBlobs();
        first->SetEnabled(false);
        second->SetEnabled(false);
        m_Runtime->RemoveNavMeshDataForOwner(1);
        if (ownPool)
            DestroyMainJobWorkerPool();
    }
    ASSERT_EQ(4u, results[0].size());
    for (const std::vector<uint8_t>& blob : results[0])
        EXPECT_FALSE(blob.empty());
    EXPECT_EQ(results[0], results[1]);
}
} // namespace
