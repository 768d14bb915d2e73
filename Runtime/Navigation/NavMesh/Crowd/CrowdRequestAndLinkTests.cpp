// Path requests served over several updates within the iteration budget, destinations that need
// no search, cancelled searches, explicit paths, the one shortcut per update, and link traversal:
// its timing, manual completion and stopped agents.
#include "Runtime/Navigation/NavMesh/Crowd/CrowdSimulator.h"

#include "Runtime/Navigation/NavMesh/Crowd/CrowdUpdateJobs.h"
#include "Runtime/Navigation/NavMesh/Crowd/SlicedPathPlanner.h"
#include "Runtime/Navigation/NavMesh/NavMeshQuery.h"
#include "Runtime/Navigation/NavMesh/Testing/CrowdTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace CrowdTesting;
using namespace NavMeshTesting;

namespace
{
NavMeshPolyRef QuadAt(CrowdSimulator& crowd, float x, float z)
{
    NavMeshPolyRef ref = 0;
    Vector3f point;
    crowd.GetMeshQuery()->FindNearestPolygon(Vector3f(x, 0, z), Vector3f(0.1f, 1, 0.1f), NavMeshQueryFilter(), &ref, &point);
    return ref;
}

TEST(CrowdRequestTest, ASearchLongerThanTwoBudgetsArrivesInTheThirdUpdate)
{
    CrowdRun run(QuadGrid(30, 30), 0);
    CrowdSimulator& crowd = run.Crowd();
    const Vector3f from(0.5f, 0, 0.5f), to(29.5f, 0, 29.5f);
    // The iterations the same search takes, measured on a planner of its own.
    SlicedPathPlanner planner;
    ASSERT_TRUE(planner.Setup(32, 4096, &run.Fixture().Mesh()));
    const uint32_t id = planner.Submit(QuadAt(crowd, from.x, from.z), QuadAt(crowd, to.x, to.z), from, to, NavMeshQueryFilter(), false);
    int32_t needed = 0;
    planner.Step(100000, &needed);
    ASSERT_TRUE(NavMeshStatusSucceeded(planner.StatusOf(id)));
    const int32_t budget = (needed + 2) / 3;
    ASSERT_LT(2 * budget, needed) << "the search must outlast two budgets";
    crowd.SetPathIterationBudget(budget);

    const int32_t first = run.AddAgent(from);
    const int32_t second = run.AddAgent(Vector3f(5.5f, 0, 0.5f));
    ASSERT_TRUE(crowd.SetDestination(first, to));
    ASSERT_TRUE(crowd.SetDestination(second, Vector3f(8.5f, 0, 0.5f)));
    EXPECT_EQ(crowd.GetRequestCount(), 2);
    for (int update = 1; update <= 2; ++update)
    {
        run.Run(1);
        EXPECT_EQ(crowd.GetAgent(first).requestState, kCrowdRequestSearching) << update;
        EXPECT_EQ(crowd.GetAgent(first).corridor.GetCount(), 1) << "holds its place while it waits";
        EXPECT_EQ(crowd.GetAgent(second).requestState, kCrowdRequestPending) << "waits behind the head";
        EXPECT_NE(crowd.GetCurrentRequest(), 0u);
    }
    run.Run(1);
    EXPECT_EQ(crowd.GetAgent(first).requestState, kCrowdRequestNone);
    EXPECT_GT(crowd.GetAgent(first).corridor.GetCount(), 1);
    EXPECT_EQ(crowd.GetAgent(first).corridor.GetLastPolygon(), QuadAt(crowd, to.x, to.z));
    EXPECT_EQ(crowd.GetRequestList()[0], second);
    EXPECT_GE(crowd.GetPathBufferCapacity(), crowd.GetAgent(first).corridor.GetCount());
    EXPECT_EQ(crowd.GetPathBufferCapacity() % 32, 0);
}

TEST(CrowdRequestTest, DestinationsWithoutSearchAndCancelledSearches)
{
    CrowdRun run(QuadGrid(30, 3), 0);
    CrowdSimulator& crowd = run.Crowd();
    const int32_t agent = run.AddAgent(Vector3f(1.5f, 0, 1.5f));
    ASSERT_TRUE(crowd.SetDestination(agent, Vector3f(20.5f, 0, 1.5f)));
    run.Run(2);
    const CrowdAgentRecord& record = crowd.GetAgent(agent);
    ASSERT_EQ(record.requestState, kCrowdRequestNone);
    const int32_t corridorCount = record.corridor.GetCount();
    ASSERT_GT(corridorCount, 1);

    // No polygon near: false, the walking agent keeps its corridor.
    EXPECT_FALSE(crowd.SetDestination(agent, Vector3f(20.5f, 0, 40.0f)));
    EXPECT_EQ(record.targetPolygon, 0u);
    EXPECT_EQ(record.motionState, kCrowdMotionWalking);
    EXPECT_EQ(record.corridor.GetCount(), corridorCount);
    EXPECT_EQ(record.destination, Vector3f(20.5f, 0, 40.0f));

    // The polygon the corridor already ends in: the target moves, no request.
    ASSERT_TRUE(crowd.SetDestination(agent, Vector3f(20.8f, 0, 1.2f)));
    EXPECT_EQ(crowd.GetRequestCount(), 0);
    EXPECT_FLOAT_EQ(record.corridor.GetTarget().x, 20.8f);

    // A new polygon while the search is in flight cancels it; the agent goes to the end of the
    // list, pending again.
    const int32_t other = run.AddAgent(Vector3f(2.5f, 0, 0.5f));
    crowd.SetPathIterationBudget(1);
    ASSERT_TRUE(crowd.SetDestination(agent, Vector3f(28.5f, 0, 1.5f)));
    run.Run(1);
    ASSERT_EQ(record.requestState, kCrowdRequestSearching);
    ASSERT_TRUE(crowd.SetDestination(other, Vector3f(9.5f, 0, 0.5f)));
    ASSERT_TRUE(crowd.SetDestination(agent, Vector3f(27.5f, 0, 2.5f)));
    EXPECT_EQ(record.requestState, kCrowdRequestPending);
    EXPECT_EQ(crowd.GetCurrentRequest(), 0u);
    ASSERT_EQ(crowd.GetRequestCount(), 2);
    EXPECT_EQ(crowd.GetRequestList()[0], other);
    EXPECT_EQ(crowd.GetRequestList()[1], agent);

    // Removing an agent withdraws its entry at once.
    int32_t removed = other;
    crowd.RemoveAgent(removed);
    ASSERT_EQ(crowd.GetRequestCount(), 1);
    EXPECT_EQ(crowd.GetRequestList()[0], agent);
}

TEST(CrowdRequestTest, ExplicitPathsKeepTheirPartFromTheAgentsPolygon)
{
    CrowdRun run(QuadGrid(10, 1), 0);
    CrowdSimulator& crowd = run.Crowd();
    const int32_t agent = run.AddAgent(Vector3f(2.5f, 0, 0.5f));
    std::vector<NavMeshPolyRef> quads;
    for (int i = 0; i < 10; ++i)
        quads.push_back(QuadAt(crowd, float(i) + 0.5f, 0.5f));
    const CrowdAgentRecord& record = crowd.GetAgent(agent);
    crowd.SetAgentPath(agent, Vector3f(0.5f, 0, 0.5f), Vector3f(6.5f, 0, 0.5f), quads.data(), 7, false);
    ASSERT_EQ(record.corridor.GetCount(), 5);
    EXPECT_EQ(record.corridor.GetFirstPolygon(), quads[2]);
    EXPECT_EQ(record.corridor.GetLastPolygon(), quads[6]);
    EXPECT_EQ(record.motionState, kCrowdMotionWalking);
    EXPECT_EQ(record.destination, Vector3f(6.5f, 0, 0.5f));
    EXPECT_GT(record.cornerCount, 0);

    // An empty path leaves it idle on its polygon.
    crowd.SetAgentPath(agent, Vector3f(0.5f, 0, 0.5f), Vector3f(6.5f, 0, 0.5f), quads.data(), 0, false);
    EXPECT_EQ(record.motionState, kCrowdMotionIdle);
    EXPECT_EQ(record.corridor.GetCount(), 1);
    EXPECT_FALSE(record.corridor.IsValid());

    // A path that does not hold the agent's polygon is slid from its start to the agent.
    crowd.ResetAgentPath(agent);
    const NavMeshPolyRef later[3] = {quads[1], quads[2], quads[3]};
    crowd.SetAgentPath(agent, Vector3f(1.5f, 0, 0.5f), Vector3f(3.5f, 0, 0.5f), later + 1, 2, false);
    EXPECT_EQ(record.motionState, kCrowdMotionWalking);
    EXPECT_EQ(record.corridor.GetFirstPolygon(), quads[2]);
}

TEST(CrowdRequestTest, OneShortcutPerUpdateForTheLongestWait)
{
    CrowdRun run(QuadGrid(20, 5), 0);
    CrowdSimulator& crowd = run.Crowd();
    std::vector<int32_t> agents;
    for (int i = 0; i < 3; ++i)
    {
        agents.push_back(run.AddAgent(Vector3f(1.5f, 0, 0.5f + 2.0f * float(i))));
        ASSERT_TRUE(crowd.SetDestination(agents.back(), Vector3f(18.5f, 0, 4.5f - 2.0f * float(i))));
    }
    run.Run(6);
    const float before[3] = {0.3f, 0.5f, 0.5f};
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_GT(crowd.GetAgent(agents[size_t(i)]).corridor.GetCount(), 2);
        ASSERT_EQ(crowd.GetAgent(agents[size_t(i)]).motionState, kCrowdMotionWalking);
        crowd.GetAgent(agents[size_t(i)]).shortcutTimer = before[i];
    }
    crowd.CollectActiveAgents();
    crowd.ShortcutOneCorridor(0.1f);
    EXPECT_FLOAT_EQ(crowd.GetAgent(agents[0]).shortcutTimer, 0.4f);
    EXPECT_EQ(crowd.GetAgent(agents[1]).shortcutTimer, 0.0f) << "the first with the largest timer";
    EXPECT_FLOAT_EQ(crowd.GetAgent(agents[2]).shortcutTimer, 0.6f);
    crowd.ShortcutOneCorridor(0.1f);
    EXPECT_EQ(crowd.GetAgent(agents[2]).shortcutTimer, 0.0f);
}

