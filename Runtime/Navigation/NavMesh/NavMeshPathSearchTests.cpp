#include "Runtime/Navigation/NavMesh/NavMeshQuery.h"

#include "Runtime/Navigation/NavMesh/NavMesh.h"
#include "Runtime/Navigation/NavMesh/NavMeshNodePool.h"
#include "Runtime/Navigation/NavMesh/NavMeshPathData.h"
#include "Runtime/Navigation/NavMesh/Testing/NavMeshTestSupport.h"
#include "Tools/NavMeshDataWriter/NavMeshDataWriter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace NavMeshTesting;

namespace
{
// Runs a whole search the way the navigation runtime does.
NavMeshStatus PathTestsSearch(NavMeshQuery& query, NavMeshPolyRef start, NavMeshPolyRef end, const Vector3f& startPos, const Vector3f& endPos,
                              const NavMeshQueryFilter& filter, std::vector<NavMeshPolyRef>* path)
{
    NavMeshStatus status = query.InitPathSearch(start, end, startPos, endPos, &filter);
    if (NavMeshStatusInProgress(status))
        status = query.UpdatePathSearch(0xFFFF, nullptr);
    int count = 0;
    status = query.FinalizePathSearch(&count);
    if (NavMeshStatusFailed(status))
        return status;
    // One more than the path holds: the copy is not cut.
    path->assign(size_t(count) + 1, 0);
    status = query.CopyPath(path->data(), &count, count + 1);
    path->resize(size_t(count));
    return status;
}

} // namespace

TEST(NavMeshPathSearch, StartAndEndInOnePolygonIsThatPolygon)
{
    ScopedNavAllocationHooks hooks;
    MeshFixture fixture(MakeParams(8.0f));
    NavMeshPolyRef tile = 0;
    ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(QuadGrid(4, 1), 1, &tile));
    NavMeshQuery* query = NavMeshQuery::Create(&fixture.Mesh(), 64);
    NavMeshQueryFilter filter;
    EXPECT_EQ(kNavMeshSuccess, query->InitPathSearch(tile | 1, tile | 1, Vector3f(1.2f, 0, 0.5f), Vector3f(1.8f, 0, 0.5f), &filter));
    EXPECT_EQ(kNavMeshSuccess, query->UpdatePathSearch(10, nullptr));
    int count = 0;
    EXPECT_EQ(kNavMeshSuccess, query->FinalizePathSearch(&count));
    EXPECT_EQ(1, count);
    NavMeshPolyRef path[4] = {};
    EXPECT_EQ(kNavMeshSuccess, query->CopyPath(path, &count, 4));
    EXPECT_EQ(1, count);
    EXPECT_EQ(tile | 1, path[0]);
    // The state is cleared by the copy.
    EXPECT_EQ(0u, query->GetPathSearchStatus());
    EXPECT_EQ(kNavMeshFailure, query->CopyPath(path, &count, 4));
    NavMeshQuery::Destroy(query);
}

