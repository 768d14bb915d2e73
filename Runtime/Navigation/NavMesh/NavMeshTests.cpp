#include "Runtime/Navigation/NavMesh/NavMesh.h"

#include "Runtime/Navigation/NavMesh/NavMeshQuery.h"
#include "Runtime/Navigation/NavMesh/Testing/NavMeshTestSupport.h"
#include "Tools/NavMeshDataWriter/NavMeshDataWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

using namespace NavMeshTesting;

namespace
{
NavMeshTileDescription MeshTestsGrid(bool tree = true)
{
    NavMeshQuadGridOptions options = QuadGrid(2, 2);
    options.centreHeight = [](float, float) { return 0.25f; };
    options.buildTree = tree;
    return BuildNavMeshQuadGridTile(options);
}

struct MeshRefusalCase
{
    const char* name;
    std::function<void(NavMeshTileDescription&)> spoilDescription;
    std::function<void(std::vector<uint8_t>&)> spoilBytes;
    NavMeshStatus expected;
};

void MeshTestsPatchWord(std::vector<uint8_t>& blob, size_t offset, int32_t value)
{
    memcpy(blob.data() + offset, &value, 4);
}

void MeshTestsPatchFloat(std::vector<uint8_t>& blob, size_t offset, float value)
{
    memcpy(blob.data() + offset, &value, 4);
}

int MeshTestsCountLinksTo(const NavMesh& mesh, NavMeshPolyRef from, NavMeshPolyRef to)
{
    int count = 0;
    for (const NavMeshLink* link = mesh.GetFirstLink(from); link != nullptr; link = mesh.GetNextLink(link))
        count += link->ref == to ? 1 : 0;
    return count;
}
} // namespace

