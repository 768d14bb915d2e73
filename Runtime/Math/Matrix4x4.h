#pragma once
// The engine's 4x4 single-precision matrix: object-to-world and world-to-object transforms, view and
// projection matrices, bind poses and what goes to the graphics device. Exactly sixteen floats,
// column-major: element (row r, column c) at index c * 4 + r; columns 0-2 are the images of the axes,
// column 3 the translation (indices 12, 13, 14); points are column vectors, M * (p, 1). A plain value
// with no constructor work; serialized as sixteen "float" fields "e00" .. "e33" written row by row
// (first digit the row) although storage is column by column.
//
// Builders write all sixteen elements and return the matrix. Projections follow the clip-space
// convention of a right-handed eye space looking down -z, clip depth -1 at the near plane and +1 at
// the far plane. Pure value code: any thread, no allocation.

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

#include <cstddef>

struct Matrix3x3f;

// Classification of a basis by its scale; the transform hierarchy keeps the same bits per node.
enum TransformScaleFlags
{
    kNoScaleTransform = 0,
    kUniformScaleTransform = 1,
    kNonUniformScaleTransform = 2,
    // Never produced by ClassifyScale (lengths are unsigned); set by the transform hierarchy.
    kOddNegativeScaleTransform = 4,
};

struct Matrix4x4f
{
    float m_Data[16];

    Matrix4x4f() = default;
    // Sixteen elements in storage (column-major) order.
    constexpr explicit Matrix4x4f(const float (&columnMajor)[16]) : m_Data{}
    {
        for (int i = 0; i < 16; ++i)
            m_Data[i] = columnMajor[i];
    }
    // Widening of a 3x3: its columns with 0 appended, column 3 = (0, 0, 0, 1).
    explicit Matrix4x4f(const Matrix3x3f& other);
    Matrix4x4f& operator=(const Matrix3x3f& other);

