#include "Runtime/Math/AABB.h"

#include "Runtime/Math/Matrix4x4.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(AABB, TransformBoundsSwapsExtentsUnderAQuarterTurn)
{
    const AABB box(Vector3f(1, 2, 3), Vector3f(4, 1, 0.5f));
    const float h = std::sqrt(0.5f);
    Matrix4x4f m;
    m.MakeTranslationRotation(Vector3f(10, 0, 0), Quaternionf(0, 0, h, h));
    AABB out;
    TransformBounds(box, m, out);
    EXPECT_TRUE(CompareApproximately(out.m_Center, Vector3f(8, 1, 3), 1e-5f));
    EXPECT_TRUE(CompareApproximately(out.m_Extent, Vector3f(1, 4, 0.5f), 1e-5f));
}

TEST(AABB, TransformBoundsKeepsExtentsNonNegativeUnderNegativeScale)
{
    const AABB box(Vector3f(1, 1, 1), Vector3f(1, 2, 3));
    Matrix4x4f m;
    m.MakeScale(Vector3f(-2, 1, -1));
    AABB out;
    TransformBounds(box, m, out);
    EXPECT_EQ(out.m_Center, Vector3f(-2, 1, -1));
    EXPECT_EQ(out.m_Extent, Vector3f(2, 2, 3));

    // In place.
    AABB same = box;
    TransformBounds(same, m, same);
    EXPECT_EQ(same.m_Extent, out.m_Extent);
}

TEST(AABB, TransformBoundsEnclosesTheTransformedCorners)
{
    const AABB box(Vector3f(0.5f, -1, 2), Vector3f(1, 0.25f, 3));
    Matrix4x4f m;
    m.MakeTRS(Vector3f(3, 4, 5), Normalize(Quaternionf(0.2f, 0.5f, -0.3f, 0.8f)), Vector3f(2, 0.5f, 1.5f));
    AABB out;
    TransformBounds(box, m, out);
    MinMaxAABB corners;
    for (int i = 0; i < 8; ++i)
    {
        const Vector3f sign(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f);
        corners.Encapsulate(m.MultiplyPoint3(box.m_Center + Scale(sign, box.m_Extent)));
    }
    const AABB expected(corners);
    EXPECT_TRUE(CompareApproximately(out.m_Center, expected.m_Center, 1e-5f));
    EXPECT_TRUE(CompareApproximately(out.m_Extent, expected.m_Extent, 1e-5f));
}

TEST(AABB, MinMaxBoxStartsEmptyAndGrows)
{
    MinMaxAABB box;
    EXPECT_FALSE(box.IsValid());
    EXPECT_EQ(box.min, Vector3f::kInfinity);
    EXPECT_EQ(box.max, -Vector3f::kInfinity);
    box.Encapsulate(Vector3f(1, -2, 3));
    EXPECT_TRUE(box.IsValid());
    EXPECT_EQ(box.min, Vector3f(1, -2, 3));
    EXPECT_EQ(box.max, Vector3f(1, -2, 3));
    box.Encapsulate(Vector3f(-1, 4, 3));
    box.Encapsulate(MinMaxAABB(Vector3f(0, 0, -5), Vector3f(0, 0, 0)));
    const AABB centred(box);
    EXPECT_EQ(centred.m_Center, Vector3f(0, 1, -1));
    EXPECT_EQ(centred.m_Extent, Vector3f(1, 3, 4));
    const MinMaxAABB back(centred);
    EXPECT_EQ(back.min, Vector3f(-1, -2, -5));
    EXPECT_EQ(back.max, Vector3f(1, 4, 3));
    box.Init();
    EXPECT_FALSE(box.IsValid());
}

namespace
{
struct AABBPointCase
{
    Vector3f point;
    bool inside;
    float sqrDistance;
    Vector3f closest;
};
}

// Box from (-1, 1, 2.5) to (3, 3, 3.5); the distances are sums of squared gaps worked out by hand.
TEST(AABB, PointQueriesAgreeOnInsideFacesAndOutside)
{
    const AABB box(Vector3f(1, 2, 3), Vector3f(2, 1, 0.5f));
    const AABBPointCase cases[] = {
        {Vector3f(1, 2, 3), true, 0, Vector3f(1, 2, 3)},
        {Vector3f(3, 3, 3.5f), true, 0, Vector3f(3, 3, 3.5f)},
        {Vector3f(-1, 2, 3), true, 0, Vector3f(-1, 2, 3)},
        {Vector3f(1, 1, 2.5f), true, 0, Vector3f(1, 1, 2.5f)},
        {Vector3f(4, 2, 3), false, 1, Vector3f(3, 2, 3)},
        {Vector3f(1, 2, 2.25f), false, 0.0625f, Vector3f(1, 2, 2.5f)},
        {Vector3f(-3, 0, 3), false, 5, Vector3f(-1, 1, 3)},
        {Vector3f(5, 6, 5.5f), false, 17, Vector3f(3, 3, 3.5f)},
        {Vector3f(-2, 0.5f, 2), false, 1.5f, Vector3f(-1, 1, 2.5f)},
    };
    for (const AABBPointCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.point.x << ", " << c.point.y << ", " << c.point.z);
        EXPECT_EQ(AABBContainsPoint(box, c.point), c.inside);
        EXPECT_EQ(PointAABBSqrDistance(c.point, box), c.sqrDistance);
        Vector3f closest(-99, -99, -99);
        float sqrDistance = -1;
        ClosestPointOnAABB(c.point, box, closest, sqrDistance);
        EXPECT_EQ(closest, c.closest);
        EXPECT_EQ(sqrDistance, c.sqrDistance);
    }
}

TEST(AABB, ContainsPointFailsWhenOnlyOneAxisIsOutside)
{
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    for (int axis = 0; axis < 3; ++axis)
    {
        for (float outside : {1.0001f, -1.0001f})
        {
            Vector3f p(0.5f, -0.5f, 0.25f);
            (axis == 0 ? p.x : axis == 1 ? p.y : p.z) = outside;
            EXPECT_FALSE(AABBContainsPoint(box, p)) << axis << " " << outside;
            EXPECT_GT(PointAABBSqrDistance(p, box), 0.0f) << axis << " " << outside;
        }
    }
}

// At 1e7 floats are a whole unit apart, so centre + (point - centre) comes back as 0, not 0.1: the
// inside answer must be the point as given.
TEST(AABB, ClosestPointInsideIsThePointItself)
{
    const AABB box(Vector3f(1e7f, 0, 0), Vector3f(1e7f, 1, 1));
    const Vector3f point(0.1f, 0.5f, -0.5f);
    ASSERT_NE((point.x - box.m_Center.x) + box.m_Center.x, point.x);
    Vector3f closest;
    float sqrDistance = -1;
    ClosestPointOnAABB(point, box, closest, sqrDistance);
    EXPECT_EQ(closest, point);
    EXPECT_EQ(sqrDistance, 0.0f);
}
