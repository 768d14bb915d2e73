#include "Runtime/Animation/Bindings/AnimationBindings.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationMessages.h"
#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"

#include <string>

namespace AnimationBindingsDetail
{
std::string TextOf(ScriptingObject* text)
{
    return text != nullptr ? ScriptingStringToUtf8(reinterpret_cast<ScriptingStringPtr>(text)) : std::string();
}

ScriptingObjectPtr WrapperOf(AnimationState* state)
{
    AnimationScriptingClasses* classes = GetAnimationScriptingClasses();
    if (state == nullptr || classes == nullptr || classes->animationState == nullptr)
        return nullptr;
    return GetOrCreateTrackedManagedWrapper(state, classes->animationState);
}
} // namespace AnimationBindingsDetail

using namespace AnimationBindingsDetail;

ScriptingObjectPtr Animation_Get_Custom_PropClip(Animation& self)
{
    return GetManagedWrapperFromInstanceID(self.GetClipInstanceID());
}

void Animation_Set_Custom_PropClip(Animation& self, ScriptingObject* value)
{
    Object* native = value != nullptr ? GetScriptingObjectNativePointer(value) : nullptr;
    self.SetClip(native != nullptr ? native->GetInstanceID() : 0);
}

bool Animation_Get_Custom_PropPlayAutomatically(Animation& self) { return self.GetPlayAutomatically(); }
void Animation_Set_Custom_PropPlayAutomatically(Animation& self, uint8_t value) { self.SetPlayAutomatically(value != 0); }
int32_t Animation_Get_Custom_PropWrapMode(Animation& self) { return self.GetWrapMode(); }
void Animation_Set_Custom_PropWrapMode(Animation& self, int32_t value) { self.SetWrapMode(value); }
bool Animation_Get_Custom_PropAnimatePhysics(Animation& self) { return self.GetAnimatePhysics(); }
void Animation_Set_Custom_PropAnimatePhysics(Animation& self, uint8_t value) { self.SetAnimatePhysics(value != 0); }
int32_t Animation_Get_Custom_PropCullingType(Animation& self) { return self.GetCullingType(); }
void Animation_Set_Custom_PropCullingType(Animation& self, int32_t value) { self.SetCullingType(value); }
bool Animation_Get_Custom_PropAnimateOnlyIfVisible(Animation& self) { return self.GetCullingType() == kCullingRenderers; }

void Animation_Set_Custom_PropAnimateOnlyIfVisible(Animation& self, uint8_t value)
{
    self.SetCullingType(value != 0 ? kCullingRenderers : kCullingOff);
}

void Animation_CUSTOM_INTERNAL_get_localBounds(Animation& self, AABB* value)
{
    (void)self;
    *value = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
}

void Animation_CUSTOM_INTERNAL_set_localBounds(Animation& self, const AABB* value)
{
    (void)self;
    (void)value;
}

bool Animation_Get_Custom_PropIsPlaying(Animation& self) { return self.IsPlaying(); }

bool Animation_CUSTOM_Play(Animation& self, ScriptingObject* animation, int32_t mode)
{
    return self.Play(TextOf(animation).c_str(), mode);
}

bool Animation_CUSTOM_PlayDefaultAnimation(Animation& self, int32_t mode) { return self.PlayDefaultAnimation(mode); }

void Animation_CUSTOM_CrossFade(Animation& self, ScriptingObject* animation, float fadeLength, int32_t mode)
{
    self.CrossFade(TextOf(animation).c_str(), fadeLength, mode);
}

void Animation_CUSTOM_Blend(Animation& self, ScriptingObject* animation, float targetWeight, float fadeLength)
{
    self.Blend(TextOf(animation).c_str(), targetWeight, fadeLength);
}

ScriptingObjectPtr Animation_CUSTOM_PlayQueued(Animation& self, ScriptingObject* animation, int32_t queue, int32_t mode)
{
    return WrapperOf(self.PlayQueued(TextOf(animation).c_str(), queue, mode));
}

ScriptingObjectPtr Animation_CUSTOM_CrossFadeQueued(Animation& self, ScriptingObject* animation, float fadeLength,
                                                    int32_t queue, int32_t mode)
{
    return WrapperOf(self.CrossFadeQueued(TextOf(animation).c_str(), fadeLength, queue, mode));
}

void Animation_CUSTOM_INTERNAL_CALL_Stop(Animation& self) { self.Stop(); }
void Animation_CUSTOM_Internal_StopByName(Animation& self, ScriptingObject* name) { self.StopNamed(TextOf(name).c_str()); }
void Animation_CUSTOM_INTERNAL_CALL_Rewind(Animation& self) { self.Rewind(); }

void Animation_CUSTOM_Internal_RewindByName(Animation& self, ScriptingObject* name)
{
    self.RewindNamed(TextOf(name).c_str());
}

void Animation_CUSTOM_INTERNAL_CALL_Sample(Animation& self) { self.Sample(); }

bool Animation_CUSTOM_IsPlaying(Animation& self, ScriptingObject* name)
{
    return self.IsPlayingNamed(TextOf(name).c_str());
}

void Animation_CUSTOM_AddClip(Animation& self, AnimationClip& clip, ScriptingObject* newName, int32_t firstFrame,
                              int32_t lastFrame, uint8_t addLoopFrame)
{
    self.AddClip(&clip, TextOf(newName).c_str(), firstFrame, lastFrame, addLoopFrame != 0);
}

void Animation_CUSTOM_RemoveClip(Animation& self, AnimationClip& clip) { self.RemoveClip(&clip); }

void Animation_CUSTOM_RemoveClip2(Animation& self, ScriptingObject* clipName)
{
    self.RemoveClipNamed(TextOf(clipName).c_str());
}

int32_t Animation_CUSTOM_GetClipCount(Animation& self) { return static_cast<int32_t>(self.GetClipCount()); }
int32_t Animation_CUSTOM_GetStateCount(Animation& self) { return static_cast<int32_t>(self.GetStateCount()); }

ScriptingObjectPtr Animation_CUSTOM_GetState(Animation& self, ScriptingObject* name)
{
    return WrapperOf(self.FindStateByName(TextOf(name).c_str()));
}

ScriptingObjectPtr Animation_CUSTOM_GetStateAtIndex(Animation& self, int32_t index)
{
    AnimationState* state = self.GetStateAt(index);
    if (state == nullptr)
        RaiseZanthException("%s", AnimationMessages::kStateOutOfBounds);
    return WrapperOf(state);
}

void Animation_CUSTOM_INTERNAL_CALL_SyncLayer(Animation& self, int32_t layer) { self.SyncLayer(layer); }
