#include "Runtime/Navigation/NavMesh/Carving/NavMeshCarveSurface.h"
#include "Runtime/Navigation/NavMesh/Carving/NavMeshCarveVolume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Counts the batches a query hands over.
class BatchRecorder final : public NavMeshCarveTriangleVisitor
{
public:
    void ProcessTriangles(const NavMeshCarveSurface&, const NavMeshCarveSurfacePoly&, const int32_t* triangles, int count) override
    {
        batches.push_back(count);
        for (int i = 0; i < count; ++i)
            visited.push_back(triangles[i]);
    }
    std::vector<int> batches;
    std::vector<int32_t> visited;
};

// One polygon of count thin triangles side by side along x, each a unit wide, at height y = x.
NavMeshCarveSurface StripSurface(int count)
{
    NavMeshCarveSurface surface;
    for (int t = 0; t <= count; ++t)
    {
        surface.points.push_back(Vector3f(float(t), float(t), 0));
        surface.points.push_back(Vector3f(float(t), float(t), 1));
    }
    for (int t = 0; t < count; ++t)
    {
        NavMeshDetailTriangle tri = {{uint16_t(2 * t), uint16_t(2 * t + 1), uint16_t(2 * t + 2)}, 0};
        surface.triangles.push_back(tri);
    }
    NavMeshCarveSurfacePoly poly = {0, int32_t(surface.points.size()), 0, count, 0, 0};
    if (count >= NavMeshCarveSurface::kTreeMinTriangles)
    {
        std::vector<NavMeshCarveTriangleBox> items;
        for (int t = 0; t < count; ++t)
            items.push_back({Vector3f(float(t), float(t), 0), Vector3f(float(t + 1), float(t + 1), 1), t});
        BuildCarveSurfaceBVTree(surface.nodes, items.data(), 0, count);
        poly.nodeCount = int32_t(surface.nodes.size());
    }
    surface.polygons.push_back(poly);
    return surface;
}

NavMeshCarveShape UprightShape(int32_t kind, const Vector3f& extents)
{
    NavMeshCarveShape shape;
    shape.kind = kind;
    shape.position = Vector3f(0, 0, 0);
    shape.extents = extents;
    shape.axisX = Vector3f(1, 0, 0);
    shape.axisY = Vector3f(0, 1, 0);
    shape.axisZ = Vector3f(0, 0, 1);
    shape.boundsMin = -extents;
    shape.boundsMax = extents;
    return shape;
}
} // namespace

TEST(NavMeshCarveSurface, TreesHoldTwiceTheTrianglesLessOneAndEscapeOverTheirSubtree)
{
    const NavMeshCarveSurface seven = StripSurface(7);
    ASSERT_EQ(13u, seven.nodes.size());
    EXPECT_EQ(-12, seven.nodes[0].i);
    // A box touching the last triangle's bounds exactly still finds it; one far away finds nothing.
    BatchRecorder touching, far;
    QueryCarveSurfaceTriangles(seven, seven.polygons[0], Vector3f(7, -1, 0.5f), Vector3f(8, 1, 0.5f), touching);
    EXPECT_EQ((std::vector<int32_t>{6}), touching.visited);
    QueryCarveSurfaceTriangles(seven, seven.polygons[0], Vector3f(20, 0, 0), Vector3f(21, 0, 1), far);
    EXPECT_TRUE(far.batches.empty());

    // Six triangles have no tree: every query returns all of them.
    const NavMeshCarveSurface six = StripSurface(6);
    EXPECT_TRUE(six.nodes.empty());
    BatchRecorder all;
    QueryCarveSurfaceTriangles(six, six.polygons[0], Vector3f(50, 0, 50), Vector3f(51, 0, 51), all);
    EXPECT_EQ(6u, all.visited.size());
}

TEST(NavMeshCarveSurface, QueriesHandOverBatchesOfThirtyTwo)
{
    NavMeshCarveSurface forty = StripSurface(40);
    BatchRecorder recorder;
    QueryCarveSurfaceTriangles(forty, forty.polygons[0], Vector3f(-1, 0, -1), Vector3f(41, 0, 2), recorder);
    EXPECT_EQ((std::vector<int>{32, 8}), recorder.batches);
}

TEST(NavMeshCarveSurface, TreeSplitsOnTheWidestAxisKeepingXOnTies)
{
    // Equal extents on x and z: x is split, so the first half holds the smaller x centres.
    std::vector<NavMeshCarveTriangleBox> items;
    for (int t = 0; t < 8; ++t)
        items.push_back({Vector3f(float(7 - t), 0, float(t)), Vector3f(float(8 - t), 0, float(t + 1)), t});
    dynamic_array<NavMeshCarveSurfaceBVNode> nodes(kMemTempAlloc);
    BuildCarveSurfaceBVTree(nodes, items.data(), 0, 8);
    ASSERT_EQ(15u, nodes.size());
    EXPECT_EQ(0.0f, nodes[1].bmin.x);
    EXPECT_EQ(4.0f, nodes[1].bmax.x);
}

