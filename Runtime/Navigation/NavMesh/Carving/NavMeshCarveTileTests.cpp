#include "Runtime/Navigation/NavMesh/Carving/NavMeshCarveTile.h"

#include "Runtime/Navigation/NavMesh/NavMeshQuery.h"
#include "Runtime/Navigation/NavMesh/Testing/NavMeshTestSupport.h"
#include "Tools/NavMeshDataWriter/NavMeshDataWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace NavMeshTesting;

namespace
{
const float kTileSize = 16.0f;
const float kWalkableHeight = 2.0f;
const float kWalkableRadius = 0.5f;

// 4 x 4 flat quads of 4 units, two detail triangles each, portals on the border.
std::vector<uint8_t> FixtureTile(NavMeshTileByteOrder order = NavMeshTileByteOrder::kNative)
{
    return WriteNavMeshTile(BuildNavMeshQuadGridTile(QuadGrid(4, 4, 4.0f, 0, 0, kTileSize)), order);
}

NavMeshCarveShape BoxShape(const Vector3f& position, const Vector3f& extents, int32_t kind = NavMeshCarveShape::kBox)
{
    NavMeshCarveShape shape;
    shape.kind = kind;
    shape.position = position;
    shape.extents = extents;
    shape.axisX = Vector3f(1, 0, 0);
    shape.axisY = Vector3f(0, 1, 0);
    shape.axisZ = Vector3f(0, 0, 1);
    shape.boundsMin = position - extents;
    shape.boundsMax = position + extents;
    return shape;
}

struct Rebuilt
{
    int32_t status = -1;
    std::vector<uint8_t> blob;
    bool hadData = false;
};

Rebuilt Rebuild(const std::vector<uint8_t>& source, const std::vector<NavMeshCarveShape>& shapes)
{
    Rebuilt result;
    uint8_t* data = reinterpret_cast<uint8_t*>(1);
    int32_t size = -1;
    result.status = RebuildCarvedTile(&data, &size, source.data(), int32_t(source.size()), int32_t(shapes.size()), shapes.data(),
                                      kWalkableHeight, kWalkableRadius, kTileSize);
    result.hadData = data != nullptr;
    if (data != nullptr)
    {
        result.blob.assign(data, data + size);
        NavFree(data);
    }
    return result;
}

const NavMeshTileHeader& HeaderOf(const std::vector<uint8_t>& blob)
{
    return *reinterpret_cast<const NavMeshTileHeader*>(blob.data());
}

float PolygonArea(const NavMeshTile& tile, const NavMeshPoly& poly)
{
    float twice = 0.0f;
    for (int k = 0; k < poly.vertCount; ++k)
    {
        const Vector3f& a = tile.verts[poly.verts[k]];
        const Vector3f& b = tile.verts[poly.verts[(k + 1) % poly.vertCount]];
        twice += a.z * b.x - a.x * b.z;
    }
    return twice * 0.5f;
}
} // namespace

TEST(NavMeshCarveTile, StatusesOfTheRebuild)
{
    ScopedNavAllocationHooks hooks;
    const std::vector<uint8_t> tile = FixtureTile();
    const Vector3f centre(8, 0.5f, 8.5f), extents(1, 0.5f, 1.5f);
    const struct
    {
        const char* name;
        std::vector<uint8_t> source;
        std::vector<NavMeshCarveShape> shapes;
        int32_t status;
        bool data;
    } cases[] = {
        {"no shapes", tile, {}, kNavMeshCarveNothingCarved, false},
        {"reversed blob", FixtureTile(NavMeshTileByteOrder::kReversed), {BoxShape(centre, extents)}, kNavMeshCarveSourceInvalid, false},
        {"kind 2 is ignored", tile, {BoxShape(centre, extents, 2)}, kNavMeshCarveNothingCarved, false},
        {"whole tile covered", tile, {BoxShape(Vector3f(8, 0.5f, 8), Vector3f(10, 0.5f, 10))}, kNavMeshCarveRebuilt, false},
        {"far above the surface", tile, {BoxShape(Vector3f(8, 4.5f, 8), Vector3f(1, 0.5f, 1), NavMeshCarveShape::kCapsule)},
         kNavMeshCarveNothingCarved, false},
        {"a NaN extent is skipped", tile, {BoxShape(centre, Vector3f(1, NAN, 1))}, kNavMeshCarveNothingCarved, false},
        {"one box", tile, {BoxShape(centre, extents)}, kNavMeshCarveRebuilt, true},
    };
    for (const auto& c : cases)
    {
        const Rebuilt rebuilt = Rebuild(c.source, c.shapes);
        EXPECT_EQ(c.status, rebuilt.status) << c.name;
        EXPECT_EQ(c.data, rebuilt.hadData) << c.name;
    }
    // A cut-off blob fails the mesh's own checks before anything reads its counts.
    std::vector<uint8_t> truncated = tile;
    truncated.resize(truncated.size() - 8);
    EXPECT_EQ(kNavMeshCarveSourceInvalid, Rebuild(truncated, {BoxShape(centre, extents)}).status);
    EXPECT_EQ(0, LiveBlocks());
}

