#include "Runtime/Animation/Runtime/Human/MuscleAxes.h"

#include "Runtime/Animation/Runtime/Constants/Human.h"
#include "Runtime/Animation/Runtime/Constants/Skeleton.h"
#include "Runtime/Animation/Runtime/Human/HumanMuscles.h"
#include "Runtime/Animation/Runtime/Human/HumanNames.h"
#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Animation/Runtime/Math/Approximations.h"
#include "Runtime/Animation/Runtime/Math/Rotation.h"
#include "Runtime/Animation/Runtime/Math/SkeletonPose.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"

#include <cmath>

namespace MuscleAxesDetail
{
const float kTangentGuard = 1e-6f;
const float kHalfAngleLimit = 1.5707954f;
const float kPi = 3.1415927f;
const float kTwoPi = 6.2831855f;
const float kTurnsPerRadian = 0.15915494f;
const float kDegreesPerRadian = 57.29578f;

simd::v4 Abs(simd::v4 v)
{
    return _mm_andnot_ps(simd::SignMask(), v);
}

// Rounds to the nearest integer as rint does (the default rounding mode); the arguments here are
// small turns counts.
simd::v4 RoundToNearest(simd::v4 v)
{
    return _mm_cvtepi32_ps(_mm_cvtps_epi32(v));
}

// trunc(v) for v ≥ 0; values of 2^23 and above are whole already.
simd::v4 TruncateNonNegative(simd::v4 v)
{
    const simd::v4 large = _mm_cmpge_ps(v, simd::Splat(8388608.0f));
    return _mm_or_ps(_mm_and_ps(large, v), _mm_andnot_ps(large, _mm_cvtepi32_ps(_mm_cvttps_epi32(v))));
}

// p(u) = u × (6.283185 − 41.34166u² + 81.60182u⁴ − 76.56862u⁶ + 39.657032u⁸), as SinTurns evaluates it.
simd::v4 TurnPolynomial(simd::v4 u)
{
    const simd::v4 u2 = _mm_mul_ps(u, u);
    simd::v4 p = _mm_add_ps(simd::Splat(-76.56862f), _mm_mul_ps(u2, simd::Splat(39.657032f)));
    p = _mm_add_ps(simd::Splat(81.60182f), _mm_mul_ps(u2, p));
    p = _mm_add_ps(simd::Splat(-41.34166f), _mm_mul_ps(u2, p));
    p = _mm_add_ps(simd::Splat(6.283185f), _mm_mul_ps(u2, p));
    return _mm_mul_ps(u, p);
}

// Sine and cosine of 2π·turns per lane, the same bytes as SinTurns and CosTurns.
void SinCosTurns(simd::v4 turns, simd::v4& sine, simd::v4& cosine)
{
    const simd::v4 quarter = simd::Splat(0.25f);
    const simd::v4 shifted = _mm_sub_ps(turns, quarter);
    sine = TurnPolynomial(_mm_sub_ps(quarter, Abs(_mm_sub_ps(shifted, RoundToNearest(shifted)))));
    cosine = TurnPolynomial(_mm_sub_ps(quarter, Abs(_mm_sub_ps(turns, RoundToNearest(turns)))));
}

// a' = sign(a) × ((|a| + π) − 2π × trunc((|a| + π) / 2π) − π), halved and clamped; its tangent.
simd::v4 HalfAngleTangents(simd::v4 angles)
{
    const simd::v4 shifted = _mm_add_ps(Abs(angles), simd::Splat(kPi));
    const simd::v4 turns = TruncateNonNegative(_mm_div_ps(shifted, simd::Splat(kTwoPi)));
    const simd::v4 wrapped = _mm_sub_ps(_mm_sub_ps(shifted, _mm_mul_ps(simd::Splat(kTwoPi), turns)), simd::Splat(kPi));
    const simd::v4 signedAngle = _mm_xor_ps(wrapped, _mm_and_ps(angles, simd::SignMask()));
    const simd::v4 half = _mm_min_ps(_mm_max_ps(_mm_mul_ps(signedAngle, simd::Splat(0.5f)), simd::Splat(-kHalfAngleLimit)),
                                     simd::Splat(kHalfAngleLimit));
    simd::v4 sine, cosine;
    SinCosTurns(_mm_mul_ps(half, simd::Splat(kTurnsPerRadian)), sine, cosine);
    return _mm_div_ps(sine, cosine);
}

// The angle of a muscle per lane: m × (−lo) below zero, m × hi from zero up, where a limit of the
// wrong sign passes the value through and a zero limit gives 0.
simd::v4 MuscleAngles(simd::v4 muscles, simd::v4 lo, simd::v4 hi)
{
    const simd::v4 negative = _mm_cmplt_ps(muscles, _mm_setzero_ps());
    const simd::v4 limit = _mm_or_ps(_mm_and_ps(negative, _mm_xor_ps(lo, simd::SignMask())), _mm_andnot_ps(negative, hi));
    const simd::v4 positiveLimit = _mm_cmpgt_ps(limit, _mm_setzero_ps());
    const simd::v4 negativeLimit = _mm_cmplt_ps(limit, _mm_setzero_ps());
    return _mm_or_ps(_mm_and_ps(positiveLimit, _mm_mul_ps(muscles, limit)), _mm_and_ps(negativeLimit, muscles));
}

// The inverse per value: a / (−lo) below zero, a / hi from zero up, with the same pass-through.
float AngleToMuscle(float angle, float lo, float hi)
{
    const float limit = angle < 0.0f ? -lo : hi;
    if (limit > 0.0f)
        return angle / limit;
    return limit < 0.0f ? angle : 0.0f;
}

int32_t NodeOf(const Human& human, int32_t bone)
{
    return human.m_HumanBoneIndex[bone];
}

// normalise(conj(m_PreQ) ⊗ q ⊗ m_PostQ): the rotation in the axes' muscle frame.
simd::v4 MuscleFrameRotation(const Axes& axes, simd::v4 q)
{
    return simd::Normalize4(simd::QuatMul(simd::QuatMul(simd::QuatConj(simd::Load(axes.m_PreQ)), q), simd::Load(axes.m_PostQ)));
}

// normalise(m_PreQ ⊗ r ⊗ conj(m_PostQ)): back from the muscle frame.
simd::v4 FromMuscleFrame(const Axes& axes, simd::v4 r)
{
    return simd::Normalize4(simd::QuatMul(simd::QuatMul(simd::Load(axes.m_PreQ), r), simd::QuatConj(simd::Load(axes.m_PostQ))));
}

// The swing and twist split of a tangent vector (swing × twist): (twist, swing y, swing z).
void SwingTwistTangents(const float4& v, float& tx, float& ty, float& tz)
{
    const float d = 1.0f + v.x * v.x;
    tx = v.x;
    ty = (v.y - v.x * v.z) / d;
    tz = (v.z + v.x * v.y) / d;
}

float TangentAngleDegrees(float tangent)
{
    return std::fabs(2.0f * ApproxAtan(tangent)) * kDegreesPerRadian;
}

void ComposeRotationChain(const Node* nodes, const xform* local, xform* global, int32_t node, int32_t top)
{
    const int32_t parent = nodes[node].m_ParentId;
    if (parent == -1)
    {
        global[node].q = local[node].q;
        return;
    }
    if (node != top)
        ComposeRotationChain(nodes, local, global, parent, top);
    _mm_store_ps(&global[node].q.x, simd::Normalize4(simd::QuatMul(simd::Load(global[parent].q), simd::Load(local[node].q))));
}

void DecomposeRotation(const xform& parent, const xform& global, xform& local)
{
    _mm_store_ps(&local.q.x, simd::Normalize4(simd::QuatMul(simd::QuatConj(simd::Load(parent.q)), simd::Load(global.q))));
}

// The pass of the twist transfers that corrects the upper (mid) bone M so that the lower (end)
// bone E regains orientation I, turns M back onto its starting direction B, and solves E's local
// rotation for I again. The scratch rotations of E up to M are current on entry.
void RestoreEndOrientation(const Skeleton& skeleton, SkeletonPose& localPose, SkeletonPose& scratch, int32_t M, int32_t E,
                           const float4& I, const float4& B)
{
    xform* local = localPose.m_X.Get();
    local[M].q = simd::Store(simd::Normalize4(
        simd::QuatMul(simd::QuatMul(simd::Load(I), simd::QuatConj(simd::Load(scratch.m_X[E].q))), simd::Load(local[M].q))));
    AlignBoneAxisRotation(skeleton, B, local[M].q, M);
    ComposeSkeletonGlobalRotations(skeleton, localPose, scratch, E, M);
    scratch.m_X[E].q = I;
    DecomposeSkeletonLocalRotations(skeleton, scratch, localPose, E, E);
}

// The start of both twist transfers: the chain E up to M in the frame of M's parent (identity),
// the orientation I of E to keep and the starting rotation B of M.
void BeginTwistTransfer(const Skeleton& skeleton, const SkeletonPose& localPose, SkeletonPose& scratch, int32_t M,
                        int32_t E, float4& I, float4& B)
{
    scratch.m_X[skeleton.m_Node[M].m_ParentId].q = float4{0.0f, 0.0f, 0.0f, 1.0f};
    ComposeSkeletonGlobalRotations(skeleton, localPose, scratch, E, M);
    I = scratch.m_X[E].q;
    B = localPose.m_X[M].q;
}

// E's local rotation rebuilt as normalise(m_PreQ ⊗ normalise(x, y, z, 1) ⊗ conj(m_PostQ)).
void SetEndFromTangents(const Axes& axes, xform& local, float x, float y, float z)
{
    const simd::v4 r = simd::Normalize4(simd::Set(x, y, z, 1.0f));
    local.q = simd::Store(FromMuscleFrame(axes, r));
}

// The passes both twist transfers share: measure E's angle from its muscle-frame tangent vector,
// stop as `stop` says (with the previous pass's angle, 360 at first), else rewrite E with `pass`,
// restore E's orientation through M and go on, at most maxIterations times.
template<class Measure, class Stop, class Pass>
void RunTwistTransfer(const Skeleton& skeleton, SkeletonPose& localPose, SkeletonPose& scratch, int32_t M, int32_t E,
                      int32_t maxIterations, Measure measure, Stop stop, Pass pass)
{
    if (maxIterations < 1)
        return;
    float4 I, B;
    BeginTwistTransfer(skeleton, localPose, scratch, M, E, I, B);
    const Axes& axesE = *GetNodeAxes(skeleton, E);
    float previous = 360.0f;
    for (int32_t i = 0;;)
    {
        const float4 v = GuardedTangentVector(simd::Store(MuscleFrameRotation(axesE, simd::Load(localPose.m_X[E].q))));
        const float angle = measure(v);
        if (stop(angle, previous, i))
            return;
        pass(v, i);
        RestoreEndOrientation(skeleton, localPose, scratch, M, E, I, B);
        if (++i == maxIterations)
            return;
        previous = angle;
    }
}
}


