#pragma once
// The natives of ZanthEngine.Experimental.Director.AnimatorControllerPlayable, named and typed as the
// binding generator calls them. The managed value is the playable's handle itself and comes by
// reference; every call but the creation and StringToHash checks it first and raises the managed
// exception of the first failed check, so nothing runs for a bad handle. Parameter problems raise
// nothing: they are logged once per result bit against the bound controller, and getters answer 0.
// Queries answer their neutral value for a bad layer (the playable logs it) and for a playable
// without a valid controller.
//
// Main thread, called from scripts.

#include "Runtime/Animation/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

// The CRC-32 of a script's name: of the low bytes when every unit is below 0x80, else of its UTF-8
// form up to the first NUL; 0 for null and for the empty string. Parameter, layer and state names
// hash this way, so a name and its hash always agree.
uint32_t StringToHash(ScriptingStringPtr name);

// Creation, controller and names.
// A new playable bound to the controller (none for null or a controller whose native object is
// gone), holding the controller loaded; its handle goes to the out value.
void AnimatorControllerPlayable_CUSTOM_InternalCreate(ScriptingObject* controller, PlayableRef* handle);
ScriptingObject* AnimatorControllerPlayable_CUSTOM_GetAnimatorControllerInternal(const PlayableRef* handle);
int32_t AnimatorControllerPlayable_CUSTOM_StringToHash(ScriptingObject* name);
ScriptingObject* AnimatorControllerPlayable_CUSTOM_ResolveHashInternal(const PlayableRef* handle, int32_t hash);
// Never null: empty without a valid controller.
ScriptingArrayPtr AnimatorControllerPlayable_CUSTOM_GetParametersArrayInternal(const PlayableRef* handle);
int32_t AnimatorControllerPlayable_CUSTOM_GetParameterCountInternal(const PlayableRef* handle);

// Parameters by name (the whole name hashed) and by id.
void AnimatorControllerPlayable_CUSTOM_SetFloatString(const PlayableRef* handle, ScriptingObject* name, float value);
void AnimatorControllerPlayable_CUSTOM_SetFloatID(const PlayableRef* handle, int32_t id, float value);
float AnimatorControllerPlayable_CUSTOM_GetFloatString(const PlayableRef* handle, ScriptingObject* name);
float AnimatorControllerPlayable_CUSTOM_GetFloatID(const PlayableRef* handle, int32_t id);
void AnimatorControllerPlayable_CUSTOM_SetBoolString(const PlayableRef* handle, ScriptingObject* name, uint8_t value);
void AnimatorControllerPlayable_CUSTOM_SetBoolID(const PlayableRef* handle, int32_t id, uint8_t value);
bool AnimatorControllerPlayable_CUSTOM_GetBoolString(const PlayableRef* handle, ScriptingObject* name);
bool AnimatorControllerPlayable_CUSTOM_GetBoolID(const PlayableRef* handle, int32_t id);
void AnimatorControllerPlayable_CUSTOM_SetIntegerString(const PlayableRef* handle, ScriptingObject* name, int32_t value);
void AnimatorControllerPlayable_CUSTOM_SetIntegerID(const PlayableRef* handle, int32_t id, int32_t value);
int32_t AnimatorControllerPlayable_CUSTOM_GetIntegerString(const PlayableRef* handle, ScriptingObject* name);
int32_t AnimatorControllerPlayable_CUSTOM_GetIntegerID(const PlayableRef* handle, int32_t id);
void AnimatorControllerPlayable_CUSTOM_SetTriggerString(const PlayableRef* handle, ScriptingObject* name);
void AnimatorControllerPlayable_CUSTOM_SetTriggerID(const PlayableRef* handle, int32_t id);
void AnimatorControllerPlayable_CUSTOM_ResetTriggerString(const PlayableRef* handle, ScriptingObject* name);
void AnimatorControllerPlayable_CUSTOM_ResetTriggerID(const PlayableRef* handle, int32_t id);
// True for a curve-driven parameter, false for any other (a warning for anything but "not driven").
bool AnimatorControllerPlayable_CUSTOM_IsParameterControlledByCurveString(const PlayableRef* handle, ScriptingObject* name);
bool AnimatorControllerPlayable_CUSTOM_IsParameterControlledByCurveID(const PlayableRef* handle, int32_t id);

