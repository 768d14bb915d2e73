#include "Runtime/Math/Matrix4x4.h"

#include "Runtime/Math/Vector4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
Vector4f Transform(const Matrix4x4f& m, const Vector4f& v)
{
    Vector4f r;
    r.x = m.Get(0, 0) * v.x + m.Get(0, 1) * v.y + m.Get(0, 2) * v.z + m.Get(0, 3) * v.w;
    r.y = m.Get(1, 0) * v.x + m.Get(1, 1) * v.y + m.Get(1, 2) * v.z + m.Get(1, 3) * v.w;
    r.z = m.Get(2, 0) * v.x + m.Get(2, 1) * v.y + m.Get(2, 2) * v.z + m.Get(2, 3) * v.w;
    r.w = m.Get(3, 0) * v.x + m.Get(3, 1) * v.y + m.Get(3, 2) * v.z + m.Get(3, 3) * v.w;
    return r;
}

float ClipDepth(const Matrix4x4f& m, float eyeZ)
{
    const Vector4f clip = Transform(m, Vector4f(0, 0, eyeZ, 1));
    return clip.z / clip.w;
}

void ExpectOnlyTheseNonZero(const Matrix4x4f& m, std::initializer_list<int> indices)
{
    for (int i = 0; i < 16; ++i)
    {
        bool listed = false;
        for (int index : indices)
            listed = listed || index == i;
        if (!listed)
        {
            EXPECT_EQ(m.m_Data[i], 0.0f) << "element " << i;
        }
    }
}

Matrix4x4f Filled(float value)
{
    Matrix4x4f m;
    for (float& element : m.m_Data)
        element = value;
    return m;
}
}

TEST(Projection, PerspectiveEntriesForNinetyDegrees)
{
    Matrix4x4f m = Filled(5.0f);
    m.MakePerspective(90.0f, 1.0f, 1.0f, 3.0f);
    EXPECT_NEAR(m.Get(0, 0), 1.0f, 1e-6f);
    EXPECT_NEAR(m.Get(1, 1), 1.0f, 1e-6f);
    EXPECT_EQ(m.Get(2, 2), -2.0f);
    EXPECT_EQ(m.Get(2, 3), -3.0f);
    EXPECT_EQ(m.Get(3, 2), -1.0f);
    EXPECT_EQ(m.Get(3, 3), 0.0f);
    ExpectOnlyTheseNonZero(m, {0, 5, 10, 11, 14});
    EXPECT_NEAR(ClipDepth(m, -1.0f), -1.0f, 1e-6f);
    EXPECT_NEAR(ClipDepth(m, -3.0f), 1.0f, 1e-6f);

    Matrix4x4f wide;
    wide.MakePerspective(90.0f, 2.0f, 1.0f, 3.0f);
    EXPECT_EQ(wide.Get(0, 0), m.Get(0, 0) / 2.0f);
    EXPECT_EQ(wide.Get(1, 1), m.Get(1, 1));

    // The cotangent of 30 degrees for a 60-degree field of view.
    Matrix4x4f sixty;
    sixty.MakePerspective(60.0f, 1.5f, 0.3f, 1000.0f);
    EXPECT_NEAR(sixty.Get(1, 1), 1.7320508f, 1e-6f);
    EXPECT_NEAR(sixty.Get(0, 0), 1.7320508f / 1.5f, 1e-6f);

    Matrix4x4f fromCotangent;
    fromCotangent.MakePerspectiveFromCotangent(sixty.Get(1, 1), 0.3f, 1000.0f);
    EXPECT_EQ(fromCotangent.Get(0, 0), sixty.Get(1, 1));
    EXPECT_EQ(fromCotangent.Get(2, 2), sixty.Get(2, 2));
    EXPECT_EQ(fromCotangent.Get(2, 3), sixty.Get(2, 3));
    ExpectOnlyTheseNonZero(fromCotangent, {0, 5, 10, 11, 14});
}

TEST(Projection, OrthoEntriesMapTheDepthRange)
{
    Matrix4x4f m = Filled(5.0f);
    m.MakeOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 0.0f, 2.0f);
    EXPECT_EQ(m.Get(0, 0), 1.0f);
    EXPECT_EQ(m.Get(1, 1), 1.0f);
    EXPECT_EQ(m.Get(2, 2), -1.0f);
    EXPECT_EQ(m.Get(2, 3), -1.0f);
    EXPECT_EQ(m.Get(3, 3), 1.0f);
    ExpectOnlyTheseNonZero(m, {0, 5, 10, 12, 13, 14, 15});
    EXPECT_EQ(ClipDepth(m, 0.0f), -1.0f);
    EXPECT_EQ(ClipDepth(m, -2.0f), 1.0f);

    m.MakeOrtho(0.0f, 800.0f, 600.0f, 0.0f, -1.0f, 1.0f);
    EXPECT_EQ(m.Get(0, 0), 2.0f / 800.0f);
    EXPECT_EQ(m.Get(1, 1), -2.0f / 600.0f);  // bottom above top flips the vertical axis
    EXPECT_EQ(m.Get(0, 3), -1.0f);
    EXPECT_EQ(m.Get(1, 3), 1.0f);
}

