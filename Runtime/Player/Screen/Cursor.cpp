#include "Runtime/Player/Screen/Cursor.h"

namespace
{
constinit DefaultCursor g_DefaultCursor = {nullptr, Vector2f(0.0f, 0.0f)};
constinit CurrentCursor g_CurrentCursor = {true, 0, Vector2f(0.0f, 0.0f), kCursorModeHardware};

void MakeDefaultCurrent()
{
    g_CurrentCursor = CurrentCursor{true, 0, g_DefaultCursor.hotspot, kCursorModeHardware};
}
} // namespace

void SetDefaultCursor(Object* texture, const Vector2f& hotspot)
{
    g_DefaultCursor.texture = texture;
    g_DefaultCursor.hotspot = hotspot;
    MakeDefaultCurrent();
}

const DefaultCursor& GetDefaultCursor()
{
    return g_DefaultCursor;
}

void SetCursor(int32_t textureInstanceID, const Vector2f& hotspot, int mode)
{
    if (textureInstanceID == 0)
    {
        MakeDefaultCurrent();
        return;
    }
    g_CurrentCursor = CurrentCursor{false, textureInstanceID, hotspot, mode};
}

const CurrentCursor& GetCurrentCursor()
{
    return g_CurrentCursor;
}
