#include "Runtime/Animation/Runtime/Human/HumanPoseMixing.h"

#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"

namespace
{
// The root (index 0) and the four goals' transforms.
const int32_t kMixedXformCount = 1 + kGoalCount;

xform& MixedXform(HumanPose& pose, int32_t index)
{
    return index == 0 ? pose.m_RootX : pose.m_GoalArray[index - 1].m_X;
}

const xform& MixedXform(const HumanPose& pose, int32_t index)
{
    return index == 0 ? pose.m_RootX : pose.m_GoalArray[index - 1].m_X;
}

uint32_t MixedXformBit(int32_t index)
{
    return index == 0 ? kHumanPoseMaskRootBit : kHumanPoseMaskFirstGoalBit + uint32_t(index - 1);
}

// x, y, z += w × src; the fourth lane kept.
simd::v4 AddScaledXYZ(simd::v4 acc, simd::v4 src, simd::v4 w)
{
    return simd::SelectXYZ(_mm_add_ps(acc, _mm_mul_ps(w, src)), acc);
}

float BlendScalar(float dst, float src, float w)
{
    return dst * (1.0f - w) + src * w;
}

// Every part the mask selects, in the order body muscles, left-hand and right-hand finger muscles,
// goals, root, offsets: muscle(dst, src) for each muscle value, transform(dst, src) for each
// transform, offset(dst, src) for each offset.
template<class MuscleOp, class XformOp, class OffsetOp>
void ForEachMaskedPart(HumanPose& dst, const HumanPose& src, const HumanPoseMask& mask, MuscleOp muscle,
                       XformOp transform, OffsetOp offset)
{
    for (int32_t i = 0; i < kHumanMuscleCount; ++i)
    {
        if (HumanPoseMaskBit(mask, kHumanPoseMaskFirstMuscleBit + uint32_t(i)))
            muscle(dst.m_DoFArray[i], src.m_DoFArray[i]);
    }
    if (HumanPoseMaskBit(mask, kHumanPoseMaskLeftHandBit))
    {
        for (int32_t i = 0; i < kHandMuscleCount; ++i)
            muscle(dst.m_LeftHandPose.m_DoFArray[i], src.m_LeftHandPose.m_DoFArray[i]);
    }
    if (HumanPoseMaskBit(mask, kHumanPoseMaskRightHandBit))
    {
        for (int32_t i = 0; i < kHandMuscleCount; ++i)
            muscle(dst.m_RightHandPose.m_DoFArray[i], src.m_RightHandPose.m_DoFArray[i]);
    }
    for (int32_t goal = 1; goal <= kGoalCount; ++goal)
    {
        if (HumanPoseMaskBit(mask, MixedXformBit(goal)))
            transform(MixedXform(dst, goal), MixedXform(src, goal));
    }
    if (HumanPoseMaskBit(mask, kHumanPoseMaskRootBit))
        transform(dst.m_RootX, src.m_RootX);
    for (int32_t i = 0; i < kTranslationOffsetCount; ++i)
    {
        if (HumanPoseMaskBit(mask, kHumanPoseMaskFirstTDoFBit + uint32_t(i)))
            offset(dst.m_TDoFArray[i], src.m_TDoFArray[i]);
    }
}
}

void ClearHumanPoseForAccumulation(HumanPose& acc)
{
    for (float& muscle : acc.m_DoFArray)
        muscle = 0.0f;
    for (int32_t i = 0; i < kHandMuscleCount; ++i)
    {
        acc.m_LeftHandPose.m_DoFArray[i] = 0.0f;
        acc.m_RightHandPose.m_DoFArray[i] = 0.0f;
    }
    for (float3& offset : acc.m_TDoFArray)
        offset = float3(0.0f, 0.0f, 0.0f, 0.0f);
    for (int32_t i = 0; i < kMixedXformCount; ++i)
        MixedXform(acc, i) =
            xform{float3(0.0f, 0.0f, 0.0f, 0.0f), float4{0.0f, 0.0f, 0.0f, 0.0f}, float3(1.0f, 1.0f, 1.0f, 1.0f)};
}

