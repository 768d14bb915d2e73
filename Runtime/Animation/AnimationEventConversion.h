#pragma once
// The script form of an animation event (ZanthEngine.AnimationEvent) and the call of one handler.
// Main thread, with the scripting domain loaded.

#include "Runtime/Mono/ScriptingAPI.h"

struct AnimationEvent;
class AnimationState;
class MonoBehaviour;

// A new managed event: times, strings, numbers, the referenced object's managed object, and the
// source (1 legacy state, 2 Animator, 0 none) with the state's one managed object (a legacy
// AnimationState begins with its TrackedManagedRecord) and the Animator's info records copied; null
// when the engine assembly has no AnimationEvent class.
ScriptingObjectPtr AnimationEventToManaged(const AnimationEvent& event);
// The native event of a managed one (transient members null; an object without native object is 0).
void AnimationEventFromManaged(ScriptingObjectPtr managed, AnimationEvent& event);
// Calls the handler with the argument its parameter asks for; false without managed instance or
// method. A parameter that no event value fits logs the failure and calls nothing (true).
bool InvokeAnimationEvent(MonoBehaviour& behaviour, AnimationEvent& event, AnimationState* stateSender,
                          const void* stateInfo, const void* clipInfo, ScriptingMethod method);
