#pragma once
// The one custom animation binding of the transform hierarchy: a curve named "m_LocalPosition.z"
// on a RectTransform reads and writes the z of its local position (x and y belong to the layout).
//
// The animation module installs its binding interface at start-up; without it no binding is made.
//
// Main thread only.

#include "Runtime/Modules/Hooks/AnimationBindingInterface.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"

#include <cstdint>

// The pointer (null while the animation module is absent) lives in the module interface registry.

enum
{
    // The custom binding type of the RectTransform binding and the value kind a match answers.
    kRectTransformPositionZBindingType = 28,
    kRectTransformBindingValueKind = kBoundTypeFloat,
};

// "m_LocalPosition.z" and its CRC-32, the attribute id.
extern const char* const kRectTransformPositionZAttributeName;
uint32_t GetRectTransformPositionZAttribute();

// Allocates the binding (label Animation) and registers it for class 224 when the interface exists.
void RegisterRectTransformAnimationBinding();
// Frees the binding; nothing else is called on the interface.
void UnregisterRectTransformAnimationBinding();
// The registered binding, or null.
AnimationBindingKind* GetRectTransformAnimationBinding();