TEST(NavMeshPathSearch, StripPathRunsThroughEveryQuadAndCopiesInSlices)
{
    ScopedNavAllocationHooks hooks;
    MeshFixture fixture(MakeParams(16.0f));
    NavMeshPolyRef tile = 0;
    ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(QuadGrid(8, 1), 1, &tile));
    NavMeshQuery* query = NavMeshQuery::Create(&fixture.Mesh(), 64);
    NavMeshQueryFilter filter;
    ASSERT_EQ(kNavMeshInProgress, query->InitPathSearch(tile | 0, tile | 7, Vector3f(0.5f, 0, 0.5f), Vector3f(7.5f, 0, 0.5f), &filter));
    // One node per iteration: eight iterations reach the end polygon.
    int done = 0;
    int total = 0;
    NavMeshStatus status = kNavMeshInProgress;
    while (NavMeshStatusInProgress(status))
    {
        status = query->UpdatePathSearch(3, &done);
        total += done;
        ASSERT_LE(done, 3);
    }
    EXPECT_EQ(kNavMeshSuccess, status);
    EXPECT_EQ(8, total);
    EXPECT_TRUE(query->IsInClosedList(tile | 3));
    EXPECT_FALSE(query->IsInClosedList(tile | 8));
    int count = 0;
    EXPECT_EQ(kNavMeshSuccess, query->FinalizePathSearch(&count));
    ASSERT_EQ(8, count);
    // Exactly the copy's maximum: everything, with buffer too small.
    NavMeshPolyRef path[8] = {};
    EXPECT_EQ(kNavMeshSuccess | kNavMeshBufferTooSmall, query->CopyPath(path, &count, 8));
    EXPECT_EQ(8, count);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(tile | NavMeshPolyRef(i), path[i]);

    std::vector<NavMeshPolyRef> cut;
    ASSERT_EQ(kNavMeshInProgress, query->InitPathSearch(tile | 0, tile | 7, Vector3f(0.5f, 0, 0.5f), Vector3f(7.5f, 0, 0.5f), &filter));
    query->UpdatePathSearch(100, nullptr);
    query->FinalizePathSearch(&count);
    EXPECT_EQ(kNavMeshSuccess | kNavMeshBufferTooSmall, query->CopyPath(path, &count, 5));
    EXPECT_EQ(5, count);
    EXPECT_EQ(tile | 4, path[4]);
    NavMeshQuery::Destroy(query);
}

TEST(NavMeshPathSearch, InitRefusesBadReferencesAndExcludedStarts)
{
    ScopedNavAllocationHooks hooks;
    MeshFixture fixture(MakeParams(16.0f));
    NavMeshPolyRef tile = 0;
    NavMeshQuadGridOptions options = QuadGrid(4, 1);
    options.areas = {5, 0, 0, 0};
    ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(options, 1, &tile));
    NavMeshQuery* query = NavMeshQuery::Create(&fixture.Mesh(), 64);
    NavMeshQueryFilter filter;
    const Vector3f a(0.5f, 0, 0.5f), b(3.5f, 0, 0.5f);
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, query->InitPathSearch(0, tile | 3, a, b, &filter));
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, query->InitPathSearch(tile | 0, tile | 9, a, b, &filter));
    int count = 5;
    EXPECT_EQ(kNavMeshFailure, query->FinalizePathSearch(&count));
    EXPECT_EQ(0, count);
    filter.SetIncludeFlags(~(1u << 5));
    EXPECT_EQ(kNavMeshFailure, query->InitPathSearch(tile | 0, tile | 3, a, b, &filter));
    EXPECT_EQ(kNavMeshFailure, query->UpdatePathSearch(10, nullptr));
    NavMeshPolyRef path[4];
    EXPECT_EQ(kNavMeshFailure, query->CopyPath(path, &count, 4));
    NavMeshQuery::Destroy(query);

    // Without a main pool a search cannot run.
    NavMeshQuery* small = NavMeshQuery::Create(&fixture.Mesh(), 0);
    NavMeshQueryFilter all;
    EXPECT_EQ(kNavMeshFailure, small->InitPathSearch(tile | 1, tile | 3, a, b, &all));
    NavMeshQuery::Destroy(small);
}

TEST(NavMeshPathSearch, UnreachableEndEndsAtTheNearestPolygon)
{
    ScopedNavAllocationHooks hooks;
    MeshFixture fixture(MakeParams(16.0f));
    NavMeshPolyRef tile = 0;
    // Two strips split by a hole at x 3..4; the end lies in the right one.
    NavMeshQuadGridOptions options = QuadGrid(7, 1);
    options.areas = {0, 0, 0, NavMeshQuadGridOptions::kHole, 0, 0, 0};
    ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(options, 1, &tile));
    NavMeshQuery* query = NavMeshQuery::Create(&fixture.Mesh(), 64);
    NavMeshQueryFilter filter;
    std::vector<NavMeshPolyRef> path;
    // Polygon 5 is the quad at x 6..7.
    const NavMeshStatus status = PathTestsSearch(*query, tile | 0, tile | 5, Vector3f(0.5f, 0, 0.5f), Vector3f(6.5f, 0, 0.5f), filter, &path);
    EXPECT_EQ(kNavMeshSuccess | kNavMeshPartialResult, status);
    ASSERT_EQ(3u, path.size());
    EXPECT_EQ(tile | 2, path.back());
    NavMeshQuery::Destroy(query);
}

