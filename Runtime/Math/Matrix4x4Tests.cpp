#include "Runtime/Math/Matrix4x4.h"

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Rotations.h"
#include "Runtime/Math/SimdKernels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>

namespace
{
Matrix4x4f FromRows(const float (&rows)[4][4])
{
    Matrix4x4f m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.Get(r, c) = rows[r][c];
    return m;
}

Matrix4x4f FromBits(const uint32_t (&bits)[16])
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m.m_Data[i] = std::bit_cast<float>(bits[i]);
    return m;
}

void ExpectBitwiseEqual(const Matrix4x4f& actual, const Matrix4x4f& expected, const char* what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(std::bit_cast<uint32_t>(actual.m_Data[i]), std::bit_cast<uint32_t>(expected.m_Data[i]))
            << what << " element " << i << ": " << actual.m_Data[i] << " vs " << expected.m_Data[i];
}

Matrix4x4f RandomMatrix(std::mt19937& engine, float range)
{
    std::uniform_real_distribution<float> distribution(-range, range);
    Matrix4x4f m;
    for (float& element : m.m_Data)
        element = distribution(engine);
    return m;
}

// Gauss-Jordan with full-column pivoting in double, the reference the float inverse is held to.
bool InvertReference(const Matrix4x4f& source, double inverse[4][4])
{
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            a[r][c] = source.Get(r, c);
            a[r][4 + c] = r == c ? 1.0 : 0.0;
        }
    for (int column = 0; column < 4; ++column)
    {
        int pivot = column;
        for (int r = column + 1; r < 4; ++r)
            if (std::fabs(a[r][column]) > std::fabs(a[pivot][column]))
                pivot = r;
        if (a[pivot][column] == 0.0)
            return false;
        for (int c = 0; c < 8; ++c)
            std::swap(a[column][c], a[pivot][c]);
        const double scale = 1.0 / a[column][column];
        for (int c = 0; c < 8; ++c)
            a[column][c] *= scale;
        for (int r = 0; r < 4; ++r)
            if (r != column)
            {
                const double factor = a[r][column];
                for (int c = 0; c < 8; ++c)
                    a[r][c] -= factor * a[column][c];
            }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            inverse[r][c] = a[r][4 + c];
    return true;
}

bool IsAllZero(const Matrix4x4f& m)
{
    for (float element : m.m_Data)
        if (element != 0.0f)
            return false;
    return true;
}
}

TEST(Matrix4x4, InvertFullMatchesADoublePrecisionReference)
{
    std::mt19937 engine(1234);
    int compared = 0;
    for (int trial = 0; trial < 200; ++trial)
    {
        const Matrix4x4f m = RandomMatrix(engine, 4.0f);
        double reference[4][4];
        ASSERT_TRUE(InvertReference(m, reference));
        double largest = 0.0;
        for (const auto& row : reference)
            for (double value : row)
                largest = std::max(largest, std::fabs(value));
        // Badly conditioned draws say nothing about the float path; keep the well-behaved ones.
        if (largest > 50.0)
            continue;
        Matrix4x4f inverse;
        ASSERT_TRUE(Matrix4x4f::InvertFull(m, inverse));
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                ASSERT_NEAR(inverse.Get(r, c), reference[r][c], 2e-5 * largest) << "trial " << trial;
        ++compared;
    }
    EXPECT_GT(compared, 150);
}