TEST(CrowdRepairTest, BlockagesAheadAreSplicedAroundOrLeftForLater)
{
    // A corridor along the middle row of a 30 x 3 strip; the filter excludes area 2, given to the
    // listed stretch of that row.
    const struct
    {
        const char* what;
        int firstBlocked, lastBlocked;
        bool kept;        // the answer
        bool unchanged;   // the path as it was
    } cases[] = {
        {"third polygon: a detour from the second", 2, 2, true, false},
        {"ninth polygon: not inspected yet", 8, 8, true, true},
        {"from polygon 3 past the look-ahead: waits", 3, 24, true, true},
        {"from polygon 0 past the look-ahead: fails at once", 0, 21, false, true},
    };
    for (const auto& c : cases)
    {
        ScopedNavAllocationHooks hooks;
        MeshFixture fixture;
        NavMeshQuadGridOptions strip = QuadGrid(30, 3);
        strip.areas.assign(90, 0);
        for (int x = c.firstBlocked; x <= c.lastBlocked; ++x)
            strip.areas[size_t(x + 30)] = 2;
        ASSERT_TRUE(NavMeshStatusSucceeded(fixture.AddGrid(strip)));
        NavMeshQuery* query = NavMeshQuery::Create(&fixture.Mesh(), 512);
        ASSERT_NE(query, nullptr);
        std::vector<NavMeshPolyRef> row;
        for (int x = 0; x < 30; ++x)
        {
            NavMeshPolyRef ref = 0;
            Vector3f point;
            query->FindNearestPolygon(Vector3f(float(x) + 0.5f, 0, 1.5f), Vector3f(0.1f, 1, 0.1f), NavMeshQueryFilter(), &ref, &point);
            row.push_back(ref);
        }
        CrowdAgentRecord agent = {};
        agent.settings = Walker();
        agent.motionState = kCrowdMotionWalking;
        agent.position = Vector3f(0.5f, 0, 1.5f);
        ASSERT_TRUE(agent.corridor.Setup(&fixture.Mesh(), 32));
        agent.corridor.Restart(row[0], agent.position);
        agent.corridor.Assign(Vector3f(29.5f, 0, 1.5f), query, row.data(), 30, false);
        NavMeshQueryFilter filter;
        filter.SetIncludeFlags(~(1u << 2));
        NavMeshPolyRef polygon = 0;
        Vector3f point;
        EXPECT_EQ(RepairCorridor(query, Vector3f(1, 1, 1), agent, filter, &polygon, &point), c.kept) << c.what;
        const std::vector<NavMeshPolyRef> path(agent.corridor.GetPolygons(), agent.corridor.GetPolygons() + agent.corridor.GetCount());
        EXPECT_EQ(path == row, c.unchanged) << c.what;
        if (!c.unchanged)
        {
            EXPECT_EQ(path[0], row[0]) << c.what;
            EXPECT_EQ(path[1], row[1]) << c.what;
            EXPECT_EQ(path.back(), row.back()) << c.what;
            for (int x = c.firstBlocked; x <= c.lastBlocked; ++x)
                EXPECT_FALSE(agent.corridor.ContainsPolygon(row[size_t(x)])) << c.what;
        }
        agent.corridor.Release();
        NavMeshQuery::Destroy(query);
    }
}

