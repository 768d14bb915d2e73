#include "Runtime/Animation/Animator/Bindings/AvatarBindings.h"

#include "Runtime/Animation/Animator/Avatar/AvatarQueries.h"
#include "Runtime/Animation/Animator/Avatar/HumanTrait.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <string_view>

namespace
{
Quaternionf ToQuaternion(const float4& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

float4 FromQuaternion(const Quaternionf& q)
{
    return MakeFloat4(q.x, q.y, q.z, q.w);
}

ScriptingObject* NewNameArray(int32_t count, std::string_view (*entry)(int32_t))
{
    ScriptingArrayPtr array =
        CreateScriptingArray(GetMonoRuntimeFunctions().mono_get_string_class(), int32_t(sizeof(void*)), count);
    for (int32_t i = 0; array != nullptr && i < count; ++i)
    {
        const std::string_view name = entry(i);
        SetScriptingArrayElementRef(array, i, ScriptingStringNewLength(name.data(), name.size()));
    }
    return array;
}
} // namespace

bool Avatar_Get_Custom_PropIsValid(Avatar& self)
{
    return AvatarIsValid(self);
}

bool Avatar_Get_Custom_PropIsHuman(Avatar& self)
{
    return AvatarIsValid(self) && AvatarIsHuman(self);
}

void Avatar_CUSTOM_SetMuscleMinMax(Avatar& self, int32_t muscleId, float min, float max)
{
    AvatarSetMuscleMinMax(self, muscleId, min, max);
}

void Avatar_CUSTOM_SetParameter(Avatar& self, int32_t parameterId, float value)
{
    AvatarSetParameter(self, parameterId, value);
}

float Avatar_CUSTOM_GetAxisLength(Avatar& self, int32_t humanId)
{
    return AvatarGetAxisLength(self, humanId);
}

void Avatar_CUSTOM_INTERNAL_CALL_GetPreRotation(Avatar& self, int32_t humanId, Quaternionf* value)
{
    *value = ToQuaternion(AvatarGetPreRotation(self, humanId));
}

void Avatar_CUSTOM_INTERNAL_CALL_GetPostRotation(Avatar& self, int32_t humanId, Quaternionf* value)
{
    *value = ToQuaternion(AvatarGetPostRotation(self, humanId));
}

void Avatar_CUSTOM_INTERNAL_CALL_GetZYPostQ(Avatar& self, int32_t humanId, const Quaternionf* parentQ,
                                            const Quaternionf* q, Quaternionf* value)
{
    *value = ToQuaternion(AvatarGetZYPostQ(self, humanId, FromQuaternion(*parentQ), FromQuaternion(*q)));
}

void Avatar_CUSTOM_INTERNAL_CALL_GetZYRoll(Avatar& self, int32_t humanId, const Vector3f* uvw, Quaternionf* value)
{
    *value = ToQuaternion(AvatarGetZYRoll(self, humanId, MakeFloat4(uvw->x, uvw->y, uvw->z, 0.0f)));
}

void Avatar_CUSTOM_INTERNAL_CALL_GetLimitSign(Avatar& self, int32_t humanId, Vector3f* value)
{
    const float4 sign = AvatarGetLimitSign(self, humanId);
    *value = Vector3f(sign.x, sign.y, sign.z);
}

int32_t HumanTrait_Get_Custom_PropMuscleCount()
{
    return HumanTrait::kMuscleCount;
}

ScriptingObject* HumanTrait_Get_Custom_PropMuscleName()
{
    return NewNameArray(HumanTrait::kMuscleCount, &HumanTrait::GetMuscleNameListEntry);
}

int32_t HumanTrait_Get_Custom_PropBoneCount()
{
    return HumanTrait::kBoneCount;
}

ScriptingObject* HumanTrait_Get_Custom_PropBoneName()
{
    return NewNameArray(HumanTrait::kBoneCount, &HumanTrait::GetBoneNameListEntry);
}

int32_t HumanTrait_CUSTOM_MuscleFromBone(int32_t i, int32_t dofIndex)
{
    return HumanTrait::MuscleFromBone(i, dofIndex);
}

int32_t HumanTrait_CUSTOM_BoneFromMuscle(int32_t i)
{
    return HumanTrait::BoneFromMuscle(i);
}

bool HumanTrait_CUSTOM_RequiredBone(int32_t i)
{
    return HumanTrait::RequiredBone(i);
}

int32_t HumanTrait_Get_Custom_PropRequiredBoneCount()
{
    return HumanTrait::RequiredBoneCount();
}

bool HumanTrait_CUSTOM_HasCollider(Avatar& avatar, int32_t i)
{
    return AvatarHasCollider(avatar, i);
}

float HumanTrait_CUSTOM_GetMuscleDefaultMin(int32_t i)
{
    return HumanTrait::GetMuscleDefaultMin(i);
}

float HumanTrait_CUSTOM_GetMuscleDefaultMax(int32_t i)
{
    return HumanTrait::GetMuscleDefaultMax(i);
}

int32_t HumanTrait_CUSTOM_GetParentBone(int32_t i)
{
    return HumanTrait::GetParentBone(i);
}