TEST(Matrix4x4, InvertFullReproducesTheEliminationToTheBit)
{
    // Expected bits from the elimination carried out step by step in single precision outside the
    // engine. A's first column is largest in row 3; B's first column ties in rows 0, 1 and 3, where
    // the upper row must win.
    const float a[4][4] = {{0.5f, 2.0f, -1.0f, 3.0f}, {1.5f, -0.25f, 4.0f, 1.0f}, {-2.0f, 1.0f, 0.75f, -3.0f}, {7.0f, 0.1f, -0.3f, 2.0f}};
    const uint32_t aInverse[16] = {0xbd2d6804, 0x3e9febf0, 0x3b0ea5f7, 0x3e08129c, 0xbc2964f3, 0x3c6eef75, 0x3e72b96b, 0x3d916f18,
                                   0x3d85f48c, 0x3ebde665, 0x3d6eef67, 0xbe74739e, 0x3e2ac994, 0x3da4efc7, 0xbd0c6b45, 0xbdbe4a40};
    const float b[4][4] = {{-3.0f, 1.0f, 2.0f, 0.5f}, {3.0f, 0.7f, -1.1f, 2.0f}, {1.0f, 5.0f, 0.3f, -0.2f}, {3.0f, -2.0f, 1.3f, 0.9f}};
    const uint32_t bInverse[16] = {0xbe1a489e, 0x3d02aa50, 0x3e37f33d, 0x3ea0951a, 0xbd0540b0, 0x3d0dfc3a, 0xbe344fc4, 0x3ee12ff6,
                                   0x3dda3bce, 0x3e298ebd, 0x3decbffb, 0xbe1dea05, 0x3e37fd98, 0xbd6d6594, 0x3ea266d7, 0xbd9924c0};
    Matrix4x4f inverse;
    ASSERT_TRUE(Matrix4x4f::InvertFull(FromRows(a), inverse));
    ExpectBitwiseEqual(inverse, FromBits(aInverse), "A");
    ASSERT_TRUE(Matrix4x4f::InvertFull(FromRows(b), inverse));
    ExpectBitwiseEqual(inverse, FromBits(bInverse), "B");
}

TEST(Matrix4x4, InvertFullInPlaceEqualsInvertingIntoAnotherMatrix)
{
    std::mt19937 engine(99);
    for (int trial = 0; trial < 20; ++trial)
    {
        const Matrix4x4f m = RandomMatrix(engine, 10.0f);
        Matrix4x4f separate;
        const bool separateResult = Matrix4x4f::InvertFull(m, separate);
        Matrix4x4f inPlace = m;
        EXPECT_EQ(Matrix4x4f::InvertFull(inPlace, inPlace), separateResult);
        ExpectBitwiseEqual(inPlace, separate, "in place");
    }
}

TEST(Matrix4x4, InvertFullOfAPermutationSucceedsThroughTheSwaps)
{
    // Every pivot position starts at zero.
    const float rows[4][4] = {{0, 0, 0, 1}, {0, 0, 1, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}};
    const Matrix4x4f permutation = FromRows(rows);
    Matrix4x4f inverse;
    ASSERT_TRUE(Matrix4x4f::InvertFull(permutation, inverse));
    Matrix4x4f transposed;
    Matrix4x4f::CopyTransposed(permutation, transposed);
    ExpectBitwiseEqual(inverse, transposed, "permutation inverse is its transpose");
}

TEST(Matrix4x4, InvertFullOfASingularMatrixFailsWithZeros)
{
    struct Case
    {
        const char* name;
        float rows[4][4];
    };
    const Case cases[] = {
        {"zero column 0", {{0, 1, 2, 3}, {0, 5, 6, 7}, {0, 9, 1, 2}, {0, 4, 5, 6}}},
        {"zero column 2", {{1, 2, 0, 3}, {4, 5, 0, 6}, {7, 8, 0, 1}, {2, 3, 0, 5}}},
        {"two equal rows", {{1, 2, 3, 4}, {1, 2, 3, 4}, {0, 1, 0, 1}, {5, 0, 2, 1}}},
        {"last pivot zero", {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}}},
    };
    for (const Case& c : cases)
    {
        Matrix4x4f out = Matrix4x4f::kIdentity;
        EXPECT_FALSE(Matrix4x4f::InvertFull(FromRows(c.rows), out)) << c.name;
        EXPECT_TRUE(IsAllZero(out)) << c.name;
    }
}

TEST(Matrix4x4, InvertAffineFailsBelowTheSquaredDeterminantThreshold)
{
    Matrix4x4f scale, out;
    // det = 1e-15, det^2 = 1e-30 < 1e-25.
    scale.MakeScale(Vector3f(0.00001f, 0.00001f, 0.00001f));
    out = Matrix4x4f::kIdentity;
    EXPECT_FALSE(Matrix4x4f::InvertAffine(scale, out));
    EXPECT_TRUE(IsAllZero(out));

    // det = 1e-12, det^2 = 1e-24.
    scale.MakeScale(Vector3f(0.0001f, 0.0001f, 0.0001f));
    ASSERT_TRUE(Matrix4x4f::InvertAffine(scale, out));
    EXPECT_NEAR(out.Get(0, 0), 10000.0f, 0.01f);
    EXPECT_EQ(out.Get(3, 3), 1.0f);
}

