#pragma once
// The player's cursors: the default cursor (a texture, a Texture2D, with its hotspot, or none for
// the system cursor) and the cursor scripts choose. The project settings hand the default over once
// the graphics device exists; the X11 window defines it whenever a display and a window exist, and
// takes it from here when it opens.
//
// The scripts' cursor is kept in its least form: the texture (by instance id), the hotspot and the
// mode are recorded as the current cursor for the window and the input layer to read; no X cursor
// is made from the texture yet.
//
// Main thread only.

#include "Runtime/Math/Vector2.h"

#include <cstdint>

class Object;

// A null texture restores the system cursor. The default becomes the current cursor.
void SetDefaultCursor(Object* texture, const Vector2f& hotspot);

// What the window is to show: the texture (null for the system cursor) and the hotspot.
struct DefaultCursor
{
    Object* texture;
    Vector2f hotspot;
};
const DefaultCursor& GetDefaultCursor();

// The modes of SetCursor: a cursor the window shows, or one the engine draws (the window's own
// cursor hidden). Other values make a cursor as the first and hide the window's as the second.
enum CursorMode : int
{
    kCursorModeHardware = 0,
    kCursorModeSoftware = 1,
};

struct CurrentCursor
{
    // The default cursor is current (its texture and hotspot are the default's).
    bool isDefault;
    // The script's texture; 0 while the default is current.
    int32_t textureInstanceID;
    Vector2f hotspot;
    int mode;
};

// The scripts' cursor: texture instance id 0 (no texture) restores the default cursor, in the
// hardware mode with the default's hotspot; any other texture becomes current with the hotspot and
// the mode as given.
void SetCursor(int32_t textureInstanceID, const Vector2f& hotspot, int mode);
const CurrentCursor& GetCurrentCursor();
