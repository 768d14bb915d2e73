#include "Runtime/Animation/Runtime/Clips/RootMotionResult.h"

#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Animation/Runtime/Math/Approximations.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"

#include <cmath>

namespace
{
struct RootMotionGroups
{
    bool root;
    bool humanRoot;
    bool leftFoot;
    bool rightFoot;
    bool human;
};

RootMotionGroups SelectGroups(bool root, bool human, const HumanPoseMask& mask)
{
    const bool rootBit = HumanPoseMaskBit(mask, kHumanPoseMaskRootBit);
    return RootMotionGroups{root || (human && rootBit), human && rootBit,
                            human && HumanPoseMaskBit(mask, kHumanPoseMaskFirstGoalBit + kLeftFootGoal),
                            human && HumanPoseMaskBit(mask, kHumanPoseMaskFirstGoalBit + kRightFootGoal), human};
}

xform ClearedXform()
{
    return xform{float3(0.0f, 0.0f, 0.0f, 0.0f), float4{0.0f, 0.0f, 0.0f, 0.0f}, float3(1.0f, 1.0f, 1.0f, 1.0f)};
}

// Vectors and floats 0, every transform x; the delta time kept.
void FillRootMotionResult(RootMotionResult& r, const xform& x)
{
    r.m_Velocity = float4{0.0f, 0.0f, 0.0f, 0.0f};
    r.m_AngularVelocity = float4{0.0f, 0.0f, 0.0f, 0.0f};
    xform* transforms[] = {&r.m_DeltaX,   &r.m_MotionX,   &r.m_MotionStartX, &r.m_MotionStopX,
                           &r.m_LeftFootX, &r.m_RightFootX, &r.m_HumanRootX};
    for (xform* transform : transforms)
        *transform = x;
    float* scalars[] = {&r.m_LeftFootSpeedT,  &r.m_LeftFootSpeedQ, &r.m_RightFootSpeedT,
                        &r.m_RightFootSpeedQ, &r.m_VerticalWeight,  &r.m_FeetPivotActive};
    for (float* scalar : scalars)
        *scalar = 0.0f;
}

// x, y, z += w × src; the fourth lane kept.
void AccumulateVector(float4& acc, const float4& src, float w)
{
    const simd::v4 a = simd::Load(acc);
    acc = simd::Store(simd::SelectXYZ(_mm_add_ps(a, _mm_mul_ps(simd::Splat(w), simd::Load(src))), a));
}

// Translation as a vector, rotation on acc's hemisphere, scale kept.
void AccumulateXform(xform& acc, const xform& src, float w)
{
    AccumulateVector(acc.t, src.t, w);
    const simd::v4 q = simd::Load(acc.q);
    const simd::v4 signedSrc = simd::NegateWhereNegative(simd::Load(src.q), simd::Dot4(q, simd::Load(src.q)));
    acc.q = simd::Store(_mm_add_ps(q, _mm_mul_ps(simd::Splat(w), signedSrc)));
}

void CompleteRotation(float4& q, float identityWeight)
{
    q.w = q.w + identityWeight;
    q = Normalize4(q);
}

float4 LerpVector(const float4& dst, const float4& src, float w)
{
    const simd::v4 d = simd::Load(dst);
    return simd::Store(_mm_add_ps(d, _mm_mul_ps(_mm_sub_ps(simd::Load(src), d), simd::Splat(w))));
}

float LerpScalar(float dst, float src, float w)
{
    return dst + (src - dst) * w;
}

void LerpXform(xform& dst, const xform& src, float w)
{
    dst.t = LerpVector(dst.t, src.t, w);
    dst.s = LerpVector(dst.s, src.s, w);
    const simd::v4 d = simd::Load(dst.q);
    const simd::v4 s = simd::NegateWhereNegative(simd::Load(src.q), simd::Dot4(simd::Load(src.q), d));
    dst.q = simd::Store(simd::Normalize4(_mm_add_ps(d, _mm_mul_ps(simd::Splat(w), _mm_sub_ps(s, d)))));
}

float Larger(float a, float b)
{
    return a > b ? a : b;
}

// Every field of the selected groups, in record order: vector(dst, src) for the velocities,
// transform(dst, src) for the transforms, scalar(dst, src) for the vertical weight and the feet
// pivot, speed(dst, src) for the foot speeds.
template<class Vector, class Transform, class Scalar, class Speed>
void VisitGroups(RootMotionResult& dst, const RootMotionResult& src, const RootMotionGroups& groups, Vector vector,
                 Transform transform, Scalar scalar, Speed speed)
{
    if (groups.root)
    {
        vector(dst.m_Velocity, src.m_Velocity);
        vector(dst.m_AngularVelocity, src.m_AngularVelocity);
        transform(dst.m_DeltaX, src.m_DeltaX);
        transform(dst.m_MotionX, src.m_MotionX);
        transform(dst.m_MotionStartX, src.m_MotionStartX);
        transform(dst.m_MotionStopX, src.m_MotionStopX);
        scalar(dst.m_VerticalWeight, src.m_VerticalWeight);
    }
    if (groups.humanRoot)
        transform(dst.m_HumanRootX, src.m_HumanRootX);
    if (groups.leftFoot)
    {
        transform(dst.m_LeftFootX, src.m_LeftFootX);
        speed(dst.m_LeftFootSpeedT, src.m_LeftFootSpeedT);
        speed(dst.m_LeftFootSpeedQ, src.m_LeftFootSpeedQ);
    }
    if (groups.rightFoot)
    {
        transform(dst.m_RightFootX, src.m_RightFootX);
        speed(dst.m_RightFootSpeedT, src.m_RightFootSpeedT);
        speed(dst.m_RightFootSpeedQ, src.m_RightFootSpeedQ);
    }
    if (groups.human)
        scalar(dst.m_FeetPivotActive, src.m_FeetPivotActive);
}

void CopyGroups(RootMotionResult& dst, const RootMotionResult& src, const RootMotionGroups& groups)
{
    auto assign = [](auto& d, const auto& s) { d = s; };
    VisitGroups(dst, src, groups, assign, assign, assign, assign);
}

// Foot speeds mix as the larger of the two, whatever the weights.
void KeepLargerSpeed(float& dst, float src)
{
    dst = Larger(src, dst);
}
}

