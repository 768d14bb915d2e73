#pragma once
// The natives of ZanthEngine.Animator's parameters, named and typed as the binding generator calls
// them: float, integer and bool parameters and triggers by name and by the name's hash, the damped
// float, the curve query and the hash's name. A name travels only as its hash (StringToHash), computed
// before the Animator is looked at; a null or destroyed Animator raises the empty
// NullReferenceException. A failed call raises nothing and logs nothing: a setter changes the
// controller playables that accepted it, a getter answers 0, 0.0 or false.
//
// Main thread, called from scripts.

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

class Animator;

void Animator_CUSTOM_SetFloatString(ScriptingObject* self, ScriptingObject* name, float value);
void Animator_CUSTOM_SetFloatID(Animator& self, int32_t id, float value);
float Animator_CUSTOM_GetFloatString(ScriptingObject* self, ScriptingObject* name);
float Animator_CUSTOM_GetFloatID(Animator& self, int32_t id);
void Animator_CUSTOM_SetBoolString(ScriptingObject* self, ScriptingObject* name, uint8_t value);
void Animator_CUSTOM_SetBoolID(Animator& self, int32_t id, uint8_t value);
bool Animator_CUSTOM_GetBoolString(ScriptingObject* self, ScriptingObject* name);
bool Animator_CUSTOM_GetBoolID(Animator& self, int32_t id);
void Animator_CUSTOM_SetIntegerString(ScriptingObject* self, ScriptingObject* name, int32_t value);
void Animator_CUSTOM_SetIntegerID(Animator& self, int32_t id, int32_t value);
int32_t Animator_CUSTOM_GetIntegerString(ScriptingObject* self, ScriptingObject* name);
int32_t Animator_CUSTOM_GetIntegerID(Animator& self, int32_t id);
// Set on a bool parameter too; reset sets a bool or trigger false.
void Animator_CUSTOM_SetTriggerString(ScriptingObject* self, ScriptingObject* name);
void Animator_CUSTOM_SetTriggerID(Animator& self, int32_t id);
void Animator_CUSTOM_ResetTriggerString(ScriptingObject* self, ScriptingObject* name);
void Animator_CUSTOM_ResetTriggerID(Animator& self, int32_t id);
// True only for a parameter a curve drives; false for a missing one too.
bool Animator_CUSTOM_IsParameterControlledByCurveString(ScriptingObject* self, ScriptingObject* name);
bool Animator_CUSTOM_IsParameterControlledByCurveID(Animator& self, int32_t id);
// With a damping time above 0 the value set lies |deltaTime| / (|deltaTime| + dampTime) of the way
// from the current value to value; otherwise value itself is set.
void Animator_CUSTOM_SetFloatStringDamp(ScriptingObject* self, ScriptingObject* name, float value, float dampTime,
                                        float deltaTime);
void Animator_CUSTOM_SetFloatIDDamp(Animator& self, int32_t id, float value, float dampTime, float deltaTime);
// The name the Animator's controller gives the hash; the empty string (never null) for none.
ScriptingObject* Animator_CUSTOM_ResolveHash(Animator& self, int32_t hash);
