#pragma once
// The X11 keyboard and mouse of the Linux player, in its least form: the input layer's start-up,
// the event selection on the game window, and the pump that drains the window's X event queue once
// per pass of the main loop. Today the pump answers other clients' clipboard requests, hands the
// window's size changes to the screen manager and its focus changes to the player; keys, buttons,
// motion and text reach the input manager once it exists.
//
// Main thread only.

#include <X11/Xlib.h>

// The event mask selected on the game window: key press and release, button press and release,
// leave, pointer motion, exposure, structure and focus changes.
enum : long
{
    kGameWindowInputMask = 0x22806F,
};

// Zeroes the pointer state, builds the keysym map and lets the screen manager re-select the events
// after each resolution change.
void InitLinuxInput();
// Caches the screen manager's display and window, zeroes the accumulated motion and selects the
// events on the window (nothing without a display).
void InitXInput();
// Drains the X event queue of the cached display; nothing until InitXInput ran with a display.
void PumpXEvents();
// Dispatches one event.
void HandleXEvent(XEvent& event);

// The player's focus handler (the player shell installs it; null: focus changes are dropped).
void SetApplicationFocusHandler(void (*onApplicationFocusChanged)(bool hasFocus));

// The cached connection and window.
Display* GetXInputDisplay();
Window GetXInputWindow();
// Pointer motion summed since the last transfer (x, y).
void GetAccumulatedMotion(float& x, float& y);