TEST(NavMeshCarveTile, BoxCutsAnExactHoleThatQueriesSee)
{
    ScopedNavAllocationHooks hooks;
    const std::vector<uint8_t> source = FixtureTile();
    const Rebuilt rebuilt = Rebuild(source, {BoxShape(Vector3f(8, 0.5f, 8.5f), Vector3f(1, 0.5f, 1.5f))});
    ASSERT_EQ(kNavMeshCarveRebuilt, rebuilt.status);
    ASSERT_FALSE(rebuilt.blob.empty());
    const NavMeshTileHeader& header = HeaderOf(rebuilt.blob);
    EXPECT_EQ(0, header.bvNodeCount);
    EXPECT_EQ(header.polyCount, header.detailMeshCount);
    EXPECT_EQ(0, std::memcmp(header.bmin, HeaderOf(source).bmin, sizeof(header.bmin) * 2));

    NavMeshParams params = MakeParams(kTileSize);
    MeshFixture fixture(params);
    NavMeshPolyRef tileRef = 0;
    ASSERT_TRUE(NavMeshStatusSucceeded(fixture.Add(rebuilt.blob, 1, &tileRef)));
    const NavMeshTile& tile = *fixture.Mesh().GetTileFromRef(tileRef);

    float area = 0.0f;
    int holeCorners = 0;
    for (int32_t p = 0; p < header.polyCount; ++p)
    {
        const NavMeshPoly& poly = tile.polys[p];
        area += PolygonArea(tile, poly);
        for (int k = 0; k < poly.vertCount; ++k)
        {
            const Vector3f& a = tile.verts[poly.verts[k]];
            const Vector3f& b = tile.verts[poly.verts[(k + 1) % poly.vertCount]];
            EXPECT_FALSE(a.x > 6.5f + 1e-4f && a.x < 9.5f - 1e-4f && a.z > 6.5f + 1e-4f && a.z < 10.5f - 1e-4f)
                << "vertex inside the hole at " << a.x << ", " << a.z;
            // Every edge on the tile's outline leads to the neighbour on its side.
            uint16_t side = 0xFFFF;
            if (a.x == 16.0f && b.x == 16.0f)
                side = 0;
            else if (a.z == 16.0f && b.z == 16.0f)
                side = 2;
            else if (a.x == 0.0f && b.x == 0.0f)
                side = 4;
            else if (a.z == 0.0f && b.z == 0.0f)
                side = 6;
            if (side != 0xFFFF)
            {
                EXPECT_EQ(kNavMeshPortalEdgeBit | side, poly.neis[k]) << "edge at " << a.x << ", " << a.z;
            }
            else
            {
                // The hole's rim and the cuts inside the tile lead to no other tile.
                EXPECT_EQ(0, poly.neis[k] & kNavMeshPortalEdgeBit) << "edge at " << a.x << ", " << a.z;
            }
        }
    }
    for (int32_t v = 0; v < header.vertCount; ++v)
    {
        const Vector3f& p = tile.verts[v];
        const bool cornerX = std::fabs(p.x - 6.5f) < 1e-5f || std::fabs(p.x - 9.5f) < 1e-5f;
        const bool cornerZ = std::fabs(p.z - 6.5f) < 1e-5f || std::fabs(p.z - 10.5f) < 1e-5f;
        holeCorners += cornerX && cornerZ ? 1 : 0;
    }
    EXPECT_NEAR(244.0f, area, 1e-3f);
    EXPECT_EQ(4, holeCorners);

    NavMeshQuery* query = NavMeshQuery::Create(&fixture.Mesh(), 256);
    ASSERT_NE(nullptr, query);
    NavMeshQueryFilter filter;
    NavMeshPolyRef start = 0;
    Vector3f nearest;
    ASSERT_TRUE(NavMeshStatusSucceeded(query->FindNearestPolygon(Vector3f(1, 0, 7), Vector3f(0.5f, 1, 0.5f), filter, &start, &nearest)));
    NavMeshRaycastHit hit;
    int visited = 0;
    ASSERT_TRUE(NavMeshStatusSucceeded(query->Raycast(start, Vector3f(1, 0, 7), Vector3f(15, 0, 7), filter, &hit, nullptr, &visited, 0)));
    EXPECT_NEAR(0.3928571f, hit.t, 1e-6f);
    EXPECT_NEAR(-1.0f, hit.normalX, 1e-6f);
    EXPECT_NEAR(0.0f, hit.normalZ, 1e-6f);
    NavMeshQuery::Destroy(query);
}

