#include "Runtime/Math/Matrix4x4.h"

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/MatrixKernels.h"
#include "Runtime/Math/Rotations.h"
#include "Runtime/Math/SimdKernels.h"

#include <cstring>

#if ZANTH_MATH_SSE
#include "Runtime/Utilities/CPUInfo.h"

#include <immintrin.h>
#endif

namespace
{
// The kernels, defined at the end of the file so that the entry points read first; both forms are
// also exported under math_kernels for the tests that hold them against each other.
void MultiplyMatrix4x4Scalar(const float* a, const float* b, float* out);
bool InvertFullScalar(const Matrix4x4f& source, Matrix4x4f& out);
#if ZANTH_MATH_SSE
inline void MultiplyMatrix4x4Sse(const float* a, const float* b, float* out);
bool InvertFullSse(const Matrix4x4f& source, Matrix4x4f& out);
__attribute__((target("avx2"))) bool InvertFullWide(const Matrix4x4f& source, Matrix4x4f& out);
bool CanInvertWide();
#endif

inline void MultiplyMatrix4x4Kernel(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
#if ZANTH_MATH_SSE
    MultiplyMatrix4x4Sse(a.m_Data, b.m_Data, out.m_Data);
#else
    MultiplyMatrix4x4Scalar(a.m_Data, b.m_Data, out.m_Data);
#endif
}

// Permutations of (0, 1, 2, 3) with their signs, for the 24-term determinant.
struct DeterminantTerm
{
    signed char sign;
    unsigned char columns[4];
};

constexpr DeterminantTerm kDeterminantTerms[24] = {
    {+1, {0, 1, 2, 3}}, {-1, {0, 1, 3, 2}}, {-1, {0, 2, 1, 3}}, {+1, {0, 2, 3, 1}}, {+1, {0, 3, 1, 2}}, {-1, {0, 3, 2, 1}},
    {-1, {1, 0, 2, 3}}, {+1, {1, 0, 3, 2}}, {+1, {1, 2, 0, 3}}, {-1, {1, 2, 3, 0}}, {-1, {1, 3, 0, 2}}, {+1, {1, 3, 2, 0}},
    {+1, {2, 0, 1, 3}}, {-1, {2, 0, 3, 1}}, {-1, {2, 1, 0, 3}}, {+1, {2, 1, 3, 0}}, {+1, {2, 3, 0, 1}}, {-1, {2, 3, 1, 0}},
    {-1, {3, 0, 1, 2}}, {+1, {3, 0, 2, 1}}, {+1, {3, 1, 0, 2}}, {-1, {3, 1, 2, 0}}, {-1, {3, 2, 0, 1}}, {+1, {3, 2, 1, 0}},
};
}

Matrix4x4f::Matrix4x4f(const Matrix3x3f& other)
{
    FromMatrix3x3(other);
}

Matrix4x4f& Matrix4x4f::operator=(const Matrix3x3f& other)
{
    return FromMatrix3x3(other);
}

Matrix4x4f& Matrix4x4f::MakeIdentity()
{
    *this = kIdentity;
    return *this;
}

