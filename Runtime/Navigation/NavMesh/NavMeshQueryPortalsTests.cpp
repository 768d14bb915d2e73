#include "Runtime/Navigation/NavMesh/NavMeshQuery.h"

#include "Runtime/Navigation/NavMesh/NavMesh.h"
#include "Runtime/Navigation/NavMesh/Testing/NavMeshTestSupport.h"
#include "Tools/NavMeshDataWriter/NavMeshDataWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace NavMeshTesting;

namespace
{
// Quads [0,1]^2 (polygon 0), [1,2]x[0,1] (1) and [1,2]^2 (2): an L.
NavMeshQuadGridOptions PortalsTestsL()
{
    NavMeshQuadGridOptions options = QuadGrid(2, 2);
    options.areas = {0, 0, NavMeshQuadGridOptions::kHole, 0};
    return options;
}

struct PortalsTestsMesh
{
    explicit PortalsTestsMesh(const NavMeshQuadGridOptions& options, int nodes = 64) : fixture(MakeParams(8.0f))
    {
        EXPECT_EQ(kNavMeshSuccess, fixture.AddGrid(options, 1, &tile));
        query = NavMeshQuery::Create(&fixture.Mesh(), nodes);
    }
    ~PortalsTestsMesh() { NavMeshQuery::Destroy(query); }

    ScopedNavAllocationHooks hooks;
    MeshFixture fixture;
    NavMeshPolyRef tile = 0;
    NavMeshQuery* query = nullptr;
};

void PortalsTestsExpectNear(const Vector3f& expected, const Vector3f& actual, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-5f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-5f) << what;
    EXPECT_NEAR(expected.z, actual.z, 1e-5f) << what;
}

NavMeshPoly PortalsTestsQuad(uint16_t a, uint16_t b, uint16_t c, uint16_t d, const uint16_t (&neis)[4])
{
    NavMeshPoly poly = {};
    poly.verts[0] = a;
    poly.verts[1] = b;
    poly.verts[2] = c;
    poly.verts[3] = d;
    for (int i = 0; i < 4; ++i)
        poly.neis[i] = neis[i];
    poly.vertCount = 4;
    poly.flags = 1;
    return poly;
}
} // namespace

TEST(NavMeshQueryPortals, CornersTurnAroundTheInsideOfTheL)
{
    PortalsTestsMesh m(PortalsTestsL());
    const NavMeshPolyRef path[] = {m.tile | 0, m.tile | 1, m.tile | 2};
    Vector3f points[8];
    uint8_t flags[8];
    NavMeshPolyRef refs[8];
    int count = 0;
    EXPECT_EQ(kNavMeshSuccess, m.query->FindCorners(Vector3f(0.5f, 0, 0.5f), Vector3f(1.5f, 0, 1.8f), path, 3, points, flags, refs, &count, 8));
    ASSERT_EQ(3, count);
    EXPECT_EQ(Vector3f(0.5f, 0, 0.5f), points[0]);
    EXPECT_EQ(kNavMeshCornerStart, flags[0]);
    EXPECT_EQ(path[0], refs[0]);
    EXPECT_EQ(Vector3f(1.0f, 0, 1.0f), points[1]);
    EXPECT_EQ(0, flags[1]);
    EXPECT_EQ(path[2], refs[1]);
    EXPECT_EQ(Vector3f(1.5f, 0, 1.8f), points[2]);
    EXPECT_EQ(kNavMeshCornerEnd, flags[2]);
    EXPECT_EQ(0u, refs[2]);

    // Room for two: cut there. Flags and references are optional.
    EXPECT_EQ(kNavMeshSuccess | kNavMeshBufferTooSmall,
              m.query->FindCorners(Vector3f(0.5f, 0, 0.5f), Vector3f(1.5f, 0, 1.8f), path, 3, points, nullptr, nullptr, &count, 2));
    EXPECT_EQ(2, count);
    EXPECT_EQ(Vector3f(1.0f, 0, 1.0f), points[1]);
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam,
              m.query->FindCorners(Vector3f(0.5f, 0, 0.5f), Vector3f(1.5f, 0, 1.8f), nullptr, 0, points, flags, refs, &count, 8));
    const NavMeshPolyRef none[] = {0};
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam,
              m.query->FindCorners(Vector3f(0.5f, 0, 0.5f), Vector3f(1.5f, 0, 1.8f), none, 1, points, flags, refs, &count, 8));
}

