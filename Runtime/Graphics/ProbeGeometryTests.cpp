#include "Runtime/Graphics/ProbeGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
void ExpectWeights(const Vector3f& w, float a, float b, float c, const char* what)
{
    EXPECT_NEAR(w.x, a, 1e-5f) << what;
    EXPECT_NEAR(w.y, b, 1e-5f) << what;
    EXPECT_NEAR(w.z, c, 1e-5f) << what;
}
}

TEST(TriangleBarycentrics, EachVertexWeighsOneOnTrianglesOfEveryDominantAxis)
{
    struct Case
    {
        const char* axis;
        Vector3f triangle[3];
    };
    // Normals mostly along +x, -y and +z, with the other components non-zero so a wrong pair of
    // projection axes changes the answer.
    const Case cases[] = {
        {"x", {{0.1f, 0.0f, 0.0f}, {0.3f, 2.0f, 0.2f}, {-0.2f, 0.3f, 1.5f}}},
        {"y", {{0.0f, 0.1f, 0.0f}, {2.0f, 0.4f, 0.3f}, {0.2f, -0.3f, 1.8f}}},
        {"z", {{0.0f, 0.0f, 0.1f}, {2.0f, 0.3f, 0.4f}, {0.2f, 1.7f, -0.3f}}},
    };
    for (const Case& c : cases)
    {
        ExpectWeights(ComputeTriangleBarycentrics(c.triangle, c.triangle[0]), 1, 0, 0, c.axis);
        ExpectWeights(ComputeTriangleBarycentrics(c.triangle, c.triangle[1]), 0, 1, 0, c.axis);
        ExpectWeights(ComputeTriangleBarycentrics(c.triangle, c.triangle[2]), 0, 0, 1, c.axis);
        const Vector3f centroid((c.triangle[0].x + c.triangle[1].x + c.triangle[2].x) / 3.0f,
                                (c.triangle[0].y + c.triangle[1].y + c.triangle[2].y) / 3.0f,
                                (c.triangle[0].z + c.triangle[1].z + c.triangle[2].z) / 3.0f);
        ExpectWeights(ComputeTriangleBarycentrics(c.triangle, centroid), 1.0f / 3, 1.0f / 3, 1.0f / 3, c.axis);
    }
}

TEST(TriangleBarycentrics, AnXyPlaneTriangleIgnoresThePointsHeight)
{
    const Vector3f triangle[3] = {{0.0f, 0.0f, 2.0f}, {4.0f, 0.0f, 2.0f}, {0.0f, 2.0f, 2.0f}};
    const Vector3f low = ComputeTriangleBarycentrics(triangle, Vector3f(1.0f, 0.5f, -30.0f));
    const Vector3f high = ComputeTriangleBarycentrics(triangle, Vector3f(1.0f, 0.5f, 12.0f));
    ExpectWeights(low, 0.5f, 0.25f, 0.25f, "below");
    ExpectWeights(high, 0.5f, 0.25f, 0.25f, "above");
}

TEST(TriangleBarycentrics, ADegenerateTriangleGivesWeightsThatAreNotNumbers)
{
    const Vector3f triangle[3] = {{1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}};
    const Vector3f w = ComputeTriangleBarycentrics(triangle, Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_TRUE(std::isnan(w.x));
}

TEST(WeldNearbyPoints, AChainOfClosePointsKeepsOnlyItsFirstEvenThroughDroppedPoints)
{
    Vector3f chain[6];
    for (int i = 0; i < 6; ++i)
        chain[i] = Vector3f(0.04f * static_cast<float>(i), 0.0f, 0.0f);
    dynamic_array<Vector3f> out;
    out.push_back(Vector3f(9.0f, 9.0f, 9.0f));
    WeldNearbyPoints(chain, 6, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].x, 0.0f);

    WeldNearbyPoints(chain, 0, out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(out.capacity(), 0u);
}

TEST(WeldNearbyPoints, DistantPointsAreKeptInOrderWithCapacityDoublingFromOne)
{
    const Vector3f points[4] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.06f, 0.0f}, {0.0f, 0.0f, 0.049f}, {1.0f, 0.0f, 0.0f}};
    dynamic_array<Vector3f> out;
    out.reserve(40);
    WeldNearbyPoints(points, 2, out);
    EXPECT_EQ(out.capacity(), 2u);
    WeldNearbyPoints(points, 1, out);
    EXPECT_EQ(out.capacity(), 1u);
    WeldNearbyPoints(points, 4, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out.capacity(), 4u);
    EXPECT_EQ(out[1].y, 0.06f);
    EXPECT_EQ(out[2].x, 1.0f);
}
