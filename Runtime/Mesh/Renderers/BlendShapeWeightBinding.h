#pragma once
// The animation binding of a skinned mesh renderer's blend-shape weights: a float curve named
// "blendShape." followed by a channel name drives that channel's weight. One binding object,
// registered with the animation module's binding interface for class 137 when that interface is
// installed.
//
// Main thread only.

#include <cstdint>

class AnimationBindingKind;
class Object;

enum
{
    kBlendShapeWeightBindingType = 20,
    kBlendShapeWeightBindingValueKind = 100002,
};

// Allocates the binding (label Animation) and registers it when the interface exists.
void RegisterBlendShapeWeightBinding();
// Frees the binding; nothing is withdrawn from the interface.
void UnregisterBlendShapeWeightBinding();
AnimationBindingKind* GetBlendShapeWeightBinding();

// The stored path of a weight, "m_BlendShapeWeights.Array.data[" + index + "]", as the curve
// attribute that animates it on that renderer: "blendShape." + the channel's name. An empty string
// when the path names no weight, the target is no skinned mesh renderer or its mesh has no channel
// at that index. Both conversions write at most capacity bytes including the terminator and answer
// whether the result fitted.
bool BlendShapeSerializedPathToPropertyName(Object* target, const char* path, char* out, uint32_t capacity);
// The stored path of the weight of a channel.
bool BlendShapePropertyToSerializedPath(int channelIndex, char* out, uint32_t capacity);