TEST(Matrix4x4, InvertAffineIgnoresTheSourceBottomRow)
{
    Matrix4x4f m;
    m.MakeTRS(Vector3f(1, -2, 3), Normalize(Quaternionf(0.2f, 0.4f, 0.1f, 0.9f)), Vector3f(2, 0.5f, 3));
    Matrix4x4f projective = m;
    projective.Get(3, 0) = 0.5f;
    projective.Get(3, 1) = -4.0f;
    projective.Get(3, 3) = 9.0f;

    Matrix4x4f expected, actual;
    ASSERT_TRUE(Matrix4x4f::InvertAffine(m, expected));
    ASSERT_TRUE(Matrix4x4f::InvertAffine(projective, actual));
    ExpectBitwiseEqual(actual, expected, "bottom row ignored");
    EXPECT_EQ(actual.Get(3, 0), 0.0f);
    EXPECT_EQ(actual.Get(3, 1), 0.0f);
    EXPECT_EQ(actual.Get(3, 2), 0.0f);
    EXPECT_EQ(actual.Get(3, 3), 1.0f);

    Matrix4x4f product = m;
    product.MultiplyInPlace(actual);
    EXPECT_TRUE(product.IsIdentity(1e-5f));

    Matrix4x4f full;
    ASSERT_TRUE(Matrix4x4f::InvertFull(m, full));
    EXPECT_TRUE(CompareApproximately(actual, full, 1e-5f));

    Matrix4x4f inPlace = m;
    ASSERT_TRUE(Matrix4x4f::InvertAffine(inPlace, inPlace));
    ExpectBitwiseEqual(inPlace, expected, "in place");
}

TEST(Matrix4x4, DeterminantUsesAllSixteenElements)
{
    Matrix4x4f m;
    m.MakeScale(Vector3f(2, 3, 4));
    EXPECT_EQ(m.GetDeterminant(), 24.0f);
    m.Get(3, 3) = 0.5f;
    EXPECT_EQ(m.GetDeterminant(), 12.0f);

    const float rows[4][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {2, 6, 4, 8}, {3, 1, 1, 2}};
    // Computed by cofactor expansion by hand: 72.
    EXPECT_EQ(FromRows(rows).GetDeterminant(), 72.0f);
    const float singular[4][4] = {{1, 2, 3, 4}, {2, 4, 6, 8}, {0, 1, 0, 1}, {5, 0, 2, 1}};
    EXPECT_EQ(FromRows(singular).GetDeterminant(), 0.0f);
}

TEST(Matrix4x4, IsIdentityAndCompareApproximatelyUseTheToleranceAndRejectNaN)
{
    Matrix4x4f m = Matrix4x4f::kIdentity;
    EXPECT_TRUE(m.IsIdentity(0.0f));
    m.Get(2, 1) += 0.00001f;
    EXPECT_TRUE(m.IsIdentity(0.00001f));
    EXPECT_FALSE(m.IsIdentity(0.0f));
    m.Get(2, 1) = 0.00002f;
    EXPECT_FALSE(m.IsIdentity(0.00001f));

    Matrix4x4f withNaN = Matrix4x4f::kIdentity;
    withNaN.Get(1, 3) = __builtin_nanf("");
    EXPECT_FALSE(withNaN.IsIdentity(0.00001f));
    EXPECT_FALSE(CompareApproximately(withNaN, withNaN, 1.0f));
    EXPECT_TRUE(CompareApproximately(Matrix4x4f::kIdentity, m, 0.00002f));
    EXPECT_FALSE(CompareApproximately(Matrix4x4f::kIdentity, m, 0.00001f));
}