float4 HalfAngleTangents(const float4& angles)
{
    using namespace MuscleAxesDetail;
    return simd::Store(_mm_and_ps(_mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0)), MuscleAxesDetail::HalfAngleTangents(simd::Load(angles))));
}

float4 GuardedTangentVector(const float4& v)
{
    using namespace MuscleAxesDetail;
    const float w = std::fabs(v.w) < kTangentGuard ? kTangentGuard : v.w;
    return float4{v.x / w, v.y / w, v.z / w, v.w / w};
}

float4 AxesRecordRotationToMuscles(const Axes* axes, const float4& rotation)
{
    using namespace MuscleAxesDetail;
    if (axes == nullptr)
        return GuardedTangentVector(rotation);
    const float4 r = simd::Store(MuscleFrameRotation(*axes, simd::Load(rotation)));
    float angles[3];
    if (axes->m_Type == 3)
    {
        const float4 euler = QuaternionToEulerZYX(r);
        angles[0] = euler.x;
        angles[1] = euler.y;
        angles[2] = euler.z;
    }
    else
    {
        const float4 v = GuardedTangentVector(r);
        float tangents[3] = {v.x, v.y, v.z};
        if (axes->m_Type == 1)
            SwingTwistTangents(v, tangents[0], tangents[1], tangents[2]);
        else if (axes->m_Type == 2)
        {
            const float d = 1.0f + v.x * v.x;
            tangents[1] = (v.y + v.x * v.z) / d;
            tangents[2] = (v.z - v.x * v.y) / d;
        }
        const float signs[3] = {axes->m_Sgn.x, axes->m_Sgn.y, axes->m_Sgn.z};
        for (int axis = 0; axis < 3; ++axis)
            angles[axis] = 2.0f * ApproxAtan(std::signbit(signs[axis]) ? -tangents[axis] : tangents[axis]);
    }
    const Limit& limit = axes->m_Limit;
    return float4{AngleToMuscle(angles[0], limit.m_Min.x, limit.m_Max.x), AngleToMuscle(angles[1], limit.m_Min.y, limit.m_Max.y),
                  AngleToMuscle(angles[2], limit.m_Min.z, limit.m_Max.z), 0.0f};
}

