#include "Runtime/Navigation/NavMesh/NavMesh.h"

#include "Runtime/Navigation/NavMesh/Testing/NavMeshTestSupport.h"
#include "Tools/NavMeshDataWriter/NavMeshDataWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

using namespace NavMeshTesting;

namespace
{
std::vector<const NavMeshLink*> LinksTestsListOf(const NavMesh& mesh, NavMeshPolyRef ref)
{
    std::vector<const NavMeshLink*> links;
    for (const NavMeshLink* link = mesh.GetFirstLink(ref); link != nullptr; link = mesh.GetNextLink(link))
        links.push_back(link);
    return links;
}

std::vector<const NavMeshLink*> LinksTestsBorderLinks(const NavMesh& mesh, NavMeshPolyRef ref)
{
    std::vector<const NavMeshLink*> links = LinksTestsListOf(mesh, ref);
    links.erase(std::remove_if(links.begin(), links.end(), [](const NavMeshLink* l) { return l->side == kNavMeshLinkInternalSide; }),
                links.end());
    return links;
}
} // namespace

TEST(NavMeshLinks, InternalLinksCoverWholeEdgesInEdgeOrder)
{
    ScopedNavAllocationHooks hooks;
    MeshFixture fixture;
    NavMeshPolyRef tileRef = 0;
    // 3 x 3 quads: the centre quad (4) has neighbours 3 (-x), 7 (+z), 5 (+x), 1 (-z).
    ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(QuadGrid(3, 3), 1, &tileRef));
    const std::vector<const NavMeshLink*> links = LinksTestsListOf(fixture.Mesh(), tileRef | 4);
    ASSERT_EQ(4u, links.size());
    const uint32_t expected[] = {3, 7, 5, 1};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(tileRef | expected[i], links[i]->ref);
        EXPECT_EQ(i, links[i]->edge);
        EXPECT_EQ(kNavMeshLinkInternalSide, links[i]->side);
        EXPECT_EQ(0, links[i]->bmin);
        EXPECT_EQ(0, links[i]->bmax);
    }
}

TEST(NavMeshLinks, MatchingBordersLinkBothWaysOverTheWholeEdge)
{
    ScopedNavAllocationHooks hooks;
    MeshFixture fixture(MakeParams(2.0f));
    NavMeshPolyRef left = 0, right = 0;
    ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(QuadGrid(2, 2, 1.0f, 0, 0, 2.0f), 1, &left));
    ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(QuadGrid(2, 2, 1.0f, 1, 0, 2.0f), 1, &right));
    // Left quad 1 (x 1..2, z 0..1) meets right quad 0 on its +x edge.
    std::vector<const NavMeshLink*> links = LinksTestsBorderLinks(fixture.Mesh(), left | 1);
    ASSERT_EQ(1u, links.size());
    EXPECT_EQ(right | 0, links[0]->ref);
    EXPECT_EQ(2, links[0]->edge);
    EXPECT_EQ(0, links[0]->side);
    EXPECT_EQ(0, links[0]->bmin);
    EXPECT_EQ(255, links[0]->bmax);
    links = LinksTestsBorderLinks(fixture.Mesh(), right | 0);
    ASSERT_EQ(1u, links.size());
    EXPECT_EQ(left | 1, links[0]->ref);
    EXPECT_EQ(0, links[0]->edge);
    EXPECT_EQ(4, links[0]->side);
    EXPECT_EQ(0, links[0]->bmin);
    EXPECT_EQ(255, links[0]->bmax);
}

TEST(NavMeshLinks, BordersLinkOnlyWithinTheHeightTolerance)
{
    ScopedNavAllocationHooks hooks;
    struct Case
    {
        float step;
        bool linked;
    };
    // cellSize 0.1: a height difference of at most 0.1 along the common span links.
    const Case cases[] = {{0.0f, true}, {0.09f, true}, {0.11f, false}, {0.5f, false}, {-0.5f, false}};
    for (const Case& c : cases)
    {
        MeshFixture fixture(MakeParams(1.0f, 0.1f));
        NavMeshPolyRef left = 0, right = 0;
        ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(QuadGrid(1, 1, 1.0f, 0, 0, 1.0f), 1, &left));
        NavMeshQuadGridOptions raised = QuadGrid(1, 1, 1.0f, 1, 0, 1.0f);
        raised.origin.y = c.step;
        ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(raised, 1, &right));
        EXPECT_EQ(c.linked ? 1u : 0u, LinksTestsBorderLinks(fixture.Mesh(), left).size()) << c.step;
        EXPECT_EQ(c.linked ? 1u : 0u, LinksTestsBorderLinks(fixture.Mesh(), right).size()) << c.step;
    }
}

