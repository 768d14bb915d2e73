#include "Runtime/Navigation/NavMesh/Carving/NavMeshCarving.h"

#include <gtest/gtest.h>

#include <cmath>

#include <vector>

namespace
{
dynamic_array<Vector3f> Points(std::initializer_list<Vector3f> points)
{
    dynamic_array<Vector3f> out(kMemTempAlloc);
    for (const Vector3f& p : points)
        out.push_back(p);
    return out;
}

dynamic_array<Vector4f> Planes(std::initializer_list<Vector4f> planes)
{
    dynamic_array<Vector4f> out(kMemTempAlloc);
    for (const Vector4f& p : planes)
        out.push_back(p);
    return out;
}

void ExpectPoint(const Vector3f& expected, const Vector3f& actual, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-6f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-6f) << what;
    EXPECT_NEAR(expected.z, actual.z, 1e-6f) << what;
}

void ExpectPolygon(const std::vector<Vector3f>& expected, const dynamic_array<Vector3f>& actual, const char* what)
{
    ASSERT_EQ(expected.size(), actual.size()) << what;
    for (size_t k = 0; k < expected.size(); ++k)
        ExpectPoint(expected[k], actual[k], what);
}

// The corner example: the unit square (x, z) wound (0,0), (0,1), (1,1), (1,0); the hull is outside
// where x < 0.7 and where z > 0.3.
const Vector3f kO0(0, 0, 0), kO1(0, 0, 1), kO2(1, 0, 1), kO3(1, 0, 0);
const Vector3f kX(0.7f, 0, 0), kG(0.7f, 0, 0.3f), kF(1, 0, 0.3f);
dynamic_array<Vector4f> CornerHull()
{
    return Planes({Vector4f(-1, 0, 0, 0.7f), Vector4f(0, 0, 1, -0.3f)});
}
} // namespace

TEST(NavMeshCarveMesh, WeldReusesOnlyVerticesStrictlyInsideTheTolerance)
{
    NavMeshCarveMesh mesh(0.01f);
    const int first = mesh.AddVertex(Vector3f(1, 0, 1));
    EXPECT_EQ(first, mesh.FindOrAddVertex(Vector3f(1.0099f, 0, 1)));
    // Exactly the tolerance away (0.5 and its square are exact floats): a new vertex.
    NavMeshCarveMesh exact(0.5f);
    exact.AddVertex(Vector3f(0, 0, 0));
    EXPECT_EQ(1, exact.FindOrAddVertex(Vector3f(0.5f, 0, 0)));
    EXPECT_EQ(0, exact.FindOrAddVertex(Vector3f(-0.4999f, 0, 0)));

    // AddVertex never welds; the search returns the newest of equal vertices.
    NavMeshCarveMesh twins(0.01f);
    twins.AddVertex(Vector3f(3, 0, 3));
    twins.AddVertex(Vector3f(3, 0, 3));
    EXPECT_EQ(2u, twins.verts.size());
    EXPECT_EQ(1, twins.FindOrAddVertex(Vector3f(3, 0, 3)));

    // Past two vertices per head the heads grow; vertices added before still weld.
    NavMeshCarveMesh many(0.01f);
    for (int v = 0; v < 10000; ++v)
        many.AddVertex(Vector3f(float(v % 100), 0, float(v / 100)));
    EXPECT_EQ(3, many.FindOrAddVertex(Vector3f(3.005f, 0, 0)));
    EXPECT_EQ(9999, many.FindOrAddVertex(Vector3f(99, 0.005f, 99)));
    EXPECT_EQ(10000u, many.verts.size());
}

