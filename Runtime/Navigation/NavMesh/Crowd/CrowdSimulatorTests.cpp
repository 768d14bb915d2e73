// The crowd's tables and the single steps of its update: slots and free chains, obstacle bounds,
// the stale rule, presets, untrusted input, the job split, neighbours and walls, separation,
// collisions and velocity measurement.
#include "Runtime/Navigation/NavMesh/Crowd/CrowdSimulator.h"

#include "Runtime/Navigation/NavMesh/Crowd/CrowdUpdateJobs.h"
#include "Runtime/Navigation/NavMesh/Crowd/NeighbourGrid.h"
#include "Runtime/Navigation/NavMesh/NavMeshQuery.h"
#include "Runtime/Navigation/NavMesh/Testing/CrowdTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace CrowdTesting;
using namespace NavMeshTesting;

namespace
{
// A crowd over a strip of unit quads.
class CrowdTableTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(NavMeshStatusSucceeded(fixture.AddGrid(QuadGrid(12, 3))));
        ASSERT_TRUE(crowd.Init(4));
        ASSERT_TRUE(crowd.AttachMesh(&fixture.Mesh(), nullptr, 1.0f, 4096));
    }
    int32_t Add(float x)
    {
        int32_t handle = -1;
        EXPECT_TRUE(crowd.AddAgent(handle, Vector3f(x, 0.0f, 1.5f), Walker()));
        return handle;
    }

    ScopedNavAllocationHooks hooks;
    MeshFixture fixture;
    CrowdSimulator crowd;
};

TEST_F(CrowdTableTest, AgentSlotsGrowByDoublingAndReuseTheLastFreedFirst)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Add(0.5f + float(i)), i);
    EXPECT_EQ(crowd.GetAgentCapacity(), 4);
    EXPECT_EQ(crowd.GetFreeAgentHead(), 4) << "no free slot";
    EXPECT_EQ(Add(5.5f), 4);
    EXPECT_EQ(crowd.GetAgentCapacity(), 8);
    EXPECT_EQ(crowd.GetFreeAgentHead(), 5);
    for (int slot = 5; slot < 8; ++slot)
        EXPECT_EQ(crowd.GetAgent(slot).neighbourCount, slot + 1) << "free chain 5 -> 6 -> 7 -> 8";

    int32_t two = 2, zero = 0;
    crowd.RemoveAgent(two);
    crowd.RemoveAgent(zero);
    EXPECT_EQ(two, -1);
    EXPECT_EQ(zero, -1);
    EXPECT_EQ(Add(1.5f), 0);
    EXPECT_EQ(Add(2.5f), 2);
    EXPECT_EQ(Add(3.5f), 5);

    const CrowdAgentRecord& agent = crowd.GetAgent(0);
    EXPECT_EQ(agent.flags & 0x3F, kCrowdAgentActive);
    EXPECT_EQ(agent.remainingDistance, -1.0f);
    EXPECT_EQ(agent.motionState, kCrowdMotionIdle);
    EXPECT_EQ(agent.destination, agent.position);

    int32_t far = 7;
    EXPECT_FALSE(crowd.AddAgent(far, Vector3f(40.0f, 0.0f, 1.5f), Walker())) << "no polygon near";
    EXPECT_EQ(far, -1);
    CrowdAgentSettings masked = Walker();
    masked.areaMask = 0;
    EXPECT_FALSE(crowd.AddAgent(far, Vector3f(1.5f, 0.0f, 1.5f), masked)) << "no polygon for the mask";
}

TEST_F(CrowdTableTest, ReservingWithFreeSlotsKeepsThemInTheChain)
{
    EXPECT_EQ(Add(0.5f), 0);
    EXPECT_EQ(Add(1.5f), 1);
    EXPECT_FALSE(crowd.ReserveAgents(4)) << "not larger than the capacity";
    ASSERT_TRUE(crowd.ReserveAgents(8));
    EXPECT_EQ(crowd.GetAgentCapacity(), 8);
    // Slots 2 and 3 were free before the growth and are handed out first.
    for (int32_t slot = 2; slot < 8; ++slot)
        EXPECT_EQ(Add(float(slot) + 0.5f), slot);
    EXPECT_EQ(crowd.GetFreeAgentHead(), 8);

    int32_t obstacle = -1;
    ASSERT_TRUE(crowd.AddObstacle(obstacle));
    EXPECT_TRUE(crowd.ReserveObstacles(2)) << "not larger: nothing to do";
    ASSERT_TRUE(crowd.ReserveObstacles(6));
    EXPECT_EQ(crowd.GetObstacleCapacity(), 6);
    for (int32_t slot = 1; slot < 6; ++slot)
    {
        ASSERT_TRUE(crowd.AddObstacle(obstacle));
        EXPECT_EQ(obstacle, slot);
    }
}

