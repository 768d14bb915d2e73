#pragma once
// The animation binding of a line's or trail's width multiplier: every float curve bound through
// the line kind (29, LineRenderer) or the trail kind (30, TrailRenderer) drives the multiplier,
// whatever its attribute name, so that old clips keyed under other names keep animating the width.
//
// Main thread.

#include <cstdint>

class AnimationBindingKind;

enum : int32_t
{
    kLineParametersBindingKind = 29,
    kTrailParametersBindingKind = 30,
};

// Registers one binding object per class with the animation module, when it is present.
void RegisterLineParametersBinding(int32_t classID, int32_t kind);
// Frees the class's binding object.
void UnregisterLineParametersBinding(int32_t classID);
// The class's registered binding object, or null.
AnimationBindingKind* GetLineParametersBinding(int32_t classID);
