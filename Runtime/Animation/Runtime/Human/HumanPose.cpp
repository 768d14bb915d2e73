#include "Runtime/Animation/Runtime/Human/HumanPose.h"

#include "Runtime/Animation/Runtime/Constants/BlobTransfer.h"
#include "Runtime/Animation/Runtime/Constants/Human.h"
#include "Runtime/Animation/Runtime/Constants/Skeleton.h"
#include "Runtime/Animation/Runtime/Math/SkeletonPose.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"

const float kHumanBoneDefaultMass[kHumanBoneCount] = {
    12.0f, 10.0f, 10.0f, 4.0f, 4.0f, 0.8f, 0.8f, 2.5f, 24.0f, 1.0f, 4.0f, 0.5f,
    0.5f,  2.0f,  2.0f,  1.5f, 1.5f, 0.5f, 0.5f, 0.2f, 0.2f,  0.0f, 0.0f, 0.0f,
};

namespace
{
const float kOneThird = 0.33333334f;

const float4 kGoalRotationOffsets[kGoalCount] = {
    {0.5f, -0.5f, 0.5f, 0.5f},
    {0.5f, -0.5f, 0.5f, 0.5f},
    {0.70710677f, 0.0f, 0.70710677f, 0.0f},
    {0.0f, 0.70710677f, 0.0f, 0.70710677f},
};

// The three bones of each goal's limb: top, middle, end.
const int32_t kGoalLimbBones[kGoalCount][3] = {
    {kLeftUpperLeg, kLeftLowerLeg, kLeftFoot},
    {kRightUpperLeg, kRightLowerLeg, kRightFoot},
    {kLeftUpperArm, kLeftLowerArm, kLeftHand},
    {kRightUpperArm, kRightLowerArm, kRightHand},
};

bool HasBone(const Human& human, int32_t bone)
{
    return human.m_HumanBoneIndex[bone] >= 0;
}

simd::v4 BonePosition(const Human& human, const SkeletonPose& globalPose, int32_t bone)
{
    return simd::Load(globalPose.m_X[human.m_HumanBoneIndex[bone]].t);
}

simd::v4 Midpoint(simd::v4 a, simd::v4 b)
{
    return _mm_mul_ps(_mm_add_ps(a, b), simd::Splat(0.5f));
}

void SetNeutralHandMuscles(HandPose& hand)
{
    for (float& muscle : hand.m_DoFArray)
        muscle = 0.0f;
}

// The parts of the pose whose flag is clear become neutral; with copy, flagged parts come from src.
void ApplyMask(HumanPose& dst, const HumanPose* src, const HumanPoseMask& mask)
{
    if (!HumanPoseMaskBit(mask, kHumanPoseMaskRootBit))
        dst.m_RootX = IdentityXform();
    else if (src != nullptr)
        dst.m_RootX = src->m_RootX;
    for (int32_t i = 0; i < kHumanMuscleCount; ++i)
    {
        if (!HumanPoseMaskBit(mask, kHumanPoseMaskFirstMuscleBit + i))
            dst.m_DoFArray[i] = 0.0f;
        else if (src != nullptr)
            dst.m_DoFArray[i] = src->m_DoFArray[i];
    }
    for (int32_t goal = 0; goal < kGoalCount; ++goal)
    {
        if (!HumanPoseMaskBit(mask, kHumanPoseMaskFirstGoalBit + goal))
            dst.m_GoalArray[goal].m_X = IdentityXform();
        else if (src != nullptr)
            dst.m_GoalArray[goal].m_X = src->m_GoalArray[goal].m_X;
    }
    if (!HumanPoseMaskBit(mask, kHumanPoseMaskLeftHandBit))
        SetNeutralHandMuscles(dst.m_LeftHandPose);
    else if (src != nullptr)
        CopyHandPoseMuscles(src->m_LeftHandPose, dst.m_LeftHandPose);
    if (!HumanPoseMaskBit(mask, kHumanPoseMaskRightHandBit))
        SetNeutralHandMuscles(dst.m_RightHandPose);
    else if (src != nullptr)
        CopyHandPoseMuscles(src->m_RightHandPose, dst.m_RightHandPose);
    for (int32_t i = 0; i < kTranslationOffsetCount; ++i)
    {
        if (!HumanPoseMaskBit(mask, kHumanPoseMaskFirstTDoFBit + i))
            dst.m_TDoFArray[i] = float3(0.0f, 0.0f, 0.0f, 0.0f);
        else if (src != nullptr)
            dst.m_TDoFArray[i] = src->m_TDoFArray[i];
    }
}

// The quaternion of the matrix with columns x, y, z, its branch chosen so that its t lane is
// positive, normalised.
simd::v4 MatrixColumnsToQuaternion(const float4& x, const float4& y, const float4& z)
{
    const float m00 = x.x, m10 = x.y, m20 = x.z;
    const float m01 = y.x, m11 = y.y, m21 = y.z;
    const float m02 = z.x, m12 = z.y, m22 = z.z;
    float4 q;
    if (m00 >= 0.0f)
    {
        if (m11 + m22 >= 0.0f)
        {
            const float t = 1.0f + m00 + m11 + m22;
            q = float4{m21 - m12, m02 - m20, m10 - m01, t};
        }
        else
        {
            const float t = 1.0f + m00 - m11 - m22;
            q = float4{t, m01 + m10, m20 + m02, m21 - m12};
        }
    }
    else if (m11 - m22 >= 0.0f)
    {
        const float t = 1.0f - m00 + m11 - m22;
        q = float4{m01 + m10, t, m12 + m21, m02 - m20};
    }
    else
    {
        const float t = 1.0f - m00 - m11 + m22;
        q = float4{m20 + m02, m12 + m21, t, m10 - m01};
    }
    return simd::Normalize4(simd::Load(q));
}
}