TEST(CrowdObstacleTableTest, GrowsFromNothingAndKeepsShapeBounds)
{
    ScopedNavAllocationHooks hooks;
    CrowdSimulator crowd;
    int32_t handles[9];
    const int32_t capacities[9] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
    for (int i = 0; i < 9; ++i)
    {
        ASSERT_TRUE(crowd.AddObstacle(handles[i]));
        EXPECT_EQ(handles[i], i);
        EXPECT_EQ(crowd.GetObstacleCapacity(), capacities[i]) << i;
        EXPECT_EQ(crowd.GetObstacle(i).shape, kCrowdObstacleCapsule);
    }
    crowd.RemoveObstacle(handles[3]);
    crowd.RemoveObstacle(handles[6]);
    int32_t again = -1;
    ASSERT_TRUE(crowd.AddObstacle(again));
    EXPECT_EQ(again, 6);

    const float s = std::sqrt(0.5f);
    const struct
    {
        bool box;
        Vector3f extents, axisX, axisY, axisZ, bounds;
    } shapes[] = {
        {false, {0.5f, 1.0f, 0.3f}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.5f, 1.0f, 0.5f}},
        {false, {0.5f, 0.2f, 0.8f}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.8f, 0.8f, 0.8f}},
        {false, {0.5f, 2.0f, 0.5f}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {2.0f, 0.5f, 0.5f}},
        {true, {1.0f, 2.0f, 3.0f}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1.0f, 2.0f, 3.0f}},
        {true, {1.0f, 1.0f, 1.0f}, {s, 0, s}, {0, 1, 0}, {-s, 0, s}, {2 * s, 1.0f, 2 * s}},
    };
    for (const auto& shape : shapes)
    {
        if (shape.box)
            crowd.SetObstacleBox(0, shape.extents, shape.axisX, shape.axisY, shape.axisZ);
        else
            crowd.SetObstacleCapsule(0, shape.extents, shape.axisX, shape.axisY, shape.axisZ);
        const CrowdObstacleRecord& obstacle = crowd.GetObstacle(0);
        EXPECT_EQ(obstacle.shape, shape.box ? kCrowdObstacleBox : kCrowdObstacleCapsule);
        EXPECT_FLOAT_EQ(obstacle.boundsHalfSize.x, shape.bounds.x);
        EXPECT_FLOAT_EQ(obstacle.boundsHalfSize.y, shape.bounds.y);
        EXPECT_FLOAT_EQ(obstacle.boundsHalfSize.z, shape.bounds.z);
    }
}

TEST_F(CrowdTableTest, PresetsAndTheSamplingIndex)
{
    for (int i = 0; i < CrowdSimulator::kPresetCount; ++i)
    {
        const AvoidancePreset& preset = crowd.GetAvoidancePreset(i);
        EXPECT_EQ(preset.sampleBias, 0.7f);
        EXPECT_EQ(preset.desiredVelocityWeight, 0.2f);
        EXPECT_EQ(preset.currentVelocityWeight, 0.1f);
        EXPECT_EQ(preset.impactTimeWeight, 2.0f);
        EXPECT_EQ(preset.directionCount, 7);
        EXPECT_EQ(preset.ringCount, 3);
        EXPECT_EQ(preset.refineDepth, 3);
    }
    const AvoidancePreset low = {0.7f, 0.2f, 0.1f, 2.0f, 5, 2, 1, 0};
    const AvoidancePreset high = {0.7f, 0.2f, 0.1f, 2.0f, 7, 3, 3, 0};
    crowd.SetAvoidancePreset(1, low);
    crowd.SetAvoidancePreset(4, high);
    EXPECT_EQ(crowd.GetSamplingPreset(1).refineDepth, 1);
    for (uint8_t index : {uint8_t(4), uint8_t(5), uint8_t(99), uint8_t(255)})
        EXPECT_EQ(&crowd.GetSamplingPreset(index), &crowd.GetAvoidancePreset(4)) << int(index);
}

