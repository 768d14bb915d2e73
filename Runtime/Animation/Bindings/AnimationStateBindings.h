#pragma once
// The natives of the script class ZanthEngine.AnimationState. A state is no engine object: each
// native takes the script's object as it came and finds the state through the object's first
// field; a state that was cleaned up (or a null object) raises NullReferenceException "GetRef".
//
// Main thread, called from scripts.

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

bool AnimationState_Get_Custom_PropEnabled(ScriptingObject* self);
void AnimationState_Set_Custom_PropEnabled(ScriptingObject* self, uint8_t value);
// Written directly: a running fade goes on from the new weight.
float AnimationState_Get_Custom_PropWeight(ScriptingObject* self);
void AnimationState_Set_Custom_PropWeight(ScriptingObject* self, float value);
int32_t AnimationState_Get_Custom_PropWrapMode(ScriptingObject* self);
void AnimationState_Set_Custom_PropWrapMode(ScriptingObject* self, int32_t value);
float AnimationState_Get_Custom_PropTime(ScriptingObject* self);
void AnimationState_Set_Custom_PropTime(ScriptingObject* self, float value);
// Over the range end; a clip of no length reads 0.
float AnimationState_Get_Custom_PropNormalizedTime(ScriptingObject* self);
void AnimationState_Set_Custom_PropNormalizedTime(ScriptingObject* self, float value);
float AnimationState_Get_Custom_PropSpeed(ScriptingObject* self);
void AnimationState_Set_Custom_PropSpeed(ScriptingObject* self, float value);
// Setting writes both speeds only: the stop time and the event cursor stay.
float AnimationState_Get_Custom_PropNormalizedSpeed(ScriptingObject* self);
void AnimationState_Set_Custom_PropNormalizedSpeed(ScriptingObject* self, float value);
// The range end, not end minus start.
float AnimationState_Get_Custom_PropLength(ScriptingObject* self);
int32_t AnimationState_Get_Custom_PropLayer(ScriptingObject* self);
void AnimationState_Set_Custom_PropLayer(ScriptingObject* self, int32_t value);
ScriptingObjectPtr AnimationState_Get_Custom_PropClip(ScriptingObject* self);
ScriptingStringPtr AnimationState_Get_Custom_PropName(ScriptingObject* self);
void AnimationState_Set_Custom_PropName(ScriptingObject* self, ScriptingObject* value);
int32_t AnimationState_Get_Custom_PropBlendMode(ScriptingObject* self);
void AnimationState_Set_Custom_PropBlendMode(ScriptingObject* self, int32_t value);
// A null transform raises NullReferenceException with an empty message.
void AnimationState_CUSTOM_AddMixingTransform(ScriptingObject* self, ScriptingObject* mix, uint8_t recursive);
void AnimationState_CUSTOM_RemoveMixingTransform(ScriptingObject* self, ScriptingObject* mix);
