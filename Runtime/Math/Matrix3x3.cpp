#include "Runtime/Math/Matrix3x3.h"

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/VectorHelpers.h"

Matrix3x3f::Matrix3x3f(const Matrix4x4f& other)
{
    Matrix3x3FromMatrix4x4(*this, other);
}

Matrix3x3f& Matrix3x3f::operator=(const Matrix4x4f& other)
{
    return Matrix3x3FromMatrix4x4(*this, other);
}

Matrix3x3f& Matrix3x3FromMatrix4x4(Matrix3x3f& out, const Matrix4x4f& a)
{
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            out.m_Data[column * 3 + row] = a.m_Data[column * 4 + row];
    return out;
}

Matrix3x3f& Matrix3x3f::SetIdentity()
{
    SetZero();
    m_Data[0] = m_Data[4] = m_Data[8] = 1.0f;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetZero()
{
    for (float& element : m_Data)
        element = 0.0f;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetBasis(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    m_Data[0] = a.x; m_Data[1] = a.y; m_Data[2] = a.z;
    m_Data[3] = b.x; m_Data[4] = b.y; m_Data[5] = b.z;
    m_Data[6] = c.x; m_Data[7] = c.y; m_Data[8] = c.z;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetBasisTransposed(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    m_Data[0] = a.x; m_Data[1] = b.x; m_Data[2] = c.x;
    m_Data[3] = a.y; m_Data[4] = b.y; m_Data[5] = c.y;
    m_Data[6] = a.z; m_Data[7] = b.z; m_Data[8] = c.z;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetScale(const Vector3f& scale)
{
    SetZero();
    m_Data[0] = scale.x;
    m_Data[4] = scale.y;
    m_Data[8] = scale.z;
    return *this;
}

Matrix3x3f& Matrix3x3f::ScaleBasis(const Vector3f& scale)
{
    const float factors[3] = {scale.x, scale.y, scale.z};
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            m_Data[column * 3 + row] *= factors[column];
    return *this;
}

Matrix3x3f& Matrix3x3f::MultiplyScalar(float k)
{
    for (float& element : m_Data)
        element *= k;
    return *this;
}

Matrix3x3f& Matrix3x3f::MultiplyInPlace(const Matrix3x3f& b)
{
    for (int row = 0; row < 3; ++row)
    {
        const float v0 = Get(row, 0);
        const float v1 = Get(row, 1);
        const float v2 = Get(row, 2);
        for (int column = 0; column < 3; ++column)
            Get(row, column) = b.Get(0, column) * v0 + b.Get(1, column) * v1 + b.Get(2, column) * v2;
    }
    return *this;
}

Matrix3x3f& Matrix3x3f::MultiplyMatrix4x4(const Matrix4x4f& b)
{
    for (int row = 0; row < 3; ++row)
    {
        const float v0 = Get(row, 0);
        const float v1 = Get(row, 1);
        const float v2 = Get(row, 2);
        for (int column = 0; column < 3; ++column)
            Get(row, column) = b.Get(0, column) * v0 + b.Get(1, column) * v1 + b.Get(2, column) * v2;
    }
    return *this;
}

Matrix3x3f& Matrix3x3f::Transpose()
{
    float t;
    t = m_Data[1]; m_Data[1] = m_Data[3]; m_Data[3] = t;
    t = m_Data[2]; m_Data[2] = m_Data[6]; m_Data[6] = t;
    t = m_Data[5]; m_Data[5] = m_Data[7]; m_Data[7] = t;
    return *this;
}

float Matrix3x3f::GetDeterminant() const
{
    const float m00 = Get(0, 0), m01 = Get(0, 1), m02 = Get(0, 2);
    const float m10 = Get(1, 0), m11 = Get(1, 1), m12 = Get(1, 2);
    const float m20 = Get(2, 0), m21 = Get(2, 1), m22 = Get(2, 2);
    return m00 * m11 * m22 + m12 * m01 * m20 + m02 * m10 * m21 - m02 * m11 * m20 - m10 * m01 * m22 - m00 * m12 * m21;
}

void Matrix3x3f::Invert()
{
    // The 4x4 inverse zeroes its output on failure, so a singular matrix comes back all zeros.
    Matrix4x4f widened(*this);
    Matrix4x4f::InvertFull(widened, widened);
    Matrix3x3FromMatrix4x4(*this, widened);
}

void Matrix3x3f::InvertTranspose()
{
    Matrix4x4f widened(*this);
    Matrix4x4f::InvertFull(widened, widened);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            Get(row, column) = widened.Get(column, row);
}

bool Matrix3x3f::IsIdentity(float threshold) const
{
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
        {
            const float expected = row == column ? 1.0f : 0.0f;
            if (!(Abs(Get(row, column) - expected) <= threshold))
                return false;
        }
    return true;
}

void Matrix3x3f::OrthoNormalize()
{
    Vector3f x = GetColumn(0);
    Vector3f y = GetColumn(1);
    Vector3f z = GetColumn(2);
    ::OrthoNormalize(x, y, z);
    SetBasis(x, y, z);
}