TEST_F(CrowdTableTest, StaleRuleOnlyWhenTheFilterChanges)
{
    const int32_t handle = Add(0.5f);
    CrowdAgentRecord& agent = crowd.GetAgent(handle);
    // A corridor of several polygons with a fresh stamp.
    ASSERT_TRUE(crowd.SetDestination(handle, Vector3f(8.5f, 0.0f, 1.5f)));
    crowd.Update(1.0f / 30.0f);
    ASSERT_GT(agent.corridor.GetCount(), 1);
    ASSERT_NE(agent.corridor.GetStamp(), 0u);
    const uint32_t stamp = agent.corridor.GetStamp();

    const struct
    {
        const char* what;
        float cost;
        bool stale;
    } cases[] = {{"same cost", 1.0f, false}, {"new cost", 2.0f, true}, {"NaN counts as different", NAN, true}};
    for (const auto& c : cases)
    {
        agent.corridor.SetStamp(stamp);
        crowd.SetAgentAreaCost(handle, 0, c.cost);
        EXPECT_EQ(agent.corridor.GetStamp() == 0, c.stale) << c.what;
    }
    agent.corridor.SetStamp(stamp);
    crowd.SetAgentSettings(handle, Walker());
    EXPECT_EQ(agent.corridor.GetStamp(), stamp) << "same mask";
    CrowdAgentSettings other = Walker();
    other.areaMask = 0xFFFFFFF0u | 1u;
    crowd.SetAgentSettings(handle, other);
    EXPECT_EQ(agent.corridor.GetStamp(), 0u) << "new mask";
    EXPECT_EQ(crowd.GetAgentFilter(handle).GetIncludeFlags(), other.areaMask);

    // The crowd-wide cost reaches only agents whose cost differs.
    agent.corridor.SetStamp(stamp);
    crowd.SetAreaCost(5, 1.0f);
    EXPECT_EQ(agent.corridor.GetStamp(), stamp);
    crowd.SetAreaCost(5, 3.0f);
    EXPECT_EQ(agent.corridor.GetStamp(), 0u);
    EXPECT_EQ(crowd.GetDefaultFilter().GetAreaCost(5), 3.0f);
}