float4 AxesRecordMusclesToRotation(const Axes* axes, const float4& muscles)
{
    using namespace MuscleAxesDetail;
    const simd::v4 m = simd::Load(muscles);
    if (axes == nullptr)
        return simd::Store(simd::Normalize4(simd::SelectXYZ(m, simd::Splat(1.0f))));
    simd::v4 r;
    if (axes->m_Type == 3)
    {
        simd::v4 sine, cosine;
        SinCosTurns(_mm_mul_ps(_mm_mul_ps(m, simd::Splat(0.5f)), simd::Splat(kTurnsPerRadian)), sine, cosine);
        const float4 s = simd::Store(sine), c = simd::Store(cosine);
        const simd::v4 rz = simd::Set(0.0f, 0.0f, s.z, c.z);
        const simd::v4 ry = simd::Set(0.0f, s.y, 0.0f, c.y);
        const simd::v4 rx = simd::Set(s.x, 0.0f, 0.0f, c.x);
        r = simd::QuatMul(simd::QuatMul(rz, ry), rx);
    }
    else
    {
        const simd::v4 angles = MuscleAngles(m, simd::Load(axes->m_Limit.m_Min), simd::Load(axes->m_Limit.m_Max));
        const simd::v4 t = simd::NegateWhereNegative(MuscleAxesDetail::HalfAngleTangents(angles), simd::Load(axes->m_Sgn));
        if (axes->m_Type == 1 || axes->m_Type == 2)
        {
            // (tx, ty ± tx·tz, tz ∓ tx·ty): the swing (0, ty, tz, 1) and twist (tx, 0, 0, 1) multiplied.
            const simd::v4 cross = _mm_mul_ps(simd::SplatLane<0>(t), simd::Swizzle<3, 2, 1, 3>(t));
            const simd::v4 negate = axes->m_Type == 1 ? simd::Set(0.0f, 0.0f, -0.0f, 0.0f) : simd::Set(0.0f, -0.0f, 0.0f, 0.0f);
            const simd::v4 middle = _mm_castsi128_ps(_mm_setr_epi32(0, -1, -1, 0));
            r = _mm_add_ps(t, _mm_and_ps(middle, _mm_xor_ps(cross, negate)));
        }
        else
            r = t;
        r = simd::Normalize4(simd::SelectXYZ(r, simd::Splat(1.0f)));
    }
    return simd::Store(FromMuscleFrame(*axes, r));
}

