#include "Runtime/Navigation/NavMesh/HeightMeshQuery.h"
#include "Runtime/Navigation/NavMesh/NavMeshTypes.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
struct TriangleSpec
{
    Vector3f a, b, c;
};

// A mesh of loose triangles with bounds around them and no tree.
HeightMeshData MakeHeightMesh(const std::vector<TriangleSpec>& triangles)
{
    HeightMeshData mesh;
    Vector3f min(1e30f, 1e30f, 1e30f), max(-1e30f, -1e30f, -1e30f);
    for (const TriangleSpec& triangle : triangles)
    {
        for (const Vector3f& v : {triangle.a, triangle.b, triangle.c})
        {
            mesh.m_Indices.push_back(static_cast<int32_t>(mesh.m_Vertices.size()));
            mesh.m_Vertices.push_back(v);
            min = Vector3f(std::fmin(min.x, v.x), std::fmin(min.y, v.y), std::fmin(min.z, v.z));
            max = Vector3f(std::fmax(max.x, v.x), std::fmax(max.y, v.y), std::fmax(max.z, v.z));
        }
    }
    mesh.m_Bounds = AABB((min + max) * 0.5f, (max - min) * 0.5f);
    return mesh;
}

// A flat square triangle pair at height y covering [x0, x1] x [z0, z1].
std::vector<TriangleSpec> FlatSquare(float x0, float z0, float x1, float z1, float y)
{
    return {{Vector3f(x0, y, z0), Vector3f(x0, y, z1), Vector3f(x1, y, z1)},
            {Vector3f(x0, y, z0), Vector3f(x1, y, z1), Vector3f(x1, y, z0)}};
}

struct TerrainDouble
{
    int32_t instanceID = 0;
    float height = 0.0f;
    int calls = 0;
};
TerrainDouble g_TerrainDouble;

bool SampleTerrainDouble(int32_t instanceID, const Vector3f& corner, const Vector3f& position, float* height)
{
    ++g_TerrainDouble.calls;
    if (instanceID != g_TerrainDouble.instanceID || position.x < corner.x || position.z < corner.z)
        return false;
    *height = g_TerrainDouble.height + corner.y;
    return true;
}

class HeightMeshQueryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_TerrainDouble = TerrainDouble();
        SetHeightMeshTerrainSampler(nullptr);
        query.SetParameters(1.0f, 0.25f);
    }
    void TearDown() override { SetHeightMeshTerrainSampler(nullptr); }

    void AddMeshes(int32_t id, std::vector<HeightMeshData> list)
    {
        meshes.resize(0);
        for (HeightMeshData& mesh : list)
            meshes.push_back(std::move(mesh));
        query.AddSurface(id, &meshes, &heightmaps, "Ground");
    }

    HeightMeshQuery query;
    dynamic_array<HeightMeshData> meshes{kMemAI};
    dynamic_array<HeightmapData> heightmaps{kMemAI};
};

