#pragma once
// The native of the script class ZanthEngine.RuntimeAnimatorController, named and typed as the
// binding generator calls it: the controller arrives unwrapped (a null or destroyed one raised
// NullReferenceException).
//
// Main thread, called from scripts.

#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class RuntimeAnimatorController;

// A new managed AnimationClip array of the list's length: each element the clip's own wrapper, null
// for 0 or a clip that does not resolve.
ScriptingArrayPtr ClipListToManaged(const dynamic_array<int32_t>& clips);

// A new managed AnimationClip array of every clip the controller plays (its GetClipReferences), in the
// controller's order: duplicates stay duplicates, a clip that is missing or cannot be loaded is a
// null element, and a controller without clips gives an empty array, never null.
ScriptingArrayPtr RuntimeAnimatorController_Get_Custom_PropAnimationClips(RuntimeAnimatorController& self);
