#include "Runtime/Animation/Animator/Bindings/AnimatorBindings.h"

#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/Controllers/AnimatorControllerParameter.h"
#include "Runtime/Animation/Animator/Bindings/AnimatorControllerParameterConversion.h"
#include "Runtime/Animation/Animator/Bindings/AnimatorControllerPlayableBindings.h"

bool Animator_Get_Custom_PropIsOptimizable(Animator& self) { return self.IsOptimizable(); }
bool Animator_Get_Custom_PropIsHuman(Animator& self) { return self.IsHuman(); }
bool Animator_Get_Custom_PropHasRootMotion(Animator& self) { return self.HasRootMotion(); }

bool Animator_Get_Custom_PropIsRootPositionOrRotationControlledByCurves(Animator& self)
{
    return self.IsRootPositionOrRotationControlledByCurves();
}

float Animator_Get_Custom_PropHumanScale(Animator& self) { return self.GetHumanScale(); }

ScriptingArrayPtr Animator_Get_Custom_PropParameters(Animator& self)
{
    return AnimatorControllerParametersToManagedArray(self.GetParameters());
}

int32_t Animator_Get_Custom_PropParameterCount(Animator& self)
{
    return static_cast<int32_t>(self.GetParameters().size());
}

bool Animator_CUSTOM_IsControlled(ScriptingObject* self, ScriptingObject* transform)
{
    (void)self;
    (void)transform;
    return false;
}

void Animator_Set_Custom_PropRecorderStartTime(ScriptingObject* self, float value)
{
    (void)self;
    (void)value;
}

void Animator_Set_Custom_PropRecorderStopTime(ScriptingObject* self, float value)
{
    (void)self;
    (void)value;
}

int32_t Animator_CUSTOM_StringToHash(ScriptingObject* name)
{
    return static_cast<int32_t>(StringToHash(name));
}