TEST(Matrix4x4, ClassifyScaleSortsBasesByTheirLengths)
{
    struct Case
    {
        const char* name;
        Vector3f scale;
        int expected;
    };
    const Case cases[] = {
        {"identity", Vector3f(1, 1, 1), kNoScaleTransform},
        {"uniform 2", Vector3f(2, 2, 2), kUniformScaleTransform},
        {"within squared tolerance", Vector3f(1, 1, 1.000001f), kNoScaleTransform},
        {"non-uniform", Vector3f(2, 2, 3), kNonUniformScaleTransform},
        {"zero basis vector", Vector3f(1, 0, 1), kNonUniformScaleTransform},
        {"all negative", Vector3f(-1, -1, -1), kNoScaleTransform},
        {"uniform negative", Vector3f(-3, 3, -3), kUniformScaleTransform},
    };
    const Quaternionf rotation = Normalize(Quaternionf(0.3f, -0.2f, 0.6f, 0.7f));
    for (const Case& c : cases)
    {
        Matrix4x4f m;
        m.MakeScale(c.scale);
        EXPECT_EQ(m.ClassifyScale(kEpsilon), c.expected) << c.name;
        m.MakeTRS(Vector3f(5, 6, 7), rotation, c.scale);
        EXPECT_EQ(m.ClassifyScale(kEpsilon), c.expected) << c.name << " rotated";
    }
}

TEST(Matrix4x4, MultiplyInPlaceMatchesItsScalarTwinToTheBit)
{
    std::mt19937 engine(7);
    for (int trial = 0; trial < 500; ++trial)
    {
        const Matrix4x4f a = RandomMatrix(engine, 100.0f);
        const Matrix4x4f b = RandomMatrix(engine, 100.0f);
        Matrix4x4f simd, scalar;
        math_kernels::MultiplyMatrices4x4Simd(a, b, simd);
        math_kernels::MultiplyMatrices4x4Scalar(a, b, scalar);
        ExpectBitwiseEqual(simd, scalar, "kernels");
        Matrix4x4f product = a;
        product.MultiplyInPlace(b);
        ExpectBitwiseEqual(product, scalar, "MultiplyInPlace");
        if (HasFailure())
            return;
    }
}

TEST(Matrix4x4, ProductsOfKnownMatrices)
{
    // (T(1,2,3) * S(2,3,4)) maps (1,1,1) to (3,5,7).
    Matrix4x4f t, s;
    t.MakeTranslation(Vector3f(1, 2, 3));
    s.MakeScale(Vector3f(2, 3, 4));
    Matrix4x4f ts = t;
    ts.MultiplyInPlace(s);
    EXPECT_EQ(ts.MultiplyPoint3(Vector3f(1, 1, 1)), Vector3f(3, 5, 7));

    // A product with itself as the other operand reads both before writing.
    Matrix4x4f square = ts;
    square.MultiplyInPlace(square);
    EXPECT_EQ(square.MultiplyPoint3(Vector3f(1, 1, 1)), Vector3f(7, 17, 31));

    Matrix4x4f out;
    MultiplyMatrices4x4(t, s, out);
    ExpectBitwiseEqual(out, ts, "MultiplyMatrices4x4");
    Matrix4x4f affine;
    MultiplyMatrices3x4(t, s, affine);
    ExpectBitwiseEqual(affine, ts, "MultiplyMatrices3x4");

    // The 3x4 product ignores the operands' bottom rows and writes (0, 0, 0, 1).
    Matrix4x4f projectiveS = s;
    projectiveS.Get(3, 0) = 5.0f;
    Matrix4x4f projectiveT = t;
    projectiveT.Get(3, 2) = -1.0f;
    MultiplyMatrices3x4(projectiveT, projectiveS, affine);
    ExpectBitwiseEqual(affine, ts, "bottom rows ignored");
}

TEST(Matrix4x4, MatrixArraysMultiplyPairwiseAndInTriples)
{
    std::mt19937 engine(3);
    Matrix4x4f a[5], b[5], c[5], out[5], triple[5];
    for (int i = 0; i < 5; ++i)
    {
        a[i] = RandomMatrix(engine, 2.0f);
        b[i] = RandomMatrix(engine, 2.0f);
        c[i] = RandomMatrix(engine, 2.0f);
    }
    MultiplyMatrixArrays4x4(a, b, out, 5);
    MultiplyMatrixArrays4x4Triple(a, b, c, triple, 5);
    for (int i = 0; i < 5; ++i)
    {
        Matrix4x4f expected;
        math_kernels::MultiplyMatrices4x4Scalar(a[i], b[i], expected);
        ExpectBitwiseEqual(out[i], expected, "pair");
        math_kernels::MultiplyMatrices4x4Scalar(expected, c[i], expected);
        ExpectBitwiseEqual(triple[i], expected, "triple");
    }
}

