#pragma once
// The animation module's registration: the legacy Animation component, AnimationClip and Motion
// (the Animator's classes join at their places as they land), then one entry in each of the three
// global callback lists: the binding area 73, the publication of the binding interface before the
// classes initialise, and its withdrawal at engine cleanup. Main thread, start-up and shutdown.

class TypeRegistry;

// Once per process, from the player's module registrations; a registry that already holds the
// classes keeps their records.
void RegisterAnimationModule();
// The classes alone, in the module's order, for programs that build a registry of their own.
void RegisterAnimationModuleClasses(TypeRegistry& registry);
// Hands area 73's natives to the scripting bridge.
void RegisterAnimationModuleBindings();
// Builds the CRC and muscle-name tables and publishes the registry's binding interface.
void CreateAnimationBindingInterface();
// Publishes null.
void DestroyAnimationBindingInterface();