TEST(NavMeshParamsTest, CompatibilityComparesFourValuesWithinTolerance)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const NavMeshParams base{10.0f, 2.0f, 0.5f, 0.4f, 0.1666f};
    struct Case
    {
        NavMeshParams other;
        bool compatible;
    } cases[] = {
        {{10.0f, 2.0f, 0.5f, 0.4f, 100.0f}, true},
        {{10.0f, 2.0f, 0.5f, 0.4f + 1e-5f * 0.5f, 0.0f}, true},
        {{10.0f, 2.0f, 0.5f, 0.4f + 3e-5f, 0.1666f}, false},
        {{10.0f + 1e-4f, 2.0f, 0.5f, 0.4f, 0.1666f}, false},
        {{10.0f, nan, 0.5f, 0.4f, 0.1666f}, false},
        {{10.0f, 2.0f, 0.5f, 0.4f, nan}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NavMeshParams::IsCompatible(base, c.other), c.compatible) << c.other.walkableClimb;

    // A difference of exactly the tolerance passes.
    const NavMeshParams zero{0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    const NavMeshParams atTolerance{0.0f, 0.0f, 0.0f, 1e-5f, 0.0f};
    EXPECT_TRUE(NavMeshParams::IsCompatible(zero, atTolerance));
}

TEST_F(HeightMeshQueryTest, ParametersClampTheRadius)
{
    const float cases[][2] = {{0.0f, 0.001f}, {-3.0f, 0.001f}, {std::numeric_limits<float>::quiet_NaN(), 0.001f},
                              {0.001f, 0.001f}, {0.4f, 0.4f}};
    for (const auto& c : cases)
    {
        query.SetParameters(2.5f, c[0]);
        EXPECT_EQ(query.GetRadius(), c[1]);
        EXPECT_EQ(query.GetReach(), 2.5f);
    }
}

TEST_F(HeightMeshQueryTest, EmptySurfacesAreNotRegisteredAndUnknownRemovalsDoNothing)
{
    query.AddSurface(3, &meshes, &heightmaps);
    query.AddSurface(4, nullptr, nullptr);
    EXPECT_EQ(query.GetSurfaceCount(), 0);
    query.RemoveSurface(9);
    EXPECT_EQ(query.GetSurfaceCount(), 0);

    // With no surface, terrains are not consulted either.
    SetHeightMeshTerrainSampler(&SampleTerrainDouble);
    Vector3f p(1.0f, 5.0f, 1.0f);
    EXPECT_FALSE(query.SetPositionHeight(p));
    EXPECT_EQ(p.y, 5.0f);
    EXPECT_EQ(g_TerrainDouble.calls, 0);
}

TEST_F(HeightMeshQueryTest, RemovingASurfaceTakesOnlyItsOwnGround)
{
    std::vector<HeightMeshData> lower;
    lower.push_back(MakeHeightMesh(FlatSquare(-5.0f, -5.0f, 5.0f, 5.0f, 1.0f)));
    AddMeshes(1, std::move(lower));
    dynamic_array<HeightMeshData> upper{kMemAI};
    upper.push_back(MakeHeightMesh(FlatSquare(-5.0f, -5.0f, 5.0f, 5.0f, 2.0f)));
    query.AddSurface(2, &upper, nullptr, "Roof");
    ASSERT_EQ(query.GetSurfaceCount(), 2);
    float height = 0.0f;
    ASSERT_TRUE(query.GetMeshHeight(Vector3f(0.0f, 3.0f, 0.0f), &height));
    EXPECT_EQ(height, 2.0f);

    query.RemoveSurface(9);
    EXPECT_EQ(query.GetSurfaceCount(), 2) << "no such surface";
    query.RemoveSurface(2);
    ASSERT_EQ(query.GetSurfaceCount(), 1);
    ASSERT_TRUE(query.GetMeshHeight(Vector3f(0.0f, 3.0f, 0.0f), &height));
    EXPECT_EQ(height, 1.0f) << "the first surface stays";
    query.RemoveSurface(1);
    EXPECT_EQ(query.GetSurfaceCount(), 0);
    EXPECT_FALSE(query.GetMeshHeight(Vector3f(0.0f, 3.0f, 0.0f), &height));
}

TEST_F(HeightMeshQueryTest, GroundAtTheLimitIsRejectedAndJustBelowIsTaken)
{
    std::vector<HeightMeshData> list;
    list.push_back(MakeHeightMesh(FlatSquare(-5.0f, -5.0f, 5.0f, 5.0f, 1.0f)));
    AddMeshes(1, std::move(list));

    Vector3f atLimit(0.0f, 0.0f, 0.0f);  // limit 0 + 1 = 1: ground at 1 is not below it
    EXPECT_FALSE(query.SetPositionHeight(atLimit));
    EXPECT_EQ(atLimit.y, 0.0f);

    Vector3f below(0.0f, 0.0001f, 0.0f);
    EXPECT_TRUE(query.SetPositionHeight(below));
    EXPECT_EQ(below.y, 1.0f);
    EXPECT_EQ(below.x, 0.0f);

    float height = -1.0f;
    EXPECT_FALSE(query.GetMeshHeight(Vector3f(0.0f, 1.0f, 0.0f), &height));  // limit is y itself
    EXPECT_EQ(height, 1.0f);
    EXPECT_TRUE(query.GetMeshHeight(Vector3f(0.0f, 1.5f, 0.0f), &height));
    EXPECT_EQ(height, 1.0f);
}

TEST_F(HeightMeshQueryTest, TrianglesAreClippedToTheSamplingSquare)
{
    struct Case
    {
        const char* what;
        TriangleSpec triangle;
        bool found;
        float height;
    } cases[] = {
        // Square around (0, 0) with r 0.25: x and z in [-0.25, 0.25].
        {"outside", {Vector3f(1, 0, 1), Vector3f(1, 0, 2), Vector3f(2, 0, 1)}, false, 0.0f},
        {"corner on the border", {Vector3f(0.25f, 0.7f, 0.0f), Vector3f(1, 0, 1), Vector3f(1, 0, -1)}, true, 0.7f},
        // Sloped along x: y = x + 0.5, highest clipped corner at x = 0.25.
        {"sloped", {Vector3f(-2, -1.5f, -2), Vector3f(-2, -1.5f, 2), Vector3f(2, 2.5f, 0)}, true, 0.75f},
    };
    for (const Case& c : cases)
    {
        std::vector<HeightMeshData> list;
        list.push_back(MakeHeightMesh({c.triangle}));
        AddMeshes(1, std::move(list));
        Vector3f p(0.0f, 0.5f, 0.0f);
        EXPECT_EQ(query.SetPositionHeight(p), c.found) << c.what;
        if (c.found)
        {
            EXPECT_NEAR(p.y, c.height, 1e-6f) << c.what;
        }
    }
}

TEST_F(HeightMeshQueryTest, ATriangleReachingTheLimitIsIgnoredWhole)
{
    // y = x + 1.4 over the square: its highest clipped point 1.65 lies above the limit 1.5.
    std::vector<TriangleSpec> triangles = {{Vector3f(-2, -0.6f, -2), Vector3f(-2, -0.6f, 2), Vector3f(2, 3.4f, 0)}};
    for (const TriangleSpec& flat : FlatSquare(-1, -1, 1, 1, 0.2f))
        triangles.push_back(flat);
    std::vector<HeightMeshData> list;
    list.push_back(MakeHeightMesh(triangles));
    AddMeshes(1, std::move(list));
    Vector3f p(0.0f, 0.5f, 0.0f);
    ASSERT_TRUE(query.SetPositionHeight(p));
    EXPECT_EQ(p.y, 0.2f);
}

TEST_F(HeightMeshQueryTest, ClippingKeepsVerticesOnThePlane)
{
    const Vector3f triangle[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1)};
    Vector3f out[4];
    // Keep x >= 0: every vertex lies on or inside the plane.
    EXPECT_EQ(ClipPolygonByPlane(triangle, 3, out, Vector3f(1, 0, 0), 0.0f), 3);
    // Keep x <= 0: two vertices on the plane, one outside; both crossings land on the plane's
    // vertices, which stay as well.
    EXPECT_EQ(ClipPolygonByPlane(triangle, 3, out, Vector3f(-1, 0, 0), 0.0f), 4);
    EXPECT_EQ(out[1].x, 0.0f);
    EXPECT_EQ(out[3].z, 1.0f);
    EXPECT_EQ(ClipPolygonByPlane(triangle, 0, out, Vector3f(1, 0, 0), 0.0f), 0);
}

