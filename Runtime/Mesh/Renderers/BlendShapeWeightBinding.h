#pragma once
// The animation binding of a skinned mesh renderer's blend-shape weights: a float curve named
// "blendShape." followed by a channel name drives that channel's weight. One binding object,
// registered with the animation module's binding interface for class 137 when that interface is
// installed.
//
// Main thread only.

class IAnimationBinding;

enum
{
    kBlendShapeWeightBindingType = 20,
    kBlendShapeWeightBindingValueKind = 100002,
};

// Allocates the binding (label Animation) and registers it when the interface exists.
void RegisterBlendShapeWeightBinding();
// Frees the binding; nothing is withdrawn from the interface.
void UnregisterBlendShapeWeightBinding();
IAnimationBinding* GetBlendShapeWeightBinding();
