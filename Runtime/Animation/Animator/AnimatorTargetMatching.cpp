// Target matching: a script asks that a target of the rig (the root, the body or one of the four IK
// goals) reach a place and a rotation by a normalized time of layer 0's current state. Each
// evaluation in between takes the share of the remaining difference that its time step covers of
// the remaining time, and moves the root by it, so the target lands when the state reaches the
// target time whatever the frame rate. The request and the interruption run on the main thread, the
// step in the Animator's evaluation job.
#include "Runtime/Animation/Animator/Animator.h"

#include "Runtime/Animation/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Runtime/Clips/RootMotionResult.h"
#include "Runtime/Animation/Runtime/Constants/AvatarConstant.h"
#include "Runtime/Animation/Runtime/Constants/AvatarEvalMemory.h"
#include "Runtime/Animation/Runtime/Constants/Human.h"
#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"

#include <algorithm>
#include <cmath>

namespace AnimatorTargetMatchingDetail
{
constexpr uint32_t kMatchLastTarget = 5;
constexpr int32_t kMatchBodyTarget = 1;
constexpr int32_t kMatchFirstGoalTarget = 2;

Vector3f MatchVector(const float4& v)
{
    return Vector3f(v.x, v.y, v.z);
}

Quaternionf MatchQuaternion(const float4& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

// The identity for a rotation too short to have a direction.
Quaternionf MatchNormalized(const Quaternionf& q)
{
    const float lengthSquared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (!(lengthSquared > 1e-30f))
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    const float inverse = 1.0f / std::sqrt(lengthSquared);
    return Quaternionf(q.x * inverse, q.y * inverse, q.z * inverse, q.w * inverse);
}

Vector3f MatchRotate(const Quaternionf& q, const Vector3f& v)
{
    const Vector3f u(q.x, q.y, q.z);
    const Vector3f t = Cross(u, v) * 2.0f;
    return v + t * q.w + Cross(u, t);
}

// Components divided by b; a zero scale moves nothing along its axis.
Vector3f MatchUnscale(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(b.x != 0.0f ? a.x / b.x : 0.0f, b.y != 0.0f ? a.y / b.y : 0.0f, b.z != 0.0f ? a.z / b.z : 0.0f);
}

// From the identity toward q by share, along the shorter way.
Quaternionf MatchTurnBy(const Quaternionf& q, float share)
{
    const float sign = q.w < 0.0f ? -1.0f : 1.0f;
    const Quaternionf from(0.0f, 0.0f, 0.0f, 1.0f);
    return MatchNormalized(Quaternionf(sign * q.x * share, sign * q.y * share, sign * q.z * share,
                                            from.w + (sign * q.w - from.w) * share));
}
}

using namespace AnimatorTargetMatchingDetail;

bool Animator::GetMatchableState(AnimatorStateInfo& info) const
{
    const AnimatorControllerPlayable* playable = m_ControllerPlayable;
    if (playable == nullptr || !playable->IsInitialized() || playable->GetControllerConstant() == nullptr)
        return false;
    if (playable->GetLayerCount() == 0 || playable->IsInTransition(0))
        return false;
    return playable->GetAnimatorStateInfo(0, kCurrentAnimatorState, info);
}

void Animator::MatchTarget(const Vector3f& position, const Quaternionf& rotation, int32_t target,
                           const MatchTargetWeightMask& mask, float startNormalizedTime, float targetNormalizedTime)
{
    if (uint32_t(target) > kMatchLastTarget || IsMatchingTarget() || !IsInitializedWithBindings() ||
        m_AvatarDataSet.m_Input == nullptr)
        return;
    AnimatorStateInfo info{};
    if (!GetMatchableState(info))
        return;
    const float loops = std::floor(info.m_NormalizedTime);
    const float fraction = info.m_NormalizedTime - loops;
    float start = loops + startNormalizedTime;
    float end = loops + targetNormalizedTime;
    // A start already passed in this loop begins now while the target is still ahead, else the
    // whole match moves to the next loop.
    if (startNormalizedTime < fraction)
    {
        if (fraction < targetNormalizedTime)
            start = loops + fraction;
        else
        {
            start += 1.0f;
            end += 1.0f;
        }
    }
    // A state that does not loop never comes back to a target time the window has moved past.
    if (info.m_Loop == 0 && targetNormalizedTime < start)
        return;
    if (end < start)
        end += 1.0f;
    m_MatchWeightMask = mask;
    m_MatchStartTime = start;
    m_MatchStateID = info.m_FullPathID;
    m_MatchPosition = position;
    m_MatchRotation = MatchNormalized(rotation);
    m_AvatarDataSet.m_Input->m_Index = target;
    m_AvatarDataSet.m_Input->m_FirstFactor = end;
}

void Animator::InterruptMatchTarget(bool complete)
{
    if (complete)
    {
        m_MatchCompleteNext = true;
        return;
    }
    m_MatchStartTime = -1.0f;
    m_MatchStateID = 0xFFFFFFFFu;
}

void Animator::TargetMatching()
{
    if (!IsMatchingTarget())
        return;
    AnimatorStateInfo info{};
    const bool matchable = GetMatchableState(info);
    if (!matchable || (info.m_NameID != m_MatchStateID && info.m_PathID != m_MatchStateID &&
                       info.m_FullPathID != m_MatchStateID))
        m_MatchCompleteNext = true;
    AnimatorAvatarDataSet& set = m_AvatarDataSet;
    if (!IsInitializedWithBindings() || set.m_Input == nullptr || set.m_Memory == nullptr)
        return;

    float share = 1.0f;
    if (!m_MatchCompleteNext)
    {
        const float time = matchable ? info.m_NormalizedTime : 0.0f;
        const float length = matchable && info.m_Length > 0.0f ? info.m_Length : 1.0f;
        if (time < m_MatchStartTime)
            return;
        const float step = set.m_Input->m_DeltaTime / length;
        const float remaining = set.m_Input->m_FirstFactor - (time - step);
        share = remaining > 0.0f ? std::clamp(step / remaining, 0.0f, 1.0f) : 1.0f;
    }

    RootMotionResult* motion = set.m_Workspace != nullptr ? set.m_Workspace->m_RootMotion : nullptr;
    if (motion != nullptr)
    {
        // Where the root and the target stand once this frame's motion is applied, in the world.
        const xform& root = set.m_Memory->m_AvatarX;
        const Quaternionf rootRotation = MatchNormalized(MatchQuaternion(root.q));
        const bool human = m_EvaluationConstant.isHuman && set.m_Constant != nullptr && !set.m_Constant->m_Human.IsNull();
        const Vector3f scale = Scale(MatchVector(root.s), Vector3f(1.0f, 1.0f, 1.0f) *
                                                           (human ? set.m_Constant->m_Human->m_Scale : 1.0f));
        xform delta = GetRootMotionDeltaX(*motion);
        const Vector3f movedRoot = MatchVector(root.t) + MatchRotate(rootRotation, Scale(MatchVector(delta.t), scale));
        const Quaternionf movedRotation = MatchNormalized(rootRotation * MatchQuaternion(delta.q));
        Vector3f targetPosition = movedRoot;
        Quaternionf targetRotation = movedRotation;
        const int32_t target = set.m_Input->m_Index;
        const HumanPose* pose = human && set.m_Workspace->m_IKHumanPose != nullptr ? set.m_Workspace->m_IKHumanPose : nullptr;
        if (pose != nullptr && target >= kMatchBodyTarget && uint32_t(target) <= kMatchLastTarget)
        {
            const xform& part = target == kMatchBodyTarget ? pose->m_RootX : pose->m_GoalArray[target - kMatchFirstGoalTarget].m_X;
            Quaternionf partRotation = MatchQuaternion(part.q);
            if (target >= kMatchFirstGoalTarget)
                partRotation = partRotation * MatchQuaternion(Normalize4(GetHumanGoalRotationOffset(target - kMatchFirstGoalTarget)));
            targetPosition = movedRoot + MatchRotate(movedRotation, Scale(MatchVector(part.t), scale));
            targetRotation = MatchNormalized(movedRotation * partRotation);
        }
        // The root takes the target's correction: the same move, and the same turn.
        const Vector3f move = Scale(m_MatchPosition - targetPosition, m_MatchWeightMask.m_PositionXYZWeight) * share;
        const Quaternionf turn = MatchTurnBy(m_MatchRotation * Conjugate(targetRotation), share * m_MatchWeightMask.m_RotationWeight);
        const Vector3f localMove = MatchUnscale(MatchRotate(Conjugate(rootRotation), move), scale);
        delta.t = float3(delta.t.x + localMove.x, delta.t.y + localMove.y, delta.t.z + localMove.z, delta.t.w);
        const Quaternionf turned = MatchNormalized(Conjugate(rootRotation) * turn * movedRotation);
        delta.q = float4{turned.x, turned.y, turned.z, turned.w};
        SetRootMotionDeltaX(*motion, delta);
    }
    if (share >= 1.0f)
    {
        m_MatchStartTime = -1.0f;
        m_MatchStateID = 0xFFFFFFFFu;
    }
}