TEST_F(HeightMeshQueryTest, TheHigherOfMeshAndTerrainWins)
{
    struct Case
    {
        float mesh, terrain;
    } cases[] = {{2.5f, 2.0f}, {2.0f, 2.5f}};
    SetHeightMeshTerrainSampler(&SampleTerrainDouble);
    heightmaps.push_back(HeightmapData{Vector3f(-10.0f, 0.0f, -10.0f), 42});
    for (const Case& c : cases)
    {
        std::vector<HeightMeshData> list;
        list.push_back(MakeHeightMesh(FlatSquare(-5, -5, 5, 5, c.mesh)));
        AddMeshes(1, std::move(list));
        g_TerrainDouble.instanceID = 42;
        g_TerrainDouble.height = c.terrain;
        Vector3f p(0.0f, 2.0f, 0.0f);  // limit 3.0
        ASSERT_TRUE(query.SetPositionHeight(p));
        EXPECT_EQ(p.y, 2.5f);
    }
    float height = 0.0f;
    EXPECT_TRUE(query.GetTerrainHeight(Vector3f(0.0f, 2.6f, 0.0f), &height));
    EXPECT_EQ(height, 2.5f);

    // A terrain that is not loaded is skipped; without the sampler only meshes count.
    g_TerrainDouble.instanceID = 7;
    EXPECT_FALSE(query.GetTerrainHeight(Vector3f(0.0f, 2.6f, 0.0f), &height));
    EXPECT_EQ(height, 2.6f);
    SetHeightMeshTerrainSampler(nullptr);
    g_TerrainDouble.instanceID = 42;
    Vector3f p(0.0f, 2.0f, 0.0f);
    ASSERT_TRUE(query.SetPositionHeight(p));
    EXPECT_EQ(p.y, 2.0f);
    EXPECT_FALSE(query.GetTerrainHeight(Vector3f(0.0f, 2.6f, 0.0f), &height));
}

