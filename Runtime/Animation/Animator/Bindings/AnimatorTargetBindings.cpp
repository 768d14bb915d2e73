#include "Runtime/Animation/Animator/Bindings/AnimatorTargetBindings.h"

#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/Avatar/Avatar.h"
#include "Runtime/Animation/Animator/Controllers/RuntimeAnimatorController.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Transform/Transform.h"

#include <string>

namespace AnimatorTargetBindingsDetail
{
// The engine object behind an argument when it is of the class, else null: scripts may hand over a
// null or destroyed object, which the Animator takes as none.
template<class T>
T* ArgumentObject(ScriptingObject* wrapper, const ClassRecord& record)
{
    Object* native = GetScriptingObjectNativePointer(wrapper);
    return native != nullptr && native->IsDerivedFrom(record) ? static_cast<T*>(native) : nullptr;
}
} // namespace AnimatorTargetBindingsDetail

using namespace AnimatorTargetBindingsDetail;

void Animator_CUSTOM_SetTarget(Animator& self, int32_t targetIndex, float targetNormalizedTime)
{
    self.SetTarget(targetIndex, targetNormalizedTime);
}

void Animator_CUSTOM_INTERNAL_get_targetPosition(Animator& self, Vector3f* value)
{
    *value = self.GetTargetPosition();
}

void Animator_CUSTOM_INTERNAL_get_targetRotation(Animator& self, Quaternionf* value)
{
    *value = self.GetTargetRotation();
}

bool Animator_CUSTOM_IsBoneTransform(ScriptingObject* self, ScriptingObject* transform)
{
    const Animator& animator = NativeObjectOrRaise<Animator>(self);
    return animator.IsBoneTransform(ArgumentObject<Transform>(transform, g_TransformClassRecord));
}

ScriptingObjectPtr Animator_Get_Custom_PropAvatarRoot(Animator& self)
{
    return GetManagedWrapper(self.GetAvatarRoot());
}

ScriptingObjectPtr Animator_CUSTOM_GetBoneTransform(Animator& self, int32_t humanBoneId)
{
    return GetManagedWrapper(self.GetBoneTransform(humanBoneId));
}

ScriptingObjectPtr Animator_Get_Custom_PropRuntimeAnimatorController(Animator& self)
{
    return GetManagedWrapper(self.GetRuntimeAnimatorController());
}

void Animator_Set_Custom_PropRuntimeAnimatorController(ScriptingObject* self, ScriptingObject* value)
{
    Animator& animator = NativeObjectOrRaise<Animator>(self);
    animator.SetRuntimeAnimatorController(
        ArgumentObject<RuntimeAnimatorController>(value, g_RuntimeAnimatorControllerClassRecord));
}

ScriptingObjectPtr Animator_Get_Custom_PropAvatar(Animator& self)
{
    return GetManagedWrapper(self.GetAvatar());
}

void Animator_Set_Custom_PropAvatar(ScriptingObject* self, ScriptingObject* value)
{
    Animator& animator = NativeObjectOrRaise<Animator>(self);
    animator.SetAvatar(ArgumentObject<Avatar>(value, g_AvatarClassRecord));
}

ScriptingStringPtr Animator_CUSTOM_GetStats(Animator& self)
{
    const std::string text = self.GetStats();
    return ScriptingStringNewLength(text.data(), text.size());
}
