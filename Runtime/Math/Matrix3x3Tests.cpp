#include "Runtime/Math/Matrix3x3.h"

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rotations.h"
#include "Runtime/Math/Vector4.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
Matrix3x3f FromRows(const float (&rows)[3][3])
{
    Matrix3x3f m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.Get(r, c) = rows[r][c];
    return m;
}

bool BitwiseEqual(const Matrix3x3f& a, const Matrix3x3f& b)
{
    return memcmp(a.m_Data, b.m_Data, sizeof(a.m_Data)) == 0;
}
}

TEST(Matrix3x3, InvertOfADiagonalAndOfASingularMatrix)
{
    Matrix3x3f m;
    m.SetScale(Vector3f(2, 4, 8));
    m.Invert();
    Matrix3x3f expected;
    expected.SetScale(Vector3f(0.5f, 0.25f, 0.125f));
    EXPECT_TRUE(BitwiseEqual(m, expected));

    // Two equal columns: the 4x4 inverse fails and its zeros come through.
    const float rows[3][3] = {{1, 1, 2}, {3, 3, 4}, {5, 5, 6}};
    Matrix3x3f singular = FromRows(rows);
    singular.Invert();
    for (float element : singular.m_Data)
        EXPECT_EQ(element, 0.0f);
    singular = FromRows(rows);
    singular.InvertTranspose();
    for (float element : singular.m_Data)
        EXPECT_EQ(element, 0.0f);
}

TEST(Matrix3x3, InvertTransposeOfARotationIsTheRotation)
{
    Matrix3x3f rotation;
    QuaternionToMatrix3x3(Normalize(Quaternionf(0.3f, -0.4f, 0.2f, 0.8f)), rotation);
    Matrix3x3f m = rotation;
    m.InvertTranspose();
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(m.m_Data[i], rotation.m_Data[i], 1e-6f) << i;

    // A general matrix: the product with its inverse is the identity, and the transpose form is
    // the transpose of the plain inverse.
    const float rows[3][3] = {{2, -1, 0.5f}, {0.25f, 3, 1}, {-1, 0.5f, 4}};
    Matrix3x3f inverse = FromRows(rows);
    inverse.Invert();
    Matrix3x3f product = FromRows(rows);
    product.MultiplyInPlace(inverse);
    EXPECT_TRUE(product.IsIdentity(1e-6f));
    Matrix3x3f inverseTranspose = FromRows(rows);
    inverseTranspose.InvertTranspose();
    inverse.Transpose();
    EXPECT_TRUE(BitwiseEqual(inverseTranspose, inverse));
}

TEST(Matrix3x3, DeterminantOfKnownMatrices)
{
    Matrix3x3f m;
    m.SetScale(Vector3f(2, 3, 4));
    EXPECT_EQ(m.GetDeterminant(), 24.0f);
    const float zeroColumn[3][3] = {{1, 0, 3}, {4, 0, 6}, {7, 0, 9}};
    EXPECT_EQ(FromRows(zeroColumn).GetDeterminant(), 0.0f);
    const float general[3][3] = {{2, -1, 0}, {1, 3, 2}, {0, 1, 4}};
    // 2 (12 - 2) + 1 (4 - 0) + 0 = 24.
    EXPECT_EQ(FromRows(general).GetDeterminant(), 24.0f);
}

TEST(Matrix3x3, IsIdentityHonoursItsThresholdAndRejectsNaN)
{
    Matrix3x3f m;
    m.SetIdentity();
    EXPECT_TRUE(m.IsIdentity(0.0f));
    m.Get(1, 2) = 0.00001f;
    EXPECT_FALSE(m.IsIdentity(0.0f));
    EXPECT_TRUE(m.IsIdentity(0.00001f));
    m.Get(1, 2) = 0.0f;
    m.Get(2, 2) = 1.0f + 0.000005f;
    EXPECT_TRUE(m.IsIdentity(0.00001f));
    m.Get(2, 2) = 1.0f + 0.00002f;
    EXPECT_FALSE(m.IsIdentity(0.00001f));
    m.Get(2, 2) = __builtin_nanf("");
    EXPECT_FALSE(m.IsIdentity(1.0f));
}