TEST_F(HeightMeshQueryTest, TreeOfThreeTrianglesWithLeafSizeOne)
{
    HeightMeshData mesh = MakeHeightMesh({{Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 0)},
                                          {Vector3f(4, 0, 0), Vector3f(4, 0, 1), Vector3f(5, 0, 0)},
                                          {Vector3f(8, 0, 0), Vector3f(8, 0, 1), Vector3f(9, 0, 0)}});
    ASSERT_TRUE(BuildHeightMeshBVTree(mesh.m_Vertices, mesh.m_Indices, mesh.m_Nodes, 1));
    ASSERT_EQ(mesh.m_Nodes.size(), 5u);
    const int32_t expectedI[] = {-4, 0, -2, 1, 2};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(mesh.m_Nodes[k].i, expectedI[k]) << k;
    EXPECT_EQ(mesh.m_Nodes[1].n, 1);
    EXPECT_EQ(mesh.m_Nodes[0].min.x, 0.0f);
    EXPECT_EQ(mesh.m_Nodes[0].max.x, 9.0f);
    EXPECT_EQ(mesh.m_Nodes[2].min.x, 4.0f);
    ASSERT_EQ(mesh.m_Indices.size(), 9u);
    EXPECT_TRUE(IsHeightMeshConsistent(mesh));

    HeightMeshData none;
    EXPECT_TRUE(BuildHeightMeshBVTree(none.m_Vertices, none.m_Indices, none.m_Nodes, 1));
    EXPECT_TRUE(none.m_Nodes.empty());
    EXPECT_TRUE(BuildHeightMeshBVTree(mesh.m_Vertices, mesh.m_Indices, mesh.m_Nodes, 0));
    EXPECT_TRUE(mesh.m_Nodes.empty());
    EXPECT_EQ(mesh.m_Indices.size(), 9u);
}