TEST(NavMeshPathSearch, FloodingAFullPoolReportsOutOfNodes)
{
    ScopedNavAllocationHooks hooks;
    // 2 x 2 tiles of 64 x 64 quads, and an island of one quad beside them.
    MeshFixture fixture(MakeParams(64.0f));
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x)
            ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(QuadGrid(64, 64, 1.0f, x, y, 64.0f)));
    NavMeshPolyRef island = 0;
    NavMeshQuadGridOptions islandOptions = QuadGrid(1, 1, 1.0f, 3, 0, 64.0f);
    islandOptions.borderPortals = false;
    ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(islandOptions, 1, &island));
    NavMeshQuery* query = NavMeshQuery::Create(&fixture.Mesh(), 4096);
    NavMeshQueryFilter filter;
    const NavMeshPolyRef start = fixture.Mesh().FindTileRef(1, 0, 0);
    ASSERT_EQ(kNavMeshInProgress, query->InitPathSearch(start, island, Vector3f(0.5f, 0, 0.5f), Vector3f(192.5f, 0, 0.5f), &filter));
    EXPECT_EQ(kNavMeshSuccess | kNavMeshOutOfNodes, query->UpdatePathSearch(100000, nullptr));
    EXPECT_EQ(4096, query->GetNodePool()->GetNodeCount());
    int count = 0;
    EXPECT_EQ(kNavMeshSuccess | kNavMeshOutOfNodes | kNavMeshPartialResult, query->FinalizePathSearch(&count));
    std::vector<NavMeshPolyRef> path(static_cast<size_t>(count) + 1);
    EXPECT_EQ(kNavMeshSuccess | kNavMeshOutOfNodes | kNavMeshPartialResult, query->CopyPath(path.data(), &count, count + 1));
    path.resize(size_t(count));
    // The path heads along the bottom row towards the island.
    const NavMeshTile* last = fixture.Mesh().GetTileFromRef(path.back());
    ASSERT_NE(nullptr, last);
    EXPECT_EQ(start, path.front());
    EXPECT_GT(last->header->x, 0);
    NavMeshQuery::Destroy(query);
}

TEST(NavMeshPathSearch, IslandsJoinThroughAConnectionAtItsCost)
{
    ScopedNavAllocationHooks hooks;
    MeshFixture fixture(MakeParams(4.0f));
    NavMeshPolyRef west = 0, east = 0;
    NavMeshQuadGridOptions westOptions = QuadGrid(2, 2, 2.0f, 0, 0, 4.0f);
    NavMeshQuadGridOptions eastOptions = QuadGrid(2, 2, 2.0f, 2, 0, 4.0f);
    westOptions.areas = {0, 0, 0, 0};
    ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(westOptions, 1, &west));
    ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(eastOptions, 1, &east));
    NavMeshOffMeshConnectionParams params = {};
    params.startPos = Vector3f(3.0f, 0, 1.0f);
    params.endPos = Vector3f(9.0f, 0, 1.0f);
    params.costOverride = -1.0f;
    params.area = 7;
    params.flags = 1u << 7;
    params.direction = kNavMeshOffMeshConnectionBidirectional;
    const NavMeshPolyRef connection = fixture.Mesh().AddOffMeshConnection(params);
    ASSERT_NE(0u, connection);

    NavMeshQuery* query = NavMeshQuery::Create(&fixture.Mesh(), 64);
    NavMeshQueryFilter filter;
    filter.SetAreaCost(7, 10.0f);
    const Vector3f startPos(3.0f, 0, 1.0f), endPos(9.0f, 0, 1.0f);
    std::vector<NavMeshPolyRef> path;
    ASSERT_EQ(kNavMeshSuccess, PathTestsSearch(*query, west | 1, east | 0, startPos, endPos, filter, &path));
    ASSERT_EQ(3u, path.size());
    EXPECT_EQ(connection, path[1]);

    // The end node's cost is the search's total: at area cost, 6 units at 10; at override 0, free.
    struct Case
    {
        float costOverride;
        float total;
    };
    const Case cases[] = {{-1.0f, 60.0f}, {0.0f, 0.0f}, {2.0f, 12.0f}};
    for (const Case& c : cases)
    {
        ASSERT_EQ(kNavMeshSuccess, fixture.Mesh().SetOffMeshConnectionCostOverride(connection, c.costOverride));
        ASSERT_EQ(kNavMeshInProgress, query->InitPathSearch(west | 1, east | 0, startPos, endPos, &filter));
        ASSERT_EQ(kNavMeshSuccess, query->UpdatePathSearch(100, nullptr));
        const NavMeshNode* endNode = query->GetNodePool()->FindNode(east | 0);
        ASSERT_NE(nullptr, endNode);
        EXPECT_NEAR(c.total, endNode->total, 1e-4f) << c.costOverride;
    }
    // Excluded by the filter, the connection leaves the islands apart.
    filter.SetIncludeFlags(~(1u << 7));
    EXPECT_EQ(kNavMeshSuccess | kNavMeshPartialResult, PathTestsSearch(*query, west | 1, east | 0, startPos, endPos, filter, &path));
    EXPECT_EQ(west | 1, path.back());
    NavMeshQuery::Destroy(query);
}

