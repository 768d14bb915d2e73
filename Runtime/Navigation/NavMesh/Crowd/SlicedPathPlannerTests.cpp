// The sliced path planner over a strip of five unit quads: the one slot and its ids (wrapping past
// 0xFFFFFFFF), slices within a budget, a result dropped on the third step, the stamp of a search
// whose pool ran out, result buffers growing in blocks, and snapshots of the node tree.
#include "Runtime/Navigation/NavMesh/Crowd/SlicedPathPlanner.h"

#include "Runtime/Navigation/NavMesh/NavMeshNodePool.h"
#include "Runtime/Navigation/NavMesh/NavMeshQuery.h"
#include "Runtime/Navigation/NavMesh/Testing/NavMeshTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace NavMeshTesting;

namespace
{
class SlicedPathPlannerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(NavMeshStatusSucceeded(fixture.AddGrid(QuadGrid(5, 1))));
        NavMeshQuery* finder = NavMeshQuery::Create(&fixture.Mesh(), 0);
        ASSERT_NE(finder, nullptr);
        for (int q = 0; q < 5; ++q)
        {
            NavMeshPolyRef ref = 0;
            Vector3f point;
            finder->FindNearestPolygon(Centre(q), Vector3f(0.1f, 1.0f, 0.1f), filter, &ref, &point);
            ASSERT_NE(ref, 0u);
            quads.push_back(ref);
        }
        NavMeshQuery::Destroy(finder);
    }
    static Vector3f Centre(int quad) { return Vector3f(float(quad) + 0.5f, 0.0f, 0.5f); }
    uint32_t SubmitAcross(SlicedPathPlanner& planner, int from, int to, bool snapshot = false)
    {
        return planner.Submit(quads[size_t(from)], quads[size_t(to)], Centre(from), Centre(to), filter, snapshot);
    }

    ScopedNavAllocationHooks hooks;
    MeshFixture fixture;
    NavMeshQueryFilter filter;
    std::vector<NavMeshPolyRef> quads;
};

TEST_F(SlicedPathPlannerTest, OneRequestAtATimeWithIdsThatSkipZero)
{
    SlicedPathPlanner planner;
    ASSERT_TRUE(planner.Setup(32, 64, &fixture.Mesh()));
    const uint32_t first = SubmitAcross(planner, 0, 4);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(SubmitAcross(planner, 0, 3), 0u);
    EXPECT_EQ(planner.StatusOf(first), 0u);
    planner.Cancel();
    EXPECT_EQ(planner.StatusOf(first), uint32_t(kNavMeshFailure));

    planner.SetNextRequestId(0xFFFFFFFFu);
    EXPECT_EQ(SubmitAcross(planner, 0, 4), 0xFFFFFFFFu);
    planner.Cancel();
    EXPECT_EQ(SubmitAcross(planner, 0, 4), 1u);
    planner.Cancel();

    // A replay that sets the ids to go on from 0 still never hands out the busy answer.
    planner.SetNextRequestId(0);
    EXPECT_EQ(planner.GetNextRequestId(), 1u);
    EXPECT_EQ(SubmitAcross(planner, 0, 4), 1u);
    planner.Cancel();
}

TEST_F(SlicedPathPlannerTest, SlicesFinishAndHandTheResultOver)
{
    SlicedPathPlanner planner;
    ASSERT_TRUE(planner.Setup(2, 64, &fixture.Mesh()));
    const uint32_t id = SubmitAcross(planner, 0, 4);
    int32_t used = -1;
    planner.Step(1, &used);
    EXPECT_EQ(used, 1);
    EXPECT_TRUE(NavMeshStatusInProgress(planner.StatusOf(id)));
    planner.DropStamp(id);  // still searching: the result will read as stale
    for (int step = 0; step < 10 && NavMeshStatusInProgress(planner.StatusOf(id)); ++step)
        planner.Step(1, &used);
    ASSERT_TRUE(NavMeshStatusSucceeded(planner.StatusOf(id)));
    ASSERT_EQ(planner.ResultSizeOf(id), 5);  // grown from 2 to the next multiple of the block

    NavMeshPolyRef path[8];
    int32_t count = 0;
    Vector3f end;
    uint32_t stamp = 99;
    EXPECT_EQ(planner.TakeResult(id, path, &count, &end, &stamp, nullptr, 3), kNavMeshSuccess);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(std::vector<NavMeshPolyRef>(path, path + 3), std::vector<NavMeshPolyRef>(quads.begin(), quads.begin() + 3));
    EXPECT_EQ(end, Centre(4));
    EXPECT_EQ(stamp, 0u);
    EXPECT_EQ(planner.StatusOf(id), uint32_t(kNavMeshFailure));
    EXPECT_EQ(planner.TakeResult(id, path, &count, &end, &stamp, nullptr, 8), uint32_t(kNavMeshFailure));

    // A fresh request keeps the mesh's stamp; dropping it after the search finished changes nothing.
    const uint32_t next = SubmitAcross(planner, 1, 3);
    planner.Step(100, &used);
    ASSERT_TRUE(NavMeshStatusSucceeded(planner.StatusOf(next)));
    planner.DropStamp(next);
    EXPECT_EQ(planner.TakeResult(next, path, &count, &end, &stamp, nullptr, 8), kNavMeshSuccess);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(stamp, fixture.Mesh().GetChangeCounter());
    EXPECT_NE(stamp, 0u);
}

