// NavMeshObstacle over the real runtime: its defaults and fitting to renderer bounds, the clamps
// of its setters, the world shape, movement measured against the last snapshot (rotation weighed
// by size), the carve-only-stationary states with their carve versions, the obstacle pass that
// keeps either a carve record or a crowd obstacle, and the warning for an agent beside it.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Navigation/Carving/NavMeshCarvingManager.h"
#include "Runtime/Navigation/Components/NavMeshObstacle.h"
#include "Runtime/Navigation/NavMesh/Crowd/CrowdSimulator.h"
#include "Runtime/Navigation/NavigationMessages.h"
#include "Runtime/Navigation/Testing/NavigationRuntimeTest.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Tools/Testing/LogCapture.h"

#include <cmath>

namespace
{
using namespace NavigationTesting;

// The lossy scale of a turned transform carries rounding.
void ExpectNear(const Vector3f& expected, const Vector3f& actual)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-5f);
    EXPECT_NEAR(expected.y, actual.y, 1e-5f);
    EXPECT_NEAR(expected.z, actual.z, 1e-5f);
}

class NavMeshObstacleTest : public NavigationRuntimeTest
{
protected:
    NavMeshObstacle* ObstacleAt(const Vector3f& position, GameObject** owner = nullptr)
    {
        GameObject* gameObject = MakeAt("Obstacle", position, false);
        if (owner != nullptr)
            *owner = gameObject;
        return static_cast<NavMeshObstacle*>(AddComponentByName(*gameObject, "NavMeshObstacle", nullptr));
    }
    static Transform& TransformOfObstacle(NavMeshObstacle& obstacle) { return *TransformOf(*obstacle.GetGameObject()); }
    // An obstacle of no game object, destroyed with the test.
    NavMeshObstacle* Detached()
    {
        Object* object = Object::CreateByFactory(&g_NavMeshObstacleClassRecord, 0, kMemBaseObject, kCreateAndRegister);
        EXPECT_NE(nullptr, object);
        m_Detached.push_back(object);
        return static_cast<NavMeshObstacle*>(object);
    }
    void TearDown() override
    {
        for (Object* object : m_Detached)
            DestroyObjectNow(object);
        NavigationRuntimeTest::TearDown();
    }
    std::vector<Object*> m_Detached;

    const ObstacleEntry& EntryOf(const NavMeshObstacle& obstacle)
    {
        return m_Runtime->GetObstacleEntry(static_cast<size_t>(obstacle.GetRegistrationHandle()));
    }
};

TEST_F(NavMeshObstacleTest, NewObstacleIsABoxAndWithoutRendererFitsAHalfUnitBox)
{
    const NavMeshObstacle& constructed = *Detached();
    EXPECT_EQ(kObstacleShapeBox, constructed.GetShape());
    EXPECT_EQ(Vector3f(0.5f, 1.0f, 0.5f), constructed.GetExtents());
    EXPECT_TRUE(constructed.GetCarveOnlyStationary());
    EXPECT_FALSE(constructed.GetCarving());
    EXPECT_EQ(0.1f, constructed.GetMoveThreshold());
    EXPECT_EQ(0.5f, constructed.GetTimeToStationary());
    EXPECT_EQ(32u, constructed.GetMessageInterest());
    EXPECT_EQ(NavMeshObstacle::kObstacleShapeChanged, constructed.GetChangeFlags());

    NavMeshObstacle* added = ObstacleAt(Vector3f(0, 0, 0));
    ASSERT_NE(nullptr, added);
    EXPECT_EQ(Vector3f(0.5f, 0.5f, 0.5f), added->GetExtents());
    EXPECT_EQ(Vector3f(0, 0, 0), added->GetCenter());
    EXPECT_EQ(0, added->GetRegistrationHandle());
}

TEST_F(NavMeshObstacleTest, FittingRoundsTheBoundsToThousandths)
{
    NavMeshObstacle& obstacle = *Detached();
    AABB bounds;
    bounds.m_Center = Vector3f(0.00049f, 1.2346f, 0.0f);
    bounds.m_Extent = Vector3f(0.3004f, 0.9f, 0.71f);
    struct Case
    {
        int32_t shape;
        Vector3f extents;
    };
    const Case cases[] = {{kObstacleShapeCapsule, Vector3f(0.71f, 0.9f, 0.71f)}, {kObstacleShapeBox, Vector3f(0.3f, 0.9f, 0.71f)}};
    for (const Case& c : cases)
    {
        obstacle.SetShape(c.shape);
        obstacle.FitToBounds(true, bounds);
        EXPECT_NEAR(c.extents.x, obstacle.GetExtents().x, 1e-6f) << c.shape;
        EXPECT_NEAR(c.extents.y, obstacle.GetExtents().y, 1e-6f) << c.shape;
        EXPECT_NEAR(c.extents.z, obstacle.GetExtents().z, 1e-6f) << c.shape;
        EXPECT_EQ(0.0f, obstacle.GetCenter().x);
        EXPECT_NEAR(1.235f, obstacle.GetCenter().y, 1e-6f);
    }
    obstacle.SetShape(kObstacleShapeCapsule);
    obstacle.FitToBounds(false, bounds);
    EXPECT_EQ(Vector3f(0.5f, 1.0f, 0.5f), obstacle.GetExtents());
}