TEST(NavMeshPathSearch, RemovingTheStartTileFailsTheNextUpdate)
{
    ScopedNavAllocationHooks hooks;
    MeshFixture fixture(MakeParams(8.0f));
    NavMeshPolyRef first = 0, second = 0;
    ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(QuadGrid(8, 8, 1.0f, 0, 0, 8.0f), 1, &first));
    ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(QuadGrid(8, 8, 1.0f, 1, 0, 8.0f), 1, &second));
    NavMeshQuery* query = NavMeshQuery::Create(&fixture.Mesh(), 512);
    NavMeshQueryFilter filter;
    ASSERT_EQ(kNavMeshInProgress, query->InitPathSearch(first, second | 63, Vector3f(0.5f, 0, 0.5f), Vector3f(15.5f, 0, 7.5f), &filter));
    EXPECT_EQ(kNavMeshInProgress, query->UpdatePathSearch(5, nullptr));
    ASSERT_EQ(kNavMeshSuccess, fixture.Mesh().RemoveTile(first, nullptr, nullptr));
    EXPECT_EQ(kNavMeshFailure, query->UpdatePathSearch(5, nullptr));
    int count = 0;
    EXPECT_EQ(kNavMeshFailure, query->FinalizePathSearch(&count));
    EXPECT_EQ(0, count);
    NavMeshQuery::Destroy(query);
}

TEST(NavMeshPathSearch, PartialFinalizeEndsAtTheFurthestReachedPolygonOfAnExistingPath)
{
    ScopedNavAllocationHooks hooks;
    MeshFixture fixture(MakeParams(16.0f));
    NavMeshPolyRef tile = 0;
    ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(QuadGrid(10, 1), 1, &tile));
    NavMeshQuery* query = NavMeshQuery::Create(&fixture.Mesh(), 64);
    NavMeshQueryFilter filter;
    ASSERT_EQ(kNavMeshInProgress, query->InitPathSearch(tile | 0, tile | 9, Vector3f(0.5f, 0, 0.5f), Vector3f(9.5f, 0, 0.5f), &filter));
    // Four iterations reach polygons 0 to 4.
    EXPECT_EQ(kNavMeshInProgress, query->UpdatePathSearch(4, nullptr));
    const NavMeshPolyRef existing[] = {tile | 0, tile | 1, tile | 2, tile | 3, tile | 4, tile | 5, tile | 6};
    int count = 0;
    EXPECT_EQ(kNavMeshFailure, query->FinalizePathSearchPartial(existing, 0, &count));
    EXPECT_EQ(kNavMeshSuccess, query->FinalizePathSearchPartial(existing, 7, &count));
    EXPECT_EQ(5, count);
    NavMeshPolyRef path[8];
    EXPECT_EQ(kNavMeshSuccess, query->CopyPath(path, &count, 8));
    ASSERT_EQ(5, count);
    EXPECT_EQ(tile | 4, path[4]);

    // None of the existing path reached: failure, and the search goes on.
    ASSERT_EQ(kNavMeshInProgress, query->InitPathSearch(tile | 0, tile | 9, Vector3f(0.5f, 0, 0.5f), Vector3f(9.5f, 0, 0.5f), &filter));
    query->UpdatePathSearch(2, nullptr);
    const NavMeshPolyRef far[] = {tile | 8, tile | 9};
    EXPECT_EQ(kNavMeshFailure, query->FinalizePathSearchPartial(far, 2, &count));
    EXPECT_EQ(kNavMeshInProgress, query->GetPathSearchStatus());
    NavMeshQuery::Destroy(query);
}