TEST(NavMeshQueryPortals, OnePolygonPathGivesStartAndEnd)
{
    PortalsTestsMesh m(PortalsTestsL());
    const NavMeshPolyRef path[] = {m.tile | 0};
    Vector3f points[4];
    uint8_t flags[4];
    NavMeshPolyRef refs[4];
    int count = 0;
    EXPECT_EQ(kNavMeshSuccess, m.query->FindCorners(Vector3f(0.2f, 0, 0.2f), Vector3f(0.8f, 0, 0.6f), path, 1, points, flags, refs, &count, 4));
    ASSERT_EQ(2, count);
    EXPECT_EQ(kNavMeshCornerStart, flags[0]);
    EXPECT_EQ(kNavMeshCornerEnd, flags[1]);
    // The same point twice: one corner, the end's.
    EXPECT_EQ(kNavMeshSuccess, m.query->FindCorners(Vector3f(0.2f, 0, 0.2f), Vector3f(0.2f, 0, 0.2f), path, 1, points, flags, refs, &count, 4));
    ASSERT_EQ(1, count);
    EXPECT_EQ(kNavMeshCornerEnd, flags[0]);
    EXPECT_EQ(0u, refs[0]);
    // Points count as one below a squared distance of 2^-28: an end 2^-14 along x is a corner of
    // its own, one a step closer is not.
    const float apart = 0.25f + 1.0f / 16384.0f;
    const struct
    {
        float endX;
        int corners;
    } ends[] = {{apart, 2}, {std::nextafter(apart, 0.0f), 1}};
    for (const auto& end : ends)
    {
        EXPECT_EQ(kNavMeshSuccess, m.query->FindCorners(Vector3f(0.25f, 0, 0.25f), Vector3f(end.endX, 0, 0.25f), path, 1, points,
                                                        flags, refs, &count, 4));
        EXPECT_EQ(end.corners, count) << end.endX;
    }
    // Room for the start alone.
    EXPECT_EQ(kNavMeshSuccess | kNavMeshBufferTooSmall,
              m.query->FindCorners(Vector3f(0.2f, 0, 0.2f), Vector3f(0.8f, 0, 0.6f), path, 1, points, flags, refs, &count, 1));
    EXPECT_EQ(1, count);
}

TEST(NavMeshQueryPortals, BrokenPathEndsOnTheLastReachablePolygon)
{
    PortalsTestsMesh m(PortalsTestsL());
    // Polygons 0 and 2 only touch at a corner: no portal.
    const NavMeshPolyRef path[] = {m.tile | 0, m.tile | 2};
    Vector3f points[4];
    uint8_t flags[4];
    NavMeshPolyRef refs[4];
    int count = 0;
    EXPECT_EQ(kNavMeshSuccess | kNavMeshPartialResult,
              m.query->FindCorners(Vector3f(0.5f, 0, 0.5f), Vector3f(0.5f, 0, 1.8f), path, 2, points, flags, refs, &count, 4));
    ASSERT_EQ(2, count);
    EXPECT_EQ(Vector3f(0.5f, 0, 1.0f), points[1]);
    EXPECT_EQ(0, flags[1]);
    EXPECT_EQ(path[0], refs[1]);
    EXPECT_EQ(kNavMeshSuccess | kNavMeshPartialResult | kNavMeshBufferTooSmall,
              m.query->FindCorners(Vector3f(0.5f, 0, 0.5f), Vector3f(0.5f, 0, 1.8f), path, 2, points, flags, refs, &count, 2));
    EXPECT_EQ(2, count);
}

