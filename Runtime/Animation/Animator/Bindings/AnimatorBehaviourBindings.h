#pragma once
// The natives of ZanthEngine.Animator's behaviour look-up, stabilised feet, feet pivot and target
// matching rows. The two look-ups check their type before the Animator, so they take the wrapper
// and unwrap it themselves; the others take the `Animator&` the generated entry unwrapped (a null
// or destroyed Animator raised the empty NullReferenceException).
//
// Main thread, called from scripts.

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

class Animator;
struct Quaternionf;
struct Vector3f;
struct MatchTargetWeightMask;

// A null type raises NullReferenceException "(null)" before the Animator is looked at. The first
// behaviour of the type (its class, a subclass, or an implementation of the interface), or null.
ScriptingObjectPtr Animator_CUSTOM_GetBehaviour(ScriptingObject* self, ScriptingObject* type);
// An array whose element class is the requested one, empty (never null) when nothing matches; a
// behaviour that resolves to no object raises NullReferenceException "(null)" and no array is kept.
ScriptingArrayPtr Animator_CUSTOM_GetBehaviours(ScriptingObject* self, ScriptingObject* type);

bool Animator_Get_Custom_PropStabilizeFeet(Animator& self);
void Animator_Set_Custom_PropStabilizeFeet(Animator& self, uint8_t value);
float Animator_Get_Custom_PropFeetPivotActive(Animator& self);
void Animator_Set_Custom_PropFeetPivotActive(Animator& self, float value);
float Animator_Get_Custom_PropPivotWeight(Animator& self);
void Animator_CUSTOM_INTERNAL_get_pivotPosition(Animator& self, Vector3f* value);
void Animator_CUSTOM_INTERNAL_CALL_MatchTarget(Animator& self, const Vector3f* matchPosition,
                                               const Quaternionf* matchRotation, int32_t targetBodyPart,
                                               const MatchTargetWeightMask* weightMask, float startNormalizedTime,
                                               float targetNormalizedTime);
void Animator_CUSTOM_InterruptMatchTarget(Animator& self, uint8_t completeMatch);
bool Animator_Get_Custom_PropIsMatchingTarget(Animator& self);
