#include "Runtime/Animation/Animator/Avatar/AvatarQueries.h"

#include "Runtime/Animation/Animator/Avatar/HumanTrait.h"
#include "Runtime/Animation/Runtime/Constants/AvatarConstant.h"
#include "Runtime/Animation/Runtime/Constants/AvatarConstantBlob.h"
#include "Runtime/Animation/Runtime/Constants/Human.h"
#include "Runtime/Animation/Runtime/Constants/Skeleton.h"
#include "Runtime/Animation/Runtime/Human/MuscleAxes.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace AvatarQueriesDetail
{
constexpr float kRadiansPerDegree = 0.017453292f;
constexpr float4 kIdentityRotation{0.0f, 0.0f, 0.0f, 1.0f};

const Human* HumanOf(const Avatar& avatar)
{
    const AvatarConstant* constant = avatar.GetAvatarConstant();
    if (constant == nullptr || constant->m_Human.IsNull())
        return nullptr;
    const Human* human = constant->m_Human.Get();
    if (human->m_Skeleton.IsNull() || human->m_Skeleton->m_Count == 0)
        return nullptr;
    return human;
}

// The angle of one muscle value: scaled by the limit on its side, passed through where that limit
// has the wrong sign, 0 where it is 0.
float MuscleAngle(float value, float minimum, float maximum)
{
    const float limit = value < 0.0f ? -minimum : maximum;
    if (limit > 0.0f)
        return value * limit;
    if (limit < 0.0f)
        return value;
    return 0.0f;
}
} // namespace AvatarQueriesDetail

using namespace AvatarQueriesDetail;

float4 NormalizeAvatarRotation(const float4& q)
{
    const float squared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (!(squared > 1e-30f))
        return kIdentityRotation;
    const float length = std::sqrt(squared);
    return float4{q.x / length, q.y / length, q.z / length, q.w / length};
}

bool AvatarIsValid(const Avatar& avatar)
{
    return avatar.GetAvatarConstant() != nullptr;
}

bool AvatarIsHuman(const Avatar& avatar)
{
    return HumanOf(avatar) != nullptr;
}

bool AvatarHasRootMotion(const Avatar& avatar)
{
    const AvatarConstant* constant = avatar.GetAvatarConstant();
    return constant != nullptr && constant->m_RootMotionBoneIndex != -1;
}

float AvatarGetHumanScale(const Avatar& avatar)
{
    const Human* human = HumanOf(avatar);
    return human != nullptr ? human->m_Scale : 1.0f;
}

float AvatarGetFootHeight(const Avatar& avatar, bool left)
{
    if (HumanOf(avatar) == nullptr)
        return 0.0f;
    const Axes* axes = AvatarGetBoneAxes(avatar, left ? kLeftFoot : kRightFoot);
    return axes != nullptr ? axes->m_Length : 0.0f;
}

int32_t AvatarGetHumanBoneSkeletonIndex(const Avatar& avatar, int32_t bone)
{
    const Human* human = HumanOf(avatar);
    if (human == nullptr || bone < 0 || bone >= HumanTrait::kBoneCount)
        return -1;
    if (bone < kHumanBoneCount)
        return human->m_HumanBoneIndex[bone];
    const bool left = bone < kCombinedRightHandBoneStart;
    const OffsetPtr<Hand>& hand = left ? human->m_LeftHand : human->m_RightHand;
    if (hand.IsNull())
        return -1;
    return hand->m_HandBoneIndex[bone - (left ? kCombinedLeftHandBoneStart : kCombinedRightHandBoneStart)];
}

bool AvatarHasCollider(const Avatar& avatar, int32_t bone)
{
    return AvatarGetColliderIndex(avatar, bone) != -1;
}

int32_t AvatarGetColliderIndex(const Avatar& avatar, int32_t bone)
{
    const Human* human = HumanOf(avatar);
    if (human == nullptr || bone < 0 || bone >= kHumanBoneCount)
        return -1;
    return human->m_ColliderIndex[bone];
}

const Axes* AvatarGetBoneAxes(const Avatar& avatar, int32_t bone)
{
    const int32_t node = AvatarGetHumanBoneSkeletonIndex(avatar, bone);
    if (node < 0)
        return nullptr;
    const Skeleton& skeleton = *HumanOf(avatar)->m_Skeleton;
    // A stored index past the skeleton or its axes table names nothing rather than memory beyond.
    if (static_cast<uint32_t>(node) >= skeleton.m_Count || skeleton.m_Node.IsNull())
        return nullptr;
    const int32_t axesId = skeleton.m_Node[node].m_AxesId;
    if (axesId < 0 || static_cast<uint32_t>(axesId) >= skeleton.m_AxesCount || skeleton.m_AxesArray.IsNull())
        return nullptr;
    return &skeleton.m_AxesArray[axesId];
}

float AvatarGetAxisLength(const Avatar& avatar, int32_t bone)
{
    const Axes* axes = AvatarGetBoneAxes(avatar, bone);
    return axes != nullptr ? axes->m_Length : 0.0f;
}

float4 AvatarGetPreRotation(const Avatar& avatar, int32_t bone)
{
    const Axes* axes = AvatarGetBoneAxes(avatar, bone);
    return axes != nullptr ? NormalizeAvatarRotation(axes->m_PreQ) : kIdentityRotation;
}