TEST(NavMeshLinks, BorderEdgeLinksToAtMostFourPolygons)
{
    ScopedNavAllocationHooks hooks;
    MeshFixture fixture(MakeParams(5.0f));
    NavMeshPolyRef big = 0, strip = 0;
    // One 5 x 5 quad beside a column of five unit quads.
    ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(QuadGrid(1, 1, 5.0f, 0, 0, 5.0f), 1, &big));
    NavMeshQuadGridOptions column = QuadGrid(1, 5, 1.0f, 1, 0, 5.0f);
    ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(column, 1, &strip));

    std::vector<const NavMeshLink*> links = LinksTestsBorderLinks(fixture.Mesh(), big);
    ASSERT_EQ(4u, links.size());
    std::vector<NavMeshPolyRef> targets;
    for (const NavMeshLink* link : links)
        targets.push_back(link->ref);
    std::sort(targets.begin(), targets.end());
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(strip | i, targets[i]);
    // The edge runs from z 5 down to z 0: the quad at z 0..1 covers its last fifth.
    const NavMeshLink* lowest = *std::find_if(links.begin(), links.end(), [&](const NavMeshLink* l) { return l->ref == strip; });
    EXPECT_EQ(204, lowest->bmin);
    EXPECT_EQ(255, lowest->bmax);
    // Each of the five reaches the big quad.
    for (uint32_t i = 0; i < 5; ++i)
    {
        links = LinksTestsBorderLinks(fixture.Mesh(), strip | i);
        ASSERT_EQ(1u, links.size()) << i;
        EXPECT_EQ(big, links[0]->ref);
        EXPECT_EQ(0, links[0]->bmin);
        EXPECT_EQ(255, links[0]->bmax);
    }
}

TEST(NavMeshLinks, EdgeProfileKeepsTheSixteenPointsThatBendMost)
{
    ScopedNavAllocationHooks hooks;
    NavMeshQuadGridOptions options = QuadGrid(1, 1);
    options.borderPortals = true;
    NavMeshTileDescription tile = BuildNavMeshQuadGridTile(options);
    // Twenty detail vertices on the +x edge, which runs from (1, 1) to (1, 0). Six of them lie on
    // the line through their neighbours; the other fourteen bend the profile.
    auto flat = [](int k) { return k % 3 == 1 && k < 18; };
    std::vector<float> bendHeights;
    for (int k = 0; k < 20; ++k)
        bendHeights.push_back(flat(k) ? 0.0f : ((k % 2 == 0) ? 0.5f : -0.5f));
    for (int k = 0; k < 20; ++k)
    {
        if (flat(k))
            bendHeights[size_t(k)] = 0.5f * (bendHeights[size_t(k - 1)] + bendHeights[size_t(k + 1)]);
    }
    std::vector<Vector3f> expected = {Vector3f(1, 0, 1)};
    for (int k = 0; k < 20; ++k)
    {
        const float t = float(k + 1) / 21.0f;
        const Vector3f point(1.0f, bendHeights[size_t(k)], 1.0f - t);
        tile.detailVerts.push_back(point);
        if (!flat(k))
            expected.push_back(point);
    }
    expected.push_back(Vector3f(1, 0, 0));
    tile.detailMeshes[0].vertCount = 20;
    tile.detailMeshes[0].vertBase = 0;
    tile.bmin[1] = -0.5f;
    tile.bmax[1] = 0.5f;

    MeshFixture fixture;
    NavMeshPolyRef tileRef = 0;
    ASSERT_EQ(kNavMeshSuccess, fixture.Add(WriteNavMeshTile(tile), 1, &tileRef));
    NavMeshEdgeProfile profile;
    fixture.Mesh().BuildEdgeProfile(fixture.Mesh().GetTileFromRef(tileRef), 0, 2, &profile);
    ASSERT_EQ(16, profile.count);
    ASSERT_EQ(16u, expected.size());
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_FLOAT_EQ(expected[size_t(i)].y, profile.points[i].y) << i;
        EXPECT_FLOAT_EQ(expected[size_t(i)].z, profile.points[i].z) << i;
    }
    // Unlimited, the profile keeps all twenty in order of their distance along the edge.
    fixture.Mesh().BuildEdgeProfile(fixture.Mesh().GetTileFromRef(tileRef), 0, 2, &profile, NavMeshEdgeProfile::kMaxPoints);
    ASSERT_EQ(22, profile.count);
    for (int i = 1; i < 22; ++i)
        EXPECT_LT(profile.points[i].z, profile.points[i - 1].z);
}

