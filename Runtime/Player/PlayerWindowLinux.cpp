#include "Runtime/Player/PlayerWindowLinux.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Objects/GLContext.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Input/InputConfiguration.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/X11Input.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Player/Application/NativePlugins.h"
#include "Runtime/Screen/Linux/DisplayManager.h"
#include "Runtime/Screen/Linux/GLXContexts.h"
#include "Runtime/Screen/Linux/GfxThreadHandOver.h"
#include "Runtime/Screen/Linux/MainWindowEvents.h"
#include "Runtime/Screen/Linux/ScreenManagerLinux.h"
#include "Runtime/Screen/Linux/ScreenSelector.h"
#include "Runtime/Platform/Linux/ProcessServices.h"
#include "Runtime/Platform/Linux/X11/X11WindowServices.h"
#include "Runtime/Player/PlayerEntry.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"

#include <stdio.h>
#include <unistd.h>

namespace
{
const char* const kNoValidContext =
    "Failed to create valid graphics context: please ensure you meet the minimum requirements\n"
    "E.g. OpenGL core profile 3.2 or later for OpenGL Core renderer\n";
const char* const kDefaultVSyncCount = "Default vsync count %d\n";

// The display of the main loop, fetched once before it, and its event buffer.
constinit Display* g_LoopDisplay = nullptr;
constinit XEvent* g_EventBuffer = nullptr;
// A close request the input drain took from the queue; the next window pass answers it.
constinit bool g_CloseRequestPending = false;

void InitializeInputMethod()
{
    InitXInputMethod();
}

void ShowSelector()
{
    InstallScreenSelectorInput();
    ShowScreenSelector();
}

bool InitializeScreen(bool batchMode, const ScreenSettings& settings, int qualitySwitch, bool popupWindow)
{
    ScreenManagerLinux* screen = GetScreenManagerLinux();
    if (screen == nullptr || !screen->Initialize(batchMode, settings.width, settings.height, settings.fullscreen,
                                                 qualitySwitch, settings.monitor, popupWindow))
        return false;
    const int requestedLevel = GetRequestedOpenGLLevel();
    const int level = requestedLevel > 0 ? requestedLevel : static_cast<int>(kGLContextLevelMaximum);
    CreateMainContext(level, screen->GetXDisplay(), screen->GetXWindow());
    if (!HasMasterGraphicsContext())
    {
        ConsolePrintf("%s", kNoValidContext);
        fflush(nullptr);
        _exit(1);
    }
    return true;
}

void FinishScreenAfterGraphics(bool batchMode)
{
    ScreenManagerLinux* screen = GetScreenManagerLinux();
    if (screen == nullptr)
        return;
    if (batchMode)
    {
        screen->InitializeWithoutGraphics();
        return;
    }
    GfxThreadHandOver handOver;
    GLContext* context =
        CreateWindowContext(GetCurrentGLContextLevel(), screen->GetXDisplay(), screen->GetXWindow(), true);
    if (context != nullptr)
    {
        SetCurrentGraphicsContext(context);
        ActivateCurrentGraphicsContext();
    }
    const QualitySettings* quality = GetQualitySettingsOrNull();
    const int vSyncCount = quality != nullptr ? quality->GetCurrent().vSyncCount : 0;
    const GraphicsCaps* caps = GetGraphicsCaps();
    const int maxVSyncCount = caps != nullptr ? caps->maxVSyncCount : 0;
    ConsolePrintf(kDefaultVSyncCount, vSyncCount < maxVSyncCount ? vSyncCount : maxVSyncCount);
    screen->SetSwapInterval(context, vSyncCount);
}

// Runs after the input layer reset the input on a focus loss (OnApplicationFocusChanged).
void FocusChanged(bool hasFocus)
{
    SetPlayerFocus(hasFocus);
}

void CloseRequestedDuringDrain()
{
    g_CloseRequestPending = true;
}

void BeginMainLoop()
{
    ScreenManagerLinux* screen = GetScreenManagerLinux();
    g_LoopDisplay = screen != nullptr ? screen->GetXDisplay() : nullptr;
    g_CloseRequestPending = false;
    SetApplicationFocusHandler(&FocusChanged);
    SetWindowCloseHandler(&CloseRequestedDuringDrain);
    if (g_LoopDisplay != nullptr && screen->GetXWindow() != 0)
    {
        XRaiseWindow(g_LoopDisplay, screen->GetXWindow());
        XFlush(g_LoopDisplay);
    }
    if (g_EventBuffer == nullptr)
        g_EventBuffer = static_cast<XEvent*>(ZANTH_MALLOC(kMemUtility, sizeof(XEvent)));
}

int ProcessWindowEvents()
{
    ScreenManagerLinux* screen = GetScreenManagerLinux();
    if (g_LoopDisplay == nullptr || g_EventBuffer == nullptr || screen == nullptr)
        return kPlayerWindowRunFrame;
    if (g_CloseRequestPending)
    {
        g_CloseRequestPending = false;
        return kPlayerWindowQuit;
    }
    switch (ProcessMainWindowEvents(g_LoopDisplay, screen->GetXWindow(), *g_EventBuffer, &OnApplicationFocusChanged))
    {
    case kMainWindowQuit:
        return kPlayerWindowQuit;
    case kMainWindowNextPass:
        return kPlayerWindowNextPass;
    default:
        return kPlayerWindowRunFrame;
    }
}

void PumpInput()
{
    // The input layer's own step of each pass comes before the queue is drained; on X11 it has
    // nothing to do, but the pass owns the call.
    InputPlatformHook();
    PumpXEvents();
}

void ForceScreenSaverOn()
{
    if (g_LoopDisplay != nullptr)
        ActivateScreenSaver(g_LoopDisplay);
}

void EndMainLoop()
{
    if (g_EventBuffer != nullptr)
    {
        ZANTH_FREE(kMemUtility, g_EventBuffer);
        g_EventBuffer = nullptr;
    }
    ForceScreenSaverOn();
    SetApplicationFocusHandler(nullptr);
    SetWindowCloseHandler(nullptr);
}

constexpr PlayerWindowFunctions kLinuxPlayerWindow = {
    &InitializeInputMethod, &ShowSelector, &InitializeScreen, &FinishScreenAfterGraphics, &BeginMainLoop,
    &ProcessWindowEvents,   &PumpInput,    &ForceScreenSaverOn, &EndMainLoop,
};

GfxDevice* CreateOpenGLDevice(int type)
{
    return CreateGfxDeviceGLES(type);
}

// The game window's clipboard; nothing without a display or a window.
bool GameWindow(Display*& display, Window& window)
{
    const ScreenManagerLinux* screen = GetScreenManagerLinux();
    display = screen != nullptr ? screen->GetXDisplay() : nullptr;
    window = screen != nullptr ? screen->GetXWindow() : 0;
    return display != nullptr && window != 0;
}

char* GetGameWindowClipboardText(int* length)
{
    *length = 0;
    Display* display = nullptr;
    Window window = 0;
    if (!GameWindow(display, window))
        return nullptr;
    size_t size = 0;
    char* text = GetClipboardText(display, window, size);
    *length = text != nullptr ? static_cast<int>(size) : 0;
    return text;
}

void SetGameWindowClipboardText(const char* text, int length)
{
    Display* display = nullptr;
    Window window = 0;
    if (GameWindow(display, window))
        SetClipboardText(display, window, text, static_cast<size_t>(length > 0 ? length : 0));
}

// The screen manager closes its window and display at destruction only while the input manager
// still exists; the engine's cleanup destroys that manager first, so that the display stays open for
// the screen-saver call after the main loop.
bool InputManagerAllowsWindowClose()
{
    return GetInputManagerOrNull() != nullptr;
}

constexpr SystemClipboardFunctions kGameWindowClipboard = {&GetGameWindowClipboardText, &SetGameWindowClipboardText,
                                                           &FreeClipboardText};
} // namespace

