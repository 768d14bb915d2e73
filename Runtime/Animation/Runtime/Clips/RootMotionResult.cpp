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

void CopyGroups(RootMotionResult& dst, const RootMotionResult& src, const RootMotionGroups& groups)
{
    if (groups.root)
    {
        dst.m_Velocity = src.m_Velocity;
        dst.m_AngularVelocity = src.m_AngularVelocity;
        dst.m_DeltaX = src.m_DeltaX;
        dst.m_MotionX = src.m_MotionX;
        dst.m_MotionStartX = src.m_MotionStartX;
        dst.m_MotionStopX = src.m_MotionStopX;
        dst.m_VerticalWeight = src.m_VerticalWeight;
    }
    if (groups.humanRoot)
        dst.m_HumanRootX = src.m_HumanRootX;
    if (groups.leftFoot)
    {
        dst.m_LeftFootX = src.m_LeftFootX;
        dst.m_LeftFootSpeedT = src.m_LeftFootSpeedT;
        dst.m_LeftFootSpeedQ = src.m_LeftFootSpeedQ;
    }
    if (groups.rightFoot)
    {
        dst.m_RightFootX = src.m_RightFootX;
        dst.m_RightFootSpeedT = src.m_RightFootSpeedT;
        dst.m_RightFootSpeedQ = src.m_RightFootSpeedQ;
    }
    if (groups.human)
        dst.m_FeetPivotActive = src.m_FeetPivotActive;
}
}

void ResetRootMotionResult(RootMotionResult& r)
{
    r.m_DeltaTime = 0.0f;
    r.m_Velocity = float4{0.0f, 0.0f, 0.0f, 0.0f};
    r.m_AngularVelocity = float4{0.0f, 0.0f, 0.0f, 0.0f};
    r.m_DeltaX = IdentityXform();
    r.m_MotionX = IdentityXform();
    r.m_MotionStartX = IdentityXform();
    r.m_MotionStopX = IdentityXform();
    r.m_LeftFootX = IdentityXform();
    r.m_RightFootX = IdentityXform();
    r.m_LeftFootSpeedT = 0.0f;
    r.m_LeftFootSpeedQ = 0.0f;
    r.m_RightFootSpeedT = 0.0f;
    r.m_RightFootSpeedQ = 0.0f;
    r.m_VerticalWeight = 0.0f;
    r.m_FeetPivotActive = 0.0f;
    r.m_HumanRootX = IdentityXform();
}

void InitRootMotionResult(RootMotionResult& r)
{
    ResetRootMotionResult(r);
}

void ClearRootMotionResult(RootMotionResult& r)
{
    r.m_Velocity = float4{0.0f, 0.0f, 0.0f, 0.0f};
    r.m_AngularVelocity = float4{0.0f, 0.0f, 0.0f, 0.0f};
    r.m_DeltaX = ClearedXform();
    r.m_MotionX = ClearedXform();
    r.m_MotionStartX = ClearedXform();
    r.m_MotionStopX = ClearedXform();
    r.m_LeftFootX = ClearedXform();
    r.m_RightFootX = ClearedXform();
    r.m_LeftFootSpeedT = 0.0f;
    r.m_LeftFootSpeedQ = 0.0f;
    r.m_RightFootSpeedT = 0.0f;
    r.m_RightFootSpeedQ = 0.0f;
    r.m_VerticalWeight = 0.0f;
    r.m_FeetPivotActive = 0.0f;
    r.m_HumanRootX = ClearedXform();
}

void CopyRootMotionResult(RootMotionResult& dst, const RootMotionResult& src, bool root, bool human,
                          const HumanPoseMask& mask)
{
    CopyGroups(dst, src, SelectGroups(root, human, mask));
}