TEST(NavMeshCarveMesh, CellCoordinatesOfNegativeQuotientsFollowTheFloatRule)
{
    const struct
    {
        float quotient;
        int32_t cell;
    } cases[] = {{-1e-8f, 0}, {-0.5f, -1}, {-1.0f, -2}, {-2.0f, -3}, {0.0f, 0}, {0.5f, 0}, {1.5f, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(c.cell, NavMeshCarveCellCoordinate(c.quotient, 1.0f)) << c.quotient;
    EXPECT_EQ(0, NavMeshCarveCellCoordinate(NAN, 1.0f));
    EXPECT_EQ(INT32_MAX, NavMeshCarveCellCoordinate(1e30f, 1.0f));
    EXPECT_EQ(INT32_MIN, NavMeshCarveCellCoordinate(-1e30f, 1.0f));
}

TEST(NavMeshCarveMesh, RemovePolygonMovesTheLastIntoTheSlot)
{
    NavMeshCarveMesh mesh(0.01f);
    const uint16_t tri[3] = {0, 1, 2};
    for (int source : {10, 11, 12})
        mesh.AddPolygon(tri, source, 3);
    mesh.RemovePolygon(0);
    ASSERT_EQ(2u, mesh.polys.size());
    EXPECT_EQ(12, mesh.sourcePolys[0]);
    EXPECT_EQ(11, mesh.sourcePolys[1]);
    mesh.RemovePolygon(1);
    mesh.RemovePolygon(0);
    EXPECT_TRUE(mesh.polys.empty());
    EXPECT_TRUE(mesh.sourcePolys.empty());
}

TEST(NavMeshCarving, ClipTagsEdgesByInputEdgeOrHullPlane)
{
    NavMeshCarveMesh mesh(1e-4f);
    dynamic_array<Vector3f> scratch(kMemTempAlloc);
    dynamic_array<uint16_t> tags(kMemTempAlloc);
    const auto square = [] { return Points({kO0, kO1, kO2, kO3}); };

    // Wholly inside: unchanged, tags 0..3.
    dynamic_array<Vector3f> inside = square();
    ClipPolygonToHull(mesh, inside, Planes({Vector4f(1, 0, 0, -2), Vector4f(0, 0, 0, 0)}), scratch, tags);
    ExpectPolygon({kO0, kO1, kO2, kO3}, inside, "inside");
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 3}), std::vector<uint16_t>(tags.begin(), tags.end()));

    // Wholly outside one plane: empty, later planes not looked at.
    dynamic_array<Vector3f> outside = square();
    ClipPolygonToHull(mesh, outside, Planes({Vector4f(-1, 0, 0, 2), Vector4f(1, 0, 0, -2)}), scratch, tags);
    EXPECT_TRUE(outside.empty());

    // Cut through the middle (outside where x < 0.5): entry point on the plane, kept corners with
    // their own indices, exit point with the index of the first input vertex beyond the plane.
    dynamic_array<Vector3f> half = square();
    ClipPolygonToHull(mesh, half, Planes({Vector4f(-1, 0, 0, 0.5f)}), scratch, tags);
    ExpectPolygon({Vector3f(0.5f, 0, 0), Vector3f(0.5f, 0, 1), kO2, kO3}, half, "half");
    EXPECT_EQ((std::vector<uint16_t>{0, 0x80, 2, 3}), std::vector<uint16_t>(tags.begin(), tags.end()));

    // Touching at one vertex from outside: that vertex alone, tagged with the plane.
    dynamic_array<Vector3f> corner = square();
    ClipPolygonToHull(mesh, corner, Planes({Vector4f(0, 0, 0, 0), Vector4f(1, 0, 1, 0)}), scratch, tags);
    ExpectPolygon({kO0}, corner, "corner");
    EXPECT_EQ(0x81, tags[0]);

    // Touching along an edge: its two vertices, the first reached from outside tagged with the plane.
    dynamic_array<Vector3f> edge = square();
    ClipPolygonToHull(mesh, edge, Planes({Vector4f(1, 0, 0, 0)}), scratch, tags);
    ExpectPolygon({kO0, kO1}, edge, "edge");
    EXPECT_EQ((std::vector<uint16_t>{0x80, 1}), std::vector<uint16_t>(tags.begin(), tags.end()));
}

TEST(NavMeshCarving, ClipHandlesMorePlanesThanTheOldFixedBuffers)
{
    // A 40-gon hull around the square's centre: every plane cuts, the result has up to 44 points.
    NavMeshCarveMesh mesh(1e-6f);
    dynamic_array<Vector4f> planes(kMemTempAlloc);
    for (int k = 0; k < 40; ++k)
    {
        const float a = float(k) * 6.2831853f / 40.0f;
        planes.push_back(Vector4f(cosf(a), 0, sinf(a), -0.45f));
    }
    dynamic_array<Vector3f> polygon = Points({kO0, kO1, kO2, kO3});
    for (Vector3f& p : polygon)
        p = p - Vector3f(0.5f, 0, 0.5f);
    dynamic_array<Vector3f> scratch(kMemTempAlloc);
    dynamic_array<uint16_t> tags(kMemTempAlloc);
    ClipPolygonToHull(mesh, polygon, planes, scratch, tags);
    EXPECT_GT(polygon.size(), 32u);
    ASSERT_EQ(polygon.size(), tags.size());
    for (uint16_t tag : tags)
        EXPECT_GE(tag, 0x80);
}