TEST(NavMeshQueryPortals, StartOnAConnectionPortalTakesTheEntryCorner)
{
    ScopedNavAllocationHooks hooks;
    MeshFixture fixture(MakeParams(4.0f));
    NavMeshPolyRef west = 0, east = 0;
    ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(QuadGrid(2, 2, 2.0f, 0, 0, 4.0f), 1, &west));
    ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(QuadGrid(2, 2, 2.0f, 2, 0, 4.0f), 1, &east));
    NavMeshOffMeshConnectionParams params = {};
    params.startPos = Vector3f(3.0f, 0.0f, 1.0f);
    params.endPos = Vector3f(9.0f, 0.0f, 1.0f);
    params.costOverride = -1.0f;
    params.flags = 1;
    const NavMeshPolyRef connection = fixture.Mesh().AddOffMeshConnection(params);
    ASSERT_NE(0u, connection);
    NavMeshQuery* query = NavMeshQuery::Create(&fixture.Mesh(), 0);
    const NavMeshPolyRef path[] = {west | 1, connection, east | 0};
    Vector3f points[8];
    uint8_t flags[8];
    NavMeshPolyRef refs[8];
    int count = 0;
    // Starting at the connection's start: its entry corner takes the start corner's place.
    EXPECT_EQ(kNavMeshSuccess, query->FindCorners(Vector3f(3.0f, 0, 1.0f), Vector3f(9.5f, 0, 1.5f), path, 3, points, flags, refs, &count, 8));
    ASSERT_GE(count, 2);
    EXPECT_EQ(Vector3f(3.0f, 0, 1.0f), points[0]);
    EXPECT_EQ(kNavMeshCornerOffMeshConnection, flags[0]);
    EXPECT_EQ(connection, refs[0]);
    EXPECT_EQ(kNavMeshCornerEnd, flags[count - 1]);
    // Starting a hair's breadth away: the start corner stays and the entry corner follows it.
    EXPECT_EQ(kNavMeshSuccess,
              query->FindCorners(Vector3f(3.0005f, 0, 1.0f), Vector3f(9.5f, 0, 1.5f), path, 3, points, flags, refs, &count, 8));
    ASSERT_GE(count, 3);
    EXPECT_EQ(kNavMeshCornerStart, flags[0]);
    EXPECT_EQ(kNavMeshCornerOffMeshConnection, flags[1]);
    EXPECT_EQ(Vector3f(3.0f, 0, 1.0f), points[1]);

    Vector3f left, right;
    EXPECT_EQ(kNavMeshSuccess, query->GetPortalPoints(connection, east | 0, &left, &right));
    EXPECT_EQ(params.endPos, left);
    EXPECT_EQ(params.endPos, right);
    EXPECT_EQ(kNavMeshFailure, query->GetPortalPoints(connection, east | 1, &left, &right));
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, query->GetPortalPoints(west | 0, east | 0, &left, &right));
    NavMeshQuery::Destroy(query);
}

TEST(NavMeshQueryPortals, CornersEndWhenAPortalPointIsNotANumber)
{
    ScopedNavAllocationHooks hooks;
    // Three quads in a row; the vertex at (2, 1), the left end of the second portal, is NaN in x.
    NavMeshTileDescription tile = BuildNavMeshQuadGridTile(QuadGrid(3, 1));
    tile.verts[size_t(2 + 1 * 4)].x = std::numeric_limits<float>::quiet_NaN();
    MeshFixture fixture(MakeParams(8.0f));
    NavMeshPolyRef ref = 0;
    ASSERT_EQ(kNavMeshSuccess, fixture.Add(WriteNavMeshTile(tile), 1, &ref));
    NavMeshQuery* query = NavMeshQuery::Create(&fixture.Mesh(), 0);
    const NavMeshPolyRef path[] = {ref | 0, ref | 1, ref | 2};
    Vector3f points[8];
    uint8_t flags[8];
    int count = 0;
    // Starting on the first portal skips it; the funnel's left side then meets the NaN.
    const NavMeshStatus status =
        query->FindCorners(Vector3f(1.0f, 0, 0.5f), Vector3f(2.5f, 0, 0.2f), path, 3, points, flags, nullptr, &count, 8);
    EXPECT_EQ(kNavMeshSuccess, status);
    ASSERT_GE(count, 2);
    EXPECT_LE(count, 8);
    EXPECT_EQ(kNavMeshCornerEnd, flags[count - 1]);
    EXPECT_EQ(Vector3f(2.5f, 0, 0.2f), points[count - 1]);
    NavMeshQuery::Destroy(query);
}

