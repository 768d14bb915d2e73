#pragma once
// The natives of ZanthEngine.Animator's state requests, speed, culling and recorder, named and typed
// as the binding generator calls them (a null or destroyed Animator raised the empty
// NullReferenceException before they run). Scripts give a request state first and, for a
// cross-fade, its length second; the Animator takes the layer first and the length after the time,
// so these reorder the words and add a transition time of 0. They log nothing themselves: the
// warnings of a refused request and of an oversized recording come from the native side.
//
// Main thread, called from scripts.

#include <cstdint>

class Animator;

float Animator_Get_Custom_PropSpeed(Animator& self);
// Negative and NaN speeds become 0 unless recording or playing back.
void Animator_Set_Custom_PropSpeed(Animator& self, float value);
void Animator_CUSTOM_CrossFadeInFixedTime(Animator& self, int32_t stateNameHash, float transitionDuration, int32_t layer,
                                          float fixedTime);
void Animator_CUSTOM_CrossFade(Animator& self, int32_t stateNameHash, float transitionDuration, int32_t layer,
                               float normalizedTime);
void Animator_CUSTOM_PlayInFixedTime(Animator& self, int32_t stateNameHash, int32_t layer, float fixedTime);
void Animator_CUSTOM_Play(Animator& self, int32_t stateNameHash, int32_t layer, float normalizedTime);
// Asks the first controller playable; layer -1 is an invalid index here, not a search.
bool Animator_CUSTOM_HasState(Animator& self, int32_t layerIndex, int32_t stateID);

// The stored mode as it is, any value.
int32_t Animator_Get_Custom_PropCullingMode(Animator& self);
void Animator_Set_Custom_PropCullingMode(Animator& self, int32_t value);

void Animator_CUSTOM_StartPlayback(Animator& self);
void Animator_CUSTOM_StopPlayback(Animator& self);
// -1 unless playing back.
float Animator_Get_Custom_PropPlaybackTime(Animator& self);
void Animator_Set_Custom_PropPlaybackTime(Animator& self, float value);
// 0 or below records without bound; above 10000 warns and keeps 10000 frames.
void Animator_CUSTOM_StartRecording(Animator& self, int32_t frameCount);
void Animator_CUSTOM_StopRecording(Animator& self);
// -1 while the recorder holds no frame.
float Animator_Get_Custom_PropRecorderStartTime(Animator& self);
float Animator_Get_Custom_PropRecorderStopTime(Animator& self);
// 0 off, 1 playing back, 2 recording.
int32_t Animator_Get_Custom_PropRecorderMode(Animator& self);
