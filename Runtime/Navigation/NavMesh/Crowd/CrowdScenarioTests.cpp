// Whole crowd updates over fixture meshes, each run without workers and with four: arriving at the
// end of a corridor, the walls kept round a bend, passing head-on (sharing the avoidance, or one
// agent taking it alone), a detour around an excluded area, two agents at one link and two hundred
// crossing a square. The positions after 300 updates agree bit for bit.
#include "Runtime/Navigation/NavMesh/Crowd/CrowdSimulator.h"

#include "Runtime/Navigation/NavMesh/NavMeshQuery.h"
#include "Runtime/Navigation/NavMesh/Testing/CrowdTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace CrowdTesting;
using namespace NavMeshTesting;

namespace
{
const int kUpdates = 300;

bool SameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && (a.empty() || memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

float HorizontalDistance(const Vector3f& a, const Vector3f& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z));
}

TEST(CrowdScenarioTest, AnAgentSentAlongACorridorArrives)
{
    std::vector<float> first;
    for (int workers : {0, 4})
    {
        CrowdRun run(QuadGrid(24, 3), workers);
        run.AddAgents({{Vector3f(1.5f, 0, 1.5f), Vector3f(21.5f, 0, 1.5f)}});
        float fastest = 0.0f;
        run.Run(kUpdates, [&](int) { fastest = std::max(fastest, Magnitude(run.Agent(0).velocity)); });
        const CrowdAgentRecord& agent = run.Agent(0);
        EXPECT_LT(HorizontalDistance(agent.position, Vector3f(21.5f, 0, 1.5f)), 0.01f) << workers;
        EXPECT_EQ(run.Crowd().GetRemainingDistance(run.Handle(0)), 0.0f);
        EXPECT_LT(Magnitude(agent.velocity), 0.01f);
        EXPECT_LT(Magnitude(agent.actualVelocity), 0.01f);
        // Arrived, it wants no speed at all, not its walking speed towards where it stands.
        EXPECT_EQ(0.0f, agent.desiredSpeed) << workers;
        EXPECT_NEAR(fastest, 3.5f, 1e-3f) << "it walked at its speed on the way";
        if (workers == 0)
            first = run.Positions();
        else
            EXPECT_TRUE(SameBits(first, run.Positions()));
    }
}

// An L of 1 x 1 quads: the column x < 2 and the rows z >= 4 of a 6 x 6 grid.
NavMeshQuadGridOptions LGrid()
{
    NavMeshQuadGridOptions grid = QuadGrid(6, 6);
    grid.areas.assign(36, 0);
    for (int z = 0; z < 4; ++z)
        for (int x = 2; x < 6; ++x)
            grid.areas[size_t(x + z * 6)] = NavMeshQuadGridOptions::kHole;
    return grid;
}

TEST(CrowdScenarioTest, AnAgentSlowsWithinTwoRadiiOfItsPathsLastCorner)
{
    // Walker: radius 0.5, so braking starts two radii (1.0) from the end; full speed is 3.5. The
    // agent first heads round the bend (two corners), then for a point straight up the column (one
    // corner), so the corner list it brakes by is shorter than the one before it.
    CrowdRun run(LGrid(), 0);
    run.AddAgents({{Vector3f(0.5f, 0, 0.5f), Vector3f(5.5f, 0, 5.0f)}});
    for (int i = 0; i < 30 && run.Agent(0).cornerCount < 2; ++i)
        run.Run(1);
    ASSERT_EQ(run.Agent(0).cornerCount, 2) << "the bend and the end";
    const Vector3f end(0.5f, 0, 3.0f);
    ASSERT_TRUE(run.Crowd().SetDestination(run.Handle(0), end));
    float before = HorizontalDistance(run.Agent(0).position, end);
    int nearUpdates = 0, farUpdates = 0;
    run.Run(kUpdates, [&](int) {
        const CrowdAgentRecord& agent = run.Agent(0);
        if (before > 0.2f && before < 0.9f)
        {
            ++nearUpdates;
            EXPECT_LT(agent.desiredSpeed, 3.5f - 1e-3f) << "at " << before << " from the end";
            EXPECT_NE(agent.flags & kCrowdAgentBraking, 0) << before;
        }
        else if (before > 1.1f && agent.cornerCount == 1)
        {
            ++farUpdates;
            EXPECT_EQ(agent.flags & kCrowdAgentBraking, 0) << before;
        }
        before = HorizontalDistance(agent.position, end);
    });
    EXPECT_GE(nearUpdates, 2);
    EXPECT_GT(farUpdates, 0);
    EXPECT_LT(before, 0.01f);
}