TEST(NavMesh, AddTileRefusesBadBlobsAndLeavesThemUnchanged)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const MeshRefusalCase cases[] = {
        {"magic", nullptr, [](std::vector<uint8_t>& b) { MeshTestsPatchWord(b, 0, 0x444E4157); }, kNavMeshFailure | kNavMeshWrongMagic},
        {"reversed magic", nullptr, [](std::vector<uint8_t>& b) { MeshTestsPatchWord(b, 0, 0x56414E44); }, kNavMeshFailure | kNavMeshWrongMagic},
        {"version", nullptr, [](std::vector<uint8_t>& b) { MeshTestsPatchWord(b, 4, 15); }, kNavMeshFailure | kNavMeshWrongVersion},
        {"trailing bytes", nullptr, [](std::vector<uint8_t>& b) { b.resize(b.size() + 4, 0); }, kNavMeshFailure},
        {"one byte short", nullptr, [](std::vector<uint8_t>& b) { b.resize(b.size() - 1); }, kNavMeshFailure},
        {"shorter than a header", nullptr, [](std::vector<uint8_t>& b) { b.resize(68); }, kNavMeshFailure},
        {"negative count", nullptr, [](std::vector<uint8_t>& b) { MeshTestsPatchWord(b, 40, -1); }, kNavMeshFailure},
        {"detail meshes differ from polygons", [](NavMeshTileDescription& d) { d.detailMeshes.pop_back(); }, nullptr, kNavMeshFailure},
        {"polygon of 2 vertices", [](NavMeshTileDescription& d) { d.polys[1].vertCount = 2; }, nullptr, kNavMeshFailure},
        {"polygon of 0 vertices", [](NavMeshTileDescription& d) { d.polys[1].vertCount = 0; }, nullptr, kNavMeshFailure},
        {"polygon of 7 vertices", [](NavMeshTileDescription& d) { d.polys[1].vertCount = 7; }, nullptr, kNavMeshFailure},
        {"vertex index beyond the vertices", [](NavMeshTileDescription& d) { d.polys[2].verts[3] = uint16_t(d.verts.size()); }, nullptr,
         kNavMeshFailure},
        {"internal neighbour beyond the polygons", [](NavMeshTileDescription& d) { d.polys[0].neis[2] = uint16_t(d.polys.size() + 1); },
         nullptr, kNavMeshFailure},
        {"border side 8", [](NavMeshTileDescription& d) { d.polys[0].neis[0] = 0x8008; }, nullptr, kNavMeshFailure},
        {"area 32", [](NavMeshTileDescription& d) { d.polys[3].area = 32; }, nullptr, kNavMeshFailure},
        {"detail vertices beyond their section", [](NavMeshTileDescription& d) { d.detailMeshes[3].vertBase = uint32_t(d.detailVerts.size()); },
         nullptr, kNavMeshFailure},
        {"detail triangles beyond their section", [](NavMeshTileDescription& d) { d.detailMeshes[1].triCount = 200; }, nullptr,
         kNavMeshFailure},
        {"detail triangle index beyond the detail vertices", [](NavMeshTileDescription& d) { d.detailTris[5].verts[2] = 9; }, nullptr,
         kNavMeshFailure},
        {"leaf beyond the polygons", [](NavMeshTileDescription& d) { d.bvNodes.back().i = int32_t(d.polys.size()); }, nullptr, kNavMeshFailure},
        {"escape beyond the tree", [](NavMeshTileDescription& d) { d.bvNodes[0].i = -int32_t(d.bvNodes.size()) - 1; }, nullptr,
         kNavMeshFailure},
        {"NaN bounds", [nan](NavMeshTileDescription& d) { d.bmin[1] = nan; }, nullptr, kNavMeshFailure},
        {"infinite bounds", [infinity](NavMeshTileDescription& d) { d.bmax[2] = infinity; }, nullptr, kNavMeshFailure},
        {"NaN quantisation", [nan](NavMeshTileDescription& d) { d.bvQuantFactor = nan; }, nullptr, kNavMeshFailure},
        {"column beyond 2^24", [](NavMeshTileDescription& d) { d.x = (1 << 24) + 1; }, nullptr, kNavMeshFailure},
        {"row below -2^24", [](NavMeshTileDescription& d) { d.y = -(1 << 24) - 1; }, nullptr, kNavMeshFailure},
        {"NaN quantisation in place", nullptr, [nan](std::vector<uint8_t>& b) { MeshTestsPatchFloat(b, 68, nan); }, kNavMeshFailure},
    };
    ScopedNavAllocationHooks hooks;
    for (const MeshRefusalCase& c : cases)
    {
        NavMeshTileDescription description = MeshTestsGrid();
        if (c.spoilDescription)
            c.spoilDescription(description);
        std::vector<uint8_t> blob = WriteNavMeshTile(description);
        if (c.spoilBytes)
            c.spoilBytes(blob);
        const std::vector<uint8_t> before = blob;
        MeshFixture fixture;
        NavMeshPolyRef ref = 123;
        EXPECT_EQ(c.expected, fixture.Mesh().AddTile(blob.data(), int32_t(blob.size()), 0, 1, &ref)) << c.name;
        EXPECT_EQ(0u, ref) << c.name;
        EXPECT_EQ(0, fixture.Mesh().GetTileCount()) << c.name;
        EXPECT_EQ(0u, fixture.Mesh().FindTileRef(1, description.x, description.y)) << c.name;
        EXPECT_EQ(before, blob) << c.name;
    }
}

TEST(NavMesh, AddTileRefusesDuplicatesNullAndMisalignedBlobs)
{
    ScopedNavAllocationHooks hooks;
    MeshFixture fixture;
    const std::vector<uint8_t> blob = WriteNavMeshTile(MeshTestsGrid());
    ASSERT_EQ(kNavMeshSuccess, fixture.Add(blob, 1));
    EXPECT_EQ(kNavMeshFailure, fixture.Add(blob, 1));
    EXPECT_EQ(1, fixture.Mesh().GetTileCount());
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, fixture.Mesh().AddTile(nullptr, 72, 0, 2, nullptr));
    std::vector<uint8_t> shifted(blob.size() + 4);
    memcpy(shifted.data() + 1, blob.data(), blob.size());
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, fixture.Mesh().AddTile(shifted.data() + 1, int32_t(blob.size()), 0, 2, nullptr));
    EXPECT_EQ(1, fixture.Mesh().GetTileCount());
}

TEST(NavMesh, AddTileRefusesPolygonIndicesBeyondTheReferenceField)
{
    ScopedNavAllocationHooks hooks;
    // 65536 triangles: polygon 65536 would spill into the reference's kind bits.
    NavMeshTileDescription tile;
    tile.verts = {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 0)};
    tile.bmax[0] = tile.bmax[2] = 1.0f;
    NavMeshPoly poly = {};
    poly.verts[0] = 0;
    poly.verts[1] = 1;
    poly.verts[2] = 2;
    poly.vertCount = 3;
    poly.flags = 1;
    tile.polys.assign(65536, poly);
    tile.detailMeshes.assign(65536, NavMeshDetailMesh());
    MeshFixture fixture;
    EXPECT_EQ(kNavMeshFailure, fixture.Add(WriteNavMeshTile(tile)));
    tile.polys.pop_back();
    tile.detailMeshes.pop_back();
    EXPECT_EQ(kNavMeshSuccess, fixture.Add(WriteNavMeshTile(tile)));
}