// Two islands of 6 x 3 quads ten units apart, joined by a two-way link from (5.5, 1.5) to (15.5, 1.5).
class CrowdLinkTest : public testing::Test
{
protected:
    void SetUp() override
    {
        NavMeshQuadGridOptions islands = QuadGrid(22, 3);
        islands.areas.assign(66, 0);
        for (int z = 0; z < 3; ++z)
            for (int x = 6; x < 16; ++x)
                islands.areas[size_t(x + z * 22)] = NavMeshQuadGridOptions::kHole;
        run = std::make_unique<CrowdRun>(islands, 0);
        NavMeshOffMeshConnectionParams link = {};
        link.startPos = Vector3f(5.5f, 0, 1.5f);
        link.endPos = Vector3f(15.5f, 0, 1.5f);
        link.width = 0.5f;
        link.costOverride = -1.0f;
        link.direction = 1;
        link.flags = 1;
        linkRef = run->Fixture().Mesh().AddOffMeshConnection(link);
        ASSERT_NE(linkRef, 0u);
    }
    // Walks an agent of speed 2 to the link and answers the update in which it got on it.
    int WalkOnto(int32_t handle, int limit = 60)
    {
        EXPECT_TRUE(run->Crowd().SetDestination(handle, Vector3f(20.5f, 0, 1.5f)));
        for (int i = 0; i < limit; ++i)
        {
            run->Run(1);
            if (run->Crowd().GetAgent(handle).motionState == kCrowdMotionOnLink)
                return i;
        }
        return -1;
    }
    CrowdAgentSettings Slow(uint8_t behaviour) const
    {
        CrowdAgentSettings settings = Walker();
        settings.speed = 2.0f;
        settings.behaviourFlags = behaviour;
        return settings;
    }