TEST_F(NavMeshObstacleTest, SettersClampSizesAndAnUnknownShapeIsRefused)
{
    NavMeshObstacle* obstacle = ObstacleAt(Vector3f(0, 0, 0));
    obstacle->SetHeight(4.0f);
    EXPECT_EQ(2.0f, obstacle->GetExtents().y);
    obstacle->SetHeight(0.0f);
    EXPECT_EQ(0.000005f, obstacle->GetExtents().y);
    obstacle->SetRadius(-1.0f);
    EXPECT_EQ(0.00001f, obstacle->GetExtents().x);
    EXPECT_EQ(0.00001f, obstacle->GetExtents().z);
    obstacle->SetExtents(Vector3f(-1, 2, 3));
    EXPECT_EQ(Vector3f(-1, 2, 3), obstacle->GetExtents());

    LogCapture log;
    obstacle->SetShape(7);
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(kUnknownObstacleShapeMessage, entries[0].message);
    EXPECT_EQ(obstacle->GetInstanceID(), entries[0].instanceID);
    EXPECT_EQ(Vector3f(-1, 2, 3), obstacle->GetExtents());

    obstacle->SetMoveThreshold(NAN);
    obstacle->SetTimeToStationary(-2.0f);
    obstacle->CheckConsistency();
    EXPECT_EQ(kObstacleShapeCapsule, obstacle->GetShape());
    EXPECT_EQ(Vector3f(0.00001f, 2, 3), obstacle->GetExtents());
    EXPECT_EQ(0.0f, obstacle->GetMoveThreshold());
    EXPECT_EQ(0.0f, obstacle->GetTimeToStationary());
}

TEST_F(NavMeshObstacleTest, WorldShapeFollowsScaleAndRotation)
{
    NavMeshObstacle* obstacle = ObstacleAt(Vector3f(1, 2, 3));
    Transform& transform = TransformOfObstacle(*obstacle);
    transform.SetLocalScale(Vector3f(2, -3, 4));
    // A quarter turn about y: x goes to -z.
    transform.SetRotation(Quaternionf(0, sinf(0.7853982f), 0, cosf(0.7853982f)));
    obstacle->SetExtents(Vector3f(0.5f, 1.0f, 0.25f));
    obstacle->SetCenter(Vector3f(0, 1, 0));

    ExpectNear(Vector3f(1.0f, 3.0f, 1.0f), obstacle->GetWorldExtents());
    NavMeshCarveShape shape;
    obstacle->GetCarveShape(shape);
    EXPECT_NEAR(1.0f, shape.position.x, 1e-5f);
    EXPECT_NEAR(-1.0f, shape.position.y, 1e-5f);
    EXPECT_NEAR(3.0f, shape.position.z, 1e-5f);
    EXPECT_NEAR(-1.0f, shape.axisX.z, 1e-5f);
    // The box's x half size lies along world z after the turn.
    EXPECT_NEAR(1.0f - 1.0f, shape.boundsMin.x, 1e-5f);
    EXPECT_NEAR(-1.0f - 3.0f, shape.boundsMin.y, 1e-5f);
    EXPECT_NEAR(3.0f + 1.0f, shape.boundsMax.z, 1e-5f);

    obstacle->SetShape(kObstacleShapeCapsule);
    obstacle->SetExtents(Vector3f(0.5f, 1.0f, 0.5f));
    // Capsule: the larger horizontal scale on both radii.
    ExpectNear(Vector3f(2.0f, 3.0f, 2.0f), obstacle->GetWorldExtents());
    // The new shape's fit (no renderer) put the centre back on the origin; the capsule's bounds
    // are its radius plus what of its height passes the radius.
    obstacle->GetCarveShape(shape);
    EXPECT_NEAR(2.0f, shape.position.y, 1e-5f);
    EXPECT_NEAR(2.0f + 2.0f + 1.0f, shape.boundsMax.y, 1e-5f);
    EXPECT_NEAR(1.0f + 2.0f, shape.boundsMax.x, 1e-5f);
}

