// The edge collider over the real 2D solver: the chain its points build (welded, doubled back,
// collapsed), what assigning points accepts, and the points a renderer or a polygon gives.

#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Solver/Collision/b2ChainShape.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"
#include "Runtime/Physics2D/Testing/Physics2DWorldTest.h"
#include "Runtime/Sprites/Polygon2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
class EdgeCollider2DTest : public Physics2DWorldTest
{
protected:
    EdgeCollider2D* MakeEdge(const Vector3f& scale = Vector3f(1, 1, 1))
    {
        GameObject* gameObject = Make("Edge");
        TransformOf(*gameObject)->SetLocalScale(scale);
        AddComponentByName(*gameObject, "EdgeCollider2D", nullptr);
        return ComponentOf<EdgeCollider2D>(*gameObject, g_EdgeCollider2DClassRecord);
    }
    // The chain's vertices in world space (the collider sits on the ground body).
    static std::vector<Vector2f> ChainOf(const EdgeCollider2D& edge)
    {
        std::vector<Vector2f> points;
        if (edge.GetShapeCount() != 1)
            return points;
        const b2ChainShape* chain = static_cast<const b2ChainShape*>(edge.GetFixtures().front()->GetShape());
        for (int32_t i = 0; i < chain->m_count; ++i)
            points.push_back(Vector2f(chain->m_vertices[i].x, chain->m_vertices[i].y));
        return points;
    }
};

TEST_F(EdgeCollider2DTest, PointsBuildOneChainWithConsecutiveNeighboursWelded)
{
    const float nan = std::nanf("");
    struct Case
    {
        const char* name;
        std::vector<Vector2f> points;
        Vector3f scale;
        std::vector<Vector2f> chain;
        int32_t errorState;
    };
    const Case cases[] = {
        {"the default unit segment", {}, Vector3f(1, 1, 1), {Vector2f(-0.5f, 0), Vector2f(0.5f, 0)}, 0},
        {"a point within the weld distance", {Vector2f(0, 0), Vector2f(0, 0.001f), Vector2f(1, 0)}, Vector3f(1, 1, 1),
         {Vector2f(0, 0), Vector2f(1, 0)}, 0},
        {"doubling back", {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 0)}, Vector3f(1, 1, 1),
         {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 0)}, 0},
        {"a non-finite point is stored at the origin", {Vector2f(nan, 2), Vector2f(1, 0)}, Vector3f(2, 2, 1),
         {Vector2f(0, 0), Vector2f(2, 0)}, 0},
        {"scaled to nothing", {Vector2f(0, 0), Vector2f(1, 0)}, Vector3f(0, 0, 1), {}, kCollider2DNoShape},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        EdgeCollider2D* edge = MakeEdge(test.scale);
        if (!test.points.empty())
        {
            ASSERT_TRUE(edge->SetPoints(test.points.data(), static_cast<int32_t>(test.points.size())));
        }
        const std::vector<Vector2f> chain = ChainOf(*edge);
        ASSERT_EQ(test.chain.size(), chain.size());
        for (size_t i = 0; i < chain.size(); ++i)
        {
            EXPECT_NEAR(test.chain[i].x, chain[i].x, 1e-6f) << i;
            EXPECT_NEAR(test.chain[i].y, chain[i].y, 1e-6f) << i;
        }
        EXPECT_EQ(test.errorState, edge->GetErrorState());
        TearDown();
        SetUp();
    }
}

TEST_F(EdgeCollider2DTest, AssigningFewerThanTwoPointsKeepsTheOldOnes)
{
    EdgeCollider2D* edge = MakeEdge();
    const Vector2f one(3, 3);
    EXPECT_FALSE(edge->SetPoints(&one, 1));
    EXPECT_EQ(2, edge->GetPointCount());
    EXPECT_EQ(1, edge->GetEdgeCount());
    EXPECT_EQ(Vector2f(0.5f, 0), edge->GetPoints()[1]);
    EXPECT_EQ(1, edge->GetShapeCount());
}

TEST_F(EdgeCollider2DTest, ARendererOrAPolygonGivesThePoints)
{
    EdgeCollider2D* edge = MakeEdge();
    edge->ResetFromRenderer(Vector3f(1, 2, 0), Vector3f(3, 1, 0));
    ASSERT_EQ(2, edge->GetPointCount());
    EXPECT_EQ(Vector2f(-2, 2), edge->GetPoints()[0]);
    EXPECT_EQ(Vector2f(4, 2), edge->GetPoints()[1]);
    EXPECT_EQ(2u, ChainOf(*edge).size());
    edge->ResetFromRenderer(Vector3f(1, 2, 0), Vector3f(0, 1, 0));
    EXPECT_EQ(Vector2f(-0.5f, 0), edge->GetPoints()[0]);

    Polygon2D polygon;
    const Vector2f path[3] = {Vector2f(0, 0), Vector2f(1, 1), Vector2f(2, 0)};
    polygon.SetPoints(path, 3);
    edge->ApplyPolygon2D(polygon);
    EXPECT_EQ(3, edge->GetPointCount());
    EXPECT_EQ(3u, ChainOf(*edge).size());
    // A polygon without a usable first path changes nothing.
    polygon.SetPathCount(0);
    edge->ApplyPolygon2D(polygon);
    EXPECT_EQ(3, edge->GetPointCount());
}
} // namespace