void AccumulateRootMotionResult(RootMotionResult& acc, const RootMotionResult& src, float w, bool root, bool human,
                                const HumanPoseMask& mask)
{
    const RootMotionGroups groups = SelectGroups(root, human, mask);
    if (groups.root)
    {
        AccumulateVector(acc.m_Velocity, src.m_Velocity, w);
        AccumulateVector(acc.m_AngularVelocity, src.m_AngularVelocity, w);
        AccumulateXform(acc.m_DeltaX, src.m_DeltaX, w);
        AccumulateXform(acc.m_MotionX, src.m_MotionX, w);
        AccumulateXform(acc.m_MotionStartX, src.m_MotionStartX, w);
        AccumulateXform(acc.m_MotionStopX, src.m_MotionStopX, w);
        acc.m_VerticalWeight = acc.m_VerticalWeight + w * src.m_VerticalWeight;
    }
    if (groups.humanRoot)
        AccumulateXform(acc.m_HumanRootX, src.m_HumanRootX, w);
    if (groups.leftFoot)
    {
        AccumulateXform(acc.m_LeftFootX, src.m_LeftFootX, w);
        acc.m_LeftFootSpeedT = Larger(src.m_LeftFootSpeedT, acc.m_LeftFootSpeedT);
        acc.m_LeftFootSpeedQ = Larger(src.m_LeftFootSpeedQ, acc.m_LeftFootSpeedQ);
    }
    if (groups.rightFoot)
    {
        AccumulateXform(acc.m_RightFootX, src.m_RightFootX, w);
        acc.m_RightFootSpeedT = Larger(src.m_RightFootSpeedT, acc.m_RightFootSpeedT);
        acc.m_RightFootSpeedQ = Larger(src.m_RightFootSpeedQ, acc.m_RightFootSpeedQ);
    }
    if (groups.human)
        acc.m_FeetPivotActive = acc.m_FeetPivotActive + w * src.m_FeetPivotActive;
}

void NormalizeRootMotionResult(RootMotionResult& acc, bool root, bool human, const HumanPoseMask& mask, float weightSum)
{
    const RootMotionGroups groups = SelectGroups(root, human, mask);
    if (groups.root && weightSum > 0.0f)
        acc.m_VerticalWeight = acc.m_VerticalWeight / weightSum;
    float identityWeight = 1.0f - weightSum;
    if (!(identityWeight > 0.0f))
        identityWeight = 0.0f;
    if (identityWeight > 1.0f)
        identityWeight = 1.0f;
    if (groups.root)
    {
        CompleteRotation(acc.m_DeltaX.q, identityWeight);
        CompleteRotation(acc.m_MotionX.q, identityWeight);
        CompleteRotation(acc.m_MotionStartX.q, identityWeight);
        CompleteRotation(acc.m_MotionStopX.q, identityWeight);
    }
    if (groups.humanRoot)
        CompleteRotation(acc.m_HumanRootX.q, identityWeight);
    if (groups.leftFoot)
        CompleteRotation(acc.m_LeftFootX.q, identityWeight);
    if (groups.rightFoot)
        CompleteRotation(acc.m_RightFootX.q, identityWeight);
    if (human && weightSum > 0.0f)
        acc.m_FeetPivotActive = acc.m_FeetPivotActive / weightSum;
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
    if (groups.root)
    {
        dst.m_Velocity = LerpVector(dst.m_Velocity, src.m_Velocity, w);
        dst.m_AngularVelocity = LerpVector(dst.m_AngularVelocity, src.m_AngularVelocity, w);
        LerpXform(dst.m_DeltaX, src.m_DeltaX, w);
        LerpXform(dst.m_MotionX, src.m_MotionX, w);
        LerpXform(dst.m_MotionStartX, src.m_MotionStartX, w);
        LerpXform(dst.m_MotionStopX, src.m_MotionStopX, w);
        dst.m_VerticalWeight = LerpScalar(dst.m_VerticalWeight, src.m_VerticalWeight, w);
    }
    if (groups.humanRoot)
        LerpXform(dst.m_HumanRootX, src.m_HumanRootX, w);
    if (groups.leftFoot)
    {
        LerpXform(dst.m_LeftFootX, src.m_LeftFootX, w);
        dst.m_LeftFootSpeedT = Larger(src.m_LeftFootSpeedT, dst.m_LeftFootSpeedT);
        dst.m_LeftFootSpeedQ = Larger(src.m_LeftFootSpeedQ, dst.m_LeftFootSpeedQ);
    }
    if (groups.rightFoot)
    {
        LerpXform(dst.m_RightFootX, src.m_RightFootX, w);
        dst.m_RightFootSpeedT = Larger(src.m_RightFootSpeedT, dst.m_RightFootSpeedT);
        dst.m_RightFootSpeedQ = Larger(src.m_RightFootSpeedQ, dst.m_RightFootSpeedQ);
    }
    if (groups.human)
        dst.m_FeetPivotActive = LerpScalar(dst.m_FeetPivotActive, src.m_FeetPivotActive, w);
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