TEST_F(NavMeshObstacleTest, RotationCountsByTheShapesSizeAndPositionByDistanceAlone)
{
    NavMeshObstacle* obstacle = ObstacleAt(Vector3f(0, 0, 0));
    obstacle->SetExtents(Vector3f(1, 1, 1));
    Transform& transform = TransformOfObstacle(*obstacle);
    struct Case
    {
        float angle;
        bool moved;
    };
    for (const Case& c : {Case{0.05f, true}, Case{0.03f, false}})
    {
        transform.SetRotation(Quaternionf(0, 0, 0, 1));
        obstacle->SnapshotTransform();
        transform.SetRotation(Quaternionf(0, sinf(c.angle / 2), 0, cosf(c.angle / 2)));
        EXPECT_EQ(NavMeshObstacle::kObstacleRotationChanged, obstacle->GetChangeFlags());
        EXPECT_EQ(c.moved, obstacle->HasMovedBeyond(0.1f)) << c.angle;
    }
    transform.SetLocalScale(Vector3f(10, 10, 10));
    obstacle->SnapshotTransform();
    transform.SetPosition(Vector3f(0.09f, 0, 0));
    EXPECT_FALSE(obstacle->HasMovedBeyond(0.1f));
    transform.SetPosition(Vector3f(0.11f, 0, 0));
    EXPECT_TRUE(obstacle->HasMovedBeyond(0.1f));
}

TEST_F(NavMeshObstacleTest, CarvingObstacleSwapsItsCrowdObstacleForACarveRecordWhenItStands)
{
    m_Runtime->AddNavMeshData(1, GroundAsset());
    NavMeshObstacle* obstacle = ObstacleAt(Vector3f(4, 0, 4));
    obstacle->SetCarving(true);
    Transform& transform = TransformOfObstacle(*obstacle);
    Frame();
    // Standing from the start: carved, not avoided.
    const uint32_t standingVersion = obstacle->GetCarveVersion();
    EXPECT_NE(-1, EntryOf(*obstacle).carveHandle);
    EXPECT_EQ(-1, EntryOf(*obstacle).crowdObstacleHandle);
    EXPECT_EQ(1, m_Runtime->GetCarvingManager()->GetObstacleCount());

    // 0.05 a frame against a threshold of 0.1: moving once the distance passes 0.1, in the third frame.
    int movedAt = 0;
    for (int frame = 1; frame <= 6; ++frame)
    {
        transform.SetPosition(Vector3f(4.0f + 0.05f * float(frame), 0, 4));
        Frame();
        if (movedAt == 0 && obstacle->IsMoving())
            movedAt = frame;
    }
    EXPECT_EQ(3, movedAt);
    EXPECT_EQ(standingVersion + 1, obstacle->GetCarveVersion());
    EXPECT_EQ(-1, EntryOf(*obstacle).carveHandle);
    ASSERT_NE(-1, EntryOf(*obstacle).crowdObstacleHandle);
    EXPECT_EQ(0, m_Runtime->GetCarvingManager()->GetObstacleCount());
    const CrowdObstacleRecord& record = Crowd().GetObstacle(EntryOf(*obstacle).crowdObstacleHandle);
    EXPECT_EQ(kCrowdObstacleBox, record.shape);

    // Half a second without a move of a tenth of the threshold: standing again, carved again.
    int stoodAt = 0;
    for (int frame = 1; frame <= 20 && stoodAt == 0; ++frame)
    {
        Frame();
        if (!obstacle->IsMoving())
            stoodAt = frame;
    }
    EXPECT_GE(stoodAt, 15);
    EXPECT_LE(stoodAt, 16);
    EXPECT_EQ(standingVersion + 2, obstacle->GetCarveVersion());
    EXPECT_NE(-1, EntryOf(*obstacle).carveHandle);
    EXPECT_EQ(-1, EntryOf(*obstacle).crowdObstacleHandle);
}

