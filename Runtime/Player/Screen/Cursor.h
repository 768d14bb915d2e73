#pragma once
// The player's default cursor: a texture (a Texture2D) with its hotspot, or none for the system
// cursor. The project settings hand it over once the graphics device exists; the X11 window defines
// it whenever a display and a window exist, and takes it from here when it opens.
//
// Main thread only.

#include "Runtime/Math/Vector2.h"

class Object;

// A null texture restores the system cursor.
void SetDefaultCursor(Object* texture, const Vector2f& hotspot);

// What the window is to show: the texture (null for the system cursor) and the hotspot.
struct DefaultCursor
{
    Object* texture;
    Vector2f hotspot;
};
const DefaultCursor& GetDefaultCursor();
