#include "Runtime/Navigation/NavMesh/NavMeshQuery.h"

#include "Runtime/Navigation/NavMesh/NavMesh.h"
#include "Runtime/Navigation/NavMesh/Testing/NavMeshTestSupport.h"
#include "Tools/NavMeshDataWriter/NavMeshDataWriter.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <vector>

using namespace NavMeshTesting;

// The strip of four unit quads with areas 0, 1, 2, 0 (costs 1, 2, 3, 1 in QueryTestsStripFilter).
class QueryTestsStrip : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Fixture = std::make_unique<MeshFixture>(MakeParams(8.0f));
        NavMeshQuadGridOptions options = QuadGrid(4, 1);
        options.areas = {0, 1, 2, 0};
        ASSERT_EQ(kNavMeshSuccess, m_Fixture->AddGrid(options, 1, &m_Tile));
        m_Query = NavMeshQuery::Create(&m_Fixture->Mesh(), 64);
        ASSERT_NE(nullptr, m_Query);
        m_Filter.SetAreaCost(1, 2.0f);
        m_Filter.SetAreaCost(2, 3.0f);
    }
    void TearDown() override
    {
        NavMeshQuery::Destroy(m_Query);
        m_Fixture.reset();
    }

    ScopedNavAllocationHooks m_Hooks;
    std::unique_ptr<MeshFixture> m_Fixture;
    NavMeshPolyRef m_Tile = 0;
    NavMeshQuery* m_Query = nullptr;
    NavMeshQueryFilter m_Filter;
};

namespace
{
class QueryTestsCollector : public NavMeshPolyQueryCallback
{
public:
    void Process(const NavMeshTile*, const NavMeshPolyRef* refs, const NavMeshPoly* const*, int count) override
    {
        batches.push_back(count);
        refsSeen.insert(refsSeen.end(), refs, refs + count);
    }
    std::vector<int> batches;
    std::vector<NavMeshPolyRef> refsSeen;
};
} // namespace

TEST_F(QueryTestsStrip, RaycastToAPointInsideReachesItWithTheAreaCosts)
{
    NavMeshRaycastHit hit;
    NavMeshPolyRef visited[8];
    int count = 0;
    EXPECT_EQ(kNavMeshSuccess,
              m_Query->Raycast(m_Tile, Vector3f(0.5f, 0, 0.5f), Vector3f(3.5f, 0, 0.5f), m_Filter, &hit, visited, &count, 8));
    EXPECT_EQ(1.0f, hit.t);
    EXPECT_NEAR(6.0f, hit.pathCost, 1e-5f);
    EXPECT_EQ(4, count);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(m_Tile | NavMeshPolyRef(i), visited[i]);
    EXPECT_EQ(0u, hit.nextPoly);
    EXPECT_EQ(m_Tile | 3, hit.lastPoly);
    EXPECT_EQ(0.0f, hit.normalX);
    EXPECT_EQ(0.0f, hit.normalZ);
}

TEST_F(QueryTestsStrip, RaycastLeavingTheMeshReportsTheWall)
{
    NavMeshRaycastHit hit;
    NavMeshPolyRef visited[8];
    int count = 0;
    EXPECT_EQ(kNavMeshSuccess,
              m_Query->Raycast(m_Tile, Vector3f(0.5f, 0, 0.5f), Vector3f(5.0f, 0, 0.5f), m_Filter, &hit, visited, &count, 8));
    EXPECT_FLOAT_EQ(0.7777778f, hit.t);
    EXPECT_FLOAT_EQ(-1.0f, hit.normalX);
    EXPECT_FLOAT_EQ(0.0f, hit.normalZ);
    EXPECT_EQ(0u, hit.nextPoly);
    EXPECT_EQ(m_Tile | 3, hit.lastPoly);
    EXPECT_EQ(4, count);
    // 0.5 + 2 + 3 + 1 of the 4.5 walked.
    EXPECT_NEAR(6.5f, hit.pathCost, 1e-5f);
}

