#include "Runtime/Animation/Runtime/Human/HumanMuscles.h"

#include "Runtime/Animation/Runtime/Constants/Human.h"
#include "Runtime/Animation/Runtime/Human/HumanNames.h"
#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Animation/Runtime/Human/MuscleAxes.h"
#include "Runtime/Animation/Runtime/Math/SkeletonPose.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"

namespace HumanMusclesDetail
{
// Per phalanx, the finger muscle (k within the finger) on its y and z axes (-1 none).
const int32_t kPhalanxMuscleY[kPhalanxCount] = {kFingerSpread, -1, -1};
const int32_t kPhalanxMuscleZ[kPhalanxCount] = {kFingerStretched1, kFingerStretched2, kFingerStretched3};

void FoldInto(HumanPose& pose, int32_t to, int32_t from, float share)
{
    pose.m_DoFArray[to] += share * pose.m_DoFArray[from];
    pose.m_DoFArray[from] = 0.0f;
}

const Axes& PostAxes(const Human& human, int32_t node)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    return skeleton.m_AxesArray[skeleton.m_Node[node].m_AxesId];
}
}

void HumanBoneMusclesToRotation(const Human& human, const HumanPose& pose, SkeletonPose& skeletonPose, int32_t bone)
{
    const int32_t node = human.m_HumanBoneIndex[bone];
    if (node < 0)
        return;
    float muscles[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int32_t axis = 0; axis < 3; ++axis)
    {
        const int32_t muscle = GetMuscleFromBone(bone, axis);
        if (muscle >= 0)
            muscles[axis] = pose.m_DoFArray[muscle];
    }
    AxesMusclesToRotation(*human.m_Skeleton, skeletonPose, float4{muscles[0], muscles[1], muscles[2], 0.0f}, node);
}

void HumanPoseToSkeletonRotations(const Human& human, const HumanPose& pose, SkeletonPose& skeletonPose)
{
    for (int32_t bone = 1; bone < kHumanBoneCount; ++bone)
        HumanBoneMusclesToRotation(human, pose, skeletonPose, bone);
    if (human.m_HasLeftHand)
        HandPoseToSkeletonRotations(*human.m_LeftHand, *human.m_Skeleton, pose.m_LeftHandPose, skeletonPose);
    if (human.m_HasRightHand)
        HandPoseToSkeletonRotations(*human.m_RightHand, *human.m_Skeleton, pose.m_RightHandPose, skeletonPose);
}

void HumanBoneRotationToMuscles(const Human& human, const SkeletonPose& skeletonPose, HumanPose& pose, int32_t bone)
{
    const int32_t node = human.m_HumanBoneIndex[bone];
    if (node < 0)
        return;
    const float4 m = AxesRotationToMuscles(*human.m_Skeleton, skeletonPose, node);
    const float values[3] = {m.x, m.y, m.z};
    for (int32_t axis = 0; axis < 3; ++axis)
    {
        const int32_t muscle = GetMuscleFromBone(bone, axis);
        if (muscle >= 0)
            pose.m_DoFArray[muscle] = values[axis];
    }
}

void SkeletonRotationsToHumanPose(const Human& human, const SkeletonPose& skeletonPose, HumanPose& pose)
{
    for (int32_t bone = 1; bone < kHumanBoneCount; ++bone)
        HumanBoneRotationToMuscles(human, skeletonPose, pose, bone);
    if (human.m_HasLeftHand)
        SkeletonRotationsToHandPose(*human.m_LeftHand, *human.m_Skeleton, skeletonPose, pose.m_LeftHandPose, 0.0f);
    if (human.m_HasRightHand)
        SkeletonRotationsToHandPose(*human.m_RightHand, *human.m_Skeleton, skeletonPose, pose.m_RightHandPose, 0.0f);
}

void HandPoseToSkeletonRotations(const Hand& hand, const Skeleton& skeleton, const HandPose& handPose,
                                 SkeletonPose& skeletonPose)
{
    using namespace HumanMusclesDetail;
    for (int32_t finger = 0; finger < kFingerCount; ++finger)
    {
        const float* muscles = handPose.m_DoFArray + finger * kMusclesPerFinger;
        for (int32_t phalanx = 0; phalanx < kPhalanxCount; ++phalanx)
        {
            const int32_t node = hand.m_HandBoneIndex[finger * kPhalanxCount + phalanx];
            if (node < 0)
                continue;
            const int32_t y = kPhalanxMuscleY[phalanx];
            const float4 m{0.0f, y < 0 ? 0.0f : muscles[y], muscles[kPhalanxMuscleZ[phalanx]], 0.0f};
            AxesMusclesToRotation(skeleton, skeletonPose, m, node);
        }
    }
}