Matrix4x4f& Matrix4x4f::MakeTranslation(const Vector3f& translation)
{
    *this = kIdentity;
    m_Data[12] = translation.x;
    m_Data[13] = translation.y;
    m_Data[14] = translation.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::MakeScale(const Vector3f& scale)
{
    *this = kIdentity;
    m_Data[0] = scale.x;
    m_Data[5] = scale.y;
    m_Data[10] = scale.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::FromMatrix3x3(const Matrix3x3f& other)
{
    for (int column = 0; column < 3; ++column)
    {
        for (int row = 0; row < 3; ++row)
            m_Data[column * 4 + row] = other.m_Data[column * 3 + row];
        m_Data[column * 4 + 3] = 0.0f;
    }
    m_Data[12] = 0.0f;
    m_Data[13] = 0.0f;
    m_Data[14] = 0.0f;
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    return SetPositionAndBasis(Vector3f::kZero, x, y, z);
}

Matrix4x4f& Matrix4x4f::SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    SetBasis(x, y, z);
    // Only the upper 3x3 is transposed: row 3 and column 3 are those of the identity.
    for (int row = 0; row < 3; ++row)
        for (int column = row + 1; column < 3; ++column)
        {
            float held = Get(row, column);
            Get(row, column) = Get(column, row);
            Get(column, row) = held;
        }
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPositionAndBasis(const Vector3f& position, const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    m_Data[0] = x.x; m_Data[1] = x.y; m_Data[2] = x.z; m_Data[3] = 0.0f;
    m_Data[4] = y.x; m_Data[5] = y.y; m_Data[6] = y.z; m_Data[7] = 0.0f;
    m_Data[8] = z.x; m_Data[9] = z.y; m_Data[10] = z.z; m_Data[11] = 0.0f;
    m_Data[12] = position.x; m_Data[13] = position.y; m_Data[14] = position.z; m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::MakeTranslationRotation(const Vector3f& position, const Quaternionf& rotation)
{
    QuaternionToMatrix4x4(rotation, *this);
    m_Data[12] = position.x;
    m_Data[13] = position.y;
    m_Data[14] = position.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::MakeTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    QuaternionToMatrix4x4(rotation, *this);
    m_Data[0] *= scale.x; m_Data[1] *= scale.x; m_Data[2] *= scale.x;
    m_Data[4] *= scale.y; m_Data[5] *= scale.y; m_Data[6] *= scale.y;
    m_Data[8] *= scale.z; m_Data[9] *= scale.z; m_Data[10] *= scale.z;
    m_Data[12] = position.x;
    m_Data[13] = position.y;
    m_Data[14] = position.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::MakeTRInverse(const Vector3f& position, const Quaternionf& rotation)
{
    QuaternionToMatrix4x4(Conjugate(rotation), *this);
    return Translate(-position);
}

Matrix4x4f& Matrix4x4f::MakeFromToRotation(const Vector3f& from, const Vector3f& to)
{
    Matrix3x3f rotation;
    rotation.SetFromToRotation(from, to);
    return FromMatrix3x3(rotation);
}

Matrix4x4f& Matrix4x4f::MultiplyInPlace(const Matrix4x4f& other)
{
    MultiplyMatrix4x4Kernel(*this, other, *this);
    return *this;
}

Matrix4x4f& Matrix4x4f::Translate(const Vector3f& v)
{
    for (int row = 0; row < 4; ++row)
        Get(row, 3) += Get(row, 0) * v.x + Get(row, 1) * v.y + Get(row, 2) * v.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::ScaleBasis(const Vector3f& s)
{
    for (int row = 0; row < 4; ++row)
    {
        m_Data[row] *= s.x;
        m_Data[4 + row] *= s.y;
        m_Data[8 + row] *= s.z;
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::Transpose()
{
    for (int row = 0; row < 4; ++row)
        for (int column = row + 1; column < 4; ++column)
        {
            float held = Get(row, column);
            Get(row, column) = Get(column, row);
            Get(column, row) = held;
        }
    return *this;
}

void Matrix4x4f::CopyTransposed(const Matrix4x4f& source, Matrix4x4f& destination)
{
    if (&source == &destination)
    {
        destination.Transpose();
        return;
    }
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            destination.Get(column, row) = source.Get(row, column);
}

bool Matrix4x4f::InvertFull(const Matrix4x4f& source, Matrix4x4f& out)
{
#if ZANTH_MATH_SSE
    if (CanInvertWide())
        return InvertFullWide(source, out);
    return InvertFullSse(source, out);
#else
    return InvertFullScalar(source, out);
#endif
}

bool Matrix4x4f::InvertAffine(const Matrix4x4f& source, Matrix4x4f& out)
{
    const float m00 = source.Get(0, 0), m01 = source.Get(0, 1), m02 = source.Get(0, 2), m03 = source.Get(0, 3);
    const float m10 = source.Get(1, 0), m11 = source.Get(1, 1), m12 = source.Get(1, 2), m13 = source.Get(1, 3);
    const float m20 = source.Get(2, 0), m21 = source.Get(2, 1), m22 = source.Get(2, 2), m23 = source.Get(2, 3);

    // Positive and negative products are summed apart, which keeps more precision for the
    // near-singular test below. Adding +0 leaves either sum exactly as skipping the product would,
    // so the split needs no branch.
    const float products[6] = {m00 * m11 * m22, m10 * m21 * m02, m20 * m01 * m12,
                               -m20 * m11 * m02, -m10 * m01 * m22, -m00 * m21 * m12};
    float positive = 0.0f;
    float negative = 0.0f;
    for (float product : products)
    {
        const bool isPositive = product >= 0.0f;
        positive += isPositive ? product : 0.0f;
        negative += isPositive ? 0.0f : product;
    }
    const float det = negative + positive;

    if (double(det * det) < 1e-25)
    {
        for (float& element : out.m_Data)
            element = 0.0f;
        return false;
    }

    const float inv = 1.0f / det;
    const float o00 = (m11 * m22 - m21 * m12) * inv;
    const float o01 = -(m01 * m22 - m21 * m02) * inv;
    const float o02 = (m01 * m12 - m11 * m02) * inv;
    const float o10 = -(m10 * m22 - m20 * m12) * inv;
    const float o11 = (m00 * m22 - m20 * m02) * inv;
    const float o12 = -(m00 * m12 - m10 * m02) * inv;
    const float o20 = (m10 * m21 - m20 * m11) * inv;
    const float o21 = -(m00 * m21 - m20 * m01) * inv;
    const float o22 = (m00 * m11 - m10 * m01) * inv;

    out.Get(0, 0) = o00; out.Get(0, 1) = o01; out.Get(0, 2) = o02;
    out.Get(1, 0) = o10; out.Get(1, 1) = o11; out.Get(1, 2) = o12;
    out.Get(2, 0) = o20; out.Get(2, 1) = o21; out.Get(2, 2) = o22;
    out.Get(0, 3) = -(o00 * m03 + o01 * m13 + o02 * m23);
    out.Get(1, 3) = -(o10 * m03 + o11 * m13 + o12 * m23);
    out.Get(2, 3) = -(o20 * m03 + o21 * m13 + o22 * m23);
    out.Get(3, 0) = 0.0f;
    out.Get(3, 1) = 0.0f;
    out.Get(3, 2) = 0.0f;
    out.Get(3, 3) = 1.0f;
    return true;
}

float Matrix4x4f::GetDeterminant() const
{
    double sum = 0.0;
    for (const DeterminantTerm& term : kDeterminantTerms)
    {
        double product = term.sign;
        for (int row = 0; row < 4; ++row)
            product *= double(Get(row, term.columns[row]));
        sum += product;
    }
    return float(sum);
}

bool Matrix4x4f::IsIdentity(float epsilon) const
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            const float expected = row == column ? 1.0f : 0.0f;
            if (!(Abs(Get(row, column) - expected) <= epsilon))
                return false;
        }
    return true;
}

int Matrix4x4f::ClassifyScale(float epsilon) const
{
    const float lengths[3] = {
        m_Data[0] * m_Data[0] + m_Data[1] * m_Data[1] + m_Data[2] * m_Data[2],
        m_Data[4] * m_Data[4] + m_Data[5] * m_Data[5] + m_Data[6] * m_Data[6],
        m_Data[8] * m_Data[8] + m_Data[9] * m_Data[9] + m_Data[10] * m_Data[10],
    };
    const float minSq = Min(lengths[0], Min(lengths[1], lengths[2]));
    const float maxSq = Max(lengths[0], Max(lengths[1], lengths[2]));

    // The tolerance applies to the squared lengths here, to the lengths' ratio below.
    if (minSq >= 1.0f - epsilon && maxSq <= 1.0f + epsilon)
        return kNoScaleTransform;
    if (minSq == 0.0f)
        return kNonUniformScaleTransform;
    const float ratio = Sqrt(maxSq) / Sqrt(minSq);
    return ratio < 1.0f + epsilon ? kUniformScaleTransform : kNonUniformScaleTransform;
}

void Matrix4x4f::TransformPoints(const Vector3f* source, Vector3f* destination, int count) const
{
    TransformPoints3x4(*this, source, destination, count);
}

void Matrix4x4f::TransformPoints(const void* source, size_t sourceStride, void* destination, size_t destinationStride, int count) const
{
    TransformPointsStrided(*this, source, sourceStride, destination, destinationStride, count);
}

bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon)
{
    for (int i = 0; i < 16; ++i)
        if (!(Abs(a.m_Data[i] - b.m_Data[i]) <= epsilon))
            return false;
    return true;
}

void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
            out.Get(row, column) = a.Get(row, 0) * b.Get(0, column) + a.Get(row, 1) * b.Get(1, column) + a.Get(row, 2) * b.Get(2, column);
        out.Get(row, 3) = a.Get(row, 0) * b.Get(0, 3) + a.Get(row, 1) * b.Get(1, 3) + a.Get(row, 2) * b.Get(2, 3) + a.Get(row, 3);
    }
    out.Get(3, 0) = 0.0f;
    out.Get(3, 1) = 0.0f;
    out.Get(3, 2) = 0.0f;
    out.Get(3, 3) = 1.0f;
}

void MultiplyMatrices4x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    MultiplyMatrix4x4Kernel(a, b, out);
}

void MultiplyMatrixArrays4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, int count)
{
    for (int i = 0; i < count; ++i)
        MultiplyMatrix4x4Kernel(a[i], b[i], out[i]);
}

