#include "Runtime/Sprites/Polygon2D.h"

#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
Polygon2DPath PolygonPath(std::initializer_list<Vector2f> points)
{
    Polygon2DPath path(kMemTest);
    path.assign(points.begin(), points.end());
    return path;
}

std::vector<Vector2f> PointsOf(const Polygon2DPath& path)
{
    return std::vector<Vector2f>(path.begin(), path.end());
}
} // namespace

TEST(Polygon2D, TheDefaultSquareAndPathEditing)
{
    Polygon2D polygon;
    ASSERT_EQ(1, polygon.GetPathCount());
    EXPECT_EQ((std::vector<Vector2f>{Vector2f(-1, -1), Vector2f(-1, 1), Vector2f(1, 1), Vector2f(1, -1)}),
              PointsOf(polygon.GetPath(0)));

    polygon.SetPathCount(0);
    EXPECT_EQ(0, polygon.GetPathCount());
    EXPECT_EQ(0, polygon.GetTotalPointCount());
    {
        // Index 0 on a polygon without paths makes the first; index 1 is out of bounds.
        LogCapture log;
        polygon.SetPath(0, PolygonPath({Vector2f(1, 2), Vector2f(3, 4), Vector2f(5, 6)}));
        EXPECT_EQ(1, polygon.GetPathCount());
        EXPECT_TRUE(log.Entries().empty());
        polygon.SetPath(1, PolygonPath({Vector2f(9, 9)}));
        EXPECT_EQ(1, log.Count("Failed setting path. Index is out of bounds."));
        polygon.SetPath(-1, PolygonPath({Vector2f(9, 9)}));
        EXPECT_EQ(2, log.Count("Failed setting path. Index is out of bounds."));
        EXPECT_EQ(1, polygon.GetPathCount());
        EXPECT_EQ(3, polygon.GetTotalPointCount());
    }
    // Setting a path to itself changes nothing.
    polygon.SetPath(0, polygon.GetPath(0));
    EXPECT_EQ(Vector2f(3, 4), polygon.GetPath(0)[1]);

    polygon.SetPathCount(3);
    polygon.SetPath(2, PolygonPath({Vector2f(7, 7)}));
    EXPECT_EQ(4, polygon.GetTotalPointCount());
    const Vector2f points[2] = {Vector2f(0, 0), Vector2f(1, 1)};
    polygon.SetPoints(points, 2);
    ASSERT_EQ(1, polygon.GetPathCount());
    EXPECT_EQ((std::vector<Vector2f>{points[0], points[1]}), PointsOf(polygon.GetPath(0)));

    // Scripts may ask for a negative count: no paths.
    polygon.SetPathCount(-3);
    EXPECT_EQ(0, polygon.GetPathCount());
    Polygon2D copy;
    copy.CopyFrom(polygon);
    EXPECT_EQ(0, copy.GetPathCount());
    polygon.Reset();
    copy.CopyFrom(polygon);
    EXPECT_EQ(PointsOf(polygon.GetPath(0)), PointsOf(copy.GetPath(0)));
}