TEST(Matrix3x3, ProductsAndScalingOperateOnColumns)
{
    const float rows[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    const Matrix3x3f original = FromRows(rows);
    Matrix3x3f identity;
    identity.SetIdentity();

    Matrix3x3f m = original;
    m.MultiplyInPlace(identity);
    EXPECT_TRUE(BitwiseEqual(m, original));
    m.ScaleBasis(Vector3f(1, 1, 1));
    EXPECT_TRUE(BitwiseEqual(m, original));

    m.ScaleBasis(Vector3f(2, 3, 4));
    EXPECT_EQ(m.Get(1, 0), 8.0f);
    EXPECT_EQ(m.Get(1, 1), 15.0f);
    EXPECT_EQ(m.Get(1, 2), 24.0f);

    // original * original by rows: row 0 = (30, 36, 42).
    Matrix3x3f square = original;
    square.MultiplyInPlace(original);
    EXPECT_EQ(square.Get(0, 0), 30.0f);
    EXPECT_EQ(square.Get(0, 2), 42.0f);
    EXPECT_EQ(square.Get(2, 1), 126.0f);

    Matrix4x4f wide = Matrix4x4f::kIdentity;
    wide.Get(0, 3) = 100.0f;
    wide.Get(3, 0) = 100.0f;
    Matrix3x3f viaWide = original;
    viaWide.MultiplyMatrix4x4(wide);
    EXPECT_TRUE(BitwiseEqual(viaWide, original));

    Matrix3x3f scaled = original;
    scaled.MultiplyScalar(0.5f);
    EXPECT_EQ(scaled.Get(2, 2), 4.5f);
}

TEST(Matrix3x3, BasisBuildersAndTranspose)
{
    const Vector3f a(1, 2, 3), b(4, 5, 6), c(7, 8, 9);
    Matrix3x3f columns, rows;
    columns.SetBasis(a, b, c);
    rows.SetBasisTransposed(a, b, c);
    EXPECT_EQ(columns.GetColumn(1), b);
    EXPECT_EQ(rows.Get(1, 0), 4.0f);
    EXPECT_EQ(rows.m_Data[1], 4.0f);
    columns.Transpose();
    EXPECT_TRUE(BitwiseEqual(columns, rows));

    Matrix3x3f zero;
    zero.SetIdentity();
    zero.SetZero();
    for (float element : zero.m_Data)
        EXPECT_EQ(element, 0.0f);
}

TEST(Matrix3x3, FromMatrix4x4IgnoresTheFourthRowAndColumn)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m.m_Data[i] = float(i);
    Matrix3x3f constructed(m);
    Matrix3x3f assigned;
    assigned = m;
    Matrix3x3f viaFunction;
    Matrix3x3FromMatrix4x4(viaFunction, m);
    const float expected[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
    EXPECT_EQ(memcmp(constructed.m_Data, expected, sizeof(expected)), 0);
    EXPECT_TRUE(BitwiseEqual(assigned, constructed));
    EXPECT_TRUE(BitwiseEqual(viaFunction, constructed));
}

TEST(Matrix3x3, OrthoNormalizeMakesTheColumnsOrthonormal)
{
    Matrix3x3f m;
    m.SetBasis(Vector3f(2, 0.1f, 0), Vector3f(0.3f, 3, 0.2f), Vector3f(0.1f, -0.2f, 5));
    m.OrthoNormalize();
    const Vector3f x = m.GetColumn(0), y = m.GetColumn(1), z = m.GetColumn(2);
    EXPECT_NEAR(Magnitude(x), 1.0f, 1e-6f);
    EXPECT_NEAR(Magnitude(y), 1.0f, 1e-6f);
    EXPECT_NEAR(Magnitude(z), 1.0f, 1e-6f);
    EXPECT_NEAR(Dot(x, y), 0.0f, 1e-6f);
    EXPECT_NEAR(Dot(x, z), 0.0f, 1e-6f);
    EXPECT_NEAR(Dot(y, z), 0.0f, 1e-6f);
    // The first column keeps its direction.
    EXPECT_TRUE(CompareApproximately(x, Normalize(Vector3f(2, 0.1f, 0)), 1e-6f));
}

namespace
{
TEST(Matrix3x3, SharedConstantsAreTheZeroAndIdentityMatrices)
{
    const Vector3f v(2.0f, -3.0f, 5.0f);
    const Vector3f mapped = Matrix3x3f::kIdentity.MultiplyVector3(v);
    EXPECT_EQ(2.0f, mapped.x);
    EXPECT_EQ(-3.0f, mapped.y);
    EXPECT_EQ(5.0f, mapped.z);
    Matrix3x3f inverse = Matrix3x3f::kIdentity;
    inverse.InvertTranspose();
    EXPECT_EQ(0, memcmp(Matrix3x3f::kIdentity.m_Data, inverse.m_Data, sizeof(inverse.m_Data)));
    const Vector3f zero = Matrix3x3f::kZero.MultiplyVector3(v);
    EXPECT_EQ(0.0f, zero.x);
    EXPECT_EQ(0.0f, zero.y);
    EXPECT_EQ(0.0f, zero.z);
    EXPECT_EQ(0.0f, Matrix3x3f::kZero.GetDeterminant());
    EXPECT_EQ(1.0f, Matrix3x3f::kIdentity.GetDeterminant());
    const Vector4f one = Vector4f::kOne;
    EXPECT_EQ(4.0f, one.x + one.y + one.z + one.w);
}
} // namespace