template<class TransferFunction>
void HumanGoal::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_X, "m_X");
    transfer.Transfer(m_WeightT, "m_WeightT");
    transfer.Transfer(m_WeightR, "m_WeightR");
    transfer.Transfer(m_HintT, "m_HintT");
    transfer.Transfer(m_HintWeightT, "m_HintWeightT");
}

template<class TransferFunction>
void HandPose::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_GrabX, "m_GrabX");
    TransferStaticVector(transfer, m_DoFArray, kHandMuscleCount, "m_DoFArray");
    transfer.Transfer(m_Override, "m_Override");
    transfer.Transfer(m_CloseOpen, "m_CloseOpen");
    transfer.Transfer(m_InOut, "m_InOut");
    transfer.Transfer(m_Grab, "m_Grab");
}

template<class TransferFunction>
void HumanPose::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_RootX, "m_RootX");
    transfer.Transfer(m_LookAtPosition, "m_LookAtPosition");
    transfer.Transfer(m_LookAtWeight, "m_LookAtWeight");
    TransferStaticVector(transfer, m_GoalArray, kGoalCount, "m_GoalArray");
    transfer.Transfer(m_LeftHandPose, "m_LeftHandPose");
    transfer.Transfer(m_RightHandPose, "m_RightHandPose");
    TransferStaticVector(transfer, m_DoFArray, kHumanMuscleCount, "m_DoFArray");
    TransferStaticVector(transfer, m_TDoFArray, kTranslationOffsetCount, "m_TDoFArray");
}

ZANTH_INSTANTIATE_BLOB_TRANSFER(HumanGoal);
ZANTH_INSTANTIATE_BLOB_TRANSFER(HandPose);
ZANTH_INSTANTIATE_BLOB_TRANSFER(HumanPose);

void InitFullHumanPoseMask(HumanPoseMask& mask)
{
    mask.word0 = 0xFFFFFFFFu;
    mask.word1 = 0xFFFFFFFFu;
    mask.word2 = 3u;
}

