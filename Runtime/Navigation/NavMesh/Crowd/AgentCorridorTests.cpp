// The agent corridor over a strip of five unit quads: the three splices, corners and their
// trimming, shortcuts by ray and by re-search, sliding either end, crossing an off-mesh link, the
// stamp, and assignment with growth in blocks and past a capacity that cannot grow.
#include "Runtime/Navigation/NavMesh/Crowd/AgentCorridor.h"

#include "Runtime/Navigation/NavMesh/NavMeshQuery.h"
#include "Runtime/Navigation/NavMesh/Testing/NavMeshTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace NavMeshTesting;

namespace
{
std::vector<NavMeshPolyRef> Chain(const NavMeshPolyRef* polygons, int32_t count)
{
    return std::vector<NavMeshPolyRef>(polygons, polygons + count);
}

TEST(AgentCorridorSpliceTest, MovedStartMovedEndAndShortcut)
{
    enum : NavMeshPolyRef { A = 1, B, C, D, E, X, Y };
    struct Case
    {
        const char* what;
        int32_t (*splice)(NavMeshPolyRef*, int32_t, int32_t, const NavMeshPolyRef*, int32_t);
        std::vector<NavMeshPolyRef> chain;
        int32_t capacity;
        std::vector<NavMeshPolyRef> visited;
        std::vector<NavMeshPolyRef> expected;
    } cases[] = {
        {"start moved on", &SpliceMovedStart, {A, B, C, D}, 8, {A, B}, {B, C, D}},
        {"start moved off the chain", &SpliceMovedStart, {A, B, C}, 8, {A, X}, {X, A, B, C}},
        {"start shares nothing", &SpliceMovedStart, {A, B, C}, 8, {X, Y}, {A, B, C}},
        {"start at capacity", &SpliceMovedStart, {A, B, C, D}, 4, {A, X, Y}, {Y, X, A, B}},
        {"end moved on", &SpliceMovedEnd, {A, B, C}, 8, {C, D, E}, {A, B, C, D, E}},
        {"end moved back", &SpliceMovedEnd, {A, B, C}, 8, {C, B}, {A, B}},
        {"end at capacity", &SpliceMovedEnd, {A, B, C}, 4, {C, D, E}, {A, B, C, D}},
        {"end shares nothing", &SpliceMovedEnd, {A, B}, 8, {X}, {A, B}},
        {"shortcut", &SpliceShortcut, {A, B, C, D, E}, 8, {A, X, D}, {A, X, D, E}},
        {"shortcut from the first only", &SpliceShortcut, {A, B, C}, 8, {A}, {A, B, C}},
        {"shortcut shares nothing", &SpliceShortcut, {A, B, C}, 8, {X, Y}, {A, B, C}},
    };
    for (const Case& c : cases)
    {
        std::vector<NavMeshPolyRef> chain = c.chain;
        chain.resize(size_t(c.capacity), 0);
        const int32_t count = c.splice(chain.data(), int32_t(c.chain.size()), c.capacity, c.visited.data(),
                                       int32_t(c.visited.size()));
        EXPECT_EQ(Chain(chain.data(), count), c.expected) << c.what;
    }
}

// Five unit quads along x at tile (0, 0), a query over them and the quads' references in order.
class AgentCorridorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(NavMeshStatusSucceeded(fixture.AddGrid(QuadGrid(5, 1))));
        query = NavMeshQuery::Create(&fixture.Mesh(), 256);
        ASSERT_NE(query, nullptr);
        for (int q = 0; q < 5; ++q)
        {
            NavMeshPolyRef ref = 0;
            Vector3f point;
            query->FindNearestPolygon(Centre(q), Vector3f(0.1f, 1.0f, 0.1f), filter, &ref, &point);
            ASSERT_NE(ref, 0u);
            quads.push_back(ref);
        }
        ASSERT_TRUE(corridor.Setup(&fixture.Mesh(), 32));
    }
    void TearDown() override
    {
        corridor.Release();
        NavMeshQuery::Destroy(query);
    }
    static Vector3f Centre(int quad) { return Vector3f(float(quad) + 0.5f, 0.0f, 0.5f); }
    void AssignQuads(const std::vector<int>& order, const Vector3f& target)
    {
        std::vector<NavMeshPolyRef> refs;
        for (int q : order)
            refs.push_back(quads[size_t(q)]);
        corridor.Restart(refs.front(), Centre(order.front()));
        corridor.Assign(target, query, refs.data(), int32_t(refs.size()), false);
    }
    std::vector<NavMeshPolyRef> QuadChain(const std::vector<int>& order) const
    {
        std::vector<NavMeshPolyRef> refs;
        for (int q : order)
            refs.push_back(quads[size_t(q)]);
        return refs;
    }

    ScopedNavAllocationHooks hooks;
    MeshFixture fixture;
    NavMeshQuery* query = nullptr;
    NavMeshQueryFilter filter;
    std::vector<NavMeshPolyRef> quads;
    AgentCorridor corridor;
};