void MultiplyMatrices4x4Nested(const Matrix4x4f& a, const Matrix4x4f& b, const Matrix4x4f& c, Matrix4x4f& bc,
                               Matrix4x4f& abc)
{
#if ZANTH_MATH_SSE
    math_kernels::MultiplyMatrix4x4NestedSse(a.m_Data, b.m_Data, c.m_Data, bc.m_Data, abc.m_Data);
#else
    float inner[16];
    float outer[16];
    MultiplyMatrix4x4Scalar(b.m_Data, c.m_Data, inner);
    MultiplyMatrix4x4Scalar(a.m_Data, inner, outer);
    memcpy(bc.m_Data, inner, sizeof(inner));
    memcpy(abc.m_Data, outer, sizeof(outer));
#endif
}

void MultiplyMatrixArrays4x4Triple(const Matrix4x4f* a, const Matrix4x4f* b, const Matrix4x4f* c, Matrix4x4f* out, int count)
{
    for (int i = 0; i < count; ++i)
    {
        Matrix4x4f ab;
        MultiplyMatrix4x4Kernel(a[i], b[i], ab);
        MultiplyMatrix4x4Kernel(ab, c[i], out[i]);
    }
}

void TransformDirections(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count)
{
    if (count <= 0)
        return;
    Matrix3x3f rotation;
    Matrix3x3FromMatrix4x4(rotation, m);
    for (int i = 0; i < count; ++i)
        out[i] = rotation.MultiplyVector3(in[i]);
}

void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = m.MultiplyPoint3(in[i]);
}