    float& Get(int row, int column) { return m_Data[column * 4 + row]; }
    float Get(int row, int column) const { return m_Data[column * 4 + row]; }
    float& operator[](int index) { return m_Data[index]; }
    float operator[](int index) const { return m_Data[index]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Vector3f GetAxisX() const { return Vector3f(m_Data[0], m_Data[1], m_Data[2]); }
    Vector3f GetAxisY() const { return Vector3f(m_Data[4], m_Data[5], m_Data[6]); }
    Vector3f GetAxisZ() const { return Vector3f(m_Data[8], m_Data[9], m_Data[10]); }
    Vector3f GetPosition() const { return Vector3f(m_Data[12], m_Data[13], m_Data[14]); }

    // Affine transform of a point: rows 0-2, translation added, no division by w.
    Vector3f MultiplyPoint3(const Vector3f& p) const
    {
        return Vector3f(m_Data[0] * p.x + m_Data[4] * p.y + m_Data[8] * p.z + m_Data[12],
                        m_Data[1] * p.x + m_Data[5] * p.y + m_Data[9] * p.z + m_Data[13],
                        m_Data[2] * p.x + m_Data[6] * p.y + m_Data[10] * p.z + m_Data[14]);
    }
    // Upper-left 3x3 times a direction.
    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z,
                        m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z,
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z);
    }

    // Builders.
    Matrix4x4f& MakeIdentity();
    Matrix4x4f& MakeTranslation(const Vector3f& translation);
    Matrix4x4f& MakeScale(const Vector3f& scale);
    Matrix4x4f& FromMatrix3x3(const Matrix3x3f& other);
    // Columns 0, 1, 2 = x, y, z (w 0); column 3 = (0, 0, 0, 1).
    Matrix4x4f& SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    // Rows 0, 1, 2 of the upper 3x3 = x, y, z; for an orthonormal basis the inverse of SetBasis
    // (view matrices such as the six cube-map face views).
    Matrix4x4f& SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetPositionAndBasis(const Vector3f& position, const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& MakeTranslationRotation(const Vector3f& position, const Quaternionf& rotation);
    // T * R * S.
    Matrix4x4f& MakeTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    // Inverse of MakeTranslationRotation for a unit quaternion.
    Matrix4x4f& MakeTRInverse(const Vector3f& position, const Quaternionf& rotation);
    Matrix4x4f& MakeFromToRotation(const Vector3f& from, const Vector3f& to);

    // Projections (no argument is checked: degenerate planes or angles give infinities or NaNs).
    Matrix4x4f& MakePerspective(float fieldOfViewYDegrees, float aspect, float zNear, float zFar);
    Matrix4x4f& MakePerspectiveFromCotangent(float cotangent, float zNear, float zFar);
    Matrix4x4f& MakeFrustum(float left, float right, float bottom, float top, float zNear, float zFar);
    Matrix4x4f& MakeOrtho(float left, float right, float bottom, float top, float zNear, float zFar);
    // Moves the near and far planes of an existing projection built with oldNear, keeping its field
    // of view and off-centre shape (a perspective matrix is rebuilt as a frustum).
    Matrix4x4f& AdjustDepthRange(float oldNear, float newNear, float newFar);

    // In-place operations.
    // this = this * other; other may be this.
    Matrix4x4f& MultiplyInPlace(const Matrix4x4f& other);
    // this = this * T(v), applied to all four rows.
    Matrix4x4f& Translate(const Vector3f& v);
    // this = this * S(s): all four entries of columns 0-2 scaled.
    Matrix4x4f& ScaleBasis(const Vector3f& s);
    Matrix4x4f& Transpose();

    // General inverse by Gauss-Jordan elimination with partial pivoting. On a zero pivot out becomes
    // all zeros and the result is false. source and out may be the same matrix.
    static bool InvertFull(const Matrix4x4f& source, Matrix4x4f& out);
    // Inverse of the affine part (the source's bottom row is not read; out's is (0, 0, 0, 1)). When
    // the squared 3x3 determinant is below 1e-25 out becomes all zeros and the result is false.
    // source and out may be the same matrix.
    static bool InvertAffine(const Matrix4x4f& source, Matrix4x4f& out);
    static void CopyTransposed(const Matrix4x4f& source, Matrix4x4f& destination);

    // The full 4x4 determinant, evaluated in double precision and rounded once.
    float GetDeterminant() const;
    // Every element within epsilon of the identity's; a NaN element gives false.
    bool IsIdentity(float epsilon) const;
    // TransformScaleFlags 0, 1 or 2 of the basis lengths (the engine passes kEpsilon).
    int ClassifyScale(float epsilon) const;

    // Affine transform of count points; source and destination may be the same array; count <= 0
    // does nothing.
    void TransformPoints(const Vector3f* source, Vector3f* destination, int count) const;
    // The same over arrays of three floats that lie the given number of bytes apart.
    void TransformPoints(const void* source, size_t sourceStride, void* destination, size_t destinationStride, int count) const;

    static const Matrix4x4f kIdentity;
};

inline constexpr Matrix4x4f Matrix4x4f::kIdentity({1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                                                   0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f});

// |a[k] - b[k]| <= epsilon for all sixteen elements; NaN gives false.
bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon);

// out = a * b with both taken as affine (their bottom rows are not read; out's is (0, 0, 0, 1)).
// out must be neither a nor b.
void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);
// out = a * b, the full product; out may be a or b.
void MultiplyMatrices4x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);
// bc = b * c and abc = a * bc in one pass, each to the bit what MultiplyMatrices4x4 gives in that
// order (a * (b * c), never (a * b) * c), bc's columns going straight into the second product. All
// inputs are read before an output is written, so the outputs may be inputs; bc and abc differ.
void MultiplyMatrices4x4Nested(const Matrix4x4f& a, const Matrix4x4f& b, const Matrix4x4f& c, Matrix4x4f& bc,
                               Matrix4x4f& abc);
// out[i] = a[i] * b[i] for every i; out may be either input array.
void MultiplyMatrixArrays4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, int count);
// out[i] = (a[i] * b[i]) * c[i].
void MultiplyMatrixArrays4x4Triple(const Matrix4x4f* a, const Matrix4x4f* b, const Matrix4x4f* c, Matrix4x4f* out, int count);

// out[i] = upper-left 3x3 of m times in[i]; in and out may be the same array; count <= 0 does nothing.
void TransformDirections(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count);
// Affine transform of packed points (in place allowed).
void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count);
// Affine transform of points the given number of bytes apart.
void TransformPointsStrided(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride, int count);
// Upper-left 3x3 times directions the given number of bytes apart; returns count.
int TransformDirectionsStrided(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride, int count);

static_assert(sizeof(Matrix4x4f) == 16 * sizeof(float), "Matrix4x4f is exactly sixteen floats");
