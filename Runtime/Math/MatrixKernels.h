#pragma once
// The nested four-by-four product inline, for a caller that makes it on every draw and wants no
// call and no stack frame around it (MultiplyMatrices4x4Nested is this same code out of line, so
// both give the same bits). The vector form where the target has SSE; elsewhere the out-of-line
// scalar form.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/SimdKernels.h"

#if ZANTH_MATH_SSE
#include <xmmintrin.h>
#endif

namespace math_kernels
{
#if ZANTH_MATH_SSE
// Column j of a * b: ((a.c0 * b(0,j) + a.c1 * b(1,j)) + a.c2 * b(2,j)) + a.c3 * b(3,j).
[[gnu::always_inline]] inline __m128 MultiplyColumnSse(__m128 a0, __m128 a1, __m128 a2, __m128 a3, __m128 bColumn)
{
    __m128 sum = _mm_mul_ps(a0, _mm_shuffle_ps(bColumn, bColumn, _MM_SHUFFLE(0, 0, 0, 0)));
    sum = _mm_add_ps(sum, _mm_mul_ps(a1, _mm_shuffle_ps(bColumn, bColumn, _MM_SHUFFLE(1, 1, 1, 1))));
    sum = _mm_add_ps(sum, _mm_mul_ps(a2, _mm_shuffle_ps(bColumn, bColumn, _MM_SHUFFLE(2, 2, 2, 2))));
    return _mm_add_ps(sum, _mm_mul_ps(a3, _mm_shuffle_ps(bColumn, bColumn, _MM_SHUFFLE(3, 3, 3, 3))));
}

// The two products with the columns of b * c kept in registers; every column goes through
// MultiplyColumnSse as the single product's do, so the bits are the same.
[[gnu::always_inline]] inline void MultiplyMatrix4x4NestedSse(const float* a, const float* b, const float* c, float* bc, float* abc)
{
    const __m128 b0 = _mm_loadu_ps(b + 0);
    const __m128 b1 = _mm_loadu_ps(b + 4);
    const __m128 b2 = _mm_loadu_ps(b + 8);
    const __m128 b3 = _mm_loadu_ps(b + 12);
    const __m128 inner0 = MultiplyColumnSse(b0, b1, b2, b3, _mm_loadu_ps(c + 0));
    const __m128 inner1 = MultiplyColumnSse(b0, b1, b2, b3, _mm_loadu_ps(c + 4));
    const __m128 inner2 = MultiplyColumnSse(b0, b1, b2, b3, _mm_loadu_ps(c + 8));
    const __m128 inner3 = MultiplyColumnSse(b0, b1, b2, b3, _mm_loadu_ps(c + 12));
    const __m128 a0 = _mm_loadu_ps(a + 0);
    const __m128 a1 = _mm_loadu_ps(a + 4);
    const __m128 a2 = _mm_loadu_ps(a + 8);
    const __m128 a3 = _mm_loadu_ps(a + 12);
    const __m128 outer0 = MultiplyColumnSse(a0, a1, a2, a3, inner0);
    const __m128 outer1 = MultiplyColumnSse(a0, a1, a2, a3, inner1);
    const __m128 outer2 = MultiplyColumnSse(a0, a1, a2, a3, inner2);
    const __m128 outer3 = MultiplyColumnSse(a0, a1, a2, a3, inner3);
    _mm_storeu_ps(bc + 0, inner0);
    _mm_storeu_ps(bc + 4, inner1);
    _mm_storeu_ps(bc + 8, inner2);
    _mm_storeu_ps(bc + 12, inner3);
    _mm_storeu_ps(abc + 0, outer0);
    _mm_storeu_ps(abc + 4, outer1);
    _mm_storeu_ps(abc + 8, outer2);
    _mm_storeu_ps(abc + 12, outer3);
}
#endif

// MultiplyMatrices4x4Nested: bc = b * c and abc = a * bc, the outputs free to be inputs.
[[gnu::always_inline]] inline void MultiplyMatrices4x4NestedInline(const Matrix4x4f& a, const Matrix4x4f& b,
                                                                    const Matrix4x4f& c, Matrix4x4f& bc,
                                                                    Matrix4x4f& abc)
{
#if ZANTH_MATH_SSE
    MultiplyMatrix4x4NestedSse(a.GetPtr(), b.GetPtr(), c.GetPtr(), bc.GetPtr(), abc.GetPtr());
#else
    MultiplyMatrices4x4Nested(a, b, c, bc, abc);
#endif
}
} // namespace math_kernels
