#include "Runtime/Animation/Runtime/Math/Rotation.h"

#include "Runtime/Animation/Runtime/Math/Approximations.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"

#include <cmath>
#include <xmmintrin.h>

namespace RotationDetail
{
// sign(n) · r for r ≥ 0: the sign bit of n moved onto r.
inline __m128 WithSignOf(__m128 n, __m128 r)
{
    const __m128 signBit = _mm_set1_ps(-0.0f);
    return _mm_or_ps(_mm_andnot_ps(signBit, r), _mm_and_ps(signBit, n));
}

inline __m128 Abs(__m128 v)
{
    return _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
}

inline __m128 Select(__m128 mask, __m128 ifTrue, __m128 ifFalse)
{
    return _mm_or_ps(_mm_and_ps(mask, ifTrue), _mm_andnot_ps(mask, ifFalse));
}

// atan(t) for t ≥ 0 by a degree-13 odd polynomial on [0, 1], folding t > 1 through π/2 − atan(1/t).
__m128 AtanPositive(__m128 t)
{
    const __m128 above = _mm_cmpgt_ps(t, _mm_set1_ps(1.0f));
    const __m128 estimate = _mm_rcp_ps(t);
    __m128 c = _mm_mul_ps(estimate, _mm_sub_ps(_mm_set1_ps(2.0000005f), _mm_mul_ps(t, estimate)));
    c = _mm_mul_ps(c, _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(t, c)));
    // An infinite t turns the refinement into 0 · ∞; the raw estimate (0) is the right reciprocal.
    const __m128 refinedIsNumber = _mm_cmpord_ps(c, c);
    const __m128 reciprocal = Select(refinedIsNumber, c, estimate);
    const __m128 u = Select(above, reciprocal, t);
    const __m128 v = _mm_mul_ps(u, u);
    __m128 p = _mm_set1_ps(0.007862508f);
    p = _mm_add_ps(_mm_mul_ps(p, v), _mm_set1_ps(-0.037013143f));
    p = _mm_add_ps(_mm_mul_ps(p, v), _mm_set1_ps(0.08387136f));
    p = _mm_add_ps(_mm_mul_ps(p, v), _mm_set1_ps(-0.13487266f));
    p = _mm_add_ps(_mm_mul_ps(p, v), _mm_set1_ps(0.19881524f));
    p = _mm_add_ps(_mm_mul_ps(p, v), _mm_set1_ps(-0.3332646f));
    p = _mm_add_ps(_mm_mul_ps(p, v), _mm_set1_ps(0.99999946f));
    p = _mm_mul_ps(u, p);
    return Select(above, _mm_sub_ps(_mm_set1_ps(1.5707964f), p), p);
}

__m128 Atan2(__m128 n, __m128 d)
{
    const __m128 r = AtanPositive(Abs(_mm_div_ps(n, d)));
    const __m128 negative = _mm_cmplt_ps(d, _mm_setzero_ps());
    const __m128 folded = Select(negative, _mm_sub_ps(_mm_set1_ps(3.1415927f), r), r);
    return WithSignOf(n, folded);
}

// asin(s) = atan(s / √(1 − s²)) with the reciprocal root from the hardware estimate and one Newton
// step; at |s| = 1 the root is capped so that the quotient becomes infinite and the angle ±π/2.
__m128 Asin(__m128 s)
{
    const __m128 oneMinus = _mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(s, s));
    __m128 q = _mm_mul_ps(_mm_rsqrt_ps(oneMinus), _mm_set1_ps(0.9999998f));
    q = _mm_min_ps(q, _mm_set1_ps(3.4028235e38f));
    // (1 − s²)·q first, then ·q: at |s| = 1 this is 0 rather than 0 · ∞.
    const __m128 scaled = _mm_mul_ps(_mm_mul_ps(oneMinus, q), q);
    q = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), q), _mm_sub_ps(_mm_set1_ps(3.0000002f), scaled));
    return WithSignOf(s, AtanPositive(Abs(_mm_mul_ps(s, q))));
}

inline float Lane(__m128 v, int lane)
{
    alignas(16) float values[4];
    _mm_store_ps(values, v);
    return values[lane];
}
} // namespace RotationDetail

