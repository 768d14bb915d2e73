// The navigation runtime over real assets and the real core: surface ids, compatible and refused
// assets, shared and per-owner registrations, the tile failures and their messages, creation
// failures under an exhausted allocation hook, the crowd settings, and the faults the loading path
// guards against (tiles of a failed additional asset, a crowd whose first initialisation failed,
// an owner's other asset outliving its scene).
#include "Runtime/Navigation/Carving/NavMeshCarvingManager.h"
#include "Runtime/Navigation/NavMesh/Crowd/CrowdSimulator.h"
#include "Runtime/Navigation/NavMesh/HeightMeshQuery.h"
#include "Runtime/Navigation/NavMesh/NavMesh.h"
#include "Runtime/Navigation/NavigationMessages.h"
#include "Runtime/Navigation/Testing/NavigationRuntimeTest.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Tools/Testing/LogCapture.h"

#include <cmath>
#include <string>

namespace
{
using namespace NavigationTesting;

class NavigationDataTest : public NavigationRuntimeTest
{
};

TEST_F(NavigationDataTest, CreationStoresBothHooksAndDestructionClearsThem)
{
    EXPECT_EQ(&NavigationUpdateHook, GetPlayerLoopHook(kNavigationUpdatePosition));
    EXPECT_EQ(&NavigationObstacleUpdateHook, GetPlayerLoopHook(kNavigationObstacleUpdatePosition));
    DestroyNavigationRuntime();
    EXPECT_EQ(nullptr, GetNavigationRuntime());
    EXPECT_EQ(nullptr, GetPlayerLoopHook(kNavigationUpdatePosition));
    EXPECT_EQ(nullptr, GetPlayerLoopHook(kNavigationObstacleUpdatePosition));
    CreateNavigationRuntime();
    m_Runtime = GetNavigationRuntime();
}

TEST_F(NavigationDataTest, SurfaceIdsAscendAndStartAgainAfterTheMeshEmptied)
{
    NavMeshData* first = GroundAsset(0, 0);
    NavMeshData* second = GroundAsset(1, 0);
    EXPECT_EQ(1, m_Runtime->LoadNavMeshData(first));
    EXPECT_EQ(2, m_Runtime->LoadNavMeshData(second));
    EXPECT_EQ(2, m_Runtime->GetNavMesh()->GetTileCount());
    EXPECT_EQ(first->GetInstanceID(), m_Runtime->GetSurfaceDataInstanceID(0));
    EXPECT_EQ(second->GetInstanceID(), m_Runtime->GetSurfaceDataInstanceID(1));

    m_Runtime->SetAvoidancePredictionTime(5.0f);
    m_Runtime->SetPathfindingIterationsPerFrame(7);
    EXPECT_EQ(5.0f, Crowd().GetLookAheadTime());
    EXPECT_EQ(7, Crowd().GetPathIterationBudget());

    m_Runtime->UnloadSurface(1);
    EXPECT_NE(nullptr, m_Runtime->GetNavMesh());
    m_Runtime->UnloadSurface(2);
    EXPECT_EQ(nullptr, m_Runtime->GetNavMesh());
    EXPECT_EQ(nullptr, m_Runtime->GetNavMeshQuery());
    EXPECT_EQ(nullptr, m_Runtime->GetHeightMeshQuery());
    // Values scripts set do not outlive the navigation data.
    EXPECT_EQ(2.0f, m_Runtime->GetAvoidancePredictionTime());
    EXPECT_EQ(100, m_Runtime->GetPathfindingIterationsPerFrame());
    // The crowd and the carving manager stay for the next mesh.
    EXPECT_NE(nullptr, m_Runtime->GetCrowd());
    EXPECT_NE(nullptr, m_Runtime->GetCarvingManager());

    EXPECT_EQ(1, m_Runtime->LoadNavMeshData(second));
    EXPECT_EQ(2.0f, Crowd().GetLookAheadTime());
    EXPECT_EQ(100, Crowd().GetPathIterationBudget());
}

TEST_F(NavigationDataTest, CrowdSettingsClampAtZero)
{
    m_Runtime->SetAvoidancePredictionTime(-1.0f);
    EXPECT_EQ(0.0f, m_Runtime->GetAvoidancePredictionTime());
    m_Runtime->SetAvoidancePredictionTime(NAN);
    EXPECT_EQ(0.0f, m_Runtime->GetAvoidancePredictionTime());
    m_Runtime->SetPathfindingIterationsPerFrame(-3);
    EXPECT_EQ(0, m_Runtime->GetPathfindingIterationsPerFrame());
}

TEST_F(NavigationDataTest, AdditionalAssetsMustShareTheBakeParametersExceptCellSize)
{
    struct Case
    {
        const char* name;
        void (*change)(NavMeshParams&);
        bool loads;
    };
    const Case cases[] = {
        {"climb +2e-5", [](NavMeshParams& p) { p.walkableClimb += 2e-5f; }, false},
        {"radius +1e-3", [](NavMeshParams& p) { p.walkableRadius += 1e-3f; }, false},
        {"height NaN", [](NavMeshParams& p) { p.walkableHeight = NAN; }, false},
        {"cell size x2", [](NavMeshParams& p) { p.cellSize *= 2.0f; }, true},
    };
    m_Runtime->AddNavMeshData(1, GroundAsset(0, 0));
    int32_t owner = 2;
    int32_t surfaces = 1;
    for (const Case& c : cases)
    {
        NavMeshParams params = GroundParams();
        c.change(params);
        NavMeshData* other = Asset({TileBlob(GroundTile(owner, 0))}, params);
        LogCapture log;
        m_Runtime->AddNavMeshData(owner, other);
        EXPECT_EQ(!c.loads, log.Contains(kIncompatibleNavMeshMessage)) << c.name;
        surfaces += c.loads ? 1 : 0;
        EXPECT_EQ(surfaces, m_Runtime->GetSurfaceCount()) << c.name;
        EXPECT_EQ(c.loads, m_Runtime->GetNavMesh()->GetTileAt(surfaces, owner, 0) != nullptr) << c.name;
        // A refused asset's registration is recorded all the same.
        EXPECT_EQ(other, m_Runtime->GetRegistration(m_Runtime->GetRegistrationCount() - 1).data) << c.name;
        ++owner;
    }
}

TEST_F(NavigationDataTest, SharedAssetLoadsOnceAndLeavesWithItsLastOwner)
{
    NavMeshData* shared = GroundAsset();
    m_Runtime->AddNavMeshData(10, shared);
    m_Runtime->AddNavMeshData(20, shared);
    EXPECT_EQ(1, m_Runtime->GetSurfaceCount());
    m_Runtime->RemoveNavMeshDataForOwner(10);
    EXPECT_EQ(1, m_Runtime->GetSurfaceCount());
    m_Runtime->RemoveNavMeshDataForOwner(20);
    EXPECT_EQ(0, m_Runtime->GetSurfaceCount());
    EXPECT_EQ(nullptr, m_Runtime->GetNavMesh());
    EXPECT_EQ(0u, m_Runtime->GetRegistrationCount());
}

TEST_F(NavigationDataTest, DestroyingAnAssetRemovesItFromEveryOwnerButLeavesTheOwnersOtherAssets)
{
    NavMeshData* doomed = GroundAsset(0, 0);
    NavMeshData* kept = GroundAsset(1, 0);
    m_Runtime->AddNavMeshData(1, doomed);
    m_Runtime->AddNavMeshData(1, kept);
    m_Runtime->AddNavMeshData(2, doomed);
    DestroyObjectNow(doomed);
    m_Assets.erase(m_Assets.begin());
    ASSERT_EQ(1u, m_Runtime->GetRegistrationCount());
    EXPECT_EQ(kept, m_Runtime->GetRegistration(0).data);
    EXPECT_EQ(1, m_Runtime->GetSurfaceCount());
    // The kept asset still goes with its scene.
    m_Runtime->RemoveNavMeshDataForOwner(1);
    EXPECT_EQ(0, m_Runtime->GetSurfaceCount());
    EXPECT_EQ(nullptr, m_Runtime->GetNavMesh());
}

TEST_F(NavigationDataTest, TileFailuresReportTheirMessageAndLoadNothingOfTheAsset)
{
    std::vector<uint8_t> wrongMagic = TileBlob(GroundTile(0, 0));
    wrongMagic[0] ^= 0xFF;
    std::vector<uint8_t> wrongVersion = TileBlob(GroundTile(0, 0));
    wrongVersion[4] ^= 0x7F;
    std::vector<uint8_t> shortBlob = TileBlob(GroundTile(0, 0));
    shortBlob.resize(shortBlob.size() - 4);
    struct Case
    {
        std::vector<std::vector<uint8_t>> tiles;
        std::string message;
    };
    const Case cases[] = {
        {{wrongMagic}, kNavMeshWrongFormatMessage},
        {{wrongVersion}, kNavMeshWrongFormatMessage},
        // The index counts the empty entry; a duplicate tile reports the whole status word.
        {{{}, TileBlob(GroundTile(0, 0)), TileBlob(GroundTile(0, 0))}, "Loading NavMesh tile #2 failed. Error code: 80000000"},
        {{TileBlob(GroundTile(1, 0)), shortBlob}, "Loading NavMesh tile #1 failed. Error code: 80000000"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_EQ(0, m_Runtime->LoadNavMeshData(Asset(c.tiles))) << c.message;
        EXPECT_EQ(1, log.Count(c.message)) << c.message;
        EXPECT_EQ(nullptr, m_Runtime->GetNavMesh()) << c.message;
        EXPECT_EQ(nullptr, m_Runtime->GetNavMeshQuery()) << c.message;
    }
    LogCapture log;
    EXPECT_EQ(0, m_Runtime->LoadNavMeshData(Asset({})));
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(nullptr, m_Runtime->GetNavMesh());
}

TEST_F(NavigationDataTest, FailedAdditionalAssetTakesItsEarlierTilesOutOfTheMesh)
{
    ASSERT_EQ(1, m_Runtime->LoadNavMeshData(GroundAsset(0, 0)));
    LogCapture log;
    EXPECT_EQ(0, m_Runtime->LoadNavMeshData(Asset({TileBlob(GroundTile(1, 0)), TileBlob(GroundTile(1, 0))})));
    EXPECT_TRUE(log.Contains("Loading NavMesh tile #1 failed. Error code: 80000000"));
    EXPECT_EQ(1, m_Runtime->GetSurfaceCount());
    EXPECT_EQ(1, m_Runtime->GetNavMesh()->GetTileCount());
    EXPECT_EQ(nullptr, m_Runtime->GetNavMesh()->GetTileAt(2, 1, 0));
}

TEST_F(NavigationDataTest, SurfaceRecordsTheTilesAndBakedLinks)
{
    NavMeshData* asset = Asset({TileBlob(GroundTile(0, 0)), {}, TileBlob(GroundTile(1, 0))});
    AutoOffMeshLinkData link = {Vector3f(4, 0, 4), Vector3f(12, 0, 4), 0.25f, 0, 3, 1};
    asset->EditOffMeshLinks().push_back(link);
    ASSERT_EQ(1, m_Runtime->LoadNavMeshData(asset));
    const NavMeshSurfaceRecord* record = m_Runtime->FindSurface(1);
    ASSERT_NE(nullptr, record);
    ASSERT_EQ(2u, record->tiles.size());
    EXPECT_EQ(1, record->tiles[1].x);
    ASSERT_EQ(1u, record->connections.size());
    const NavMeshOffMeshConnection* connection = m_Runtime->GetNavMesh()->GetOffMeshConnection(record->connections[0]);
    ASSERT_NE(nullptr, connection);
    EXPECT_EQ(1u << 3, connection->flags);
    EXPECT_EQ(-1.0f, connection->costOverride);

    dynamic_array<TileBounds> bounds(kMemTempAlloc);
    m_Runtime->CollectTileBounds(bounds);
    ASSERT_EQ(2u, bounds.size());
    EXPECT_EQ(1, bounds[1].x);
    EXPECT_EQ(8.0f, bounds[1].bmin.x);
    EXPECT_EQ(&asset->GetNavMeshTiles()[2].m_MeshData, m_Runtime->FindBakedTile(1, 1, 0));
    EXPECT_EQ(nullptr, m_Runtime->FindBakedTile(1, 5, 0));

    m_Runtime->RemoveTileAt(1, 1, 0);
    EXPECT_EQ(nullptr, m_Runtime->GetNavMesh()->GetTileAt(1, 1, 0));
    m_Runtime->RestoreBakedTile(1, 1, 0);
    EXPECT_NE(nullptr, m_Runtime->GetNavMesh()->GetTileAt(1, 1, 0));
    m_Runtime->UnloadSurface(1);
    EXPECT_EQ(nullptr, m_Runtime->GetNavMesh());
}

// Every allocation the creation makes goes through the navigation hooks: an allowance that runs
// out at each step in turn gives each creation failure once, in the order of the steps.
TEST_F(NavigationDataTest, CreationFailuresUnderAnExhaustedHookLeaveTheRuntimeEmpty)
{
    NavMeshData* asset = GroundAsset();
    std::vector<std::string> reasons;
    {
        NavMeshTesting::ScopedNavAllocationHooks hooks;
        bool crowdDiscarded = true;
        for (int64_t allowed = 0; allowed < 400; ++allowed)
        {
            NavMeshTesting::Counters().allowed = allowed;
            LogCapture log;
            const int32_t id = m_Runtime->LoadNavMeshData(asset);
            const std::vector<CapturedLogEntry> entries = log.Entries();
            if (id != 0)
            {
                EXPECT_TRUE(entries.empty());
                break;
            }
            ASSERT_EQ(1u, entries.size()) << allowed;
            if (reasons.empty() || reasons.back() != entries[0].message)
                reasons.push_back(entries[0].message);
            EXPECT_EQ(nullptr, m_Runtime->GetNavMesh());
            EXPECT_EQ(nullptr, m_Runtime->GetNavMeshQuery());
            EXPECT_EQ(nullptr, m_Runtime->GetHeightMeshQuery());
            if (entries[0].message == "Creating NavMesh failed: 'Crowd initialization'" && m_Runtime->GetCrowd() != nullptr &&
                m_Runtime->GetCrowd()->GetAgentCapacity() == 0)
                crowdDiscarded = false;
        }
        EXPECT_TRUE(crowdDiscarded);
        ASSERT_NE(nullptr, m_Runtime->GetCrowd());
        EXPECT_GT(m_Runtime->GetCrowd()->GetAgentCapacity(), 0);
        m_Runtime->Cleanup();
        DestroyNavigationRuntime();
        CreateNavigationRuntime();
        m_Runtime = GetNavigationRuntime();
    }
    const std::vector<std::string> expected = {
        "Creating NavMesh failed: 'Out of memory'",          "Creating NavMesh failed: 'Initialization'",
        "Creating NavMesh failed: 'Query allocation'",       "Creating NavMesh failed: 'Height query allocation'",
        "Creating NavMesh failed: 'Crowd initialization'",  "Loading NavMesh failed - out of memory.",
    };
    EXPECT_EQ(expected, reasons);
}

TEST_F(NavigationDataTest, CarvingManagerHearsOfEveryNewSurface)
{
    ASSERT_EQ(1, m_Runtime->LoadNavMeshData(GroundAsset(0, 0)));
    ASSERT_EQ(2, m_Runtime->LoadNavMeshData(GroundAsset(1, 0)));
    // The first mesh creates the manager before its surface is added.
    EXPECT_EQ(2u, m_Runtime->GetCarvingManager()->GetPendingSurfaceCount());
    // Without obstacles there is nothing to carve them with: they wait for the first one.
    NavigationObstacleUpdateHook();
    EXPECT_EQ(2u, m_Runtime->GetCarvingManager()->GetPendingSurfaceCount());
}
} // namespace