    std::unique_ptr<CrowdRun> run;
    NavMeshPolyRef linkRef = 0;
};

TEST_F(CrowdLinkTest, TraversalTakesTheApproachAndTheLinkAtTwiceTheSpeed)
{
    const int32_t handle = run->AddAgent(Vector3f(3.5f, 0, 1.5f), Slow(kCrowdBehaviourTraverseLinks | kCrowdBehaviourAutoBrake));
    ASSERT_GE(WalkOnto(handle), 0);
    const LinkTraversalRecord& record = run->Crowd().GetLinkRecord(handle);
    EXPECT_EQ(record.link, linkRef);
    EXPECT_FLOAT_EQ(record.length, 10.0f);
    EXPECT_LT(HorizontalDistanceSq(record.startPosition, record.linkStart), 2.25f * 0.5f * 2.25f * 0.5f + 1e-4f)
        << "claimed within 2.25 radii of the start";
    int updates = 0;
    bool approached = false;
    EXPECT_NEAR(record.progress, 4.0f * kStep, 1e-6f);
    while (run->Crowd().GetAgent(handle).motionState == kCrowdMotionOnLink && updates < 200)
    {
        run->Run(1);
        ++updates;
        // Progress 4 per second: the approach of 1.125 takes about 0.28 s.
        // The update that claimed the link already advanced it once.
        if (updates == 7)
        {
            EXPECT_NEAR(record.progress, 4.0f * 8.0f * kStep, 1e-4f);
            EXPECT_LT(record.progress, 1.125f) << "still approaching the start";
        }
        if (updates == 8)
            approached = record.progress >= 1.125f;
    }
    EXPECT_TRUE(approached);
    EXPECT_NEAR(float(updates + 1) * kStep, 2.5f, 1.5f * kStep) << "ten units at four per second";
    EXPECT_GT(run->Crowd().GetAgent(handle).position.x, 15.0f);
    EXPECT_FALSE(run->Crowd().IsLinkOccupied(linkRef));
}

