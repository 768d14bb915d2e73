#pragma once
// The four-lane arithmetic of the animation runtime: vectors, quaternions, transforms and affine
// matrices on 16-byte aligned float4 slots, each operation a short branch-free run of SSE
// instructions. Every rounding step is fixed here, so results are the same bytes on every x86-64
// machine: the reciprocal and reciprocal square root "estimates" are the correctly rounded 1/x and
// 1/sqrt(x) (the processors' own estimate instructions answer differently from maker to maker),
// followed by the refinement steps below, and nothing is fused or reordered (-ffp-contract=off).
//
// Conventions: quaternions are (x, y, z, w) with w the scalar; a ⊗ b applies b first, then a.
// Four-lane dot products sum as (x·x' + y·y') + (z·z' + w·w'), three-lane ones as
// (x·x' + y·y') + z·z'. "Negative" for a dot product means its sign bit is set (so -0 counts).
// Pure functions of their arguments; any thread.

#include "Runtime/Animation/Runtime/Math/Float4.h"

#include <emmintrin.h>

namespace simd
{
typedef __m128 v4;

inline v4 Load(const float4& value)
{
    return _mm_load_ps(&value.x);
}
inline float4 Store(v4 value)
{
    float4 result;
    _mm_store_ps(&result.x, value);
    return result;
}
inline v4 Set(float x, float y, float z, float w)
{
    return _mm_setr_ps(x, y, z, w);
}
inline v4 Splat(float value)
{
    return _mm_set1_ps(value);
}
template<int kLane>
inline v4 SplatLane(v4 value)
{
    return _mm_shuffle_ps(value, value, _MM_SHUFFLE(kLane, kLane, kLane, kLane));
}
// Lanes (a, b, c, d) of the value, by index.
template<int a, int b, int c, int d>
inline v4 Swizzle(v4 value)
{
    return _mm_shuffle_ps(value, value, _MM_SHUFFLE(d, c, b, a));
}
inline float GetX(v4 value)
{
    return _mm_cvtss_f32(value);
}
inline v4 SignMask()
{
    return _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(0x80000000u)));
}
// Lanes x, y, z of a, lane w of b.
inline v4 SelectXYZ(v4 a, v4 b)
{
    const v4 mask = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// (x·x' + y·y') + (z·z' + w·w') in every lane.
inline v4 Dot4(v4 a, v4 b)
{
    const v4 products = _mm_mul_ps(a, b);
    const v4 pairs = _mm_add_ps(products, Swizzle<1, 0, 3, 2>(products));
    return _mm_add_ps(pairs, Swizzle<2, 3, 0, 1>(pairs));
}
// (x·x' + y·y') + z·z' in every lane.
inline v4 Dot3(v4 a, v4 b)
{
    const v4 products = _mm_mul_ps(a, b);
    const v4 sum = _mm_add_ss(_mm_add_ss(products, Swizzle<1, 1, 1, 1>(products)), Swizzle<2, 2, 2, 2>(products));
    return SplatLane<0>(sum);
}
// (ay·bz − az·by, az·bx − ax·bz, ax·by − ay·bx); the fourth lane is aw·bw − aw·bw.
inline v4 Cross3(v4 a, v4 b)
{
    return _mm_sub_ps(_mm_mul_ps(Swizzle<1, 2, 0, 3>(a), Swizzle<2, 0, 1, 3>(b)),
                      _mm_mul_ps(Swizzle<2, 0, 1, 3>(a), Swizzle<1, 2, 0, 3>(b)));
}
// Every lane negated when the lanes of `sign` have their sign bit set.
inline v4 NegateWhereNegative(v4 value, v4 sign)
{
    return _mm_xor_ps(value, _mm_and_ps(sign, SignMask()));
}

// The correctly rounded reciprocal square root, the runtime's estimate.
inline v4 ReciprocalSqrtEstimate(v4 value)
{
    return _mm_div_ps(Splat(1.0f), _mm_sqrt_ps(value));
}

// The fast normalisation of every normalisation of the runtime, for the squared length n in every
// lane: r = min(e(n) × 0.9999998, 3.4028235e38), result = ((q·r)·0.5)·(3.0000002 − (n·r)·r). Zero
// stays zero: r is then the largest float and n·r is 0, where the grouping r·r first would overflow.
inline v4 NormalizeBySquaredLength(v4 value, v4 squaredLength)
{
    const v4 r = _mm_min_ps(_mm_mul_ps(ReciprocalSqrtEstimate(squaredLength), Splat(0x1.fffffap-1f)),
                            Splat(3.4028235e38f));
    const v4 correction = _mm_sub_ps(Splat(0x1.800002p+1f), _mm_mul_ps(_mm_mul_ps(squaredLength, r), r));
    return _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(value, r), Splat(0.5f)), correction);
}
// All four lanes (quaternions).
inline v4 Normalize4(v4 value)
{
    return NormalizeBySquaredLength(value, Dot4(value, value));
}
// By the length of x, y, z (vectors); the fourth lane is scaled alike.
inline v4 Normalize3(v4 value)
{
    return NormalizeBySquaredLength(value, Dot3(value, value));
}

