// NavMeshAgent over the real runtime and crowd: its defaults and stored form, the clamps of its
// settings and what reaches the crowd, creation with and without navigation data, following a
// transform that something else moved, the per-frame write-back with its job split and batched
// notifications, the turning rule, and a walk over the sample ground.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Navigation/Components/NavMeshAgent.h"
#include "Runtime/Navigation/NavMesh/Crowd/CrowdSimulator.h"
#include "Runtime/Navigation/NavigationMessages.h"
#include "Runtime/Navigation/Testing/NavigationRuntimeTest.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Tools/Testing/LogCapture.h"

#include <cmath>
#include <cstring>

namespace
{
using namespace NavigationTesting;

const float kPi = 3.1415927f;

class NavMeshAgentTest : public NavigationRuntimeTest
{
protected:
    // The sample ground: four 8 x 8 tiles around the origin at height -0.5.
    void LoadGround()
    {
        std::vector<std::vector<uint8_t>> tiles;
        for (int32_t y = -1; y <= 0; ++y)
        {
            for (int32_t x = -1; x <= 0; ++x)
                tiles.push_back(TileBlob(GroundTile(x, y, 1, 1, 8.0f, -0.5f)));
        }
        m_Runtime->AddNavMeshData(1, Asset(tiles));
        ASSERT_NE(nullptr, m_Runtime->GetNavMesh());
    }
    NavMeshAgent* AgentAt(const Vector3f& position)
    {
        return AgentOf(*MakeAt("Agent", position));
    }
    const CrowdAgentSettings& CrowdSettingsOf(const NavMeshAgent& agent) { return Crowd().GetAgent(agent.GetAgentHandle()).settings; }
};

TEST_F(NavMeshAgentTest, NewAgentHasTheDefaultSettings)
{
    NavMeshAgent* agent = AgentOf(*MakeAt("Agent", Vector3f(0, 0, 0)));
    ASSERT_NE(nullptr, agent);
    EXPECT_EQ(0.5f, agent->GetRadius());
    EXPECT_EQ(2.0f, agent->GetHeight());
    EXPECT_EQ(0.0f, agent->GetBaseOffset());
    EXPECT_EQ(3.5f, agent->GetSpeed());
    EXPECT_EQ(120.0f, agent->GetAngularSpeed());
    EXPECT_EQ(8.0f, agent->GetAcceleration());
    EXPECT_EQ(0.0f, agent->GetStoppingDistance());
    EXPECT_EQ(50, agent->GetAvoidancePriority());
    EXPECT_EQ(4, agent->GetObstacleAvoidanceType());
    EXPECT_EQ(0xFFFFFFFFu, agent->GetWalkableMask());
    EXPECT_TRUE(agent->GetAutoTraverseOffMeshLink());
    EXPECT_TRUE(agent->GetAutoBraking());
    EXPECT_TRUE(agent->GetAutoRepath());
    EXPECT_TRUE(agent->GetUpdatePosition());
    EXPECT_TRUE(agent->GetUpdateRotation());
    EXPECT_EQ(INFINITY, agent->GetCachedYaw());
    EXPECT_EQ(0, agent->GetRegistrationHandle());
    EXPECT_EQ(-1, agent->GetAgentHandle());
    EXPECT_EQ(100, g_NavMeshAgentClassRecord.size);
}

TEST_F(NavMeshAgentTest, ResetFitsTheAgentToTheTopOfTheRenderersBounds)
{
    NavMeshAgent* agent = AgentOf(*MakeAt("Agent", Vector3f(0, 0, 0)));
    struct Case
    {
        bool found;
        AABB bounds;
        float radius, height, baseOffset;
    };
    const Case cases[] = {
        {true, AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 1, 0.5f)), 0.5f, 2.0f, 1.0f},
        {true, AABB(Vector3f(0, 1, 0), Vector3f(0.5f, 1, 0.5f)), 0.5f, 4.0f, 2.0f},
        {true, AABB(Vector3f(0.25f, 0, -1), Vector3f(0.5f, 0.5f, 3)), 2.0f, 1.0f, 0.5f},
        {false, AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), 0.5f, 2.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        agent->FitToBounds(c.found, c.bounds);
        EXPECT_EQ(c.radius, agent->GetRadius());
        EXPECT_EQ(c.height, agent->GetHeight());
        EXPECT_EQ(c.baseOffset, agent->GetBaseOffset());
    }
    // A game object without a renderer fits the defaults.
    agent->SetRadius(3.0f);
    agent->PostReset();
    EXPECT_EQ(0.5f, agent->GetRadius());
}