bool IsFullHumanPoseMask(const HumanPoseMask& mask)
{
    return mask.word0 == 0xFFFFFFFFu && mask.word1 == 0xFFFFFFFFu && mask.word2 == 3u;
}

bool HumanPoseMaskHasLeftFootGoal(const HumanPoseMask& mask)
{
    return HumanPoseMaskBit(mask, kHumanPoseMaskFirstGoalBit + kLeftFootGoal);
}

bool HumanPoseMaskHasRightFootGoal(const HumanPoseMask& mask)
{
    return HumanPoseMaskBit(mask, kHumanPoseMaskFirstGoalBit + kRightFootGoal);
}

void ResetHandPose(HandPose& hand)
{
    hand.m_GrabX = IdentityXform();
    SetNeutralHandMuscles(hand);
    hand.m_Override = 0.0f;
    hand.m_CloseOpen = 0.0f;
    hand.m_InOut = 0.0f;
    hand.m_Grab = 0.0f;
}

void CopyHandPoseMuscles(const HandPose& src, HandPose& dst)
{
    for (int32_t i = 0; i < kHandMuscleCount; ++i)
        dst.m_DoFArray[i] = src.m_DoFArray[i];
}

void ApplyHandPoseControls(const HandPose& src, HandPose& dst)
{
    for (int32_t k = 0; k < kHandMuscleCount; ++k)
    {
        const float control = k % kMusclesPerFinger == kFingerSpread ? src.m_InOut : src.m_CloseOpen;
        dst.m_DoFArray[k] = (1.0f - src.m_Override) * src.m_DoFArray[k] + control;
    }
}

void ResetHumanPose(HumanPose& pose)
{
    pose.m_RootX = IdentityXform();
    pose.m_LookAtPosition = float3(0.0f, 0.0f, 0.0f, 0.0f);
    pose.m_LookAtWeight = float4{0.0f, 0.0f, 0.0f, 0.0f};
    for (HumanGoal& goal : pose.m_GoalArray)
    {
        goal.m_X = IdentityXform();
        goal.m_WeightT = 0.0f;
        goal.m_WeightR = 0.0f;
        goal.m_HintT = float3(0.0f, 0.0f, 0.0f, 0.0f);
        goal.m_HintWeightT = 0.0f;
    }
    ResetHandPose(pose.m_LeftHandPose);
    ResetHandPose(pose.m_RightHandPose);
    for (float& muscle : pose.m_DoFArray)
        muscle = 0.0f;
    for (float3& offset : pose.m_TDoFArray)
        offset = float3(0.0f, 0.0f, 0.0f, 0.0f);
}

void ResetHumanPoseMuscles(HumanPose& pose)
{
    const HumanPoseMask none = {0, 0, 0};
    ApplyMask(pose, nullptr, none);
}

void CopyHumanPose(HumanPose& dst, const HumanPose& src, bool musclesOnly)
{
    if (!musclesOnly)
    {
        dst.m_RootX = src.m_RootX;
        for (int32_t goal = 0; goal < kGoalCount; ++goal)
            dst.m_GoalArray[goal].m_X = src.m_GoalArray[goal].m_X;
    }
    for (int32_t i = 0; i < kHumanMuscleCount; ++i)
        dst.m_DoFArray[i] = src.m_DoFArray[i];
    CopyHandPoseMuscles(src.m_LeftHandPose, dst.m_LeftHandPose);
    CopyHandPoseMuscles(src.m_RightHandPose, dst.m_RightHandPose);
    for (int32_t i = 0; i < kTranslationOffsetCount; ++i)
        dst.m_TDoFArray[i] = src.m_TDoFArray[i];
}

void CopyHumanPoseMasked(HumanPose& dst, const HumanPose& src, const HumanPoseMask& mask)
{
    if (IsFullHumanPoseMask(mask))
        CopyHumanPose(dst, src, false);
    else
        ApplyMask(dst, &src, mask);
}

