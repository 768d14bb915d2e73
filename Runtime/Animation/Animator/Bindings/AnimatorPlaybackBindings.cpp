#include "Runtime/Animation/Animator/Bindings/AnimatorPlaybackBindings.h"

#include "Runtime/Animation/Animator/Animator.h"

float Animator_Get_Custom_PropSpeed(Animator& self) { return self.GetSpeed(); }
void Animator_Set_Custom_PropSpeed(Animator& self, float value) { self.SetSpeed(value); }

void Animator_CUSTOM_CrossFadeInFixedTime(Animator& self, int32_t stateNameHash, float transitionDuration, int32_t layer,
                                          float fixedTime)
{
    self.CrossFadeInFixedTime(layer, uint32_t(stateNameHash), fixedTime, transitionDuration, 0.0f);
}

void Animator_CUSTOM_CrossFade(Animator& self, int32_t stateNameHash, float transitionDuration, int32_t layer,
                               float normalizedTime)
{
    self.CrossFade(layer, uint32_t(stateNameHash), normalizedTime, transitionDuration, 0.0f);
}

void Animator_CUSTOM_PlayInFixedTime(Animator& self, int32_t stateNameHash, int32_t layer, float fixedTime)
{
    self.CrossFadeInFixedTime(layer, uint32_t(stateNameHash), fixedTime, 0.0f, 0.0f);
}

void Animator_CUSTOM_Play(Animator& self, int32_t stateNameHash, int32_t layer, float normalizedTime)
{
    self.CrossFade(layer, uint32_t(stateNameHash), normalizedTime, 0.0f, 0.0f);
}

bool Animator_CUSTOM_HasState(Animator& self, int32_t layerIndex, int32_t stateID)
{
    return self.HasState(layerIndex, uint32_t(stateID));
}

int32_t Animator_Get_Custom_PropCullingMode(Animator& self) { return self.m_CullingMode; }
void Animator_Set_Custom_PropCullingMode(Animator& self, int32_t value) { self.SetCullingMode(value); }

void Animator_CUSTOM_StartPlayback(Animator& self) { self.StartPlayback(); }
void Animator_CUSTOM_StopPlayback(Animator& self) { self.StopPlayback(); }
float Animator_Get_Custom_PropPlaybackTime(Animator& self) { return self.GetPlaybackTime(); }
void Animator_Set_Custom_PropPlaybackTime(Animator& self, float value) { self.SetPlaybackTime(value); }
void Animator_CUSTOM_StartRecording(Animator& self, int32_t frameCount) { self.StartRecording(frameCount); }
void Animator_CUSTOM_StopRecording(Animator& self) { self.StopRecording(); }
float Animator_Get_Custom_PropRecorderStartTime(Animator& self) { return self.GetRecorderStartTime(); }
float Animator_Get_Custom_PropRecorderStopTime(Animator& self) { return self.GetRecorderStopTime(); }
int32_t Animator_Get_Custom_PropRecorderMode(Animator& self) { return self.GetRecorderMode(); }
