#pragma once
// The natives of the script classes ZanthEngine.Avatar and ZanthEngine.HumanTrait, named and typed
// as the binding generator calls them: an `Avatar&` parameter is an avatar its entry has already
// unwrapped (a null or destroyed one raised NullReferenceException). Each is a direct call of the
// avatar query or HumanTrait lookup of the same meaning, so the neutral answers (-1, 0, false, the
// identity, (1, 1, 1)) are theirs; the edits change the shared constant without telling its users.
//
// Main thread, called from scripts.

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

class Avatar;
struct Quaternionf;
struct Vector3f;

bool Avatar_Get_Custom_PropIsValid(Avatar& self);
bool Avatar_Get_Custom_PropIsHuman(Avatar& self);
void Avatar_CUSTOM_SetMuscleMinMax(Avatar& self, int32_t muscleId, float min, float max);
void Avatar_CUSTOM_SetParameter(Avatar& self, int32_t parameterId, float value);
float Avatar_CUSTOM_GetAxisLength(Avatar& self, int32_t humanId);
void Avatar_CUSTOM_INTERNAL_CALL_GetPreRotation(Avatar& self, int32_t humanId, Quaternionf* value);
void Avatar_CUSTOM_INTERNAL_CALL_GetPostRotation(Avatar& self, int32_t humanId, Quaternionf* value);
void Avatar_CUSTOM_INTERNAL_CALL_GetZYPostQ(Avatar& self, int32_t humanId, const Quaternionf* parentQ,
                                            const Quaternionf* q, Quaternionf* value);
void Avatar_CUSTOM_INTERNAL_CALL_GetZYRoll(Avatar& self, int32_t humanId, const Vector3f* uvw, Quaternionf* value);
void Avatar_CUSTOM_INTERNAL_CALL_GetLimitSign(Avatar& self, int32_t humanId, Vector3f* value);

int32_t HumanTrait_Get_Custom_PropMuscleCount();
// New arrays of new strings on every call, copied from the module's name lists.
ScriptingObject* HumanTrait_Get_Custom_PropMuscleName();
int32_t HumanTrait_Get_Custom_PropBoneCount();
ScriptingObject* HumanTrait_Get_Custom_PropBoneName();
int32_t HumanTrait_CUSTOM_MuscleFromBone(int32_t i, int32_t dofIndex);
int32_t HumanTrait_CUSTOM_BoneFromMuscle(int32_t i);
bool HumanTrait_CUSTOM_RequiredBone(int32_t i);
int32_t HumanTrait_Get_Custom_PropRequiredBoneCount();
bool HumanTrait_CUSTOM_HasCollider(Avatar& avatar, int32_t i);
float HumanTrait_CUSTOM_GetMuscleDefaultMin(int32_t i);
float HumanTrait_CUSTOM_GetMuscleDefaultMax(int32_t i);
int32_t HumanTrait_CUSTOM_GetParentBone(int32_t i);
