#include "Runtime/Player/Screen/Cursor.h"

namespace
{
constinit DefaultCursor g_DefaultCursor = {nullptr, Vector2f(0.0f, 0.0f)};
}

void SetDefaultCursor(Object* texture, const Vector2f& hotspot)
{
    g_DefaultCursor.texture = texture;
    g_DefaultCursor.hotspot = hotspot;
}

const DefaultCursor& GetDefaultCursor()
{
    return g_DefaultCursor;
}
