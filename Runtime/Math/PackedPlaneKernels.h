#pragma once
// The four-wide packed plane tests, inline for the culling loops (PlaneSetVisibility.h includes
// this where the target has SSE; the scalar twins are math_kernels::Test*PackedPlanesScalar). Each
// lane sums its products in the order the scalar twin does, so both give the same answers.

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/PlaneSetVisibility.h"
#include "Runtime/Math/Sphere.h"

#include <xmmintrin.h>

namespace math_kernels
{
inline __m128 AbsPacked(__m128 value)
{
    return _mm_andnot_ps(_mm_set1_ps(-0.0f), value);
}

// Whether any lane of the block puts the box behind its plane, as a lane mask.
inline __m128 BoxBehindBlock(const PlaneBlock& block, __m128 cx, __m128 cy, __m128 cz, __m128 ex, __m128 ey, __m128 ez)
{
    const __m128 nx = _mm_load_ps(block.normalX);
    const __m128 ny = _mm_load_ps(block.normalY);
    const __m128 nz = _mm_load_ps(block.normalZ);
    const __m128 distance =
        _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, cx), _mm_mul_ps(ny, cy)), _mm_mul_ps(nz, cz)), _mm_load_ps(block.distance));
    const __m128 radius =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(AbsPacked(nx), ex), _mm_mul_ps(AbsPacked(ny), ey)), _mm_mul_ps(AbsPacked(nz), ez));
    return _mm_cmplt_ps(_mm_add_ps(distance, radius), _mm_setzero_ps());
}

inline bool TestAABBPackedPlanesSse(const AABB& box, const PlaneBlock* blocks, int packedCount)
{
    const __m128 cx = _mm_set1_ps(box.m_Center.x);
    const __m128 cy = _mm_set1_ps(box.m_Center.y);
    const __m128 cz = _mm_set1_ps(box.m_Center.z);
    const __m128 ex = _mm_set1_ps(box.m_Extent.x);
    const __m128 ey = _mm_set1_ps(box.m_Extent.y);
    const __m128 ez = _mm_set1_ps(box.m_Extent.z);
    // A camera has few blocks: testing all of them and deciding once spares the culling loop a
    // branch per block that it cannot predict. A camera's six planes (two blocks) are spelled out,
    // so that a loop over boxes keeps the planes in registers.
    if (packedCount == 8)
        return _mm_movemask_ps(_mm_or_ps(BoxBehindBlock(blocks[0], cx, cy, cz, ex, ey, ez),
                                         BoxBehindBlock(blocks[1], cx, cy, cz, ex, ey, ez))) == 0;
    __m128 behind = _mm_setzero_ps();
    for (int slot = 0; slot < packedCount; slot += 4)
        behind = _mm_or_ps(behind, BoxBehindBlock(blocks[slot >> 2], cx, cy, cz, ex, ey, ez));
    return _mm_movemask_ps(behind) == 0;
}

inline bool TestSpherePackedPlanesSse(const Sphere& sphere, const PlaneBlock* blocks, int packedCount)
{
    const __m128 packed = _mm_load_ps(&sphere.m_Center.x);
    const __m128 cx = _mm_shuffle_ps(packed, packed, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 cy = _mm_shuffle_ps(packed, packed, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 cz = _mm_shuffle_ps(packed, packed, _MM_SHUFFLE(2, 2, 2, 2));
    const __m128 negativeRadius = _mm_xor_ps(_mm_shuffle_ps(packed, packed, _MM_SHUFFLE(3, 3, 3, 3)), _mm_set1_ps(-0.0f));
    __m128 behind = _mm_setzero_ps();
    for (int slot = 0; slot < packedCount; slot += 4)
    {
        const PlaneBlock& block = blocks[slot >> 2];
        const __m128 distance = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(block.normalX), cx), _mm_mul_ps(_mm_load_ps(block.normalY), cy)),
                       _mm_mul_ps(_mm_load_ps(block.normalZ), cz)),
            _mm_load_ps(block.distance));
        behind = _mm_or_ps(behind, _mm_cmplt_ps(distance, negativeRadius));
    }
    return _mm_movemask_ps(behind) == 0;
}
}