// The guarded reciprocal of scales, per lane: a value below 1e-9 in magnitude counts as 1;
// e = 1/x, e1 = (2.0000005 − x·e)·e, e2 = (2 − x·e1)·e1, and e where e2 is not a number.
inline v4 GuardedReciprocal(v4 value)
{
    const v4 magnitude = _mm_andnot_ps(SignMask(), value);
    const v4 tiny = _mm_cmplt_ps(magnitude, Splat(1e-9f));
    const v4 x = _mm_or_ps(_mm_and_ps(tiny, Splat(1.0f)), _mm_andnot_ps(tiny, value));
    const v4 e = _mm_div_ps(Splat(1.0f), x);
    const v4 e1 = _mm_mul_ps(_mm_sub_ps(Splat(2.0000005f), _mm_mul_ps(x, e)), e);
    const v4 e2 = _mm_mul_ps(_mm_sub_ps(Splat(2.0f), _mm_mul_ps(x, e1)), e1);
    const v4 invalid = _mm_cmpunord_ps(e2, e2);
    return _mm_or_ps(_mm_and_ps(invalid, e), _mm_andnot_ps(invalid, e2));
}

inline v4 QuatConj(v4 q)
{
    return _mm_xor_ps(q, _mm_castsi128_ps(_mm_setr_epi32(static_cast<int>(0x80000000u), static_cast<int>(0x80000000u),
                                                         static_cast<int>(0x80000000u), 0)));
}
// a ⊗ b: xyz = (a.w·b.xyz + b.w·a.xyz) + a.xyz × b.xyz, w = a.w·b.w − a.xyz·b.xyz.
inline v4 QuatMul(v4 a, v4 b)
{
    const v4 aw = SplatLane<3>(a);
    const v4 bw = SplatLane<3>(b);
    const v4 xyz = _mm_add_ps(_mm_add_ps(_mm_mul_ps(aw, b), _mm_mul_ps(bw, a)), Cross3(a, b));
    const v4 w = _mm_sub_ps(_mm_mul_ps(aw, bw), Dot3(a, b));
    return SelectXYZ(xyz, w);
}