void ClearHumanPoseUnmasked(HumanPose& pose, const HumanPoseMask& mask)
{
    ApplyMask(pose, nullptr, mask);
}

float4 GetHumanBoneCentre(const Human& human, const SkeletonPose& globalPose, int32_t bone)
{
    auto position = [&](int32_t b) { return BonePosition(human, globalPose, b); };
    simd::v4 centre;
    switch (bone)
    {
        case kHips:
            centre = _mm_mul_ps(_mm_add_ps(_mm_add_ps(position(kLeftUpperLeg), position(kRightUpperLeg)), position(kSpine)),
                                simd::Splat(kOneThird));
            break;
        case kLeftUpperLeg: centre = Midpoint(position(kLeftUpperLeg), position(kLeftLowerLeg)); break;
        case kRightUpperLeg: centre = Midpoint(position(kRightUpperLeg), position(kRightLowerLeg)); break;
        case kLeftLowerLeg: centre = Midpoint(position(kLeftLowerLeg), position(kLeftFoot)); break;
        case kRightLowerLeg: centre = Midpoint(position(kRightLowerLeg), position(kRightFoot)); break;
        case kSpine:
            if (!HasBone(human, kChest))
                centre = _mm_add_ps(_mm_mul_ps(simd::Splat(0.1f), position(kSpine)),
                                    _mm_mul_ps(simd::Splat(0.45f), _mm_add_ps(position(kLeftUpperArm), position(kRightUpperArm))));
            else
                centre = Midpoint(position(kSpine), position(kChest));
            break;
        case kChest:
            if (HasBone(human, kNeck) && HasBone(human, kLeftShoulder) && HasBone(human, kRightShoulder))
                centre = _mm_mul_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(position(kChest), position(kNeck)), position(kLeftShoulder)),
                                               position(kRightShoulder)),
                                    simd::Splat(0.25f));
            else
                centre = _mm_mul_ps(_mm_add_ps(_mm_add_ps(position(kChest), position(kLeftUpperArm)), position(kRightUpperArm)),
                                    simd::Splat(kOneThird));
            break;
        case kNeck: centre = Midpoint(position(kNeck), position(kHead)); break;
        case kLeftShoulder: centre = Midpoint(position(kLeftShoulder), position(kLeftUpperArm)); break;
        case kRightShoulder: centre = Midpoint(position(kRightShoulder), position(kRightUpperArm)); break;
        case kLeftUpperArm: centre = Midpoint(position(kLeftUpperArm), position(kLeftLowerArm)); break;
        case kRightUpperArm: centre = Midpoint(position(kRightUpperArm), position(kRightLowerArm)); break;
        // The left lower arm's centre starts from the upper arm, unlike the right one's; kept, since
        // stored masses and centres of mass were computed this way.
        case kLeftLowerArm: centre = Midpoint(position(kLeftUpperArm), position(kLeftHand)); break;
        case kRightLowerArm: centre = Midpoint(position(kRightLowerArm), position(kRightHand)); break;
        default: centre = position(bone); break;
    }
    return simd::Store(centre);
}

float4 GetHumanCentreOfMass(const Human& human, const SkeletonPose& globalPose)
{
    const simd::v4 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    simd::v4 sum = _mm_setzero_ps();
    float massSum = 0.0f;
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        if (!HasBone(human, bone))
            continue;
        const float mass = human.m_HumanBoneMass[bone];
        const simd::v4 centre = _mm_and_ps(xyz, simd::Load(GetHumanBoneCentre(human, globalPose, bone)));
        sum = _mm_add_ps(sum, _mm_mul_ps(simd::Splat(mass), centre));
        massSum += mass;
    }
    return simd::Store(_mm_div_ps(sum, simd::Splat(massSum)));
}

