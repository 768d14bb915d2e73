#pragma once
// The sixteen managed classes of "ZanthEngine.dll" that animation code creates or recognises
// (events and states handed to scripts, the Animator's info records and parameters, the animation
// playables, the human description's bones). Built on first use, freed when the scripting domain
// goes down and built again after the assemblies are loaded. Users ask each time and keep no slot.
// A slot is null when its class is missing; slots 0, 5, 6, 13, 14 and 15 log the missing class.
//
// Main thread (or whichever thread runs the animation scripting code); no lock.

#include "Runtime/Mono/ScriptingTypes.h"

struct AnimationScriptingClasses
{
    ScriptingClassPtr animationEvent;
    ScriptingClassPtr animationState;
    ScriptingClassPtr animator;
    ScriptingClassPtr animatorClipInfo;
    ScriptingClassPtr animatorControllerParameter;
    ScriptingClassPtr animatorStateInfo;
    ScriptingClassPtr animatorTransitionInfo;
    ScriptingClassPtr animationClipPlayable;
    ScriptingClassPtr animationLayerMixerPlayable;
    ScriptingClassPtr animationMixerPlayable;
    ScriptingClassPtr animationOffsetPlayable;
    ScriptingClassPtr animationPlayable;
    ScriptingClassPtr animatorControllerPlayable;
    ScriptingClassPtr customAnimationPlayable;
    ScriptingClassPtr humanBone;
    ScriptingClassPtr skeletonBone;
};

// The table, built (and its rebuild registered with the scripting domain) when there is none.
AnimationScriptingClasses* GetAnimationScriptingClasses();
// Fills the table in slot order, made first when there is none: the build may be registered with
// the domain more than once, and a second run fills the same table.
void BuildAnimationScriptingClasses();
// Frees the table; the pointer becomes null.
void FreeAnimationScriptingClasses();