// The columns of q's rotation matrix (fourth lanes 0), evaluated as written for any q:
// c0 = (1 − 2(y² + z²), 2(xy + wz), 2(xz − wy)), c1 = (2(xy − wz), 1 − 2(x² + z²), 2(yz + wx)),
// c2 = (2(xz + wy), 2(yz − wx), 1 − 2(x² + y²)).
inline void QuatToColumns(v4 q, v4& c0, v4& c1, v4& c2)
{
    const v4 s0 = _mm_add_ps(_mm_mul_ps(Swizzle<1, 0, 0, 3>(q), Swizzle<1, 1, 2, 3>(q)),
                             _mm_mul_ps(_mm_mul_ps(Swizzle<2, 3, 3, 3>(q), Swizzle<2, 2, 1, 3>(q)), Set(1.0f, 1.0f, -1.0f, 0.0f)));
    const v4 s1 = _mm_add_ps(_mm_mul_ps(Swizzle<0, 0, 1, 3>(q), Swizzle<1, 0, 2, 3>(q)),
                             _mm_mul_ps(_mm_mul_ps(Swizzle<3, 2, 3, 3>(q), Swizzle<2, 2, 0, 3>(q)), Set(-1.0f, 1.0f, 1.0f, 0.0f)));
    const v4 s2 = _mm_add_ps(_mm_mul_ps(Swizzle<0, 1, 0, 3>(q), Swizzle<2, 2, 0, 3>(q)),
                             _mm_mul_ps(_mm_mul_ps(Swizzle<3, 3, 1, 3>(q), Swizzle<1, 0, 1, 3>(q)), Set(1.0f, -1.0f, 1.0f, 0.0f)));
    const v4 keep = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    c0 = _mm_and_ps(keep, _mm_add_ps(Set(1.0f, 0.0f, 0.0f, 0.0f), _mm_mul_ps(s0, Set(-2.0f, 2.0f, 2.0f, 0.0f))));
    c1 = _mm_and_ps(keep, _mm_add_ps(Set(0.0f, 1.0f, 0.0f, 0.0f), _mm_mul_ps(s1, Set(2.0f, -2.0f, 2.0f, 0.0f))));
    c2 = _mm_and_ps(keep, _mm_add_ps(Set(0.0f, 0.0f, 1.0f, 0.0f), _mm_mul_ps(s2, Set(2.0f, 2.0f, -2.0f, 0.0f))));
}
// q(v) = (c0·v.x + c1·v.y) + c2·v.z with q's columns; the fourth lane is 0.
inline v4 QuatRotate(v4 q, v4 v)
{
    v4 c0, c1, c2;
    QuatToColumns(q, c0, c1, c2);
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, SplatLane<0>(v)), _mm_mul_ps(c1, SplatLane<1>(v))),
                      _mm_mul_ps(c2, SplatLane<2>(v)));
}
// X(q), the bone direction: q applied to (1, 0, 0).
inline v4 QuatXAxis(v4 q)
{
    v4 c0, c1, c2;
    QuatToColumns(q, c0, c1, c2);
    return c0;
}

// A ∘ B (B expressed in A's space): t = A.t + A.q(A.s × B.t), q = A.q ⊗ B.q, s = A.s × B.s.
inline void XformMul(v4 at, v4 aq, v4 as, v4 bt, v4 bq, v4 bs, v4& t, v4& q, v4& s)
{
    t = _mm_add_ps(at, QuatRotate(aq, _mm_mul_ps(as, bt)));
    q = QuatMul(aq, bq);
    s = _mm_mul_ps(as, bs);
}
// A⁻¹ ∘ G with r the guarded reciprocal of A.s: t = conj(A.q)(G.t − A.t) × r,
// q = conj(A.q) ⊗ G.q, s = G.s × r.
inline void XformInvMul(v4 at, v4 aq, v4 as, v4 gt, v4 gq, v4 gs, v4& t, v4& q, v4& s)
{
    const v4 r = GuardedReciprocal(as);
    const v4 inverse = QuatConj(aq);
    t = _mm_mul_ps(QuatRotate(inverse, _mm_sub_ps(gt, at)), r);
    q = QuatMul(inverse, gq);
    s = _mm_mul_ps(gs, r);
}
}

inline float4 operator+(const float4& a, const float4& b)
{
    return simd::Store(_mm_add_ps(simd::Load(a), simd::Load(b)));
}
inline float4 operator-(const float4& a, const float4& b)
{
    return simd::Store(_mm_sub_ps(simd::Load(a), simd::Load(b)));
}
// Per lane.
inline float4 operator*(const float4& a, const float4& b)
{
    return simd::Store(_mm_mul_ps(simd::Load(a), simd::Load(b)));
}
inline float4 operator*(const float4& a, float b)
{
    return simd::Store(_mm_mul_ps(simd::Load(a), simd::Splat(b)));
}
inline float4 operator-(const float4& a)
{
    return simd::Store(_mm_xor_ps(simd::Load(a), simd::SignMask()));
}