void InstallLinuxPlayerWindow()
{
    SetPlayerWindowFunctions(&kLinuxPlayerWindow);
    SetSystemClipboardFunctions(&kGameWindowClipboard);
}

void InstallLinuxOpenGLDevice()
{
    SetOpenGLDeviceFactory(&CreateOpenGLDevice);
    // Native plug-ins hear of the device's start and end with its type.
    SetGLDeviceEventFunction(&SendGraphicsDeviceEvent);
}

void StartLinuxScreenServices()
{
    InitScreenManager();
    SetInputManagerWindowQuery(&InputManagerAllowsWindowClose);
    InitDisplayManager();
    InitLinuxInput();
}

int GetPlayerDisplayCount()
{
    const int count = GetDisplayCount();
    return count > 1 ? count : 1;
}

bool IsPlayerDisplayActive(int display)
{
    return IsDisplayActive(display);
}

bool GetPlayerDisplayRenderingSize(int display, float& width, float& height)
{
    const DisplayRecord* record = GetDisplayInfo(display);
    if (record == nullptr)
        return false;
    width = static_cast<float>(record->renderingWidth);
    height = static_cast<float>(record->renderingHeight);
    return true;
}

void StopLinuxScreenServices()
{
    ReleaseScreenManager();
}

void SetLinuxGraphicsContextsDisabled(bool disabled)
{
    SetGraphicsContextsDisabled(disabled);
}