TEST_F(QueryTestsStrip, RaycastStopsBeforeAnExcludedPolygonAndNamesIt)
{
    NavMeshQueryFilter filter = m_Filter;
    filter.SetIncludeFlags(~(1u << 2));
    NavMeshRaycastHit hit;
    int count = 0;
    NavMeshPolyRef visited[8];
    EXPECT_EQ(kNavMeshSuccess,
              m_Query->Raycast(m_Tile, Vector3f(0.5f, 0, 0.5f), Vector3f(3.5f, 0, 0.5f), filter, &hit, visited, &count, 8));
    EXPECT_FLOAT_EQ(0.5f, hit.t);
    EXPECT_EQ(m_Tile | 2, hit.nextPoly);
    EXPECT_EQ(m_Tile | 1, hit.lastPoly);
    EXPECT_EQ(2, count);
    EXPECT_FLOAT_EQ(-1.0f, hit.normalX);

    // A full list is cut with buffer too small; a bad start is refused.
    EXPECT_EQ(kNavMeshSuccess | kNavMeshBufferTooSmall,
              m_Query->Raycast(m_Tile, Vector3f(0.5f, 0, 0.5f), Vector3f(3.5f, 0, 0.5f), m_Filter, &hit, visited, &count, 2));
    EXPECT_EQ(2, count);
    EXPECT_EQ(1.0f, hit.t);
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam,
              m_Query->Raycast(0, Vector3f(0.5f, 0, 0.5f), Vector3f(3.5f, 0, 0.5f), m_Filter, &hit, visited, &count, 8));
    EXPECT_EQ(0, count);
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam,
              m_Query->Raycast(m_Tile | 4, Vector3f(0.5f, 0, 0.5f), Vector3f(3.5f, 0, 0.5f), m_Filter, &hit, visited, &count, 8));
}

TEST(NavMeshQuery, RaycastCrossesPartialBorderLinksByTheirSpan)
{
    ScopedNavAllocationHooks hooks;
    // A 2 x 2 quad in tile (0, 0) beside two unit quads stacked in z in tile (1, 0).
    MeshFixture fixture(MakeParams(2.0f));
    NavMeshPolyRef big = 0, column = 0;
    ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(QuadGrid(1, 1, 2.0f, 0, 0, 2.0f), 1, &big));
    ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(QuadGrid(1, 2, 1.0f, 1, 0, 2.0f), 1, &column));
    NavMeshQuery* query = NavMeshQuery::Create(&fixture.Mesh(), 0);
    NavMeshQueryFilter filter;
    for (int row = 0; row < 2; ++row)
    {
        const float z = 0.5f + float(row);
        NavMeshRaycastHit hit;
        NavMeshPolyRef visited[4];
        int count = 0;
        EXPECT_EQ(kNavMeshSuccess, query->Raycast(big, Vector3f(0.5f, 0, z), Vector3f(2.5f, 0, z), filter, &hit, visited, &count, 4));
        ASSERT_EQ(2, count);
        EXPECT_EQ(column | NavMeshPolyRef(row), visited[1]);
        EXPECT_EQ(1.0f, hit.t);
    }
    NavMeshQuery::Destroy(query);
}

TEST(NavMeshQuery, RaycastThroughLinksThatLeadInACircleEnds)
{
    ScopedNavAllocationHooks hooks;
    // The first quad's +z edge names the quad itself as its neighbour.
    NavMeshTileDescription tile = BuildNavMeshQuadGridTile(QuadGrid(2, 1));
    tile.polys[0].neis[1] = 1;
    MeshFixture fixture(MakeParams(8.0f));
    NavMeshPolyRef ref = 0;
    ASSERT_EQ(kNavMeshSuccess, fixture.Add(WriteNavMeshTile(tile), 1, &ref));
    NavMeshQuery* query = NavMeshQuery::Create(&fixture.Mesh(), 0);
    NavMeshQueryFilter filter;
    NavMeshRaycastHit hit;
    NavMeshPolyRef visited[8];
    int count = 0;
    EXPECT_EQ(kNavMeshSuccess, query->Raycast(ref, Vector3f(0.5f, 0, 0.5f), Vector3f(0.5f, 0, 2.5f), filter, &hit, visited, &count, 8));
    EXPECT_FLOAT_EQ(0.25f, hit.t);
    EXPECT_EQ(3, count);
    EXPECT_EQ(ref, hit.lastPoly);
    NavMeshQuery::Destroy(query);
}