TEST_F(NavMeshObstacleTest, ObstacleWithoutCarvingIsAvoidedWhereItStands)
{
    m_Runtime->AddNavMeshData(1, GroundAsset());
    NavMeshObstacle* obstacle = ObstacleAt(Vector3f(4, 0, 4));
    obstacle->SetShape(kObstacleShapeCapsule);
    obstacle->SetVelocity(Vector3f(1, 0, 0));
    Frame();
    EXPECT_EQ(-1, EntryOf(*obstacle).carveHandle);
    const int32_t handle = EntryOf(*obstacle).crowdObstacleHandle;
    ASSERT_NE(-1, handle);
    EXPECT_EQ(kCrowdObstacleCapsule, Crowd().GetObstacle(handle).shape);
    const CrowdObstacleRecord& record = Crowd().GetObstacle(handle);
    EXPECT_EQ(Vector3f(1, 0, 0), record.velocity);
    EXPECT_EQ(Vector3f(4, 0, 4), record.position);
    // Unregistering takes the crowd obstacle with it.
    obstacle->SetEnabled(false);
    EXPECT_EQ(-1, obstacle->GetRegistrationHandle());
    EXPECT_EQ(0u, m_Runtime->GetObstacleCount());
    EXPECT_EQ(kCrowdObstacleFree, Crowd().GetObstacle(handle).shape);
    EXPECT_EQ(handle, Crowd().GetFreeObstacleHead());
}

TEST_F(NavMeshObstacleTest, ANonFiniteCentreOrSizeTakesTheObstacleOutOfCrowdAndCarvingUntilItIsFinite)
{
    m_Runtime->AddNavMeshData(1, GroundAsset());
    NavMeshObstacle* avoided = ObstacleAt(Vector3f(2, 0, 2));
    NavMeshObstacle* carving = ObstacleAt(Vector3f(6, 0, 6));
    carving->SetCarving(true);
    Frame();
    ASSERT_NE(-1, EntryOf(*avoided).crowdObstacleHandle);
    ASSERT_NE(-1, EntryOf(*carving).carveHandle);
    struct Case
    {
        const char* name;
        void (*spoil)(NavMeshObstacle&);
    };
    const Case cases[] = {
        {"centre", [](NavMeshObstacle& o) { o.SetCenter(Vector3f(NAN, 0, 0)); }},
        {"extents", [](NavMeshObstacle& o) { o.SetExtents(Vector3f(0.5f, INFINITY, 0.5f)); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.spoil(*avoided);
        c.spoil(*carving);
        Frame();
        EXPECT_EQ(-1, EntryOf(*avoided).crowdObstacleHandle);
        EXPECT_EQ(-1, EntryOf(*avoided).carveHandle);
        EXPECT_EQ(-1, EntryOf(*carving).crowdObstacleHandle);
        EXPECT_EQ(-1, EntryOf(*carving).carveHandle);
        EXPECT_EQ(0, Crowd().GetActiveObstacleCount());
        EXPECT_EQ(0, m_Runtime->GetCarvingManager()->GetObstacleCount());
        for (NavMeshObstacle* obstacle : {avoided, carving})
        {
            obstacle->SetCenter(Vector3f(0, 0, 0));
            obstacle->SetExtents(Vector3f(0.5f, 0.5f, 0.5f));
        }
        Frame();
        ASSERT_NE(-1, EntryOf(*avoided).crowdObstacleHandle);
        EXPECT_EQ(Vector3f(2, 0, 2), Crowd().GetObstacle(EntryOf(*avoided).crowdObstacleHandle).position);
        EXPECT_TRUE(EntryOf(*carving).carveHandle != -1 || EntryOf(*carving).crowdObstacleHandle != -1);
    }
}

TEST_F(NavMeshObstacleTest, ABoxMovingAcrossAWalkingAgentsPathIsAvoided)
{
    m_Runtime->AddNavMeshData(1, GroundAsset());
    GameObject* walker = MakeAt("Agent", Vector3f(1, 0, 4));
    NavMeshAgent* agent = AgentOf(*walker);
    ASSERT_TRUE(agent->SetDestination(Vector3f(7, 0, 4)));
    NavMeshObstacle* box = ObstacleAt(Vector3f(4, 0, 2.4f));
    box->SetExtents(Vector3f(0.5f, 0.5f, 0.5f));
    Transform& boxTransform = TransformOfObstacle(*box);
    // Centre to centre, never closer than the agent's radius and the box's half width, less a tenth.
    const float halfWidth = 0.5f;
    const float clearance = (agent->GetRadius() + halfWidth) * 0.9f;
    float closest = INFINITY;
    // At 1.5 units a second the box crosses z 4 when the agent, undisturbed, would pass x 4.
    for (int frame = 0; frame < 150; ++frame)
    {
        const float z = 2.4f + 0.05f * float(frame);
        boxTransform.SetPosition(Vector3f(4, 0, z < 7.0f ? z : 7.0f));
        box->SetVelocity(Vector3f(0, 0, z < 7.0f ? 1.5f : 0.0f));
        Frame();
        const Vector3f a = TransformOf(*walker)->GetPosition();
        const Vector3f b = boxTransform.GetPosition();
        const float distance = sqrtf((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z));
        if (distance < closest)
            closest = distance;
    }
    EXPECT_GT(closest, clearance);
    EXPECT_NEAR(7.0f, TransformOf(*walker)->GetPosition().x, 0.2f);
}

TEST_F(NavMeshObstacleTest, StoredFormHasTheSevenFieldsInOrder)
{
    std::string rootType;
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"m_GameObject", "PPtr<GameObject>"}, {"m_Enabled", "UInt8"},   {"m_Shape", "int"},
        {"m_Extents", "Vector3f"},            {"m_MoveThreshold", "float"}, {"m_Carve", "bool"},
        {"m_CarveOnlyStationary", "bool"},    {"m_Center", "Vector3f"},  {"m_TimeToStationary", "float"},
    };
    EXPECT_EQ(expected, StoredFields(*Detached(), rootType));
    EXPECT_EQ("NavMeshObstacle", rootType);
}