void TransformPointsStrided(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride, int count)
{
    const unsigned char* source = static_cast<const unsigned char*>(in);
    unsigned char* destination = static_cast<unsigned char*>(out);
    for (int i = 0; i < count; ++i)
    {
        // Byte copies: a stride need not keep the floats aligned.
        Vector3f point;
        memcpy(&point, source, sizeof(point));
        point = m.MultiplyPoint3(point);
        memcpy(destination, &point, sizeof(point));
        source += inStride;
        destination += outStride;
    }
}

int TransformDirectionsStrided(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride, int count)
{
    const unsigned char* source = static_cast<const unsigned char*>(in);
    unsigned char* destination = static_cast<unsigned char*>(out);
    if (count > 0)
    {
        Matrix3x3f rotation;
        Matrix3x3FromMatrix4x4(rotation, m);
        for (int i = 0; i < count; ++i)
        {
            Vector3f direction;
            memcpy(&direction, source, sizeof(direction));
            direction = rotation.MultiplyVector3(direction);
            memcpy(destination, &direction, sizeof(direction));
            source += inStride;
            destination += outStride;
        }
    }
    return count;
}

namespace
{
void MultiplyMatrix4x4Scalar(const float* a, const float* b, float* out)
{
    // Column j of the product: ((a.c0 * b(0,j) + a.c1 * b(1,j)) + a.c2 * b(2,j)) + a.c3 * b(3,j);
    // both operands are read before out is written.
    float result[16];
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            result[column * 4 + row] = ((a[row] * b[column * 4] + a[4 + row] * b[column * 4 + 1]) + a[8 + row] * b[column * 4 + 2]) +
                                       a[12 + row] * b[column * 4 + 3];
    memcpy(out, result, sizeof(result));
}

void SwapRows(float*& first, float*& second)
{
    float* held = first;
    first = second;
    second = held;
}

// Gauss-Jordan elimination with partial pivoting on four augmented rows. Pivoting swaps the row
// pointers only; exact zero pivots fail (no epsilon). On success ordered[i] is the row that ends
// as row i, its last four entries row i of the inverse.
bool EliminateAugmentedRows(float (&rows)[4][8], float* (&ordered)[4])
{
    float* r0 = rows[0];
    float* r1 = rows[1];
    float* r2 = rows[2];
    float* r3 = rows[3];

    // Column 0; strict comparisons keep the upper row on ties.
    if (Abs(r3[0]) > Abs(r2[0])) SwapRows(r3, r2);
    if (Abs(r2[0]) > Abs(r1[0])) SwapRows(r2, r1);
    if (Abs(r1[0]) > Abs(r0[0])) SwapRows(r1, r0);
    if (r0[0] == 0.0f)
        return false;
    {
        const float m1 = r1[0] / r0[0];
        const float m2 = r2[0] / r0[0];
        const float m3 = r3[0] / r0[0];
        for (int column = 1; column < 4; ++column)
        {
            const float s = r0[column];
            r1[column] -= m1 * s;
            r2[column] -= m2 * s;
            r3[column] -= m3 * s;
        }
        // Zero entries of the identity half are skipped, so a huge multiplier never meets a zero.
        for (int column = 4; column < 8; ++column)
        {
            const float s = r0[column];
            if (s != 0.0f)
            {
                r1[column] -= m1 * s;
                r2[column] -= m2 * s;
                r3[column] -= m3 * s;
            }
        }
    }

    // Column 1.
    if (Abs(r3[1]) > Abs(r2[1])) SwapRows(r3, r2);
    if (Abs(r2[1]) > Abs(r1[1])) SwapRows(r2, r1);
    if (r1[1] == 0.0f)
        return false;
    {
        const float m2 = r2[1] / r1[1];
        const float m3 = r3[1] / r1[1];
        for (int column = 2; column < 4; ++column)
        {
            const float s = r1[column];
            r2[column] -= m2 * s;
            r3[column] -= m3 * s;
        }
        for (int column = 4; column < 8; ++column)
        {
            const float s = r1[column];
            if (s != 0.0f)
            {
                r2[column] -= m2 * s;
                r3[column] -= m3 * s;
            }
        }
    }

    // Column 2.
    if (Abs(r3[2]) > Abs(r2[2])) SwapRows(r3, r2);
    if (r2[2] == 0.0f)
        return false;
    {
        const float m3 = r3[2] / r2[2];
        for (int column = 3; column < 8; ++column)
            r3[column] -= m3 * r2[column];
    }
    if (r3[3] == 0.0f)
        return false;

    // Back substitution.
    float s = 1.0f / r3[3];
    for (int column = 4; column < 8; ++column)
        r3[column] *= s;

    float m2 = r2[3];
    s = 1.0f / r2[2];
    for (int column = 4; column < 8; ++column)
        r2[column] = s * (r2[column] - r3[column] * m2);
    float m1 = r1[3];
    for (int column = 4; column < 8; ++column)
        r1[column] -= r3[column] * m1;
    float m0 = r0[3];
    for (int column = 4; column < 8; ++column)
        r0[column] -= r3[column] * m0;

    m1 = r1[2];
    s = 1.0f / r1[1];
    for (int column = 4; column < 8; ++column)
        r1[column] = s * (r1[column] - r2[column] * m1);
    m0 = r0[2];
    for (int column = 4; column < 8; ++column)
        r0[column] -= r2[column] * m0;

    m0 = r0[1];
    s = 1.0f / r0[0];
    for (int column = 4; column < 8; ++column)
        r0[column] = s * (r0[column] - r1[column] * m0);

    ordered[0] = r0;
    ordered[1] = r1;
    ordered[2] = r2;
    ordered[3] = r3;
    return true;
}

bool InvertFullScalar(const Matrix4x4f& source, Matrix4x4f& out)
{
    // Augmented rows [source row | identity row]; the source is read completely before out is
    // written, so both may be the same matrix.
    float rows[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
        {
            rows[i][j] = source.Get(i, j);
            rows[i][4 + j] = i == j ? 1.0f : 0.0f;
        }

    float* ordered[4];
    if (!EliminateAugmentedRows(rows, ordered))
    {
        for (float& element : out.m_Data)
            element = 0.0f;
        return false;
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out.Get(i, j) = ordered[i][4 + j];
    return true;
}

#if ZANTH_MATH_SSE
template <int lane>
inline __m128 SplatLane(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(lane, lane, lane, lane));
}

template <int lane>
inline float LaneValue(__m128 v)
{
    return _mm_cvtss_f32(SplatLane<lane>(v));
}

using math_kernels::MultiplyColumnSse;

inline void MultiplyMatrix4x4Sse(const float* a, const float* b, float* out)
{
    const __m128 a0 = _mm_loadu_ps(a + 0);
    const __m128 a1 = _mm_loadu_ps(a + 4);
    const __m128 a2 = _mm_loadu_ps(a + 8);
    const __m128 a3 = _mm_loadu_ps(a + 12);
    const __m128 b0 = _mm_loadu_ps(b + 0);
    const __m128 b1 = _mm_loadu_ps(b + 4);
    const __m128 b2 = _mm_loadu_ps(b + 8);
    const __m128 b3 = _mm_loadu_ps(b + 12);
    const __m128 column0 = MultiplyColumnSse(a0, a1, a2, a3, b0);
    const __m128 column1 = MultiplyColumnSse(a0, a1, a2, a3, b1);
    const __m128 column2 = MultiplyColumnSse(a0, a1, a2, a3, b2);
    const __m128 column3 = MultiplyColumnSse(a0, a1, a2, a3, b3);
    _mm_storeu_ps(out + 0, column0);
    _mm_storeu_ps(out + 4, column1);
    _mm_storeu_ps(out + 8, column2);
    _mm_storeu_ps(out + 12, column3);
}

// One augmented row: source columns 0-3 on the left, the identity half on the right.
struct AugmentedRowSse
{
    __m128 left;
    __m128 right;
};

// Exchanges the two rows when |lower[column]| > |upper[column]| (strict: ties keep the upper row).
// A branch rather than a masked exchange: the pivot pattern of the matrices a frame inverts repeats
// from call to call, and a predicted branch keeps the exchange off the elimination's dependency
// chain, which a select would lengthen by its compare and masks.
template <int column>
inline void SwapRowsIfGreaterSse(AugmentedRowSse& upper, AugmentedRowSse& lower)
{
    if (Abs(LaneValue<column>(lower.left)) > Abs(LaneValue<column>(upper.left)))
    {
        const AugmentedRowSse held = upper;
        upper = lower;
        lower = held;
    }
}

// row -= multiplier * pivotRow; on the identity half only where the pivot row is non-zero (a
// masked product of +0 leaves the entry exactly as the scalar form's skipped subtraction does).
inline void EliminateRowSse(AugmentedRowSse& row, const AugmentedRowSse& pivotRow, __m128 multiplier, __m128 rightMask)
{
    row.left = _mm_sub_ps(row.left, _mm_mul_ps(multiplier, pivotRow.left));
    row.right = _mm_sub_ps(row.right, _mm_and_ps(_mm_mul_ps(multiplier, pivotRow.right), rightMask));
}

// The vector form of EliminateAugmentedRows: the same operations in the same order, lane by lane.
// Lanes left of the pivot column are computed too but never read again. On success the right
// halves hold the rows of the inverse.
bool EliminateAugmentedRowsSse(AugmentedRowSse& r0, AugmentedRowSse& r1, AugmentedRowSse& r2, AugmentedRowSse& r3)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);

