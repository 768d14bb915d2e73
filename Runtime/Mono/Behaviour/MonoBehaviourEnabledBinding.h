#pragma once
// The custom animation binding of script behaviours: a float curve on "m_Enabled" turns a behaviour
// on and off. The animation module keeps the registry of custom bindings; the MonoBehaviour class
// registers this one for class 114 while it is initialised, when the module exists.
//
// Main thread only.

class AnimationBindingKind;

enum
{
    // The custom binding type of the enabled-state binding.
    kMonoBehaviourEnabledBindingType = 24,
};

// Makes the binding (label Animation) and registers it when the animation binding interface exists;
// nothing otherwise.
void RegisterMonoBehaviourEnabledBinding();
// Frees the binding; the animation module is not called.
void UnregisterMonoBehaviourEnabledBinding();
// The registered binding, or null.
AnimationBindingKind* GetMonoBehaviourEnabledBinding();
