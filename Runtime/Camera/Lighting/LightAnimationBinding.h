#pragma once
// The custom animation binding of Light components: curves named after a light's settings
// ("m_Color.r", "m_Intensity", "m_Shadows.m_Bias" and the others) read the light's record and write
// it through the light's own setters, so that copy on write, clamps and derived values stay right.
// Attributes are the CRC-32 of their names.
//
// The animation module installs its interface at start-up; without it nothing registers. Main
// thread only.

#include "Runtime/Modules/Hooks/AnimationBindingInterface.h"

#include <cstdint>

enum
{
    // The custom binding type of the Light binding, and the value kinds it answers.
    kLightAnimationBindingType = 25,
    kLightBindingBoolValueKind = kBoundTypeBool,
    kLightBindingFloatValueKind = kBoundTypeFloat,
};

// The CRC-32 of an attribute name, as the binding stores it.
uint32_t ComputeLightAttributeHash(const char* name);

// Allocates the binding (label Animation) and registers it for class 108 when the interface exists.
void RegisterLightAnimationBinding();
// Frees the binding; nothing else is called on the interface.
void UnregisterLightAnimationBinding();
// The registered binding, or null.
AnimationBindingKind* GetLightAnimationBinding();
