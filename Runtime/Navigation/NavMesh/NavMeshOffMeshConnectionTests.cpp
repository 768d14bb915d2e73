#include "Runtime/Navigation/NavMesh/NavMesh.h"

#include "Runtime/Navigation/NavMesh/Testing/NavMeshTestSupport.h"
#include "Tools/NavMeshDataWriter/NavMeshDataWriter.h"

#include <gtest/gtest.h>

using namespace NavMeshTesting;

namespace
{
NavMeshOffMeshConnectionParams ConnectionTestsParams(const Vector3f& start, const Vector3f& end, bool bidirectional = true)
{
    NavMeshOffMeshConnectionParams params = {};
    params.startPos = start;
    params.endPos = end;
    params.width = 0.5f;
    params.costOverride = -1.0f;
    params.direction = bidirectional ? kNavMeshOffMeshConnectionBidirectional : 0;
    params.area = 2;
    params.flags = 1u << 2;
    params.linkType = 3;
    params.userId = 77;
    return params;
}

bool ConnectionTestsHasLink(const NavMesh& mesh, NavMeshPolyRef from, NavMeshPolyRef to)
{
    for (const NavMeshLink* link = mesh.GetFirstLink(from); link != nullptr; link = mesh.GetNextLink(link))
    {
        if (link->ref == to)
            return true;
    }
    return false;
}

// Two islands of 2 x 2 quads of size 2: tile (0, 0) over x 0..4 and tile (2, 0) over x 8..12.
NavMeshQuadGridOptions ConnectionTestsIsland(int32_t tileX)
{
    return QuadGrid(2, 2, 2.0f, tileX, 0, 4.0f);
}
} // namespace

TEST(NavMeshOffMeshConnection, NeedsALoadedTile)
{
    ScopedNavAllocationHooks hooks;
    MeshFixture fixture(MakeParams(4.0f));
    EXPECT_EQ(0u, fixture.Mesh().AddOffMeshConnection(ConnectionTestsParams(Vector3f(1, 0, 1), Vector3f(9, 0, 1))));
    EXPECT_EQ(1u, fixture.Mesh().GetChangeCounter());
    ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(ConnectionTestsIsland(0)));
    NavMeshOffMeshConnectionParams params = ConnectionTestsParams(Vector3f(1, 0, 1), Vector3f(9, 0, 1));
    params.area = 32;
    EXPECT_EQ(0u, fixture.Mesh().AddOffMeshConnection(params));
    params.area = 31;
    EXPECT_NE(0u, fixture.Mesh().AddOffMeshConnection(params));
}

TEST(NavMeshOffMeshConnection, EndsSnapAsTilesComeAndGo)
{
    ScopedNavAllocationHooks hooks;
    MeshFixture fixture(MakeParams(4.0f));
    NavMesh& mesh = fixture.Mesh();
    NavMeshPolyRef west = 0;
    ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(ConnectionTestsIsland(0), 1, &west));
    const NavMeshPolyRef connection = mesh.AddOffMeshConnection(ConnectionTestsParams(Vector3f(3.5f, 0.2f, 1.0f), Vector3f(9.0f, 0.0f, 3.0f)));
    ASSERT_NE(0u, connection);
    EXPECT_TRUE(NavMesh::IsConnectionRef(connection));
    const NavMeshOffMeshConnection* record = mesh.GetOffMeshConnection(connection);
    ASSERT_NE(nullptr, record);
    // The start lies over quad 1 (x 2..4, z 0..2) and snaps down to its surface.
    EXPECT_EQ(west | 1, record->startPoly);
    EXPECT_NEAR(3.5f, record->snappedStart.x, 1e-5f);
    EXPECT_NEAR(0.0f, record->snappedStart.y, 1e-5f);
    EXPECT_NEAR(1.0f, record->snappedStart.z, 1e-5f);
    EXPECT_EQ(0u, record->endPoly);
    EXPECT_TRUE(ConnectionTestsHasLink(mesh, west | 1, connection));
    EXPECT_TRUE(ConnectionTestsHasLink(mesh, connection, west | 1));

    // The east tile lies beyond the tile bounds the mesh had: the end snaps all the same.
    NavMeshPolyRef east = 0;
    ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(ConnectionTestsIsland(2), 1, &east));
    record = mesh.GetOffMeshConnection(connection);
    EXPECT_EQ(east | 2, record->endPoly);
    EXPECT_NEAR(9.0f, record->snappedEnd.x, 1e-5f);
    EXPECT_NEAR(3.0f, record->snappedEnd.z, 1e-5f);
    EXPECT_TRUE(ConnectionTestsHasLink(mesh, east | 2, connection));
    EXPECT_TRUE(ConnectionTestsHasLink(mesh, connection, east | 2));

    ASSERT_EQ(kNavMeshSuccess, mesh.RemoveTile(east, nullptr, nullptr));
    record = mesh.GetOffMeshConnection(connection);
    EXPECT_EQ(0u, record->endPoly);
    EXPECT_EQ(west | 1, record->startPoly);
    EXPECT_FALSE(ConnectionTestsHasLink(mesh, connection, east | 2));

    ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(ConnectionTestsIsland(2), 1, &east));
    record = mesh.GetOffMeshConnection(connection);
    EXPECT_EQ(east | 2, record->endPoly);
    ASSERT_EQ(kNavMeshSuccess, mesh.RemoveTile(west, nullptr, nullptr));
    record = mesh.GetOffMeshConnection(connection);
    EXPECT_EQ(0u, record->startPoly);
    EXPECT_EQ(east | 2, record->endPoly);
}

