#include "Runtime/Math/AABB.h"

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Sphere.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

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

TEST(AABB, CornerOrdersListTheSamePointsDifferently)
{
    const AABB box(Vector3f(1, 2, 3), Vector3f(0.5f, 1, 2));
    Vector3f centred[8];
    Vector3f ring[8];
    GetAABBCorners(box, centred);
    GetMinMaxAABBCorners(MinMaxAABB(box), ring);
    EXPECT_EQ(centred[0], Vector3f(0.5f, 1, 1));
    EXPECT_EQ(centred[1], Vector3f(1.5f, 1, 1));
    EXPECT_EQ(centred[6], Vector3f(0.5f, 3, 5));
    EXPECT_EQ(ring[2], Vector3f(1.5f, 3, 1));
    // The centre/extent order counts x fastest; the min/max order runs round each ring.
    const int ringIndexOf[8] = {0, 1, 3, 2, 4, 5, 7, 6};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(centred[i], ring[ringIndexOf[i]]) << i;
}

// Touching counts as apart for the plain tests and as overlapping for the inclusive ones.
TEST(AABB, TouchingBoxesAndSpheresDivideStrictFromInclusive)
{
    const AABB left(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    const AABB right(Vector3f(2, 0.5f, 0), Vector3f(1, 1, 1));
    EXPECT_FALSE(IntersectAABBAABB(left, right));
    EXPECT_TRUE(IntersectAABBAABBInclusive(left, right));
    EXPECT_TRUE(MinMaxAABBsOverlap(MinMaxAABB(left), MinMaxAABB(right)));
    MinMaxAABB common;
    ASSERT_TRUE(IntersectMinMaxAABB(MinMaxAABB(left), MinMaxAABB(right), common));
    EXPECT_EQ(common.min, Vector3f(1, -0.5f, -1));
    EXPECT_EQ(common.max, Vector3f(1, 1, 1));

    const AABB apart(Vector3f(2.001f, 0, 0), Vector3f(1, 1, 1));
    EXPECT_FALSE(IntersectAABBAABBInclusive(left, apart));
    MinMaxAABB untouched(Vector3f(7, 7, 7), Vector3f(8, 8, 8));
    EXPECT_FALSE(IntersectMinMaxAABB(MinMaxAABB(left), MinMaxAABB(apart), untouched));
    EXPECT_EQ(untouched.min, Vector3f(7, 7, 7));
    EXPECT_EQ(untouched.max, Vector3f(8, 8, 8));
    // Apart on one axis only is enough.
    EXPECT_FALSE(MinMaxAABBsOverlap(MinMaxAABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)),
                                    MinMaxAABB(Vector3f(0, 0, 1.5f), Vector3f(1, 1, 2))));

    const Sphere a(Vector3f(0, 0, 0), 1);
    const Sphere b(Vector3f(0, 3, 0), 2);
    EXPECT_FALSE(IntersectSphereSphere(a, b));
    EXPECT_TRUE(IntersectSphereSphereInclusive(a, b));
    EXPECT_TRUE(IntersectSphereSphere(a, Sphere(Vector3f(0, 2.9f, 0), 2)));

    const Sphere onFace(Vector3f(0, 0, 3), 2);
    EXPECT_FALSE(IntersectAABBSphere(left, onFace));
    EXPECT_TRUE(IntersectAABBSphereInclusive(left, onFace));
    EXPECT_TRUE(IntersectAABBSphere(left, Sphere(Vector3f(0, 0, 2.9f), 2)));
}

TEST(AABB, InsideAndPointContainmentCountTheBorder)
{
    const AABB outer(Vector3f(0, 0, 0), Vector3f(2, 2, 2));
    EXPECT_TRUE(IsAABBInside(AABB(Vector3f(1, 1, 1), Vector3f(1, 1, 1)), outer));
    EXPECT_TRUE(IsAABBInside(outer, outer));
    EXPECT_FALSE(IsAABBInside(AABB(Vector3f(1, 1, 1.5f), Vector3f(1, 1, 1)), outer));
    EXPECT_FALSE(IsAABBInside(outer, AABB(Vector3f(1, 1, 1), Vector3f(1, 1, 1))));

    const MinMaxAABB box(Vector3f(-1, 0, 2), Vector3f(1, 3, 4));
    EXPECT_TRUE(MinMaxAABBContainsPoint(box, Vector3f(1, 3, 2)));
    EXPECT_TRUE(MinMaxAABBContainsPoint(box, Vector3f(0, 1, 3)));
    EXPECT_FALSE(MinMaxAABBContainsPoint(box, Vector3f(0, 1, 4.01f)));
    EXPECT_FALSE(MinMaxAABBContainsPoint(box, Vector3f(-1.01f, 1, 3)));
}