TEST(NavMeshCarving, CornerExampleThroughSubtractionMergeAndPass)
{
    NavMeshCarveMesh mesh(1e-4f);
    const dynamic_array<Vector4f> hull = CornerHull();
    dynamic_array<Vector3f> clipped = Points({kO0, kO1, kO2, kO3});
    dynamic_array<Vector3f> scratch(kMemTempAlloc);
    dynamic_array<uint16_t> tags(kMemTempAlloc);
    ClipPolygonToHull(mesh, clipped, hull, scratch, tags);
    ExpectPolygon({kX, kG, kF, kO3}, clipped, "clipped");
    EXPECT_EQ((std::vector<uint16_t>{0, 0x80, 0x81, 3}), std::vector<uint16_t>(tags.begin(), tags.end()));

    NavMeshCarvePieceList pieces(kMemTempAlloc);
    SubtractHullFromPolygon(mesh, pieces, Points({kO0, kO1, kO2, kO3}), clipped, scratch, tags, hull);
    ASSERT_EQ(4u, pieces.size());
    ExpectPolygon({kG, kX, kO0}, pieces[0], "cap on plane 0");
    ExpectPolygon({kF, kG, kO1}, pieces[1], "cap on plane 1");
    ExpectPolygon({kG, kO0, kO1}, pieces[2], "fan of G");
    ExpectPolygon({kF, kO1, kO2}, pieces[3], "fan of F");

    MergePieces(mesh, pieces);
    ASSERT_EQ(2u, pieces.size());
    ExpectPolygon({kG, kX, kO0, kO1}, pieces[0], "first quad");
    ExpectPolygon({kF, kG, kO1, kO2}, pieces[1], "second quad");

    // The pass: the square's own corners are reused, G, X and F are new.
    NavMeshCarveMesh carved(1e-4f);
    for (const Vector3f& p : {kO0, kO1, kO2, kO3})
        carved.AddVertex(p);
    const uint16_t square[4] = {0, 1, 2, 3};
    carved.AddPolygon(square, 7, 4);
    dynamic_array<NavMeshCarveHull> hulls(kMemTempAlloc);
    NavMeshCarveHull& h = hulls.emplace_back();
    h.planes = hull;
    h.polygons.push_back(7);
    EXPECT_TRUE(CarveMeshByHulls(carved, hulls));
    ASSERT_EQ(2u, carved.polys.size());
    EXPECT_EQ(7u, carved.verts.size());
    const uint16_t expected[2][4] = {{4, 5, 0, 1}, {6, 4, 1, 2}};
    for (int p = 0; p < 2; ++p)
    {
        EXPECT_EQ(1, carved.polys[p].modified);
        EXPECT_EQ(7, carved.sourcePolys[p]);
        ASSERT_EQ(4, carved.polys[p].vertexCount);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(expected[p][k], carved.polys[p].vertices[k]) << p << " " << k;
    }
    ExpectPoint(kG, carved.verts[4], "G");
    ExpectPoint(kX, carved.verts[5], "X");
    ExpectPoint(kF, carved.verts[6], "F");
}

TEST(NavMeshCarving, MergeRefusesConcaveNearlyFlatLargeAndInexactJoins)
{
    dynamic_array<Vector3f> out(kMemTempAlloc);
    // Two triangles making the unit square join into a quad.
    EXPECT_TRUE(MergeConvexPolygons(out, Points({kO0, kO1, kO2}), Points({kO0, kO2, kO3})));
    EXPECT_EQ(4u, out.size());
    // A dart: the union is concave at the shared edge's end.
    EXPECT_FALSE(MergeConvexPolygons(out, Points({kO0, kO1, kO2}), Points({kO0, kO2, Vector3f(3, 0, 1.5f)})));
    // Nearly collinear: a turn above 0 but below 0.01.
    EXPECT_FALSE(MergeConvexPolygons(out, Points({kO0, kO1, kO2}), Points({kO0, kO2, Vector3f(0.502f, 0, 0.5f)})));
    // Shared edges whose ends differ in the last bit do not join.
    const Vector3f nudged(nextafterf(1.0f, 2.0f), 0, 1);
    EXPECT_FALSE(MergeConvexPolygons(out, Points({kO0, kO1, kO2}), Points({kO0, nudged, kO3})));
    // 4 + 4 may give 6; 4 + 5 never.
    const dynamic_array<Vector3f> left = Points({Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1.5f), Vector3f(1, 0, -0.5f)});
    const dynamic_array<Vector3f> right = Points({Vector3f(1, 0, -0.5f), Vector3f(1, 0, 1.5f), Vector3f(2, 0, 1), Vector3f(2, 0, 0)});
    EXPECT_TRUE(MergeConvexPolygons(out, left, right));
    EXPECT_EQ(6u, out.size());
    const dynamic_array<Vector3f> five =
        Points({Vector3f(1, 0, -0.5f), Vector3f(1, 0, 1.5f), Vector3f(2, 0, 1.4f), Vector3f(2.5f, 0, 0.5f), Vector3f(2, 0, -0.4f)});
    EXPECT_FALSE(MergeConvexPolygons(out, left, five));
}