TEST(CrowdScenarioTest, AnAgentAddedIntoAFreedSlotStartsStillWherePlaced)
{
    CrowdRun run(QuadGrid(24, 3), 0);
    run.AddAgents({{Vector3f(1.5f, 0, 1.5f), Vector3f(21.5f, 0, 1.5f)}});
    run.Run(20);
    int32_t walker = run.Handle(0);
    ASSERT_GT(Magnitude(run.Agent(0).velocity), 1.0f) << "walking when it is removed";
    run.Crowd().RemoveAgent(walker);

    const Vector3f placed(10.5f, 0, 1.5f);
    int32_t reused = -1;
    ASSERT_TRUE(run.Crowd().AddAgent(reused, placed, Walker()));
    ASSERT_EQ(reused, run.Handle(0)) << "the freed slot is handed out again";
    const CrowdAgentRecord& agent = run.Crowd().GetAgent(reused);
    const Vector3f zero(0, 0, 0);
    for (const Vector3f& velocity : {agent.displacement, agent.desiredVelocity, agent.velocity, agent.plannedVelocity,
                                     agent.actualVelocity})
        EXPECT_EQ(velocity, zero);
    EXPECT_EQ(agent.desiredSpeed, 0.0f);
    EXPECT_EQ(agent.shortcutTimer, 0.0f);
    EXPECT_EQ(agent.remainingDistance, -1.0f);
    EXPECT_EQ(agent.cornerCount, 0);
    EXPECT_EQ(agent.destination, placed);
    // Nothing it inherited moves it: without a destination it stays where it was placed.
    for (int i = 0; i < 10; ++i)
        run.Crowd().Update(0.1f);
    EXPECT_LT(HorizontalDistance(agent.position, placed), 1e-4f);
    EXPECT_EQ(agent.velocity, zero);
}

TEST(CrowdScenarioTest, AnAgentKeepsTheWallsNearItUntilItsNextCornerIsTheEnd)
{
    // From the bottom of the L's column to the far end of its rows the first corner is the inside
    // of the bend.
    const NavMeshQuadGridOptions grid = LGrid();
    for (int workers : {0, 4})
    {
        CrowdRun run(grid, workers);
        run.AddAgents({{Vector3f(1.0f, 0, 0.5f), Vector3f(5.5f, 0, 5.0f)}});
        bool wallsBeforeTheBend = false;
        run.Run(kUpdates, [&](int) {
            const CrowdAgentRecord& agent = run.Agent(0);
            if (agent.cornerCount > 0 && (agent.cornerFlags[0] & kNavMeshCornerEnd) == 0)
                wallsBeforeTheBend = wallsBeforeTheBend || agent.walls.count > 0;
        });
        EXPECT_TRUE(wallsBeforeTheBend) << workers;
        // Arrived, with the end as its corner, it keeps none.
        EXPECT_LT(HorizontalDistance(run.Agent(0).position, Vector3f(5.5f, 0, 5.0f)), 0.01f) << workers;
        EXPECT_EQ(0, run.Agent(0).walls.count) << workers;
    }
}

TEST(CrowdScenarioTest, TwoAgentsMeetingHeadOnPass)
{
    std::vector<float> first;
    for (int workers : {0, 4})
    {
        CrowdRun run(QuadGrid(24, 3), workers);
        run.AddAgents({{Vector3f(1.5f, 0, 1.5f), Vector3f(22.5f, 0, 1.5f)}, {Vector3f(22.5f, 0, 1.5f), Vector3f(1.5f, 0, 1.5f)}});
        float closest = 1e9f;
        run.Run(kUpdates, [&](int) { closest = std::min(closest, HorizontalDistance(run.Agent(0).position, run.Agent(1).position)); });
        EXPECT_GE(closest, 0.9f * (0.5f + 0.5f)) << workers;
        EXPECT_LT(HorizontalDistance(run.Agent(0).position, Vector3f(22.5f, 0, 1.5f)), 0.1f);
        EXPECT_LT(HorizontalDistance(run.Agent(1).position, Vector3f(1.5f, 0, 1.5f)), 0.1f);
        if (workers == 0)
            first = run.Positions();
        else
            EXPECT_TRUE(SameBits(first, run.Positions()));
    }
}