TEST_F(NavMeshAgentTest, StoredFormHasTheThirteenFieldsInOrder)
{
    NavMeshAgent* agent = AgentOf(*MakeAt("Agent", Vector3f(0, 0, 0), true));
    TypeTree tree(kMemTypeTree);
    tree.Reset();
    TypeTreeGenerator generator(tree, 0);
    agent->SerializeTypeTree(generator);
    const TypeTreeIterator root(&tree, 0);
    EXPECT_STREQ("NavMeshAgent", root.Type());
    std::vector<std::pair<std::string, std::string>> fields;
    for (TypeTreeIterator child = root.FirstChild(); !child.IsNull(); child = child.NextSibling())
        fields.emplace_back(child.Name(), child.Type());
    EXPECT_NE(0u, root.FindChildByPath("m_AutoRepath").GetNode().m_MetaFlag & kMetaFlagAlignAfter);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"m_GameObject", "PPtr<GameObject>"},
        {"m_Enabled", "UInt8"},
        {"m_Radius", "float"},
        {"m_Speed", "float"},
        {"m_Acceleration", "float"},
        {"avoidancePriority", "int"},
        {"m_AngularSpeed", "float"},
        {"m_StoppingDistance", "float"},
        {"m_AutoTraverseOffMeshLink", "bool"},
        {"m_AutoBraking", "bool"},
        {"m_AutoRepath", "bool"},
        {"m_Height", "float"},
        {"m_BaseOffset", "float"},
        {"m_WalkableMask", "unsigned int"},
        {"m_ObstacleAvoidanceType", "int"},
    };
    EXPECT_EQ(expected, fields);
}

