#include "Runtime/Animation/Animator/Bindings/AnimationPlayableBindings.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Animator/Playables/AnimationMixerPlayables.h"
#include "Runtime/Animation/Animator/Playables/AnimationPoseOffsetPlayables.h"
#include "Runtime/Director/DirectorMessages.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"

namespace
{
constexpr char kClipPlayable[] = "AnimationClipPlayable";
constexpr char kOffsetPlayable[] = "AnimationOffsetPlayable";

template<class T>
T* CreateInto(PlayableRef* handle)
{
    T* playable = NewPlayable<T>();
    *handle = playable != nullptr ? playable->GetRef() : PlayableRef();
    return playable;
}

AnimationClipPlayable& ClipOrRaise(const PlayableRef* handle)
{
    return PlayableOfClassOrRaise<AnimationClipPlayable>(handle, kClipPlayable);
}

AnimationOffsetPlayable& OffsetOrRaise(const PlayableRef* handle)
{
    return PlayableOfClassOrRaise<AnimationOffsetPlayable>(handle, kOffsetPlayable);
}
} // namespace

void RaisePlayableOfAnotherClass(const char* className)
{
    RaiseInvalidCastException("%s: the playable is not an %s", DirectorMessages::kInvalidPlayableCast, className);
}

void AnimationMixerPlayable_CUSTOM_InternalCreate(PlayableRef* handle)
{
    CreateInto<AnimationMixerPlayable>(handle);
}

void AnimationLayerMixerPlayable_CUSTOM_InternalCreate(PlayableRef* handle)
{
    CreateInto<AnimationLayerMixerPlayable>(handle);
}

void AnimationClipPlayable_CUSTOM_InternalCreate(ScriptingObject* clip, PlayableRef* handle)
{
    AnimationClipPlayable* playable = CreateInto<AnimationClipPlayable>(handle);
    if (playable == nullptr)
        return;
    AnimationClip* native =
        clip != nullptr ? dynamic_cast<AnimationClip*>(GetScriptingObjectNativePointer(clip)) : nullptr;
    playable->SetAnimationClip(native);
    playable->SetSourceReference(native);
}

ScriptingObject* AnimationClipPlayable_CUSTOM_GetAnimationClip(const PlayableRef* handle)
{
    AnimationClip* clip = ClipOrRaise(handle).GetAnimationClip();
    return clip != nullptr ? GetManagedWrapper(clip) : nullptr;
}

float AnimationClipPlayable_CUSTOM_GetSpeed(const PlayableRef* handle)
{
    return ClipOrRaise(handle).GetSpeed();
}

void AnimationClipPlayable_CUSTOM_SetSpeed(const PlayableRef* handle, float value)
{
    ClipOrRaise(handle).SetSpeed(value);
}

bool AnimationClipPlayable_CUSTOM_GetApplyFootIK(const PlayableRef* handle)
{
    return ClipOrRaise(handle).GetApplyFootIK();
}

void AnimationClipPlayable_CUSTOM_SetApplyFootIK(const PlayableRef* handle, uint8_t value)
{
    ClipOrRaise(handle).SetApplyFootIK(value != 0);
}

bool AnimationClipPlayable_CUSTOM_GetRemoveStartOffset(const PlayableRef* handle)
{
    return ClipOrRaise(handle).GetRemoveStartOffset();
}

void AnimationClipPlayable_CUSTOM_SetRemoveStartOffset(const PlayableRef* handle, uint8_t value)
{
    ClipOrRaise(handle).SetRemoveStartOffset(value != 0);
}

void AnimationOffsetPlayable_CUSTOM_InternalCreate(PlayableRef* handle)
{
    CreateInto<AnimationOffsetPlayable>(handle);
}

void AnimationOffsetPlayable_CUSTOM_INTERNAL_CALL_GetPosition(const PlayableRef* handle, Vector3f* value)
{
    const AnimationOffsetPlayable& playable = OffsetOrRaise(handle);
    playable.GetPosition(value->x, value->y, value->z);
}

void AnimationOffsetPlayable_CUSTOM_INTERNAL_CALL_SetPosition(const PlayableRef* handle, const Vector3f* value)
{
    const Vector3f position = *value;
    OffsetOrRaise(handle).SetPosition(position.x, position.y, position.z);
}

void AnimationOffsetPlayable_CUSTOM_INTERNAL_CALL_GetRotation(const PlayableRef* handle, Quaternionf* value)
{
    const AnimationOffsetPlayable& playable = OffsetOrRaise(handle);
    playable.GetRotation(value->x, value->y, value->z, value->w);
}

void AnimationOffsetPlayable_CUSTOM_INTERNAL_CALL_SetRotation(const PlayableRef* handle, const Quaternionf* value)
{
    OffsetOrRaise(handle).SetRotation(value->x, value->y, value->z, value->w);
}
