#include "Runtime/Animation/Animator/Bindings/AnimatorBehaviourBindings.h"

#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingExceptions.h"

namespace AnimatorBehaviourBindingsDetail
{
// Up to this many bytes of references are gathered on the stack before the array is made; the
// collector scans native stacks conservatively, so the wrappers held there cannot move away.
constexpr size_t kStackReferenceBytes = 1996;
constexpr size_t kStackReferences = kStackReferenceBytes / sizeof(ScriptingObjectPtr);

// The class of a non-null type; a null type (or one that names no class) raises "(null)".
ScriptingClassPtr RequestedClassOrRaise(ScriptingObject* type)
{
    return ReturnIfNotNullElseRaise(ScriptingClassFromReflectionType(ReturnIfNotNullElseRaise(type)));
}

// The array of the behaviours' wrappers, or null when one of them resolves to no object. Returns
// before anything is raised: a raise unwinds past this frame without running its destructors.
ScriptingArrayPtr BehaviourArray(const Animator& animator, ScriptingClassPtr klass)
{
    const dynamic_array<int32_t> ids = animator.GetBehaviours(klass);
    const size_t count = ids.size();
    if (count <= kStackReferences)
    {
        ScriptingObjectPtr references[kStackReferences];
        for (size_t i = 0; i < count; ++i)
        {
            references[i] = GetManagedWrapperFromInstanceID(ids[i]);
            if (references[i] == nullptr)
                return nullptr;
        }
        return CreateScriptingArrayFromObjects(references, count, klass);
    }
    // A heap block is not scanned and the collector moves objects: each wrapper goes straight into
    // the array, which the collector keeps up to date.
    ScriptingArrayPtr array = CreateScriptingArray(klass, int32_t(sizeof(ScriptingObjectPtr)), count);
    for (size_t i = 0; i < count; ++i)
    {
        ScriptingObjectPtr wrapper = GetManagedWrapperFromInstanceID(ids[i]);
        if (wrapper == nullptr)
            return nullptr;
        SetScriptingArrayElementRef(array, i, wrapper);
    }
    return array;
}
} // namespace AnimatorBehaviourBindingsDetail

using namespace AnimatorBehaviourBindingsDetail;

ScriptingObjectPtr Animator_CUSTOM_GetBehaviour(ScriptingObject* self, ScriptingObject* type)
{
    ScriptingClassPtr klass = RequestedClassOrRaise(type);
    const Animator& animator = NativeObjectOrRaise<Animator>(self);
    return GetManagedWrapper(animator.GetBehaviour(klass));
}

ScriptingArrayPtr Animator_CUSTOM_GetBehaviours(ScriptingObject* self, ScriptingObject* type)
{
    ScriptingClassPtr klass = RequestedClassOrRaise(type);
    const Animator& animator = NativeObjectOrRaise<Animator>(self);
    return ReturnIfNotNullElseRaise(BehaviourArray(animator, klass));
}

bool Animator_Get_Custom_PropStabilizeFeet(Animator& self) { return self.GetStabilizeFeet(); }
void Animator_Set_Custom_PropStabilizeFeet(Animator& self, uint8_t value) { self.SetStabilizeFeet(value != 0); }
float Animator_Get_Custom_PropFeetPivotActive(Animator& self) { return self.GetFeetPivotActive(); }
void Animator_Set_Custom_PropFeetPivotActive(Animator& self, float value) { self.SetFeetPivotActive(value); }
float Animator_Get_Custom_PropPivotWeight(Animator& self) { return self.GetPivotWeight(); }

void Animator_CUSTOM_INTERNAL_get_pivotPosition(Animator& self, Vector3f* value)
{
    *value = self.GetPivotPosition();
}

void Animator_CUSTOM_INTERNAL_CALL_MatchTarget(Animator& self, const Vector3f* matchPosition,
                                               const Quaternionf* matchRotation, int32_t targetBodyPart,
                                               const MatchTargetWeightMask* weightMask, float startNormalizedTime,
                                               float targetNormalizedTime)
{
    self.MatchTarget(*matchPosition, *matchRotation, targetBodyPart, *weightMask, startNormalizedTime,
                     targetNormalizedTime);
}

void Animator_CUSTOM_InterruptMatchTarget(Animator& self, uint8_t completeMatch)
{
    self.InterruptMatchTarget(completeMatch != 0);
}

bool Animator_Get_Custom_PropIsMatchingTarget(Animator& self) { return self.IsMatchingTarget(); }