    SwapRowsIfGreaterSse<0>(r2, r3);
    SwapRowsIfGreaterSse<0>(r1, r2);
    SwapRowsIfGreaterSse<0>(r0, r1);
    if (LaneValue<0>(r0.left) == 0.0f)
        return false;
    {
        const __m128 pivot = SplatLane<0>(r0.left);
        const __m128 mask = _mm_cmpneq_ps(r0.right, zero);
        EliminateRowSse(r1, r0, _mm_div_ps(SplatLane<0>(r1.left), pivot), mask);
        EliminateRowSse(r2, r0, _mm_div_ps(SplatLane<0>(r2.left), pivot), mask);
        EliminateRowSse(r3, r0, _mm_div_ps(SplatLane<0>(r3.left), pivot), mask);
    }

    SwapRowsIfGreaterSse<1>(r2, r3);
    SwapRowsIfGreaterSse<1>(r1, r2);
    if (LaneValue<1>(r1.left) == 0.0f)
        return false;
    {
        const __m128 pivot = SplatLane<1>(r1.left);
        const __m128 mask = _mm_cmpneq_ps(r1.right, zero);
        EliminateRowSse(r2, r1, _mm_div_ps(SplatLane<1>(r2.left), pivot), mask);
        EliminateRowSse(r3, r1, _mm_div_ps(SplatLane<1>(r3.left), pivot), mask);
    }