TEST(NavMesh, SameCellOnAnotherSurfaceIsAcceptedButNotLinked)
{
    ScopedNavAllocationHooks hooks;
    // Two one-quad tiles given the same cell, side by side in x: A's +x edge meets B's -x edge. On
    // one surface the second is a duplicate; on another it loads and stays apart.
    NavMeshQuadGridOptions a = QuadGrid(1, 1);
    NavMeshQuadGridOptions b = QuadGrid(1, 1);
    b.origin = Vector3f(1.0f, 0.0f, 0.0f);
    MeshFixture fixture;
    NavMeshPolyRef tileA = 0, tileB = 0;
    ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(a, 1, &tileA));
    EXPECT_EQ(kNavMeshFailure, fixture.AddGrid(b, 1, &tileB));
    ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(b, 2, &tileB));
    EXPECT_NE(tileA, tileB);
    EXPECT_EQ(0, MeshTestsCountLinksTo(fixture.Mesh(), tileA, tileB));
    EXPECT_EQ(0, MeshTestsCountLinksTo(fixture.Mesh(), tileB, tileA));
    EXPECT_EQ(tileA, fixture.Mesh().FindTileRef(1, 0, 0));
    EXPECT_EQ(tileB, fixture.Mesh().FindTileRef(2, 0, 0));
    const NavMeshTile* tiles[4];
    EXPECT_EQ(2, fixture.Mesh().GetTilesAt(0, 0, tiles, 4));
    EXPECT_EQ(1, fixture.Mesh().GetTilesAt(0, 0, tiles, 1));
    EXPECT_EQ(0, fixture.Mesh().GetNeighbourTilesAt(0, 0, 0, tiles, 4));
    EXPECT_EQ(2, fixture.Mesh().GetNeighbourTilesAt(1, 0, 4, tiles, 4));
}

TEST(NavMesh, SaltWrapsFrom0xFFFFTo1AndStaleReferencesFail)
{
    ScopedNavAllocationHooks hooks;
    MeshFixture fixture;
    std::vector<uint8_t> blob = WriteNavMeshTile(NavMeshTileDescription());
    NavMeshPolyRef first = 0;
    ASSERT_EQ(kNavMeshSuccess, fixture.Mesh().AddTile(blob.data(), int32_t(blob.size()), 0, 1, &first));
    EXPECT_EQ(1u, NavMesh::DecodeSalt(first));
    NavMeshPolyRef ref = first;
    for (int removal = 1; removal <= 65535; ++removal)
    {
        ASSERT_EQ(kNavMeshSuccess, fixture.Mesh().RemoveTile(ref, nullptr, nullptr));
        ASSERT_EQ(kNavMeshSuccess, fixture.Mesh().AddTile(blob.data(), int32_t(blob.size()), 0, 1, &ref));
        ASSERT_EQ(0u, NavMesh::DecodeTileIndex(ref));
        const uint32_t expected = removal == 65535 ? 1u : uint32_t(removal + 1);
        ASSERT_EQ(expected, NavMesh::DecodeSalt(ref)) << removal;
        if (removal == 1)
        {
            // The slot is reused, the old reference is not.
            EXPECT_EQ(nullptr, fixture.Mesh().GetTileFromRef(first));
            EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, fixture.Mesh().RemoveTile(first, nullptr, nullptr));
            EXPECT_EQ(1, fixture.Mesh().GetTileCount());
        }
    }
    // After the wrap the first reference's salt is live again: the 16-bit salt's known limit.
    EXPECT_EQ(first, ref);
}