TEST_F(QueryTestsStrip, NearestPolygonKeepsTheFirstOfEqualCandidates)
{
    NavMeshPolyRef ref = 0;
    Vector3f point;
    // Above the edge between quads 0 and 1: both are 0.5 away.
    EXPECT_EQ(kNavMeshSuccess, m_Query->FindNearestPolygon(Vector3f(1.0f, 0.5f, 0.5f), Vector3f(1, 1, 1), m_Filter, &ref, &point));
    EXPECT_EQ(m_Tile | 0, ref);
    EXPECT_EQ(Vector3f(1.0f, 0.0f, 0.5f), point);
    // Nearer to quad 1 but excluded by the filter: quad 0 or 2, whichever the walk meets first.
    NavMeshQueryFilter filter;
    filter.SetIncludeFlags(~(1u << 1));
    EXPECT_EQ(kNavMeshSuccess, m_Query->FindNearestPolygon(Vector3f(1.5f, 0.0f, 0.5f), Vector3f(1, 1, 1), filter, &ref, &point));
    EXPECT_EQ(m_Tile | 0, ref);
    EXPECT_EQ(Vector3f(1.0f, 0.0f, 0.5f), point);
    // Nothing in the box.
    EXPECT_EQ(kNavMeshSuccess, m_Query->FindNearestPolygon(Vector3f(10.0f, 0.0f, 0.5f), Vector3f(1, 1, 1), m_Filter, &ref, &point));
    EXPECT_EQ(0u, ref);
    EXPECT_EQ(Vector3f(0, 0, 0), point);

    NavMeshPolyRef refs[8];
    int count = 0;
    EXPECT_EQ(kNavMeshSuccess, m_Query->QueryPolygons(Vector3f(2.0f, 0, 0.5f), Vector3f(1.5f, 1, 1), filter, refs, &count, 8));
    ASSERT_EQ(3, count);
    EXPECT_EQ(m_Tile | 0, refs[0]);
    EXPECT_EQ(m_Tile | 2, refs[1]);
    EXPECT_EQ(m_Tile | 3, refs[2]);
    EXPECT_EQ(kNavMeshSuccess, m_Query->QueryPolygons(Vector3f(2.0f, 0, 0.5f), Vector3f(1.5f, 1, 1), m_Filter, refs, &count, 2));
    EXPECT_EQ(2, count);
}