TEST_F(AgentCorridorTest, SetupRestartAndInvalidate)
{
    EXPECT_EQ(corridor.GetCapacity(), 32);
    EXPECT_EQ(corridor.GetCount(), 0);
    EXPECT_EQ(corridor.GetFlags(), kAgentCorridorValid);
    EXPECT_EQ(corridor.GetStamp(), fixture.Mesh().GetChangeCounter());
    corridor.Restart(quads[2], Centre(2));
    EXPECT_EQ(Chain(corridor.GetPolygons(), corridor.GetCount()), QuadChain({2}));
    EXPECT_EQ(corridor.GetTarget(), Centre(2));
    corridor.Restart(0, Vector3f(9, 9, 9));
    EXPECT_EQ(corridor.GetCount(), 1);
    EXPECT_EQ(corridor.GetPolygons()[0], 0u);
    EXPECT_EQ(corridor.GetFlags(), 0);
    EXPECT_EQ(corridor.GetPosition(), Centre(2));
    corridor.Restart(quads[1], Centre(1));
    corridor.Invalidate();
    EXPECT_EQ(corridor.GetPolygons()[0], 0u);
    EXPECT_FALSE(corridor.IsValid());
}

TEST_F(AgentCorridorTest, CornersAreTrimmedNearThePosition)
{
    AssignQuads({0, 1, 2, 3, 4}, Centre(4));
    EXPECT_EQ(corridor.GetTarget().y, 0.0f);
    Vector3f points[4];
    uint8_t flags[4];
    NavMeshPolyRef refs[4];
    int count = -1;
    EXPECT_EQ(corridor.NextCorners(points, flags, refs, &count, 4, query), kNavMeshSuccess);
    ASSERT_EQ(count, 1);  // a straight strip: only the target
    EXPECT_EQ(points[0], Centre(4));
    EXPECT_NE(flags[0] & kNavMeshCornerEnd, 0);

    corridor.CollapseToTarget();
    EXPECT_EQ(Chain(corridor.GetPolygons(), corridor.GetCount()), QuadChain({4}));
    EXPECT_EQ(corridor.NextCorners(points, flags, refs, &count, 4, query), kNavMeshSuccess);
    EXPECT_EQ(count, 0);
}

TEST_F(AgentCorridorTest, AnOffMeshCornerStaysAndEndsTheList)
{
    NavMeshOffMeshConnectionParams params = {};
    params.startPos = Centre(1);
    params.endPos = Centre(4);
    params.width = 0.2f;
    params.costOverride = -1.0f;
    params.direction = kNavMeshOffMeshConnectionBidirectional;
    params.flags = 1;
    params.linkType = 1;
    const NavMeshPolyRef link = fixture.Mesh().AddOffMeshConnection(params);
    ASSERT_NE(link, 0u);
    EXPECT_TRUE(corridor.IsStale());  // the mesh's stamp moved on
    std::vector<NavMeshPolyRef> chain = {quads[1], link, quads[4]};
    corridor.Restart(quads[1], Centre(1));  // the agent stands on the link's start
    corridor.Assign(Centre(4) + Vector3f(0.2f, 0.0f, 0.0f), query, chain.data(), 3, false);
    Vector3f points[4];
    uint8_t flags[4];
    NavMeshPolyRef refs[4];
    int count = 0;
    corridor.NextCorners(points, flags, refs, &count, 4, query);
    ASSERT_EQ(count, 1);
    EXPECT_NE(flags[0] & kNavMeshCornerOffMeshConnection, 0);
    EXPECT_EQ(refs[0], link);

    // Crossing: the link as the last polygon or missing changes nothing; in the middle the chain
    // loses everything up to it and the position jumps to its end.
    Vector3f start, end;
    std::vector<NavMeshPolyRef> linkLast = {quads[1], link};
    corridor.Assign(Centre(1), query, linkLast.data(), 2, false);
    EXPECT_FALSE(corridor.CrossLink(link, &start, &end, query));
    EXPECT_EQ(corridor.GetCount(), 2);
    std::vector<NavMeshPolyRef> linkFirst = {link, quads[4]};
    corridor.Assign(Centre(4), query, linkFirst.data(), 2, false);
    EXPECT_FALSE(corridor.CrossLink(link, &start, &end, query));
    EXPECT_EQ(corridor.GetCount(), 2);
    corridor.Assign(Centre(4), query, chain.data(), 3, false);
    ASSERT_TRUE(corridor.CrossLink(link, &start, &end, query));
    EXPECT_EQ(Chain(corridor.GetPolygons(), corridor.GetCount()), QuadChain({4}));
    EXPECT_EQ(corridor.GetPosition(), end);
    EXPECT_NEAR(end.x, Centre(4).x, 1e-5f);
}