TEST(NavMeshCarving, PassKeepsUntouchedPolygonsInOrderAndSkipsUnlisted)
{
    // Three unit squares in a row; the hull covers the middle one only.
    NavMeshCarveMesh mesh(1e-4f);
    for (int i = 0; i <= 3; ++i)
    {
        mesh.AddVertex(Vector3f(float(i), 0, 0));
        mesh.AddVertex(Vector3f(float(i), 0, 1));
    }
    for (int i = 0; i < 3; ++i)
    {
        const uint16_t quad[4] = {uint16_t(2 * i), uint16_t(2 * i + 1), uint16_t(2 * i + 3), uint16_t(2 * i + 2)};
        mesh.AddPolygon(quad, i, 4);
    }
    dynamic_array<NavMeshCarveHull> hulls(kMemTempAlloc);
    NavMeshCarveHull& hull = hulls.emplace_back();
    hull.planes = Planes({Vector4f(-1, 0, 0, 1.25f), Vector4f(1, 0, 0, -1.75f)});
    EXPECT_FALSE(CarveMeshByHulls(mesh, hulls)) << "no listed polygon";
    EXPECT_EQ(3u, mesh.polys.size());

    hull.polygons.push_back(0);
    hull.polygons.push_back(1);
    hull.polygons.push_back(2);
    EXPECT_TRUE(CarveMeshByHulls(mesh, hulls));
    ASSERT_EQ(4u, mesh.polys.size());
    EXPECT_EQ((std::vector<int32_t>{0, 2, 1, 1}), std::vector<int32_t>(mesh.sourcePolys.begin(), mesh.sourcePolys.end()));
    EXPECT_EQ(0, mesh.polys[0].modified);
    EXPECT_EQ(0, mesh.polys[1].modified);
    EXPECT_EQ(1, mesh.polys[2].modified);

    // A hull without planes removes what it lists.
    NavMeshCarveHull& all = hulls.emplace_back();
    all.polygons.push_back(0);
    hulls.erase(hulls.begin());
    EXPECT_TRUE(CarveMeshByHulls(mesh, hulls));
    EXPECT_EQ((std::vector<int32_t>{2, 1, 1}), std::vector<int32_t>(mesh.sourcePolys.begin(), mesh.sourcePolys.end()));
}

TEST(NavMeshCarveMesh, CleanUpRepairsRenumbersAndLinks)
{
    NavMeshCarveMesh repeats(0.001f);
    for (int v = 0; v < 6; ++v)
        repeats.AddVertex(Vector3f(float(v % 2), 0, float(v / 2)));
    const uint16_t doubled[4] = {3, 3, 4, 5};
    const uint16_t spike[3] = {4, 3, 4};
    repeats.AddPolygon(doubled, 0, 4);
    repeats.AddPolygon(spike, 1, 3);
    repeats.RemoveDuplicateVertices();
    ASSERT_EQ(1u, repeats.polys.size());
    ASSERT_EQ(3, repeats.polys[0].vertexCount);
    EXPECT_EQ(3, repeats.polys[0].vertices[0]);
    EXPECT_EQ(4, repeats.polys[0].vertices[1]);
    EXPECT_EQ(5, repeats.polys[0].vertices[2]);

    NavMeshCarveMesh sparse(0.001f);
    for (int v = 0; v < 10; ++v)
        sparse.AddVertex(Vector3f(float(v), 0, 0));
    const uint16_t first[3] = {5, 2, 5};
    const uint16_t second[3] = {9, 2, 9};
    sparse.AddPolygon(first, 0, 3);
    sparse.AddPolygon(second, 1, 3);
    sparse.CompactVertices();
    ASSERT_EQ(3u, sparse.verts.size());
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 0}), std::vector<uint16_t>(sparse.polys[0].vertices, sparse.polys[0].vertices + 3));
    EXPECT_EQ((std::vector<uint16_t>{2, 1, 2}), std::vector<uint16_t>(sparse.polys[1].vertices, sparse.polys[1].vertices + 3));
    EXPECT_EQ(9.0f, sparse.verts[2].x);

    NavMeshCarveMesh pair(0.001f);
    for (const Vector3f& p : {kO0, kO1, kO3, kO2})
        pair.AddVertex(p);
    const uint16_t a[3] = {0, 1, 2};
    const uint16_t b[3] = {2, 1, 3};
    pair.AddPolygon(a, 0, 3);
    pair.AddPolygon(b, 1, 3);
    EXPECT_TRUE(pair.CleanUp());
    ASSERT_EQ(2u, pair.polys.size());
    EXPECT_EQ((std::vector<uint16_t>{0, 2, 0}), std::vector<uint16_t>(pair.polys[0].neighbours, pair.polys[0].neighbours + 3));
    EXPECT_EQ((std::vector<uint16_t>{1, 0, 0}), std::vector<uint16_t>(pair.polys[1].neighbours, pair.polys[1].neighbours + 3));
}

