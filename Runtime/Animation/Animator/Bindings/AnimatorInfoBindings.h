#pragma once
// The natives of the Animator's layer, state, transition and clip queries and of the clip info's
// clip lookup, named and typed as the binding generator calls them. `Animator& self` is unwrapped by
// the generated entry (a null or destroyed Animator raised the empty NullReferenceException). Every
// query answers through the first controller playable that drives the Animator and gives its fixed
// default without one, silently; a bad layer on a bound controller is warned about by the playable.
//
// Main thread, called from scripts.

#include "Runtime/Animation/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

class Animator;

// The clip object behind a clip info's id (loaded when it is not in memory); null for 0 and for an
// id no object carries. The object's class is not checked.
ScriptingObject* AnimatorClipInfo_CUSTOM_ClipInstanceToScriptingObject(int32_t instanceID);

int32_t Animator_Get_Custom_PropLayerCount(Animator& self);
// "" without a controller playable or for a bad layer.
ScriptingObject* Animator_CUSTOM_GetLayerName(Animator& self, int32_t layerIndex);
// -1 for a name no layer has; a null name is the empty name.
int32_t Animator_CUSTOM_GetLayerIndex(Animator& self, ScriptingObject* layerName);
// -1 without a controller playable; for a bad layer 1 at index 0, else 0.
float Animator_CUSTOM_GetLayerWeight(Animator& self, int32_t layerIndex);
// Every controller playable driving the Animator takes the weight.
void Animator_CUSTOM_SetLayerWeight(Animator& self, int32_t layerIndex, float weight);
// All zero when nothing fills them (no controller playable, a bad layer, no next state outside a
// transition, no transition).
AnimatorStateInfo Animator_CUSTOM_GetCurrentAnimatorStateInfo(Animator& self, int32_t layerIndex);
AnimatorStateInfo Animator_CUSTOM_GetNextAnimatorStateInfo(Animator& self, int32_t layerIndex);
AnimatorTransitionInfo Animator_CUSTOM_GetAnimatorTransitionInfo(Animator& self, int32_t layerIndex);
int32_t Animator_CUSTOM_GetCurrentAnimatorClipInfoCount(Animator& self, int32_t layerIndex);
// Never null: empty without records.
ScriptingArrayPtr Animator_CUSTOM_GetCurrentAnimatorClipInfo(Animator& self, int32_t layerIndex);
// Fills the script's List<AnimatorClipInfo> in place (its array kept when it is long enough, the
// count set, the version raised). A null list raises the empty NullReferenceException before
// anything is read or written.
void Animator_CUSTOM_GetAnimatorClipInfoInternal(Animator& self, int32_t layerIndex, uint8_t isCurrent, ScriptingObject* clips);
int32_t Animator_CUSTOM_GetNextAnimatorClipInfoCount(Animator& self, int32_t layerIndex);
ScriptingArrayPtr Animator_CUSTOM_GetNextAnimatorClipInfo(Animator& self, int32_t layerIndex);
bool Animator_CUSTOM_IsInTransition(Animator& self, int32_t layerIndex);
