#include "Runtime/Animation/Animator/Bindings/AnimatorEvaluationBindings.h"

#include "Runtime/Animation/Animator/Animator.h"

bool Animator_CUSTOM_CheckIfInIKPassInternal(Animator& self) { return self.IsInIKPass(); }
bool Animator_Get_Custom_PropLayersAffectMassCenter(Animator& self) { return self.GetLayersAffectMassCenter(); }
void Animator_Set_Custom_PropLayersAffectMassCenter(Animator& self, uint8_t value) { self.SetLayersAffectMassCenter(value != 0); }
float Animator_Get_Custom_PropLeftFeetBottomHeight(Animator& self) { return self.GetLeftFeetBottomHeight(); }
float Animator_Get_Custom_PropRightFeetBottomHeight(Animator& self) { return self.GetRightFeetBottomHeight(); }
void Animator_CUSTOM_Update(Animator& self, float deltaTime) { self.UpdateNow(deltaTime); }

void Animator_CUSTOM_Rebind(Animator& self)
{
    self.RestoreDefaultPose();
    self.Rebind();
}

void Animator_CUSTOM_ApplyBuiltinRootMotion(Animator& self) { self.BuiltinRootMotion(true); }

bool Animator_Get_Custom_PropLogWarnings(Animator& self) { return self.m_LogWarnings; }
void Animator_Set_Custom_PropLogWarnings(Animator& self, uint8_t value) { self.m_LogWarnings = value != 0; }
bool Animator_Get_Custom_PropFireEvents(Animator& self) { return self.m_FireEvents; }
void Animator_Set_Custom_PropFireEvents(Animator& self, uint8_t value) { self.m_FireEvents = value != 0; }
