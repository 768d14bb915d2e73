#pragma once
// Nine-float rotation-and-scale matrix: normal transforms (the inverse-transpose of an object's
// matrix), particle and physics orientations, and the rotation builders. Column-major: element
// (row r, column c) sits at index c * 3 + r and the columns are the images of the x, y and z axes;
// it maps column vectors. A plain value with no constructor work.

#include "Runtime/Math/Vector3.h"

struct Matrix4x4f;

struct Matrix3x3f
{
    float m_Data[9];

    Matrix3x3f() = default;
    constexpr explicit Matrix3x3f(const float (&columnMajor)[9])
        : m_Data{columnMajor[0], columnMajor[1], columnMajor[2], columnMajor[3], columnMajor[4],
                 columnMajor[5], columnMajor[6], columnMajor[7], columnMajor[8]}
    {
    }
    // The upper-left 3x3 of a 4x4; the fourth row and column are ignored.
    explicit Matrix3x3f(const Matrix4x4f& other);
    Matrix3x3f& operator=(const Matrix4x4f& other);

    float& Get(int row, int column) { return m_Data[column * 3 + row]; }
    float Get(int row, int column) const { return m_Data[column * 3 + row]; }
    float& operator[](int index) { return m_Data[index]; }
    float operator[](int index) const { return m_Data[index]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Vector3f GetColumn(int column) const { return Vector3f(m_Data[column * 3], m_Data[column * 3 + 1], m_Data[column * 3 + 2]); }
    // M * v, each row summed left to right.
    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[3] * v.y + m_Data[6] * v.z,
                        m_Data[1] * v.x + m_Data[4] * v.y + m_Data[7] * v.z,
                        m_Data[2] * v.x + m_Data[5] * v.y + m_Data[8] * v.z);
    }

    Matrix3x3f& SetIdentity();
    Matrix3x3f& SetZero();
    // Columns 0, 1, 2 = a, b, c.
    Matrix3x3f& SetBasis(const Vector3f& a, const Vector3f& b, const Vector3f& c);
    // Rows 0, 1, 2 = a, b, c.
    Matrix3x3f& SetBasisTransposed(const Vector3f& a, const Vector3f& b, const Vector3f& c);
    Matrix3x3f& SetScale(const Vector3f& scale);
    // this = this * diag(scale).
    Matrix3x3f& ScaleBasis(const Vector3f& scale);
    Matrix3x3f& MultiplyScalar(float k);
    // this = this * b; b must not be this.
    Matrix3x3f& MultiplyInPlace(const Matrix3x3f& b);
    // this = this * (upper-left 3x3 of b).
    Matrix3x3f& MultiplyMatrix4x4(const Matrix4x4f& b);
    Matrix3x3f& Transpose();
    float GetDeterminant() const;
    // Through the general 4x4 inverse; a singular matrix becomes all zeros.
    void Invert();
    void InvertTranspose();
    // Every element within threshold of the identity's; a NaN element gives false.
    bool IsIdentity(float threshold) const;
    // Gram-Schmidt over the columns with the fallbacks of OrthoNormalize (VectorHelpers.h).
    void OrthoNormalize();

    // The rotation taking the unit vector from onto the unit vector to (inputs are not normalised).
    Matrix3x3f& SetFromToRotation(const Vector3f& from, const Vector3f& to);
    // Rodrigues' rotation about a unit axis.
    Matrix3x3f& SetAxisAngle(const Vector3f& axis, float angle);

    static const Matrix3x3f kZero;
    static const Matrix3x3f kIdentity;
};

inline constexpr Matrix3x3f Matrix3x3f::kZero({0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
inline constexpr Matrix3x3f Matrix3x3f::kIdentity({1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f});

// out = the upper-left 3x3 of a; returns out.
Matrix3x3f& Matrix3x3FromMatrix4x4(Matrix3x3f& out, const Matrix4x4f& a);

static_assert(sizeof(Matrix3x3f) == 9 * sizeof(float), "Matrix3x3f is nine packed floats");
