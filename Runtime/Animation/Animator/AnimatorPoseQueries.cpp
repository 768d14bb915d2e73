// The Animator's pose queries: the root and the body, the IK goals and the look-at a script sets
// in "OnAnimatorIK", the match target, the avatar input's switches and the bone look-ups. Each
// answers its neutral value, and each write is dropped, while the Animator lacks what it reads.
// Main thread.
#include "Runtime/Animation/Animator/Animator.h"

#include "Runtime/Animation/Animator/ClipBindings/AnimatorBindingSet.h"
#include "Runtime/Animation/Animator/Avatar/Avatar.h"
#include "Runtime/Animation/Animator/Avatar/AvatarQueries.h"
#include "Runtime/Animation/Runtime/Clips/RootMotionResult.h"
#include "Runtime/Animation/Runtime/Constants/AvatarConstant.h"
#include "Runtime/Animation/Runtime/Constants/AvatarEvalMemory.h"
#include "Runtime/Animation/Runtime/Constants/Human.h"
#include "Runtime/Animation/Runtime/Constants/Skeleton.h"
#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Animation/Runtime/Math/SkeletonPose.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"

#include <algorithm>
#include <cmath>

namespace AnimatorPoseQueriesDetail
{
// Goals 0-3 (feet, then hands).
constexpr uint32_t kLastGoal = 3;

Vector3f PoseVector(const float4& v)
{
    return Vector3f(v.x, v.y, v.z);
}

float3 PoseFloat3(const Vector3f& v)
{
    return float3(v.x, v.y, v.z);
}

Quaternionf PoseQuaternion(const float4& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

float4 PoseFloat4(const Quaternionf& q)
{
    return float4{q.x, q.y, q.z, q.w};
}

// The getters of the root and the body: identity for a rotation too short to have a direction.
Quaternionf PoseRotationOrIdentity(const float4& q)
{
    const float lengthSquared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (lengthSquared <= 1e-30f)
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    const float scale = 1.0f / std::sqrt(lengthSquared);
    return Quaternionf(q.x * scale, q.y * scale, q.z * scale, q.w * scale);
}

// The goal rotations go through the pose's own unit-length step (the reciprocal root estimate with
// one Newton step), whose factor stays finite for a zero rotation: that one stays zero rather than
// becoming NaN in the pose the IK step reads.
float4 NormalizeGoalRotation(const float4& q)
{
    return Normalize4(q);
}

float4 PoseGoalOffset(uint32_t goal)
{
    return Normalize4(GetHumanGoalRotationOffset(int32_t(goal)));
}
} // namespace AnimatorPoseQueriesDetail

using namespace AnimatorPoseQueriesDetail;

HumanPose* Animator::GetGoalPose() const
{
    const AnimatorAvatarDataSet& set = m_AvatarDataSet;
    if (!set.m_IsInitialized || set.m_Constant == nullptr || set.m_Workspace == nullptr || !IsHumanConstant(*set.m_Constant))
        return nullptr;
    // The IK pass solves this pose: goals, look-at and body set here are what it reaches.
    return set.m_Workspace->m_IKHumanPose;
}

HumanGoal* Animator::GetGoal(int32_t goal) const
{
    HumanPose* pose = GetGoalPose();
    // Compared unsigned, so that negative indexes are ignored as well.
    return pose != nullptr && uint32_t(goal) <= kLastGoal ? &pose->m_GoalArray[goal] : nullptr;
}

Vector3f Animator::GetRootPosition() const
{
    return IsInitialized() && m_AvatarDataSet.m_Memory != nullptr ? PoseVector(m_AvatarDataSet.m_Memory->m_AvatarX.t)
                                                                  : Vector3f(0.0f, 0.0f, 0.0f);
}

void Animator::SetRootPosition(const Vector3f& position)
{
    if (IsInitialized() && m_AvatarDataSet.m_Memory != nullptr)
        m_AvatarDataSet.m_Memory->m_AvatarX.t = PoseFloat3(position);
}

Quaternionf Animator::GetRootRotation() const
{
    return IsInitialized() && m_AvatarDataSet.m_Memory != nullptr
               ? PoseRotationOrIdentity(m_AvatarDataSet.m_Memory->m_AvatarX.q)
               : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

void Animator::SetRootRotation(const Quaternionf& rotation)
{
    if (IsInitialized() && m_AvatarDataSet.m_Memory != nullptr)
        m_AvatarDataSet.m_Memory->m_AvatarX.q = PoseFloat4(rotation);
}

Vector3f Animator::GetRootScale() const
{
    return IsInitialized() && m_AvatarDataSet.m_Memory != nullptr ? PoseVector(m_AvatarDataSet.m_Memory->m_AvatarX.s)
                                                                  : Vector3f(1.0f, 1.0f, 1.0f);
}

Vector3f Animator::GetBodyPosition() const
{
    const HumanPose* pose = GetGoalPose();
    return pose != nullptr ? PoseVector(pose->m_RootX.t) : Vector3f(0.0f, 0.0f, 0.0f);
}

void Animator::SetBodyPosition(const Vector3f& position)
{
    if (HumanPose* pose = GetGoalPose())
        pose->m_RootX.t = PoseFloat3(position);
}

Quaternionf Animator::GetBodyRotation() const
{
    const HumanPose* pose = GetGoalPose();
    return pose != nullptr ? PoseRotationOrIdentity(pose->m_RootX.q) : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

void Animator::SetBodyRotation(const Quaternionf& rotation)
{
    if (HumanPose* pose = GetGoalPose())
        pose->m_RootX.q = PoseFloat4(rotation);
}

Quaternionf Animator::GetTargetRotation() const
{
    if (!IsInitialized() || m_AvatarDataSet.m_Input == nullptr)
        return m_TargetRotation;
    const uint32_t target = uint32_t(m_AvatarDataSet.m_Input->m_Index);
    if (target < kAnimatorFirstGoalTarget || target > kAnimatorLastTarget)
        return m_TargetRotation;
    return PoseQuaternion(QuatMul(PoseFloat4(m_TargetRotation), PoseGoalOffset(target - kAnimatorFirstGoalTarget)));
}

float Animator::GetGravityWeight() const
{
    const AvatarEvalWorkspace* workspace = m_AvatarDataSet.m_Workspace;
    return IsInitialized() && workspace != nullptr && workspace->m_RootMotion != nullptr
               ? workspace->m_RootMotion->m_VerticalWeight
               : 0.0f;
}

float Animator::GetPivotWeight() const
{
    return IsInitialized() && m_AvatarDataSet.m_Memory != nullptr ? m_AvatarDataSet.m_Memory->m_PivotWeight : 0.0f;
}

Vector3f Animator::GetGoalPosition(int32_t goal) const
{
    const HumanGoal* found = GetGoal(goal);
    return found != nullptr ? PoseVector(found->m_X.t) : Vector3f(0.0f, 0.0f, 0.0f);
}

void Animator::SetGoalPosition(int32_t goal, const Vector3f& position)
{
    if (HumanGoal* found = GetGoal(goal))
        found->m_X.t = PoseFloat3(position);
}

Quaternionf Animator::GetGoalRotation(int32_t goal) const
{
    const HumanGoal* found = GetGoal(goal);
    if (found == nullptr)
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    // The estimate's step, then the exact division, which also turns a zero product into identity.
    const float4 turned = NormalizeGoalRotation(QuatMul(found->m_X.q, GetHumanGoalRotationOffset(goal)));
    return PoseRotationOrIdentity(turned);
}

void Animator::SetGoalRotation(int32_t goal, const Quaternionf& rotation)
{
    if (HumanGoal* found = GetGoal(goal))
        found->m_X.q = NormalizeGoalRotation(QuatMul(PoseFloat4(rotation), QuatConj(GetHumanGoalRotationOffset(goal))));
}

float Animator::GetGoalWeightPosition(int32_t goal) const
{
    const HumanGoal* found = GetGoal(goal);
    return found != nullptr ? found->m_WeightT : 0.0f;
}

void Animator::SetGoalWeightPosition(int32_t goal, float weight)
{
    if (HumanGoal* found = GetGoal(goal))
        found->m_WeightT = weight;
}

float Animator::GetGoalWeightRotation(int32_t goal) const
{
    const HumanGoal* found = GetGoal(goal);
    return found != nullptr ? found->m_WeightR : 0.0f;
}

void Animator::SetGoalWeightRotation(int32_t goal, float weight)
{
    if (HumanGoal* found = GetGoal(goal))
        found->m_WeightR = weight;
}

Vector3f Animator::GetHintPosition(int32_t goal) const
{
    const HumanGoal* found = GetGoal(goal);
    return found != nullptr ? PoseVector(found->m_HintT) : Vector3f(0.0f, 0.0f, 0.0f);
}

void Animator::SetHintPosition(int32_t goal, const Vector3f& position)
{
    if (HumanGoal* found = GetGoal(goal))
        found->m_HintT = PoseFloat3(position);
}

float Animator::GetHintWeightPosition(int32_t goal) const
{
    const HumanGoal* found = GetGoal(goal);
    return found != nullptr ? found->m_HintWeightT : 0.0f;
}

void Animator::SetHintWeightPosition(int32_t goal, float weight)
{
    if (HumanGoal* found = GetGoal(goal))
        found->m_HintWeightT = weight;
}

void Animator::SetLookAtPosition(const Vector3f& position)
{
    if (HumanPose* pose = GetGoalPose())
        pose->m_LookAtPosition = PoseFloat3(position);
}

void Animator::SetLookAtClampWeight(float weight)
{
    if (HumanPose* pose = GetGoalPose())
        pose->m_LookAtWeight.x = weight;
}

void Animator::SetLookAtBodyWeight(float weight)
{
    if (HumanPose* pose = GetGoalPose())
        pose->m_LookAtWeight.y = weight;
}

void Animator::SetLookAtHeadWeight(float weight)
{
    if (HumanPose* pose = GetGoalPose())
        pose->m_LookAtWeight.z = weight;
}

void Animator::SetLookAtEyesWeight(float weight)
{
    if (HumanPose* pose = GetGoalPose())
        pose->m_LookAtWeight.w = weight;
}

void Animator::SetTarget(int32_t target, float normalizedTime)
{
    if (!IsInitializedWithBindings() || m_AvatarDataSet.m_Input == nullptr || uint32_t(target) > kAnimatorLastTarget)
        return;
    m_AvatarDataSet.m_Input->m_Index = target;
    m_AvatarDataSet.m_Input->m_FirstFactor = normalizedTime;
}

bool Animator::GetStabilizeFeet() const
{
    return IsInitialized() && m_AvatarDataSet.m_Input != nullptr && m_AvatarDataSet.m_Input->m_StabilizeFeet;
}

void Animator::SetStabilizeFeet(bool stabilize)
{
    if (IsInitialized() && m_AvatarDataSet.m_Input != nullptr)
        m_AvatarDataSet.m_Input->m_StabilizeFeet = stabilize;
}

float Animator::GetFeetPivotActive() const
{
    return IsInitialized() && m_AvatarDataSet.m_Input != nullptr ? m_AvatarDataSet.m_Input->m_PivotCorrectionFactor
                                                                 : 0.0f;
}

void Animator::SetFeetPivotActive(float active)
{
    if (IsInitialized() && m_AvatarDataSet.m_Input != nullptr)
        m_AvatarDataSet.m_Input->m_PivotCorrectionFactor = active;
}

bool Animator::GetLayersAffectMassCenter() const
{
    return IsInitialized() && m_AvatarDataSet.m_Input != nullptr && m_AvatarDataSet.m_Input->m_LayersAffectMassCenter;
}

void Animator::SetLayersAffectMassCenter(bool affect)
{
    if (IsInitialized() && m_AvatarDataSet.m_Input != nullptr)
        m_AvatarDataSet.m_Input->m_LayersAffectMassCenter = affect;
}

bool Animator::IsBoneTransform(const Transform* transform) const
{
    const SkeletonTransformBindings* skeleton = m_AvatarDataSet.m_Skeleton;
    if (!IsInitialized() || skeleton == nullptr || transform == nullptr)
        return false;
    if (m_HasTransformHierarchy)
        return std::find(skeleton->m_Transforms, skeleton->m_Transforms + skeleton->m_NodeCount, transform) !=
               skeleton->m_Transforms + skeleton->m_NodeCount;
    for (uint32_t i = 0; i < skeleton->m_ExposedCount; ++i)
    {
        if (skeleton->m_Exposed[i].m_Transform == transform && skeleton->m_Exposed[i].m_OwnNode != -1)
            return true;
    }
    return false;
}

Transform* Animator::GetBoneTransform(int32_t humanBone) const
{
    const Avatar* avatar = GetAvatar();
    const AvatarConstant* constant = m_AvatarDataSet.m_Constant;
    const SkeletonTransformBindings* skeleton = m_AvatarDataSet.m_Skeleton;
    if (!IsInitialized() || avatar == nullptr || constant == nullptr || skeleton == nullptr || !IsHumanConstant(*constant))
        return nullptr;
    const int32_t node = AvatarGetHumanBoneSkeletonIndex(*avatar, humanBone);
    if (node < 0 || uint32_t(node) >= constant->m_HumanSkeletonIndexCount)
        return nullptr;
    const int32_t avatarNode = constant->m_HumanSkeletonIndexArray.Get()[node];
    if (avatarNode < 0)
        return nullptr;
    if (m_HasTransformHierarchy)
        return uint32_t(avatarNode) < skeleton->m_NodeCount ? skeleton->m_Transforms[avatarNode] : nullptr;
    for (uint32_t i = 0; i < skeleton->m_ExposedCount; ++i)
    {
        if (skeleton->m_Exposed[i].m_OwnNode == avatarNode)
            return skeleton->m_Exposed[i].m_Transform;
    }
    return nullptr;
}

int32_t Animator::SetBoneLocalRotation(int32_t humanBone, const Quaternionf& rotation)
{
    const Avatar* avatar = GetAvatar();
    const AvatarConstant* constant = m_AvatarDataSet.m_Constant;
    if (!IsInitialized() || avatar == nullptr || constant == nullptr || !IsHumanConstant(*constant))
        return 0;
    const int32_t node = AvatarGetHumanBoneSkeletonIndex(*avatar, humanBone);
    if (node == -1)
        return -1;
    // The index comes from the avatar asset while the pose was made from the bound constant: the
    // two may disagree after the asset changed, so the pose's own count decides.
    SkeletonPose* pose = m_AvatarDataSet.m_Output != nullptr ? m_AvatarDataSet.m_Output->m_LocalPose : nullptr;
    if (pose == nullptr || node < 0 || uint32_t(node) >= pose->m_Count)
        return -1;
    pose->m_X.Get()[node].q = PoseFloat4(rotation);
    return node;
}

bool Animator::IsHumanConstant(const AvatarConstant& constant)
{
    const Human* human = constant.m_Human.Get();
    return human != nullptr && !human->m_Skeleton.IsNull() && human->m_Skeleton->m_Count != 0;
}
