#pragma once
// Bits of a game object's message-interest mask (Component::GetMessageInterest) that readers outside
// the component that sets them test.

#include <cstdint>

enum : uint32_t
{
    // A component of the game object handles "OnWillRenderObject"; renderers flag their scene entry.
    kInterestWillRenderObject = 0x10,
};
