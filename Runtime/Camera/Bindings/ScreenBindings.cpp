// The natives of the managed class Screen: each asks the screen manager of the moment. A resolution
// request is only recorded here; the screen manager applies it in the player loop. They keep no
// state, raise nothing and log nothing.
//
// Main thread, like every script. Without a screen manager (a player always has one) the screen
// reads as 0 x 0, windowed, with no resolutions, and the setters change nothing.

#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Screen/ScreenManager.h"

#include <cstdint>

namespace
{
bool GetAutorotation(uint32_t bit)
{
    const ScreenManager* screen = GetScreenManagerIfAny();
    return screen != nullptr && (screen->GetAllowedOrientations() & bit) != 0;
}

void SetAutorotation(uint32_t bit, uint8_t value)
{
    if (ScreenManager* screen = GetScreenManagerIfAny())
        screen->SetAllowedOrientation(bit, value != 0);
}
} // namespace

ScriptingObject* Screen_Get_Custom_PropResolutions()
{
    const ScreenManager* screen = GetScreenManagerIfAny();
    const ResolutionList resolutions = screen != nullptr ? screen->GetResolutions(0, 0) : ResolutionList();
    ScriptingArrayPtr array =
        CreateScriptingArray(GetCoreManagedClasses().resolution, int32_t(sizeof(Resolution)), resolutions.size());
    for (size_t i = 0; array != nullptr && i < resolutions.size(); ++i)
        *static_cast<Resolution*>(GetScriptingArrayElementPtr(array, i, sizeof(Resolution))) = resolutions[i];
    return array;
}

Resolution Screen_Get_Custom_PropCurrentResolution()
{
    const ScreenManager* screen = GetScreenManagerIfAny();
    return screen != nullptr ? screen->GetCurrentResolution() : Resolution{0, 0, 0};
}

void Screen_CUSTOM_SetResolution(int32_t width, int32_t height, uint8_t fullscreen, int32_t preferredRefreshRate)
{
    if (ScreenManager* screen = GetScreenManagerIfAny())
        screen->RequestResolution(width, height, fullscreen != 0, preferredRefreshRate);
}

int32_t Screen_Get_Custom_PropWidth()
{
    const ScreenManager* screen = GetScreenManagerIfAny();
    return screen != nullptr ? screen->GetWidth() : 0;
}

int32_t Screen_Get_Custom_PropHeight()
{
    const ScreenManager* screen = GetScreenManagerIfAny();
    return screen != nullptr ? screen->GetHeight() : 0;
}

float Screen_Get_Custom_PropDpi()
{
    const ScreenManager* screen = GetScreenManagerIfAny();
    return screen != nullptr ? screen->GetDPI() : 0.0f;
}

bool Screen_Get_Custom_PropFullScreen()
{
    const ScreenManager* screen = GetScreenManagerIfAny();
    return screen != nullptr && screen->IsFullscreen();
}

void Screen_Set_Custom_PropFullScreen(uint8_t value)
{
    if (ScreenManager* screen = GetScreenManagerIfAny())
        screen->SetFullScreenFromScript(value != 0);
}

bool Screen_Get_Custom_PropAutorotateToPortrait()
{
    return GetAutorotation(kAutorotatePortrait);
}

void Screen_Set_Custom_PropAutorotateToPortrait(uint8_t value)
{
    SetAutorotation(kAutorotatePortrait, value);
}

bool Screen_Get_Custom_PropAutorotateToPortraitUpsideDown()
{
    return GetAutorotation(kAutorotatePortraitUpsideDown);
}

void Screen_Set_Custom_PropAutorotateToPortraitUpsideDown(uint8_t value)
{
    SetAutorotation(kAutorotatePortraitUpsideDown, value);
}

bool Screen_Get_Custom_PropAutorotateToLandscapeLeft()
{
    return GetAutorotation(kAutorotateLandscapeLeft);
}

void Screen_Set_Custom_PropAutorotateToLandscapeLeft(uint8_t value)
{
    SetAutorotation(kAutorotateLandscapeLeft, value);
}

bool Screen_Get_Custom_PropAutorotateToLandscapeRight()
{
    return GetAutorotation(kAutorotateLandscapeRight);
}

void Screen_Set_Custom_PropAutorotateToLandscapeRight(uint8_t value)
{
    SetAutorotation(kAutorotateLandscapeRight, value);
}

int32_t Screen_Get_Custom_PropOrientation()
{
    const ScreenManager* screen = GetScreenManagerIfAny();
    return screen != nullptr ? screen->GetScreenOrientation() : 1;
}

void Screen_Set_Custom_PropOrientation(int32_t value)
{
    if (ScreenManager* screen = GetScreenManagerIfAny())
        screen->RequestOrientation(value);
}

int32_t Screen_Get_Custom_PropSleepTimeout()
{
    const ScreenManager* screen = GetScreenManagerIfAny();
    return screen != nullptr ? screen->GetSleepTimeout() : -1;
}

void Screen_Set_Custom_PropSleepTimeout(int32_t value)
{
    if (ScreenManager* screen = GetScreenManagerIfAny())
        screen->SetSleepTimeout(value);
}