TEST_F(NavMeshAgentTest, SettersClampAndPushWhatTheCrowdUses)
{
    LoadGround();
    NavMeshAgent* agent = AgentAt(Vector3f(-2, -0.5f, -2));
    ASSERT_NE(-1, agent->GetAgentHandle());
    struct Case
    {
        const char* name;
        void (*set)(NavMeshAgent&);
        float (*stored)(const NavMeshAgent&);
        float expected;
    };
    const Case cases[] = {
        {"radius 0", [](NavMeshAgent& a) { a.SetRadius(0.0f); }, [](const NavMeshAgent& a) { return a.GetRadius(); }, 0.00001f},
        {"height NaN", [](NavMeshAgent& a) { a.SetHeight(NAN); }, [](const NavMeshAgent& a) { return a.GetHeight(); }, 0.00001f},
        {"speed -1", [](NavMeshAgent& a) { a.SetSpeed(-1.0f); }, [](const NavMeshAgent& a) { return a.GetSpeed(); }, 0.0f},
        {"speed 1e20", [](NavMeshAgent& a) { a.SetSpeed(1e20f); }, [](const NavMeshAgent& a) { return a.GetSpeed(); }, 1e15f},
        // The cap holds from the first value past it, not only far beyond.
        {"speed just past 1e15", [](NavMeshAgent& a) { a.SetSpeed(std::nextafter(1e15f, INFINITY)); },
         [](const NavMeshAgent& a) { return a.GetSpeed(); }, 1e15f},
        // A NaN speed would spread through the crowd's avoidance.
        {"speed NaN", [](NavMeshAgent& a) { a.SetSpeed(NAN); }, [](const NavMeshAgent& a) { return a.GetSpeed(); }, 0.0f},
        {"acceleration NaN", [](NavMeshAgent& a) { a.SetAcceleration(NAN); },
         [](const NavMeshAgent& a) { return a.GetAcceleration(); }, 0.0f},
        {"stopping -2", [](NavMeshAgent& a) { a.SetStoppingDistance(-2.0f); },
         [](const NavMeshAgent& a) { return a.GetStoppingDistance(); }, 0.0f},
        {"angular -5", [](NavMeshAgent& a) { a.SetAngularSpeed(-5.0f); },
         [](const NavMeshAgent& a) { return a.GetAngularSpeed(); }, 0.0f},
    };
    for (const Case& c : cases)
    {
        c.set(*agent);
        EXPECT_EQ(c.expected, c.stored(*agent)) << c.name;
    }
    EXPECT_EQ(0.0f, CrowdSettingsOf(*agent).speed);
    EXPECT_EQ(0.00001f, CrowdSettingsOf(*agent).radius);

    // Priorities keep to 0-99; the crowd ranks them the other way round.
    const struct
    {
        int32_t priority, stored, rank;
    } priorities[] = {{150, 99, 0}, {100, 99, 0}, {99, 99, 0}, {98, 98, 1}, {0, 0, 99}, {-1, 0, 99}, {-5, 0, 99}};
    for (const auto& p : priorities)
    {
        agent->SetAvoidancePriority(p.priority);
        EXPECT_EQ(p.stored, agent->GetAvoidancePriority()) << p.priority;
        EXPECT_EQ(p.rank, CrowdSettingsOf(*agent).avoidanceRank) << p.priority;
    }

    EXPECT_EQ(kCrowdBehaviourAvoid | kCrowdBehaviourTraverseLinks | kCrowdBehaviourAutoBrake | kCrowdBehaviourAutoRepath,
              CrowdSettingsOf(*agent).behaviourFlags);
    agent->SetObstacleAvoidanceType(0);
    EXPECT_EQ(0, CrowdSettingsOf(*agent).behaviourFlags & kCrowdBehaviourAvoid);
    EXPECT_EQ(0, CrowdSettingsOf(*agent).avoidancePreset);
    // Kept as stored; the crowd samples it with its last preset.
    agent->SetObstacleAvoidanceType(9);
    EXPECT_EQ(9, agent->GetObstacleAvoidanceType());
    EXPECT_EQ(9, CrowdSettingsOf(*agent).avoidancePreset);
    agent->SetAutoBraking(false);
    EXPECT_EQ(0, CrowdSettingsOf(*agent).behaviourFlags & kCrowdBehaviourAutoBrake);
    agent->SetWalkableMask(0x5u);
    EXPECT_EQ(0x5u, CrowdSettingsOf(*agent).areaMask);
}

TEST_F(NavMeshAgentTest, ScaleEntersRadiusAndHeightAndIsRepushedWhenItChanges)
{
    LoadGround();
    GameObject* gameObject = MakeAt("Agent", Vector3f(-2, -0.5f, -2));
    NavMeshAgent* agent = AgentOf(*gameObject);
    ASSERT_NE(-1, agent->GetAgentHandle());
    TransformOf(*gameObject)->SetLocalScale(Vector3f(2, 3, -4));
    EXPECT_FLOAT_EQ(0.5f * 4.0f, CrowdSettingsOf(*agent).radius);
    EXPECT_FLOAT_EQ(2.0f * 3.0f, CrowdSettingsOf(*agent).height);
}

TEST_F(NavMeshAgentTest, AgentWaitsForNavigationDataThenJoinsTheCrowdWithoutAnotherMessage)
{
    LogCapture log;
    NavMeshAgent* agent = AgentAt(Vector3f(-2, -0.5f, -2));
    EXPECT_EQ(1, log.Count(kAgentNoNavMeshMessage));
    EXPECT_EQ(-1, agent->GetAgentHandle());
    log.Clear();
    LoadGround();
    EXPECT_NE(-1, agent->GetAgentHandle());
    EXPECT_TRUE(log.Entries().empty());
    // Unloading takes it out of the crowd; it stays registered.
    m_Runtime->RemoveNavMeshDataForOwner(1);
    EXPECT_EQ(-1, agent->GetAgentHandle());
    EXPECT_EQ(0, agent->GetRegistrationHandle());
}

