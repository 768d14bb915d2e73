#pragma once
// The clip and controller classes in the class registry of every benchmark program that makes
// controllers: the clip classes, the runtime controller base, the controller and the override
// controller, added once per program whichever of its files ask for them first.

#include "Runtime/Animation/AnimationClasses.h"
#include "Runtime/Animation/Animator/Controllers/AnimatorController.h"
#include "Runtime/Animation/Animator/Controllers/AnimatorOverrideController.h"
#include "Runtime/Animation/Animator/Controllers/RuntimeAnimatorController.h"
#include "Runtime/Animation/Testing/AnimationClipClasses.h"
#include "Runtime/BaseClasses/Testing/BenchObjectModule.h"

namespace ControllerBenchClasses
{
inline void RegisterControllerClasses(TypeRegistry& registry)
{
    RegisterRuntimeAnimatorControllerClass(registry);
    RegisterAnimatorControllerClass(registry);
    RegisterAnimatorOverrideControllerClass(registry);
}
inline void AddControllerBenchClasses()
{
    static bool added = false;
    if (added)
        return;
    added = true;
    BenchObjectModule::AddBenchClassRegistration(&RegisterAnimationClipClasses);
    BenchObjectModule::AddBenchClassRegistration(&RegisterControllerClasses);
}
} // namespace ControllerBenchClasses