TEST(NavMeshOffMeshConnection, EndsBeyondTheRadiusOrTheClimbStayUnconnected)
{
    ScopedNavAllocationHooks hooks;
    struct Case
    {
        Vector3f start;
        bool connected;
    };
    // walkableRadius 0.5, walkableClimb 0.5; the island spans x 0..4 at height 0.
    const Case cases[] = {{Vector3f(-0.4f, 0.0f, 1.0f), true},  {Vector3f(-0.6f, 0.0f, 1.0f), false}, {Vector3f(1.0f, 0.45f, 1.0f), true},
                          {Vector3f(1.0f, 0.55f, 1.0f), false}, {Vector3f(1.0f, -0.45f, 1.0f), true}, {Vector3f(4.3f, 0.3f, 3.9f), true}};
    for (const Case& c : cases)
    {
        MeshFixture fixture(MakeParams(4.0f, 0.1f, 0.5f, 0.5f));
        ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(ConnectionTestsIsland(0)));
        const NavMeshPolyRef connection = fixture.Mesh().AddOffMeshConnection(ConnectionTestsParams(c.start, Vector3f(20, 0, 0)));
        ASSERT_NE(0u, connection);
        const NavMeshOffMeshConnection* record = fixture.Mesh().GetOffMeshConnection(connection);
        EXPECT_EQ(c.connected, record->startPoly != 0) << c.start.x << " " << c.start.y;
        EXPECT_EQ(0u, record->endPoly);
    }
}

TEST(NavMeshOffMeshConnection, OneWayConnectionIsEnteredFromItsStartOnly)
{
    ScopedNavAllocationHooks hooks;
    MeshFixture fixture(MakeParams(4.0f));
    NavMesh& mesh = fixture.Mesh();
    NavMeshPolyRef west = 0, east = 0;
    ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(ConnectionTestsIsland(0), 1, &west));
    ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(ConnectionTestsIsland(2), 1, &east));
    const Vector3f start(3.5f, 0.0f, 1.0f), end(9.0f, 0.0f, 1.0f);
    const NavMeshPolyRef connection = mesh.AddOffMeshConnection(ConnectionTestsParams(start, end, false));
    ASSERT_NE(0u, connection);
    EXPECT_TRUE(ConnectionTestsHasLink(mesh, west | 1, connection));
    EXPECT_FALSE(ConnectionTestsHasLink(mesh, east | 0, connection));
    EXPECT_TRUE(ConnectionTestsHasLink(mesh, connection, east | 0));

    Vector3f a, b;
    EXPECT_EQ(kNavMeshSuccess, mesh.GetOffMeshConnectionEndPoints(west | 1, connection, &a, &b));
    EXPECT_EQ(start, a);
    EXPECT_EQ(end, b);
    EXPECT_EQ(kNavMeshSuccess, mesh.GetOffMeshConnectionEndPoints(east | 0, connection, &a, &b));
    EXPECT_EQ(end, a);
    EXPECT_EQ(start, b);
    EXPECT_EQ(kNavMeshFailure, mesh.GetOffMeshConnectionEndPoints(0, connection, &a, &b));
    EXPECT_EQ(kNavMeshFailure, mesh.GetOffMeshConnectionEndPoints(west | 0, connection, &a, &b));
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, mesh.GetOffMeshConnectionEndPoints(west | 1, west | 1, &a, &b));
}

