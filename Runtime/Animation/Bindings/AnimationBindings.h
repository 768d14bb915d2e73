#pragma once
// The natives of the script class ZanthEngine.Animation, named and typed as the binding generator
// calls them: the `Animation& self` the generated entry unwrapped (a null or destroyed component
// raised NullReferenceException), names and clips as the script passed them. States go out as
// their tracked wrappers, clips as their script objects.
//
// Main thread, called from scripts.

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

class Animation;
class AnimationClip;
struct AABB;

ScriptingObjectPtr Animation_Get_Custom_PropClip(Animation& self);
// Stores the reference only: the clip list is not changed.
void Animation_Set_Custom_PropClip(Animation& self, ScriptingObject* value);
bool Animation_Get_Custom_PropPlayAutomatically(Animation& self);
void Animation_Set_Custom_PropPlayAutomatically(Animation& self, uint8_t value);
int32_t Animation_Get_Custom_PropWrapMode(Animation& self);
void Animation_Set_Custom_PropWrapMode(Animation& self, int32_t value);
bool Animation_Get_Custom_PropAnimatePhysics(Animation& self);
void Animation_Set_Custom_PropAnimatePhysics(Animation& self, uint8_t value);
int32_t Animation_Get_Custom_PropCullingType(Animation& self);
void Animation_Set_Custom_PropCullingType(Animation& self, int32_t value);
bool Animation_Get_Custom_PropAnimateOnlyIfVisible(Animation& self);
void Animation_Set_Custom_PropAnimateOnlyIfVisible(Animation& self, uint8_t value);
// The component keeps no bounds: the box reads zero and a set does nothing.
void Animation_CUSTOM_INTERNAL_get_localBounds(Animation& self, AABB* value);
void Animation_CUSTOM_INTERNAL_set_localBounds(Animation& self, const AABB* value);
bool Animation_Get_Custom_PropIsPlaying(Animation& self);
bool Animation_CUSTOM_Play(Animation& self, ScriptingObject* animation, int32_t mode);
bool Animation_CUSTOM_PlayDefaultAnimation(Animation& self, int32_t mode);
void Animation_CUSTOM_CrossFade(Animation& self, ScriptingObject* animation, float fadeLength, int32_t mode);
void Animation_CUSTOM_Blend(Animation& self, ScriptingObject* animation, float targetWeight, float fadeLength);
ScriptingObjectPtr Animation_CUSTOM_PlayQueued(Animation& self, ScriptingObject* animation, int32_t queue, int32_t mode);
ScriptingObjectPtr Animation_CUSTOM_CrossFadeQueued(Animation& self, ScriptingObject* animation, float fadeLength,
                                                    int32_t queue, int32_t mode);
void Animation_CUSTOM_INTERNAL_CALL_Stop(Animation& self);
void Animation_CUSTOM_Internal_StopByName(Animation& self, ScriptingObject* name);
void Animation_CUSTOM_INTERNAL_CALL_Rewind(Animation& self);
void Animation_CUSTOM_Internal_RewindByName(Animation& self, ScriptingObject* name);
void Animation_CUSTOM_INTERNAL_CALL_Sample(Animation& self);
bool Animation_CUSTOM_IsPlaying(Animation& self, ScriptingObject* name);
// The clip is unwrapped before self; the whole clip is first frame INT32_MIN, last frame INT32_MAX.
void Animation_CUSTOM_AddClip(Animation& self, AnimationClip& clip, ScriptingObject* newName, int32_t firstFrame,
                              int32_t lastFrame, uint8_t addLoopFrame);
void Animation_CUSTOM_RemoveClip(Animation& self, AnimationClip& clip);
void Animation_CUSTOM_RemoveClip2(Animation& self, ScriptingObject* clipName);
int32_t Animation_CUSTOM_GetClipCount(Animation& self);
int32_t Animation_CUSTOM_GetStateCount(Animation& self);
ScriptingObjectPtr Animation_CUSTOM_GetState(Animation& self, ScriptingObject* name);
// An index outside the states raises ZanthException "Animation State out of bounds!".
ScriptingObjectPtr Animation_CUSTOM_GetStateAtIndex(Animation& self, int32_t index);
void Animation_CUSTOM_INTERNAL_CALL_SyncLayer(Animation& self, int32_t layer);
