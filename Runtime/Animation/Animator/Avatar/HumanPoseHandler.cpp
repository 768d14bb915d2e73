#include "Runtime/Animation/Animator/Avatar/HumanPoseHandler.h"

#include "Runtime/Animation/Animator/ClipBindings/AnimatorBindingSet.h"
#include "Runtime/Animation/Animator/Avatar/Avatar.h"
#include "Runtime/Animation/Animator/Avatar/AvatarQueries.h"
#include "Runtime/Animation/Runtime/Constants/AvatarConstant.h"
#include "Runtime/Animation/Runtime/Constants/Human.h"
#include "Runtime/Animation/Runtime/Constants/Skeleton.h"
#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Animation/Runtime/Human/HumanRetargeting.h"
#include "Runtime/Animation/Runtime/Math/SkeletonPose.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"
#include "Runtime/Transform/Transform.h"

#include <cstring>

namespace HumanPoseHandlerDetail
{
constexpr uint32_t kBodyMuscles = kHumanMuscleCount;
constexpr uint32_t kHandMuscles = kHandMuscleCount;
} // namespace HumanPoseHandlerDetail

using namespace HumanPoseHandlerDetail;

bool HumanPoseHandler::CanHandle(const Avatar& avatar)
{
    const AvatarConstant* constant = AvatarGetConstant(avatar);
    return AvatarIsHuman(avatar) && constant != nullptr && !constant->m_AvatarSkeleton.IsNull() &&
           constant->m_HumanSkeletonIndexCount != 0;
}

HumanPoseHandler::HumanPoseHandler(Avatar& avatar, Transform& root)
    : m_Allocator(kMemAnimation), m_Constant(AvatarGetConstant(avatar)), m_AvatarID(avatar.GetInstanceID()),
      m_ConstantVersion(avatar.GetConstantVersion()), m_Root(&root), m_RootID(root.GetInstanceID())
{
    if (!CanHandle(avatar))
    {
        m_Constant = nullptr;
        return;
    }
    const Skeleton& avatarSkeleton = *m_Constant->m_AvatarSkeleton;
    const Skeleton& humanSkeleton = *m_Constant->m_Human->m_Skeleton;
    m_Bindings = CreateSkeletonTransformBindings(root, *m_Constant, m_Allocator);
    m_AvatarLocal = AllocSkeletonPose(avatarSkeleton, m_Allocator);
    m_AvatarGlobal = AllocSkeletonPose(avatarSkeleton, m_Allocator);
    bool complete = m_Bindings != nullptr && m_AvatarLocal != nullptr && m_AvatarGlobal != nullptr;
    for (SkeletonPose*& pose : m_HumanPoses)
    {
        pose = AllocSkeletonPose(humanSkeleton, m_Allocator);
        complete = complete && pose != nullptr;
    }
    if (!complete)
    {
        Release();
        m_Constant = nullptr;
    }
}

HumanPoseHandler::~HumanPoseHandler()
{
    Release();
}

void HumanPoseHandler::Release()
{
    DestroySkeletonTransformBindings(m_Bindings, m_Allocator);
    m_Bindings = nullptr;
    FreeSkeletonPose(m_AvatarLocal, m_Allocator);
    FreeSkeletonPose(m_AvatarGlobal, m_Allocator);
    m_AvatarLocal = m_AvatarGlobal = nullptr;
    for (SkeletonPose*& pose : m_HumanPoses)
    {
        FreeSkeletonPose(pose, m_Allocator);
        pose = nullptr;
    }
}

bool HumanPoseHandler::IsUsable(uint32_t muscleCount) const
{
    if (m_Constant == nullptr || muscleCount < kMuscleCount)
        return false;
    // The avatar may have been destroyed, rebuilt or reloaded since: the bound constant is only read
    // while the avatar still holds it, and the root only while it is still alive. A new constant
    // can lie where the old one was, so the version decides, not the address.
    const Avatar* avatar = dynamic_cast<const Avatar*>(Object::FindByInstanceID(m_AvatarID, false));
    if (avatar == nullptr || avatar->GetConstantVersion() != m_ConstantVersion)
        return false;
    return Object::FindByInstanceID(m_RootID, false) == m_Root;
}

