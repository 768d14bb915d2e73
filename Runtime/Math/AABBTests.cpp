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