// The nested product gives the bits of the two products in the order a * (b * c), which rounds
// differently from (a * b) * c; outputs that are inputs read the old values.
TEST(Matrix4x4, NestedProductsKeepTheirOrderToTheBit)
{
    std::mt19937 engine(11);
    int ordersDiffer = 0;
    for (int trial = 0; trial < 300; ++trial)
    {
        const Matrix4x4f a = RandomMatrix(engine, 3.0f);
        const Matrix4x4f b = RandomMatrix(engine, 3.0f);
        const Matrix4x4f c = RandomMatrix(engine, 3.0f);
        Matrix4x4f expectedInner, expectedOuter, leftFirst;
        math_kernels::MultiplyMatrices4x4Scalar(b, c, expectedInner);
        math_kernels::MultiplyMatrices4x4Scalar(a, expectedInner, expectedOuter);
        math_kernels::MultiplyMatrices4x4Scalar(a, b, leftFirst);
        math_kernels::MultiplyMatrices4x4Scalar(leftFirst, c, leftFirst);
        if (memcmp(leftFirst.m_Data, expectedOuter.m_Data, sizeof(leftFirst.m_Data)) != 0)
            ++ordersDiffer;

        Matrix4x4f inner, outer;
        MultiplyMatrices4x4Nested(a, b, c, inner, outer);
        ExpectBitwiseEqual(inner, expectedInner, "b * c");
        ExpectBitwiseEqual(outer, expectedOuter, "a * (b * c)");

        // Each output standing in for an input.
        Matrix4x4f overA = a, overB = b, overC = c, other;
        MultiplyMatrices4x4Nested(overA, b, c, overA, other);
        ExpectBitwiseEqual(overA, expectedInner, "b * c over a");
        ExpectBitwiseEqual(other, expectedOuter, "a * (b * c) beside b * c over a");
        MultiplyMatrices4x4Nested(a, overB, c, other, overB);
        ExpectBitwiseEqual(overB, expectedOuter, "a * (b * c) over b");
        MultiplyMatrices4x4Nested(a, b, overC, overC, other);
        ExpectBitwiseEqual(overC, expectedInner, "b * c over c");
        if (HasFailure())
            return;
    }
    // Otherwise the test could not tell the two orders apart.
    EXPECT_GT(ordersDiffer, 100);
}

TEST(Matrix4x4, TRSBuildersAgree)
{
    const Vector3f p(1.5f, -2.0f, 0.25f);
    const Quaternionf q = Normalize(Quaternionf(0.1f, 0.7f, -0.3f, 0.6f));
    Matrix4x4f tr, trs, inverse;
    tr.MakeTranslationRotation(p, q);
    trs.MakeTRS(p, q, Vector3f(1, 1, 1));
    ExpectBitwiseEqual(trs, tr, "unit scale");
    EXPECT_EQ(trs.Get(3, 0), 0.0f);
    EXPECT_EQ(trs.Get(3, 1), 0.0f);
    EXPECT_EQ(trs.Get(3, 2), 0.0f);

    inverse.MakeTRInverse(p, q);
    Matrix4x4f product = inverse;
    product.MultiplyInPlace(tr);
    EXPECT_TRUE(product.IsIdentity(1e-6f));

    // T * R * S applied to a point.
    const Vector3f scale(2, 3, 0.5f);
    trs.MakeTRS(p, q, scale);
    Matrix3x3f rotation;
    QuaternionToMatrix3x3(q, rotation);
    const Vector3f point(0.3f, -1.0f, 2.0f);
    const Vector3f expected = rotation.MultiplyVector3(Scale(point, scale)) + p;
    EXPECT_TRUE(CompareApproximately(trs.MultiplyPoint3(point), expected, 1e-6f));
}