TEST(NavMeshCarveSurface, HeightSamplerTakesTheTriangleUnderOrTheNearestEdge)
{
    const NavMeshCarveSurface strip = StripSurface(2);
    // On the shared edge x = 1 of the two triangles: its height, distance 0.
    CarveHeightSampler onEdge(Vector3f(1, 5, 0.5f), 5, 3.4028235e38f);
    QueryCarveSurfaceTriangles(strip, strip.polygons[0], Vector3f(0, 0, 0), Vector3f(2, 0, 1), onEdge);
    EXPECT_EQ(0.0f, onEdge.GetBestDistanceSq());
    EXPECT_NEAR(1.0f, onEdge.GetBestHeight(), 1e-6f);
    // Beyond the strip: the height of the nearest edge point.
    CarveHeightSampler outside(Vector3f(3, 7, 0.25f), 7, 3.4028235e38f);
    QueryCarveSurfaceTriangles(strip, strip.polygons[0], Vector3f(0, 0, 0), Vector3f(4, 0, 1), outside);
    EXPECT_NEAR(1.0625f, outside.GetBestDistanceSq(), 1e-6f) << "the corner (2, 0)";
    EXPECT_NEAR(2.0f, outside.GetBestHeight(), 1e-6f);
}

TEST(NavMeshCarveSurface, PointSetAppendsAPointExactlyTheToleranceAway)
{
    dynamic_array<Vector3f> points(kMemTempAlloc);
    CarvePointSet set(0.5f, &points);
    EXPECT_EQ(0, set.FindOrAdd(Vector3f(0, 0, 0)));
    EXPECT_EQ(1, set.FindOrAdd(Vector3f(0, 0.5f, 0)));
    EXPECT_EQ(0, set.FindOrAdd(Vector3f(0, -0.25f, 0)));
    EXPECT_EQ(1, set.FindOrAdd(Vector3f(0, 0.3f, 0)));
    EXPECT_EQ(2u, points.size());
}

TEST(NavMeshCarveVolume, PlaneCountsOfUprightAndTiltedShapes)
{
    const float height = 2.0f, radius = 0.5f;
    dynamic_array<Vector4f> volume(kMemTempAlloc);
    ASSERT_TRUE(BuildBoxCarveVolume(volume, UprightShape(NavMeshCarveShape::kBox, Vector3f(1, 0.5f, 1.5f)), Vector3f(0, 0, 0), height, radius));
    EXPECT_EQ(6u, volume.size());
    ASSERT_TRUE(BuildCapsuleCarveVolume(volume, UprightShape(NavMeshCarveShape::kCapsule, Vector3f(1, 2, 1)), Vector3f(0, 0, 0), height, radius));
    EXPECT_EQ(10u, volume.size());

    // A cube in any orientation keeps the up axis (0, 1, 0) and gets no world planes.
    NavMeshCarveShape cube = UprightShape(NavMeshCarveShape::kBox, Vector3f(1, 1, 1));
    const float c = cosf(0.5f), s = sinf(0.5f);
    cube.axisX = Vector3f(c, s, 0);
    cube.axisY = Vector3f(-s, c, 0);
    ASSERT_TRUE(BuildBoxCarveVolume(volume, cube, Vector3f(0, 0, 0), height, radius));
    const Vector4f& top = volume[volume.size() - 1];
    EXPECT_NEAR(1.0f, top.y, 1e-6f);
    EXPECT_NEAR(-1.0f, volume[volume.size() - 2].y, 1e-6f);

    // A long thin box rising 20 degrees gets a tilted up axis and the two world planes.
    NavMeshCarveShape beam = UprightShape(NavMeshCarveShape::kBox, Vector3f(5, 0.1f, 0.1f));
    const float a = 20.0f * 3.14159265f / 180.0f;
    beam.axisX = Vector3f(cosf(a), sinf(a), 0);
    beam.axisY = Vector3f(-sinf(a), cosf(a), 0);
    beam.boundsMin = Vector3f(-5, -2, -1);
    beam.boundsMax = Vector3f(5, 2, 1);
    ASSERT_TRUE(BuildBoxCarveVolume(volume, beam, Vector3f(0, 0, 0), height, radius));
    const size_t n = volume.size();
    EXPECT_EQ(0.0f, volume[n - 2].x);
    EXPECT_EQ(-1.0f, volume[n - 2].y);
    EXPECT_EQ(-2.0f - height, volume[n - 2].w);
    EXPECT_EQ(1.0f, volume[n - 1].y);
    EXPECT_EQ(-2.0f, volume[n - 1].w);
    const float tilt = acosf(volume[n - 3].y) * 180.0f / 3.14159265f;
    EXPECT_NEAR(19.6f, tilt, 0.1f);
}

TEST(NavMeshCarveVolume, FlatShapesGrowIntoARectangleAndPointsIntoNothing)
{
    dynamic_array<Vector4f> volume(kMemTempAlloc);
    ASSERT_TRUE(BuildBoxCarveVolume(volume, UprightShape(NavMeshCarveShape::kBox, Vector3f(1, 0.5f, 0)), Vector3f(0, 0, 0), 2.0f, 0.5f));
    EXPECT_EQ(6u, volume.size()) << "a 2-point outline grows into four sides";
    // Every side lies 0.5 beyond the segment: x up to 1.5, z up to 0.5.
    float reachX = 0, reachZ = 0;
    for (size_t k = 0; k < 4; ++k)
    {
        reachX = std::max(reachX, std::fabs(volume[k].x) > 0.5f ? -volume[k].w : 0.0f);
        reachZ = std::max(reachZ, std::fabs(volume[k].z) > 0.5f ? -volume[k].w : 0.0f);
    }
    EXPECT_NEAR(1.5f, reachX, 1e-5f);
    EXPECT_NEAR(0.5f, reachZ, 1e-5f);
    EXPECT_FALSE(BuildBoxCarveVolume(volume, UprightShape(NavMeshCarveShape::kBox, Vector3f(0, 0.5f, 0)), Vector3f(0, 0, 0), 2.0f, 0.5f));
    EXPECT_TRUE(volume.empty());
}