TEST(NavMeshOffMeshConnection, ChangeCounterMovesWithConnectionsOnly)
{
    ScopedNavAllocationHooks hooks;
    MeshFixture fixture(MakeParams(4.0f));
    NavMesh& mesh = fixture.Mesh();
    EXPECT_EQ(1u, mesh.GetChangeCounter());
    NavMeshPolyRef west = 0, east = 0;
    ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(ConnectionTestsIsland(0), 1, &west));
    EXPECT_EQ(1u, mesh.GetChangeCounter());
    const NavMeshPolyRef connection = mesh.AddOffMeshConnection(ConnectionTestsParams(Vector3f(3, 0, 1), Vector3f(9, 0, 1)));
    EXPECT_EQ(2u, mesh.GetChangeCounter());
    EXPECT_EQ(kNavMeshSuccess, mesh.SetOffMeshConnectionCostOverride(connection, -5.0f));
    EXPECT_EQ(-1.0f, mesh.GetOffMeshConnection(connection)->costOverride);
    EXPECT_EQ(3u, mesh.GetChangeCounter());
    EXPECT_EQ(kNavMeshSuccess, mesh.SetOffMeshConnectionUserData(connection, 0));
    EXPECT_EQ(0u, mesh.GetPolygonUserData(connection));
    EXPECT_EQ(4u, mesh.GetChangeCounter());
    // A tile arriving under the end and leaving again re-snaps it without moving the counter.
    ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(ConnectionTestsIsland(2), 1, &east));
    EXPECT_NE(0u, mesh.GetOffMeshConnection(connection)->endPoly);
    ASSERT_EQ(kNavMeshSuccess, mesh.RemoveTile(east, nullptr, nullptr));
    EXPECT_EQ(4u, mesh.GetChangeCounter());
    // Refusals leave it too.
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, mesh.SetOffMeshConnectionCostOverride(west, 1.0f));
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, mesh.SetOffMeshConnectionUserData(west, 1));
    EXPECT_EQ(4u, mesh.GetChangeCounter());
    EXPECT_EQ(kNavMeshSuccess, mesh.RemoveOffMeshConnection(connection));
    EXPECT_EQ(5u, mesh.GetChangeCounter());
    EXPECT_EQ(nullptr, mesh.GetOffMeshConnection(connection));
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, mesh.RemoveOffMeshConnection(connection));
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, mesh.RemoveOffMeshConnection(west));
    EXPECT_FALSE(ConnectionTestsHasLink(mesh, west | 1, connection));
    EXPECT_EQ(5u, mesh.GetChangeCounter());
}

TEST(NavMeshOffMeshConnection, RecordKeepsWhatItWasGiven)
{
    ScopedNavAllocationHooks hooks;
    MeshFixture fixture(MakeParams(4.0f));
    NavMesh& mesh = fixture.Mesh();
    ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(ConnectionTestsIsland(0)));
    const NavMeshPolyRef connection = mesh.AddOffMeshConnection(ConnectionTestsParams(Vector3f(3, 0, 1), Vector3f(1, 0, 3)));
    const NavMeshOffMeshConnection* record = mesh.GetOffMeshConnection(connection);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(0.5f, record->width);
    EXPECT_EQ(3, record->linkType);
    EXPECT_EQ(2, record->area);
    EXPECT_EQ(4u, record->flags);
    EXPECT_EQ(2, mesh.GetPolygonArea(connection));
    uint32_t userId = 0;
    EXPECT_EQ(kNavMeshSuccess, mesh.GetOffMeshConnectionUserId(connection, &userId));
    EXPECT_EQ(77u, userId);
    userId = 5;
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, mesh.GetOffMeshConnectionUserId(connection + (uint64_t(1) << 48), &userId));
    EXPECT_EQ(5u, userId);
    EXPECT_EQ(kNavMeshSuccess, mesh.SetOffMeshConnectionCostOverride(connection, 2.5f));
    EXPECT_EQ(2.5f, record->costOverride);
    EXPECT_EQ(record, mesh.GetFirstOffMeshConnection());
    EXPECT_EQ(nullptr, mesh.GetNextOffMeshConnection(record));
    EXPECT_TRUE(mesh.IsValidRef(connection));
}

TEST(NavMeshOffMeshConnection, SlotSaltWrapsAndTheNextConnectionValidates)
{
    ScopedNavAllocationHooks hooks;
    MeshFixture fixture(MakeParams(4.0f));
    NavMesh& mesh = fixture.Mesh();
    ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(ConnectionTestsIsland(0)));
    const NavMeshOffMeshConnectionParams params = ConnectionTestsParams(Vector3f(3, 0, 1), Vector3f(1, 0, 3));
    NavMeshPolyRef connection = mesh.AddOffMeshConnection(params);
    const NavMeshPolyRef first = connection;
    EXPECT_EQ(1u, NavMesh::DecodeSalt(connection));
    for (int removal = 1; removal <= 65535; ++removal)
    {
        ASSERT_EQ(kNavMeshSuccess, mesh.RemoveOffMeshConnection(connection));
        connection = mesh.AddOffMeshConnection(params);
        ASSERT_EQ(0u, NavMesh::DecodePolyIndex(connection));
        ASSERT_EQ(removal == 65535 ? 1u : uint32_t(removal + 1), NavMesh::DecodeSalt(connection)) << removal;
        if (removal == 1)
        {
            EXPECT_FALSE(mesh.IsValidRef(first));
        }
    }
    EXPECT_TRUE(mesh.IsValidRef(connection));
    EXPECT_NE(nullptr, mesh.GetOffMeshConnection(connection));
    EXPECT_NE(0u, mesh.GetOffMeshConnection(connection)->startPoly);
}