    SwapRowsIfGreaterSse<2>(r2, r3);
    if (LaneValue<2>(r2.left) == 0.0f)
        return false;
    {
        const __m128 multiplier = _mm_div_ps(SplatLane<2>(r3.left), SplatLane<2>(r2.left));
        r3.left = _mm_sub_ps(r3.left, _mm_mul_ps(multiplier, r2.left));
        r3.right = _mm_sub_ps(r3.right, _mm_mul_ps(multiplier, r2.right));
    }
    if (LaneValue<3>(r3.left) == 0.0f)
        return false;

    // Back substitution.
    r3.right = _mm_mul_ps(r3.right, _mm_div_ps(one, SplatLane<3>(r3.left)));
    r2.right = _mm_mul_ps(_mm_div_ps(one, SplatLane<2>(r2.left)), _mm_sub_ps(r2.right, _mm_mul_ps(r3.right, SplatLane<3>(r2.left))));
    r1.right = _mm_sub_ps(r1.right, _mm_mul_ps(r3.right, SplatLane<3>(r1.left)));
    r0.right = _mm_sub_ps(r0.right, _mm_mul_ps(r3.right, SplatLane<3>(r0.left)));
    r1.right = _mm_mul_ps(_mm_div_ps(one, SplatLane<1>(r1.left)), _mm_sub_ps(r1.right, _mm_mul_ps(r2.right, SplatLane<2>(r1.left))));
    r0.right = _mm_sub_ps(r0.right, _mm_mul_ps(r2.right, SplatLane<2>(r0.left)));
    r0.right = _mm_mul_ps(_mm_div_ps(one, SplatLane<0>(r0.left)), _mm_sub_ps(r0.right, _mm_mul_ps(r1.right, SplatLane<1>(r0.left))));
    return true;
}

bool InvertFullSse(const Matrix4x4f& source, Matrix4x4f& out)
{
    // Storage is by column: the transpose gives the rows.
    __m128 c0 = _mm_loadu_ps(source.m_Data + 0);
    __m128 c1 = _mm_loadu_ps(source.m_Data + 4);
    __m128 c2 = _mm_loadu_ps(source.m_Data + 8);
    __m128 c3 = _mm_loadu_ps(source.m_Data + 12);
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    AugmentedRowSse r0 = {c0, _mm_setr_ps(1.0f, 0.0f, 0.0f, 0.0f)};
    AugmentedRowSse r1 = {c1, _mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f)};
    AugmentedRowSse r2 = {c2, _mm_setr_ps(0.0f, 0.0f, 1.0f, 0.0f)};
    AugmentedRowSse r3 = {c3, _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f)};

    if (!EliminateAugmentedRowsSse(r0, r1, r2, r3))
    {
        const __m128 zero = _mm_setzero_ps();
        _mm_storeu_ps(out.m_Data + 0, zero);
        _mm_storeu_ps(out.m_Data + 4, zero);
        _mm_storeu_ps(out.m_Data + 8, zero);
        _mm_storeu_ps(out.m_Data + 12, zero);
        return false;
    }

    _MM_TRANSPOSE4_PS(r0.right, r1.right, r2.right, r3.right);
    _mm_storeu_ps(out.m_Data + 0, r0.right);
    _mm_storeu_ps(out.m_Data + 4, r1.right);
    _mm_storeu_ps(out.m_Data + 8, r2.right);
    _mm_storeu_ps(out.m_Data + 12, r3.right);
    return true;
}

// The form for processors with AVX2: the four-wide kernel's rows and operations, with three-operand
// instructions and no branch for an exchange of rows: fresh matrices have no pivot pattern to
// predict, and a missed exchange branch costs more than four blends. The same single-precision
// operations in the same order as the scalar form, lane by lane; the divisions of one step share
// one vector division (each lane's quotient is the scalar form's to the bit), since the divider is
// the slowest unit on this path, and the exchanges of a column are decided together where they
// can be, since every step of the dependency chain counts.
#define ZANTH_WIDE_KERNEL __attribute__((target("avx2")))

template <int lane>
ZANTH_WIDE_KERNEL inline __m128 SplatLaneWide(__m128 v)
{
    return _mm_permute_ps(v, _MM_SHUFFLE(lane, lane, lane, lane));
}