bool HumanPoseHandler::GetHumanPose(float4& bodyPosition, float4& bodyRotation, float* muscles, uint32_t muscleCount)
{
    if (muscles == nullptr || !IsUsable(muscleCount))
        return false;
    const Skeleton& avatarSkeleton = *m_Constant->m_AvatarSkeleton;
    const Human& human = *m_Constant->m_Human;
    const Skeleton& humanSkeleton = *human.m_Skeleton;
    const int32_t r = m_Constant->m_HumanSkeletonIndexArray[0];

    // Unbound nodes keep the pose the avatar was built with.
    CopySkeletonPose(*m_Constant->m_DefaultPose, *m_AvatarLocal);
    ReadSkeletonPose(*m_Bindings, *m_AvatarLocal);
    SkeletonPose& pose1 = *m_HumanPoses[0];
    CopySkeletonPoseByID(avatarSkeleton, *m_AvatarLocal, humanSkeleton, pose1);
    if (r >= 0)
    {
        ComposeSkeletonGlobalPose(avatarSkeleton, *m_AvatarLocal, *m_AvatarGlobal, r, 0);
        pose1.m_X[0] = m_AvatarGlobal->m_X[r];
    }
    else
        pose1.m_X[0] = IdentityXform();

    HumanPose humanPose;
    ResetHumanPose(humanPose);
    RetargetSkeletonToHumanPose(human, pose1, humanPose, *m_HumanPoses[1], *m_HumanPoses[2], *m_HumanPoses[3],
                                *m_HumanPoses[4], nullptr);

    bodyPosition = float4{humanPose.m_RootX.t.x, humanPose.m_RootX.t.y, humanPose.m_RootX.t.z, 0.0f};
    bodyRotation = NormalizeAvatarRotation(humanPose.m_RootX.q);
    std::memcpy(muscles, humanPose.m_DoFArray, sizeof(float) * kBodyMuscles);
    std::memcpy(muscles + kBodyMuscles, humanPose.m_LeftHandPose.m_DoFArray, sizeof(float) * kHandMuscles);
    std::memcpy(muscles + kBodyMuscles + kHandMuscles, humanPose.m_RightHandPose.m_DoFArray, sizeof(float) * kHandMuscles);
    return true;
}

bool HumanPoseHandler::SetHumanPose(const float4& bodyPosition, const float4& bodyRotation, const float* muscles,
                                    uint32_t muscleCount)
{
    if (muscles == nullptr || !IsUsable(muscleCount))
        return false;
    const Skeleton& avatarSkeleton = *m_Constant->m_AvatarSkeleton;
    const Human& human = *m_Constant->m_Human;
    const int32_t r = m_Constant->m_HumanSkeletonIndexArray[0];

    const Vector3f p = m_Root->GetPosition();
    const Quaternionf q = m_Root->GetRotation();
    const Vector3f s = m_Root->GetLossyScale();
    xform rootX;
    rootX.t = float3(p.x, p.y, p.z, 0.0f);
    rootX.q = float4{q.x, q.y, q.z, q.w};
    rootX.s = float3(s.x, s.y, s.z, 0.0f);

    HumanPose humanPose;
    ResetHumanPose(humanPose);
    humanPose.m_RootX.t = float3(bodyPosition.x, bodyPosition.y, bodyPosition.z, 0.0f);
    humanPose.m_RootX.q = bodyRotation;
    std::memcpy(humanPose.m_DoFArray, muscles, sizeof(float) * kBodyMuscles);
    std::memcpy(humanPose.m_LeftHandPose.m_DoFArray, muscles + kBodyMuscles, sizeof(float) * kHandMuscles);
    std::memcpy(humanPose.m_RightHandPose.m_DoFArray, muscles + kBodyMuscles + kHandMuscles, sizeof(float) * kHandMuscles);

    HumanPose work;
    SkeletonPose& pose1 = *m_HumanPoses[0];
    SkeletonPose& pose2 = *m_HumanPoses[1];
    // The body is placed where GetHumanPose reports it: in the space the root's own transform already
    // applies through the avatar's node chain below. Placing it relative to the root as well would
    // move a rig whose root is away from the origin by that offset a second time on every set.
    RetargetHumanToSkeletonPose(human, humanPose, nullptr, IdentityXform(), work, pose1, pose2);
    CopySkeletonPose(pose1, pose2);
    DistributeLimbTwist(human, pose2, *m_HumanPoses[2]);

    CopySkeletonPose(*m_Constant->m_AvatarSkeletonPose, *m_AvatarLocal);
    m_AvatarLocal->m_X[0] = rootX;
    if (r >= 0 && pose2.m_Count > 1)
    {
        // The hips are placed in the space of the node standing for the human root; that node keeps
        // its own local transform.
        ComposeSkeletonGlobalPose(avatarSkeleton, *m_AvatarLocal, *m_AvatarGlobal, r, 0);
        const xform hipsGlobal = XformMul(pose2.m_X[0], pose2.m_X[1]);
        pose2.m_X[1] = XformInvMul(m_AvatarGlobal->m_X[r], hipsGlobal);
        pose2.m_X[0] = m_AvatarLocal->m_X[r];
    }
    const uint32_t count = m_Constant->m_HumanSkeletonIndexCount < pose2.m_Count ? m_Constant->m_HumanSkeletonIndexCount
                                                                                 : pose2.m_Count;
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t node = m_Constant->m_HumanSkeletonIndexArray[i];
        if (node >= 0 && static_cast<uint32_t>(node) < m_AvatarLocal->m_Count)
            m_AvatarLocal->m_X[node] = pose2.m_X[i];
    }
    WriteSkeletonPose(*m_Bindings, *m_AvatarLocal, 1);
    m_Root->SendPendingChangeMessages();
    return true;
}
