#pragma once
// The natives of the Animator's body, IK goal, hint, look-at and bone-rotation members, named and
// typed as the binding generator calls them: an `Animator&` is one its entry has unwrapped (a null
// or destroyed Animator raised NullReferenceException). Each calls the pose query of the same
// meaning, so the neutral answers ((0, 0, 0), the identity, 0) and the dropped writes outside a
// bound human rig or goals 0-3 are the Animator's. Nothing here logs, allocates or checks whether
// the IK pass runs.
//
// Main thread, called from scripts (mostly from "OnAnimatorIK").

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

class Animator;
struct Quaternionf;
struct Vector3f;

void Animator_CUSTOM_INTERNAL_CALL_GetBodyPositionInternal(Animator& self, Vector3f* value);
void Animator_CUSTOM_INTERNAL_CALL_SetBodyPositionInternal(Animator& self, const Vector3f* bodyPosition);
void Animator_CUSTOM_INTERNAL_CALL_GetBodyRotationInternal(Animator& self, Quaternionf* value);
void Animator_CUSTOM_INTERNAL_CALL_SetBodyRotationInternal(Animator& self, const Quaternionf* bodyRotation);
void Animator_CUSTOM_INTERNAL_CALL_GetIKPositionInternal(Animator& self, int32_t goal, Vector3f* value);
void Animator_CUSTOM_INTERNAL_CALL_SetIKPositionInternal(Animator& self, int32_t goal, const Vector3f* goalPosition);
void Animator_CUSTOM_INTERNAL_CALL_GetIKRotationInternal(Animator& self, int32_t goal, Quaternionf* value);
void Animator_CUSTOM_INTERNAL_CALL_SetIKRotationInternal(Animator& self, int32_t goal, const Quaternionf* goalRotation);
float Animator_CUSTOM_GetIKPositionWeightInternal(Animator& self, int32_t goal);
void Animator_CUSTOM_SetIKPositionWeightInternal(Animator& self, int32_t goal, float value);
float Animator_CUSTOM_GetIKRotationWeightInternal(Animator& self, int32_t goal);
void Animator_CUSTOM_SetIKRotationWeightInternal(Animator& self, int32_t goal, float value);
void Animator_CUSTOM_INTERNAL_CALL_GetIKHintPositionInternal(Animator& self, int32_t hint, Vector3f* value);
void Animator_CUSTOM_INTERNAL_CALL_SetIKHintPositionInternal(Animator& self, int32_t hint, const Vector3f* hintPosition);
float Animator_CUSTOM_GetHintWeightPositionInternal(Animator& self, int32_t hint);
void Animator_CUSTOM_SetIKHintPositionWeightInternal(Animator& self, int32_t hint, float value);
void Animator_CUSTOM_INTERNAL_CALL_SetLookAtPositionInternal(Animator& self, const Vector3f* lookAtPosition);
// Body, head and eyes scaled by weight, the clamp weight as given, in that order; the Animator is
// looked up again before each of the four writes (a raise keeps the writes already made).
void Animator_CUSTOM_SetLookAtWeightInternal(ScriptingObject* self, float weight, float bodyWeight, float headWeight,
                                             float eyesWeight, float clampWeight);
void Animator_CUSTOM_INTERNAL_CALL_SetBoneLocalRotationInternal(Animator& self, int32_t humanBoneId,
                                                                const Quaternionf* rotation);
