#include "Runtime/Input/SoftwareCursor.h"

#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/GfxDevice/DrawingRoutines.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/IMGUI/Rendering/DrawGUITexture.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Screen/Cursor.h"
#include "Runtime/Screen/ScreenManager.h"

void DrawSoftwareCursor()
{
    Texture* texture = static_cast<Texture*>(GetCursorTexture());
    if (texture == nullptr)
        return;
    const ScreenManager* screen = GetScreenManagerIfAny();
    GfxDevice* device = GetGfxDevice();
    const InputManager* input = GetInputManagerOrNull();
    if (screen == nullptr || !screen->GetShowCursor() || device == nullptr || input == nullptr)
        return;
    DeviceMatrixState saved;
    SaveDeviceMatrices(saved, *device);
    SetupFullScreenOrthoMatrices();
    const Vector2f hotspot = GetCursorHotspot();
    // The image hangs down from the hotspot: a negative height in the bottom-up pixel space.
    const Rectf rect(static_cast<float>(static_cast<int>(input->mousePosition[0] - hotspot.x)),
                     static_cast<float>(static_cast<int>(input->mousePosition[1] + hotspot.y)),
                     static_cast<float>(texture->GetDataWidth()), -static_cast<float>(texture->GetDataHeight()));
    DrawGUITextureSimple(rect, texture, ColorRGBA32(128, 128, 128, 128), nullptr, -1);
    RestoreDeviceMatrices(saved);
}