TEST(NavMeshQuery, TreeWalkFindsEveryPolygonTheFlatWalkFinds)
{
    ScopedNavAllocationHooks hooks;
    NavMeshQuadGridOptions options = QuadGrid(8, 8, 1.0f, 0, 0, 8.0f);
    options.height = [](float x, float z) { return 0.1f * x + 0.05f * z; };
    MeshFixture withTree(MakeParams(8.0f));
    MeshFixture flat(MakeParams(8.0f));
    NavMeshPolyRef treeTile = 0, flatTile = 0;
    options.buildTree = true;
    ASSERT_EQ(kNavMeshSuccess, withTree.AddGrid(options, 1, &treeTile));
    options.buildTree = false;
    ASSERT_EQ(kNavMeshSuccess, flat.AddGrid(options, 1, &flatTile));
    const NavMeshTile* tile = withTree.Mesh().GetTileFromRef(treeTile);
    ASSERT_NE(nullptr, tile->bvTree);
    // The last stored node is the leaf of one polygon: a box around that polygon alone finds it.
    const int32_t lastLeaf = tile->bvTree[tile->header->bvNodeCount - 1].i;
    ASSERT_GE(lastLeaf, 0);
    const Vector3f centre(float(lastLeaf % 8) + 0.5f, 0.5f, float(lastLeaf / 8) + 0.5f);
    QueryTestsCollector single;
    withTree.Mesh().QueryPolygons(centre, Vector3f(0.2f, 2.0f, 0.2f), &single);
    ASSERT_EQ(1u, single.refsSeen.size());
    EXPECT_EQ(treeTile | NavMeshPolyRef(lastLeaf), single.refsSeen[0]);

    std::mt19937 random(7);
    std::uniform_real_distribution<float> position(-1.0f, 9.0f);
    std::uniform_real_distribution<float> size(0.0f, 2.5f);
    for (int i = 0; i < 300; ++i)
    {
        const Vector3f c(position(random), position(random) * 0.2f, position(random));
        const Vector3f e(size(random), size(random), size(random));
        QueryTestsCollector a, b;
        withTree.Mesh().QueryPolygons(c, e, &a);
        flat.Mesh().QueryPolygons(c, e, &b);
        std::set<uint32_t> treeSet, flatSet;
        for (NavMeshPolyRef r : a.refsSeen)
            treeSet.insert(NavMesh::DecodePolyIndex(r));
        for (NavMeshPolyRef r : b.refsSeen)
            flatSet.insert(NavMesh::DecodePolyIndex(r));
        // The tree's quantised boxes are a little larger: never fewer polygons, never any the flat
        // walk's boxes miss by more than a quantisation step.
        for (uint32_t p : flatSet)
            EXPECT_TRUE(treeSet.count(p)) << i << " polygon " << p;
    }
}

TEST(NavMeshQuery, PolygonBatchesHoldAtMost32)
{
    ScopedNavAllocationHooks hooks;
    MeshFixture fixture(MakeParams(10.0f));
    NavMeshPolyRef tileRef = 0;
    ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(QuadGrid(10, 7, 1.0f, 0, 0, 10.0f), 1, &tileRef));
    QueryTestsCollector collector;
    fixture.Mesh().QueryPolygons(Vector3f(5, 0, 3.5f), Vector3f(6, 1, 4), &collector);
    EXPECT_EQ((std::vector<int>{32, 32, 6}), collector.batches);
}

TEST(NavMeshQuery, BoxQueriesSurviveHugeAndNonFiniteBoxes)
{
    ScopedNavAllocationHooks hooks;
    MeshFixture fixture(MakeParams(1.0f));
    NavMeshPolyRef near = 0, far = 0, farBelow = 0;
    ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(QuadGrid(1, 1, 1.0f, 1000000, 0, 1.0f), 1, &far));
    ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(QuadGrid(1, 1, 1.0f, 0, 0, 1.0f), 1, &near));
    ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(QuadGrid(1, 1, 1.0f, 500000, -1, 1.0f), 1, &farBelow));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    QueryTestsCollector none;
    fixture.Mesh().QueryPolygons(Vector3f(nan, 0, 0), Vector3f(1, 1, 1), &none);
    fixture.Mesh().QueryPolygons(Vector3f(0, 0, 0), Vector3f(infinity, 1, 1), &none);
    fixture.Mesh().QueryPolygons(Vector3f(0, 0, 0), Vector3f(1, nan, 1), &none);
    EXPECT_TRUE(none.refsSeen.empty());

    // Ranges of far more cells than tiles visit the tiles there in row, then column order.
    QueryTestsCollector all;
    fixture.Mesh().QueryPolygons(Vector3f(0, 0, 0), Vector3f(3e7f, 1, 3e7f), &all);
    EXPECT_EQ((std::vector<NavMeshPolyRef>{farBelow, near, far}), all.refsSeen);
    QueryTestsCollector row;
    fixture.Mesh().QueryPolygons(Vector3f(500000.0f, 0, 0.5f), Vector3f(500001.0f, 1, 0.4f), &row);
    EXPECT_EQ((std::vector<NavMeshPolyRef>{near, far}), row.refsSeen);
}

