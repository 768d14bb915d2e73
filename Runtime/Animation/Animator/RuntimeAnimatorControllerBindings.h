#pragma once
// The native of the script class ZanthEngine.RuntimeAnimatorController, named and typed as the
// binding generator calls it: the controller arrives unwrapped (a null or destroyed one raised
// NullReferenceException).
//
// Main thread, called from scripts.

#include "Runtime/Mono/ScriptingTypes.h"

class RuntimeAnimatorController;

// A new managed AnimationClip array of every clip the controller plays, after overrides, in the
// controller's order: duplicates stay duplicates, a clip that is missing or cannot be loaded is a
// null element, and a controller without clips gives an empty array, never null.
ScriptingArrayPtr RuntimeAnimatorController_Get_Custom_PropAnimationClips(RuntimeAnimatorController& self);