TEST_F(CrowdTableTest, NonFiniteInputChangesNothing)
{
    const int32_t handle = Add(2.5f);
    const CrowdAgentRecord& agent = crowd.GetAgent(handle);
    const Vector3f position = agent.position;
    crowd.SetAgentVelocity(handle, Vector3f(1.0f, 0.0f, 0.0f));
    const Vector3f bad[] = {{NAN, 0, 0}, {0, INFINITY, 0}, {0, 0, -INFINITY}};
    for (const Vector3f& v : bad)
    {
        crowd.SetAgentVelocity(handle, v);
        crowd.SetAgentPosition(handle, v);
        crowd.MoveAgent(handle, v);
        EXPECT_FALSE(crowd.SetDestination(handle, v));
        int32_t another = -1;
        EXPECT_FALSE(crowd.AddAgent(another, v, Walker()));
    }
    EXPECT_EQ(agent.position, position);
    EXPECT_EQ(agent.velocity, Vector3f(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(agent.flags & kCrowdAgentHasDestination, 0);
    EXPECT_EQ(crowd.GetRequestCount(), 0);
}

TEST(CrowdJobSplitTest, SharesPerAgentAndWorkerCount)
{
    const struct
    {
        int32_t agents, workers, jobs;
        std::vector<int32_t> shares;
    } cases[] = {
        {49, 7, 1, {49}},
        {100, 3, 2, {50, 50}},
        {103, 1, 2, {51, 52}},
        {150, 1, 3, {50, 50, 50}},
        {5000, 7, 16, {312, 312, 312, 312, 312, 312, 312, 312, 313, 313, 313, 313, 313, 313, 313, 313}},
        {5000, 0, 1, {5000}},
        {1000, 1, 8, {125, 125, 125, 125, 125, 125, 125, 125}},
    };
    for (const auto& c : cases)
    {
        int32_t counts[CrowdSimulator::kJobQueryCount];
        EXPECT_EQ(CrowdSimulator::SplitJobs(c.agents, c.workers, counts), c.jobs) << c.agents << " " << c.workers;
        EXPECT_EQ(std::vector<int32_t>(counts, counts + c.jobs), c.shares) << c.agents << " " << c.workers;
        for (int32_t i = c.jobs; i < CrowdSimulator::kJobQueryCount; ++i)
            EXPECT_EQ(counts[i], 0);
    }
}

// Agents and obstacles placed by hand, with the context the jobs of an update read.
struct HandMadeCrowd
{
    explicit HandMadeCrowd(int32_t count) : agents(size_t(count)), active(size_t(count)), filters(size_t(count))
    {
        for (int32_t i = 0; i < count; ++i)
        {
            active[size_t(i)] = i;
            agents[size_t(i)].settings = Walker();
            agents[size_t(i)].motionState = kCrowdMotionWalking;
        }
        EXPECT_TRUE(grid.Setup(1024));
        context = CrowdUpdateContext{};
        context.grid = &grid;
        context.agentFilters = filters.data();
        context.agents = agents.data();
        context.activeAgents = active.data();
        context.activeAgentCount = count;
        context.lookAheadTime = 2.0f;
    }
    void AddObstacles(const std::vector<CrowdObstacleRecord>& records)
    {
        obstacles = records;
        obstacleSlots.resize(records.size());
        for (size_t i = 0; i < records.size(); ++i)
            obstacleSlots[i] = int32_t(i);
        context.obstacles = obstacles.data();
        context.activeObstacles = obstacleSlots.data();
        context.activeObstacleCount = int32_t(records.size());
    }
    void FillGrid()
    {
        grid.Reset(1.0f, 1.0f);
        for (int32_t i = 0; i < context.activeAgentCount; ++i)
        {
            const Vector3f& p = agents[size_t(i)].position;
            const float r = agents[size_t(i)].settings.radius;
            grid.Insert(uint16_t(i), p.x - r, p.z - r, p.x + r, p.z + r);
        }
        for (int32_t j = 0; j < context.activeObstacleCount; ++j)
        {
            const CrowdObstacleRecord& o = obstacles[size_t(j)];
            grid.Insert(uint16_t(context.activeAgentCount + j), o.position.x - o.boundsHalfSize.x,
                        o.position.z - o.boundsHalfSize.z, o.position.x + o.boundsHalfSize.x,
                        o.position.z + o.boundsHalfSize.z);
        }
    }
    std::vector<int32_t> NeighboursOf(int32_t i) const
    {
        const CrowdAgentRecord& agent = agents[size_t(i)];
        std::vector<int32_t> ids;
        for (int32_t k = 0; k < agent.neighbourCount; ++k)
            ids.push_back(agent.neighbours[k].index);
        return ids;
    }

    ScopedNavAllocationHooks hooks;
    std::vector<CrowdAgentRecord> agents;
    std::vector<int32_t> active;
    std::vector<NavMeshQueryFilter> filters;
    std::vector<CrowdObstacleRecord> obstacles;
    std::vector<int32_t> obstacleSlots;
    NeighbourGrid grid;
    CrowdUpdateContext context;
};

TEST(CrowdNeighboursTest, RankFilterBehindAndHeightSpan)
{
    HandMadeCrowd crowd(5);
    crowd.agents[0].position = Vector3f(0, 0, 0);
    crowd.agents[0].desiredVelocity = Vector3f(1, 0, 0);
    crowd.agents[1].position = Vector3f(2, 0, 0);
    crowd.agents[1].settings.avoidanceRank = 10;  // less important: agent 0 does not list it
    crowd.agents[2].position = Vector3f(-3, 0, 0);  // clearly behind a heading agent
    crowd.agents[3].position = Vector3f(0, 0, 2);
    crowd.agents[4].position = Vector3f(1.5f, 3.0f, 0);  // above the agent's head
    crowd.FillGrid();
    GatherAgentNeighbours(crowd.agents[0], crowd.context);
    EXPECT_EQ(crowd.NeighboursOf(0), std::vector<int32_t>{3});
    GatherAgentNeighbours(crowd.agents[1], crowd.context);
    EXPECT_EQ(crowd.NeighboursOf(1), (std::vector<int32_t>{0, 3, 2})) << "the less important agent lists the other";

    // Not heading anywhere (0.01 or slower): nothing is dropped for lying behind.
    crowd.agents[0].desiredVelocity = Vector3f(0.01f, 0, 0);
    GatherAgentNeighbours(crowd.agents[0], crowd.context);
    EXPECT_EQ(crowd.NeighboursOf(0), (std::vector<int32_t>{3, 2}));
}

TEST(CrowdNeighboursTest, TheHeightSpanKeepsWhatOverlapsTheAgentsHeightUpToBothEnds)
{
    // The agent stands at y 0 with height 2; the other, of height 2 too, is listed while its span
    // [y, y + 2] meets [0, 2]: from its feet at the agent's head down to its head at the agent's feet.
    struct Case
    {
        float y;
        bool listed;
    };
    const Case cases[] = {{1.0f, true},
                          {2.0f, true},
                          {std::nextafter(2.0f, 3.0f), false},
                          {-2.0f, true},
                          {std::nextafter(-2.0f, -3.0f), false},
                          {-1.0f, true}};
    for (const Case& c : cases)
    {
        HandMadeCrowd crowd(2);
        crowd.agents[0].position = Vector3f(0, 0, 0);
        crowd.agents[1].position = Vector3f(1.5f, c.y, 0);
        crowd.FillGrid();
        GatherAgentNeighbours(crowd.agents[0], crowd.context);
        EXPECT_EQ(c.listed ? std::vector<int32_t>{1} : std::vector<int32_t>{}, crowd.NeighboursOf(0)) << c.y;
    }
    // An obstacle's span is its bounds: one whose bottom lies inside the agent's height is listed.
    HandMadeCrowd crowd(1);
    crowd.agents[0].position = Vector3f(0, 0, 0);
    CrowdObstacleRecord box = {};
    box.position = Vector3f(2, 2.5f, 0);
    box.boundsHalfSize = Vector3f(0.5f, 1, 0.5f);
    box.shape = kCrowdObstacleBox;
    crowd.AddObstacles({box});
    crowd.FillGrid();
    GatherAgentNeighbours(crowd.agents[0], crowd.context);
    EXPECT_EQ(crowd.NeighboursOf(0), std::vector<int32_t>{1});
}

TEST(CrowdNeighboursTest, BehindMeansFartherBackThanBothRadii)
{
    // Heading along +x with radii 0.5 and 0.5: an agent 1 back still counts, one a hair farther does not.
    for (float x : {-1.0f, std::nextafter(-1.0f, -2.0f)})
    {
        HandMadeCrowd crowd(2);
        crowd.agents[0].position = Vector3f(0, 0, 0);
        crowd.agents[0].desiredVelocity = Vector3f(1, 0, 0);
        crowd.agents[1].position = Vector3f(x, 0, 0);
        crowd.FillGrid();
        GatherAgentNeighbours(crowd.agents[0], crowd.context);
        EXPECT_EQ(x == -1.0f ? std::vector<int32_t>{1} : std::vector<int32_t>{}, crowd.NeighboursOf(0)) << x;
    }
}

TEST(CrowdNeighboursTest, AnAgentThatStopsAvoidingOrTakesALinkDropsItsNeighbours)
{
    HandMadeCrowd crowd(2);
    crowd.agents[0].position = Vector3f(0, 0, 0);
    crowd.agents[1].position = Vector3f(1.5f, 0, 0);
    crowd.FillGrid();
    CrowdJobData job = {};
    job.context = crowd.context;
    job.slices[0] = CrowdJobSlice{crowd.agents.data(), nullptr, crowd.active.data(), 2};
    NeighbourAndWallJob(&job, 0);
    ASSERT_EQ(crowd.NeighboursOf(0), std::vector<int32_t>{1});
    crowd.agents[0].settings.behaviourFlags &= ~kCrowdBehaviourAvoid;
    NeighbourAndWallJob(&job, 0);
    EXPECT_TRUE(crowd.NeighboursOf(0).empty()) << "no longer avoiding";
    crowd.agents[0].settings.behaviourFlags |= kCrowdBehaviourAvoid;
    NeighbourAndWallJob(&job, 0);
    EXPECT_EQ(crowd.NeighboursOf(0), std::vector<int32_t>{1}) << "avoiding again";
    crowd.agents[0].motionState = kCrowdMotionOnLink;
    NeighbourAndWallJob(&job, 0);
    EXPECT_TRUE(crowd.NeighboursOf(0).empty()) << "on a link";
}

TEST(CrowdNeighboursTest, OverlapsFirstThenTheEightSoonest)
{
    HandMadeCrowd crowd(12);
    crowd.agents[0].position = Vector3f(0, 0, 0);
    // Agents 1 .. 11 at growing distances; agent 7 overlaps agent 0.
    for (int i = 1; i < 12; ++i)
        crowd.agents[size_t(i)].position = Vector3f(0.0f, 0.0f, 1.2f + 0.5f * float(i));
    crowd.agents[7].position = Vector3f(0.6f, 0, 0);
    crowd.FillGrid();
    GatherAgentNeighbours(crowd.agents[0], crowd.context);
    ASSERT_EQ(crowd.agents[0].neighbourCount, 8);
    EXPECT_EQ(crowd.NeighboursOf(0), (std::vector<int32_t>{7, 1, 2, 3, 4, 5, 6, 8}));
    EXPECT_LT(crowd.agents[0].neighbours[0].time, 0.0f);
    for (int k = 1; k < 8; ++k)
        EXPECT_LE(crowd.agents[0].neighbours[k - 1].time, crowd.agents[0].neighbours[k].time);
    // (1.7 - 1) / 3.5 for agent 1, moving neither.
    EXPECT_FLOAT_EQ(crowd.agents[0].neighbours[1].time, (1.7f - 1.0f) / 3.5f);
}

TEST(CrowdNeighboursTest, StillBodiesMeetOnlyWhenTouching)
{
    // Both speeds 0: touching counts with time 0, apart never (no NaN in the sort).
    HandMadeCrowd crowd(3);
    for (CrowdAgentRecord& agent : crowd.agents)
        agent.settings.speed = 0.0f;
    crowd.agents[0].position = Vector3f(0, 0, 0);
    crowd.agents[1].position = Vector3f(0.9f, 0, 0);
    crowd.agents[2].position = Vector3f(0, 0, 1.5f);
    crowd.context.lookAheadTime = 2.0f;
    crowd.agents[0].settings.radius = 0.5f;
    crowd.FillGrid();
    // The reach with speed 0 is the radius: make the grid's cells find both.
    GatherAgentNeighbours(crowd.agents[0], crowd.context);
    ASSERT_EQ(crowd.NeighboursOf(0), std::vector<int32_t>{1});
    EXPECT_EQ(crowd.agents[0].neighbours[0].time, 0.0f);
}

TEST(CrowdNeighboursTest, ObstaclesAsDiscsOfTheirBounds)
{
    HandMadeCrowd crowd(1);
    crowd.agents[0].position = Vector3f(0, 0, 0);
    CrowdObstacleRecord near = {};
    near.position = Vector3f(3, 1, 0);
    near.boundsHalfSize = Vector3f(1, 1, 1);
    near.shape = kCrowdObstacleBox;
    CrowdObstacleRecord high = near;
    high.position = Vector3f(0, 5, 3);
    crowd.AddObstacles({near, high});
    crowd.FillGrid();
    GatherAgentNeighbours(crowd.agents[0], crowd.context);
    ASSERT_EQ(crowd.NeighboursOf(0), std::vector<int32_t>{1});
    EXPECT_FLOAT_EQ(crowd.agents[0].neighbours[0].time, (3.0f - std::sqrt(2.0f) - 0.5f) / 3.5f);
}

TEST(CrowdWallCacheTest, KeepsTheEightNearestAndRefusesEqualWhenFull)
{
    WallCache cache;
    EXPECT_EQ(cache.count, 0);
    EXPECT_EQ(cache.centre.x, FLT_MAX);
    const float order[] = {5, 3, 8, 1, 7, 2, 6, 4, 9, 0.5f};
    for (float d : order)
    {
        const float segment[6] = {d, 0, 0, d, 0, 1};
        cache.InsertSorted(d, segment);
    }
    ASSERT_EQ(cache.count, 8);
    const float expected[8] = {0.5f, 1, 2, 3, 4, 5, 6, 7};
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(cache.segments[i].distanceSq, expected[i]);
        EXPECT_EQ(cache.segments[i].p.x, expected[i]);
    }
    const float tie[6] = {-1, 0, 0, -1, 0, 1};
    cache.InsertSorted(7.0f, tie);
    EXPECT_EQ(cache.segments[7].p.x, 7.0f) << "equal to the eighth: refused";
    cache.InsertSorted(6.0f, tie);
    EXPECT_EQ(cache.segments[6].p.x, -1.0f) << "before the first entry that is not nearer";
    EXPECT_EQ(cache.segments[7].p.x, 6.0f);
    cache.Clear();
    EXPECT_EQ(cache.count, 0);
}

TEST(CrowdWallCacheTest, WallsNearestFirstAndExcludedAreasCountAsWalls)
{
    ScopedNavAllocationHooks hooks;
    MeshFixture fixture;
    NavMeshQuadGridOptions strip = QuadGrid(12, 3);
    strip.areas.assign(36, 0);
    strip.areas[6 + 1 * 12] = 2;  // quad (6, 1)
    ASSERT_TRUE(NavMeshStatusSucceeded(fixture.AddGrid(strip)));
    NavMeshQuery* query = NavMeshQuery::Create(&fixture.Mesh(), 256);
    ASSERT_NE(query, nullptr);
    NavMeshQueryFilter all;
    NavMeshPolyRef start = 0;
    Vector3f point;
    query->FindNearestPolygon(Vector3f(5.5f, 0, 1.5f), Vector3f(0.1f, 1, 0.1f), all, &start, &point);
    ASSERT_NE(start, 0u);

    // Range 1.6: the strip's sides at z = 0 and 3, 1.5 away beside the agent and sqrt(2.5) one
    // quad along; the portals are passages.
    WallCache cache;
    cache.Rebuild(start, Vector3f(5.5f, 0, 1.5f), 1.6f, query, all);
    EXPECT_EQ(cache.centre, Vector3f(5.5f, 0, 1.5f));
    ASSERT_EQ(cache.count, 6);
    const float expected[6] = {2.25f, 2.25f, 2.5f, 2.5f, 2.5f, 2.5f};
    for (int i = 0; i < cache.count; ++i)
    {
        EXPECT_FLOAT_EQ(cache.segments[i].distanceSq, expected[i]) << i;
        EXPECT_TRUE(cache.segments[i].p.z == 0.0f || cache.segments[i].p.z == 3.0f);
    }

    // Without area 2 the portal into quad (6, 1), 0.5 away, is the nearest wall.
    NavMeshQueryFilter withoutTwo;
    withoutTwo.SetIncludeFlags(~(1u << 2));
    cache.Rebuild(start, Vector3f(5.5f, 0, 1.5f), 1.6f, query, withoutTwo);
    ASSERT_GT(cache.count, 0);
    EXPECT_FLOAT_EQ(cache.segments[0].distanceSq, 0.25f);
    EXPECT_EQ(cache.segments[0].p.x, 6.0f);
    EXPECT_EQ(cache.segments[0].q.x, 6.0f);

    cache.Rebuild(0, Vector3f(5.5f, 0, 1.5f), 1.6f, query, all);
    EXPECT_EQ(cache.count, 0);
    EXPECT_EQ(cache.centre.x, FLT_MAX);
    NavMeshQuery::Destroy(query);
}

TEST(CrowdSteeringTest, SeparationIsScaledByTheSquaredSpeedRatio)
{
    HandMadeCrowd crowd(2);
    CrowdJobData job = {};
    job.context = crowd.context;
    job.slices[0] = CrowdJobSlice{crowd.agents.data(), nullptr, crowd.active.data(), 1};
    CrowdAgentRecord& agent = crowd.agents[0];
    agent.position = Vector3f(0, 0, 0);
    agent.desiredVelocity = Vector3f(1, 0, 0);  // the heading left by the first steering group
    agent.desiredSpeed = 2.0f;
    agent.neighbourCount = 1;
    agent.neighbours[0] = NeighbourEntry{1, 0.0f};
    // The other, more important, behind at the distance where its push is (1, 0, 0).
    const float reach = 2.5f * 0.5f;
    const float d = reach * std::sqrt(1.0f - 0.5f / 0.7f);
    crowd.agents[1].position = Vector3f(-d, 0, 0);
    crowd.agents[1].settings.avoidanceRank = 60;
    SteerAgentsJob(&job, 0);
    EXPECT_NEAR(agent.desiredVelocity.x, 4.0f / 3.0f, 1e-4f) << "(3, 0, 0) x 4/9";
    EXPECT_EQ(agent.desiredVelocity.z, 0.0f);

    // A less important neighbour pushes nothing.
    agent.desiredVelocity = Vector3f(1, 0, 0);
    crowd.agents[1].settings.avoidanceRank = 10;
    SteerAgentsJob(&job, 0);
    EXPECT_FLOAT_EQ(agent.desiredVelocity.x, 2.0f);
}

TEST(CrowdCollisionTest, CoincidentAgentsPartSidewaysAndRanksDecideWhoIsPushed)
{
    HandMadeCrowd crowd(2);
    for (int i = 0; i < 2; ++i)
    {
        crowd.agents[size_t(i)].position = Vector3f(1, 0, 1);
        crowd.agents[size_t(i)].desiredVelocity = Vector3f(1, 0, 0);
        crowd.agents[size_t(i)].neighbourCount = 1;
        crowd.agents[size_t(i)].neighbours[0] = NeighbourEntry{1 - i, -1.0f};
    }
    ResolveCrowdCollisionPass(crowd.context);
    EXPECT_EQ(crowd.agents[1].position, Vector3f(1, 0, 1.01f)) << "the higher slot";
    EXPECT_EQ(crowd.agents[0].position, Vector3f(1, 0, 0.99f));

    const struct
    {
        uint8_t rank0, rank1;
        float share0, share1;
    } ranks[] = {{49, 49, 0.5f, 0.5f}, {60, 49, 0.0f, 1.0f}, {10, 49, 1.0f, 0.0f}};
    for (const auto& r : ranks)
    {
        crowd.agents[0].position = Vector3f(0, 0, 0);
        crowd.agents[1].position = Vector3f(0.6f, 0, 0);
        crowd.agents[0].settings.avoidanceRank = r.rank0;
        crowd.agents[1].settings.avoidanceRank = r.rank1;
        ResolveCrowdCollisionPass(crowd.context);
        // Overlap 0.4, scaled by 0.7 and the share.
        EXPECT_NEAR(crowd.agents[0].position.x, -0.4f * 0.7f * r.share0, 1e-6f) << int(r.rank0) << " " << int(r.rank1);
        EXPECT_NEAR(crowd.agents[1].position.x, 0.6f + 0.4f * 0.7f * r.share1, 1e-6f);
    }

    // An agent on a link is neither moved nor pushed.
    crowd.agents[0].position = Vector3f(0, 0, 0);
    crowd.agents[1].position = Vector3f(0.6f, 0, 0);
    crowd.agents[0].settings.avoidanceRank = crowd.agents[1].settings.avoidanceRank = 49;
    crowd.agents[0].motionState = kCrowdMotionOnLink;
    ResolveCrowdCollisionPass(crowd.context);
    EXPECT_EQ(crowd.agents[0].position, Vector3f(0, 0, 0));
}

TEST(CrowdCollisionTest, ActualVelocityMeasuresThePushOfTheUpdate)
{
    HandMadeCrowd crowd(3);
    CrowdJobData job = {};
    job.context = crowd.context;
    job.dt = 0.02f;
    job.slices[0] = CrowdJobSlice{crowd.agents.data(), nullptr, crowd.active.data(), 3};
    // Agent 0 stands, agent 1 overlaps a box obstacle that pushes it 0.1 along x (a depth of 1/7),
    // agent 2 walks on a link (it keeps its velocity).
    CrowdObstacleRecord box = {};
    box.position = Vector3f(10.0f, 1.0f, 0.0f);
    box.halfExtents = Vector3f(1.0f, 2.0f, 1.0f);
    box.axisX = Vector3f(1, 0, 0);
    box.axisY = Vector3f(0, 1, 0);
    box.axisZ = Vector3f(0, 0, 1);
    box.shape = kCrowdObstacleBox;
    crowd.AddObstacles({box});
    crowd.agents[0].position = Vector3f(0, 0, 0);
    crowd.agents[1].position = Vector3f(11.5f - 1.0f / 7.0f, 0.0f, 0.0f);
    crowd.agents[1].neighbourCount = 1;
    crowd.agents[1].neighbours[0] = NeighbourEntry{3, -1.0f};
    crowd.agents[2].position = Vector3f(20, 0, 0);
    crowd.agents[2].motionState = kCrowdMotionOnLink;
    IntegrateAgentsJob(&job, 0);
    ResolveCrowdCollisionPass(crowd.context);
    crowd.agents[2].position = Vector3f(20.1f, 0, 0);  // moved by the link step
    FinishVelocitiesJob(&job, 0);
    EXPECT_EQ(crowd.agents[0].actualVelocity, Vector3f(0, 0, 0));
    EXPECT_NEAR(crowd.agents[1].actualVelocity.x, 5.0f, 1e-3f);
    EXPECT_EQ(crowd.agents[1].actualVelocity.z, 0.0f);
    EXPECT_NEAR(crowd.agents[2].actualVelocity.x, 5.0f, 1e-3f);

    // An update of no time (a paused game) measures no velocity.
    job.dt = 0.0f;
    IntegrateAgentsJob(&job, 0);
    FinishVelocitiesJob(&job, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(crowd.agents[size_t(i)].actualVelocity, Vector3f(0, 0, 0)) << i;
}

TEST(CrowdIntegrationTest, AccelerationLimitsAndBraking)
{
    HandMadeCrowd crowd(3);
    CrowdJobData job = {};
    job.context = crowd.context;
    job.dt = 0.1f;
    job.slices[0] = CrowdJobSlice{crowd.agents.data(), nullptr, crowd.active.data(), 3};
    // 0: accelerates towards its plan by at most 8 x 0.1; 1: braking, slower desire applies at
    // once; 2: braking but faster desire, accelerates and copies the result.
    crowd.agents[0].plannedVelocity = Vector3f(3, 0, 0);
    crowd.agents[1].velocity = Vector3f(3, 0, 0);
    crowd.agents[1].desiredVelocity = Vector3f(1, 0, 0);
    crowd.agents[1].plannedVelocity = Vector3f(0, 0, 5);
    crowd.agents[1].flags = kCrowdAgentBraking;
    crowd.agents[2].desiredVelocity = Vector3f(0, 0, 2);
    crowd.agents[2].flags = kCrowdAgentBraking;
    IntegrateAgentsJob(&job, 0);
    EXPECT_FLOAT_EQ(crowd.agents[0].velocity.x, 0.8f);
    EXPECT_EQ(crowd.agents[1].velocity, Vector3f(1, 0, 0));
    EXPECT_EQ(crowd.agents[1].plannedVelocity, Vector3f(1, 0, 0));
    EXPECT_EQ(crowd.agents[1].position, Vector3f(0.3f, 0, 0)) << "moved with the velocity it had";
    EXPECT_FLOAT_EQ(crowd.agents[2].velocity.z, 0.8f);
    EXPECT_EQ(crowd.agents[2].desiredVelocity, crowd.agents[2].velocity);
}
} // namespace