TEST_F(NavMeshAgentTest, AgentFarFromTheMeshIsRefusedWithItselfAsContext)
{
    LoadGround();
    LogCapture log;
    NavMeshAgent* agent = AgentAt(Vector3f(40, 0, 40));
    EXPECT_EQ(-1, agent->GetAgentHandle());
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(kAgentNotCloseEnoughMessage, entries[0].message);
    EXPECT_EQ(agent->GetInstanceID(), entries[0].instanceID);
}

TEST_F(NavMeshAgentTest, RemovingTheFirstOfThreeAgentsMovesTheLastIntoItsPlace)
{
    GameObject* objects[3];
    for (GameObject*& gameObject : objects)
        gameObject = MakeAt("Agent", Vector3f(0, 0, 0));
    NavMeshAgent* first = AgentOf(*objects[0]);
    NavMeshAgent* third = AgentOf(*objects[2]);
    EXPECT_EQ(2, third->GetRegistrationHandle());
    first->SetEnabled(false);
    EXPECT_EQ(-1, first->GetRegistrationHandle());
    EXPECT_EQ(0, third->GetRegistrationHandle());
    EXPECT_EQ(third, m_Runtime->GetAgent(0));
    EXPECT_EQ(2u, m_Runtime->GetAgentCount());
}

TEST_F(NavMeshAgentTest, MovingTheTransformMovesTheCrowdAgentRotatingOnlyForgetsTheHeading)
{
    LoadGround();
    GameObject* gameObject = MakeAt("Agent", Vector3f(-2, -0.5f, -2));
    NavMeshAgent* agent = AgentOf(*gameObject);
    ASSERT_NE(-1, agent->GetAgentHandle());
    TransformOf(*gameObject)->SetPosition(Vector3f(1, -0.5f, 1));
    EXPECT_NEAR(1.0f, Crowd().GetAgent(agent->GetAgentHandle()).position.x, 1e-4f);
    EXPECT_NEAR(1.0f, Crowd().GetAgent(agent->GetAgentHandle()).position.z, 1e-4f);

    agent->SetUpdatePosition(false);
    TransformOf(*gameObject)->SetPosition(Vector3f(3, -0.5f, 3));
    EXPECT_NEAR(1.0f, Crowd().GetAgent(agent->GetAgentHandle()).position.x, 1e-4f);
}

TEST_F(NavMeshAgentTest, BaseOffsetLiftsTheGameObjectAndLeavesTheCrowdAgent)
{
    LoadGround();
    GameObject* gameObject = MakeAt("Agent", Vector3f(-2, -0.5f, -2));
    NavMeshAgent* agent = AgentOf(*gameObject);
    const Vector3f before = Crowd().GetAgent(agent->GetAgentHandle()).position;
    agent->SetBaseOffset(1.0f);
    EXPECT_NEAR(before.y + 1.0f, TransformOf(*gameObject)->GetPosition().y, 1e-5f);
    EXPECT_EQ(before.y, Crowd().GetAgent(agent->GetAgentHandle()).position.y);
}

// The heading turns toward the horizontal velocity by at most the angular speed, never past it,
// and an exact half turn goes the positive way.
TEST_F(NavMeshAgentTest, HeadingTurnsWithinTheAngularSpeedWithoutOvershoot)
{
    LoadGround();
    GameObject* gameObject = MakeAt("Agent", Vector3f(-2, -0.5f, -2));
    NavMeshAgent* agent = AgentOf(*gameObject);
    ASSERT_NE(-1, agent->GetAgentHandle());
    struct Case
    {
        Vector3f velocity;
        float angularSpeed;
        float dt;
        float expectedYaw;
    };
    const Case cases[] = {
        {Vector3f(1, 0, 0), 3600.0f, 1.0f, kPi / 2},      // capped at the remaining angle
        {Vector3f(1, 0, 0), 90.0f, 0.5f, kPi / 4},        // half a second at a quarter turn per second
        {Vector3f(0, 0, -1), 90.0f, 1.0f, kPi / 2},       // exactly pi: positive
        {Vector3f(-1, 0, 0), 3600.0f, 1.0f, -kPi / 2},    // a quarter turn the negative way, not three
        {Vector3f(-0.01f, 0, -1), 90.0f, 0.5f, -kPi / 4}, // just short of a half turn the negative way
        {Vector3f(0.01f, 0, 0.01f), 3600.0f, 1.0f, 0.0f}, // too slow to turn
    };
    for (const Case& c : cases)
    {
        TransformOf(*gameObject)->SetRotation(Quaternionf(0, 0, 0, 1));
        agent->SetUpdateRotation(false);
        agent->SetUpdateRotation(true);
        agent->SetAngularSpeed(c.angularSpeed);
        Crowd().GetAgent(agent->GetAgentHandle()).velocity = c.velocity;
        agent->RotateTowardsVelocity(*TransformOf(*gameObject), c.dt);
        EXPECT_NEAR(c.expectedYaw, agent->GetCachedYaw(), 1e-5f);
        const Quaternionf rotation = TransformOf(*gameObject)->GetRotation();
        EXPECT_NEAR(sinf(c.expectedYaw / 2), rotation.y, 1e-5f);
        EXPECT_EQ(0.0f, rotation.x);
        EXPECT_EQ(0.0f, rotation.z);
    }
}

