#pragma once
// The natives of the script classes ZanthEngine.Motion and ZanthEngine.AnimationClip, named and
// typed as the binding generator calls them: an `X&` parameter is an engine object its entry has
// already unwrapped (a null or destroyed one raised NullReferenceException); a `ScriptingObject*`
// parameter arrives as the script passed it.
//
// Main thread, called from scripts.

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

class AnimationClip;
class GameObject;
class Motion;
struct AABB;
struct Vector3f;

float Motion_Get_Custom_PropAverageDuration(Motion& self);
float Motion_Get_Custom_PropAverageAngularSpeed(Motion& self);
void Motion_CUSTOM_INTERNAL_get_averageSpeed(Motion& self, Vector3f* value);
float Motion_Get_Custom_PropApparentSpeed(Motion& self);
bool Motion_Get_Custom_PropIsLooping(Motion& self);
bool Motion_Get_Custom_PropLegacy(Motion& self);
bool Motion_Get_Custom_PropIsHumanMotion(Motion& self);
// No motion of this program retargets or belongs to the Animator alone: both answer false without
// looking at their arguments.
bool Motion_CUSTOM_ValidateIfRetargetable(ScriptingObject* self, uint8_t showWarning);
bool Motion_Get_Custom_PropIsAnimatorMotion(ScriptingObject* self);

// Samples the clip onto the game object at the time, wrapped by the clip's own wrap mode.
void AnimationClip_CUSTOM_SampleAnimation(AnimationClip& self, GameObject& go, float time);
// Makes the native clip of a clip a script constructs and binds the script's object to it.
void AnimationClip_CUSTOM_Internal_CreateAnimationClip(ScriptingObject* self);
// The stop time of the clip's range (not stop minus start), and the range's two ends.
float AnimationClip_Get_Custom_PropLength(AnimationClip& self);
float AnimationClip_Get_Custom_PropStartTime(AnimationClip& self);
float AnimationClip_Get_Custom_PropStopTime(AnimationClip& self);
float AnimationClip_Get_Custom_PropFrameRate(AnimationClip& self);
// Rates below 1e-5 are refused with the clip's own message.
void AnimationClip_Set_Custom_PropFrameRate(AnimationClip& self, float value);
// Type first (NullReferenceException "(null)"), then a script type's loaded script (the error "The
// script class couldn't be found" when it has none), then self; a null curve removes the curve.
void AnimationClip_CUSTOM_SetCurve(ScriptingObject* self, ScriptingObject* relativePath, ScriptingObject* type,
                                   ScriptingObject* propertyName, ScriptingObject* curve);
void AnimationClip_CUSTOM_INTERNAL_CALL_EnsureQuaternionContinuity(AnimationClip& self);
void AnimationClip_CUSTOM_INTERNAL_CALL_ClearCurves(AnimationClip& self);
// The wrap mode and the local bounds are written in place: the clip's users hear nothing.
int32_t AnimationClip_Get_Custom_PropWrapMode(AnimationClip& self);
void AnimationClip_Set_Custom_PropWrapMode(AnimationClip& self, int32_t value);
void AnimationClip_CUSTOM_INTERNAL_get_localBounds(AnimationClip& self, AABB* value);
void AnimationClip_CUSTOM_INTERNAL_set_localBounds(AnimationClip& self, const AABB* value);
bool AnimationClip_Get_Custom_PropLegacy(AnimationClip& self);
void AnimationClip_Set_Custom_PropLegacy(AnimationClip& self, uint8_t value);
bool AnimationClip_Get_Custom_PropHumanMotion(AnimationClip& self);
// A null event raises NullReferenceException before anything is read or changed.
void AnimationClip_CUSTOM_AddEventInternal(ScriptingObject* self, ScriptingObject* event);
// Every element is converted before self is unwrapped; a null element i raises NullReferenceException
// "Element i is null" with the clip unchanged. A null array removes every event.
void AnimationClip_CUSTOM_SetEventsInternal(ScriptingObject* self, ScriptingArrayPtr events);
// A new managed array of the clip's events in time order; empty, never null, without events.
ScriptingArrayPtr AnimationClip_CUSTOM_GetEventsInternal(ScriptingObject* self);
