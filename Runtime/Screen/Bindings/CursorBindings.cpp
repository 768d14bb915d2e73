// The natives of the managed class Cursor: its visibility and lock state are the screen manager's,
// and a script's cursor texture goes to the player's cursor with its hotspot and mode.
//
// Main thread, like every script. Without a screen manager (a player always has one) the cursor
// reads as shown and unlocked and the setters change nothing.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Screen/Cursor.h"
#include "Runtime/Screen/ScreenManager.h"

#include <cstdint>

bool Cursor_Get_Custom_PropVisible()
{
    const ScreenManager* screen = GetScreenManagerIfAny();
    return screen != nullptr ? screen->GetShowCursor() : true;
}

void Cursor_Set_Custom_PropVisible(uint8_t value)
{
    if (ScreenManager* screen = GetScreenManagerIfAny())
        screen->SetShowCursor(value != 0);
}

int32_t Cursor_Get_Custom_PropLockState()
{
    const ScreenManager* screen = GetScreenManagerIfAny();
    return screen != nullptr ? screen->GetLockCursor() : kCursorLockNone;
}

void Cursor_Set_Custom_PropLockState(int32_t value)
{
    if (ScreenManager* screen = GetScreenManagerIfAny())
        screen->SetLockCursor(value);
}

void Cursor_CUSTOM_INTERNAL_CALL_SetCursor(ScriptingObject* texture, const float* hotspot, int32_t cursorMode)
{
    // A null texture, or a wrapper whose texture is gone, restores the default cursor.
    Object* native = texture != nullptr ? GetScriptingObjectNativePointer(texture) : nullptr;
    const Vector2f point = hotspot != nullptr ? Vector2f(hotspot[0], hotspot[1]) : Vector2f(0.0f, 0.0f);
    SetCursor(native, point, cursorMode);
}
