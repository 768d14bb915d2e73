#pragma once
// The four-lane approximations the particle vertex writers compute with, four particles at a time in
// 128-bit vectors. Their results reach the vertices bit for bit, so every writer uses these and no
// other square roots, reciprocals, sines or cosines. Pure functions, any thread.

#include <emmintrin.h>

#include <cstdint>

namespace ParticleFourLane
{
inline __m128 Splat(float value)
{
    return _mm_set1_ps(value);
}

inline __m128 FloatFromBits(uint32_t bits)
{
    return _mm_castsi128_ps(_mm_set1_epi32(int32_t(bits)));
}

// Lane-wise a where mask is set, else b.
inline __m128 Select(__m128 mask, __m128 a, __m128 b)
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

inline __m128 Abs(__m128 v)
{
    return _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
}

// Rounds to the nearest whole number, ties to even, through a 32-bit signed integer; lanes past the
// integer range take the conversion's defined out-of-range value.
inline __m128 RoundThroughInt(__m128 v)
{
    return _mm_cvtepi32_ps(_mm_cvtps_epi32(v));
}

// The largest whole number not above v (v where rounding went down or hit it).
inline __m128 Floor(__m128 v)
{
    const __m128 r = RoundThroughInt(v);
    return _mm_sub_ps(r, _mm_and_ps(_mm_cmplt_ps(v, r), Splat(1.0f)));
}

// The hardware estimate refined twice; the first refinement's 2.0000005 keeps the result of an exact
// estimate from overshooting. A lane whose refinement is not a number keeps the estimate.
inline __m128 FastReciprocal(__m128 x)
{
    const __m128 r0 = _mm_rcp_ps(x);
    const __m128 r1 = _mm_mul_ps(_mm_sub_ps(FloatFromBits(0x40000002u), _mm_mul_ps(x, r0)), r0);
    const __m128 r2 = _mm_mul_ps(_mm_sub_ps(Splat(2.0f), _mm_mul_ps(x, r1)), r1);
    return Select(_mm_cmpord_ps(r2, r2), r2, r0);
}

// The reciprocal length of (x, y, z), refined once; a zero vector keeps 0 rather than inf times 0.
inline __m128 FastReciprocalLength(__m128 x, __m128 y, __m128 z)
{
    const __m128 q = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z));
    __m128 r = _mm_min_ps(_mm_mul_ps(_mm_rsqrt_ps(q), FloatFromBits(0x3F7FFFFDu)), FloatFromBits(0x7F7FFFFFu));
    r = _mm_mul_ps(_mm_mul_ps(Splat(0.5f), r),
                   _mm_sub_ps(FloatFromBits(0x40400001u), _mm_mul_ps(_mm_mul_ps(q, r), r)));
    return _mm_and_ps(_mm_cmpgt_ps(q, _mm_setzero_ps()), r);
}

inline void FastNormalize(__m128& x, __m128& y, __m128& z)
{
    const __m128 r = FastReciprocalLength(x, y, z);
    x = _mm_mul_ps(x, r);
    y = _mm_mul_ps(y, r);
    z = _mm_mul_ps(z, r);
}

// sin(2 pi y) for y in -0.25 .. 0.25.
inline __m128 QuarterTurnSine(__m128 y)
{
    const __m128 y2 = _mm_mul_ps(y, y);
    const __m128 y4 = _mm_mul_ps(y2, y2);
    const __m128 y8 = _mm_mul_ps(y4, y4);
    const __m128 high = _mm_mul_ps(_mm_sub_ps(Splat(81.60182f), _mm_mul_ps(Splat(76.56862f), y2)), y4);
    const __m128 low = _mm_sub_ps(Splat(6.283185f), _mm_mul_ps(Splat(41.34166f), y2));
    return _mm_mul_ps(y, _mm_add_ps(_mm_mul_ps(Splat(39.657032f), y8), _mm_add_ps(high, low)));
}

// Both from turns t = a / 2 pi: the cosine is the sine a quarter turn on.
inline void FastSinCos(__m128 angle, __m128& sine, __m128& cosine)
{
    const __m128 t = _mm_mul_ps(angle, FloatFromBits(0x3E22F983u));
    const __m128 quarter = Splat(0.25f);
    const __m128 ts = _mm_sub_ps(t, quarter);
    cosine = QuarterTurnSine(_mm_sub_ps(quarter, Abs(_mm_sub_ps(t, RoundThroughInt(t)))));
    sine = QuarterTurnSine(_mm_sub_ps(quarter, Abs(_mm_sub_ps(ts, RoundThroughInt(ts)))));
}

// Lane-wise 32-bit products, low halves (SSE2 has no such instruction).
inline __m128i MultiplyLow(__m128i a, __m128i b)
{
    const __m128i even = _mm_mul_epu32(a, b);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)), _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// The first output of the xorshift128 generator seeded from each lane, its low 23 bits as 0 .. 1
// (exactly 1.0 when they are all ones).
inline __m128 Float01FromSeeds(__m128i seeds)
{
    const __m128i t = _mm_xor_si128(seeds, _mm_slli_epi32(seeds, 11));
    const __m128i w = _mm_add_epi32(MultiplyLow(seeds, _mm_set1_epi32(1790253981)), _mm_set1_epi32(1900727103));
    const __m128i r =
        _mm_xor_si128(_mm_xor_si128(w, _mm_srli_epi32(w, 19)), _mm_xor_si128(t, _mm_srli_epi32(t, 8)));
    const __m128 bits = _mm_cvtepi32_ps(_mm_and_si128(r, _mm_set1_epi32(0x7FFFFF)));
    return _mm_mul_ps(bits, FloatFromBits(0x34000001u));
}
} // namespace ParticleFourLane