TEST(AABB, CornerTransformsAgreeWithTransformBoundsUnderAffineMatrices)
{
    std::mt19937 engine(3);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    for (int trial = 0; trial < 200; ++trial)
    {
        const AABB box(Vector3f(value(engine), value(engine), value(engine)),
                       Vector3f(Abs(value(engine)), Abs(value(engine)), Abs(value(engine))));
        Matrix4x4f m;
        m.MakeTRS(Vector3f(value(engine), value(engine), value(engine)),
                  Normalize(Quaternionf(value(engine), value(engine), value(engine), value(engine))),
                  Vector3f(value(engine), value(engine), value(engine)));
        AABB bounds;
        AABB corners;
        TransformBounds(box, m, bounds);
        TransformAABBCorners(box, m, corners);
        ASSERT_TRUE(CompareApproximately(bounds.m_Center, corners.m_Center, 1e-5f)) << trial;
        ASSERT_TRUE(CompareApproximately(bounds.m_Extent, corners.m_Extent, 1e-5f)) << trial;
        MinMaxAABB ring;
        TransformMinMaxAABBCorners(MinMaxAABB(box), m, ring);
        ASSERT_TRUE(CompareApproximately(ring.min, corners.m_Center - corners.m_Extent, 1e-5f)) << trial;
        ASSERT_TRUE(CompareApproximately(ring.max, corners.m_Center + corners.m_Extent, 1e-5f)) << trial;
    }
}

TEST(AABB, PoseTransformsMatchTheMatrixAndItsInverse)
{
    const AABB box(Vector3f(1, -2, 0.5f), Vector3f(1, 2, 3));
    const Vector3f position(4, 5, -6);
    const Quaternionf rotation = Normalize(Quaternionf(0.3f, -0.2f, 0.6f, 0.7f));
    Matrix4x4f m;
    m.MakeTranslationRotation(position, rotation);
    AABB expected;
    TransformBounds(box, m, expected);
    AABB posed;
    TransformAABBPositionRotation(box, position, rotation, posed);
    EXPECT_TRUE(CompareApproximately(posed.m_Center, expected.m_Center, 1e-5f));
    EXPECT_TRUE(CompareApproximately(posed.m_Extent, expected.m_Extent, 1e-5f));

    // Back into the pose's space: the centre returns, the box only grows (a rotated box's bounds).
    AABB back;
    InverseTransformAABBPositionRotation(posed, position, rotation, back);
    EXPECT_TRUE(CompareApproximately(back.m_Center, box.m_Center, 1e-5f));
    EXPECT_GE(back.m_Extent.x, box.m_Extent.x);
    Matrix4x4f inverse;
    inverse.MakeTRInverse(position, rotation);
    AABB viaMatrix;
    TransformBounds(posed, inverse, viaMatrix);
    EXPECT_TRUE(CompareApproximately(back.m_Extent, viaMatrix.m_Extent, 1e-4f));
}

TEST(AABB, TransformedPointsBoundsTakeTheIdentityShortcutAndNoPointsGiveInfinity)
{
    const Vector3f points[3] = {Vector3f(1, 2, 3), Vector3f(-1, 0, 5), Vector3f(0.1f, 4, 3.5f)};
    const AABB none = CalculateTransformedPointsAABB(Matrix4x4f::kIdentity, points, 0);
    EXPECT_EQ(none.m_Center, Vector3f::kZero);
    EXPECT_EQ(none.m_Extent, Vector3f::kInfinity);
    EXPECT_EQ(CalculateTransformedPointsAABB(Matrix4x4f::kIdentity, nullptr, 3).m_Extent, Vector3f::kInfinity);

    // Within 1e-5 of the identity the points are used untransformed: the small scale is not applied.
    Matrix4x4f nearly = Matrix4x4f::kIdentity;
    nearly.Get(0, 0) = 1.000009f;
    nearly.Get(1, 3) = 0.000009f;
    const AABB shortcut = CalculateTransformedPointsAABB(nearly, points, 3);
    EXPECT_EQ(shortcut.m_Center, Vector3f(0, 2, 4));
    EXPECT_EQ(shortcut.m_Extent, Vector3f(1, 2, 1));

    Matrix4x4f m;
    m.MakeTRS(Vector3f(10, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(2, 1, 1));
    const AABB moved = CalculateTransformedPointsAABB(m, points, 3);
    EXPECT_EQ(moved.m_Center, Vector3f(10, 2, 4));
    EXPECT_EQ(moved.m_Extent, Vector3f(2, 2, 1));
}

TEST(AABB, BoundingSphereAtOriginReachesTheFarthestPoint)
{
    const Vector3f points[3] = {Vector3f(1, 0, 0), Vector3f(0, -3, 4), Vector3f(2, 2, 2)};
    Sphere sphere(Vector3f(9, 9, 9), 9);
    BoundingSphereAtOrigin(points, 3, sphere);
    EXPECT_EQ(sphere.m_Center, Vector3f::kZero);
    EXPECT_EQ(sphere.m_Radius, 5.0f);
    BoundingSphereAtOrigin(points, 0, sphere);
    EXPECT_EQ(sphere.m_Radius, 0.0f);
}
