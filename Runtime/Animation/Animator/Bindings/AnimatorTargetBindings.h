#pragma once
// The natives of ZanthEngine.Animator's target, bone, controller, avatar and statistics rows. The
// three that take an engine object as an argument pass a null or destroyed one on as null (clearing
// the controller or the avatar, or answering false), so they take the wrappers and unwrap the
// Animator themselves; the others take the `Animator&` the generated entry unwrapped (a null or
// destroyed Animator raised the empty NullReferenceException).
//
// Main thread, called from scripts.

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

class Animator;
struct Quaternionf;
struct Vector3f;

// Targets 0-5 (root, body, then the four goals); others, and an unbound Animator, change nothing.
void Animator_CUSTOM_SetTarget(Animator& self, int32_t targetIndex, float targetNormalizedTime);
void Animator_CUSTOM_INTERNAL_get_targetPosition(Animator& self, Vector3f* value);
void Animator_CUSTOM_INTERNAL_get_targetRotation(Animator& self, Quaternionf* value);

bool Animator_CUSTOM_IsBoneTransform(ScriptingObject* self, ScriptingObject* transform);
// The Animator's own Transform unless its avatar's skeleton names another below it.
ScriptingObjectPtr Animator_Get_Custom_PropAvatarRoot(Animator& self);
// Null for a bone the avatar does not map, before binding, and, on a stripped hierarchy, for a
// bone whose transform is not exposed.
ScriptingObjectPtr Animator_CUSTOM_GetBoneTransform(Animator& self, int32_t humanBoneId);

ScriptingObjectPtr Animator_Get_Custom_PropRuntimeAnimatorController(Animator& self);
// An override controller that overrides nothing is refused with an error and the old one kept.
void Animator_Set_Custom_PropRuntimeAnimatorController(ScriptingObject* self, ScriptingObject* value);
ScriptingObjectPtr Animator_Get_Custom_PropAvatar(Animator& self);
void Animator_Set_Custom_PropAvatar(ScriptingObject* self, ScriptingObject* value);
// "Not initialized", or the clip count and the curve counts of the clips in use.
ScriptingStringPtr Animator_CUSTOM_GetStats(Animator& self);