float4 ShortestArcRotation(const float4& u, const float4& v)
{
    const simd::v4 a = simd::Load(u);
    const simd::v4 b = simd::Load(v);
    const float scalar = simd::GetX(simd::Dot3(a, b)) + std::sqrt(simd::GetX(simd::Dot3(a, a)) * simd::GetX(simd::Dot3(b, b)));
    const simd::v4 arc = simd::SelectXYZ(simd::Cross3(a, b), simd::Splat(scalar));
    // A zero direction (or two exactly opposite ones) gives no turn to take: no turn, rather than a
    // zero quaternion that would collapse every rotation it is applied to.
    if (simd::GetX(simd::Dot4(arc, arc)) == 0.0f)
        return float4{0.0f, 0.0f, 0.0f, 1.0f};
    return simd::Store(simd::Normalize4(arc));
}

float4 NlerpQuaternion(const float4& a, const float4& b, float weight)
{
    const simd::v4 from = simd::Load(a);
    const simd::v4 to = simd::NegateWhereNegative(simd::Load(b), simd::Dot4(from, simd::Load(b)));
    return simd::Store(simd::Normalize4(_mm_add_ps(from, _mm_mul_ps(simd::Splat(weight), _mm_sub_ps(to, from)))));
}

float4 QuaternionToEulerZYX(const float4& q)
{
    using namespace RotationDetail;
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float s = 2.0f * (x * z - w * y);
    const float sineY = 2.0f * (w * y - x * z);
    const bool degenerate = !(s * s < 0.99999595f);

    // Lanes: x angle, (unused), z angle, z angle again.
    __m128 numerator, denominator;
    if (!degenerate)
    {
        const float nx = 2.0f * (w * x + y * z);
        const float dx = w * w - x * x - y * y + z * z;
        const float nz = 2.0f * (w * z + x * y);
        const float dz = w * w + x * x - y * y - z * z;
        numerator = _mm_setr_ps(nx, 0.0f, nz, nz);
        denominator = _mm_setr_ps(dx, 1.0f, dz, dz);
    }
    else
    {
        const float e = 2.0f * x * z, g = 2.0f * w * y, G = 2.0f * x * y, H = 2.0f * w * z;
        const float nx = 2.0f * (e * H + G * g);
        const float dx = -e * e + g * g - G * G + H * H;
        numerator = _mm_setr_ps(nx, 0.0f, 0.0f, 0.0f);
        denominator = _mm_setr_ps(dx, 1.0f, 1.0f, 1.0f);
    }
    const __m128 angles = Atan2(numerator, denominator);
    const __m128 clamped = _mm_max_ps(_mm_set1_ps(-1.0f), _mm_min_ps(_mm_set1_ps(1.0f), _mm_set1_ps(sineY)));
    const float middle = Lane(Asin(clamped), 0);
    const float zAngle = degenerate ? 0.0f : Lane(angles, 2);
    return float4{Lane(angles, 0), middle, zAngle, zAngle};
}

float4 QuaternionFromMatrixColumns(const float4& x, const float4& y, const float4& z)
{
    const float m00 = x.x, m10 = x.y, m20 = x.z;
    const float m01 = y.x, m11 = y.y, m21 = y.z;
    const float m02 = z.x, m12 = z.y, m22 = z.z;
    float4 q;
    if (m00 >= 0.0f)
    {
        if (m11 + m22 >= 0.0f)
        {
            const float t = 1.0f + m00 + m11 + m22;
            q = float4{m21 - m12, m02 - m20, m10 - m01, t};
        }
        else
        {
            const float t = 1.0f + m00 - m11 - m22;
            q = float4{t, m01 + m10, m20 + m02, m21 - m12};
        }
    }
    else if (m11 - m22 >= 0.0f)
    {
        const float t = 1.0f - m00 + m11 - m22;
        q = float4{m01 + m10, t, m12 + m21, m02 - m20};
    }
    else
    {
        const float t = 1.0f - m00 - m11 + m22;
        q = float4{m20 + m02, m12 + m21, t, m10 - m01};
    }
    return Normalize4(q);
}