float GetHumanMassSpread(const Human& human, const SkeletonPose& globalPose)
{
    const simd::v4 centreOfMass = simd::Load(GetHumanCentreOfMass(human, globalPose));
    float spread = 0.0f;
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        if (!HasBone(human, bone))
            continue;
        const simd::v4 offset = _mm_sub_ps(simd::Load(GetHumanBoneCentre(human, globalPose, bone)), centreOfMass);
        spread += human.m_HumanBoneMass[bone] * simd::GetX(simd::Dot3(offset, offset));
    }
    return spread;
}

float4 GetHumanBodyOrientation(const Human& human, const SkeletonPose& globalPose)
{
    const simd::v4 leftLeg = BonePosition(human, globalPose, kLeftUpperLeg);
    const simd::v4 rightLeg = BonePosition(human, globalPose, kRightUpperLeg);
    const simd::v4 leftArm = BonePosition(human, globalPose, kLeftUpperArm);
    const simd::v4 rightArm = BonePosition(human, globalPose, kRightUpperArm);
    const simd::v4 half = simd::Splat(0.5f);
    const simd::v4 up = simd::Normalize3(
        _mm_sub_ps(_mm_mul_ps(_mm_add_ps(leftArm, rightArm), half), _mm_mul_ps(_mm_add_ps(leftLeg, rightLeg), half)));
    const simd::v4 side = simd::Normalize3(_mm_add_ps(_mm_sub_ps(rightLeg, leftLeg), _mm_sub_ps(rightArm, leftArm)));
    const simd::v4 forward = simd::Cross3(side, up);
    const simd::v4 x = simd::Cross3(up, forward);
    const simd::v4 body = MatrixColumnsToQuaternion(simd::Store(x), simd::Store(up), simd::Store(forward));
    return simd::Store(simd::Normalize4(simd::QuatMul(body, simd::QuatConj(simd::Load(human.m_RootX.q)))));
}

xform GetHumanBodyXform(const Human& human, const SkeletonPose& globalPose)
{
    return xform{GetHumanCentreOfMass(human, globalPose), GetHumanBodyOrientation(human, globalPose),
                 float3(1.0f, 1.0f, 1.0f, 1.0f)};
}

float4 GetHumanGoalRotationOffset(int32_t goal)
{
    return kGoalRotationOffsets[goal];
}

float4 GetHumanGoalHintPosition(const Human& human, const SkeletonPose& globalPose, int32_t goal)
{
    const int32_t middle = kGoalLimbBones[goal][1];
    const simd::v4 joint = BonePosition(human, globalPose, middle);
    if (goal == kLeftHandGoal || goal == kRightHandGoal)
        return simd::Store(joint);
    const int32_t footNode = human.m_HumanBoneIndex[kGoalLimbBones[goal][2]];
    const Skeleton& skeleton = *human.m_Skeleton;
    const Axes& axes = skeleton.m_AxesArray[skeleton.m_Node[footNode].m_AxesId];
    const simd::v4 foot = simd::Normalize4(simd::QuatMul(simd::Load(globalPose.m_X[footNode].q), simd::Load(axes.m_PostQ)));
    const simd::v4 footUp = simd::QuatRotate(foot, simd::Set(0.0f, 1.0f, 0.0f, 0.0f));
    return simd::Store(_mm_sub_ps(joint, _mm_mul_ps(simd::Splat(0.25f * human.m_Scale), footUp)));
}

float GetHumanFootBottomHeight(const Human& human, bool left)
{
    const int32_t node = human.m_HumanBoneIndex[left ? kLeftFoot : kRightFoot];
    const Skeleton& skeleton = *human.m_Skeleton;
    return skeleton.m_AxesArray[skeleton.m_Node[node].m_AxesId].m_Length;
}

float4 GetHumanFootBottomHeightVector(const Human& human, bool left)
{
    return float4{GetHumanFootBottomHeight(human, left), 0.0f, 0.0f, 0.0f};
}