// Lanes of b where the mask (every bit of a lane set or clear) is set, else of a. Written out because
// the compiler turns the blend intrinsic into a select on the mask's sign bits and tests them again
// first, which puts one more step on every exchange of the elimination's dependency chain.
ZANTH_WIDE_KERNEL inline __m128 BlendByMask(__m128 a, __m128 b, __m128 mask)
{
    __m128 blended;
    __asm__("vblendvps %3, %2, %1, %0" : "=x"(blended) : "x"(a), "x"(b), "x"(mask));
    return blended;
}

// Exchanges the rows where the mask (all lanes alike) is set.
ZANTH_WIDE_KERNEL inline void SelectRows(AugmentedRowSse& upper, AugmentedRowSse& lower, __m128 exchange)
{
    const AugmentedRowSse held = upper;
    upper.left = BlendByMask(upper.left, lower.left, exchange);
    upper.right = BlendByMask(upper.right, lower.right, exchange);
    lower.left = BlendByMask(lower.left, held.left, exchange);
    lower.right = BlendByMask(lower.right, held.right, exchange);
}

// Exchanges the rows when |lower[column]| > |upper[column]| (strict: ties and NaN keep the upper row).
template <int column>
ZANTH_WIDE_KERNEL inline void SwapRowsIfGreaterWide(AugmentedRowSse& upper, AugmentedRowSse& lower)
{
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    SelectRows(upper, lower,
               SplatLaneWide<column>(_mm_cmpgt_ps(_mm_and_ps(lower.left, magnitude), _mm_and_ps(upper.left, magnitude))));
}

ZANTH_WIDE_KERNEL inline void EliminateRowWide(AugmentedRowSse& row, const AugmentedRowSse& pivotRow, __m128 multiplier,
                                               __m128 rightMask)
{
    row.left = _mm_sub_ps(row.left, _mm_mul_ps(multiplier, pivotRow.left));
    row.right = _mm_sub_ps(row.right, _mm_and_ps(_mm_mul_ps(multiplier, pivotRow.right), rightMask));
}

ZANTH_WIDE_KERNEL bool EliminateAugmentedRowsWide(AugmentedRowSse& r0, AugmentedRowSse& r1, AugmentedRowSse& r2,
                                                  AugmentedRowSse& r3, __m128 column0)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));

    // The three exchanges of column 0 decided together from the source column: the row that
    // climbs from one comparison to the next is the larger of the two compared (the first one on
    // a tie or NaN), which is what maxps answers.
    {
        const __m128 a = _mm_and_ps(column0, magnitude);
        const __m128 a1 = SplatLaneWide<1>(a), a2 = SplatLaneWide<2>(a), a3 = SplatLaneWide<3>(a);
        const __m128 climb2 = _mm_max_ps(a3, a2);
        const __m128 climb1 = _mm_max_ps(climb2, a1);
        SelectRows(r2, r3, _mm_cmpgt_ps(a3, a2));
        SelectRows(r1, r2, _mm_cmpgt_ps(climb2, a1));
        SelectRows(r0, r1, _mm_cmpgt_ps(climb1, SplatLaneWide<0>(a)));
    }
    {
        // (r1[0], r2[0], r3[0], r3[1]) / r0[0]
        const __m128 column = _mm_movelh_ps(_mm_unpacklo_ps(r1.left, r2.left), r3.left);
        const __m128 multipliers = _mm_div_ps(column, SplatLaneWide<0>(r0.left));
        const __m128 mask = _mm_cmpneq_ps(r0.right, zero);
        EliminateRowWide(r1, r0, SplatLaneWide<0>(multipliers), mask);
        EliminateRowWide(r2, r0, SplatLaneWide<1>(multipliers), mask);
        EliminateRowWide(r3, r0, SplatLaneWide<2>(multipliers), mask);
    }

    // Column 1's two exchanges decided together in the same way.
    {
        const __m128 a1 = _mm_and_ps(r1.left, magnitude);
        const __m128 a2 = _mm_and_ps(r2.left, magnitude);
        const __m128 a3 = _mm_and_ps(r3.left, magnitude);
        const __m128 climb2 = _mm_max_ps(a3, a2);
        SelectRows(r2, r3, SplatLaneWide<1>(_mm_cmpgt_ps(a3, a2)));
        SelectRows(r1, r2, SplatLaneWide<1>(_mm_cmpgt_ps(climb2, a1)));
    }
    {
        // (r2[0], r3[0], r2[1], r3[1]) / r1[1]: lanes 2 and 3 are the multipliers.
        const __m128 multipliers = _mm_div_ps(_mm_unpacklo_ps(r2.left, r3.left), SplatLaneWide<1>(r1.left));
        const __m128 mask = _mm_cmpneq_ps(r1.right, zero);
        EliminateRowWide(r2, r1, SplatLaneWide<2>(multipliers), mask);
        EliminateRowWide(r3, r1, SplatLaneWide<3>(multipliers), mask);
    }

    SwapRowsIfGreaterWide<2>(r2, r3);
    {
        // Lane 2 of r3 / r2; the identity half is not masked in this step.
        const __m128 multiplier = SplatLaneWide<2>(_mm_div_ps(r3.left, r2.left));
        r3.left = _mm_sub_ps(r3.left, _mm_mul_ps(multiplier, r2.left));
        r3.right = _mm_sub_ps(r3.right, _mm_mul_ps(multiplier, r2.right));
    }

    // Back substitution, with the four reciprocals of the diagonal (r0[0], r1[1], r2[2], r3[3]) in
    // one division.
    const __m128 diagonal = _mm_blend_ps(_mm_blend_ps(_mm_blend_ps(r0.left, r1.left, 0x2), r2.left, 0x4), r3.left, 0x8);
    // The pivots are tested once, here: each row is final once its column is done, so the diagonal
    // holds the very values the scalar form tests after each step, and a zero among them fails the
    // inverse whatever the steps after it computed.
    if (_mm_movemask_ps(_mm_cmpeq_ps(diagonal, zero)) != 0)
        return false;
    const __m128 reciprocals = _mm_div_ps(_mm_set1_ps(1.0f), diagonal);
    r3.right = _mm_mul_ps(r3.right, SplatLaneWide<3>(reciprocals));
    r2.right = _mm_mul_ps(SplatLaneWide<2>(reciprocals), _mm_sub_ps(r2.right, _mm_mul_ps(r3.right, SplatLaneWide<3>(r2.left))));
    r1.right = _mm_sub_ps(r1.right, _mm_mul_ps(r3.right, SplatLaneWide<3>(r1.left)));
    r0.right = _mm_sub_ps(r0.right, _mm_mul_ps(r3.right, SplatLaneWide<3>(r0.left)));
    r1.right = _mm_mul_ps(SplatLaneWide<1>(reciprocals), _mm_sub_ps(r1.right, _mm_mul_ps(r2.right, SplatLaneWide<2>(r1.left))));
    r0.right = _mm_sub_ps(r0.right, _mm_mul_ps(r2.right, SplatLaneWide<2>(r0.left)));
    r0.right = _mm_mul_ps(SplatLaneWide<0>(reciprocals), _mm_sub_ps(r0.right, _mm_mul_ps(r1.right, SplatLaneWide<1>(r0.left))));
    return true;
}

