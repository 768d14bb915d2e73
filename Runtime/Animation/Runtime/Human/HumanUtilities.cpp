#include "Runtime/Animation/Runtime/Human/HumanUtilities.h"

#include "Runtime/Animation/Runtime/Constants/Human.h"
#include "Runtime/Animation/Runtime/Human/HumanNames.h"
#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Animation/Runtime/Human/MuscleAxes.h"
#include "Runtime/Animation/Runtime/Math/Rotation.h"
#include "Runtime/Animation/Runtime/Math/SkeletonPose.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"

#include <cmath>

namespace HumanUtilitiesDetail
{
// Per body bone, its child bones in the mass tree (-1 ends the list).
const int8_t kBoneChildren[kHumanBoneCount][3] = {
    {kLeftUpperLeg, kRightUpperLeg, kSpine},
    {kLeftLowerLeg, -1, -1},
    {kRightLowerLeg, -1, -1},
    {kLeftFoot, -1, -1},
    {kRightFoot, -1, -1},
    {kLeftToes, -1, -1},
    {kRightToes, -1, -1},
    {kChest, -1, -1},
    {kNeck, kLeftShoulder, kRightShoulder},
    {kHead, -1, -1},
    {kLeftEye, kRightEye, kJaw},
    {kLeftUpperArm, -1, -1},
    {kRightUpperArm, -1, -1},
    {kLeftLowerArm, -1, -1},
    {kRightLowerArm, -1, -1},
    {kLeftHand, -1, -1},
    {kRightHand, -1, -1},
    {-1, -1, -1},
    {-1, -1, -1},
    {-1, -1, -1},
    {-1, -1, -1},
    {-1, -1, -1},
    {-1, -1, -1},
    {-1, -1, -1},
};

const int32_t kGoalEndBones[kGoalCount] = {kLeftFoot, kRightFoot, kLeftHand, kRightHand};
const int32_t kGoalMiddleBones[kGoalCount] = {kLeftLowerLeg, kRightLowerLeg, kLeftLowerArm, kRightLowerArm};
}

float4 ComputeAimRotation(const float4& pivot, const float4& point, const float4& pivotRotation, const float4& offset,
                          const float4& target, const float4& weights)
{
    const simd::v4 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    const simd::v4 toTarget = _mm_sub_ps(simd::Load(target), simd::Load(point));
    const float distance = std::sqrt(simd::GetX(simd::Dot3(toTarget, toTarget)));
    const simd::v4 lookedAt =
        _mm_sub_ps(simd::Load(point), simd::QuatRotate(simd::Load(pivotRotation), _mm_mul_ps(simd::Splat(distance), simd::Load(offset))));
    const simd::v4 u = _mm_and_ps(xyz, _mm_sub_ps(lookedAt, simd::Load(pivot)));
    const simd::v4 v = _mm_and_ps(xyz, _mm_sub_ps(simd::Load(target), simd::Load(pivot)));
    const simd::v4 arc = simd::Load(ShortestArcRotation(simd::Store(u), simd::Store(v)));
    const simd::v4 weighted = simd::SelectXYZ(_mm_mul_ps(arc, simd::Load(weights)), arc);
    return simd::Store(simd::Normalize4(weighted));
}

float4 ComputeWeightedAimRotation(const float4& pivot, const float4& point, const float4& orientation,
                                  const float4& direction, const float4& target, const float4& weights)
{
    return ComputeAimRotation(pivot, point, orientation, direction, target, weights);
}

void CopyBoneGlobalRotation(const Human& human, const SkeletonPose& sourceGlobalPose, SkeletonPose& globalPose,
                            SkeletonPose& localPose, int32_t bone)
{
    const int32_t node = human.m_HumanBoneIndex[bone];
    globalPose.m_X[node].q = sourceGlobalPose.m_X[node].q;
    DecomposeSkeletonLocalRotations(*human.m_Skeleton, globalPose, localPose, node, node);
}

void SetLimbEndRotation(const Human& human, const float4& rotation, int32_t goal, SkeletonPose& localPose,
                        const SkeletonPose& globalPose, SkeletonPose& scratch)
{
    using namespace HumanUtilitiesDetail;
    const int32_t end = kGoalEndBones[goal];
    const int32_t node = human.m_HumanBoneIndex[end];
    const int32_t parent = human.m_Skeleton->m_Node[node].m_ParentId;
    localPose.m_X[node].q = Normalize4(QuatMul(QuatConj(globalPose.m_X[parent].q), rotation));
    TransferEndBoneTwist(human, localPose, scratch, kGoalMiddleBones[goal], end, 0.05f, 1);
}

float AccumulateHumanBoneSubtreeMass(int32_t bone, float masses[])
{
    float mass = kHumanBoneDefaultMass[bone];
    for (int32_t child : HumanUtilitiesDetail::kBoneChildren[bone])
    {
        if (child >= 0)
            mass += AccumulateHumanBoneSubtreeMass(child, masses);
    }
    masses[bone] = mass;
    return mass;
}

float GetHumanPoseRestFactor(const HumanPose& pose, float threshold)
{
    float masses[kHumanBoneCount];
    AccumulateHumanBoneSubtreeMass(kHips, masses);
    float weighted = 0.0f, total = 0.0f;
    for (int32_t muscle = 0; muscle < kHumanMuscleCount; ++muscle)
    {
        const float w = masses[GetBoneFromMuscle(muscle)];
        float c = (threshold - std::fabs(pose.m_DoFArray[muscle])) / threshold;
        c = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
        weighted += c * w;
        total += w;
    }
    return weighted / total;
}
