// The runtime's position, path and connection services over a strip of five unit quads whose fourth
// is a hole, so the fifth is an island: open rays and wall hits, sampled heights, the closest edge,
// complete and partial paths with their corners, a connection that joins the island and the stamp
// its deactivation changes, the triangulation, and the no-answer value of every query on an empty
// runtime and for non-finite input.
#include "Runtime/Navigation/NavMesh/NavMesh.h"
#include "Runtime/Navigation/NavMesh/NavMeshPathData.h"
#include "Runtime/Navigation/Testing/NavigationRuntimeTest.h"

#include <cmath>

namespace
{
using namespace NavigationTesting;

class NavigationQueryTest : public NavigationRuntimeTest
{
protected:
    void LoadStrip()
    {
        NavMeshQuadGridOptions strip = GroundTile(0, 0, 5, 1, 1.0f);
        strip.areas = {0, 0, 0, NavMeshQuadGridOptions::kHole, 2};
        ASSERT_EQ(1, m_Runtime->LoadNavMeshData(Asset({TileBlob(strip)})));
    }
    static void ExpectNoAnswer(const NavMeshHit& hit)
    {
        EXPECT_EQ(INFINITY, hit.position.x);
        EXPECT_EQ(INFINITY, hit.position.y);
        EXPECT_EQ(INFINITY, hit.position.z);
        EXPECT_EQ(0.0f, hit.normal.x);
        EXPECT_EQ(0.0f, hit.normal.y);
        EXPECT_EQ(0.0f, hit.normal.z);
        EXPECT_EQ(INFINITY, hit.distance);
        EXPECT_EQ(0, hit.mask);
        EXPECT_EQ(0, hit.hit);
    }

