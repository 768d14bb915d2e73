#include "Runtime/Animation/Runtime/Human/LimbIK.h"

#include "Runtime/Animation/Runtime/Constants/Skeleton.h"
#include "Runtime/Animation/Runtime/Human/MuscleAxes.h"
#include "Runtime/Animation/Runtime/Math/Approximations.h"
#include "Runtime/Animation/Runtime/Math/Rotation.h"
#include "Runtime/Animation/Runtime/Math/SkeletonPose.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"

#include <cmath>
#include <initializer_list>

namespace LimbIKDetail
{
const float kTurnsPerRadian = 0.15915494f;

float Length3(simd::v4 v)
{
    return std::sqrt(simd::GetX(simd::Dot3(v, v)));
}

simd::v4 Position(const SkeletonPose& pose, int32_t node)
{
    return simd::Load(pose.m_X[node].t);
}

float ClampCosine(float c)
{
    return c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
}

// The node's global rotation turned by q: normalise(q ⊗ rotation).
void TurnGlobal(SkeletonPose& global, int32_t node, simd::v4 q)
{
    _mm_store_ps(&global.m_X[node].q.x, simd::Normalize4(simd::QuatMul(q, simd::Load(global.m_X[node].q))));
}

const Axes& AxesOrDefault(const Skeleton& skeleton, int32_t node, const Axes& fallback)
{
    const Axes* axes = GetNodeAxes(skeleton, node);
    return axes != nullptr ? *axes : fallback;
}
}

void StretchLimb(const Skeleton&, int32_t upper, int32_t middle, int32_t end, const float4& target, const float4& stretch,
                 SkeletonPose& local, SkeletonPose& global)
{
    using namespace LimbIKDetail;
    const simd::v4 U = Position(global, upper), M = Position(global, middle), E = Position(global, end);
    const float r = Length3(_mm_sub_ps(simd::Load(target), U)) / (Length3(_mm_sub_ps(E, M)) + Length3(_mm_sub_ps(M, U)));
    const float s = stretch.x;
    if (!(r > 1.0f - s))
        return;
    float k = (r - (1.0f - s)) / (2.0f * s);
    k = k < 0.0f ? 0.0f : (k > 1.0f ? 1.0f : k);
    const float f = s * (k * k) + 1.0f;
    const simd::v4 factor = simd::Set(f, f, f, 1.0f);
    for (int32_t node : {middle, end})
        local.m_X[node].t = simd::Store(_mm_mul_ps(simd::Load(local.m_X[node].t), factor));
}

void SolveTwoBoneLimb(const Skeleton& skeleton, int32_t upper, int32_t middle, int32_t end, const float4& target,
                      float weight, SkeletonPose& local, SkeletonPose& global)
{
    using namespace LimbIKDetail;
    const float4 upperStart = local.m_X[upper].q;
    const float4 middleStart = local.m_X[middle].q;

    // Pre-bend: the bend below happens in the plane of the limb this leaves.
    const float4 m = AxesRotationToMuscles(skeleton, local, middle);
    AxesMusclesToRotation(skeleton, local, float4{m.x, 0.0f, 0.9f * m.z, 0.0f}, middle);
    ComposeSkeletonGlobalPose(skeleton, local, global, end, middle);

    const simd::v4 T = simd::Load(target);
    const simd::v4 U = Position(global, upper), M = Position(global, middle), E = Position(global, end);
    const float lu = Length3(_mm_sub_ps(M, U)), ll = Length3(_mm_sub_ps(E, M));
    const float d = Length3(_mm_sub_ps(E, U)), dt = Length3(_mm_sub_ps(T, U));
    const float lengths = lu * lu + ll * ll;
    const float twice = 2.0f * lu * ll;
    const float cosCurrent = ClampCosine((lengths - d * d) / twice);
    const float cosTarget = ClampCosine((lengths - dt * dt) / twice);
    const float delta = ApproxAcos(cosCurrent) - ApproxAcos(cosTarget);

    // A limb that is straight after the pre-bend has no bend plane; it is then only aimed.
    const simd::v4 normal = simd::Cross3(_mm_sub_ps(M, U), _mm_sub_ps(E, M));
    if (simd::GetX(simd::Dot3(normal, normal)) > 0.0f)
    {
        const float halfTurns = (delta * 0.5f) * kTurnsPerRadian;
        const simd::v4 axis = simd::Normalize3(normal);
        const simd::v4 R = simd::SelectXYZ(_mm_mul_ps(axis, simd::Splat(SinTurns(halfTurns))), simd::Splat(CosTurns(halfTurns)));
        TurnGlobal(global, middle, R);
        DecomposeSkeletonLocalPose(skeleton, global, local, middle, middle);
    }
    local.m_X[middle].q = NlerpQuaternion(middleStart, local.m_X[middle].q, weight);
    ComposeSkeletonGlobalPose(skeleton, local, global, end, middle);

    const simd::v4 aimed = simd::Load(ShortestArcRotation(simd::Store(_mm_sub_ps(Position(global, end), U)),
                                                          simd::Store(_mm_sub_ps(T, U))));
    TurnGlobal(global, upper, aimed);
    DecomposeSkeletonLocalPose(skeleton, global, local, upper, upper);
    local.m_X[upper].q = NlerpQuaternion(local.m_X[upper].q, upperStart, ApproxPow4(1.0f - weight));
}

