#pragma once
// The controller classes in the class registry of every test program that makes controllers: the
// runtime controller base, the controller and the override controller, registered once per program
// whichever of its files include this.

#include "Runtime/Animation/Animator/Controllers/AnimatorController.h"
#include "Runtime/Animation/Animator/Controllers/AnimatorOverrideController.h"
#include "Runtime/Animation/Animator/Controllers/RuntimeAnimatorController.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"

namespace ControllerTestClasses
{
inline void RegisterControllerClasses(TypeRegistry& registry)
{
    RegisterRuntimeAnimatorControllerClass(registry);
    RegisterAnimatorControllerClass(registry);
    RegisterAnimatorOverrideControllerClass(registry);
}
inline void AddControllerClassesForTests()
{
    ObjectTestFixtures::AddTestClassRegistration(&RegisterControllerClasses);
}
} // namespace ControllerTestClasses