// An agent that the other does not list takes the whole avoidance on itself: the less important of
// two ranks (the other leaves it out of its list), or either of one rank when the other does not avoid.
TEST(CrowdScenarioTest, AnAgentTheOtherDoesNotSeeStepsAsideAlone)
{
    struct Case
    {
        const char* what;
        uint8_t rank;        // of the agent coming back; the first keeps the walker's 49
        uint8_t behaviour;
        size_t aside;        // the agent that steps aside
    };
    const uint8_t avoiding = Walker().behaviourFlags;
    const Case cases[] = {
        {"less important", 10, avoiding, 1},
        {"one rank, not avoiding", 49, uint8_t(avoiding & ~kCrowdBehaviourAvoid), 0},
    };
    for (const Case& c : cases)
    {
        for (int workers : {0, 4})
        {
            CrowdRun run(QuadGrid(24, 3), workers);
            CrowdAgentSettings other = Walker();
            other.avoidanceRank = c.rank;
            other.behaviourFlags = c.behaviour;
            run.AddAgents({{Vector3f(1.5f, 0, 1.5f), Vector3f(22.5f, 0, 1.5f)}});
            run.AddAgents({{Vector3f(22.5f, 0, 1.5f), Vector3f(1.5f, 0, 1.5f)}}, other);
            float closest = 1e9f, swerve[2] = {0.0f, 0.0f};
            run.Run(kUpdates, [&](int) {
                closest = std::min(closest, HorizontalDistance(run.Agent(0).position, run.Agent(1).position));
                for (size_t i = 0; i < 2; ++i)
                    swerve[i] = std::max(swerve[i], std::fabs(run.Agent(i).position.z - 1.5f));
            });
            // Planning against the other's own straight walk, the one aside never touches it (where
            // two that share the avoidance may overlap a little).
            EXPECT_GE(closest, 0.5f + 0.5f) << c.what << ", workers " << workers;
            EXPECT_EQ(0.0f, swerve[1 - c.aside]) << c.what << ", workers " << workers;
            EXPECT_GE(swerve[c.aside], 0.5f + 0.5f) << c.what << ", workers " << workers;
            EXPECT_LT(HorizontalDistance(run.Agent(0).position, Vector3f(22.5f, 0, 1.5f)), 0.1f) << c.what;
            EXPECT_LT(HorizontalDistance(run.Agent(1).position, Vector3f(1.5f, 0, 1.5f)), 0.1f) << c.what;
        }
    }
}

TEST(CrowdScenarioTest, AnExcludedAreaMakesValidationSpliceADetour)
{
    std::vector<float> first;
    for (int workers : {0, 4})
    {
        NavMeshQuadGridOptions strip = QuadGrid(24, 3);
        strip.areas.assign(72, 0);
        strip.areas[3 + 1 * 24] = 3;  // quad (3, 1), the third of the corridor from quad (1, 1)
        CrowdRun run(strip, workers);
        run.AddAgents({{Vector3f(1.5f, 0, 1.5f), Vector3f(21.5f, 0, 1.5f)}});
        const CrowdAgentRecord& agent = run.Agent(0);
        run.Run(1);
        ASSERT_GT(agent.corridor.GetCount(), 3);
        const NavMeshPolyRef excluded = agent.corridor.GetPolygons()[2];
        EXPECT_EQ(run.Fixture().Mesh().GetPolygonUserData(excluded), 1u << 3);

        CrowdAgentSettings masked = Walker();
        masked.areaMask = ~(1u << 3);
        run.Crowd().SetAgentSettings(run.Handle(0), masked);
        const NavMeshPolyRef second = agent.corridor.GetPolygons()[1];
        run.Run(1);
        EXPECT_FALSE(agent.corridor.ContainsPolygon(excluded));
        EXPECT_EQ(agent.corridor.GetPolygons()[1], second) << "the detour starts from the second polygon";
        bool entered = false;
        run.Run(kUpdates - 2, [&](int) {
            entered = entered || agent.corridor.ContainsPolygon(excluded) ||
                      (agent.position.x > 3.0f && agent.position.x < 4.0f && agent.position.z > 1.0f && agent.position.z < 2.0f);
        });
        EXPECT_FALSE(entered) << workers;
        EXPECT_LT(HorizontalDistance(agent.position, Vector3f(21.5f, 0, 1.5f)), 0.01f);
        if (workers == 0)
            first = run.Positions();
        else
            EXPECT_TRUE(SameBits(first, run.Positions()));
    }
}

