// OffMeshLink over the real runtime: the connection it keeps between its two transforms, the
// settings that change it in place or rebuild it, the automatic rebuild when a followed transform
// leaves the radius, losing the connection with the navigation data, the registration list, and an
// agent that keeps crossing a link whose end moved under it.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Navigation/Components/OffMeshLink.h"
#include "Runtime/Navigation/NavMesh/Crowd/CrowdSimulator.h"
#include "Runtime/Navigation/NavMesh/NavMesh.h"
#include "Runtime/Navigation/Testing/NavigationRuntimeTest.h"

#include <cmath>

namespace
{
using namespace NavigationTesting;

// Two 3 x 3 islands at height 0 with a gap of five units between x 3 and x 8.
const Vector3f kNearEnd(2.5f, 0.0f, 1.5f);
const Vector3f kFarEnd(8.5f, 0.0f, 1.5f);

class OffMeshLinkTest : public NavigationRuntimeTest
{
protected:
    void LoadIslands()
    {
        m_Runtime->AddNavMeshData(1, Asset({TileBlob(GroundTile(0, 0, 1, 1, 3.0f)), TileBlob(GroundTile(1, 0, 1, 1, 3.0f))}));
        ASSERT_NE(nullptr, m_Runtime->GetNavMesh());
    }
    // A link game object with its two end transforms; the link is built at once.
    OffMeshLink* MakeLink(const Vector3f& start = kNearEnd, const Vector3f& end = kFarEnd)
    {
        GameObject* owner = MakeAt("Link", Vector3f(0, 0, 0), false);
        m_Start = TransformOf(*MakeAt("Start", start, false));
        m_End = TransformOf(*MakeAt("End", end, false));
        OffMeshLink* link = static_cast<OffMeshLink*>(AddComponentByName(*owner, "OffMeshLink", nullptr));
        EXPECT_NE(nullptr, link);
        link->SetStartInstanceID(m_Start->GetInstanceID());
        link->SetEndInstanceID(m_End->GetInstanceID());
        link->UpdatePositions();
        return link;
    }
    const NavMeshOffMeshConnection* ConnectionOf(const OffMeshLink& link)
    {
        return m_Runtime->GetNavMesh()->GetOffMeshConnection(link.GetConnectionRef());
    }