TEST_F(NavMeshAgentTest, WriteBackSplitsAgentsIntoJobsOfAboutTen)
{
    LoadGround();
    struct Case
    {
        int agents;
        std::vector<int32_t> slices;
    };
    const Case cases[] = {{9, {9}}, {10, {5, 5}}, {25, {8, 8, 9}}};
    for (const Case& c : cases)
    {
        std::vector<GameObject*> made;
        for (int i = 0; i < c.agents; ++i)
            made.push_back(MakeAt("Agent", Vector3f(-7.0f + float(i % 7) * 2.0f, -0.5f, -7.0f + float(i / 7) * 2.0f)));
        Frame();
        ASSERT_EQ(int32_t(c.slices.size()), m_Runtime->GetLastAgentJobCount()) << c.agents;
        for (size_t i = 0; i < c.slices.size(); ++i)
            EXPECT_EQ(c.slices[i], m_Runtime->GetAgentSlice(int32_t(i)).count) << c.agents;
        for (GameObject* gameObject : made)
            AgentOf(*gameObject)->SetEnabled(false);
    }
}

// Agents of one hierarchy flag its shared change words: the slice that would end between two of
// them takes both, and the write-back still reaches each.
TEST_F(NavMeshAgentTest, AgentsOfOneHierarchyShareASlice)
{
    LoadGround();
    std::vector<GameObject*> made;
    for (int i = 0; i < 10; ++i)
        made.push_back(MakeAt("Agent", Vector3f(-7.0f + float(i) * 1.5f, -0.5f, -3.0f)));
    // Agent 5 becomes a child of agent 4: one hierarchy across the even split's boundary.
    ASSERT_TRUE(TransformOf(*made[5])->SetParent(TransformOf(*made[4]), KeepWorldPose));
    ASSERT_EQ(AgentOf(*made[4])->GetTransformHierarchy(), AgentOf(*made[5])->GetTransformHierarchy());
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(Crowd().SetDestination(AgentOf(*made[i])->GetAgentHandle(), Vector3f(-7.0f + float(i) * 1.5f, -0.5f, 3.0f)));
    Frame();
    Frame();
    ASSERT_EQ(2, m_Runtime->GetLastAgentJobCount());
    EXPECT_EQ(6, m_Runtime->GetAgentSlice(0).count);
    EXPECT_EQ(4, m_Runtime->GetAgentSlice(1).count);
    for (GameObject* gameObject : made)
    {
        const NavMeshAgent* agent = AgentOf(*gameObject);
        EXPECT_NEAR(Crowd().GetAgent(agent->GetAgentHandle()).position.z, TransformOf(*gameObject)->GetPosition().z, 1e-4f);
    }
}

TEST_F(NavMeshAgentTest, PausedFramesWriteNothingBack)
{
    LoadGround();
    GameObject* gameObject = MakeAt("Agent", Vector3f(-2, -0.5f, -2));
    NavMeshAgent* agent = AgentOf(*gameObject);
    ASSERT_TRUE(Crowd().SetDestination(agent->GetAgentHandle(), Vector3f(2, -0.5f, -2)));
    SetFrameStep(0);
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(0, m_Runtime->GetLastAgentJobCount());
    EXPECT_EQ(-2.0f, TransformOf(*gameObject)->GetPosition().x);
    EXPECT_EQ(INFINITY, agent->GetCachedYaw());
}