float4 AvatarGetPostRotation(const Avatar& avatar, int32_t bone)
{
    const Axes* axes = AvatarGetBoneAxes(avatar, bone);
    return axes != nullptr ? NormalizeAvatarRotation(axes->m_PostQ) : kIdentityRotation;
}

float4 AvatarGetLimitSign(const Avatar& avatar, int32_t bone)
{
    const Axes* axes = AvatarGetBoneAxes(avatar, bone);
    if (axes == nullptr)
        return float4{1.0f, 1.0f, 1.0f, 0.0f};
    return float4{axes->m_Sgn.x, axes->m_Sgn.y, axes->m_Sgn.z, 0.0f};
}

float4 AvatarGetZYRoll(const Avatar& avatar, int32_t bone, const float4& uvw)
{
    const Axes* axes = AvatarGetBoneAxes(avatar, bone);
    if (axes == nullptr)
        return kIdentityRotation;
    const Limit& limit = axes->m_Limit;
    const float4 angles{MuscleAngle(uvw.x, limit.m_Min.x, limit.m_Max.x), MuscleAngle(uvw.y, limit.m_Min.y, limit.m_Max.y),
                        MuscleAngle(uvw.z, limit.m_Min.z, limit.m_Max.z), 0.0f};
    float4 t = HalfAngleTangents(angles);
    if (axes->m_Sgn.x < 0.0f)
        t.x = -t.x;
    if (axes->m_Sgn.y < 0.0f)
        t.y = -t.y;
    if (axes->m_Sgn.z < 0.0f)
        t.z = -t.z;
    return NormalizeAvatarRotation(float4{t.x, t.y + t.x * t.z, t.z - t.x * t.y, 1.0f});
}

float4 AvatarGetZYPostQ(const Avatar& avatar, int32_t bone, const float4& parentRotation, const float4& rotation)
{
    const Axes* axes = AvatarGetBoneAxes(avatar, bone);
    if (axes == nullptr)
        return kIdentityRotation;
    const float4 local = QuatMul(QuatConj(parentRotation), rotation);
    float4 muscles = AxesRecordRotationToMuscles(axes, local);
    muscles.x = 0.0f;
    const float4 untwisted = AxesRecordMusclesToRotation(axes, muscles);
    return NormalizeAvatarRotation(QuatMul(parentRotation, untwisted));
}

void AvatarSetMuscleMinMax(Avatar& avatar, int32_t muscle, float minDegrees, float maxDegrees)
{
    const int32_t bone = HumanTrait::BoneFromMuscle(muscle);
    if (bone < 0)
        return;
    Axes* axes = const_cast<Axes*>(AvatarGetBoneAxes(avatar, bone));
    if (axes == nullptr)
        return;
    float* minimum[3] = {&axes->m_Limit.m_Min.x, &axes->m_Limit.m_Min.y, &axes->m_Limit.m_Min.z};
    float* maximum[3] = {&axes->m_Limit.m_Max.x, &axes->m_Limit.m_Max.y, &axes->m_Limit.m_Max.z};
    for (int32_t dof = 0; dof < 3; ++dof)
    {
        if (HumanTrait::MuscleFromBone(bone, dof) != muscle)
            continue;
        *minimum[dof] = minDegrees * kRadiansPerDegree;
        *maximum[dof] = maxDegrees * kRadiansPerDegree;
        return;
    }
}

void AvatarSetParameter(Avatar& avatar, int32_t kind, float value)
{
    AvatarConstant* constant = avatar.GetAvatarConstant();
    if (constant == nullptr || constant->m_Human.IsNull())
        return;
    Human& human = *constant->m_Human;
    float* const settings[] = {&human.m_ArmTwist,   &human.m_ForeArmTwist, &human.m_UpperLegTwist, &human.m_LegTwist,
                               &human.m_ArmStretch, &human.m_LegStretch,   &human.m_FeetSpacing};
    if (kind < 0 || kind >= static_cast<int32_t>(sizeof(settings) / sizeof(settings[0])))
        return;
    *settings[kind] = value;
}

bool AvatarSetAvatarConstant(Avatar& avatar, const AvatarConstant& constant, const AvatarTableOfStrings& table)
{
    // The table is copied first: it may be the avatar's own.
    return AvatarSetAvatarConstant(avatar, constant, AvatarTableOfStrings(table));
}

bool AvatarSetAvatarConstant(Avatar& avatar, const AvatarConstant& constant, AvatarTableOfStrings&& table)
{
    // The image is packed before the old blocks go: the constant given may live in them.
    dynamic_array<uint8_t> image(kMemDynamicArray);
    WriteAvatarConstantBlob(constant, image);
    AvatarTableOfStrings copied(std::move(table));

    ClipBlockAllocator& allocator = avatar.GetAllocator();
    avatar.SetAvatarConstant(nullptr, 0);
    allocator.Release();
    void* block = allocator.Allocate(image.size(), 16);
    if (block != nullptr)
    {
        std::memcpy(block, image.data(), image.size());
        avatar.SetAvatarConstant(static_cast<AvatarConstant*>(block), static_cast<uint32_t>(image.size()));
    }
    avatar.GetTableOfStrings().swap(copied);
    avatar.NotifyUsers(kOnDidModifyAvatar);
    return block != nullptr;
}
