#pragma once
// The natives of the script class ZanthEngine.Animator, named and typed as the binding generator
// calls them: an `Animator& self` the generated entry unwrapped (a null or destroyed Animator raised
// NullReferenceException); the calls that take `ScriptingObject* self` never look at it.
//
// Main thread, called from scripts.

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

class Animator;

bool Animator_Get_Custom_PropIsOptimizable(Animator& self);
bool Animator_Get_Custom_PropIsHuman(Animator& self);
bool Animator_Get_Custom_PropHasRootMotion(Animator& self);
bool Animator_Get_Custom_PropIsRootPositionOrRotationControlledByCurves(Animator& self);
float Animator_Get_Custom_PropHumanScale(Animator& self);
// A managed AnimatorControllerParameter array, empty (never null) without a controller playable.
ScriptingArrayPtr Animator_Get_Custom_PropParameters(Animator& self);
int32_t Animator_Get_Custom_PropParameterCount(Animator& self);
// This player controls no transform from outside, and keeps no recorder times from scripts.
bool Animator_CUSTOM_IsControlled(ScriptingObject* self, ScriptingObject* transform);
void Animator_Set_Custom_PropRecorderStartTime(ScriptingObject* self, float value);
void Animator_Set_Custom_PropRecorderStopTime(ScriptingObject* self, float value);
// The name hash; 0 for null and for the empty string.
int32_t Animator_CUSTOM_StringToHash(ScriptingObject* name);