TEST(Polygon2D, EllipsesRunClockwiseFromTheTopAndShapesScale)
{
    Polygon2D polygon;
    polygon.GenerateEllipse(4, Vector2f(1, 1), Vector2f(0, 0));
    ASSERT_EQ(1, polygon.GetPathCount());
    const std::vector<Vector2f> expected = {Vector2f(0, 1), Vector2f(1, 0), Vector2f(0, -1), Vector2f(-1, 0)};
    ASSERT_EQ(4u, polygon.GetPath(0).size());
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(expected[i].x, polygon.GetPath(0)[i].x, 1e-6f) << i;
        EXPECT_NEAR(expected[i].y, polygon.GetPath(0)[i].y, 1e-6f) << i;
    }
    polygon.GenerateEllipse(3, Vector2f(2, 1), Vector2f(10, 20));
    EXPECT_EQ(Vector2f(10, 21), polygon.GetPath(0)[0]);

    // No sides: one empty path, never a size made from a negative count.
    for (int32_t sides : {0, -5})
    {
        polygon.GenerateEllipse(sides, Vector2f(1, 1), Vector2f(0, 0));
        ASSERT_EQ(1, polygon.GetPathCount());
        EXPECT_TRUE(polygon.GetPath(0).empty());
    }

    Polygon2DPath points(kMemTest);
    MakeShapePoints(0, points, 4, 2);
    EXPECT_EQ((std::vector<Vector2f>{Vector2f(-2, -1), Vector2f(-2, 1), Vector2f(2, 1), Vector2f(2, -1)}),
              PointsOf(points));
    MakeShapePoints(4, points, 2, 2);
    ASSERT_EQ(4u, points.size());
    EXPECT_NEAR(1.0f, points[0].y, 1e-6f);
    MakeShapePoints(-1, points, 2, 2);
    EXPECT_TRUE(points.empty());
}

TEST(Polygon2D, NonFinitePointsAreZeroedAndNearestFeaturesPreferTheFirst)
{
    Polygon2D polygon;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    polygon.SetPathCount(2);
    polygon.SetPath(0, PolygonPath({Vector2f(nan, 1), Vector2f(2, -inf), Vector2f(3, 3)}));
    polygon.SetPath(1, PolygonPath({Vector2f(0, 0), Vector2f(4, 0), Vector2f(4, 4)}));
    polygon.ZeroNonFinitePoints();
    EXPECT_EQ((std::vector<Vector2f>{Vector2f(0, 0), Vector2f(0, 0), Vector2f(3, 3)}), PointsOf(polygon.GetPath(0)));

    int32_t path = -1, vertex = -1, start = -1, end = -1;
    float distance = -1.0f;
    // Three points at (0, 0): the first of them wins.
    ASSERT_TRUE(polygon.FindNearestVertex(Vector2f(0.1f, 0), path, vertex, distance));
    EXPECT_EQ(0, path);
    EXPECT_EQ(0, vertex);
    EXPECT_NEAR(0.1f, distance, 1e-6f);
    ASSERT_TRUE(polygon.FindNearestEdge(Vector2f(4.5f, 2), true, path, start, end, distance));
    EXPECT_EQ(1, path);
    EXPECT_EQ(1, start);
    EXPECT_EQ(2, end);
    EXPECT_NEAR(0.5f, distance, 1e-6f);
    // The closing edge (4, 4)-(0, 0) of the second path is the nearest, when the paths are closed.
    ASSERT_TRUE(polygon.FindNearestEdge(Vector2f(3.8f, 3.6f), true, path, start, end, distance));
    EXPECT_EQ(1, path);
    EXPECT_EQ(2, start);
    EXPECT_EQ(0, end);
    ASSERT_TRUE(polygon.FindNearestEdge(Vector2f(3.8f, 3.6f), false, path, start, end, distance));
    EXPECT_EQ(1, path);
    EXPECT_EQ(1, start);
    EXPECT_EQ(2, end);
    EXPECT_NEAR(0.2f, distance, 1e-6f);

    Polygon2D empty;
    empty.SetPathCount(0);
    EXPECT_FALSE(empty.FindNearestVertex(Vector2f(0, 0), path, vertex, distance));
    EXPECT_FALSE(empty.FindNearestEdge(Vector2f(0, 0), true, path, start, end, distance));

    EXPECT_EQ(Vector2f(1, 0), ClosestPointOnSegment(Vector2f(1, 5), Vector2f(0, 0), Vector2f(2, 0)));
    EXPECT_EQ(Vector2f(2, 0), ClosestPointOnSegment(Vector2f(9, 5), Vector2f(0, 0), Vector2f(2, 0)));
    EXPECT_EQ(Vector2f(3, 3), ClosestPointOnSegment(Vector2f(9, 5), Vector2f(3, 3), Vector2f(3, 3)));
}