void ResetRootMotionResult(RootMotionResult& r)
{
    r.m_DeltaTime = 0.0f;
    FillRootMotionResult(r, IdentityXform());
}

void InitRootMotionResult(RootMotionResult& r)
{
    ResetRootMotionResult(r);
}

void ClearRootMotionResult(RootMotionResult& r)
{
    FillRootMotionResult(r, ClearedXform());
}

void CopyRootMotionResult(RootMotionResult& dst, const RootMotionResult& src, bool root, bool human,
                          const HumanPoseMask& mask)
{
    CopyGroups(dst, src, SelectGroups(root, human, mask));
}

void AccumulateRootMotionResult(RootMotionResult& acc, const RootMotionResult& src, float w, bool root, bool human,
                                const HumanPoseMask& mask)
{
    VisitGroups(
        acc, src, SelectGroups(root, human, mask), [w](float4& a, const float4& s) { AccumulateVector(a, s, w); },
        [w](xform& a, const xform& s) { AccumulateXform(a, s, w); }, [w](float& a, float s) { a = a + w * s; },
        KeepLargerSpeed);
}

void NormalizeRootMotionResult(RootMotionResult& acc, bool root, bool human, const HumanPoseMask& mask, float weightSum)
{
    float identityWeight = 1.0f - weightSum;
    if (!(identityWeight > 0.0f))
        identityWeight = 0.0f;
    if (identityWeight > 1.0f)
        identityWeight = 1.0f;
    // Translations, scales, velocities and foot speeds stay as accumulated.
    VisitGroups(
        acc, acc, SelectGroups(root, human, mask), [](float4&, const float4&) {},
        [identityWeight](xform& a, const xform&) { CompleteRotation(a.q, identityWeight); },
        [weightSum](float& a, float) {
            if (weightSum > 0.0f)
                a = a / weightSum;
        },
        [](float&, float) {});
}

void LerpRootMotionResult(RootMotionResult& dst, const RootMotionResult& src, float w, bool root, bool human,
                          const HumanPoseMask& mask)
{
    const RootMotionGroups groups = SelectGroups(root, human, mask);
    if (!(w < 1.0f))
    {
        CopyGroups(dst, src, groups);
        return;
    }
    VisitGroups(
        dst, src, groups, [w](float4& d, const float4& s) { d = LerpVector(d, s, w); },
        [w](xform& d, const xform& s) { LerpXform(d, s, w); }, [w](float& d, float s) { d = LerpScalar(d, s, w); },
        KeepLargerSpeed);
}

float4 GetRootMotionDeltaT(const RootMotionResult& r)
{
    return r.m_Velocity * r.m_DeltaTime;
}

float4 GetRootMotionDeltaQ(const RootMotionResult& r)
{
    const float4 a = r.m_AngularVelocity * r.m_DeltaTime;
    const float angle = std::sqrt(Dot3(a, a));
    if (angle == 0.0f)
        return float4{0.0f, 0.0f, 0.0f, 1.0f};
    const float halfTurns = (angle * 0.5f) * 0.15915494f;
    const float sine = SinTurns(halfTurns);
    return float4{a.x / angle * sine, a.y / angle * sine, a.z / angle * sine, CosTurns(halfTurns)};
}

xform GetRootMotionDeltaX(const RootMotionResult& r)
{
    return xform{float3(GetRootMotionDeltaT(r)), GetRootMotionDeltaQ(r), float3(1.0f, 1.0f, 1.0f, 1.0f)};
}

void SetRootMotionVelocity(RootMotionResult& r, const float4& translation)
{
    if (r.m_DeltaTime == 0.0f)
    {
        r.m_Velocity = float4{0.0f, 0.0f, 0.0f, 0.0f};
        return;
    }
    const float dt = r.m_DeltaTime;
    r.m_Velocity = float4{translation.x / dt, translation.y / dt, translation.z / dt, translation.w / dt};
}

void SetRootMotionAngularVelocity(RootMotionResult& r, const float4& rotation)
{
    const float4 q = Normalize4(rotation);
    const float e = std::sqrt(Dot3(q, q));
    if (r.m_DeltaTime == 0.0f || e == 0.0f)
    {
        r.m_AngularVelocity = float4{0.0f, 0.0f, 0.0f, 0.0f};
        return;
    }
    // The fast normalisation may leave |xyz| a rounding step above 1: the square root then sees 0,
    // not a negative number, and the angle is pi.
    float cosine = 1.0f - e * e;
    if (cosine < 0.0f)
        cosine = 0.0f;
    const float angle = 2.0f * ApproxAtan(e / std::sqrt(cosine));
    const float dt = r.m_DeltaTime;
    r.m_AngularVelocity = float4{q.x / e * angle / dt, q.y / e * angle / dt, q.z / e * angle / dt, 0.0f};
}

void SetRootMotionDeltaX(RootMotionResult& r, const xform& x)
{
    SetRootMotionVelocity(r, x.t);
    SetRootMotionAngularVelocity(r, x.q);
}