    Transform* m_Start = nullptr;
    Transform* m_End = nullptr;
};

TEST_F(OffMeshLinkTest, LinkJoinsItsTransformsUnderItsOwnInstanceID)
{
    LoadIslands();
    OffMeshLink* link = MakeLink();
    ASSERT_NE(0u, link->GetConnectionRef());
    uint32_t owner = 0;
    ASSERT_TRUE(NavMeshStatusSucceeded(m_Runtime->GetNavMesh()->GetOffMeshConnectionUserId(link->GetConnectionRef(), &owner)));
    EXPECT_EQ(static_cast<uint32_t>(link->GetInstanceID()), owner);
    EXPECT_EQ(kNearEnd, link->GetLastStartPosition());
    EXPECT_EQ(kFarEnd, link->GetLastEndPosition());
    // The radius is the loaded mesh's agent radius.
    EXPECT_EQ(0.25f, link->GetUpdateRadius());
    EXPECT_EQ(kNavMeshOffMeshConnectionBidirectional, ConnectionOf(*link)->direction);
    EXPECT_FALSE(link->GetNeedsUpdate());
    EXPECT_EQ(0, link->GetRegistrationHandle());
}

TEST_F(OffMeshLinkTest, AreaOneNeverGetsAConnectionAndAnotherAreaBuildsAtOnce)
{
    LoadIslands();
    OffMeshLink* link = MakeLink();
    link->SetArea(1);
    EXPECT_EQ(0u, link->GetConnectionRef());
    link->SetArea(3);
    ASSERT_NE(0u, link->GetConnectionRef());
    EXPECT_EQ(3, ConnectionOf(*link)->area);
    EXPECT_EQ(1u << 3, ConnectionOf(*link)->flags);
    // Past the 32 areas the flag wraps as it does for baked links; the component keeps its value.
    link->SetArea(40);
    ASSERT_NE(0u, link->GetConnectionRef());
    EXPECT_EQ(8, ConnectionOf(*link)->area);
    EXPECT_EQ(1u << 8, ConnectionOf(*link)->flags);
    EXPECT_EQ(40u, link->GetArea());
}

TEST_F(OffMeshLinkTest, SettingsChangeTheConnectionInPlaceAndEqualValuesNothing)
{
    LoadIslands();
    OffMeshLink* link = MakeLink();
    const uint64_t ref = link->GetConnectionRef();
    link->SetCostOverride(-1.0f);
    link->SetActivated(true);
    link->SetArea(0);
    EXPECT_EQ(ref, link->GetConnectionRef());

    // Any negative cost is no override for the mesh; the component keeps what it was given.
    link->SetCostOverride(-5.0f);
    EXPECT_EQ(-5.0f, link->GetCostOverride());
    EXPECT_EQ(-1.0f, ConnectionOf(*link)->costOverride);
    link->SetCostOverride(2.5f);
    EXPECT_EQ(2.5f, ConnectionOf(*link)->costOverride);

    link->SetActivated(false);
    EXPECT_EQ(0u, ConnectionOf(*link)->flags);
    // The direction waits for the next build.
    link->SetBiDirectional(false);
    EXPECT_EQ(kNavMeshOffMeshConnectionBidirectional, ConnectionOf(*link)->direction);
    EXPECT_EQ(ref, link->GetConnectionRef());
    link->UpdatePositions();
    EXPECT_NE(ref, link->GetConnectionRef());
    EXPECT_EQ(0, ConnectionOf(*link)->direction);
    // A rebuilt connection takes the stored cost and activation.
    EXPECT_EQ(2.5f, ConnectionOf(*link)->costOverride);
    EXPECT_EQ(0u, ConnectionOf(*link)->flags);
}

TEST_F(OffMeshLinkTest, FollowedTransformsRebuildOnlyPastTheRadius)
{
    LoadIslands();
    OffMeshLink* link = MakeLink();
    const uint64_t first = link->GetConnectionRef();

    // Not followed: the connection stays where it was until asked.
    m_End->SetPosition(kFarEnd + Vector3f(0, 0, 1));
    Frame();
    EXPECT_EQ(first, link->GetConnectionRef());
    link->UpdatePositions();
    const uint64_t second = link->GetConnectionRef();
    EXPECT_NE(first, second);
    EXPECT_EQ(kFarEnd + Vector3f(0, 0, 1), link->GetLastEndPosition());

    link->SetAutoUpdatePositions(true);
    m_Start->SetPosition(kNearEnd + Vector3f(0.25f, 0, 0));
    EXPECT_FALSE(link->NeedsPositionUpdate());
    Frame();
    EXPECT_EQ(second, link->GetConnectionRef());
    m_Start->SetPosition(kNearEnd + Vector3f(0.26f, 0, 0));
    EXPECT_TRUE(link->NeedsPositionUpdate());
    Frame();
    EXPECT_NE(second, link->GetConnectionRef());
    EXPECT_EQ(kNearEnd + Vector3f(0.26f, 0, 0), link->GetLastStartPosition());
}

TEST_F(OffMeshLinkTest, ANewLinkReportsMovementBeforeItsFirstBuild)
{
    GameObject* owner = MakeAt("Link", Vector3f(0, 0, 0), false);
    Transform* start = TransformOf(*MakeAt("Start", kNearEnd, false));
    OffMeshLink* link = static_cast<OffMeshLink*>(AddComponentByName(*owner, "OffMeshLink", nullptr));
    ASSERT_NE(nullptr, link);
    EXPECT_FALSE(link->NeedsPositionUpdate());
    link->SetStartInstanceID(start->GetInstanceID());
    link->SetEndInstanceID(start->GetInstanceID());
    EXPECT_TRUE(std::isinf(link->GetLastStartPosition().x));
    EXPECT_TRUE(link->NeedsPositionUpdate());
    // Assigning a transform while not following clears a pending request.
    EXPECT_FALSE(link->GetNeedsUpdate());
    link->SetAutoUpdatePositions(true);
    link->SetEndInstanceID(0);
    EXPECT_TRUE(link->GetNeedsUpdate());
}

TEST_F(OffMeshLinkTest, UnloadedDataTakesTheConnectionAndTheLinkStaysRegistered)
{
    LoadIslands();
    OffMeshLink* link = MakeLink();
    m_Runtime->RemoveNavMeshDataForOwner(1);
    EXPECT_EQ(0u, link->GetConnectionRef());
    EXPECT_EQ(0, link->GetRegistrationHandle());
    EXPECT_EQ(kFarEnd, link->GetLastEndPosition());
    // Without data a build only records where the transforms stand.
    m_End->SetPosition(kFarEnd + Vector3f(1, 0, 0));
    link->UpdatePositions();
    EXPECT_EQ(0u, link->GetConnectionRef());
    EXPECT_EQ(kFarEnd + Vector3f(1, 0, 0), link->GetLastEndPosition());
    EXPECT_EQ(0.25f, link->GetUpdateRadius());
    EXPECT_FALSE(link->GetOccupied());
    // New data leaves it without connection until something rebuilds it.
    LoadIslands();
    Frame();
    EXPECT_EQ(0u, link->GetConnectionRef());
    link->UpdatePositions();
    EXPECT_NE(0u, link->GetConnectionRef());
}

TEST_F(OffMeshLinkTest, DisablingRemovesTheConnectionAndMovesTheLastLinkIntoItsPlace)
{
    LoadIslands();
    OffMeshLink* first = MakeLink();
    MakeLink(kNearEnd + Vector3f(0, 0, 1), kFarEnd + Vector3f(0, 0, 1));
    OffMeshLink* third = MakeLink(kNearEnd + Vector3f(0, 0, -1), kFarEnd + Vector3f(0, 0, -1));
    const uint64_t ref = first->GetConnectionRef();
    first->SetEnabled(false);
    EXPECT_EQ(0u, first->GetConnectionRef());
    EXPECT_EQ(nullptr, m_Runtime->GetNavMesh()->GetOffMeshConnection(ref));
    EXPECT_EQ(-1, first->GetRegistrationHandle());
    EXPECT_EQ(0, third->GetRegistrationHandle());
    EXPECT_EQ(third, m_Runtime->GetOffMeshLink(0));
    EXPECT_EQ(2u, m_Runtime->GetOffMeshLinkCount());
    // Enabled again, the next update builds it.
    first->SetEnabled(true);
    EXPECT_TRUE(first->GetNeedsUpdate());
    Frame();
    EXPECT_NE(0u, first->GetConnectionRef());
}

TEST_F(OffMeshLinkTest, StoredFormHasTheSevenFieldsInOrder)
{
    GameObject* owner = MakeAt("Link", Vector3f(0, 0, 0), false);
    OffMeshLink* link = static_cast<OffMeshLink*>(AddComponentByName(*owner, "OffMeshLink", nullptr));
    std::string rootType;
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"m_GameObject", "PPtr<GameObject>"}, {"m_Enabled", "UInt8"},          {"m_AreaIndex", "unsigned int"},
        {"m_Start", "PPtr<Transform>"},       {"m_End", "PPtr<Transform>"},     {"m_CostOverride", "float"},
        {"m_BiDirectional", "bool"},          {"m_Activated", "bool"},          {"m_AutoUpdatePositions", "bool"},
    };
    EXPECT_EQ(expected, StoredFields(*link, rootType));
    EXPECT_EQ("OffMeshLink", rootType);
}