// The source's outline of solid edges is where the walk over the cut polygons ends, as a hole's rim
// is: a box over the tile's corner takes the 3 x 3 beside the corner and leaves the rest.
TEST(NavMeshCarveTile, BoxOverACornerWithSolidOutlineCutsOnlyThere)
{
    ScopedNavAllocationHooks hooks;
    NavMeshQuadGridOptions grid = QuadGrid(4, 4, 4.0f, 0, 0, kTileSize);
    grid.borderPortals = false;
    const std::vector<uint8_t> source = WriteNavMeshTile(BuildNavMeshQuadGridTile(grid));
    const Rebuilt rebuilt = Rebuild(source, {BoxShape(Vector3f(2.5f, 0.5f, 2.5f), Vector3f(1, 0.5f, 1))});
    ASSERT_EQ(kNavMeshCarveRebuilt, rebuilt.status);
    ASSERT_FALSE(rebuilt.blob.empty());

    MeshFixture fixture(MakeParams(kTileSize));
    NavMeshPolyRef tileRef = 0;
    ASSERT_TRUE(NavMeshStatusSucceeded(fixture.Add(rebuilt.blob, 1, &tileRef)));
    const NavMeshTile& tile = *fixture.Mesh().GetTileFromRef(tileRef);
    float area = 0.0f;
    for (int32_t p = 0; p < HeaderOf(rebuilt.blob).polyCount; ++p)
        area += PolygonArea(tile, tile.polys[p]);
    EXPECT_NEAR(256.0f - 9.0f, area, 1e-3f);

    NavMeshQuery* query = NavMeshQuery::Create(&fixture.Mesh(), 256);
    ASSERT_NE(nullptr, query);
    NavMeshQueryFilter filter;
    NavMeshPolyRef start = 0;
    Vector3f nearest;
    ASSERT_TRUE(NavMeshStatusSucceeded(query->FindNearestPolygon(Vector3f(8, 0, 2.5f), Vector3f(0.5f, 1, 0.5f), filter, &start, &nearest)));
    NavMeshRaycastHit hit;
    ASSERT_TRUE(NavMeshStatusSucceeded(query->Raycast(start, Vector3f(8, 0, 2.5f), Vector3f(0, 0, 2.5f), filter, &hit, nullptr, nullptr, 0)));
    EXPECT_NEAR(0.5f, hit.t, 1e-6f);
    EXPECT_NEAR(1.0f, hit.normalX, 1e-6f);
    // Beyond the cut the corner's own quads are whole.
    ASSERT_TRUE(NavMeshStatusSucceeded(query->FindNearestPolygon(Vector3f(2.5f, 0, 6), Vector3f(0.5f, 1, 0.5f), filter, &start, &nearest)));
    ASSERT_TRUE(NavMeshStatusSucceeded(query->Raycast(start, Vector3f(2.5f, 0, 6), Vector3f(2.5f, 0, 15), filter, &hit, nullptr, nullptr, 0)));
    EXPECT_EQ(1.0f, hit.t);
    NavMeshQuery::Destroy(query);
}