// The agent's own handler is off while the write-back is announced: otherwise it would push the
// written position back into the crowd agent, which has moved on since.
TEST_F(NavMeshAgentTest, WriteBackIsAnnouncedWithoutReachingTheAgentsOwnHandler)
{
    LoadGround();
    GameObject* gameObject = MakeAt("Agent", Vector3f(-2, -0.5f, -2));
    NavMeshAgent* agent = AgentOf(*gameObject);
    agent->SetBaseOffset(0.5f);
    ASSERT_TRUE(Crowd().SetDestination(agent->GetAgentHandle(), Vector3f(2, -0.5f, -2)));
    Frame();
    Frame();
    const Vector3f agentPosition = Crowd().GetAgent(agent->GetAgentHandle()).position;
    // A handler run with the written transform would set exactly this base point again; move the
    // crowd agent away first so that such a run shows.
    Crowd().GetAgent(agent->GetAgentHandle()).position = Vector3f(agentPosition.x, agentPosition.y, agentPosition.z + 0.25f);
    const uint32_t typeIndex = g_NavMeshAgentClassRecord.runtimeTypeIndex;
    EXPECT_TRUE(GetMessageTable().IsMessageHandled(typeIndex, kOnTransformChanged.messageIndex));
    Frame();
    EXPECT_TRUE(GetMessageTable().IsMessageHandled(typeIndex, kOnTransformChanged.messageIndex));
    const Vector3f written = TransformOf(*gameObject)->GetPosition();
    const Vector3f crowdNow = Crowd().GetAgent(agent->GetAgentHandle()).position;
    EXPECT_NEAR(crowdNow.x, written.x, 1e-5f);
    EXPECT_NEAR(crowdNow.z, written.z, 1e-5f);
    EXPECT_NEAR(crowdNow.y + 0.5f, written.y, 1e-5f);
    // The handler forgets the heading on a rotation change; the write-back's own turn keeps it.
    EXPECT_TRUE(std::isfinite(agent->GetCachedYaw()));
    // A rotation by something else still reaches it.
    TransformOf(*gameObject)->SetRotation(Quaternionf(0, 0, 0, 1));
    EXPECT_EQ(INFINITY, agent->GetCachedYaw());
}

// The sample ground's agent: a half-size cube standing on its base point one local unit below the
// pivot, sent two units along +x, walks there and turns toward +x.
TEST_F(NavMeshAgentTest, AgentOnTheSampleGroundWalksToItsDestinationAndFacesIt)
{
    LoadGround();
    GameObject* gameObject = MakeAt("Agent", Vector3f(-2, 0, -2), false);
    TransformOf(*gameObject)->SetLocalScale(Vector3f(0.5f, 0.5f, 0.5f));
    NavMeshAgent* agent = static_cast<NavMeshAgent*>(AddComponentByName(*gameObject, "NavMeshAgent", nullptr));
    ASSERT_NE(nullptr, agent);
    agent->SetBaseOffset(1.0f);
    ASSERT_NE(-1, agent->GetAgentHandle());
    ASSERT_TRUE(Crowd().SetDestination(agent->GetAgentHandle(), Vector3f(0, -0.5f, -2)));
    for (int frame = 0; frame < 60; ++frame)
        Frame();
    const Vector3f position = TransformOf(*gameObject)->GetPosition();
    EXPECT_NEAR(0.0f, position.x, 0.05f);
    EXPECT_NEAR(0.0f, position.y, 0.05f);
    EXPECT_NEAR(-2.0f, position.z, 0.05f);
    // The turn slows with the remaining angle and stops with the agent: a walk of two units
    // arrives about 0.13 short of facing +x, never past it.
    EXPECT_GT(agent->GetCachedYaw(), kPi / 2 - 0.15f);
    EXPECT_LE(agent->GetCachedYaw(), kPi / 2);
    EXPECT_NEAR(sinf(agent->GetCachedYaw() / 2), TransformOf(*gameObject)->GetRotation().y, 1e-5f);
}
} // namespace