TEST(NavMeshQuery, HeightsComeFromTheDetailSurface)
{
    ScopedNavAllocationHooks hooks;
    MeshFixture fixture(MakeParams(4.0f));
    NavMeshQuadGridOptions options = QuadGrid(2, 1, 2.0f, 0, 0, 4.0f);
    options.height = [](float x, float) { return x; };
    options.centreHeight = [](float x, float) { return x + 1.0f; };
    NavMeshPolyRef tileRef = 0;
    ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(options, 1, &tileRef));
    NavMeshQuery* query = NavMeshQuery::Create(&fixture.Mesh(), 0);
    struct Case
    {
        Vector3f position;
        float height;
    };
    // Quad 0 spans x 0..2 with its centre (1, 1) lifted to 2.
    const Case cases[] = {{Vector3f(1, 0, 1), 2.0f}, {Vector3f(0, 0, 1), 0.0f}, {Vector3f(0.5f, 7, 1), 1.0f}, {Vector3f(1, 0, 0), 1.0f},
                          // Beyond the polygon: the nearest triangle edge's height.
                          {Vector3f(-3.0f, 0, 1), 0.0f}, {Vector3f(1.0f, 0, -5.0f), 1.0f}};
    for (const Case& c : cases)
    {
        float height = -99.0f;
        EXPECT_EQ(kNavMeshSuccess, query->GetPolygonHeight(tileRef, c.position, &height));
        EXPECT_NEAR(c.height, height, 1e-5f) << c.position.x << " " << c.position.z;
    }
    float height = -99.0f;
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, query->GetPolygonHeight(tileRef | 2, Vector3f(0, 0, 0), &height));
    EXPECT_EQ(-99.0f, height);
    NavMeshQuery::Destroy(query);

    // A polygon without detail triangles has no surface: the largest float.
    NavMeshTileDescription bare = BuildNavMeshQuadGridTile(QuadGrid(1, 1, 1.0f, 3, 0, 4.0f));
    bare.detailTris.clear();
    bare.detailMeshes[0].triCount = 0;
    NavMeshPolyRef bareRef = 0;
    ASSERT_EQ(kNavMeshSuccess, fixture.Add(WriteNavMeshTile(bare), 1, &bareRef));
    query = NavMeshQuery::Create(&fixture.Mesh(), 0);
    EXPECT_EQ(kNavMeshSuccess, query->GetPolygonHeight(bareRef, Vector3f(12.5f, 0, 0.5f), &height));
    EXPECT_EQ(FLT_MAX, height);
    NavMeshQuery::Destroy(query);
}