// Quads raised to 1 at their centres over detail triangles: the corners cut into the quads lie on
// the triangles a quarter of the way from the centre to a corner at 0, so at 0.75, not at the
// quads' own flat 0.
TEST(NavMeshCarveTile, CutCornersTakeTheHeightOfTheDetailSurface)
{
    ScopedNavAllocationHooks hooks;
    NavMeshQuadGridOptions grid = QuadGrid(4, 4, 4.0f, 0, 0, kTileSize);
    grid.centreHeight = [](float, float) { return 1.0f; };
    const std::vector<uint8_t> source = WriteNavMeshTile(BuildNavMeshQuadGridTile(grid));
    const Rebuilt rebuilt = Rebuild(source, {BoxShape(Vector3f(8, 0.5f, 8.5f), Vector3f(1, 0.5f, 1.5f))});
    ASSERT_EQ(kNavMeshCarveRebuilt, rebuilt.status);
    MeshFixture fixture(MakeParams(kTileSize));
    NavMeshPolyRef tileRef = 0;
    ASSERT_TRUE(NavMeshStatusSucceeded(fixture.Add(rebuilt.blob, 1, &tileRef)));
    const NavMeshTile& tile = *fixture.Mesh().GetTileFromRef(tileRef);
    int corners = 0;
    for (int32_t v = 0; v < tile.header->vertCount; ++v)
    {
        const Vector3f& p = tile.verts[v];
        const bool cornerX = std::fabs(p.x - 6.5f) < 1e-5f || std::fabs(p.x - 9.5f) < 1e-5f;
        const bool cornerZ = std::fabs(p.z - 6.5f) < 1e-5f || std::fabs(p.z - 10.5f) < 1e-5f;
        if (cornerX && cornerZ)
        {
            ++corners;
            EXPECT_NEAR(0.75f, p.y, 1e-4f) << p.x << ", " << p.z;
        }
    }
    EXPECT_EQ(4, corners);
}

TEST(NavMeshCarveTile, DetailMeshesFollowThePolygonKinds)
{
    ScopedNavAllocationHooks hooks;
    const std::vector<uint8_t> source = FixtureTile();
    // A box turned by 45 degrees leaves triangles and other shapes beside the quads.
    NavMeshCarveShape turned = BoxShape(Vector3f(8, 0.5f, 8), Vector3f(1, 0.5f, 1));
    turned.axisX = Vector3f(0.70710677f, 0, 0.70710677f);
    turned.axisZ = Vector3f(-0.70710677f, 0, 0.70710677f);
    turned.boundsMin = Vector3f(8 - 1.4142135f, 0, 8 - 1.4142135f);
    turned.boundsMax = Vector3f(8 + 1.4142135f, 1, 8 + 1.4142135f);
    const Rebuilt rebuilt = Rebuild(source, {turned});
    ASSERT_EQ(kNavMeshCarveRebuilt, rebuilt.status);
    MeshFixture fixture(MakeParams(kTileSize));
    NavMeshPolyRef tileRef = 0;
    ASSERT_TRUE(NavMeshStatusSucceeded(fixture.Add(rebuilt.blob, 1, &tileRef)));
    const NavMeshTile& tile = *fixture.Mesh().GetTileFromRef(tileRef);
    MeshFixture baked(MakeParams(kTileSize));
    NavMeshPolyRef bakedRef = 0;
    ASSERT_TRUE(NavMeshStatusSucceeded(baked.Add(source, 1, &bakedRef)));
    const NavMeshTile& original = *baked.Mesh().GetTileFromRef(bakedRef);

    int fans = 0, rebuiltDetails = 0;
    for (int32_t p = 0; p < tile.header->polyCount; ++p)
    {
        const NavMeshPoly& poly = tile.polys[p];
        const NavMeshDetailMesh& detail = tile.detailMeshes[p];
        if (poly.vertCount == 4)
        {
            // Quads (untouched, or cut from a quad without detail vertices) keep two triangles over
            // their own corners.
            EXPECT_EQ(0, detail.vertCount);
            EXPECT_EQ(2, detail.triCount);
            ++fans;
            continue;
        }
        // Other shapes cut from a quad get a detail mesh of their own: every corner a detail vertex.
        EXPECT_GT(detail.triCount, 0);
        EXPECT_GE(detail.vertCount, 3);
        for (uint32_t t = 0; t < detail.triCount; ++t)
        {
            for (int k = 0; k < 3; ++k)
                EXPECT_GE(tile.detailTris[detail.triBase + t].verts[k], poly.vertCount);
        }
        ++rebuiltDetails;
    }
    EXPECT_GT(fans, 0);
    // The corner quad was never cut: its detail triangles are the baked ones byte for byte.
    int32_t cornerQuad = -1;
    for (int32_t p = 0; p < tile.header->polyCount; ++p)
    {
        for (int k = 0; k < tile.polys[p].vertCount; ++k)
        {
            const Vector3f& v = tile.verts[tile.polys[p].verts[k]];
            if (v.x == 0.0f && v.z == 0.0f)
                cornerQuad = p;
        }
    }
    ASSERT_NE(-1, cornerQuad);
    EXPECT_EQ(0, std::memcmp(&tile.detailTris[tile.detailMeshes[cornerQuad].triBase],
                             &original.detailTris[original.detailMeshes[0].triBase], sizeof(NavMeshDetailTriangle) * 2));
    EXPECT_GT(rebuiltDetails, 0);
}

