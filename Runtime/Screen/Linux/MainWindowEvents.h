#pragma once
// The window part of the player's main loop: each pass handles at most one event of the game window
// (focus, configure) and at most one client message (the close request), so that a window that is
// being resized or closed is served before the next frame runs.
//
// Main thread only.

#include <X11/Xlib.h>

enum MainWindowPassResult
{
    // Nothing asks otherwise: run the frame of this pass.
    kMainWindowRunFrame = 0,
    // A configure event or a client message that is no close request: start the next pass at once.
    kMainWindowNextPass = 1,
    // The window manager asked to close the window: run the quit check.
    kMainWindowQuit = 2,
};

// The answer of the window event handler for one event.
enum MainWindowEventAnswer
{
    kMainWindowKeepRunning = 0,
    kMainWindowCloseRequested = 1,
};

// One event: focus changes of the game window go to setPlayerFocus (may be null), configure events
// (of a decided size) to the screen manager, a delete-window message asks to quit.
MainWindowEventAnswer HandleMainWindowEvent(Display* display, Window window, const XEvent& event,
                                            void (*setPlayerFocus)(bool hasFocus));

// The pass: resets the screen saver, takes at most one window event and at most one client message
// of the game window into `event` and answers what the loop does next. Never waits and never asks
// the server for a reply.
MainWindowPassResult ProcessMainWindowEvents(Display* display, Window window, XEvent& event,
                                             void (*setPlayerFocus)(bool hasFocus));
