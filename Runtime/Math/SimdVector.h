#pragma once
// Loads and stores between the math types and four-wide registers, for the kernels' .cpp files only
// (SimdKernels.h declares the kernels themselves).

#include "Runtime/Math/SimdKernels.h"
#include "Runtime/Math/Vector3.h"

#if ZANTH_MATH_SSE
#include <emmintrin.h>

namespace math_kernels
{
// (x, y, z, 0) without reading past the vector.
inline __m128 LoadVector3(const Vector3f& v)
{
    // Through __m64, which may alias a float; a double pointer may not.
    const __m128 xy = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&v.x));
    return _mm_movelh_ps(xy, _mm_load_ss(&v.z));
}

// Lanes 0 to 2, without writing past the vector.
inline void StoreVector3(__m128 value, Vector3f& v)
{
    _mm_storel_pi(reinterpret_cast<__m64*>(&v.x), value);
    _mm_store_ss(&v.z, _mm_shuffle_ps(value, value, _MM_SHUFFLE(2, 2, 2, 2)));
}

inline __m128 AbsPs(__m128 value)
{
    return _mm_and_ps(value, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
}

inline __m128 NegatePs(__m128 value)
{
    return _mm_xor_ps(value, _mm_set1_ps(-0.0f));
}
}
#endif
