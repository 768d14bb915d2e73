#include "Runtime/Animation/Animator/Bindings/AnimatorRootMotionBindings.h"

#include "Runtime/Animation/Animator/Animator.h"

bool Animator_Get_Custom_PropIsInitialized(Animator& self) { return self.IsInitializedWithBindings(); }

void Animator_CUSTOM_INTERNAL_get_deltaPosition(Animator& self, Vector3f* value) { *value = self.GetDeltaPosition(); }
void Animator_CUSTOM_INTERNAL_get_deltaRotation(Animator& self, Quaternionf* value) { *value = self.GetDeltaRotation(); }
void Animator_CUSTOM_INTERNAL_get_velocity(Animator& self, Vector3f* value) { *value = self.GetVelocity(); }
void Animator_CUSTOM_INTERNAL_get_angularVelocity(Animator& self, Vector3f* value) { *value = self.GetAngularVelocity(); }
void Animator_CUSTOM_INTERNAL_get_rootPosition(Animator& self, Vector3f* value) { *value = self.GetRootPosition(); }
void Animator_CUSTOM_INTERNAL_set_rootPosition(Animator& self, const Vector3f* value) { self.SetRootPosition(*value); }
void Animator_CUSTOM_INTERNAL_get_rootRotation(Animator& self, Quaternionf* value) { *value = self.GetRootRotation(); }
void Animator_CUSTOM_INTERNAL_set_rootRotation(Animator& self, const Quaternionf* value) { self.SetRootRotation(*value); }

bool Animator_Get_Custom_PropApplyRootMotion(Animator& self) { return self.m_ApplyRootMotion; }
void Animator_Set_Custom_PropApplyRootMotion(Animator& self, uint8_t value) { self.m_ApplyRootMotion = value != 0; }
bool Animator_Get_Custom_PropLinearVelocityBlending(Animator& self) { return self.m_LinearVelocityBlending; }
void Animator_Set_Custom_PropLinearVelocityBlending(Animator& self, uint8_t value) { self.m_LinearVelocityBlending = value != 0; }
int32_t Animator_Get_Custom_PropUpdateMode(Animator& self) { return self.m_UpdateMode; }
void Animator_Set_Custom_PropUpdateMode(Animator& self, int32_t value) { self.SetUpdateMode(value); }
bool Animator_Get_Custom_PropHasTransformHierarchy(Animator& self) { return self.HasTransformHierarchy(); }

bool Animator_Get_Custom_PropAllowConstantClipSamplingOptimization(Animator& self)
{
    return self.m_AllowConstantClipSamplingOptimization;
}

void Animator_Set_Custom_PropAllowConstantClipSamplingOptimization(Animator& self, uint8_t value)
{
    self.m_AllowConstantClipSamplingOptimization = value != 0;
}

float Animator_Get_Custom_PropGravityWeight(Animator& self) { return self.GetGravityWeight(); }