void AccumulateHumanPose(HumanPose& acc, const HumanPose& src, float w)
{
    for (int32_t i = 0; i < kHumanMuscleCount; ++i)
        acc.m_DoFArray[i] = acc.m_DoFArray[i] + w * src.m_DoFArray[i];
    for (int32_t i = 0; i < kHandMuscleCount; ++i)
    {
        acc.m_LeftHandPose.m_DoFArray[i] = acc.m_LeftHandPose.m_DoFArray[i] + w * src.m_LeftHandPose.m_DoFArray[i];
        acc.m_RightHandPose.m_DoFArray[i] = acc.m_RightHandPose.m_DoFArray[i] + w * src.m_RightHandPose.m_DoFArray[i];
    }
    const simd::v4 weight = simd::Splat(w);
    for (int32_t i = 0; i < kTranslationOffsetCount; ++i)
        acc.m_TDoFArray[i] = simd::Store(AddScaledXYZ(simd::Load(acc.m_TDoFArray[i]), simd::Load(src.m_TDoFArray[i]), weight));
    for (int32_t i = 0; i < kMixedXformCount; ++i)
    {
        xform& a = MixedXform(acc, i);
        const xform& s = MixedXform(src, i);
        a.t = simd::Store(AddScaledXYZ(simd::Load(a.t), simd::Load(s.t), weight));
        const simd::v4 q = simd::Load(a.q);
        const simd::v4 signedSrc = simd::NegateWhereNegative(simd::Load(s.q), simd::Dot4(q, simd::Load(s.q)));
        a.q = simd::Store(_mm_add_ps(q, _mm_mul_ps(weight, signedSrc)));
    }
}

void FinishHumanPoseAccumulation(HumanPose& acc, float weightSum)
{
    float identityWeight = 1.0f - weightSum;
    if (!(identityWeight > 0.0f))
        identityWeight = 0.0f;
    if (identityWeight > 1.0f)
        identityWeight = 1.0f;
    const simd::v4 topUp = simd::Set(0.0f, 0.0f, 0.0f, identityWeight);
    for (int32_t i = 0; i < kMixedXformCount; ++i)
    {
        float4& q = MixedXform(acc, i).q;
        q = simd::Store(simd::Normalize4(_mm_add_ps(simd::Load(q), topUp)));
    }
}

void BlendHumanPoseMasked(HumanPose& dst, const HumanPose& src, float w, const HumanPoseMask& mask)
{
    if (!(w > 0.0f))
        return;
    if (w >= 1.0f)
    {
        ForEachMaskedPart(
            dst, src, mask, [](float& d, float s) { d = s; }, [](xform& d, const xform& s) { d = s; },
            [](float3& d, const float3& s) { d = s; });
        return;
    }
    const simd::v4 weight = simd::Splat(w);
    const simd::v4 keep = simd::Splat(1.0f - w);
    auto blendVector = [&](const float4& d, const float4& s) {
        return simd::Store(_mm_add_ps(_mm_mul_ps(simd::Load(d), keep), _mm_mul_ps(simd::Load(s), weight)));
    };
    ForEachMaskedPart(
        dst, src, mask, [w](float& d, float s) { d = BlendScalar(d, s, w); },
        [&](xform& d, const xform& s) {
            const simd::v4 dt = simd::Load(d.t), ds = simd::Load(d.s), dq = simd::Load(d.q);
            d.t = simd::Store(_mm_add_ps(dt, _mm_mul_ps(_mm_sub_ps(simd::Load(s.t), dt), weight)));
            d.s = simd::Store(_mm_add_ps(ds, _mm_mul_ps(_mm_sub_ps(simd::Load(s.s), ds), weight)));
            const simd::v4 sq = simd::NegateWhereNegative(simd::Load(s.q), simd::Dot4(dq, simd::Load(s.q)));
            d.q = simd::Store(simd::Normalize4(_mm_add_ps(dq, _mm_mul_ps(_mm_sub_ps(sq, dq), weight))));
        },
        [&](float3& d, const float3& s) { d = blendVector(d, s); });
}

void AddHumanPoseMasked(HumanPose& dst, const HumanPose& src, float w, const HumanPoseMask& mask)
{
    if (!(w > 0.0f))
        return;
    const simd::v4 weight = simd::Splat(w);
    ForEachMaskedPart(
        dst, src, mask, [w](float& d, float s) { d = d + w * s; },
        [&](xform& d, const xform& s) {
            const simd::v4 delta = simd::Normalize4(simd::SelectXYZ(_mm_mul_ps(weight, simd::Load(s.q)), simd::Load(s.q)));
            const simd::v4 dq = simd::Load(d.q);
            const simd::v4 step = _mm_mul_ps(simd::Load(d.s), _mm_mul_ps(weight, simd::Load(s.t)));
            d.t = simd::Store(_mm_add_ps(simd::Load(d.t), simd::QuatRotate(dq, step)));
            d.q = simd::Store(simd::QuatMul(dq, delta));
        },
        [&](float3& d, const float3& s) { d = simd::Store(AddScaledXYZ(simd::Load(d), simd::Load(s), weight)); });
}