// The second stored version named the area a layer.
struct StoredOffMeshLinkVersion2
{
    static const char* GetTypeName() { return "OffMeshLink"; }
    uint32_t layer = 3;
    float cost = 2.0f;
    bool biDirectional = false;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(layer, "m_NavMeshLayer");
        transfer.Transfer(cost, "m_CostOverride");
        transfer.Align();
        transfer.Transfer(biDirectional, "m_BiDirectional");
    }
};

TEST_F(OffMeshLinkTest, SecondVersionDataReadsItsLayerAsTheArea)
{
    GameObject* owner = MakeAt("Link", Vector3f(0, 0, 0), false);
    OffMeshLink* link = static_cast<OffMeshLink*>(AddComponentByName(*owner, "OffMeshLink", nullptr));
    StoredOffMeshLinkVersion2 stored;
    ASSERT_TRUE(ReadObjectChecked(*link, StoreLikeAFile(stored)));
    EXPECT_EQ(3u, link->GetArea());
    EXPECT_EQ(2.0f, link->GetCostOverride());
    EXPECT_FALSE(link->GetBiDirectional());
    // Absent fields keep their values.
    EXPECT_TRUE(link->GetActivated());
}

TEST_F(OffMeshLinkTest, AgentCrossingALinkWhoseEndMovedContinuesOnTheNewConnection)
{
    LoadIslands();
    OffMeshLink* link = MakeLink();
    link->SetAutoUpdatePositions(true);
    GameObject* walker = MakeAt("Agent", Vector3f(1, 0, 1.5f));
    NavMeshAgent* agent = AgentOf(*walker);
    ASSERT_NE(-1, agent->GetAgentHandle());
    ASSERT_TRUE(Crowd().SetDestination(agent->GetAgentHandle(), Vector3f(10, 0, 1.5f)));
    int frames = 0;
    while (agent->GetCurrentOffMeshLinkRef() == 0 && frames < 300)
    {
        Frame();
        ++frames;
    }
    const uint64_t old = link->GetConnectionRef();
    ASSERT_EQ(old, agent->GetCurrentOffMeshLinkRef());
    EXPECT_TRUE(link->GetOccupied());

    m_End->SetPosition(kFarEnd + Vector3f(0.5f, 0, 0));
    Frame();
    ASSERT_NE(old, link->GetConnectionRef());
    EXPECT_EQ(link->GetConnectionRef(), agent->GetCurrentOffMeshLinkRef());
    for (int frame = 0; frame < 300 && agent->GetCurrentOffMeshLinkRef() != 0; ++frame)
        Frame();
    EXPECT_EQ(0u, agent->GetCurrentOffMeshLinkRef());
    EXPECT_GT(TransformOf(*walker)->GetPosition().x, 8.0f);
}
} // namespace