inline float Dot4(const float4& a, const float4& b)
{
    return simd::GetX(simd::Dot4(simd::Load(a), simd::Load(b)));
}
inline float Dot3(const float4& a, const float4& b)
{
    return simd::GetX(simd::Dot3(simd::Load(a), simd::Load(b)));
}
inline float4 Cross3(const float4& a, const float4& b)
{
    return simd::Store(simd::Cross3(simd::Load(a), simd::Load(b)));
}
inline float4 Normalize4(const float4& q)
{
    return simd::Store(simd::Normalize4(simd::Load(q)));
}
inline float4 Normalize3(const float4& v)
{
    return simd::Store(simd::Normalize3(simd::Load(v)));
}
inline float4 GuardedReciprocal(const float4& v)
{
    return simd::Store(simd::GuardedReciprocal(simd::Load(v)));
}
inline float4 QuatConj(const float4& q)
{
    return simd::Store(simd::QuatConj(simd::Load(q)));
}
inline float4 QuatMul(const float4& a, const float4& b)
{
    return simd::Store(simd::QuatMul(simd::Load(a), simd::Load(b)));
}
inline float4 QuatRotate(const float4& q, const float4& v)
{
    return simd::Store(simd::QuatRotate(simd::Load(q), simd::Load(v)));
}
inline float4 QuatXAxis(const float4& q)
{
    return simd::Store(simd::QuatXAxis(simd::Load(q)));
}

inline xform XformMul(const xform& a, const xform& b)
{
    simd::v4 t, q, s;
    simd::XformMul(simd::Load(a.t), simd::Load(a.q), simd::Load(a.s), simd::Load(b.t), simd::Load(b.q), simd::Load(b.s),
                   t, q, s);
    return xform{simd::Store(t), simd::Store(q), simd::Store(s)};
}
inline xform XformInvMul(const xform& a, const xform& g)
{
    simd::v4 t, q, s;
    simd::XformInvMul(simd::Load(a.t), simd::Load(a.q), simd::Load(a.s), simd::Load(g.t), simd::Load(g.q),
                      simd::Load(g.s), t, q, s);
    return xform{simd::Store(t), simd::Store(q), simd::Store(s)};
}

// c0, c1, c2: the rotation's columns scaled by s.x, s.y and s.z (fourth lanes 0); c3 = t.
inline AffineMatrix XformToAffineMatrix(const xform& x)
{
    simd::v4 c0, c1, c2;
    simd::QuatToColumns(simd::Load(x.q), c0, c1, c2);
    const simd::v4 s = simd::Load(x.s);
    return AffineMatrix{simd::Store(_mm_mul_ps(c0, simd::SplatLane<0>(s))), simd::Store(_mm_mul_ps(c1, simd::SplatLane<1>(s))),
                        simd::Store(_mm_mul_ps(c2, simd::SplatLane<2>(s))), x.t};
}

// parent × child: each child column m maps to (p.c0·m.x + p.c1·m.y) + p.c2·m.z, and the child's
// c3 to the same plus p.c3.
inline AffineMatrix AffineMul(const AffineMatrix& parent, const AffineMatrix& child)
{
    const simd::v4 p0 = simd::Load(parent.c0), p1 = simd::Load(parent.c1), p2 = simd::Load(parent.c2);
    auto column = [&](const float4& m) {
        const simd::v4 v = simd::Load(m);
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(p0, simd::SplatLane<0>(v)), _mm_mul_ps(p1, simd::SplatLane<1>(v))),
                          _mm_mul_ps(p2, simd::SplatLane<2>(v)));
    };
    return AffineMatrix{simd::Store(column(child.c0)), simd::Store(column(child.c1)), simd::Store(column(child.c2)),
                        simd::Store(_mm_add_ps(column(child.c3), simd::Load(parent.c3)))};
}