TEST(NavMesh, RemoveTileReturnsBorrowedBlobsAndFreesOwnedOnes)
{
    ScopedNavAllocationHooks hooks;
    const std::vector<uint8_t> bytes = WriteNavMeshTile(MeshTestsGrid());
    {
        MeshFixture fixture;
        std::vector<uint8_t> borrowed = bytes;
        NavMeshPolyRef ref = 0;
        ASSERT_EQ(kNavMeshSuccess, fixture.Mesh().AddTile(borrowed.data(), int32_t(borrowed.size()), 0, 1, &ref));
        uint8_t* data = nullptr;
        int32_t size = 0;
        EXPECT_EQ(kNavMeshSuccess, fixture.Mesh().RemoveTile(ref, &data, &size));
        EXPECT_EQ(borrowed.data(), data);
        EXPECT_EQ(int32_t(borrowed.size()), size);
        EXPECT_EQ(bytes, borrowed);

        uint8_t* owned = CopyNavMeshTileToNavMemory(bytes);
        const int64_t liveWithBlob = LiveBlocks();
        ASSERT_EQ(kNavMeshSuccess, fixture.Mesh().AddTile(owned, int32_t(bytes.size()), kNavMeshTileFreeData, 1, &ref));
        data = owned;
        size = 7;
        EXPECT_EQ(kNavMeshSuccess, fixture.Mesh().RemoveTile(ref, &data, &size));
        EXPECT_EQ(nullptr, data);
        EXPECT_EQ(0, size);
        // The blob and the tile's link heads are gone; the tables stay.
        EXPECT_EQ(liveWithBlob - 1, LiveBlocks());
        EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, fixture.Mesh().RemoveTile(0, &data, &size));

        // An owned tile still loaded when the mesh goes is freed with it.
        ASSERT_EQ(kNavMeshSuccess,
                  fixture.Mesh().AddTile(CopyNavMeshTileToNavMemory(bytes), int32_t(bytes.size()), kNavMeshTileFreeData, 1, &ref));
    }
    EXPECT_EQ(0, LiveBlocks());
}

TEST(NavMesh, ReferencesDecodeToTilesPolygonsAndConnections)
{
    ScopedNavAllocationHooks hooks;
    MeshFixture fixture;
    NavMeshPolyRef tileRef = 0;
    ASSERT_EQ(kNavMeshSuccess, fixture.Add(WriteNavMeshTile(MeshTestsGrid()), 7, &tileRef));
    NavMesh& mesh = fixture.Mesh();
    EXPECT_EQ(tileRef, mesh.FindTileRef(7, 0, 0));
    EXPECT_EQ(0u, mesh.FindTileRef(6, 0, 0));
    const NavMeshTile* tile = mesh.GetTileAt(7, 0, 0);
    ASSERT_NE(nullptr, tile);
    EXPECT_EQ(tileRef, mesh.EncodeTileRef(tile));
    EXPECT_EQ(0u, mesh.EncodeTileRef(nullptr));
    EXPECT_EQ(tile, mesh.GetTileFromRef(tileRef | 3));
    EXPECT_EQ(7, tile->surfaceId);
    // Low word: index << 20; high word: salt << 16 | index >> 12.
    EXPECT_EQ(uint64_t(1) << 48, tileRef);

    const NavMeshTile* polyTile;
    const NavMeshPoly* poly;
    EXPECT_EQ(kNavMeshSuccess, mesh.GetTileAndPoly(tileRef | 3, &polyTile, &poly));
    EXPECT_EQ(&tile->polys[3], poly);
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, mesh.GetTileAndPoly(tileRef | 4, &polyTile, &poly));
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, mesh.GetTileAndPoly(tileRef + (uint64_t(1) << 48), &polyTile, &poly));
    EXPECT_EQ(kNavMeshFailure, mesh.GetTileAndPoly(0, &polyTile, &poly));
    EXPECT_FALSE(mesh.IsValidRef(0));
    EXPECT_TRUE(mesh.IsValidRef(tileRef | 3));
    EXPECT_FALSE(mesh.IsValidRef(tileRef | 4));

    // A connection reference decodes to nothing, with success, and has no geometry.
    const NavMeshPolyRef connectionLike = NavMesh::EncodeConnectionRef(1, 0);
    EXPECT_EQ(kNavMeshSuccess, mesh.GetTileAndPoly(connectionLike, &polyTile, &poly));
    EXPECT_EQ(nullptr, polyTile);
    EXPECT_EQ(nullptr, poly);
    Vector3f verts[6];
    EXPECT_EQ(0, mesh.GetPolygonGeometry(connectionLike, verts, nullptr, 0));

    uint32_t flags = 99;
    uint8_t area = 99;
    mesh.GetPolygonUserDataAndArea(tileRef | 5, &flags, &area);
    EXPECT_EQ(0u, flags);
    EXPECT_EQ(0, area);
    EXPECT_EQ(1u, mesh.GetPolygonUserData(tileRef | 2));
}