TEST_F(SlicedPathPlannerTest, StartInTheEndPolygonFinishesInTheFirstStep)
{
    SlicedPathPlanner planner;
    ASSERT_TRUE(planner.Setup(32, 64, &fixture.Mesh()));
    const uint32_t id = SubmitAcross(planner, 2, 2);
    int32_t used = -1;
    planner.Step(50, &used);
    EXPECT_EQ(used, 0);
    ASSERT_TRUE(NavMeshStatusSucceeded(planner.StatusOf(id)));
    EXPECT_EQ(planner.ResultSizeOf(id), 1);
}

TEST_F(SlicedPathPlannerTest, AnUntakenResultIsDroppedOnTheThirdStep)
{
    SlicedPathPlanner planner;
    ASSERT_TRUE(planner.Setup(32, 64, &fixture.Mesh()));
    const uint32_t id = SubmitAcross(planner, 0, 2);
    planner.Step(100, nullptr);
    ASSERT_TRUE(NavMeshStatusSucceeded(planner.StatusOf(id)));
    planner.Step(100, nullptr);
    planner.Step(100, nullptr);
    EXPECT_TRUE(NavMeshStatusSucceeded(planner.StatusOf(id)));
    EXPECT_EQ(planner.ResultSizeOf(id), 3);
    planner.Step(100, nullptr);
    EXPECT_EQ(planner.StatusOf(id), uint32_t(kNavMeshFailure));
    EXPECT_EQ(planner.ResultSizeOf(id), 0);
    EXPECT_NE(SubmitAcross(planner, 0, 1), 0u);
}

TEST_F(SlicedPathPlannerTest, AnExhaustedPoolGivesStampZero)
{
    SlicedPathPlanner planner;
    ASSERT_TRUE(planner.Setup(32, 2, &fixture.Mesh()));
    const uint32_t id = SubmitAcross(planner, 0, 4);
    for (int step = 0; step < 10 && !NavMeshStatusSucceeded(planner.StatusOf(id)) && !NavMeshStatusFailed(planner.StatusOf(id)); ++step)
        planner.Step(10, nullptr);
    const NavMeshStatus status = planner.StatusOf(id);
    ASSERT_TRUE(NavMeshStatusSucceeded(status));
    EXPECT_TRUE(NavMeshStatusDetail(status, kNavMeshOutOfNodes));
    NavMeshPolyRef path[8];
    int32_t count = 0;
    Vector3f end;
    uint32_t stamp = 99;
    const NavMeshStatus taken = planner.TakeResult(id, path, &count, &end, &stamp, nullptr, 8);
    EXPECT_TRUE(NavMeshStatusDetail(taken, kNavMeshOutOfNodes));
    EXPECT_EQ(stamp, 0u);
    EXPECT_GT(count, 0);
}

TEST_F(SlicedPathPlannerTest, SnapshotsCopyTheNodeTree)
{
    SlicedPathPlanner planner;
    ASSERT_TRUE(planner.Setup(32, 64, &fixture.Mesh()));
    const uint32_t id = SubmitAcross(planner, 0, 4, true);
    planner.Step(100, nullptr);
    ASSERT_TRUE(NavMeshStatusSucceeded(planner.StatusOf(id)));
    ASSERT_NE(planner.GetSnapshot(), nullptr);
    const SearchSnapshot* captured = planner.GetSnapshot()->snapshot;
    ASSERT_NE(captured, nullptr);
    EXPECT_EQ(captured->nodeCount, planner.GetQuery()->GetNodePool()->GetNodeCount());
    EXPECT_EQ(captured->nodeCount, 5);
    SetSnapshotOwner(const_cast<SearchSnapshotHolder*>(planner.GetSnapshot()), 12);

    SearchSnapshotHolder* holder = NewSnapshotHolder();
    ASSERT_NE(holder, nullptr);
    NavMeshPolyRef path[8];
    int32_t count = 0;
    Vector3f end;
    uint32_t stamp = 0;
    planner.TakeResult(id, path, &count, &end, &stamp, holder, 8);
    ASSERT_NE(holder->snapshot, nullptr);
    const SearchSnapshot& copy = *holder->snapshot;
    EXPECT_EQ(copy.owner, 0);
    EXPECT_EQ(copy.startPolygon, quads[0]);
    EXPECT_EQ(copy.endPosition, Centre(4));
    ASSERT_EQ(copy.nodeCount, 5);
    // One root, which every other node's parent chain reaches; the finished path's reversal leaves
    // it at the end polygon's entry.
    int roots = 0;
    for (int32_t k = 0; k < copy.nodeCount; ++k)
    {
        if (copy.parents[k] < 0)
        {
            ++roots;
            EXPECT_EQ(copy.positions[k].x, 4.0f);
        }
        int32_t walk = k;
        for (int depth = 0; depth < copy.nodeCount && copy.parents[walk] >= 0; ++depth)
            walk = copy.parents[walk];
        EXPECT_EQ(copy.parents[walk], -1) << k;
    }
    EXPECT_EQ(roots, 1);
    EXPECT_EQ(planner.GetSnapshot()->snapshot, nullptr);
    FreeSnapshotHolder(holder);
}
} // namespace
