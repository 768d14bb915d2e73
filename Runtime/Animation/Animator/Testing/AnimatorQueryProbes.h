#pragma once
// Reads of an animator that only tests take: the line its memory readout shows, and the controller
// playable that plays a given controller.

#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cstdint>
#include <string>

// "Not initialized" without bindings, else "Instance memory: " and the object's data size.
inline std::string AnimatorMemoryText(const Animator& animator)
{
    if (!animator.IsInitializedWithBindings())
        return "Not initialized";
    return std::string("Instance memory: ") + FormatBytes(int64_t(animator.GetDataMemorySize())).c_str();
}

// The controller playable of the tree that plays the controller, or null.
inline AnimatorControllerPlayable* FindControllerPlayable(const Animator& animator,
                                                          const RuntimeAnimatorController* controller)
{
    // The list holds controller playables only.
    const dynamic_array<Playable*>& controllers = animator.GetControllerPlayables();
    for (size_t i = 0; i < controllers.size(); ++i)
    {
        AnimatorControllerPlayable* playable = static_cast<AnimatorControllerPlayable*>(controllers[i]);
        if (playable->GetAnimatorController() == controller)
            return playable;
    }
    return nullptr;
}