TEST(NavMesh, PolygonGeometryListsNeighboursPerEdge)
{
    ScopedNavAllocationHooks hooks;
    MeshFixture fixture;
    NavMeshPolyRef tileRef = 0;
    ASSERT_EQ(kNavMeshSuccess, fixture.Add(WriteNavMeshTile(MeshTestsGrid()), 1, &tileRef));
    Vector3f verts[6];
    NavMeshPolyRef neighbours[6 * 2];
    // Quad 0 at (0..1, 0..1): its +z edge (1) leads to quad 2, its +x edge (2) to quad 1.
    ASSERT_EQ(4, fixture.Mesh().GetPolygonGeometry(tileRef, verts, neighbours, 2));
    EXPECT_EQ(Vector3f(0, 0, 0), verts[0]);
    EXPECT_EQ(Vector3f(0, 0, 1), verts[1]);
    EXPECT_EQ(Vector3f(1, 0, 1), verts[2]);
    EXPECT_EQ(Vector3f(1, 0, 0), verts[3]);
    const NavMeshPolyRef expected[] = {0, 0, tileRef | 2, 0, tileRef | 1, 0, 0, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(expected[i], neighbours[i]) << i;
}

TEST(NavMesh, WorldToTileFloorsAndClampsTheQuotient)
{
    ScopedNavAllocationHooks hooks;
    MeshFixture fixture(MakeParams(10.0f));
    struct Case
    {
        Vector3f position;
        int32_t x, y;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {{Vector3f(0.0f, 5.0f, 0.0f), 0, 0},        {Vector3f(9.99f, 0.0f, -0.01f), 0, -1},
                          {Vector3f(-10.0f, 0.0f, 25.0f), -1, 2},    {Vector3f(1e30f, 0.0f, -1e30f), 1 << 24, -(1 << 24)},
                          {Vector3f(nan, 0.0f, 0.0f), -(1 << 24), 0}};
    for (const Case& c : cases)
    {
        int32_t x = 0, y = 0;
        fixture.Mesh().WorldToTile(c.position, &x, &y);
        EXPECT_EQ(c.x, x);
        EXPECT_EQ(c.y, y);
    }
}

TEST(NavMesh, WithoutHooksEverythingIsOutOfMemory)
{
    SetNavAllocationHooks(nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(nullptr, AllocNavMesh());
    NavMesh mesh;
    EXPECT_EQ(kNavMeshFailure | kNavMeshOutOfMemory, mesh.Init(MakeParams()));
    EXPECT_EQ(nullptr, NavMeshQuery::Create(&mesh, 16));
    EXPECT_EQ(nullptr, NavAlloc(16));
    EXPECT_EQ(nullptr, NavRealloc(nullptr, 16));
    EXPECT_EQ(nullptr, NavTempAlloc(16));
    NavFree(nullptr);
    NavTempFree(nullptr);
}

TEST(NavMesh, AddTileOutOfMemoryLeavesTheMeshAsItWas)
{
    ScopedNavAllocationHooks hooks;
    MeshFixture fixture;
    std::vector<uint8_t> blob = WriteNavMeshTile(MeshTestsGrid());
    // The link heads, then the tile table.
    for (int64_t allowed : {0, 1})
    {
        Counters().allowed = allowed;
        const int64_t live = LiveBlocks();
        EXPECT_EQ(kNavMeshFailure | kNavMeshOutOfMemory, fixture.Mesh().AddTile(blob.data(), int32_t(blob.size()), 0, 1, nullptr))
            << allowed;
        EXPECT_EQ(live, LiveBlocks()) << allowed;
        EXPECT_EQ(0, fixture.Mesh().GetTileCount());
        EXPECT_EQ(0u, fixture.Mesh().FindTileRef(1, 0, 0));
    }
    // A link pool that cannot grow only drops links: the tile is in place, without them.
    Counters().allowed = 2;
    NavMeshPolyRef ref = 0;
    ASSERT_EQ(kNavMeshSuccess, fixture.Mesh().AddTile(blob.data(), int32_t(blob.size()), 0, 1, &ref));
    EXPECT_EQ(nullptr, fixture.Mesh().GetFirstLink(ref));
    Counters().allowed = -1;
}