    NavMeshQueryFilter m_Filter;
};

TEST_F(NavigationQueryTest, RaycastReachesOpenGroundAndStopsAtTheWallWithAHorizontalNormal)
{
    LoadStrip();
    NavMeshHit hit;
    const Vector3f source(0.5f, 0.3f, 0.5f);
    EXPECT_FALSE(m_Runtime->Raycast(hit, source, Vector3f(2.5f, 0.0f, 0.5f), m_Filter));
    EXPECT_EQ(0, hit.hit);
    EXPECT_NEAR(2.5f, hit.position.x, 1e-5f);
    EXPECT_NEAR(0.0f, hit.position.y, 1e-5f);
    EXPECT_NEAR(0.5f, hit.position.z, 1e-5f);
    EXPECT_EQ(1, hit.mask);

    EXPECT_TRUE(m_Runtime->Raycast(hit, source, Vector3f(3.5f, 0.0f, 0.5f), m_Filter));
    EXPECT_EQ(1, hit.hit);
    EXPECT_NEAR(3.0f, hit.position.x, 1e-5f);
    EXPECT_NEAR(0.5f, hit.position.z, 1e-5f);
    EXPECT_EQ(0.0f, hit.normal.y);
    EXPECT_NEAR(1.0f, fabsf(hit.normal.x), 1e-5f);
    // Measured from the source as given, not from its point on the mesh.
    EXPECT_NEAR(sqrtf(2.5f * 2.5f + 0.3f * 0.3f), hit.distance, 1e-5f);
}

TEST_F(NavigationQueryTest, SamplePositionAnswersOnlyWithinTheDistance)
{
    LoadStrip();
    NavMeshHit hit;
    EXPECT_FALSE(m_Runtime->SamplePosition(hit, Vector3f(1.5f, 1.5f, 0.5f), m_Filter, 1.0f));
    ExpectNoAnswer(hit);
    EXPECT_TRUE(m_Runtime->SamplePosition(hit, Vector3f(1.5f, 1.5f, 0.5f), m_Filter, 2.0f));
    EXPECT_NEAR(1.5f, hit.distance, 1e-5f);
    EXPECT_NEAR(0.0f, hit.position.y, 1e-5f);
    EXPECT_EQ(0.0f, hit.normal.x);
    EXPECT_EQ(0.0f, hit.normal.z);
    EXPECT_EQ(1, hit.hit);
    // The island's area.
    EXPECT_TRUE(m_Runtime->SamplePosition(hit, Vector3f(4.5f, 0.0f, 0.5f), m_Filter, 0.5f));
    EXPECT_EQ(1 << 2, hit.mask);
    // Inside the search box on every axis but farther than the distance: 0.9 up and 0.9 beyond the
    // strip's edge is 1.27 away.
    EXPECT_FALSE(m_Runtime->SamplePosition(hit, Vector3f(1.5f, 0.9f, 1.9f), m_Filter, 1.0f));
    ExpectNoAnswer(hit);
    EXPECT_TRUE(m_Runtime->SamplePosition(hit, Vector3f(1.5f, 0.9f, 1.9f), m_Filter, 1.3f));
    EXPECT_NEAR(sqrtf(0.81f + 0.81f), hit.distance, 1e-5f);
}

TEST_F(NavigationQueryTest, AHitsMaskIsTheBitOfItsPolygonsAreaUpToTheLast)
{
    NavMeshQuadGridOptions strip = GroundTile(0, 0, 4, 1, 1.0f);
    strip.areas = {1, 5, 17, 31};
    ASSERT_EQ(1, m_Runtime->LoadNavMeshData(Asset({TileBlob(strip)})));
    const struct
    {
        float x;
        uint32_t mask;
    } cases[] = {{0.5f, 1u << 1}, {1.5f, 1u << 5}, {2.5f, 1u << 17}, {3.5f, 1u << 31}};
    for (const auto& c : cases)
    {
        NavMeshHit hit;
        ASSERT_TRUE(m_Runtime->SamplePosition(hit, Vector3f(c.x, 0.0f, 0.5f), m_Filter, 0.5f)) << c.x;
        EXPECT_EQ(c.mask, static_cast<uint32_t>(hit.mask)) << c.x;
    }
}

TEST_F(NavigationQueryTest, ClosestEdgeIsTheNearestBorder)
{
    LoadStrip();
    NavMeshHit hit;
    EXPECT_TRUE(m_Runtime->FindClosestEdge(hit, Vector3f(2.5f, 0.0f, 0.5f), m_Filter));
    EXPECT_EQ(1, hit.hit);
    EXPECT_NEAR(0.5f, hit.distance, 1e-5f);
}

TEST_F(NavigationQueryTest, PathToTheIslandIsPartialAndEndsOnTheLastReachablePolygon)
{
    LoadStrip();
    NavMeshPathData path;
    EXPECT_EQ(3, m_Runtime->CalculatePolygonPath(path, Vector3f(0.5f, 0, 0.5f), Vector3f(2.5f, 0, 0.5f), m_Filter));
    EXPECT_EQ(NavMeshPathData::kPathComplete, path.m_Status);
    EXPECT_EQ(m_Runtime->GetNavMesh()->GetChangeCounter(), path.m_TimeStamp);
    Vector3f corners[5];
    EXPECT_EQ(2, m_Runtime->CalculateStraightPath(corners, 5, path));
    EXPECT_NEAR(2.5f, corners[1].x, 1e-5f);
    EXPECT_EQ(0, m_Runtime->CalculateStraightPath(corners, 1, path));
    EXPECT_EQ(0, m_Runtime->CalculateStraightPath(nullptr, 5, path));

    EXPECT_EQ(3, m_Runtime->CalculatePolygonPath(path, Vector3f(0.5f, 0, 0.5f), Vector3f(4.5f, 0, 0.5f), m_Filter));
    EXPECT_EQ(NavMeshPathData::kPathPartial, path.m_Status);
    EXPECT_NEAR(3.0f, path.m_End.x, 1e-5f);
    EXPECT_NEAR(0.5f, path.m_End.z, 1e-5f);
}

TEST_F(NavigationQueryTest, NonFinitePathInputLeavesThePathAsItWas)
{
    LoadStrip();
    const float infinity = INFINITY;
    const Vector3f bad[] = {Vector3f(infinity, 0, 0.5f), Vector3f(0.5f, NAN, 0.5f), Vector3f(0.5f, 0, -infinity)};
    for (const Vector3f& point : bad)
    {
        NavMeshPathData path;
        path.m_TimeStamp = 77;
        path.m_Status = NavMeshPathData::kPathPartial;
        EXPECT_EQ(0, m_Runtime->CalculatePolygonPath(path, Vector3f(0.5f, 0, 0.5f), point, m_Filter));
        EXPECT_EQ(0, m_Runtime->CalculatePolygonPath(path, point, Vector3f(0.5f, 0, 0.5f), m_Filter));
        EXPECT_EQ(77u, path.m_TimeStamp);
        EXPECT_EQ(NavMeshPathData::kPathPartial, path.m_Status);
        EXPECT_TRUE(path.m_Polygons.empty());
    }
}

TEST_F(NavigationQueryTest, ConnectionJoinsTheIslandUntilItIsDeactivated)
{
    LoadStrip();
    const NavMeshPolyRef connection =
        m_Runtime->AddOffMeshConnection(Vector3f(2.5f, 0, 0.5f), Vector3f(4.5f, 0, 0.5f), 7, 1, 0);
    ASSERT_NE(0u, connection);
    Vector3f start, end;
    float radius = 0.0f;
    ASSERT_TRUE(m_Runtime->GetOffMeshConnection(connection, start, end, radius));
    EXPECT_EQ(4.5f, end.x);
    EXPECT_EQ(0.25f, radius);
    uint32_t userID = 0;
    EXPECT_TRUE(NavMeshStatusSucceeded(m_Runtime->GetNavMesh()->GetOffMeshConnectionUserId(connection, &userID)));
    EXPECT_EQ(7u, userID);

    NavMeshPathData path;
    EXPECT_GT(m_Runtime->CalculatePolygonPath(path, Vector3f(0.5f, 0, 0.5f), Vector3f(4.5f, 0, 0.5f), m_Filter), 3);
    EXPECT_EQ(NavMeshPathData::kPathComplete, path.m_Status);

    m_Runtime->SetOffMeshConnectionActive(connection, true);
    EXPECT_EQ(path.m_TimeStamp, m_Runtime->GetNavMesh()->GetChangeCounter());
    m_Runtime->SetOffMeshConnectionActive(connection, false);
    EXPECT_EQ(0u, m_Runtime->GetNavMesh()->GetPolygonUserData(connection));
    EXPECT_NE(path.m_TimeStamp, m_Runtime->GetNavMesh()->GetChangeCounter());
    EXPECT_EQ(NavMeshPathData::kPathPartial,
              (m_Runtime->CalculatePolygonPath(path, Vector3f(0.5f, 0, 0.5f), Vector3f(4.5f, 0, 0.5f), m_Filter), path.m_Status));
    m_Runtime->SetOffMeshConnectionActive(connection, true);
    EXPECT_EQ(1u, m_Runtime->GetNavMesh()->GetPolygonUserData(connection));

    EXPECT_FALSE(m_Runtime->IsOffMeshConnectionOccupied(connection));
    m_Runtime->RemoveOffMeshConnection(connection);
    EXPECT_FALSE(m_Runtime->GetOffMeshConnection(connection, start, end, radius));
}

TEST_F(NavigationQueryTest, TriangulationFansEachPolygonOverItsOwnVertices)
{
    struct Case
    {
        int quads;
        size_t vertices;
        size_t indices;
        size_t areas;
    };
    const Case cases[] = {{1, 4, 6, 2}, {2, 8, 12, 4}};
    for (const Case& c : cases)
    {
        ASSERT_EQ(1, m_Runtime->LoadNavMeshData(Asset({TileBlob(GroundTile(0, 0, c.quads, 1, 1.0f))})));
        NavMeshTriangulationData out{dynamic_array<int32_t>(kMemTempAlloc), dynamic_array<int32_t>(kMemTempAlloc),
                                     dynamic_array<Vector3f>(kMemTempAlloc)};
        m_Runtime->Triangulate(out);
        EXPECT_EQ(c.vertices, out.vertices.size());
        EXPECT_EQ(c.indices, out.indices.size());
        EXPECT_EQ(c.areas, out.areas.size());
        EXPECT_EQ(0, out.indices[0]);
        EXPECT_EQ(3, out.indices[5]);
        m_Runtime->UnloadSurface(1);
    }
}

TEST_F(NavigationQueryTest, EveryQueryHasItsNoAnswerWithoutNavigationData)
{
    NavMeshHit hit;
    EXPECT_FALSE(m_Runtime->Raycast(hit, Vector3f(0, 0, 0), Vector3f(1, 0, 0), m_Filter));
    ExpectNoAnswer(hit);
    EXPECT_FALSE(m_Runtime->FindClosestEdge(hit, Vector3f(0, 0, 0), m_Filter));
    ExpectNoAnswer(hit);
    EXPECT_FALSE(m_Runtime->SamplePosition(hit, Vector3f(0, 0, 0), m_Filter, 10.0f));
    ExpectNoAnswer(hit);
    NavMeshPathData path;
    EXPECT_EQ(0, m_Runtime->CalculatePolygonPath(path, Vector3f(0, 0, 0), Vector3f(1, 0, 0), m_Filter));
    EXPECT_EQ(NavMeshPathData::kPathInvalid, path.m_Status);
    Vector3f corners[4];
    EXPECT_EQ(0, m_Runtime->CalculateStraightPath(corners, 4, path));
    NavMeshPolyRef ref = 5;
    Vector3f point(9, 9, 9);
    EXPECT_FALSE(m_Runtime->MapPosition(ref, point, Vector3f(0, 0, 0), Vector3f(1, 1, 1), m_Filter));
    EXPECT_EQ(5u, ref);
    EXPECT_EQ(0u, m_Runtime->AddOffMeshConnection(Vector3f(0, 0, 0), Vector3f(1, 0, 0), 1, 1, 0));
    Vector3f start, end;
    float radius = 3.0f;
    EXPECT_FALSE(m_Runtime->GetOffMeshConnection(1, start, end, radius));
    EXPECT_EQ(3.0f, radius);
    EXPECT_FALSE(m_Runtime->IsOffMeshConnectionOccupied(1));
    m_Runtime->SetOffMeshConnectionActive(1, false);
    m_Runtime->SetOffMeshConnectionCostOverride(1, 2.0f);
    m_Runtime->RemoveOffMeshConnection(1);
    NavMeshTriangulationData out{dynamic_array<int32_t>(kMemTempAlloc), dynamic_array<int32_t>(kMemTempAlloc),
                                 dynamic_array<Vector3f>(kMemTempAlloc)};
    out.areas.push_back(1);
    m_Runtime->Triangulate(out);
    EXPECT_TRUE(out.areas.empty());
}

// A ray, edge or sample from a point that is not finite, or with a distance that is not, answers at
// once instead of walking the mesh with it.
TEST_F(NavigationQueryTest, NonFiniteInputGivesTheNoAnswerValue)
{
    LoadStrip();
    const float infinity = INFINITY;
    const Vector3f inside(0.5f, 0.0f, 0.5f);
    const Vector3f bad[] = {Vector3f(infinity, 0, 0.5f), Vector3f(0.5f, NAN, 0.5f), Vector3f(0.5f, 0, -infinity)};
    for (const Vector3f& point : bad)
    {
        NavMeshHit hit;
        EXPECT_FALSE(m_Runtime->Raycast(hit, inside, point, m_Filter));
        ExpectNoAnswer(hit);
        EXPECT_FALSE(m_Runtime->Raycast(hit, point, inside, m_Filter));
        ExpectNoAnswer(hit);
        EXPECT_FALSE(m_Runtime->FindClosestEdge(hit, point, m_Filter));
        ExpectNoAnswer(hit);
        EXPECT_FALSE(m_Runtime->SamplePosition(hit, point, m_Filter, 1.0f));
        ExpectNoAnswer(hit);
    }
    for (float distance : {infinity, NAN})
    {
        NavMeshHit hit;
        EXPECT_FALSE(m_Runtime->SamplePosition(hit, inside, m_Filter, distance));
        ExpectNoAnswer(hit);
    }
}
} // namespace
