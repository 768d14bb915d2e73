#pragma once
// The player's cursors: the default cursor the project settings give (a texture with its hotspot,
// or none for the system cursor) and the cursor scripts choose. In the hardware mode a texture
// becomes an X cursor on the game window; in the software mode the window's cursor is hidden and
// the input layer draws the texture at the mouse itself. Cursors made from textures are kept per
// texture, so that switching back and forth makes each X cursor once.
//
// This library knows neither textures nor X: the texture side (instance ids, pixels) comes through
// hooks the engine classes install, the window side (making, defining and freeing X cursors)
// through hooks the Linux screen installs. Without them no X cursor is made and nothing is defined.
//
// Main thread only.

#include "Runtime/Math/Vector2.h"

#include <cstdint>
#include <vector>

class Object;

// The modes of SetCursor: a cursor the window shows, or one the engine draws (the window's own
// cursor hidden). Other values make a cursor as the first and hide the window's as the second.
enum CursorMode : int
{
    kCursorModeHardware = 0,
    kCursorModeSoftware = 1,
};

struct CursorRecord
{
    // 0: none (the system cursor when current).
    uint32_t xCursor;
    // The texture's instance id, in the software mode only.
    int32_t textureInstanceID;
    // Pixels from the image's top-left corner.
    Vector2f hotspot;
};

// A cursor image: width x height pixels of 4 bytes blue, green, red, alpha, the first row the top.
struct CursorImage
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgra;
};

struct CursorTextureHooks
{
    int32_t (*instanceID)(Object& texture);
    // The object of the instance id, loaded when needed; null when there is none.
    Object* (*findObject)(int32_t instanceID);
    // The texture's graphics texture id, the cache's key.
    uint32_t (*textureID)(Object& texture);
    // False when the pixels cannot be read (compressed, not readable, empty).
    bool (*readPixels)(Object& texture, CursorImage& image);
};
void SetCursorTextureHooks(const CursorTextureHooks* hooks);

struct CursorWindowHooks
{
    // An X cursor of the image (straight alpha) with the hotspot; 0 when none can be made.
    uint32_t (*makeCursor)(const CursorImage& image, uint32_t hotspotX, uint32_t hotspotY);
    // Frees the cursors made, in one list.
    void (*freeCursors)(const uint32_t* cursors, int count);
    // Defines the cursor (0: the system cursor) on the game window, or hides the window's cursor.
    void (*defineCursor)(uint32_t cursor);
    void (*hideCursor)();
};
void SetCursorWindowHooks(const CursorWindowHooks* hooks);

// The scripts' cursor: a null texture restores the default cursor.
void SetCursor(Object* texture, const Vector2f& hotspot, int mode);
// The project settings' cursor, made in the hardware mode; it becomes current. A null texture
// stands for the system cursor.
void SetDefaultCursor(Object* texture, const Vector2f& hotspot);
CursorRecord CreateCursorFromTexture(Object* texture, const Vector2f& hotspot, int mode);

// The texture and hotspot last given to SetDefaultCursor.
struct DefaultCursor
{
    Object* texture;
    Vector2f hotspot;
};
const DefaultCursor& GetDefaultCursor();

// The software cursor's texture (null when the current cursor has none), the current X cursor and
// the current hotspot.
Object* GetCursorTexture();
uint32_t GetCurrentXCursor();
Vector2f GetCursorHotspot();

// The current cursor's texture by instance id (0 without one), and SetCursor again from such an id:
// what the screen manager keeps while it hides the cursor, so that a texture destroyed meanwhile
// restores the default cursor instead of being read.
int32_t GetCursorTextureInstanceID();
void SetCursorFromInstanceID(int32_t textureInstanceID, const Vector2f& hotspot, int mode);

// At engine shutdown: frees every X cursor made and forgets the cursors.
void CleanupCursors();
