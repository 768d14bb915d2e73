#pragma once
// Test support of the Animator's tests: besides the nodes and laid-out clips of the clip bindings'
// support, the avatar of a character of three bones and the T-pose humanoid rig as transforms with
// its description.

#include "Runtime/Animation/Animator/Avatar/Avatar.h"
#include "Runtime/Animation/Animator/Avatar/HumanDescription.h"
#include "Runtime/Animation/Animator/Avatar/HumanTrait.h"
#include "Runtime/Animation/Animator/ClipBindings/Testing/ClipBindingTestSupport.h"
#include "Runtime/Animation/Runtime/Human/Testing/HumanoidRig.h"
#include "Runtime/Animation/Runtime/Constants/AvatarConstant.h"
#include "Runtime/Animation/Runtime/Constants/Skeleton.h"
#include "Runtime/Animation/Runtime/Math/SkeletonPose.h"
#include "Runtime/Transform/Transform.h"

#include <string>
#include <vector>

namespace AnimatorTestSupport
{
// The avatar of Character > Hips > Spine > Head: the skeleton over the paths with its table of
// strings, the default pose standing the bones 1, 0.5 and 0.25 up with the spine turned by
// spineRotation (as given: the pose normalises it on write), and the nodes' names.
inline void BuildThreeBoneAvatar(Avatar& avatar, const float4& spineRotation)
{
    RuntimeAllocator& allocator = avatar.GetAllocator();
    Skeleton* skeleton = AllocSkeleton(4, 0, allocator);
    const int32_t parents[] = {-1, 0, 1, 2};
    const char* paths[] = {"", "Hips", "Hips/Spine", "Hips/Spine/Head"};
    for (uint32_t n = 0; n < 4; ++n)
    {
        skeleton->m_Node[n].m_ParentId = parents[n];
        skeleton->m_ID[n] = HashAndStoreName(avatar.GetTableOfStrings(), paths[n]);
    }
    SkeletonPose* pose = AllocSkeletonPose(*skeleton, allocator);
    SkeletonPose* defaultPose = AllocSkeletonPose(*skeleton, allocator);
    defaultPose->m_X[1].t = float3(0.0f, 1.0f, 0.0f);
    defaultPose->m_X[2].t = float3(0.0f, 0.5f, 0.0f);
    defaultPose->m_X[2].q = spineRotation;
    defaultPose->m_X[3].t = float3(0.0f, 0.25f, 0.0f);
    AvatarConstant* constant = CreateAvatarConstant(skeleton, pose, defaultPose, nullptr, nullptr, -1, IdentityXform(), allocator);
    AllocBlobWordArray(constant->m_SkeletonNameIDCount, constant->m_SkeletonNameIDArray, 4, allocator);
    const char* names[] = {"Character", "Hips", "Spine", "Head"};
    for (uint32_t n = 0; n < 4; ++n)
        constant->m_SkeletonNameIDArray[n] = Crc(names[n]);
    avatar.SetAvatarConstant(constant, 1024);
}
// The T-pose rig as transforms (positions only) under a new root, and a description mapping every
// human row, fingers only when asked. The caller destroys the root's game object.
inline Transform* NewHumanRig(HumanDescription& description, bool fingers)
{
    HumanoidRig::RigNodeRow rows[HumanoidRig::kRowCount];
    HumanoidRig::FillRigRows(rows);
    std::vector<Transform*> nodes(HumanoidRig::kRowCount, nullptr);
    for (int32_t r = 0; r < HumanoidRig::kRowCount; ++r)
    {
        const HumanoidRig::RigNodeRow& row = rows[r];
        // Finger rows are unnamed: they take their human name without blanks.
        std::string name = row.name != nullptr ? row.name : "";
        if (row.name == nullptr)
        {
            const std::string spaced = row.leftFinger >= 0 ? HumanTrait::LeftHandBoneName(row.leftFinger)
                                                           : HumanTrait::RightHandBoneName(row.rightFinger);
            for (char c : spaced)
            {
                if (c != ' ')
                    name += c;
            }
        }
        if (row.parent < 0)
        {
            nodes[r] = NewNode(name.c_str());
            continue;
        }
        nodes[r] = NewNode(name.c_str(), nodes[row.parent]);
        const HumanoidRig::RigNodeRow& parent = rows[row.parent];
        nodes[r]->SetLocalPosition(Vector3f(row.x - parent.x, row.y - parent.y, row.z - parent.z));
        std::string humanName;
        if (row.bone >= 0)
            humanName = HumanTrait::BoneName(row.bone);
        else if (fingers && row.leftFinger >= 0)
            humanName = HumanTrait::LeftHandBoneName(row.leftFinger);
        else if (fingers && row.rightFinger >= 0)
            humanName = HumanTrait::RightHandBoneName(row.rightFinger);
        if (!humanName.empty())
        {
            HumanBoneDescription bone;
            bone.m_BoneName = name;
            bone.m_HumanName = humanName;
            description.m_Human.push_back(bone);
        }
    }
    return nodes[0];
}
} // namespace AnimatorTestSupport