TEST(NavMeshQueryPortals, WallSegmentsLeaveOutWhatNeighboursCover)
{
    struct Case
    {
        int columnQuads;  // unit quads beside the 2 x 2 quad's +x edge, from z 0
        int walls;
        int portals;
    };
    // The quad's other three edges are walls in every case.
    const Case cases[] = {{0, 4, 0}, {1, 4, 1}, {2, 3, 2}};
    for (const Case& c : cases)
    {
        ScopedNavAllocationHooks hooks;
        MeshFixture fixture(MakeParams(2.0f));
        NavMeshPolyRef big = 0;
        ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(QuadGrid(1, 1, 2.0f, 0, 0, 2.0f), 1, &big));
        if (c.columnQuads > 0)
        {
            ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(QuadGrid(1, c.columnQuads, 1.0f, 1, 0, 2.0f)));
        }
        NavMeshQuery* query = NavMeshQuery::Create(&fixture.Mesh(), 0);
        NavMeshQueryFilter filter;
        float segments[16 * 6];
        NavMeshPolyRef refs[16];
        int count = 0;
        EXPECT_EQ(kNavMeshSuccess, query->GetPolygonWallSegments(big, filter, segments, nullptr, &count, 16));
        EXPECT_EQ(c.walls, count) << c.columnQuads;
        EXPECT_EQ(kNavMeshSuccess, query->GetPolygonWallSegments(big, filter, segments, refs, &count, 16));
        EXPECT_EQ(c.walls + c.portals, count) << c.columnQuads;
        int portals = 0;
        for (int i = 0; i < count; ++i)
            portals += refs[i] != 0 ? 1 : 0;
        EXPECT_EQ(c.portals, portals) << c.columnQuads;
        if (c.columnQuads == 1)
        {
            // The +x edge runs from (2, 2) to (2, 0): the wall is its first half, the portal the rest.
            bool sawHalfWall = false;
            for (int i = 0; i < count; ++i)
            {
                const float* s = segments + i * 6;
                if (refs[i] == 0 && s[0] == 2.0f && s[3] == 2.0f)
                {
                    sawHalfWall = true;
                    EXPECT_FLOAT_EQ(2.0f, s[2]);
                    EXPECT_NEAR(2.0f - 2.0f * 127.0f / 255.0f, s[5], 1e-5f);
                }
            }
            EXPECT_TRUE(sawHalfWall);
        }
        // Room for one.
        EXPECT_EQ(kNavMeshSuccess | kNavMeshBufferTooSmall, query->GetPolygonWallSegments(big, filter, segments, nullptr, &count, 1));
        EXPECT_EQ(1, count);
        NavMeshQuery::Destroy(query);
    }
}

TEST(NavMeshQueryPortals, WallSegmentsOfInternalEdgesFollowTheFilter)
{
    NavMeshQuadGridOptions options = QuadGrid(3, 1);
    options.areas = {0, 0, 4};
    PortalsTestsMesh m(options);
    NavMeshQueryFilter filter;
    float segments[8 * 6];
    NavMeshPolyRef refs[8];
    int count = 0;
    // The middle quad: top and bottom are walls; its neighbours pass.
    EXPECT_EQ(kNavMeshSuccess, m.query->GetPolygonWallSegments(m.tile | 1, filter, segments, nullptr, &count, 8));
    EXPECT_EQ(2, count);
    EXPECT_EQ(kNavMeshSuccess, m.query->GetPolygonWallSegments(m.tile | 1, filter, segments, refs, &count, 8));
    EXPECT_EQ(4, count);
    filter.SetIncludeFlags(~(1u << 4));
    EXPECT_EQ(kNavMeshSuccess, m.query->GetPolygonWallSegments(m.tile | 1, filter, segments, nullptr, &count, 8));
    EXPECT_EQ(3, count);
    // With references every internal edge is reported with its neighbour, whatever the filter.
    EXPECT_EQ(kNavMeshSuccess, m.query->GetPolygonWallSegments(m.tile | 1, filter, segments, refs, &count, 8));
    EXPECT_EQ(4, count);
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, m.query->GetPolygonWallSegments(m.tile | 3, filter, segments, refs, &count, 8));
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam,
              m.query->GetPolygonWallSegments(NavMesh::EncodeConnectionRef(1, 0), filter, segments, refs, &count, 8));
}

TEST(NavMeshQueryPortals, DistanceToWallFindsTheNearestWall)
{
    NavMeshQuadGridOptions options = QuadGrid(4, 1);
    options.areas = {3, 3, 3, 3};
    PortalsTestsMesh m(options);
    NavMeshQueryFilter filter;
    float distance = 0.0f;
    Vector3f hit(7, 7, 7), normal;
    uint32_t flags = 0;
    EXPECT_EQ(kNavMeshSuccess, m.query->FindDistanceToWall(m.tile | 1, Vector3f(1.5f, 0, 0.3f), filter, &distance, &hit, &normal, &flags));
    EXPECT_NEAR(0.3f, distance, 1e-6f);
    PortalsTestsExpectNear(Vector3f(1.5f, 0, 0.0f), hit, "hit");
    PortalsTestsExpectNear(Vector3f(0, 0, 1), normal, "normal");
    EXPECT_EQ(1u << 3, flags);
    // On the wall: the edge's own normal.
    EXPECT_EQ(kNavMeshSuccess, m.query->FindDistanceToWall(m.tile | 3, Vector3f(4.0f, 0, 0.5f), filter, &distance, &hit, &normal, nullptr));
    EXPECT_NEAR(0.0f, distance, 1e-6f);
    PortalsTestsExpectNear(Vector3f(-1, 0, 0), normal, "normal on the wall");
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, m.query->FindDistanceToWall(0, Vector3f(0, 0, 0), filter, &distance, &hit, &normal, nullptr));
}