TEST(NavMeshPathSearch, SearchStepsAllocateNothing)
{
    ScopedNavAllocationHooks hooks;
    MeshFixture fixture(MakeParams(32.0f));
    ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(QuadGrid(32, 32, 1.0f, 0, 0, 32.0f)));
    NavMeshQuery* query = NavMeshQuery::Create(&fixture.Mesh(), 2048);
    const int64_t allocations = Counters().allocations;
    const NavMeshPolyRef tile = fixture.Mesh().FindTileRef(1, 0, 0);
    NavMeshQueryFilter filter;
    std::vector<NavMeshPolyRef> path;
    path.reserve(256);
    for (int i = 0; i < 5; ++i)
    {
        query->InitPathSearch(tile, tile | NavMeshPolyRef(1023 - i), Vector3f(0.5f, 0, 0.5f), Vector3f(31.5f - float(i), 0, 31.5f), &filter);
        query->UpdatePathSearch(7, nullptr);
        query->UpdatePathSearch(0xFFFF, nullptr);
        int count = 0;
        query->FinalizePathSearch(&count);
        NavMeshPolyRef copied[256];
        query->CopyPath(copied, &count, 256);
        EXPECT_GT(count, 30);
    }
    EXPECT_EQ(allocations, Counters().allocations);
    NavMeshQuery::Destroy(query);
}

TEST(NavMeshPathSearch, PathRecordStartsInvalidAndReservesIn32s)
{
    NavMeshPathData record;
    EXPECT_EQ(0u, record.m_TimeStamp);
    EXPECT_EQ(NavMeshPathData::kPathInvalid, record.m_Status);
    EXPECT_EQ(2, record.m_Status);
    EXPECT_TRUE(record.m_Polygons.empty());
    EXPECT_EQ(kMemDynamicArray, record.m_Polygons.get_memory_label());
    struct Case
    {
        size_t request;
        size_t capacity;
    };
    const Case cases[] = {{0, 0}, {1, 32}, {32, 32}, {33, 64}, {10, 64}, {100, 128}};
    for (const Case& c : cases)
    {
        ASSERT_TRUE(record.ReservePolygons(c.request));
        EXPECT_EQ(c.capacity, record.m_Polygons.capacity()) << c.request;
    }
    // A buffer the record does not own is copied into one of its own when it has to grow.
    NavMeshPathData wrapped;
    NavMeshPolyRef outside[3] = {11, 22, 33};
    wrapped.m_Polygons.assign_external(outside, outside + 3);
    ASSERT_TRUE(wrapped.ReservePolygons(0));
    EXPECT_FALSE(wrapped.m_Polygons.owns_data());
    ASSERT_TRUE(wrapped.ReservePolygons(3));
    EXPECT_TRUE(wrapped.m_Polygons.owns_data());
    EXPECT_EQ(32u, wrapped.m_Polygons.capacity());
    EXPECT_EQ(3u, wrapped.m_Polygons.size());
    EXPECT_EQ(22u, wrapped.m_Polygons[1]);
}