float4 AxesRotationToMuscles(const Skeleton& skeleton, const SkeletonPose& localPose, int32_t node)
{
    using namespace MuscleAxesDetail;
    return AxesRecordRotationToMuscles(GetNodeAxes(skeleton, node), localPose.m_X[node].q);
}

void AxesMusclesToRotation(const Skeleton& skeleton, SkeletonPose& localPose, const float4& muscles, int32_t node)
{
    using namespace MuscleAxesDetail;
    localPose.m_X[node].q = AxesRecordMusclesToRotation(GetNodeAxes(skeleton, node), muscles);
}

void ComposeSkeletonGlobalRotations(const Skeleton& skeleton, const SkeletonPose& localPose, SkeletonPose& globalPose,
                                    int32_t from, int32_t to)
{
    using namespace MuscleAxesDetail;
    ComposeRotationChain(skeleton.m_Node.Get(), localPose.m_X.Get(), globalPose.m_X.Get(), from, to);
}

void ComposeSkeletonGlobalRotationsAll(const Skeleton& skeleton, const SkeletonPose& localPose, SkeletonPose& globalPose)
{
    using namespace MuscleAxesDetail;
    const Node* nodes = skeleton.m_Node.Get();
    const xform* local = localPose.m_X.Get();
    xform* global = globalPose.m_X.Get();
    global[0].q = local[0].q;
    for (uint32_t n = 1; n < skeleton.m_Count; ++n)
        _mm_store_ps(&global[n].q.x,
                     simd::Normalize4(simd::QuatMul(simd::Load(global[nodes[n].m_ParentId].q), simd::Load(local[n].q))));
}

