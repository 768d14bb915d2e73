#pragma once
// The natives of the Animator's root-motion and update-setting properties, named and typed as the
// binding generator calls them: the generated entry has unwrapped `self` (a null or destroyed
// Animator raised the empty NullReferenceException). Structure results are copied out word by
// word; bool bytes arrive as any value and are stored as 0 or 1.
//
// Main thread, called from scripts.

#include <cstdint>

class Animator;
struct Quaternionf;
struct Vector3f;

// Bound with curve bindings: the evaluation can run.
bool Animator_Get_Custom_PropIsInitialized(Animator& self);
// The last evaluation's root motion, as stored (the rotation not normalised).
void Animator_CUSTOM_INTERNAL_get_deltaPosition(Animator& self, Vector3f* value);
void Animator_CUSTOM_INTERNAL_get_deltaRotation(Animator& self, Quaternionf* value);
void Animator_CUSTOM_INTERNAL_get_velocity(Animator& self, Vector3f* value);
void Animator_CUSTOM_INTERNAL_get_angularVelocity(Animator& self, Vector3f* value);
// The root record: (0, 0, 0) and the identity before binding, when the setters do nothing.
void Animator_CUSTOM_INTERNAL_get_rootPosition(Animator& self, Vector3f* value);
void Animator_CUSTOM_INTERNAL_set_rootPosition(Animator& self, const Vector3f* value);
void Animator_CUSTOM_INTERNAL_get_rootRotation(Animator& self, Quaternionf* value);
void Animator_CUSTOM_INTERNAL_set_rootRotation(Animator& self, const Quaternionf* value);
bool Animator_Get_Custom_PropApplyRootMotion(Animator& self);
void Animator_Set_Custom_PropApplyRootMotion(Animator& self, uint8_t value);
bool Animator_Get_Custom_PropLinearVelocityBlending(Animator& self);
void Animator_Set_Custom_PropLinearVelocityBlending(Animator& self, uint8_t value);
// Any value is stored; a change replays a playing Animator at once under the new mode's clock.
int32_t Animator_Get_Custom_PropUpdateMode(Animator& self);
void Animator_Set_Custom_PropUpdateMode(Animator& self, int32_t value);
bool Animator_Get_Custom_PropHasTransformHierarchy(Animator& self);
bool Animator_Get_Custom_PropAllowConstantClipSamplingOptimization(Animator& self);
void Animator_Set_Custom_PropAllowConstantClipSamplingOptimization(Animator& self, uint8_t value);
// 0 before binding.
float Animator_Get_Custom_PropGravityWeight(Animator& self);