TEST(NavMeshQueryPortals, DistanceToWallWithoutAWallInReachReportsNone)
{
    // A pool of 16 nodes in the middle of a 24 x 24 grid never reaches the border.
    PortalsTestsMesh m(QuadGrid(24, 24, 1.0f, 0, 0, 32.0f), 16);
    NavMeshQueryFilter filter;
    float distance = 0.0f;
    Vector3f hit(7, 7, 7), normal(5, 5, 5);
    const NavMeshPolyRef start = m.tile | NavMeshPolyRef(12 + 12 * 24);
    const NavMeshStatus status = m.query->FindDistanceToWall(start, Vector3f(12.5f, 0, 12.5f), filter, &distance, &hit, &normal, nullptr);
    EXPECT_EQ(kNavMeshSuccess | kNavMeshOutOfNodes, status);
    EXPECT_FLOAT_EQ(1.8446743e19f, distance);
    EXPECT_EQ(Vector3f(0, 0, 0), normal);
    EXPECT_EQ(Vector3f(7, 7, 7), hit);
}

TEST(NavMeshQueryPortals, NeighbourhoodNeverHoldsOverlappingPolygons)
{
    ScopedNavAllocationHooks hooks;
    // A spiral ramp: 0 -> 1 -> 2 -> 3 -> 4, where 4 lies over 0 in x-z.
    NavMeshTileDescription tile;
    tile.verts = {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(1, 0, 0), Vector3f(2, 0, 1), Vector3f(2, 0, 0),
                  Vector3f(1, 0, 2), Vector3f(2, 0, 2), Vector3f(0, 0, 2), Vector3f(0, 2, 0), Vector3f(0, 2, 1), Vector3f(1, 2, 1),
                  Vector3f(1, 2, 0)};
    tile.polys = {PortalsTestsQuad(0, 1, 2, 3, {0, 0, 2, 0}),  PortalsTestsQuad(3, 2, 4, 5, {1, 3, 0, 0}),
                  PortalsTestsQuad(2, 6, 7, 4, {4, 0, 0, 2}),  PortalsTestsQuad(1, 8, 6, 2, {0, 0, 3, 5}),
                  PortalsTestsQuad(9, 10, 11, 12, {0, 4, 0, 0})};
    tile.detailMeshes.assign(5, NavMeshDetailMesh());
    tile.bmax[0] = tile.bmax[2] = 2.0f;
    tile.bmax[1] = 2.0f;
    MeshFixture fixture(MakeParams(2.0f));
    NavMeshPolyRef ref = 0;
    ASSERT_EQ(kNavMeshSuccess, fixture.Add(WriteNavMeshTile(tile), 1, &ref));
    NavMeshQuery* query = NavMeshQuery::Create(&fixture.Mesh(), 0);
    NavMeshQueryFilter filter;
    NavMeshPolyRef refs[8], parents[8];
    int count = 0;
    EXPECT_EQ(kNavMeshSuccess, query->FindLocalNeighbourhood(ref, Vector3f(0.5f, 0, 0.5f), 5.0f, filter, refs, parents, &count, 8));
    ASSERT_EQ(4, count);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(ref | NavMeshPolyRef(i), refs[i]);
        EXPECT_EQ(i == 0 ? 0 : (ref | NavMeshPolyRef(i - 1)), parents[i]);
    }
    // The radius stops the walk at portals farther from the centre.
    EXPECT_EQ(kNavMeshSuccess, query->FindLocalNeighbourhood(ref, Vector3f(0.5f, 0, 0.5f), 0.6f, filter, refs, nullptr, &count, 8));
    EXPECT_EQ(2, count);
    EXPECT_EQ(kNavMeshSuccess | kNavMeshBufferTooSmall,
              query->FindLocalNeighbourhood(ref, Vector3f(0.5f, 0, 0.5f), 5.0f, filter, refs, parents, &count, 2));
    EXPECT_EQ(2, count);
    EXPECT_EQ(kNavMeshSuccess | kNavMeshBufferTooSmall,
              query->FindLocalNeighbourhood(ref, Vector3f(0.5f, 0, 0.5f), 5.0f, filter, refs, parents, &count, 0));
    EXPECT_EQ(0, count);
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam,
              query->FindLocalNeighbourhood(ref | 7, Vector3f(0.5f, 0, 0.5f), 5.0f, filter, refs, parents, &count, 8));
    NavMeshQuery::Destroy(query);
}