TEST(Matrix4x4, BasisBuildersPlaceVectorsInColumnsOrRows)
{
    const Vector3f x(1, 2, 3), y(4, 5, 6), z(7, 8, 9);
    Matrix4x4f basis, transposedBasis;
    basis.SetBasis(x, y, z);
    EXPECT_EQ(basis.GetAxisX(), x);
    EXPECT_EQ(basis.GetAxisZ(), z);
    EXPECT_EQ(basis.GetPosition(), Vector3f(0, 0, 0));
    EXPECT_EQ(basis.Get(3, 3), 1.0f);
    transposedBasis.SetBasisTransposed(x, y, z);
    basis.Transpose();
    ExpectBitwiseEqual(transposedBasis, basis, "SetBasisTransposed is the transpose of SetBasis");

    Matrix4x4f positioned;
    positioned.SetPositionAndBasis(Vector3f(-1, -2, -3), x, y, z);
    EXPECT_EQ(positioned.GetPosition(), Vector3f(-1, -2, -3));
    EXPECT_EQ(positioned.GetAxisY(), y);
    EXPECT_EQ(positioned.Get(3, 1), 0.0f);
}

TEST(Matrix4x4, TranslateAndScaleBasisMultiplyFromTheRight)
{
    const float rows[4][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    Matrix4x4f m = FromRows(rows);
    m.Translate(Vector3f(1, -1, 2));
    // Every row r: m(r,3) += m(r,0) - m(r,1) + 2 m(r,2), the bottom row included.
    EXPECT_EQ(m.Get(0, 3), 4.0f + 1.0f - 2.0f + 6.0f);
    EXPECT_EQ(m.Get(3, 3), 16.0f + 13.0f - 14.0f + 30.0f);

    Matrix4x4f scaled = FromRows(rows);
    scaled.ScaleBasis(Vector3f(2, 3, 4));
    EXPECT_EQ(scaled.Get(3, 0), 26.0f);  // the bottom row of columns 0-2 is scaled too
    EXPECT_EQ(scaled.Get(1, 2), 28.0f);
    EXPECT_EQ(scaled.Get(2, 3), 12.0f);  // column 3 untouched
}

TEST(Matrix4x4, FromMatrix3x3AndBackIgnoreTheFourthRowAndColumn)
{
    Matrix3x3f m3;
    for (int i = 0; i < 9; ++i)
        m3.m_Data[i] = float(i + 1);
    const Matrix4x4f widened(m3);
    EXPECT_EQ(widened.Get(2, 1), 6.0f);
    EXPECT_EQ(widened.Get(3, 1), 0.0f);
    EXPECT_EQ(widened.Get(1, 3), 0.0f);
    EXPECT_EQ(widened.Get(3, 3), 1.0f);

    Matrix4x4f full = widened;
    full.Get(0, 3) = 99.0f;
    full.Get(3, 0) = -99.0f;
    const Matrix3x3f back(full);
    EXPECT_EQ(memcmp(back.m_Data, m3.m_Data, sizeof(m3.m_Data)), 0);

    Matrix4x4f fromTo;
    fromTo.MakeFromToRotation(Vector3f(1, 0, 0), Vector3f(0, 1, 0));
    EXPECT_TRUE(CompareApproximately(fromTo.MultiplyVector3(Vector3f(1, 0, 0)), Vector3f(0, 1, 0), 1e-6f));
    EXPECT_EQ(fromTo.GetPosition(), Vector3f(0, 0, 0));
}

TEST(Matrix4x4, TransformsOfPointArraysAllowInPlaceAndIgnoreNonPositiveCounts)
{
    Matrix4x4f m;
    m.MakeTRS(Vector3f(1, 2, 3), Normalize(Quaternionf(0.2f, 0.1f, 0.3f, 0.9f)), Vector3f(2, 2, 2));
    Vector3f points[3] = {Vector3f(1, 0, 0), Vector3f(0, -1, 4), Vector3f(0.5f, 0.5f, 0.5f)};
    Vector3f expectedPoints[3], expectedDirections[3];
    for (int i = 0; i < 3; ++i)
    {
        expectedPoints[i] = m.MultiplyPoint3(points[i]);
        expectedDirections[i] = m.MultiplyVector3(points[i]);
    }

    Vector3f inPlace[3] = {points[0], points[1], points[2]};
    TransformPoints3x4(m, inPlace, inPlace, 3);
    Vector3f directions[3] = {points[0], points[1], points[2]};
    TransformDirections(m, directions, directions, 3);
    Vector3f member[3];
    m.TransformPoints(points, member, 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(inPlace[i], expectedPoints[i]);
        EXPECT_EQ(member[i], expectedPoints[i]);
        EXPECT_EQ(directions[i], expectedDirections[i]);
    }

    // Strided: points 16 bytes apart in, 20 bytes apart out.
    float source[3][4], destination[3][5];
    for (int i = 0; i < 3; ++i)
    {
        source[i][0] = points[i].x;
        source[i][1] = points[i].y;
        source[i][2] = points[i].z;
        source[i][3] = 42.0f;
        for (float& value : destination[i])
            value = -7.0f;
    }
    TransformPointsStrided(m, source, sizeof(source[0]), destination, sizeof(destination[0]), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(Vector3f(destination[i][0], destination[i][1], destination[i][2]), expectedPoints[i]);
        EXPECT_EQ(destination[i][3], -7.0f);
    }
    m.TransformPoints(source, sizeof(source[0]), destination, sizeof(destination[0]), 3);
    EXPECT_EQ(Vector3f(destination[2][0], destination[2][1], destination[2][2]), expectedPoints[2]);
    EXPECT_EQ(TransformDirectionsStrided(m, source, sizeof(source[0]), destination, sizeof(destination[0]), 3), 3);
    EXPECT_EQ(Vector3f(destination[1][0], destination[1][1], destination[1][2]), expectedDirections[1]);

    Vector3f untouched[1] = {Vector3f(5, 5, 5)};
    for (int count : {0, -1, -100})
    {
        TransformDirections(m, points, untouched, count);
        TransformPoints3x4(m, points, untouched, count);
        TransformPointsStrided(m, points, sizeof(Vector3f), untouched, sizeof(Vector3f), count);
        TransformDirectionsStrided(m, points, sizeof(Vector3f), untouched, sizeof(Vector3f), count);
        EXPECT_EQ(untouched[0], Vector3f(5, 5, 5)) << count;
    }
}

TEST(Matrix4x4, CopyTransposedWritesTheTranspose)
{
    const float rows[4][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    const Matrix4x4f m = FromRows(rows);
    Matrix4x4f transposed;
    Matrix4x4f::CopyTransposed(m, transposed);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(transposed.Get(r, c), rows[c][r]);
    Matrix4x4f self = m;
    Matrix4x4f::CopyTransposed(self, self);
    ExpectBitwiseEqual(self, transposed, "in place");
}

TEST(Matrix4x4, LayoutIsSixteenColumnMajorFloats)
{
    static_assert(sizeof(Matrix4x4f) == 16 * sizeof(float));
    Matrix4x4f m;
    m.MakeTranslation(Vector3f(7, 8, 9));
    EXPECT_EQ(m.m_Data[12], 7.0f);
    EXPECT_EQ(m.m_Data[13], 8.0f);
    EXPECT_EQ(m.m_Data[14], 9.0f);
    EXPECT_EQ(Matrix4x4f::kIdentity.m_Data[5], 1.0f);
    EXPECT_EQ(Matrix4x4f::kIdentity.m_Data[4], 0.0f);
}

TEST(Matrix4x4, InvertFullVectorFormMatchesItsScalarTwinToTheBit)
{
    std::mt19937 engine(2718);
    std::uniform_int_distribution<int> pick(0, 9);
    std::uniform_real_distribution<float> value(-8.0f, 8.0f);
    for (int trial = 0; trial < 5000; ++trial)
    {
        // Mostly dense matrices, with zeros, repeated magnitudes and sign flips mixed in so that
        // every pivot tie, swap and skipped identity entry occurs.
        Matrix4x4f m;
        for (float& element : m.m_Data)
        {
            const int kind = pick(engine);
            element = kind == 0 ? 0.0f : (kind == 1 ? 1.0f : (kind == 2 ? -1.0f : (kind == 3 ? -0.0f : value(engine))));
        }
        Matrix4x4f simd, scalar;
        for (float& element : simd.m_Data)
            element = 5.0f;
        scalar = simd;
        const bool simdResult = math_kernels::InvertFullSimd(m, simd);
        const bool scalarResult = math_kernels::InvertFullScalar(m, scalar);
        ASSERT_EQ(simdResult, scalarResult) << "trial " << trial;
        ExpectBitwiseEqual(simd, scalar, "InvertFull kernels");
        if (HasFailure())
            return;
    }

    // Non-finite entries take the same path through both forms.
    const float special[] = {__builtin_inff(), -__builtin_inff(), __builtin_nanf(""), 1e38f, 1e-38f};
    for (float s : special)
        for (int index = 0; index < 16; index += 5)
        {
            Matrix4x4f m;
            m.MakeTRS(Vector3f(1, 2, 3), Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f)), Vector3f(2, 3, 4));
            m.m_Data[index] = s;
            Matrix4x4f simd, scalar;
            EXPECT_EQ(math_kernels::InvertFullSimd(m, simd), math_kernels::InvertFullScalar(m, scalar));
            EXPECT_EQ(memcmp(simd.m_Data, scalar.m_Data, sizeof(simd.m_Data)), 0) << s << " at " << index;
        }
}