TEST_F(AgentCorridorTest, AdvancingEitherEndKeepsTheChainInStep)
{
    AssignQuads({0, 1, 2, 3, 4}, Centre(4));
    corridor.AdvanceStart(Vector3f(1.5f, 0.0f, 0.5f), query, filter);
    EXPECT_EQ(Chain(corridor.GetPolygons(), corridor.GetCount()), QuadChain({1, 2, 3, 4}));
    EXPECT_EQ(corridor.GetPosition(), Vector3f(1.5f, 0.0f, 0.5f));
    // Same x and z, another height: nothing is asked and nothing changes.
    corridor.AdvanceStart(Vector3f(1.5f, 7.0f, 0.5f), query, filter);
    EXPECT_EQ(corridor.GetPosition().y, 0.0f);
    corridor.AdvanceEnd(Vector3f(3.25f, 0.0f, 0.5f), query, filter);
    EXPECT_EQ(Chain(corridor.GetPolygons(), corridor.GetCount()), QuadChain({1, 2, 3}));
    EXPECT_EQ(corridor.GetTarget(), Vector3f(3.25f, 0.0f, 0.5f));
    // Off the strip the slide stops at its wall.
    corridor.AdvanceEnd(Vector3f(3.25f, 0.0f, 4.0f), query, filter);
    EXPECT_NEAR(corridor.GetTarget().z, 1.0f, 1e-4f);
    EXPECT_TRUE(corridor.IsValid());
}

TEST_F(AgentCorridorTest, ShortcutsReplaceDetoursOnlyWhenTheRayGetsThrough)
{
    AssignQuads({0, 1, 2, 1, 2, 3}, Centre(3));
    // A ray that hits the strip's end wall long before its goal changes nothing.
    corridor.ShortcutTowards(Centre(3), 20.0f, query, filter);
    EXPECT_EQ(corridor.GetCount(), 6);
    corridor.ShortcutDirect(Centre(3), query, filter);
    EXPECT_EQ(Chain(corridor.GetPolygons(), corridor.GetCount()), QuadChain({0, 1, 2, 3}));
    // Within one polygon the ray visits a single polygon: no change.
    corridor.ShortcutDirect(Vector3f(0.9f, 0.0f, 0.5f), query, filter);
    EXPECT_EQ(corridor.GetCount(), 4);

    AssignQuads({0, 1, 2, 1, 2, 3}, Centre(3));
    EXPECT_TRUE(corridor.RefineRoute(query, filter));
    EXPECT_EQ(Chain(corridor.GetPolygons(), corridor.GetCount()), QuadChain({0, 1, 2, 3}));
    AssignQuads({0, 1}, Centre(1));
    EXPECT_FALSE(corridor.RefineRoute(query, filter));
    EXPECT_EQ(corridor.GetCount(), 2);
}

TEST_F(AgentCorridorTest, RetargetingNeedsTheSameEndAndAFreshStamp)
{
    AssignQuads({0, 1, 2}, Centre(2));
    EXPECT_FALSE(corridor.RetargetSameEnd(quads[1], Vector3f(2.2f, 0, 0.5f)));
    EXPECT_TRUE(corridor.RetargetSameEnd(quads[2], Vector3f(2.2f, 0, 0.5f)));
    EXPECT_EQ(corridor.GetTarget().x, 2.2f);
    corridor.SetStale(true);
    EXPECT_TRUE(corridor.IsStale());
    EXPECT_FALSE(corridor.RetargetSameEnd(quads[2], Vector3f(2.4f, 0, 0.5f)));
    corridor.SetStale(false);
    EXPECT_FALSE(corridor.IsStale());
    EXPECT_TRUE(corridor.ContainsPolygon(quads[1]));
    EXPECT_FALSE(corridor.ContainsPolygon(quads[4]));
}

TEST_F(AgentCorridorTest, AssignGrowsInBlocksAndStopsAtACapacityThatCannotGrow)
{
    std::vector<NavMeshPolyRef> long33(33, quads[0]);
    long33.back() = quads[1];
    corridor.Assign(Centre(1), query, long33.data(), 33, false);
    EXPECT_EQ(corridor.GetCapacity(), 64);
    EXPECT_EQ(corridor.GetCount(), 33);
    EXPECT_EQ(corridor.GetFlags(), kAgentCorridorValid);

    std::vector<NavMeshPolyRef> long70(70, quads[2]);
    Counters().allowed = 0;
    corridor.Assign(Centre(2), query, long70.data(), 70, false);
    Counters().allowed = -1;
    EXPECT_EQ(corridor.GetCapacity(), 64);
    EXPECT_EQ(corridor.GetCount(), 64);
    EXPECT_EQ(corridor.GetFlags(), kAgentCorridorValid | kAgentCorridorPartial);

    corridor.Assign(Centre(2), query, long70.data(), 0, true);
    EXPECT_EQ(corridor.GetCount(), 0);
    EXPECT_EQ(corridor.GetFlags(), 0);
}
} // namespace