TEST(NavMeshOffMeshConnection, RemoveAllLeavesNoLinksAndKeepsTheCounter)
{
    ScopedNavAllocationHooks hooks;
    MeshFixture fixture(MakeParams(4.0f));
    NavMesh& mesh = fixture.Mesh();
    NavMeshPolyRef west = 0;
    ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(ConnectionTestsIsland(0), 1, &west));
    const NavMeshPolyRef a = mesh.AddOffMeshConnection(ConnectionTestsParams(Vector3f(3, 0, 1), Vector3f(1, 0, 3)));
    const NavMeshPolyRef b = mesh.AddOffMeshConnection(ConnectionTestsParams(Vector3f(1, 0, 1), Vector3f(3, 0, 3)));
    const uint32_t counter = mesh.GetChangeCounter();
    mesh.RemoveAllOffMeshConnections();
    EXPECT_EQ(counter, mesh.GetChangeCounter());
    EXPECT_EQ(nullptr, mesh.GetFirstOffMeshConnection());
    EXPECT_FALSE(mesh.IsValidRef(a));
    EXPECT_FALSE(mesh.IsValidRef(b));
    for (uint32_t p = 0; p < 4; ++p)
    {
        for (const NavMeshLink* link = mesh.GetFirstLink(west | p); link != nullptr; link = mesh.GetNextLink(link))
        {
            EXPECT_FALSE(NavMesh::IsConnectionRef(link->ref));
        }
    }
}

TEST(NavMeshOffMeshConnection, PointsOutsideABoxClassifyByTheirSide)
{
    const Vector3f lo(0, 0, 0), hi(1, 1, 1);
    struct Case
    {
        Vector3f point;
        int side;
    };
    const Case cases[] = {{Vector3f(0.5f, 9, 0.5f), -1}, {Vector3f(1.0f, 0, 0.5f), 0},  {Vector3f(1.5f, 0, 1.5f), 1},
                          {Vector3f(0.5f, 0, 1.0f), 2},  {Vector3f(-0.5f, 0, 1.5f), 3}, {Vector3f(-0.1f, 0, 0.5f), 4},
                          {Vector3f(-1, 0, -1), 5},      {Vector3f(0.5f, 0, -0.1f), 6}, {Vector3f(2, 0, -2), 7}};
    for (const Case& c : cases)
        EXPECT_EQ(c.side, NavMesh::ClassifyOffMeshPoint(c.point, lo, hi)) << c.point.x << " " << c.point.z;
}

TEST(NavMeshOffMeshConnection, EndWithoutLinksIsDisconnectedWithItsTile)
{
    ScopedNavAllocationHooks hooks;
    MeshFixture fixture(MakeParams(4.0f));
    NavMesh& mesh = fixture.Mesh();
    NavMeshPolyRef west = 0;
    // Eight internal links fill the link pool exactly.
    ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(ConnectionTestsIsland(0), 1, &west));
    // The connection table may grow, the link pool may not: the ends snap without their links.
    Counters().allowed = 1;
    const NavMeshPolyRef connection = mesh.AddOffMeshConnection(ConnectionTestsParams(Vector3f(3, 0, 1), Vector3f(1, 0, 3)));
    Counters().allowed = -1;
    ASSERT_NE(0u, connection);
    EXPECT_EQ(west | 1, mesh.GetOffMeshConnection(connection)->startPoly);
    EXPECT_EQ(nullptr, mesh.GetFirstLink(connection));
    ASSERT_EQ(kNavMeshSuccess, mesh.RemoveTile(west, nullptr, nullptr));
    EXPECT_EQ(0u, mesh.GetOffMeshConnection(connection)->startPoly);
    EXPECT_EQ(0u, mesh.GetOffMeshConnection(connection)->endPoly);
    // Back with the tile, the ends snap again, links and all.
    ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(ConnectionTestsIsland(0), 1, &west));
    EXPECT_EQ(west | 1, mesh.GetOffMeshConnection(connection)->startPoly);
    EXPECT_TRUE(ConnectionTestsHasLink(mesh, west | 1, connection));
}
