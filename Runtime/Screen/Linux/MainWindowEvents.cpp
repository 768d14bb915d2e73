#include "Runtime/Screen/Linux/MainWindowEvents.h"

#include "Runtime/Screen/Linux/ScreenManagerLinux.h"
#include "Runtime/Platform/Linux/X11/X11WindowServices.h"

namespace
{
const long kMainWindowEventMask = FocusChangeMask | StructureNotifyMask | VisibilityChangeMask;
// Configure events carry this size while the window manager has not decided it yet.
const int kUndecidedSize = 32767;
} // namespace

MainWindowEventAnswer HandleMainWindowEvent(Display* display, Window window, const XEvent& event,
                                            void (*setPlayerFocus)(bool hasFocus))
{
    switch (event.type)
    {
    case FocusIn:
    case FocusOut:
        if (event.xfocus.window == window && setPlayerFocus != nullptr)
            setPlayerFocus(event.type == FocusIn);
        return kMainWindowKeepRunning;
    case ConfigureNotify:
        if (event.xconfigure.width != kUndecidedSize && event.xconfigure.height != kUndecidedSize)
        {
            if (ScreenManagerLinux* screen = GetScreenManagerLinux())
                screen->WindowSizeChanged(event.xconfigure.width, event.xconfigure.height, event.xconfigure.serial);
        }
        return kMainWindowKeepRunning;
    case ClientMessage:
        return IsDeleteWindowMessage(display, event) ? kMainWindowCloseRequested : kMainWindowKeepRunning;
    default:
        return kMainWindowKeepRunning;
    }
}

MainWindowPassResult ProcessMainWindowEvents(Display* display, Window window, XEvent& event,
                                             void (*setPlayerFocus)(bool hasFocus))
{
    if (display == nullptr)
        return kMainWindowRunFrame;
    ResetScreenSaver(display);
    // One flush and one read of the connection: on an idle window each of the two checks below
    // would flush and read again, which costs more than the rest of the pass.
    if (GetQueuedXEventCount(display, QueuedAfterFlush) == 0)
        return kMainWindowRunFrame;
    if (CheckWindowEvent(display, window, kMainWindowEventMask, event))
    {
        if (HandleMainWindowEvent(display, window, event, setPlayerFocus) == kMainWindowCloseRequested)
            return kMainWindowQuit;
        if (event.type == ConfigureNotify)
            return kMainWindowNextPass;
    }
    if (CheckTypedWindowEvent(display, window, ClientMessage, event))
    {
        if (HandleMainWindowEvent(display, window, event, setPlayerFocus) == kMainWindowCloseRequested)
            return kMainWindowQuit;
        return kMainWindowNextPass;
    }
    return kMainWindowRunFrame;
}
