#include "Runtime/Animation/Runtime/Clips/RootMotionValues.h"

#include "Runtime/Animation/Runtime/Constants/AvatarConstant.h"
#include "Runtime/Animation/Runtime/Constants/Skeleton.h"
#include "Runtime/Animation/Runtime/Math/SkeletonPose.h"
#include "Runtime/Animation/Runtime/Values/ValueArrayTransfers.h"

namespace
{
// Every root-motion node maps onto an avatar node the binding table covers, and the poses hold the
// chain: the value transfers index both without checks.
bool ChainFitsTheTable(const AvatarConstant& avatar, const Skeleton& chain, uint32_t nodeCount,
                       const SkeletonPose& local, const SkeletonPose& global)
{
    const int32_t* map = avatar.m_RootMotionSkeletonIndexArray.Get();
    const SkeletonPose* avatarPose = avatar.m_AvatarSkeletonPose.Get();
    if (chain.m_Count == 0 || map == nullptr || avatar.m_RootMotionSkeletonIndexCount != chain.m_Count ||
        avatarPose == nullptr || local.m_Count < chain.m_Count || global.m_Count < chain.m_Count)
        return false;
    for (uint32_t i = 0; i < chain.m_Count; ++i)
    {
        if (map[i] < 0 || uint32_t(map[i]) >= nodeCount || uint32_t(map[i]) >= avatarPose->m_Count)
            return false;
    }
    return true;
}
} // namespace

bool ApplyRootXformToValues(const AvatarConstant& avatar, const TransformValueBinding* nodeBindings, uint32_t nodeCount,
                            const xform& rootX, ValueArray& values, SkeletonPose& local, SkeletonPose& global)
{
    const Skeleton* chain = avatar.m_RootMotionSkeleton.Get();
    if (chain == nullptr || nodeBindings == nullptr || !ChainFitsTheTable(avatar, *chain, nodeCount, local, global))
        return false;
    const int32_t* map = avatar.m_RootMotionSkeletonIndexArray.Get();
    const int32_t bone = int32_t(chain->m_Count) - 1;
    WriteBoundValuesToPoseChain(*chain, *avatar.m_AvatarSkeletonPose, values, nodeBindings, map, local, bone, -1);
    // The chain's root is the rig itself, whose skeleton pose is where it stood in the scene when
    // its avatar was built. The root xform is motion in the rig's own space, so the parts no value
    // animates are the identity there: the rig's placement must not reach the bone.
    const TransformValueBinding& root = nodeBindings[map[0]];
    const xform identity = IdentityXform();
    if (root.m_PositionIndex == -1)
        local.m_X[0].t = identity.t;
    if (root.m_QuaternionIndex == -1)
        local.m_X[0].q = identity.q;
    if (root.m_ScaleIndex == -1)
        local.m_X[0].s = identity.s;
    ComposeSkeletonGlobalPoseAll(*chain, local, global);
    local.m_X[0] = rootX;
    // The chain above the bone moves with the root; the bone's own global stays where the clip put
    // it, and its local is taken under the moved chain.
    const int32_t parent = chain->m_Node[bone].m_ParentId;
    if (avatar.m_RootMotionBoneIndex > 0 && parent >= 0)
        ComposeSkeletonGlobalPose(*chain, local, global, parent, -1);
    DecomposeSkeletonLocalPose(*chain, global, local, bone, bone);
    SetIdentityXform(local.m_X[0]);
    CopyPoseChainToBoundValues(*chain, local, nodeBindings, map, values, bone, -1);
    return true;
}
