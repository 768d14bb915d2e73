#include "Runtime/Animation/Bindings/AnimationStateBindings.h"

#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Transform/Transform.h"

#include <string>

namespace
{
AnimationState& StateOf(ScriptingObject* self)
{
    // The record a state hands to scripts is its first base.
    return static_cast<AnimationState&>(NativeRecordOrRaise<TrackedManagedRecord>(self));
}

Transform& MixingTransformOf(ScriptingObject* mix)
{
    Object* native = GetScriptingObjectNativePointer(mix);
    Transform* transform = dynamic_cast<Transform*>(native);
    if (transform == nullptr)
        RaiseNullReferenceExceptionEmpty();
    return *transform;
}
} // namespace

bool AnimationState_Get_Custom_PropEnabled(ScriptingObject* self)
{
    return StateOf(self).IsEnabled();
}

void AnimationState_Set_Custom_PropEnabled(ScriptingObject* self, uint8_t value)
{
    StateOf(self).SetEnabled(value != 0);
}

float AnimationState_Get_Custom_PropWeight(ScriptingObject* self)
{
    return StateOf(self).GetWeight();
}

void AnimationState_Set_Custom_PropWeight(ScriptingObject* self, float value)
{
    StateOf(self).SetWeight(value);
}

int32_t AnimationState_Get_Custom_PropWrapMode(ScriptingObject* self)
{
    return StateOf(self).GetWrapMode();
}

void AnimationState_Set_Custom_PropWrapMode(ScriptingObject* self, int32_t value)
{
    StateOf(self).SetWrapMode(value);
}

float AnimationState_Get_Custom_PropTime(ScriptingObject* self)
{
    return static_cast<float>(StateOf(self).GetTime());
}

void AnimationState_Set_Custom_PropTime(ScriptingObject* self, float value)
{
    StateOf(self).SetTime(value);
}

float AnimationState_Get_Custom_PropNormalizedTime(ScriptingObject* self)
{
    return StateOf(self).GetNormalizedTime();
}

void AnimationState_Set_Custom_PropNormalizedTime(ScriptingObject* self, float value)
{
    StateOf(self).SetNormalizedTime(value);
}

float AnimationState_Get_Custom_PropSpeed(ScriptingObject* self)
{
    return StateOf(self).GetSpeed();
}

void AnimationState_Set_Custom_PropSpeed(ScriptingObject* self, float value)
{
    StateOf(self).SetSpeed(value);
}

float AnimationState_Get_Custom_PropNormalizedSpeed(ScriptingObject* self)
{
    return StateOf(self).GetNormalizedSpeed();
}

void AnimationState_Set_Custom_PropNormalizedSpeed(ScriptingObject* self, float value)
{
    StateOf(self).SetNormalizedSpeed(value);
}

float AnimationState_Get_Custom_PropLength(ScriptingObject* self)
{
    return StateOf(self).GetLength();
}

int32_t AnimationState_Get_Custom_PropLayer(ScriptingObject* self)
{
    return StateOf(self).GetLayer();
}

void AnimationState_Set_Custom_PropLayer(ScriptingObject* self, int32_t value)
{
    StateOf(self).SetLayer(value);
}

ScriptingObjectPtr AnimationState_Get_Custom_PropClip(ScriptingObject* self)
{
    return GetManagedWrapper(StateOf(self).GetClip());
}

ScriptingStringPtr AnimationState_Get_Custom_PropName(ScriptingObject* self)
{
    return ScriptingStringNew(StateOf(self).GetName().c_str());
}

void AnimationState_Set_Custom_PropName(ScriptingObject* self, ScriptingObject* value)
{
    AnimationState& state = StateOf(self);
    ScriptingObjectRef holder;
    holder.object = value;
    state.SetName(ScriptingStringToCpp(holder).c_str());
}

int32_t AnimationState_Get_Custom_PropBlendMode(ScriptingObject* self)
{
    return StateOf(self).GetBlendMode();
}

void AnimationState_Set_Custom_PropBlendMode(ScriptingObject* self, int32_t value)
{
    StateOf(self).SetBlendMode(value);
}

void AnimationState_CUSTOM_AddMixingTransform(ScriptingObject* self, ScriptingObject* mix, uint8_t recursive)
{
    AnimationState& state = StateOf(self);
    state.AddMixingTransform(&MixingTransformOf(mix), recursive != 0);
}

void AnimationState_CUSTOM_RemoveMixingTransform(ScriptingObject* self, ScriptingObject* mix)
{
    AnimationState& state = StateOf(self);
    state.RemoveMixingTransform(MixingTransformOf(mix));
}
