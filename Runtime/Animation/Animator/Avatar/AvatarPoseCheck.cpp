// The avatar builder's pose check: the human's reference pose against the avatar's default pose.

#include "Runtime/Animation/Animator/Avatar/AvatarBuilder.h"

#include "Runtime/Animation/Animator/ClipBindings/AnimatorMessages.h"
#include "Runtime/Animation/Runtime/Constants/AvatarConstant.h"
#include "Runtime/Animation/Runtime/Constants/Human.h"
#include "Runtime/Animation/Runtime/Constants/Skeleton.h"
#include "Runtime/Animation/Runtime/Math/SkeletonPose.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"
#include "Runtime/Serialize/RuntimeAllocator.h"

#include <cmath>
#include <cstdio>

namespace
{
constexpr float kMaxPositionErrorMillimetres = 1.0f;
constexpr float kMaxRotationErrorDegrees = 0.05f;
constexpr float kDegreesPerRadian = 57.29578f;

void AppendLine(std::string& report, const char* format, const std::string& name, float error)
{
    char line[512];
    snprintf(line, sizeof(line), format, name.c_str(), double(error));
    report += line;
}

// Compares one human node; false (with its lines) when it is off.
bool CheckHumanNode(const AvatarConstant& constant, const Human& human, const SkeletonPose& carried, int32_t node,
                    const AvatarBuilder::NamedTransformList& skeleton, std::string& report)
{
    const SkeletonPose& reference = *human.m_SkeletonPose;
    if (node < 0 || uint32_t(node) >= carried.m_Count || uint32_t(node) >= reference.m_Count)
        return true;
    const xform& a = carried.m_X[uint32_t(node)];
    const xform& b = reference.m_X[uint32_t(node)];
    const float dx = a.t.x - b.t.x, dy = a.t.y - b.t.y, dz = a.t.z - b.t.z;
    const float positionError = sqrtf(dx * dx + dy * dy + dz * dz) / human.m_Scale * 1000.0f;
    const float cosine = fminf(1.0f, fabsf(Dot4(a.q, b.q)));
    const float rotationError = 2.0f * acosf(cosine) * kDegreesPerRadian;
    if (positionError <= kMaxPositionErrorMillimetres && rotationError <= kMaxRotationErrorDegrees)
        return true;
    std::string name;
    if (uint32_t(node) < constant.m_HumanSkeletonIndexCount)
    {
        const int32_t avatarNode = constant.m_HumanSkeletonIndexArray[uint32_t(node)];
        if (avatarNode >= 0 && size_t(avatarNode) < skeleton.size())
            name = skeleton[size_t(avatarNode)].name;
    }
    if (positionError > kMaxPositionErrorMillimetres)
        AppendLine(report, AnimatorMessages::kPosePositionErrorFormat, name, positionError);
    if (rotationError > kMaxRotationErrorDegrees)
        AppendLine(report, AnimatorMessages::kPoseRotationErrorFormat, name, rotationError);
    return false;
}
}

bool AvatarBuilder::CheckPose(const AvatarConstant& constant, const NamedTransformList& skeleton, std::string& report)
{
    const Human* human = constant.m_Human.Get();
    const Skeleton* humanSkeleton = human != nullptr ? human->m_Skeleton.Get() : nullptr;
    if (humanSkeleton == nullptr || humanSkeleton->m_Count == 0)
        return true;
    const Skeleton* avatarSkeleton = constant.m_AvatarSkeleton.Get();
    const SkeletonPose* defaultPose = constant.m_DefaultPose.Get();
    if (avatarSkeleton == nullptr || defaultPose == nullptr || human->m_SkeletonPose.IsNull())
        return true;

    LabelRuntimeAllocator allocator(kMemTempAlloc);
    SkeletonPose* carried = AllocSkeletonPose(*humanSkeleton, allocator);
    if (carried == nullptr)
        return true;
    CopySkeletonPose(*human->m_SkeletonPose, *carried);
    CopySkeletonPoseByID(*avatarSkeleton, *defaultPose, *humanSkeleton, *carried);

    bool matches = true;
    for (int32_t node : human->m_HumanBoneIndex)
        matches = CheckHumanNode(constant, *human, *carried, node, skeleton, report) && matches;
    for (const OffsetPtr<Hand>* hand : {&human->m_LeftHand, &human->m_RightHand})
    {
        if (hand->IsNull())
            continue;
        for (int32_t node : (*hand)->m_HandBoneIndex)
            matches = CheckHumanNode(constant, *human, *carried, node, skeleton, report) && matches;
    }
    FreeSkeletonPose(carried, allocator);
    return matches;
}