TEST_F(CrowdLinkTest, WithoutAutomaticTraversalTheAgentWaitsOnTheLinkForTheGame)
{
    const int32_t handle = run->AddAgent(Vector3f(3.5f, 0, 1.5f), Slow(kCrowdBehaviourAutoBrake));
    ASSERT_GE(WalkOnto(handle), 0);
    const Vector3f held = run->Crowd().GetAgent(handle).position;
    run->Run(30);
    EXPECT_EQ(run->Crowd().GetAgent(handle).motionState, kCrowdMotionOnLink);
    EXPECT_EQ(run->Crowd().GetAgent(handle).position, held);
    EXPECT_EQ(run->Crowd().GetRemainingDistance(handle), INFINITY);
    EXPECT_EQ(run->Crowd().GetSteeringTarget(handle), run->Crowd().GetLinkRecord(handle).linkEnd);
    // Only walking agents steer along their corners: the far side's corners wait for the landing.
    EXPECT_EQ(run->Crowd().GetAgent(handle).cornerCount, 0);
    run->Crowd().CompleteLink(handle, true);
    EXPECT_EQ(run->Crowd().GetAgent(handle).position, run->Crowd().GetLinkRecord(handle).linkEnd);
    EXPECT_EQ(run->Crowd().GetAgent(handle).motionState, kCrowdMotionWalking);
    EXPECT_EQ(run->Crowd().GetLinkRecord(handle).link, 0u);
    EXPECT_FALSE(run->Crowd().IsLinkOccupied(linkRef));
    run->Run(1);
    ASSERT_EQ(run->Crowd().GetAgent(handle).cornerCount, 1);
    EXPECT_EQ(run->Crowd().GetAgent(handle).cornerPositions[0].x, 20.5f);
    // Off the link, completing again is no jump back to where the last link ended.
    const Vector3f walked = run->Crowd().GetAgent(handle).position;
    ASSERT_GT(walked.x, run->Crowd().GetLinkRecord(handle).linkEnd.x);
    run->Crowd().CompleteLink(handle, true);
    EXPECT_EQ(run->Crowd().GetAgent(handle).position, walked);
    EXPECT_EQ(run->Crowd().GetAgent(handle).motionState, kCrowdMotionWalking);
}

TEST_F(CrowdLinkTest, AStoppedAgentOnALinkDoesNotAdvance)
{
    const int32_t handle = run->AddAgent(Vector3f(3.5f, 0, 1.5f), Slow(kCrowdBehaviourTraverseLinks | kCrowdBehaviourAutoBrake));
    ASSERT_GE(WalkOnto(handle), 0);
    run->Crowd().SetAgentStopped(handle, true);
    const float progress = run->Crowd().GetLinkRecord(handle).progress;
    run->Run(10);
    EXPECT_EQ(run->Crowd().GetLinkRecord(handle).progress, progress);
    EXPECT_EQ(run->Crowd().GetAgent(handle).motionState, kCrowdMotionOnLink);
    run->Crowd().SetAgentStopped(handle, false);
    run->Run(1);
    EXPECT_GT(run->Crowd().GetLinkRecord(handle).progress, progress);

    // Resetting the path ends the traversal as the game's completion does, without the move.
    run->Crowd().ResetAgentPath(handle);
    EXPECT_EQ(run->Crowd().GetLinkRecord(handle).link, 0u);
    EXPECT_EQ(run->Crowd().GetAgent(handle).motionState, kCrowdMotionIdle);
    run->Run(1);
    EXPECT_FALSE(run->Crowd().IsLinkOccupied(linkRef));
}

TEST_F(CrowdLinkTest, CrossingBackTakesTheLinkFromItsStartAgain)
{
    const int32_t handle = run->AddAgent(Vector3f(3.5f, 0, 1.5f), Slow(kCrowdBehaviourTraverseLinks | kCrowdBehaviourAutoBrake));
    ASSERT_GE(WalkOnto(handle), 0);
    for (int i = 0; i < 200 && run->Crowd().GetAgent(handle).motionState == kCrowdMotionOnLink; ++i)
        run->Run(1);
    ASSERT_EQ(run->Crowd().GetAgent(handle).motionState, kCrowdMotionWalking);
    ASSERT_GT(run->Crowd().GetAgent(handle).position.x, 15.0f);

    // Sent back over the two-way link, the claiming update advances it once from nothing rather
    // than from where the first crossing ended.
    ASSERT_TRUE(run->Crowd().SetDestination(handle, Vector3f(1.5f, 0, 1.5f)));
    for (int i = 0; i < 120 && run->Crowd().GetAgent(handle).motionState != kCrowdMotionOnLink; ++i)
        run->Run(1);
    ASSERT_EQ(run->Crowd().GetAgent(handle).motionState, kCrowdMotionOnLink);
    const LinkTraversalRecord& record = run->Crowd().GetLinkRecord(handle);
    EXPECT_EQ(record.link, linkRef);
    EXPECT_NEAR(record.progress, 4.0f * kStep, 1e-6f);
}
} // namespace
