#pragma once
// The natives of the script class ZanthEngine.AnimatorOverrideController, named and typed as the
// binding generator calls them: the controller arrives unwrapped (a null or destroyed one raised
// NullReferenceException with an empty message), clips and controllers as their managed objects,
// names as managed strings.
//
// Main thread, called from scripts.

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

class AnimatorOverrideController;

// Makes and binds the native object of a managed one that a script constructed.
void AnimatorOverrideController_CUSTOM_Internal_CreateAnimationSet(ScriptingObject* self);
ScriptingObject* AnimatorOverrideController_Get_Custom_PropRuntimeAnimatorController(AnimatorOverrideController& self);
void AnimatorOverrideController_Set_Custom_PropRuntimeAnimatorController(AnimatorOverrideController& self,
                                                                         ScriptingObject* value);
ScriptingObject* AnimatorOverrideController_CUSTOM_Internal_GetClipByName(AnimatorOverrideController& self,
                                                                          ScriptingObject* name, uint8_t returnEffectiveClip);
void AnimatorOverrideController_CUSTOM_Internal_SetClipByName(AnimatorOverrideController& self, ScriptingObject* name,
                                                              ScriptingObject* clip);
ScriptingObject* AnimatorOverrideController_CUSTOM_Internal_GetClip(AnimatorOverrideController& self,
                                                                    ScriptingObject* originalClip,
                                                                    uint8_t returnEffectiveClip);
void AnimatorOverrideController_CUSTOM_Internal_SetClip(AnimatorOverrideController& self, ScriptingObject* originalClip,
                                                        ScriptingObject* overrideClip, uint8_t notify);
void AnimatorOverrideController_CUSTOM_Internal_SetDirty(AnimatorOverrideController& self);
// New AnimationClip arrays of the controller's length; a clip that does not resolve is null.
ScriptingArrayPtr AnimatorOverrideController_CUSTOM_GetOriginalClips(AnimatorOverrideController& self);
ScriptingArrayPtr AnimatorOverrideController_CUSTOM_GetOverrideClips(AnimatorOverrideController& self);
