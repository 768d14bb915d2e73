#pragma once
// The natives of the Animator's evaluation control and its few state queries (the IK pass, the
// mass-centre switch, the feet heights, update, rebind, the built-in root motion, the warning and
// event switches), named and typed as the binding generator calls them: the generated
// entry has unwrapped `self` (a null or destroyed Animator raised the empty NullReferenceException).
//
// Main thread, called from scripts, also from inside the Animator's own update (its OnAnimatorMove,
// OnAnimatorIK, events and behaviours): there Update and Rebind never bind anew, so the running
// pass keeps what it reads.

#include <cstdint>

class Animator;

// True only while the Animator delivers "OnAnimatorIK".
bool Animator_CUSTOM_CheckIfInIKPassInternal(Animator& self);
// False, and the setter ignored, before binding.
bool Animator_Get_Custom_PropLayersAffectMassCenter(Animator& self);
void Animator_Set_Custom_PropLayersAffectMassCenter(Animator& self, uint8_t value);
// 0 without a human avatar.
float Animator_Get_Custom_PropLeftFeetBottomHeight(Animator& self);
float Animator_Get_Custom_PropRightFeetBottomHeight(Animator& self);
// One evaluation and write by deltaTime (not clamped), binding first when needed; nothing on an
// inactive game object.
void Animator_CUSTOM_Update(Animator& self, float deltaTime);
// The bound properties take their default values back, then the Animator binds afresh.
void Animator_CUSTOM_Rebind(Animator& self);
// Only inside OnAnimatorMove: offers the root motion to the game object's components with
// "OnAnimatorMoveBuiltin" and, when none takes it, places the transform at the root.
void Animator_CUSTOM_ApplyBuiltinRootMotion(Animator& self);
bool Animator_Get_Custom_PropLogWarnings(Animator& self);
void Animator_Set_Custom_PropLogWarnings(Animator& self, uint8_t value);
// Off: the animation events an update collects are dropped, never fired later.
bool Animator_Get_Custom_PropFireEvents(Animator& self);
void Animator_Set_Custom_PropFireEvents(Animator& self, uint8_t value);