// The first stored version: a capsule of radius and height on the transform's origin.
struct StoredObstacleVersion1
{
    static const char* GetTypeName() { return "NavMeshObstacle"; }
    float radius = 0.4f;
    float height = 3.0f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(radius, "m_Radius");
        transfer.Transfer(height, "m_Height");
    }
};

// The second: full sizes under the shape.
struct StoredObstacleVersion2
{
    static const char* GetTypeName() { return "NavMeshObstacle"; }
    int32_t shape = kObstacleShapeBox;
    Vector3f size = Vector3f(2, 4, 6);
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(shape, "m_Shape");
        transfer.Transfer(size, "m_Size");
    }
};

TEST_F(NavMeshObstacleTest, OlderVersionsConvertTheirSizes)
{
    NavMeshObstacle& first = *Detached();
    StoredObstacleVersion1 version1;
    ASSERT_TRUE(ReadObjectChecked(first, StoreLikeAFile(version1)));
    EXPECT_EQ(kObstacleShapeCapsule, first.GetShape());
    EXPECT_EQ(Vector3f(0.4f, 1.5f, 0.4f), first.GetExtents());
    EXPECT_EQ(1.5f, first.GetCenter().y);
    EXPECT_FALSE(first.GetCarveOnlyStationary());

    struct Case
    {
        int32_t shape;
        Vector3f extents;
        float centreY;
    };
    for (const Case& c : {Case{kObstacleShapeBox, Vector3f(1, 2, 3), 0.0f}, Case{kObstacleShapeCapsule, Vector3f(2, 2, 6), 2.0f}})
    {
        NavMeshObstacle& obstacle = *Detached();
        StoredObstacleVersion2 version2;
        version2.shape = c.shape;
        ASSERT_TRUE(ReadObjectChecked(obstacle, StoreLikeAFile(version2)));
        EXPECT_EQ(c.extents, obstacle.GetExtents()) << c.shape;
        EXPECT_EQ(c.centreY, obstacle.GetCenter().y) << c.shape;
        EXPECT_FALSE(obstacle.GetCarveOnlyStationary());
    }
}

TEST_F(NavMeshObstacleTest, AgentAndObstacleOnOneGameObjectWarnEachTimeTheSecondRegisters)
{
    GameObject* gameObject = nullptr;
    NavMeshObstacle* obstacle = ObstacleAt(Vector3f(0, 0, 0), &gameObject);
    LogCapture log;
    NavMeshAgent* agent = static_cast<NavMeshAgent*>(AddComponentByName(*gameObject, "NavMeshAgent", nullptr));
    ASSERT_NE(nullptr, agent);
    std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(1, log.Count(kAgentAndObstacleActiveMessage));
    for (const CapturedLogEntry& entry : entries)
    {
        if (entry.message == kAgentAndObstacleActiveMessage)
        {
            EXPECT_EQ(gameObject->GetInstanceID(), entry.instanceID);
        }
    }
    EXPECT_NE(-1, agent->GetRegistrationHandle());
    log.Clear();
    obstacle->SetEnabled(false);
    EXPECT_EQ(0, log.Count(kAgentAndObstacleActiveMessage));
    obstacle->SetEnabled(true);
    EXPECT_EQ(1, log.Count(kAgentAndObstacleActiveMessage));
    EXPECT_NE(-1, obstacle->GetRegistrationHandle());
}
} // namespace
