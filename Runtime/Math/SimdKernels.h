#pragma once
// The four-wide kernels of the math library beside their scalar twins. The public operations call
// the vector form where the target has SSE2 and the scalar form elsewhere; both evaluate the same
// single-precision operations in the same order, so they agree to the bit, which the tests hold.

#include <cstdint>

#if defined(__SSE2__)
#define ZANTH_MATH_SSE 1
#else
#define ZANTH_MATH_SSE 0
#endif

struct AABB;
struct Matrix4x4f;
struct MinMaxAABB;
struct PlaneBlock;
struct SimdRandom;
struct Sphere;
struct Vector3f;

namespace math_kernels
{
// out = a * b, column j of out = ((a.c0 * b(0,j) + a.c1 * b(1,j)) + a.c2 * b(2,j)) + a.c3 * b(3,j).
// Both operands are read completely before out is written.
void MultiplyMatrices4x4Simd(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);
void MultiplyMatrices4x4Scalar(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);

// The general inverse by Gauss-Jordan elimination (Matrix4x4f::InvertFull). Matrix4x4f::InvertFull
// takes the branch-free AVX2 form where the processor has AVX2, else the SSE one; both are four-wide.
bool InvertFullSimd(const Matrix4x4f& source, Matrix4x4f& out);
bool InvertFullScalar(const Matrix4x4f& source, Matrix4x4f& out);
// Whether the processor runs the AVX2 form; InvertFullWide may only be called when it does.
bool HasInvertFullWide();
bool InvertFullWide(const Matrix4x4f& source, Matrix4x4f& out);

// Steps the four lanes once and writes each lane's new w word.
void SimdRandomGetSimd(SimdRandom& random, uint32_t out[4]);
void SimdRandomGetScalar(SimdRandom& random, uint32_t out[4]);

// The squared distance of a point from a box: three lanes of (x, y, z, 0), the pad lane masked off.
float PointAABBSqrDistanceSimd(const Vector3f& point, const AABB& box);
float PointAABBSqrDistanceScalar(const Vector3f& point, const AABB& box);

// TransformBounds: the centre and the extent each as three columns of the matrix scaled and summed.
void TransformBoundsSimd(const AABB& box, const Matrix4x4f& m, AABB& out);
void TransformBoundsScalar(const AABB& box, const Matrix4x4f& m, AABB& out);

// Grows bounds by count points, each transformed by the affine part of m.
void TransformedPointsBoundsSimd(const Matrix4x4f& m, const Vector3f* points, int count, MinMaxAABB& bounds);
void TransformedPointsBoundsScalar(const Matrix4x4f& m, const Vector3f* points, int count, MinMaxAABB& bounds);

// The packed plane tests, four planes per block (PlaneSetVisibility.h).
bool TestAABBPackedPlanesSimd(const AABB& box, const PlaneBlock* blocks, int packedCount);
bool TestAABBPackedPlanesScalar(const AABB& box, const PlaneBlock* blocks, int packedCount);
bool TestSpherePackedPlanesSimd(const Sphere& sphere, const PlaneBlock* blocks, int packedCount);
bool TestSpherePackedPlanesScalar(const Sphere& sphere, const PlaneBlock* blocks, int packedCount);
}