TEST(NavMeshCarveMesh, EdgesAreBuiltForUpTo65535EdgesAndPolygonsAndRefusedOnePast)
{
    // Each hexagon of six rising indices has five edges that run from a lower to a higher index;
    // 13107 of them make 65535 such edges, and a triangle (a, a + 2, a + 1) adds one more.
    {
        NavMeshCarveMesh mesh(0.001f);
        for (int v = 0; v < 13120; ++v)
            mesh.AddVertex(Vector3f(float(v), 0, 0));
        for (int i = 0; i < 13107; ++i)
        {
            const uint16_t hexagon[6] = {uint16_t(i), uint16_t(i + 1), uint16_t(i + 2),
                                         uint16_t(i + 3), uint16_t(i + 4), uint16_t(i + 5)};
            mesh.AddPolygon(hexagon, i, 6);
        }
        dynamic_array<NavMeshCarveEdge> edges(kMemTempAlloc);
        EXPECT_TRUE(mesh.BuildEdges(edges));
        const uint16_t triangle[3] = {0, 2, 1};
        mesh.AddPolygon(triangle, 13107, 3);
        EXPECT_FALSE(mesh.BuildEdges(edges));
        EXPECT_TRUE(edges.empty());
    }
    // Polygons of one repeated vertex have no edge: 65535 of them are linked, one more is not.
    {
        NavMeshCarveMesh mesh(0.001f);
        mesh.AddVertex(Vector3f(0, 0, 0));
        const uint16_t point[3] = {0, 0, 0};
        for (int i = 0; i < 65535; ++i)
            mesh.AddPolygon(point, i, 3);
        dynamic_array<NavMeshCarveEdge> edges(kMemTempAlloc);
        EXPECT_TRUE(mesh.BuildEdges(edges));
        mesh.AddPolygon(point, 65535, 3);
        EXPECT_FALSE(mesh.BuildEdges(edges));
    }
}

TEST(NavMeshCarveMesh, DegeneratePolygonsCollapseTheirShortEdges)
{
    // A collinear triangle with a short edge: its start vertex merges into its end in every polygon.
    NavMeshCarveMesh mesh(0.01f);
    mesh.AddVertex(Vector3f(0, 0, 0));      // 0
    mesh.AddVertex(Vector3f(0.005f, 0, 0)); // 1
    mesh.AddVertex(Vector3f(1, 0, 0));      // 2
    mesh.AddVertex(Vector3f(0, 0, 1));      // 3
    const uint16_t flat[3] = {0, 1, 2};
    const uint16_t good[3] = {3, 2, 0};
    mesh.AddPolygon(flat, 0, 3);
    mesh.AddPolygon(good, 1, 3);
    mesh.RemoveDegeneratePolygons();
    ASSERT_EQ(1u, mesh.polys.size());
    EXPECT_EQ(1, mesh.sourcePolys[0]);
    EXPECT_EQ(1, mesh.polys[0].vertices[2]) << "vertex 0 merged into 1";

    // Negative area and slivers go too.
    NavMeshCarveMesh other(0.01f);
    for (const Vector3f& p : {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(2, 0, 0.0000001f)})
        other.AddVertex(p);
    const uint16_t reversed[3] = {0, 1, 2};
    const uint16_t sliver[3] = {0, 3, 1};
    other.AddPolygon(reversed, 0, 3);
    other.AddPolygon(sliver, 1, 3);
    other.RemoveDegeneratePolygons();
    EXPECT_TRUE(other.polys.empty());
}