// The AVX2 form decides the exchanges of a column together and tests the pivots once at the end;
// it must still take every exchange and every failure the scalar form takes, to the bit: dense
// matrices with ties, zeros of both signs and sign flips, matrices whose pivot becomes zero at
// each step in turn, and non-finite entries.
TEST(Matrix4x4, InvertFullWideFormMatchesItsScalarTwinToTheBit)
{
    if (!math_kernels::HasInvertFullWide())
        GTEST_SKIP() << "the processor has no AVX2";
    auto expectSame = [](const Matrix4x4f& m, const char* what) {
        Matrix4x4f wide, scalar;
        for (float& element : wide.m_Data)
            element = 5.0f;
        scalar = wide;
        EXPECT_EQ(math_kernels::InvertFullWide(m, wide), math_kernels::InvertFullScalar(m, scalar)) << what;
        EXPECT_EQ(memcmp(wide.m_Data, scalar.m_Data, sizeof(wide.m_Data)), 0) << what;
    };

    std::mt19937 engine(31415);
    std::uniform_int_distribution<int> pick(0, 9);
    std::uniform_real_distribution<float> value(-8.0f, 8.0f);
    for (int trial = 0; trial < 20000 && !HasFailure(); ++trial)
    {
        Matrix4x4f m;
        for (float& element : m.m_Data)
        {
            const int kind = pick(engine);
            element = kind == 0 ? 0.0f : (kind == 1 ? 1.0f : (kind == 2 ? -1.0f : (kind == 3 ? -0.0f : value(engine))));
        }
        expectSame(m, "mixed entries");
    }

    // Singular in each way the elimination finds out: a zero column, two equal rows, a zero last
    // pivot, and rows that become dependent only after the first step.
    const float singular[][4][4] = {
        {{0, 1, 2, 3}, {0, 4, 5, 6}, {0, 7, 8, 9}, {0, 1, 1, 1}},
        {{1, 2, 3, 4}, {2, 1, 0, 1}, {1, 2, 3, 4}, {5, 5, 5, 5}},
        {{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 0}},
        {{1, 2, 3, 4}, {2, 4, 6, 9}, {3, 1, 4, 1}, {4, 8, 12, 16}},
    };
    for (const auto& rows : singular)
        expectSame(FromRows(rows), "singular");

    // A non-finite or extreme entry at every place of a dense matrix: a NaN in a pivot column
    // loses every comparison, so the rows around it pivot differently than they would without it.
    const float special[] = {__builtin_inff(), -__builtin_inff(), __builtin_nanf(""), -__builtin_nanf(""), 1e38f, 1e-38f};
    for (float s : special)
        for (int trial = 0; trial < 50; ++trial)
            for (int index = 0; index < 16; ++index)
            {
                Matrix4x4f m;
                for (float& element : m.m_Data)
                    element = value(engine);
                m.m_Data[index] = s;
                expectSame(m, "non-finite entry");
            }
}