ZANTH_WIDE_KERNEL bool InvertFullWide(const Matrix4x4f& source, Matrix4x4f& out)
{
    // Storage is by column: the transpose gives the rows.
    __m128 c0 = _mm_loadu_ps(source.m_Data + 0);
    const __m128 column0 = c0;
    __m128 c1 = _mm_loadu_ps(source.m_Data + 4);
    __m128 c2 = _mm_loadu_ps(source.m_Data + 8);
    __m128 c3 = _mm_loadu_ps(source.m_Data + 12);
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    AugmentedRowSse r0 = {c0, _mm_setr_ps(1.0f, 0.0f, 0.0f, 0.0f)};
    AugmentedRowSse r1 = {c1, _mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f)};
    AugmentedRowSse r2 = {c2, _mm_setr_ps(0.0f, 0.0f, 1.0f, 0.0f)};
    AugmentedRowSse r3 = {c3, _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f)};

    if (!EliminateAugmentedRowsWide(r0, r1, r2, r3, column0))
    {
        const __m128 zero = _mm_setzero_ps();
        _mm_storeu_ps(out.m_Data + 0, zero);
        _mm_storeu_ps(out.m_Data + 4, zero);
        _mm_storeu_ps(out.m_Data + 8, zero);
        _mm_storeu_ps(out.m_Data + 12, zero);
        return false;
    }

    _MM_TRANSPOSE4_PS(r0.right, r1.right, r2.right, r3.right);
    _mm_storeu_ps(out.m_Data + 0, r0.right);
    _mm_storeu_ps(out.m_Data + 4, r1.right);
    _mm_storeu_ps(out.m_Data + 8, r2.right);
    _mm_storeu_ps(out.m_Data + 12, r3.right);
    return true;
}

// The processor record is filled before main; a call before that takes the four-wide form.
bool CanInvertWide()
{
    return gCPUInfo.hasAVX2;
}
#endif
}

namespace math_kernels
{
void MultiplyMatrices4x4Scalar(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    MultiplyMatrix4x4Scalar(a.m_Data, b.m_Data, out.m_Data);
}

void MultiplyMatrices4x4Simd(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
#if ZANTH_MATH_SSE
    MultiplyMatrix4x4Sse(a.m_Data, b.m_Data, out.m_Data);
#else
    MultiplyMatrix4x4Scalar(a.m_Data, b.m_Data, out.m_Data);
#endif
}

bool InvertFullScalar(const Matrix4x4f& source, Matrix4x4f& out)
{
    return ::InvertFullScalar(source, out);
}

bool InvertFullSimd(const Matrix4x4f& source, Matrix4x4f& out)
{
#if ZANTH_MATH_SSE
    return InvertFullSse(source, out);
#else
    return ::InvertFullScalar(source, out);
#endif
}

bool HasInvertFullWide()
{
#if ZANTH_MATH_SSE
    return CanInvertWide();
#else
    return false;
#endif
}

bool InvertFullWide(const Matrix4x4f& source, Matrix4x4f& out)
{
#if ZANTH_MATH_SSE
    return ::InvertFullWide(source, out);
#else
    return ::InvertFullScalar(source, out);
#endif
}
}