TEST(CrowdScenarioTest, TwoAgentsAtOneLinkCrossOneAfterTheOther)
{
    std::vector<float> first;
    for (int workers : {0, 4})
    {
        // Two islands of 6 x 3 quads with a gap of two columns, joined by a link across it.
        NavMeshQuadGridOptions islands = QuadGrid(14, 3);
        islands.areas.assign(42, 0);
        for (int z = 0; z < 3; ++z)
            islands.areas[size_t(6 + z * 14)] = islands.areas[size_t(7 + z * 14)] = NavMeshQuadGridOptions::kHole;
        CrowdRun run(islands, workers);
        NavMeshOffMeshConnectionParams link = {};
        link.startPos = Vector3f(5.5f, 0, 1.5f);
        link.endPos = Vector3f(8.5f, 0, 1.5f);
        link.width = 0.5f;
        link.costOverride = -1.0f;
        link.direction = 1;
        link.flags = 1;
        const NavMeshPolyRef linkRef = run.Fixture().Mesh().AddOffMeshConnection(link);
        ASSERT_NE(linkRef, 0u);
        ASSERT_NE(run.Fixture().Mesh().GetOffMeshConnection(linkRef)->endPoly, 0u);

        // Both within reach of the link's start as soon as their paths arrive.
        run.AddAgents({{Vector3f(5.0f, 0, 1.0f), Vector3f(12.5f, 0, 1.5f)}, {Vector3f(5.0f, 0, 2.0f), Vector3f(12.5f, 0, 1.5f)}});
        int bothReachedAt = -1, firstDoneAt = -1, secondOnAt = -1;
        run.Run(kUpdates, [&](int i) {
            const uint8_t a = run.Agent(0).motionState, b = run.Agent(1).motionState;
            if (bothReachedAt < 0 && a == kCrowdMotionOnLink)
            {
                bothReachedAt = i;
                EXPECT_EQ(b, kCrowdMotionWaitingAtLink) << "the second waits";
                EXPECT_TRUE(run.Crowd().IsLinkOccupied(linkRef));
                EXPECT_EQ(run.Crowd().GetLinkRecord(run.Handle(0)).link, linkRef);
                EXPECT_EQ(run.Crowd().GetRemainingDistance(run.Handle(0)), INFINITY);
            }
            if (bothReachedAt >= 0 && firstDoneAt < 0 && a != kCrowdMotionOnLink)
                firstDoneAt = i;
            if (secondOnAt < 0 && b == kCrowdMotionOnLink)
                secondOnAt = i;
            if (a == kCrowdMotionOnLink && b == kCrowdMotionOnLink)
                ADD_FAILURE() << "both on the link in update " << i;
        });
        EXPECT_GE(bothReachedAt, 0) << workers;
        EXPECT_GT(firstDoneAt, bothReachedAt);
        EXPECT_GT(secondOnAt, firstDoneAt - 1);
        for (size_t i = 0; i < 2; ++i)
        {
            EXPECT_GT(run.Agent(i).position.x, 8.0f) << "across, agent " << i;
            EXPECT_EQ(run.Crowd().GetLinkRecord(run.Handle(i)).link, 0u);
        }
        EXPECT_FALSE(run.Crowd().IsLinkOccupied(linkRef));
        if (workers == 0)
            first = run.Positions();
        else
            EXPECT_TRUE(SameBits(first, run.Positions()));
    }
}

TEST(CrowdScenarioTest, TwoHundredAgentsCrossASquare)
{
    std::vector<float> first;
    for (int workers : {0, 4})
    {
        // Two flows of 100 in interleaved lanes one unit apart, each crossing to the far side.
        CrowdRun run(QuadGrid(40, 40, 1.0f, 0, 0, 64.0f), workers, 64.0f);
        std::vector<Walk> walks;
        for (int i = 0; i < 100; ++i)
        {
            const float x = 2.0f + 2.0f * float(i % 5), z = 0.75f + 2.0f * float(i / 5);
            walks.push_back({Vector3f(x, 0, z), Vector3f(x + 26.0f, 0, z)});
            walks.push_back({Vector3f(x + 28.0f, 0, z + 1.0f), Vector3f(x + 2.0f, 0, z + 1.0f)});
        }
        run.AddAgents(walks);
        bool finite = true;
        run.Run(kUpdates, [&](int) {
            for (size_t i = 0; i < walks.size(); ++i)
            {
                const CrowdAgentRecord& a = run.Agent(i);
                for (const Vector3f& v : {a.position, a.velocity, a.desiredVelocity, a.plannedVelocity, a.actualVelocity})
                    finite = finite && std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
            }
        });
        EXPECT_TRUE(finite) << workers;
        if (workers == 0)
            first = run.Positions();
        else
            EXPECT_TRUE(SameBits(first, run.Positions()));
        run.Run(kUpdates);
        int arrived = 0;
        for (size_t i = 0; i < walks.size(); ++i)
            arrived += HorizontalDistance(run.Agent(i).position, walks[i].to) < 0.5f ? 1 : 0;
        EXPECT_EQ(arrived, 200) << workers;
    }
}
} // namespace