// Layers, states, transitions and clips. The info records come back all zero when nothing fills
// them; the calls with two reserved words ahead of the handle ignore those words.
int32_t AnimatorControllerPlayable_CUSTOM_GetLayerCountInternal(const PlayableRef* handle);
ScriptingObject* AnimatorControllerPlayable_CUSTOM_GetLayerNameInternal(const PlayableRef* handle, int32_t layerIndex);
// -1 for a name no layer has.
int32_t AnimatorControllerPlayable_CUSTOM_GetLayerIndexInternal(const PlayableRef* handle, ScriptingObject* layerName);
float AnimatorControllerPlayable_CUSTOM_GetLayerWeightInternal(const PlayableRef* handle, int32_t layerIndex);
void AnimatorControllerPlayable_CUSTOM_SetLayerWeightInternal(const PlayableRef* handle, int32_t layerIndex, float weight);
AnimatorStateInfo AnimatorControllerPlayable_CUSTOM_GetCurrentAnimatorStateInfoInternal(const PlayableRef* handle,
                                                                                       int32_t layerIndex);
AnimatorStateInfo AnimatorControllerPlayable_CUSTOM_GetNextAnimatorStateInfoInternal(const PlayableRef* handle,
                                                                                    int32_t layerIndex);
AnimatorTransitionInfo AnimatorControllerPlayable_CUSTOM_GetAnimatorTransitionInfoInternal(const PlayableRef* handle,
                                                                                          int32_t layerIndex);
bool AnimatorControllerPlayable_CUSTOM_IsInTransitionInternal(const PlayableRef* handle, int32_t layerIndex);
bool AnimatorControllerPlayable_CUSTOM_HasStateInternal(int32_t reserved0, int32_t reserved1, const PlayableRef* handle,
                                                        int32_t layerIndex, int32_t stateID);
int32_t AnimatorControllerPlayable_CUSTOM_GetAnimatorClipInfoCountInternal(int32_t reserved0, int32_t reserved1,
                                                                          const PlayableRef* handle, int32_t layerIndex,
                                                                          uint8_t current);
// Never null: empty for a bad layer.
ScriptingArrayPtr AnimatorControllerPlayable_CUSTOM_GetCurrentAnimatorClipInfoInternal(const PlayableRef* handle,
                                                                                      int32_t layerIndex);
ScriptingArrayPtr AnimatorControllerPlayable_CUSTOM_GetNextAnimatorClipInfoInternal(const PlayableRef* handle,
                                                                                   int32_t layerIndex);
// Fills the script's list in place: its array kept when it is long enough, the count set and the
// version raised. A null list raises ArgumentNullException.
void AnimatorControllerPlayable_CUSTOM_GetAnimatorClipInfoInternal(int32_t reserved0, int32_t reserved1,
                                                                  const PlayableRef* handle, int32_t layerIndex,
                                                                  uint8_t isCurrent, ScriptingObject* clips);

// Play and cross-fade requests, queued for the layer's next step.
void AnimatorControllerPlayable_CUSTOM_CrossFadeInFixedTimeInternal(const PlayableRef* handle, int32_t stateNameHash,
                                                                   float transitionDuration, int32_t layer,
                                                                   float fixedTime);
void AnimatorControllerPlayable_CUSTOM_CrossFadeInternal(const PlayableRef* handle, int32_t stateNameHash,
                                                        float transitionDuration, int32_t layer, float normalizedTime);
void AnimatorControllerPlayable_CUSTOM_PlayInFixedTimeInternal(const PlayableRef* handle, int32_t stateNameHash,
                                                              int32_t layer, float fixedTime);
void AnimatorControllerPlayable_CUSTOM_PlayInternal(int32_t reserved0, int32_t reserved1, const PlayableRef* handle,
                                                   int32_t stateNameHash, int32_t layer, float normalizedTime);
