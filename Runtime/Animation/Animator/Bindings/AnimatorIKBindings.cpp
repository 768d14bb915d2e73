#include "Runtime/Animation/Animator/Bindings/AnimatorIKBindings.h"

#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"

void Animator_CUSTOM_INTERNAL_CALL_GetBodyPositionInternal(Animator& self, Vector3f* value)
{
    *value = self.GetBodyPosition();
}

void Animator_CUSTOM_INTERNAL_CALL_SetBodyPositionInternal(Animator& self, const Vector3f* bodyPosition)
{
    self.SetBodyPosition(*bodyPosition);
}

void Animator_CUSTOM_INTERNAL_CALL_GetBodyRotationInternal(Animator& self, Quaternionf* value)
{
    *value = self.GetBodyRotation();
}

void Animator_CUSTOM_INTERNAL_CALL_SetBodyRotationInternal(Animator& self, const Quaternionf* bodyRotation)
{
    self.SetBodyRotation(*bodyRotation);
}

void Animator_CUSTOM_INTERNAL_CALL_GetIKPositionInternal(Animator& self, int32_t goal, Vector3f* value)
{
    *value = self.GetGoalPosition(goal);
}

void Animator_CUSTOM_INTERNAL_CALL_SetIKPositionInternal(Animator& self, int32_t goal, const Vector3f* goalPosition)
{
    self.SetGoalPosition(goal, *goalPosition);
}

void Animator_CUSTOM_INTERNAL_CALL_GetIKRotationInternal(Animator& self, int32_t goal, Quaternionf* value)
{
    *value = self.GetGoalRotation(goal);
}

void Animator_CUSTOM_INTERNAL_CALL_SetIKRotationInternal(Animator& self, int32_t goal, const Quaternionf* goalRotation)
{
    self.SetGoalRotation(goal, *goalRotation);
}

float Animator_CUSTOM_GetIKPositionWeightInternal(Animator& self, int32_t goal)
{
    return self.GetGoalWeightPosition(goal);
}

void Animator_CUSTOM_SetIKPositionWeightInternal(Animator& self, int32_t goal, float value)
{
    self.SetGoalWeightPosition(goal, value);
}

float Animator_CUSTOM_GetIKRotationWeightInternal(Animator& self, int32_t goal)
{
    return self.GetGoalWeightRotation(goal);
}

void Animator_CUSTOM_SetIKRotationWeightInternal(Animator& self, int32_t goal, float value)
{
    self.SetGoalWeightRotation(goal, value);
}

void Animator_CUSTOM_INTERNAL_CALL_GetIKHintPositionInternal(Animator& self, int32_t hint, Vector3f* value)
{
    *value = self.GetHintPosition(hint);
}

void Animator_CUSTOM_INTERNAL_CALL_SetIKHintPositionInternal(Animator& self, int32_t hint, const Vector3f* hintPosition)
{
    self.SetHintPosition(hint, *hintPosition);
}

float Animator_CUSTOM_GetHintWeightPositionInternal(Animator& self, int32_t hint)
{
    return self.GetHintWeightPosition(hint);
}

void Animator_CUSTOM_SetIKHintPositionWeightInternal(Animator& self, int32_t hint, float value)
{
    self.SetHintWeightPosition(hint, value);
}

void Animator_CUSTOM_INTERNAL_CALL_SetLookAtPositionInternal(Animator& self, const Vector3f* lookAtPosition)
{
    const Vector3f position = *lookAtPosition;
    self.SetLookAtPosition(position);
}

void Animator_CUSTOM_SetLookAtWeightInternal(ScriptingObject* self, float weight, float bodyWeight, float headWeight,
                                             float eyesWeight, float clampWeight)
{
    // Each write looks the Animator up anew rather than keeping the first answer: the lanes are
    // separate writes, and one that finds the Animator gone raises without undoing the earlier ones.
    NativeObjectOrRaise<Animator>(self).SetLookAtBodyWeight(weight * bodyWeight);
    NativeObjectOrRaise<Animator>(self).SetLookAtHeadWeight(weight * headWeight);
    NativeObjectOrRaise<Animator>(self).SetLookAtEyesWeight(weight * eyesWeight);
    NativeObjectOrRaise<Animator>(self).SetLookAtClampWeight(clampWeight);
}

void Animator_CUSTOM_INTERNAL_CALL_SetBoneLocalRotationInternal(Animator& self, int32_t humanBoneId,
                                                                const Quaternionf* rotation)
{
    const Quaternionf value = *rotation;
    self.SetBoneLocalRotation(humanBoneId, value);
}