TEST_F(HeightMeshQueryTest, TreeWalkGivesTheHeightsOfTheFlatWalk)
{
    std::mt19937 random(153);
    std::uniform_real_distribution<float> coordinate(0.0f, 20.0f);
    std::uniform_real_distribution<float> bump(-0.3f, 0.3f);
    const int grid = 20;
    HeightMeshData flat;
    for (int z = 0; z <= grid; ++z)
        for (int x = 0; x <= grid; ++x)
            flat.m_Vertices.push_back(Vector3f(float(x), bump(random), float(z)));
    for (int z = 0; z < grid; ++z)
        for (int x = 0; x < grid; ++x)
        {
            const int32_t v = z * (grid + 1) + x;
            for (int32_t index : {v, v + grid + 1, v + grid + 2, v, v + grid + 2, v + 1})
                flat.m_Indices.push_back(index);
        }
    flat.m_Bounds = AABB(Vector3f(10.0f, 0.0f, 10.0f), Vector3f(10.0f, 0.3f, 10.0f));
    HeightMeshData tree = flat;
    ASSERT_TRUE(BuildHeightMeshBVTree(tree.m_Vertices, tree.m_Indices, tree.m_Nodes, 4));
    ASSERT_FALSE(tree.m_Nodes.empty());
    ASSERT_TRUE(IsHeightMeshConsistent(tree));

    dynamic_array<HeightMeshData> flatList(kMemAI), treeList(kMemAI);
    flatList.push_back(flat);
    treeList.push_back(tree);
    HeightMeshQuery flatQuery, treeQuery;
    flatQuery.SetParameters(0.5f, 0.2f);
    treeQuery.SetParameters(0.5f, 0.2f);
    flatQuery.AddSurface(1, &flatList, nullptr);
    treeQuery.AddSurface(1, &treeList, nullptr);
    int found = 0;
    for (int sample = 0; sample < 1000; ++sample)
    {
        Vector3f a(coordinate(random), bump(random), coordinate(random));
        Vector3f b = a;
        const bool fromFlat = flatQuery.SetPositionHeight(a);
        ASSERT_EQ(treeQuery.SetPositionHeight(b), fromFlat) << sample;
        EXPECT_EQ(a.y, b.y) << sample;
        found += fromFlat ? 1 : 0;
    }
    EXPECT_GT(found, 500);
}

TEST_F(HeightMeshQueryTest, MeshesThatContradictTheirModelAreSkippedWithOneError)
{
    struct Case
    {
        const char* what;
        void (*damage)(HeightMeshData&);
    } cases[] = {
        {"index count", [](HeightMeshData& m) { m.m_Indices.push_back(0); }},
        {"vertex index", [](HeightMeshData& m) { m.m_Indices[4] = 99; }},
        {"negative index", [](HeightMeshData& m) { m.m_Indices[0] = -1; }},
        {"leaf range", [](HeightMeshData& m) { m.m_Nodes[1].n = 3; }},
        {"inner skip", [](HeightMeshData& m) { m.m_Nodes[0].i = -5; }},
        {"skip overflow", [](HeightMeshData& m) { m.m_Nodes[0].i = std::numeric_limits<int32_t>::min(); }},
    };
    for (const Case& c : cases)
    {
        HeightMeshData good = MakeHeightMesh(FlatSquare(-5, -5, 5, 5, 0.5f));
        ASSERT_TRUE(BuildHeightMeshBVTree(good.m_Vertices, good.m_Indices, good.m_Nodes, 1));
        ASSERT_EQ(good.m_Nodes.size(), 3u);
        HeightMeshData bad = good;
        c.damage(bad);
        EXPECT_FALSE(IsHeightMeshConsistent(bad)) << c.what;
        std::vector<HeightMeshData> list;
        list.push_back(bad);
        list.push_back(bad);
        LogCapture log;
        AddMeshes(1, std::move(list));
        EXPECT_EQ(log.Count("Height mesh data of NavMeshData 'Ground' is inconsistent and is ignored"), 1) << c.what;
        Vector3f p(0.0f, 0.6f, 0.0f);
        EXPECT_FALSE(query.SetPositionHeight(p)) << c.what;
    }
}

TEST(HeightMeshNodeArrayTest, GrowthZeroesTheNewNodes)
{
    dynamic_array<HeightMeshBVNode> nodes;
    ResizeHeightMeshNodeArray(nodes, 2, kMemAI);
    nodes[0].i = 7;
    nodes[1].min = Vector3f(1, 2, 3);
    ResizeHeightMeshNodeArray(nodes, 5, kMemAI);
    ASSERT_EQ(nodes.size(), 5u);
    EXPECT_EQ(nodes.capacity(), 5u);
    EXPECT_EQ(nodes[0].i, 7);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(nodes.data() + 2);
    for (size_t b = 0; b < 3 * sizeof(HeightMeshBVNode); ++b)
        ASSERT_EQ(bytes[b], 0) << b;
}
} // namespace
