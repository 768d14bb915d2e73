// The agent's operations over the real runtime and crowd: what each answers without a crowd agent,
// destinations and explicit paths (one through an area the agent may not enter), moving and
// warping, rays and the walk along the path's corners, per-agent area costs, and an agent that
// waits on a link component's connection until a script completes it.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Navigation/Components/NavMeshAgent.h"
#include "Runtime/Navigation/Components/OffMeshLink.h"
#include "Runtime/Navigation/NavMesh/Crowd/CrowdSimulator.h"
#include "Runtime/Navigation/NavMesh/NavMesh.h"
#include "Runtime/Navigation/NavMesh/NavMeshPathData.h"
#include "Runtime/Navigation/NavigationMessages.h"
#include "Runtime/Navigation/Testing/NavigationRuntimeTest.h"
#include "Tools/Testing/LogCapture.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace
{
using namespace NavigationTesting;

const uint8_t kWaterArea = 3;

std::string NotOnNavMesh(const char* operation)
{
    return std::string("\"") + operation + "\" can only be called on an active agent that has been placed on a NavMesh.";
}

class NavMeshAgentOperationsTest : public NavigationRuntimeTest
{
protected:
    // One 8 x 8 tile of unit quads at height 0 whose column x 4..5 is water.
    void LoadStrip()
    {
        NavMeshQuadGridOptions options = GroundTile(0, 0, 8, 8, 1.0f);
        options.areas.assign(64, 0);
        for (int z = 0; z < 8; ++z)
            options.areas[4 + z * 8] = kWaterArea;
        m_Runtime->AddNavMeshData(1, Asset({TileBlob(options)}));
        ASSERT_NE(nullptr, m_Runtime->GetNavMesh());
    }
    NavMeshAgent* AgentAt(const Vector3f& position) { return AgentOf(*MakeAt("Agent", position)); }
    const CrowdAgentRecord& Record(const NavMeshAgent& agent) { return Crowd().GetAgent(agent.GetAgentHandle()); }
    // The path every area allows, from source to target.
    void PathOverEveryArea(NavMeshPathData& path, const Vector3f& source, const Vector3f& target)
    {
        ASSERT_NE(0, m_Runtime->CalculatePolygonPath(path, source, target, NavMeshQueryFilter()));
        ASSERT_EQ(NavMeshPathData::kPathComplete, path.m_Status);
    }
    // Frames until the condition holds, at most limit of them; whether it held.
    bool FramesUntil(const std::function<bool()>& condition, int limit = 600)
    {
        for (int frame = 0; frame < limit && !condition(); ++frame)
            Frame();
        return condition();
    }
};

TEST_F(NavMeshAgentOperationsTest, WithoutACrowdAgentGuardedOperationsLogTheirNameAndAllAnswerNeutralValues)
{
    NavMeshAgent* agent = AgentAt(Vector3f(1, 2, 3));
    ASSERT_EQ(-1, agent->GetAgentHandle());
    LogCapture log;
    struct Guarded
    {
        const char* name;
        std::function<void()> call;
    };
    NavMeshPathData path;
    NavMeshHit hit;
    const Guarded guarded[] = {
        {"SetDestination", [&] { EXPECT_FALSE(agent->SetDestination(Vector3f(0, 0, 0))); }},
        {"GetRemainingDistance", [&] { EXPECT_EQ(INFINITY, agent->GetRemainingDistance()); }},
        {"CalculatePolygonPath", [&] { EXPECT_FALSE(agent->CalculatePolygonPath(Vector3f(0, 0, 0), path)); }},
        {"SetPath", [&] { EXPECT_FALSE(agent->SetPath(path)); }},
        {"ResetPath", [&] { agent->ResetPath(); }},
        {"DistanceToEdge", [&] { EXPECT_FALSE(agent->DistanceToEdge(hit)); }},
        {"Raycast", [&] { EXPECT_FALSE(agent->Raycast(Vector3f(0, 0, 0), hit)); }},
        {"SamplePathPosition", [&] { EXPECT_FALSE(agent->SamplePathPosition(-1, 1.0f, hit)); }},
        {"Move", [&] { agent->Move(Vector3f(1, 0, 0)); }},
        {"Stop", [&] { agent->Stop(); }},
        {"Resume", [&] { agent->Resume(); }},
        {"CompleteOffMeshLink", [&] { agent->CompleteOffMeshLink(); }},
        // A bad index on an agent without crowd agent says only that.
        {"SetAreaCost", [&] { agent->SetAreaCost(32, 2.0f); }},
        {"GetAreaCost", [&] { EXPECT_EQ(0.0f, agent->GetAreaCost(-1)); }},
    };
    for (const Guarded& g : guarded)
    {
        log.Clear();
        g.call();
        const std::vector<CapturedLogEntry> entries = log.Entries();
        ASSERT_EQ(1u, entries.size()) << g.name;
        EXPECT_EQ(NotOnNavMesh(g.name), entries[0].message);
        EXPECT_EQ(uint32_t(kLogModeError), entries[0].mode & kLogModeError) << g.name;
        EXPECT_EQ(0, entries[0].instanceID) << g.name;
    }

    log.Clear();
    const Vector3f where(1, 2, 3);
    EXPECT_EQ(Vector3f(INFINITY, INFINITY, INFINITY), agent->GetDestination());
    EXPECT_EQ(where, agent->GetPathEndPosition());
    EXPECT_EQ(2, agent->GetPathStatus());
    EXPECT_FALSE(agent->HasPath());
    EXPECT_FALSE(agent->IsPathPending());
    EXPECT_FALSE(agent->IsPathStale());
    EXPECT_FALSE(agent->IsOnNavMesh());
    EXPECT_FALSE(agent->IsOnOffMeshLink());
    EXPECT_EQ(Vector3f(0, 0, 0), agent->GetVelocity());
    EXPECT_EQ(Vector3f(0, 0, 0), agent->GetDesiredVelocity());
    EXPECT_EQ(where, agent->GetNextPosition());
    EXPECT_EQ(where, agent->GetSteeringTarget());
    agent->SetVelocity(Vector3f(1, 0, 0));
    agent->SetNextPosition(Vector3f(5, 5, 5));
    agent->ActivateCurrentOffMeshLink(false);
    EXPECT_EQ(where, TransformOf(*agent->GetGameObject())->GetPosition());
    OffMeshLinkData data;
    memset(&data, 0x5A, sizeof(data));
    EXPECT_FALSE(agent->GetCurrentOffMeshLinkData(data));
    EXPECT_EQ(0, data.m_Valid);
    EXPECT_EQ(0, data.m_InstanceID);
    EXPECT_EQ(0.0f, data.m_EndPos.z);
    memset(&data, 0x5A, sizeof(data));
    EXPECT_FALSE(agent->GetNextOffMeshLinkData(data));
    EXPECT_EQ(0, data.m_Activated);
    path.m_Polygons.push_back(7);
    path.m_Status = NavMeshPathData::kPathComplete;
    agent->CopyPathTo(path);
    EXPECT_EQ(0u, path.m_Polygons.size());
    EXPECT_EQ(NavMeshPathData::kPathInvalid, path.m_Status);
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(NavMeshAgentOperationsTest, DestinationsAreQueuedAndFarOnesRefusedStopAndResumeKeepThePath)
{
    LoadStrip();
    NavMeshAgent* agent = AgentAt(Vector3f(1.5f, 0, 1.5f));
    ASSERT_TRUE(agent->IsOnNavMesh());
    LogCapture log;
    EXPECT_FALSE(agent->SetDestination(Vector3f(40, 0, 40)));
    ASSERT_TRUE(agent->SetDestination(Vector3f(2.5f, 0, 6.5f)));
    EXPECT_TRUE(agent->IsPathPending());
    EXPECT_EQ(Vector3f(2.5f, 0, 6.5f), agent->GetDestination());
    Frame();
    EXPECT_FALSE(agent->IsPathPending());
    EXPECT_TRUE(agent->HasPath());
    EXPECT_EQ(0, agent->GetPathStatus());
    EXPECT_EQ(Vector3f(2.5f, 0, 6.5f), agent->GetPathEndPosition());
    EXPECT_EQ(agent->GetPathEndPosition(), agent->GetDestination());
    const float remaining = agent->GetRemainingDistance();
    EXPECT_GT(remaining, 4.0f);
    EXPECT_LT(remaining, 5.1f);

    agent->Stop();
    EXPECT_NE(0, Record(*agent).flags & kCrowdAgentStopped);
    agent->Resume();
    EXPECT_EQ(0, Record(*agent).flags & kCrowdAgentStopped);
    EXPECT_TRUE(agent->HasPath());
    EXPECT_EQ(Vector3f(2.5f, 0, 6.5f), agent->GetDestination());

    agent->ResetPath();
    EXPECT_FALSE(agent->HasPath());
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(NavMeshAgentOperationsTest, ExplicitPathsAreTakenRefusedThroughExcludedAreasAndCopiedBack)
{
    LoadStrip();
    NavMeshAgent* agent = AgentAt(Vector3f(1.5f, 0, 1.5f));
    ASSERT_TRUE(agent->IsOnNavMesh());
    const NavMeshPolyRef standing = Record(*agent).corridor.GetFirstPolygon();
    NavMeshPathData path;
    PathOverEveryArea(path, Vector3f(1.5f, 0, 1.5f), Vector3f(6.5f, 0, 1.5f));

    EXPECT_TRUE(agent->SetPath(path));
    EXPECT_TRUE(agent->HasPath());
    NavMeshPathData copy;
    agent->CopyPathTo(copy);
    EXPECT_EQ(NavMeshPathData::kPathComplete, copy.m_Status);
    ASSERT_EQ(path.m_Polygons.size(), copy.m_Polygons.size());
    EXPECT_EQ(0, memcmp(path.m_Polygons.data(), copy.m_Polygons.data(), path.m_Polygons.size() * sizeof(NavMeshPolyRef)));
    EXPECT_EQ(Vector3f(6.5f, 0, 1.5f), copy.m_End);
    EXPECT_EQ(32u, copy.m_Polygons.capacity());

    // The same path for an agent that may not enter water: refused, standing where it stood.
    agent->SetWalkableMask(~(1u << kWaterArea));
    EXPECT_FALSE(agent->SetPath(path));
    EXPECT_FALSE(agent->HasPath());
    EXPECT_EQ(standing, Record(*agent).corridor.GetFirstPolygon());
    agent->CopyPathTo(copy);
    EXPECT_EQ(NavMeshPathData::kPathInvalid, copy.m_Status);
    ASSERT_EQ(1u, copy.m_Polygons.size());
    EXPECT_EQ(standing, copy.m_Polygons[0]);

    // Empty and invalid paths reset the path the agent had.
    agent->SetWalkableMask(0xFFFFFFFFu);
    NavMeshPathData invalid = path;
    invalid.m_Status = NavMeshPathData::kPathInvalid;
    NavMeshPathData empty;
    empty.m_Status = NavMeshPathData::kPathComplete;
    for (const NavMeshPathData* refused : {&invalid, &empty})
    {
        ASSERT_TRUE(agent->SetPath(path));
        EXPECT_FALSE(agent->SetPath(*refused));
        EXPECT_FALSE(agent->HasPath());
    }
}

TEST_F(NavMeshAgentOperationsTest, PolygonPathsStartWhereTheAgentStandsAndNonFiniteTargetsAreRefusedSilently)
{
    LoadStrip();
    NavMeshAgent* agent = AgentAt(Vector3f(1.5f, 0, 1.5f));
    agent->SetWalkableMask(~(1u << kWaterArea));
    NavMeshPathData path;
    ASSERT_TRUE(agent->CalculatePolygonPath(Vector3f(2.5f, 0, 6.5f), path));
    EXPECT_EQ(NavMeshPathData::kPathComplete, path.m_Status);
    EXPECT_EQ(Record(*agent).corridor.GetFirstPolygon(), path.m_Polygons[0]);
    // Beyond the water the agent's filter gives only a partial path.
    ASSERT_TRUE(agent->CalculatePolygonPath(Vector3f(6.5f, 0, 1.5f), path));
    EXPECT_EQ(NavMeshPathData::kPathPartial, path.m_Status);

    LogCapture log;
    const size_t before = path.m_Polygons.size();
    EXPECT_FALSE(agent->CalculatePolygonPath(Vector3f(0, INFINITY, 0), path));
    EXPECT_FALSE(agent->CalculatePolygonPath(Vector3f(NAN, 0, 0), path));
    EXPECT_EQ(before, path.m_Polygons.size());
    EXPECT_EQ(NavMeshPathData::kPathPartial, path.m_Status);
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(NavMeshAgentOperationsTest, SamplingThePathWalksTheCornersWithShortenedRays)
{
    LoadStrip();
    NavMeshAgent* agent = AgentAt(Vector3f(1.5f, 0, 1.5f));
    NavMeshPathData path;
    PathOverEveryArea(path, Vector3f(1.5f, 0, 1.5f), Vector3f(6.5f, 0, 1.5f));
    NavMeshHit hit;

    // No corners yet: where it stands, false.
    EXPECT_FALSE(agent->SamplePathPosition(-1, 10.0f, hit));
    EXPECT_EQ(Vector3f(1.5f, 0, 1.5f), hit.position);
    EXPECT_EQ(0, hit.hit);

    ASSERT_TRUE(agent->SetPath(path));
    ASSERT_EQ(1, Record(*agent).cornerCount);
    struct Case
    {
        int32_t areaMask;
        float maxDistance;
        bool result;
        float distance;
        Vector3f position;
        int32_t mask;
        int32_t hit;
    };
    const int32_t everything = -1;
    const int32_t dry = ~(1 << kWaterArea);
    const Case cases[] = {
        // A zero or NaN distance stands still.
        {everything, 0.0f, false, 0.0f, Vector3f(1.5f, 0, 1.5f), 1, 0},
        {everything, NAN, false, 0.0f, Vector3f(1.5f, 0, 1.5f), 1, 0},
        // Shorter than the segment: one ray to the shortened end, which reports the distance asked.
        {everything, 1.5f, false, 1.5f, Vector3f(3.0f, 0, 1.5f), 1, 0},
        // Along the whole path: the last ray's answer.
        {everything, 10.0f, false, 5.0f, Vector3f(6.5f, 0, 1.5f), 1, 0},
        // Water is not in the mask: the ray stops at its edge.
        {dry, 10.0f, true, 2.5f, Vector3f(4.0f, 0, 1.5f), 1, 1},
        // Not even the polygon under the agent is in the mask: right here.
        {~1, 10.0f, true, 0.0f, Vector3f(1.5f, 0, 1.5f), 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mask " << c.areaMask << " distance " << c.maxDistance);
        EXPECT_EQ(c.result, agent->SamplePathPosition(c.areaMask, c.maxDistance, hit));
        EXPECT_NEAR(c.distance, hit.distance, 1e-4f);
        EXPECT_NEAR(c.position.x, hit.position.x, 1e-4f);
        EXPECT_NEAR(c.position.z, hit.position.z, 1e-4f);
        EXPECT_EQ(c.mask, hit.mask);
        EXPECT_EQ(c.hit, hit.hit);
    }
}

TEST_F(NavMeshAgentOperationsTest, RaysAndEdgeDistanceStartAtTheAgentAndUseItsFilter)
{
    LoadStrip();
    NavMeshAgent* agent = AgentAt(Vector3f(1.5f, 0, 1.5f));
    NavMeshHit hit;
    EXPECT_FALSE(agent->Raycast(Vector3f(6.5f, 0, 1.5f), hit));
    agent->SetWalkableMask(~(1u << kWaterArea));
    ASSERT_TRUE(agent->Raycast(Vector3f(6.5f, 0, 1.5f), hit));
    EXPECT_NEAR(4.0f, hit.position.x, 1e-4f);
    EXPECT_NEAR(2.5f, hit.distance, 1e-4f);
    ASSERT_TRUE(agent->DistanceToEdge(hit));
    EXPECT_NEAR(1.5f, hit.distance, 1e-4f);
}

TEST_F(NavMeshAgentOperationsTest, MovingAndNextPositionsSlideTheAgentAndCarryTheBaseOffset)
{
    LoadStrip();
    GameObject* walker = MakeAt("Agent", Vector3f(1.5f, 1.0f, 1.5f));
    NavMeshAgent* agent = AgentOf(*walker);
    agent->SetBaseOffset(1.0f);
    Transform* transform = TransformOf(*walker);
    EXPECT_EQ(Vector3f(1.5f, 1.0f, 1.5f), agent->GetNextPosition());

    agent->Move(Vector3f(1, 0, 0));
    EXPECT_EQ(Vector3f(2.5f, 0, 1.5f), Record(*agent).position);
    EXPECT_EQ(Vector3f(2.5f, 1.0f, 1.5f), transform->GetPosition());
    EXPECT_EQ(Vector3f(2.5f, 0, 1.5f), agent->GetAgentPosition());

    agent->SetNextPosition(Vector3f(2.5f, 1.0f, 3.5f));
    EXPECT_EQ(Vector3f(2.5f, 0, 3.5f), Record(*agent).position);
    EXPECT_EQ(Vector3f(2.5f, 1.0f, 3.5f), transform->GetPosition());
    EXPECT_EQ(-1.0f, Record(*agent).remainingDistance);

    // Past the mesh's border the agent slides along it; without position updates the transform stays.
    agent->SetUpdatePosition(false);
    agent->SetNextPosition(Vector3f(2.5f, 1.0f, 12.0f));
    EXPECT_NEAR(8.0f, Record(*agent).position.z, 1e-4f);
    EXPECT_EQ(Vector3f(2.5f, 1.0f, 3.5f), transform->GetPosition());
    EXPECT_NEAR(8.0f, agent->GetNextPosition().z, 1e-4f);

    agent->SetVelocity(Vector3f(0.5f, 0, 0));
    EXPECT_EQ(Vector3f(0.5f, 0, 0), Record(*agent).velocity);
}

TEST_F(NavMeshAgentOperationsTest, WarpLeavesTheCrowdMovesAndJoinsAgainWithTheProjectsCosts)
{
    LoadStrip();
    GameObject* walker = MakeAt("Agent", Vector3f(1.5f, 0, 1.5f));
    NavMeshAgent* agent = AgentOf(*walker);
    agent->SetAreaCost(0, 4.0f);
    EXPECT_EQ(4.0f, agent->GetAreaCost(0));
    ASSERT_TRUE(agent->SetDestination(Vector3f(6.5f, 0, 6.5f)));

    LogCapture log;
    EXPECT_FALSE(agent->Warp(Vector3f(30, 0, 30)));
    EXPECT_EQ(1, log.Count(kAgentNotCloseEnoughMessage));
    EXPECT_EQ(Vector3f(30, 0, 30), TransformOf(*walker)->GetPosition());
    EXPECT_FALSE(agent->IsOnNavMesh());
    EXPECT_EQ(0, agent->GetRegistrationHandle());

    EXPECT_TRUE(agent->Warp(Vector3f(5.5f, 0, 5.5f)));
    EXPECT_EQ(Vector3f(5.5f, 0, 5.5f), Record(*agent).position);
    EXPECT_FALSE(agent->HasPath());
    EXPECT_EQ(0, Record(*agent).motionState);
    EXPECT_EQ(1.0f, agent->GetAreaCost(0));
}

TEST_F(NavMeshAgentOperationsTest, AreaCostsAreTheAgentsOwnAndIndicesPastThirtyOneAreRefused)
{
    LoadStrip();
    NavMeshAgent* agent = AgentAt(Vector3f(1.5f, 0, 1.5f));
    NavMeshAgent* other = AgentAt(Vector3f(5.5f, 0, 5.5f));
    LogCapture log;
    for (int32_t area : {32, -1, 1000})
    {
        log.Clear();
        agent->SetAreaCost(area, 3.0f);
        EXPECT_EQ(1, log.Count("Area index out of bounds")) << area;
        EXPECT_EQ(0.0f, agent->GetAreaCost(area));
        EXPECT_EQ(2, log.Count("Area index out of bounds")) << area;
    }
    for (int32_t area = 0; area < 32; ++area)
        EXPECT_EQ(1.0f, agent->GetAreaCost(area)) << area;
    log.Clear();
    agent->SetAreaCost(31, 7.0f);
    EXPECT_EQ(7.0f, agent->GetAreaCost(31));
    EXPECT_EQ(1.0f, other->GetAreaCost(31));
    EXPECT_TRUE(log.Entries().empty());
}

// Two 3 x 3 islands with a gap between x 3 and x 8, joined by a link component.
class NavMeshAgentLinkTest : public NavMeshAgentOperationsTest
{
protected:
    void SetUpIslandsAndLink()
    {
        m_Runtime->AddNavMeshData(1, Asset({TileBlob(GroundTile(0, 0, 1, 1, 3.0f)), TileBlob(GroundTile(1, 0, 1, 1, 3.0f))}));
        ASSERT_NE(nullptr, m_Runtime->GetNavMesh());
        GameObject* owner = MakeAt("Link", Vector3f(0, 0, 0), false);
        Transform* start = TransformOf(*MakeAt("Start", Vector3f(2.5f, 0, 1.5f), false));
        Transform* end = TransformOf(*MakeAt("End", Vector3f(8.5f, 0, 1.5f), false));
        m_Link = static_cast<OffMeshLink*>(AddComponentByName(*owner, "OffMeshLink", nullptr));
        ASSERT_NE(nullptr, m_Link);
        m_Link->SetStartInstanceID(start->GetInstanceID());
        m_Link->SetEndInstanceID(end->GetInstanceID());
        m_Link->UpdatePositions();
        ASSERT_NE(0u, m_Link->GetConnectionRef());
        m_Walker = MakeAt("Agent", Vector3f(1, 0, 1.5f));
        m_Agent = AgentOf(*m_Walker);
        ASSERT_TRUE(m_Agent->IsOnNavMesh());
    }
    uint32_t ConnectionFlags() { return m_Runtime->GetNavMesh()->GetOffMeshConnection(m_Link->GetConnectionRef())->flags; }

    OffMeshLink* m_Link = nullptr;
    GameObject* m_Walker = nullptr;
    NavMeshAgent* m_Agent = nullptr;
};

TEST_F(NavMeshAgentLinkTest, AgentWithoutAutomaticTraversalWaitsOnTheLinkUntilCompleted)
{
    SetUpIslandsAndLink();
    m_Agent->SetAutoTraverseOffMeshLink(false);
    ASSERT_TRUE(m_Agent->SetDestination(Vector3f(10, 0, 1.5f)));
    Frame();
    OffMeshLinkData next;
    ASSERT_TRUE(m_Agent->GetNextOffMeshLinkData(next));
    EXPECT_EQ(1, next.m_Valid);
    EXPECT_EQ(1, next.m_Activated);
    EXPECT_EQ(m_Link->GetInstanceID(), next.m_InstanceID);
    EXPECT_NEAR(2.5f, next.m_StartPos.x, 0.3f);
    EXPECT_NEAR(8.5f, next.m_EndPos.x, 0.3f);

    ASSERT_TRUE(FramesUntil([&] { return m_Agent->IsOnOffMeshLink(); }));
    // Waiting: it stays on the link frame after frame.
    for (int frame = 0; frame < 30; ++frame)
        Frame();
    EXPECT_TRUE(m_Agent->IsOnOffMeshLink());
    EXPECT_EQ(m_Link->GetConnectionRef(), m_Agent->GetCurrentOffMeshLinkRef());
    OffMeshLinkData current;
    ASSERT_TRUE(m_Agent->GetCurrentOffMeshLinkData(current));
    EXPECT_EQ(1, current.m_Valid);
    EXPECT_EQ(1, current.m_Activated);
    EXPECT_EQ(m_Link->GetInstanceID(), current.m_InstanceID);
    EXPECT_EQ(Crowd().GetLinkRecord(m_Agent->GetAgentHandle()).linkEnd, current.m_EndPos);
    EXPECT_EQ(current.m_EndPos, m_Agent->GetSteeringTarget());
    EXPECT_EQ(ConnectionFlags(), m_Agent->GetCurrentPolygonAreaMask());
    // On the link the path has no corners to sample: the answer is where it stands.
    NavMeshHit hit;
    EXPECT_FALSE(m_Agent->SamplePathPosition(-1, 1.0f, hit));
    EXPECT_EQ(Record(*m_Agent).position, hit.position);
    EXPECT_EQ(0.0f, hit.distance);

    m_Agent->CompleteOffMeshLink();
    EXPECT_FALSE(m_Agent->IsOnOffMeshLink());
    EXPECT_EQ(0u, m_Agent->GetCurrentOffMeshLinkRef());
    EXPECT_EQ(current.m_EndPos, Record(*m_Agent).position);
    EXPECT_FALSE(m_Agent->GetCurrentOffMeshLinkData(current));
    EXPECT_EQ(0, current.m_Valid);
    // Landed, the far side's corners are sampled again.
    Frame();
    EXPECT_FALSE(m_Agent->SamplePathPosition(-1, 1.0f, hit));
    EXPECT_NEAR(1.0f, hit.distance, 1e-4f);
    ASSERT_TRUE(FramesUntil([&] { return TransformOf(*m_Walker)->GetPosition().x > 9.5f; }));
}

TEST_F(NavMeshAgentLinkTest, DeactivatingTheCurrentLinkIsRememberedAndUndoneThroughItsComponent)
{
    SetUpIslandsAndLink();
    m_Agent->SetAutoTraverseOffMeshLink(false);
    ASSERT_TRUE(m_Agent->SetDestination(Vector3f(10, 0, 1.5f)));
    ASSERT_TRUE(FramesUntil([&] { return m_Agent->IsOnOffMeshLink(); }));
    const uint32_t enabled = ConnectionFlags();
    ASSERT_NE(0u, enabled);

    // Activating with nothing remembered changes nothing.
    m_Agent->ActivateCurrentOffMeshLink(true);
    EXPECT_EQ(enabled, ConnectionFlags());
    EXPECT_TRUE(m_Link->GetActivated());

    m_Agent->ActivateCurrentOffMeshLink(false);
    EXPECT_FALSE(m_Link->GetActivated());
    EXPECT_EQ(0u, ConnectionFlags());
    OffMeshLinkData current;
    ASSERT_TRUE(m_Agent->GetCurrentOffMeshLinkData(current));
    EXPECT_EQ(0, current.m_Activated);

    m_Agent->ActivateCurrentOffMeshLink(true);
    EXPECT_TRUE(m_Link->GetActivated());
    EXPECT_EQ(enabled, ConnectionFlags());
}

TEST_F(NavMeshAgentLinkTest, AConnectionWithoutOwnerIsSwitchedDirectly)
{
    m_Runtime->AddNavMeshData(1, Asset({TileBlob(GroundTile(0, 0, 1, 1, 3.0f)), TileBlob(GroundTile(1, 0, 1, 1, 3.0f))}));
    const NavMeshPolyRef ref = m_Runtime->AddOffMeshConnection(Vector3f(2.5f, 0, 1.5f), Vector3f(8.5f, 0, 1.5f), 0,
                                                               kNavMeshOffMeshConnectionBidirectional, 2);
    ASSERT_NE(0u, ref);
    NavMeshAgent* agent = AgentAt(Vector3f(1, 0, 1.5f));
    agent->SetAutoTraverseOffMeshLink(false);
    ASSERT_TRUE(agent->SetDestination(Vector3f(10, 0, 1.5f)));
    ASSERT_TRUE(FramesUntil([&] { return agent->IsOnOffMeshLink(); }));
    OffMeshLinkData current;
    ASSERT_TRUE(agent->GetCurrentOffMeshLinkData(current));
    EXPECT_EQ(0, current.m_InstanceID);
    const NavMeshOffMeshConnection* connection = m_Runtime->GetNavMesh()->GetOffMeshConnection(ref);
    agent->ActivateCurrentOffMeshLink(false);
    EXPECT_EQ(0u, connection->flags);
    agent->ActivateCurrentOffMeshLink(true);
    EXPECT_EQ(1u << 2, connection->flags);
}
} // namespace