void SkeletonRotationsToHandPose(const Hand& hand, const Skeleton& skeleton, const SkeletonPose& skeletonPose,
                                 HandPose& handPose, float offset)
{
    using namespace HumanMusclesDetail;
    for (int32_t finger = 0; finger < kFingerCount; ++finger)
    {
        float* muscles = handPose.m_DoFArray + finger * kMusclesPerFinger;
        for (int32_t phalanx = 0; phalanx < kPhalanxCount; ++phalanx)
        {
            const int32_t node = hand.m_HandBoneIndex[finger * kPhalanxCount + phalanx];
            if (node < 0)
                continue;
            const float4 m = AxesRotationToMuscles(skeleton, skeletonPose, node);
            const int32_t y = kPhalanxMuscleY[phalanx];
            if (y >= 0)
                muscles[y] = m.y + offset;
            muscles[kPhalanxMuscleZ[phalanx]] = m.z + offset;
        }
    }
}

void FoldMissingBoneMuscles(const Human& human, HumanPose& pose)
{
    using namespace HumanMusclesDetail;
    const int32_t* bones = human.m_HumanBoneIndex;
    if (bones[kNeck] < 0)
    {
        for (int32_t k = 0; k < 3; ++k)
            FoldInto(pose, GetMuscleFromBone(kHead, 2 - k), GetMuscleFromBone(kNeck, 2 - k), 1.0f);
    }
    if (bones[kChest] < 0)
    {
        for (int32_t k = 0; k < 3; ++k)
            FoldInto(pose, GetMuscleFromBone(kSpine, 2 - k), GetMuscleFromBone(kChest, 2 - k), 1.0f);
    }
    // A shoulder's motion is carried by its arm at the ratio of their ranges.
    const float kDownUpShare = 0.15f;
    const float kFrontBackShare = 0.28125f;
    if (bones[kLeftShoulder] < 0)
    {
        FoldInto(pose, GetMuscleFromBone(kLeftUpperArm, 2), GetMuscleFromBone(kLeftShoulder, 2), kDownUpShare);
        FoldInto(pose, GetMuscleFromBone(kLeftUpperArm, 1), GetMuscleFromBone(kLeftShoulder, 1), kFrontBackShare);
    }
    if (bones[kRightShoulder] < 0)
    {
        FoldInto(pose, GetMuscleFromBone(kRightUpperArm, 2), GetMuscleFromBone(kRightShoulder, 2), kDownUpShare);
        FoldInto(pose, GetMuscleFromBone(kRightUpperArm, 1), GetMuscleFromBone(kRightShoulder, 1), kFrontBackShare);
    }
}

float4 ApplyBonePostRotation(const Human& human, int32_t node, const float4& q)
{
    const simd::v4 post = simd::Load(HumanMusclesDetail::PostAxes(human, node).m_PostQ);
    return simd::Store(simd::Normalize4(simd::QuatMul(simd::Load(q), post)));
}

float4 RemoveBonePostRotation(const Human& human, int32_t node, const float4& q)
{
    const simd::v4 post = simd::Load(HumanMusclesDetail::PostAxes(human, node).m_PostQ);
    return simd::Store(simd::Normalize4(simd::QuatMul(simd::Load(q), simd::QuatConj(post))));
}

xform GetHandleXformInBoneFrame(const Human& human, const Handle& handle)
{
    const uint32_t bone = handle.m_ParentHumanIndex;
    if (bone >= uint32_t(kHumanBoneCount) || human.m_HumanBoneIndex[bone] < 0)
        return IdentityXform();
    const int32_t node = human.m_HumanBoneIndex[bone];
    const xform& N = human.m_SkeletonPose->m_X[node];
    const simd::v4 conjPost = simd::QuatConj(simd::Load(HumanMusclesDetail::PostAxes(human, node).m_PostQ));
    const simd::v4 scale = simd::Load(N.s);
    xform result;
    result.t = simd::Store(simd::QuatRotate(conjPost, _mm_mul_ps(scale, simd::Load(handle.m_X.t))));
    result.q = simd::Store(simd::QuatMul(conjPost, simd::Load(handle.m_X.q)));
    result.s = simd::Store(_mm_mul_ps(scale, simd::Load(handle.m_X.s)));
    return result;
}