void DecomposeSkeletonLocalRotations(const Skeleton& skeleton, const SkeletonPose& globalPose, SkeletonPose& localPose,
                                     int32_t from, int32_t to)
{
    using namespace MuscleAxesDetail;
    const Node* nodes = skeleton.m_Node.Get();
    const xform* global = globalPose.m_X.Get();
    xform* local = localPose.m_X.Get();
    for (int32_t n = from;;)
    {
        const int32_t parent = nodes[n].m_ParentId;
        if (parent == -1)
        {
            local[n].q = global[n].q;
            return;
        }
        DecomposeRotation(global[parent], global[n], local[n]);
        if (n == to)
            return;
        n = parent;
    }
}

void DecomposeSkeletonLocalRotationsAll(const Skeleton& skeleton, const SkeletonPose& globalPose, SkeletonPose& localPose)
{
    using namespace MuscleAxesDetail;
    const Node* nodes = skeleton.m_Node.Get();
    const xform* global = globalPose.m_X.Get();
    xform* local = localPose.m_X.Get();
    for (uint32_t n = skeleton.m_Count; n-- > 1;)
        DecomposeRotation(global[nodes[n].m_ParentId], global[n], local[n]);
    local[0].q = global[0].q;
}

void ProjectLimbBoneToMuscles(const Human& human, const SkeletonPose& G, HumanPose& humanPose, SkeletonPose& A,
                              SkeletonPose& L, int32_t bone, int32_t topBone)
{
    using namespace MuscleAxesDetail;
    const Skeleton& skeleton = *human.m_Skeleton;
    const int32_t n = NodeOf(human, bone);
    const int32_t top = NodeOf(human, topBone);
    HumanBoneRotationToMuscles(human, L, humanPose, bone);
    HumanBoneMusclesToRotation(human, humanPose, L, bone);
    ComposeSkeletonGlobalRotations(skeleton, L, A, n, top);
    AlignBoneAxisRotationInPose(skeleton, G, A, n);
    DecomposeSkeletonLocalRotations(skeleton, A, L, n, top);
}

void AimLimbAtTarget(const Human& human, const SkeletonPose& G, SkeletonPose& A, SkeletonPose& L, int32_t endBone,
                     int32_t topBone)
{
    using namespace MuscleAxesDetail;
    const Skeleton& skeleton = *human.m_Skeleton;
    const int32_t e = NodeOf(human, endBone);
    const int32_t t = NodeOf(human, topBone);
    const simd::v4 p = simd::Load(A.m_X[t].t);
    const simd::v4 d = _mm_sub_ps(simd::Load(A.m_X[e].t), p);
    const simd::v4 c = _mm_sub_ps(simd::Load(G.m_X[e].t), p);
    const float scalar = simd::GetX(simd::Dot3(d, c)) + std::sqrt(simd::GetX(simd::Dot3(d, d)) * simd::GetX(simd::Dot3(c, c)));
    const simd::v4 arc = simd::SelectXYZ(simd::Cross3(d, c), simd::Splat(scalar));
    _mm_store_ps(&A.m_X[t].q.x, simd::Normalize4(simd::QuatMul(arc, simd::Load(A.m_X[t].q))));
    DecomposeSkeletonLocalPose(skeleton, A, L, t, t);
    ComposeSkeletonGlobalPose(skeleton, L, A, e, t);
}

void ExtractHumanTranslationDoF(const Human& human, const SkeletonPose& G, const float4* tdofReference,
                                HumanPose& humanPose, SkeletonPose& L, SkeletonPose& A)
{
    using namespace MuscleAxesDetail;
    const Skeleton& skeleton = *human.m_Skeleton;
    for (int32_t i = 0; i < kTranslationOffsetCount; ++i)
    {
        humanPose.m_TDoFArray[i] = float3(0.0f, 0.0f, 0.0f, 0.0f);
        const int32_t a = NodeOf(human, GetTDoFParentBone(i));
        const int32_t b = NodeOf(human, GetTDoFBone(i));
        if (a == -1 || b == -1)
            continue;
        ComposeSkeletonGlobalPose(skeleton, L, A, b, -1);
        A.m_X[b] = G.m_X[b];
        DecomposeSkeletonLocalPose(skeleton, A, L, b, -1);
        const xform& P = A.m_X[a];
        const simd::v4 R = simd::Load(ApplyBonePostRotation(human, a, P.q));
        const simd::v4 v = _mm_sub_ps(simd::Load(A.m_X[b].t), simd::Load(P.t));
        const simd::v4 k = simd::GuardedReciprocal(simd::Load(P.s));
        const simd::v4 offset = _mm_sub_ps(_mm_mul_ps(simd::QuatRotate(simd::QuatConj(R), v), k), simd::Load(tdofReference[i]));
        float4 result = simd::Store(offset);
        result.x = result.x / human.m_Scale;
        result.y = result.y / human.m_Scale;
        result.z = result.z / human.m_Scale;
        humanPose.m_TDoFArray[i] = result;
    }
}

