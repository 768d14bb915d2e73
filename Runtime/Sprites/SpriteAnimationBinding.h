#pragma once
// The animation binding of a sprite renderer's "m_Sprite": reference curves switch the sprite it
// shows. One binding object for the process, registered with the animation module's binding
// interface for class 212 when that interface is installed; without it no binding exists.
//
// Main thread only.

#include <cstdint>

class AnimationBindingKind;

enum
{
    // The custom binding type of the sprite binding, and the class the bound reference names.
    kSpriteBindingType = 23,
    kSpriteBindingValueKind = 213,
};

// Allocates the binding (label Animation) and registers it when the interface exists.
void RegisterSpriteBinding();
// Frees the binding; nothing is withdrawn from the interface.
void UnregisterSpriteBinding();
// The binding, or null.
AnimationBindingKind* GetSpriteBinding();
