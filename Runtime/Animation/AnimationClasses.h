#pragma once
// Registration of the animation clip classes: Motion (207, abstract, below NamedObject) and
// AnimationClip (74, below Motion, factory alignment 16). The animation module's class pass calls
// it before the registry numbers the class tree; programs without the module call it themselves.
// Main thread, start-up only.

class TypeRegistry;

void RegisterMotionClass(TypeRegistry& registry);
void RegisterAnimationClipClass(TypeRegistry& registry);
// The legacy Animation component (111, below Behaviour): its class callbacks install the clips'
// state hook and make the legacy update manager.
void RegisterAnimationClass(TypeRegistry& registry);
