#include "Runtime/Animation/Animator/Bindings/AnimatorInfoBindings.h"

#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/Bindings/AnimatorClipInfoConversion.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"

#include <string>

namespace
{
AnimatorStateInfo StateInfo(const Animator& animator, int32_t layerIndex, AnimatorStateSlot slot)
{
    // Whatever the Animator leaves unwritten reaches the script as zero.
    AnimatorStateInfo info{};
    animator.GetAnimatorStateInfo(layerIndex, slot, info);
    return info;
}

ScriptingArrayPtr ClipInfoArray(const Animator& animator, int32_t layerIndex, bool current)
{
    dynamic_array<AnimatorClipInfo> clips(kMemTempAlloc);
    animator.GetAnimatorClipInfo(layerIndex, current, clips);
    return AnimatorClipInfosToManagedArray(clips);
}
} // namespace

ScriptingObject* AnimatorClipInfo_CUSTOM_ClipInstanceToScriptingObject(int32_t instanceID)
{
    return GetManagedWrapperFromInstanceID(instanceID);
}

int32_t Animator_Get_Custom_PropLayerCount(Animator& self) { return self.GetLayerCount(); }

ScriptingObject* Animator_CUSTOM_GetLayerName(Animator& self, int32_t layerIndex)
{
    const std::string name = self.GetLayerName(layerIndex);
    return ScriptingStringNewLength(name.data(), name.size());
}

int32_t Animator_CUSTOM_GetLayerIndex(Animator& self, ScriptingObject* layerName)
{
    return self.GetLayerIndex(ScriptingStringToUtf8(layerName).c_str());
}

float Animator_CUSTOM_GetLayerWeight(Animator& self, int32_t layerIndex) { return self.GetLayerWeight(layerIndex); }

void Animator_CUSTOM_SetLayerWeight(Animator& self, int32_t layerIndex, float weight) { self.SetLayerWeight(layerIndex, weight); }

AnimatorStateInfo Animator_CUSTOM_GetCurrentAnimatorStateInfo(Animator& self, int32_t layerIndex)
{
    return StateInfo(self, layerIndex, kCurrentAnimatorState);
}

AnimatorStateInfo Animator_CUSTOM_GetNextAnimatorStateInfo(Animator& self, int32_t layerIndex)
{
    return StateInfo(self, layerIndex, kNextAnimatorState);
}

AnimatorTransitionInfo Animator_CUSTOM_GetAnimatorTransitionInfo(Animator& self, int32_t layerIndex)
{
    AnimatorTransitionInfo info{};
    self.GetAnimatorTransitionInfo(layerIndex, info);
    return info;
}

int32_t Animator_CUSTOM_GetCurrentAnimatorClipInfoCount(Animator& self, int32_t layerIndex)
{
    return self.GetAnimatorClipInfoCount(layerIndex, true);
}

ScriptingArrayPtr Animator_CUSTOM_GetCurrentAnimatorClipInfo(Animator& self, int32_t layerIndex)
{
    return ClipInfoArray(self, layerIndex, true);
}

void Animator_CUSTOM_GetAnimatorClipInfoInternal(Animator& self, int32_t layerIndex, uint8_t isCurrent, ScriptingObject* clips)
{
    if (clips == nullptr)
        RaiseNullReferenceExceptionEmpty();
    dynamic_array<AnimatorClipInfo> records(kMemTempAlloc);
    self.GetAnimatorClipInfo(layerIndex, isCurrent != 0, records);
    AnimatorClipInfosToManagedList(clips, records);
}

int32_t Animator_CUSTOM_GetNextAnimatorClipInfoCount(Animator& self, int32_t layerIndex)
{
    return self.GetAnimatorClipInfoCount(layerIndex, false);
}

ScriptingArrayPtr Animator_CUSTOM_GetNextAnimatorClipInfo(Animator& self, int32_t layerIndex)
{
    return ClipInfoArray(self, layerIndex, false);
}

bool Animator_CUSTOM_IsInTransition(Animator& self, int32_t layerIndex) { return self.IsInTransition(layerIndex); }
