#include "Runtime/Input/X11Input.h"

#include "Runtime/Player/Linux/Screen/ScreenManagerLinux.h"
#include "Runtime/Player/Linux/X11/X11WindowServices.h"

namespace
{
struct PointerState
{
    float position[2];
    float previousPosition[2];
    float accumulatedMotion[2];
    float accumulatedWheel[2];
};

struct X11InputState
{
    PointerState pointer;
    Display* display;
    Window window;
    void (*onApplicationFocusChanged)(bool);
};
constinit X11InputState g_Input = {};

// Configure events carry this size while the window manager has not decided it yet.
const int kUndecidedSize = 32767;
} // namespace

void InitLinuxInput()
{
    g_Input.pointer = PointerState{};
    BuildKeysymMap();
    SetXInputReinitializer(&InitXInput);
}

void InitXInput()
{
    ScreenManagerLinux* screen = GetScreenManagerLinux();
    g_Input.display = screen != nullptr ? screen->GetXDisplay() : nullptr;
    g_Input.window = screen != nullptr ? screen->GetXWindow() : 0;
    g_Input.pointer.accumulatedMotion[0] = 0.0f;
    g_Input.pointer.accumulatedMotion[1] = 0.0f;
    if (g_Input.display != nullptr && g_Input.window != 0)
        SelectXInput(g_Input.display, g_Input.window, kGameWindowInputMask);
}

void PumpXEvents()
{
    Display* display = g_Input.display;
    if (display == nullptr)
        return;
    if (GetPendingXEventCount(display) == 0)
        return;
    XEvent event;
    while (GetPendingXEventCount(display) > 0)
    {
        NextXEvent(display, event);
        HandleXEvent(event);
    }
}

void HandleXEvent(XEvent& event)
{
    switch (event.type)
    {
    case FocusIn:
    case FocusOut:
        if (event.xfocus.window == g_Input.window && g_Input.onApplicationFocusChanged != nullptr)
            g_Input.onApplicationFocusChanged(event.type == FocusIn);
        break;
    case ConfigureNotify:
        if (event.xconfigure.width != kUndecidedSize && event.xconfigure.height != kUndecidedSize)
        {
            if (ScreenManagerLinux* screen = GetScreenManagerLinux())
                screen->WindowSizeChanged(event.xconfigure.width, event.xconfigure.height, event.xconfigure.serial);
        }
        break;
    case SelectionRequest:
        AnswerSelectionRequest(event.xselectionrequest);
        break;
    default:
        break;
    }
}

void SetApplicationFocusHandler(void (*onApplicationFocusChanged)(bool hasFocus))
{
    g_Input.onApplicationFocusChanged = onApplicationFocusChanged;
}

Display* GetXInputDisplay()
{
    return g_Input.display;
}

Window GetXInputWindow()
{
    return g_Input.window;
}

void GetAccumulatedMotion(float& x, float& y)
{
    x = g_Input.pointer.accumulatedMotion[0];
    y = g_Input.pointer.accumulatedMotion[1];
}
