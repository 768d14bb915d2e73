#include "Runtime/Animation/Animator/Bindings/AnimatorOverrideControllerBindings.h"

#include "Runtime/Animation/Animator/Controllers/AnimatorOverrideController.h"
#include "Runtime/Animation/Animator/Bindings/RuntimeAnimatorControllerBindings.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Wrappers/ScriptingWrappers.h"

#include <new>
#include <string>

namespace
{
// The instance id of the native object behind a managed one; 0 for null or a destroyed object.
int32_t InstanceIDOf(ScriptingObject* object)
{
    Object* native = object != nullptr ? GetScriptingObjectNativePointer(object) : nullptr;
    return native != nullptr ? native->GetInstanceID() : 0;
}
} // namespace

void AnimatorOverrideController_CUSTOM_Internal_CreateAnimationSet(ScriptingObject* self)
{
    AnimatorOverrideController* controller =
        new (NewWithLabel(sizeof(AnimatorOverrideController), kMemBaseObject, 16, __FILE__, __LINE__))
            AnimatorOverrideController(kMemBaseObject, kCreateAndRegister);
    Object::AssignInstanceID(controller);
    controller->ResetToDefaults();
    BindManagedWrapper(self, controller);
    controller->AfterLoad(kAfterLoadCreatedByCode);
}

ScriptingObject* AnimatorOverrideController_Get_Custom_PropRuntimeAnimatorController(AnimatorOverrideController& self)
{
    return GetManagedWrapperFromInstanceID(self.GetController());
}

void AnimatorOverrideController_Set_Custom_PropRuntimeAnimatorController(AnimatorOverrideController& self,
                                                                         ScriptingObject* value)
{
    self.SetController(InstanceIDOf(value));
}

ScriptingObject* AnimatorOverrideController_CUSTOM_Internal_GetClipByName(AnimatorOverrideController& self,
                                                                          ScriptingObject* name, uint8_t returnEffectiveClip)
{
    const std::string text = ScriptingStringToUtf8(name);
    return GetManagedWrapperFromInstanceID(self.GetClipByName(text.c_str(), returnEffectiveClip != 0));
}

void AnimatorOverrideController_CUSTOM_Internal_SetClipByName(AnimatorOverrideController& self, ScriptingObject* name,
                                                              ScriptingObject* clip)
{
    const std::string text = ScriptingStringToUtf8(name);
    self.SetClipByName(text.c_str(), InstanceIDOf(clip), true);
}

ScriptingObject* AnimatorOverrideController_CUSTOM_Internal_GetClip(AnimatorOverrideController& self,
                                                                    ScriptingObject* originalClip,
                                                                    uint8_t returnEffectiveClip)
{
    return GetManagedWrapperFromInstanceID(self.GetClip(InstanceIDOf(originalClip), returnEffectiveClip != 0));
}

void AnimatorOverrideController_CUSTOM_Internal_SetClip(AnimatorOverrideController& self, ScriptingObject* originalClip,
                                                        ScriptingObject* overrideClip, uint8_t notify)
{
    self.SetClip(InstanceIDOf(originalClip), InstanceIDOf(overrideClip), notify != 0);
}

void AnimatorOverrideController_CUSTOM_Internal_SetDirty(AnimatorOverrideController& self)
{
    self.SetDirty();
}

ScriptingArrayPtr AnimatorOverrideController_CUSTOM_GetOriginalClips(AnimatorOverrideController& self)
{
    const dynamic_array<int32_t> clips(self.GetOriginalClips(), kMemTempAlloc);
    return ClipListToManaged(clips);
}

ScriptingArrayPtr AnimatorOverrideController_CUSTOM_GetOverrideClips(AnimatorOverrideController& self)
{
    return ClipListToManaged(self.GetOverrideClips());
}