TEST(NavMeshCarveTile, RebuildThatWouldWrapVertexIndicesKeepsTheBakedTile)
{
    ScopedNavAllocationHooks hooks;
    // Unused vertices (far above, so nothing welds to them) fill the 16-bit range but for a few:
    // the hole's new corners would get indices past 65535.
    NavMeshTileDescription tile = BuildNavMeshQuadGridTile(QuadGrid(4, 4, 4.0f, 0, 0, kTileSize));
    while (tile.verts.size() < 65530)
        tile.verts.push_back(Vector3f(float(tile.verts.size() % 16), 100.0f, 0.0f));
    const std::vector<uint8_t> crowded = WriteNavMeshTile(tile);
    const NavMeshCarveShape box = BoxShape(Vector3f(8, 0.5f, 8.5f), Vector3f(1, 0.5f, 1.5f));
    const Rebuilt rebuilt = Rebuild(crowded, {box});
    EXPECT_EQ(kNavMeshCarveNothingCarved, rebuilt.status);
    EXPECT_FALSE(rebuilt.hadData);
    // A little more room and the same tile carves.
    tile.verts.resize(65000);
    EXPECT_EQ(kNavMeshCarveRebuilt, Rebuild(WriteNavMeshTile(tile), {box}).status);
}

TEST(NavMeshCarveTile, ShapeOrderDoesNotChangeTheBytes)
{
    ScopedNavAllocationHooks hooks;
    const std::vector<uint8_t> source = FixtureTile();
    const NavMeshCarveShape a = BoxShape(Vector3f(8, 0.5f, 8.5f), Vector3f(1, 0.5f, 1.5f));
    const NavMeshCarveShape b = BoxShape(Vector3f(13, 0.5f, 3), Vector3f(1, 0.5f, 1.5f));
    std::vector<NavMeshCarveShape> forward = {a, b}, backward = {b, a};
    std::sort(forward.begin(), forward.end(), CompareCarveShapes);
    std::sort(backward.begin(), backward.end(), CompareCarveShapes);
    const Rebuilt first = Rebuild(source, forward);
    const Rebuilt second = Rebuild(source, backward);
    ASSERT_EQ(kNavMeshCarveRebuilt, first.status);
    ASSERT_FALSE(first.blob.empty());
    EXPECT_EQ(first.blob, second.blob);
    EXPECT_NE(first.blob, Rebuild(source, {a}).blob);
}

TEST(NavMeshCarveTile, CompareCarveShapesOrdersByXThenZThenYThenLargerFirst)
{
    const NavMeshCarveShape small = BoxShape(Vector3f(1, 1, 1), Vector3f(1, 1, 1));
    const NavMeshCarveShape large = BoxShape(Vector3f(1, 1, 1), Vector3f(2, 2, 2));
    EXPECT_TRUE(CompareCarveShapes(BoxShape(Vector3f(0, 9, 9), Vector3f(1, 1, 1)), small));
    EXPECT_TRUE(CompareCarveShapes(BoxShape(Vector3f(1, 9, 0), Vector3f(1, 1, 1)), small));
    EXPECT_TRUE(CompareCarveShapes(BoxShape(Vector3f(1, 0, 1), Vector3f(1, 1, 1)), small));
    EXPECT_TRUE(CompareCarveShapes(large, small));
    EXPECT_FALSE(CompareCarveShapes(small, large));
    EXPECT_FALSE(CompareCarveShapes(small, small));
}