TEST(NavMeshQuery, ConnectionHeightAndBoundaryFollowItsSnappedEnds)
{
    ScopedNavAllocationHooks hooks;
    MeshFixture fixture(MakeParams(4.0f));
    NavMeshQuadGridOptions low = QuadGrid(2, 2, 2.0f, 0, 0, 4.0f);
    NavMeshQuadGridOptions high = QuadGrid(2, 2, 2.0f, 2, 0, 4.0f);
    high.origin.y = 2.0f;
    ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(low));
    ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(high));
    NavMeshOffMeshConnectionParams params = {};
    params.startPos = Vector3f(3.0f, 0.3f, 1.0f);
    params.endPos = Vector3f(9.0f, 2.2f, 1.0f);
    params.costOverride = -1.0f;
    params.flags = 1;
    const NavMeshPolyRef connection = fixture.Mesh().AddOffMeshConnection(params);
    ASSERT_NE(0u, connection);
    NavMeshQuery* query = NavMeshQuery::Create(&fixture.Mesh(), 0);
    float height = 0.0f;
    EXPECT_EQ(kNavMeshSuccess, query->GetPolygonHeight(connection, Vector3f(6.0f, 1.0f, 1.0f), &height));
    EXPECT_NEAR(1.0f, height, 1e-5f);
    Vector3f point;
    EXPECT_EQ(kNavMeshSuccess, query->ClosestPointOnPolygonBoundary(connection, Vector3f(4.0f, 0, 1.0f), &point));
    EXPECT_NEAR(3.0f, point.x, 1e-5f);
    EXPECT_NEAR(0.0f, point.y, 1e-5f);
    // Equally far from both ends: the end.
    EXPECT_EQ(kNavMeshSuccess, query->ClosestPointOnPolygonBoundary(connection, Vector3f(6.0f, 1.0f, 1.0f), &point));
    EXPECT_NEAR(9.0f, point.x, 1e-5f);
    EXPECT_NEAR(2.0f, point.y, 1e-5f);
    EXPECT_EQ(kNavMeshSuccess, query->ProjectToPolygon(connection, Vector3f(4.0f, 0, 1.0f), &point));
    EXPECT_NEAR(3.0f, point.x, 1e-5f);

    // A connection whose two ends snapped to one point has the height of that point there.
    NavMeshOffMeshConnectionParams still = params;
    still.startPos = still.endPos = Vector3f(1.0f, 0.2f, 1.0f);
    const NavMeshPolyRef stillRef = fixture.Mesh().AddOffMeshConnection(still);
    ASSERT_NE(0u, stillRef);
    height = -1.0f;
    EXPECT_EQ(kNavMeshSuccess, query->GetPolygonHeight(stillRef, fixture.Mesh().GetOffMeshConnection(stillRef)->snappedStart, &height));
    EXPECT_NEAR(0.0f, height, 1e-6f);

    ASSERT_EQ(kNavMeshSuccess, fixture.Mesh().RemoveOffMeshConnection(connection));
    EXPECT_EQ(kNavMeshFailure, query->ProjectToPolygon(connection, Vector3f(4.0f, 0, 1.0f), &point));
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, query->ClosestPointOnPolygonBoundary(connection, Vector3f(4.0f, 0, 1.0f), &point));
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, query->GetPolygonHeight(connection, Vector3f(4.0f, 0, 1.0f), &height));
    NavMeshQuery::Destroy(query);
}

TEST_F(QueryTestsStrip, ClosestBoundaryPointIsInsideOrOnTheNearestEdge)
{
    struct Case
    {
        Vector3f position;
        Vector3f expected;
    };
    const Case cases[] = {{Vector3f(0.25f, 3.0f, 0.75f), Vector3f(0.25f, 3.0f, 0.75f)},
                          {Vector3f(-1.0f, 3.0f, 0.5f), Vector3f(0.0f, 0.0f, 0.5f)},
                          {Vector3f(0.5f, 3.0f, 4.0f), Vector3f(0.5f, 0.0f, 1.0f)},
                          {Vector3f(-2.0f, 3.0f, -3.0f), Vector3f(0.0f, 0.0f, 0.0f)}};
    for (const Case& c : cases)
    {
        Vector3f point;
        EXPECT_EQ(kNavMeshSuccess, m_Query->ClosestPointOnPolygonBoundary(m_Tile, c.position, &point));
        EXPECT_NEAR(c.expected.x, point.x, 1e-6f);
        EXPECT_NEAR(c.expected.y, point.y, 1e-6f);
        EXPECT_NEAR(c.expected.z, point.z, 1e-6f);
    }
    Vector3f point;
    EXPECT_EQ(kNavMeshSuccess, m_Query->ProjectToPolygon(m_Tile, Vector3f(0.25f, 3.0f, 0.75f), &point));
    EXPECT_EQ(Vector3f(0.25f, 0.0f, 0.75f), point);
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, m_Query->ProjectToPolygon(m_Tile | 9, Vector3f(0, 0, 0), &point));
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, m_Query->ClosestPointOnPolygonBoundary(0, Vector3f(0, 0, 0), &point));
}