void TransferEndBoneTwist(const Human& human, SkeletonPose& localPose, SkeletonPose& scratch, int32_t midBone,
                          int32_t endBone, float thresholdDegrees, int32_t maxIterations)
{
    using namespace MuscleAxesDetail;
    const Skeleton& skeleton = *human.m_Skeleton;
    const int32_t M = NodeOf(human, midBone);
    const int32_t E = NodeOf(human, endBone);
    const Axes& axesE = *GetNodeAxes(skeleton, E);
    auto twist = [](const float4& v) { return TangentAngleDegrees(v.x); };
    auto stop = [thresholdDegrees](float angle, float previous, int32_t i) {
        return thresholdDegrees > angle || (i >= 2 && angle > previous);
    };
    auto pass = [&](const float4& v, int32_t i) {
        xform* local = localPose.m_X.Get();
        // The first pass starts both bones from rest (all muscles 0); later ones keep E's swing.
        if (i == 0)
        {
            local[M].q = simd::Store(FromMuscleFrame(*GetNodeAxes(skeleton, M), simd::Set(0.0f, 0.0f, 0.0f, 1.0f)));
            local[E].q = simd::Store(FromMuscleFrame(axesE, simd::Set(0.0f, 0.0f, 0.0f, 1.0f)));
            ComposeSkeletonGlobalRotations(skeleton, localPose, scratch, E, M);
            return;
        }
        float tx, ty, tz;
        SwingTwistTangents(v, tx, ty, tz);
        SetEndFromTangents(axesE, local[E], 0.0f, ty, tz);
        ComposeSkeletonGlobalRotations(skeleton, localPose, scratch, E, E);
    };
    RunTwistTransfer(skeleton, localPose, scratch, M, E, maxIterations, twist, stop, pass);
}

void TransferLowerLimbSideRotation(const Human& human, SkeletonPose& localPose, SkeletonPose& scratch, int32_t upperBone,
                                   int32_t lowerBone, float thresholdDegrees, int32_t maxIterations)
{
    using namespace MuscleAxesDetail;
    const Skeleton& skeleton = *human.m_Skeleton;
    const int32_t U = NodeOf(human, upperBone);
    const int32_t W = NodeOf(human, lowerBone);
    const Axes& axesW = *GetNodeAxes(skeleton, W);
    auto side = [](const float4& v) {
        float tx, ty, tz;
        SwingTwistTangents(v, tx, ty, tz);
        return TangentAngleDegrees(ty);
    };
    auto stop = [thresholdDegrees](float angle, float previous, int32_t) {
        return thresholdDegrees > angle || (angle < 10.0f * thresholdDegrees && angle > previous);
    };
    // Every pass drops W's y swing (the same decomposition with ty = 0).
    auto pass = [&](const float4& v, int32_t) {
        float tx, ty, tz;
        SwingTwistTangents(v, tx, ty, tz);
        SetEndFromTangents(axesW, localPose.m_X[W], tx, tx * tz, tz);
        ComposeSkeletonGlobalRotations(skeleton, localPose, scratch, W, W);
    };
    RunTwistTransfer(skeleton, localPose, scratch, U, W, maxIterations, side, stop, pass);
}

void TransferLowerLimbSideRotation(const Human& human, SkeletonPose& localPose, SkeletonPose& scratch, int32_t upperBone,
                                   int32_t lowerBone)
{
    using namespace MuscleAxesDetail;
    TransferLowerLimbSideRotation(human, localPose, scratch, upperBone, lowerBone, 0.1f, 10);
}
