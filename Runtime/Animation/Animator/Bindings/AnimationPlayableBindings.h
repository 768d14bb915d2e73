#pragma once
// The natives of the mixer, layer mixer, clip and offset playables of
// ZanthEngine.Experimental.Director, named and typed as the binding generator calls them. Scripts
// hold each playable as its handle, passed by reference. A creation writes the new playable's
// handle; every other call checks the handle first and then its class, raising the managed
// exception of the first failed check, so a bad handle or one of another kind of playable changes
// nothing.
//
// Main thread, called from scripts.

#include "Runtime/Director/Playable.h"
#include "Runtime/Director/ScriptPlayable.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

// The playable of a handle that passed CheckPlayableValidOrRaise, when it is a T; otherwise
// System.InvalidCastException naming the class the call expects.
template<class T>
T& PlayableOfClassOrRaise(const PlayableRef* handle, const char* className);
[[noreturn]] void RaisePlayableOfAnotherClass(const char* className);

void AnimationMixerPlayable_CUSTOM_InternalCreate(PlayableRef* handle);
void AnimationLayerMixerPlayable_CUSTOM_InternalCreate(PlayableRef* handle);

// A new clip playable for the clip (none for null or a clip whose native object is gone): the
// clip's length as its duration, the clip held loaded while the playable lives.
void AnimationClipPlayable_CUSTOM_InternalCreate(ScriptingObject* clip, PlayableRef* handle);
ScriptingObject* AnimationClipPlayable_CUSTOM_GetAnimationClip(const PlayableRef* handle);
float AnimationClipPlayable_CUSTOM_GetSpeed(const PlayableRef* handle);
// Stored unchanged, negative, zero and non-finite values included.
void AnimationClipPlayable_CUSTOM_SetSpeed(const PlayableRef* handle, float value);
bool AnimationClipPlayable_CUSTOM_GetApplyFootIK(const PlayableRef* handle);
void AnimationClipPlayable_CUSTOM_SetApplyFootIK(const PlayableRef* handle, uint8_t value);
bool AnimationClipPlayable_CUSTOM_GetRemoveStartOffset(const PlayableRef* handle);
void AnimationClipPlayable_CUSTOM_SetRemoveStartOffset(const PlayableRef* handle, uint8_t value);

void AnimationOffsetPlayable_CUSTOM_InternalCreate(PlayableRef* handle);
void AnimationOffsetPlayable_CUSTOM_INTERNAL_CALL_GetPosition(const PlayableRef* handle, Vector3f* value);
void AnimationOffsetPlayable_CUSTOM_INTERNAL_CALL_SetPosition(const PlayableRef* handle, const Vector3f* value);
// The stored rotation normalised; the identity for one of length near 0.
void AnimationOffsetPlayable_CUSTOM_INTERNAL_CALL_GetRotation(const PlayableRef* handle, Quaternionf* value);
// Stored as given, without normalising.
void AnimationOffsetPlayable_CUSTOM_INTERNAL_CALL_SetRotation(const PlayableRef* handle, const Quaternionf* value);

template<class T>
T& PlayableOfClassOrRaise(const PlayableRef* handle, const char* className)
{
    CheckPlayableValidOrRaise(*handle);
    T* playable = dynamic_cast<T*>(handle->node->owner);
    if (playable == nullptr)
        RaisePlayableOfAnotherClass(className);
    return *playable;
}