TEST_F(QueryTestsStrip, MoveAlongSurfaceReachesNeighboursAndSlidesAlongWalls)
{
    Vector3f result;
    NavMeshPolyRef visited[8];
    int count = 0;
    EXPECT_EQ(kNavMeshSuccess,
              m_Query->MoveAlongSurface(m_Tile, Vector3f(0.5f, 0, 0.5f), Vector3f(1.5f, 0, 0.25f), m_Filter, &result, visited, &count, 8));
    EXPECT_EQ(Vector3f(1.5f, 0, 0.25f), result);
    ASSERT_EQ(2, count);
    EXPECT_EQ(m_Tile | 0, visited[0]);
    EXPECT_EQ(m_Tile | 1, visited[1]);

    // Into the wall on the +z side: the nearest point of that wall.
    EXPECT_EQ(kNavMeshSuccess,
              m_Query->MoveAlongSurface(m_Tile, Vector3f(0.5f, 0, 0.5f), Vector3f(0.6f, 0, 1.6f), m_Filter, &result, visited, &count, 8));
    EXPECT_NEAR(0.6f, result.x, 1e-6f);
    EXPECT_NEAR(1.0f, result.z, 1e-6f);
    ASSERT_EQ(1, count);
    EXPECT_EQ(m_Tile | 0, visited[0]);

    // Across three quads with room for two: cut, with buffer too small.
    EXPECT_EQ(kNavMeshSuccess | kNavMeshBufferTooSmall,
              m_Query->MoveAlongSurface(m_Tile, Vector3f(0.5f, 0, 0.5f), Vector3f(2.5f, 0, 0.5f), m_Filter, &result, visited, &count, 2));
    EXPECT_EQ(2, count);
    EXPECT_EQ(Vector3f(2.5f, 0, 0.5f), result);
    // A polygon the filter excludes is a wall.
    NavMeshQueryFilter filter = m_Filter;
    filter.SetIncludeFlags(~(1u << 1));
    EXPECT_EQ(kNavMeshSuccess,
              m_Query->MoveAlongSurface(m_Tile, Vector3f(0.5f, 0, 0.5f), Vector3f(2.5f, 0, 0.5f), filter, &result, visited, &count, 8));
    EXPECT_NEAR(1.0f, result.x, 1e-6f);
    EXPECT_EQ(1, count);

    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam,
              m_Query->MoveAlongSurface(0, Vector3f(0.5f, 0, 0.5f), Vector3f(2.5f, 0, 0.5f), filter, &result, visited, &count, 8));
    EXPECT_EQ(kNavMeshFailure,
              m_Query->MoveAlongSurface(m_Tile | 1, Vector3f(1.5f, 0, 0.5f), Vector3f(2.5f, 0, 0.5f), filter, &result, visited, &count, 8));
}

TEST_F(QueryTestsStrip, QueriesAllocateNothing)
{
    const int64_t allocations = Counters().allocations;
    const int64_t temporary = Counters().temporaryAllocations;
    NavMeshRaycastHit hit;
    NavMeshPolyRef visited[8];
    int count = 0;
    Vector3f point;
    NavMeshPolyRef ref;
    for (int i = 0; i < 10; ++i)
    {
        m_Query->Raycast(m_Tile, Vector3f(0.5f, 0, 0.5f), Vector3f(5.0f, 0, 0.5f), m_Filter, &hit, visited, &count, 8);
        m_Query->FindNearestPolygon(Vector3f(1.5f, 0, 0.5f), Vector3f(2, 2, 2), m_Filter, &ref, &point);
        m_Query->MoveAlongSurface(m_Tile, Vector3f(0.5f, 0, 0.5f), Vector3f(3.5f, 0, 0.7f), m_Filter, &point, visited, &count, 8);
        float height;
        m_Query->GetPolygonHeight(m_Tile | 2, Vector3f(2.5f, 0, 0.5f), &height);
    }
    EXPECT_EQ(allocations, Counters().allocations);
    EXPECT_EQ(temporary, Counters().temporaryAllocations);
}