TEST(Projection, SymmetricFrustumMatchesThePerspective)
{
    const float fieldOfView = 70.0f, aspect = 1.25f, zNear = 0.5f, zFar = 200.0f;
    const double halfAngle = fieldOfView * 0.5 * 3.14159265358979323846 / 180.0;
    const float top = float(zNear * std::tan(halfAngle));
    const float right = top * aspect;
    Matrix4x4f frustum = Filled(3.0f), perspective;
    frustum.MakeFrustum(-right, right, -top, top, zNear, zFar);
    perspective.MakePerspective(fieldOfView, aspect, zNear, zFar);
    EXPECT_EQ(frustum.Get(0, 2), 0.0f);
    EXPECT_EQ(frustum.Get(1, 2), 0.0f);
    ExpectOnlyTheseNonZero(frustum, {0, 5, 10, 11, 14});
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(frustum.m_Data[i], perspective.m_Data[i], 1e-5f * (1.0f + std::fabs(perspective.m_Data[i]))) << i;

    // An off-centre frustum keeps its shear terms.
    frustum.MakeFrustum(-1.0f, 3.0f, -2.0f, 1.0f, 1.0f, 10.0f);
    EXPECT_EQ(frustum.Get(0, 2), 0.5f);
    EXPECT_EQ(frustum.Get(1, 2), -1.0f / 3.0f);
    EXPECT_EQ(frustum.Get(0, 0), 0.5f);
}

TEST(Projection, AdjustDepthRangeOfAnOrthographicMatrixChangesOnlyDepth)
{
    Matrix4x4f m;
    m.MakeOrtho(-4.0f, 2.0f, -1.0f, 3.0f, 0.1f, 50.0f);
    Matrix4x4f adjusted = m;
    adjusted.AdjustDepthRange(0.1f, 1.0f, 11.0f);
    EXPECT_EQ(adjusted.Get(2, 2), -0.2f);
    EXPECT_EQ(adjusted.Get(2, 3), -1.2f);
    for (int i = 0; i < 16; ++i)
        if (i != 10 && i != 14)
        {
            EXPECT_EQ(adjusted.m_Data[i], m.m_Data[i]) << i;
        }
}

TEST(Projection, AdjustDepthRangeOfAPerspectiveRebuildsItWithTheNewPlanes)
{
    const float fieldOfView = 60.0f, aspect = 16.0f / 9.0f, zNear = 0.3f, zFar = 1000.0f;
    Matrix4x4f m;
    m.MakePerspective(fieldOfView, aspect, zNear, zFar);
    m.AdjustDepthRange(zNear, zNear, 50.0f);
    Matrix4x4f expected;
    expected.MakePerspective(fieldOfView, aspect, zNear, 50.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m.m_Data[i], expected.m_Data[i], 1e-5f * (1.0f + std::fabs(expected.m_Data[i]))) << i;

    // A new near plane keeps the field of view: the same cotangent terms.
    Matrix4x4f moved;
    moved.MakePerspective(fieldOfView, aspect, zNear, zFar);
    moved.AdjustDepthRange(zNear, 2.0f, 20.0f);
    expected.MakePerspective(fieldOfView, aspect, 2.0f, 20.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(moved.m_Data[i], expected.m_Data[i], 1e-5f * (1.0f + std::fabs(expected.m_Data[i]))) << i;

    // An off-centre frustum keeps its shape.
    Matrix4x4f offCentre;
    offCentre.MakeFrustum(-0.1f, 0.3f, -0.2f, 0.1f, 0.1f, 100.0f);
    offCentre.AdjustDepthRange(0.1f, 0.2f, 10.0f);
    Matrix4x4f offExpected;
    offExpected.MakeFrustum(-0.2f, 0.6f, -0.4f, 0.2f, 0.2f, 10.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(offCentre.m_Data[i], offExpected.m_Data[i], 1e-5f * (1.0f + std::fabs(offExpected.m_Data[i]))) << i;
}

TEST(Projection, AdjustDepthRangeNeedsTheWholeOrthographicBottomRow)
{
    // m(3,3) = 1 but m(3,2) = -1: perspective, so the matrix is rebuilt as a frustum (m(3,3) = 0).
    Matrix4x4f m;
    m.MakePerspective(90.0f, 1.0f, 1.0f, 3.0f);
    m.Get(3, 3) = 1.0f;
    m.AdjustDepthRange(1.0f, 1.0f, 5.0f);
    EXPECT_EQ(m.Get(3, 3), 0.0f);
    EXPECT_EQ(m.Get(3, 2), -1.0f);
    EXPECT_EQ(m.Get(2, 2), -6.0f / 4.0f);
}