void ApplyLimbHint(const Skeleton& skeleton, int32_t upper, int32_t middle, int32_t end, const float4& hint, float weight,
                   SkeletonPose& local, SkeletonPose& global, float threshold)
{
    using namespace LimbIKDetail;
    const simd::v4 U = Position(global, upper), M = Position(global, middle), E = Position(global, end);
    simd::v4 h = _mm_sub_ps(E, U);
    const float hLength = Length3(h);
    if (!(hLength > 0.0f))
        return;
    h = _mm_div_ps(h, simd::Splat(hLength));
    auto perpendicular = [&](simd::v4 v) { return _mm_sub_ps(v, _mm_mul_ps(simd::Dot3(v, h), h)); };
    const simd::v4 t = perpendicular(_mm_sub_ps(M, U));
    const float v = Length3(t);
    if (!(v > 0.0f))
        return;
    const simd::v4 p = perpendicular(_mm_sub_ps(simd::Load(hint), U));
    if (!(Length3(p) > 0.0f))
        return;
    const float d = (Length3(_mm_sub_ps(M, U)) + Length3(_mm_sub_ps(E, M))) * threshold;
    if (!(v > d))
        return;
    const float ramp = v > 2.0f * d ? 1.0f : 1.0f - (2.0f * d - v) / (2.0f * d - d);
    const float scalar = simd::GetX(simd::Dot3(t, p)) + std::sqrt(simd::GetX(simd::Dot3(t, t)) * simd::GetX(simd::Dot3(p, p)));
    const simd::v4 K = simd::SelectXYZ(_mm_mul_ps(simd::Cross3(t, p), simd::Splat(ramp * weight)), simd::Splat(scalar));
    TurnGlobal(global, upper, simd::Normalize4(K));
    DecomposeSkeletonLocalPose(skeleton, global, local, upper, upper);
}

void SolveThreeBoneChain(const Skeleton& skeleton, int32_t first, int32_t second, int32_t third, const float4& target,
                         float weight, SkeletonPose& local, SkeletonPose& global)
{
    using namespace LimbIKDetail;
    if (!(weight > 0.0f))
        return;
    const int32_t nodes[3] = {first, second, third};
    float4 kept[3];
    float length = 0.0f;
    const Axes fallback;
    for (int32_t i = 0; i < 3; ++i)
    {
        kept[i] = local.m_X[nodes[i]].q;
        length += AxesOrDefault(skeleton, nodes[i], fallback).m_Length;
    }
    const simd::v4 Pa = Position(global, first);
    const simd::v4 T = simd::Load(target);
    float r = Length3(_mm_sub_ps(Pa, T)) / length;
    r = r < 0.0f ? 0.0f : (r > 1.0f ? 1.0f : r);
    const float curl = 2.0f * ApproxPow4(r) - 1.0f;
    AxesMusclesToRotation(skeleton, local, float4{0.0f, 0.0f, curl, 0.0f}, second);
    AxesMusclesToRotation(skeleton, local, float4{0.0f, 0.0f, curl, 0.0f}, third);
    ComposeSkeletonGlobalPose(skeleton, local, global, third, second);
    const simd::v4 tip = simd::Load(GetBoneTipPosition(skeleton, third, global));
    TurnGlobal(global, first, simd::Load(ShortestArcRotation(simd::Store(_mm_sub_ps(tip, Pa)), simd::Store(_mm_sub_ps(T, Pa)))));
    DecomposeSkeletonLocalPose(skeleton, global, local, first, first);
    for (int32_t i = 0; i < 3; ++i)
        local.m_X[nodes[i]].q = NlerpQuaternion(kept[i], local.m_X[nodes[i]].q, weight);
}

float4 GetBoneTipPosition(const Skeleton& skeleton, int32_t node, const SkeletonPose& pose)
{
    const Axes fallback;
    const Axes& axes = LimbIKDetail::AxesOrDefault(skeleton, node, fallback);
    const xform& x = pose.m_X[node];
    const simd::v4 bone = _mm_mul_ps(simd::Splat(axes.m_Length), simd::QuatXAxis(simd::Load(axes.m_PostQ)));
    return simd::Store(_mm_add_ps(simd::Load(x.t), simd::QuatRotate(simd::Load(x.q), _mm_mul_ps(simd::Load(x.s), bone))));
}