TEST(NavMeshLinks, EdgeProfileLeavesOutDetailPointsWithinATenThousandthOfEitherEnd)
{
    ScopedNavAllocationHooks hooks;
    NavMeshQuadGridOptions options = QuadGrid(1, 1);
    options.borderPortals = true;
    NavMeshTileDescription tile = BuildNavMeshQuadGridTile(options);
    // Detail vertices on the +x edge from (1, 1) to (1, 0), by their distance t along it: the two
    // corners themselves and a twentieth of a ten-thousandth from each end are left out; a
    // thousandth from each end and the middle are kept.
    struct Along
    {
        float t;
        bool kept;
    };
    const Along along[] = {{0.0f, false}, {0.00005f, false}, {0.001f, true}, {0.5f, true},
                           {0.999f, true}, {0.99995f, false}, {1.0f, false}};
    std::vector<float> keptZ = {1.0f};
    for (const Along& a : along)
    {
        tile.detailVerts.push_back(Vector3f(1.0f, 0.0f, 1.0f - a.t));
        if (a.kept)
            keptZ.push_back(1.0f - a.t);
    }
    keptZ.push_back(0.0f);
    tile.detailMeshes[0].vertCount = uint32_t(std::size(along));
    tile.detailMeshes[0].vertBase = 0;

    MeshFixture fixture;
    NavMeshPolyRef tileRef = 0;
    ASSERT_EQ(kNavMeshSuccess, fixture.Add(WriteNavMeshTile(tile), 1, &tileRef));
    NavMeshEdgeProfile profile;
    fixture.Mesh().BuildEdgeProfile(fixture.Mesh().GetTileFromRef(tileRef), 0, 2, &profile, NavMeshEdgeProfile::kMaxPoints);
    ASSERT_EQ(int(keptZ.size()), profile.count);
    for (int i = 0; i < profile.count; ++i)
        EXPECT_FLOAT_EQ(keptZ[size_t(i)], profile.points[i].z) << i;
}

TEST(NavMeshLinks, RemovingATileLeavesNoLinkIntoIt)
{
    ScopedNavAllocationHooks hooks;
    MeshFixture fixture(MakeParams(2.0f));
    NavMeshPolyRef centre = 0;
    for (int32_t y = -1; y <= 1; ++y)
    {
        for (int32_t x = -1; x <= 1; ++x)
        {
            NavMeshPolyRef ref = 0;
            ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(QuadGrid(2, 2, 1.0f, x, y, 2.0f), 1, &ref));
            if (x == 0 && y == 0)
                centre = ref;
        }
    }
    NavMesh& mesh = fixture.Mesh();
    auto linksInto = [&](uint32_t tileIndex) {
        int count = 0;
        for (int32_t t = 0; t < mesh.GetTileCapacity(); ++t)
        {
            const NavMeshTile* tile = mesh.GetTile(t);
            if (tile->header == nullptr)
                continue;
            for (int32_t p = 0; p < tile->header->polyCount; ++p)
            {
                for (const NavMeshLink* link = mesh.GetFirstLink(mesh.EncodeTileRef(tile) | NavMeshPolyRef(p)); link != nullptr;
                     link = mesh.GetNextLink(link))
                    count += NavMesh::DecodeTileIndex(link->ref) == tileIndex && !NavMesh::IsConnectionRef(link->ref) ? 1 : 0;
            }
        }
        return count;
    };
    const uint32_t centreIndex = NavMesh::DecodeTileIndex(centre);
    // Four border neighbours with two edges each, plus the tile's own eight internal links.
    EXPECT_EQ(8 + 8, linksInto(centreIndex));
    ASSERT_EQ(kNavMeshSuccess, mesh.RemoveTile(centre, nullptr, nullptr));
    EXPECT_EQ(0, linksInto(centreIndex));
    // The neighbours still link among themselves: the -x tile's quad 1 reaches the tile below it.
    NavMeshPolyRef west = mesh.FindTileRef(1, -1, 0);
    EXPECT_EQ(1u, LinksTestsBorderLinks(mesh, west | 0).size());
}

TEST(NavMeshLinks, PolygonLinkedToItselfIsRemovedCleanly)
{
    ScopedNavAllocationHooks hooks;
    MeshFixture fixture(MakeParams(8.0f));
    NavMeshTileDescription tile = BuildNavMeshQuadGridTile(QuadGrid(2, 1));
    // A stored neighbour code that names the polygon's own index: nothing refuses it.
    tile.polys[0].neis[1] = 1;
    NavMeshPolyRef ref = 0;
    ASSERT_EQ(kNavMeshSuccess, fixture.Add(WriteNavMeshTile(tile), 1, &ref));
    ASSERT_EQ(2u, LinksTestsListOf(fixture.Mesh(), ref).size());
    ASSERT_EQ(kNavMeshSuccess, fixture.Mesh().RemoveTile(ref, nullptr, nullptr));

    // The link pool must still hand out distinct links: a 3 x 3 grid has 24 internal links.
    NavMeshPolyRef grid = 0;
    ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(QuadGrid(3, 3), 1, &grid));
    size_t total = 0;
    for (uint32_t p = 0; p < 9; ++p)
    {
        size_t length = 0;
        for (const NavMeshLink* link = fixture.Mesh().GetFirstLink(grid | p); link != nullptr && length < 100; link = fixture.Mesh().GetNextLink(link))
            ++length;
        total += length;
    }
    EXPECT_EQ(24u, total);
}
