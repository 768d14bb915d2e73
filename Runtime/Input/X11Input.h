#pragma once
// The X11 keyboard and mouse of the Linux player: the input layer's start-up, the event selection on
// the game window, and the pump that drains the window's X event queue once per pass of the main
// loop. Each event becomes polled state of the InputManager (key bits, mouse position and motion,
// wheel, typed text) and InputEvent records for the GUI; the pump also answers other clients'
// clipboard requests and hands the window's size and focus changes and its close request on. Also the desktop's fixed
// answers to the platform queries of scripts (a mouse, no touches, no accelerometer).
//
// Main thread only.

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

#include <X11/Xlib.h>

#include <string>

// The event mask selected on the game window: key press and release, button press and release,
// leave, pointer motion, exposure, structure and focus changes.
enum : long
{
    kGameWindowInputMask = 0x22806F,
};

// What the input layer asks of the screen; by default the Linux screen manager answers (nothing
// without one), tests install their own.
class X11InputScreen
{
public:
    virtual Display* GetXDisplay() const = 0;
    virtual Window GetXWindow() const = 0;
    // The game resolution.
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    // 0 none, 1 locked, 2 confined.
    virtual int GetLockCursor() const = 0;
    // A window point scaled to the game resolution.
    virtual Vector2f WindowToScreenPoint(Vector2f point) const = 0;
    virtual void WarpCursorToCenter() = 0;
    virtual void WindowSizeChanged(int width, int height, unsigned long serial) = 0;

protected:
    ~X11InputScreen() = default;
};
// Null puts back the Linux screen manager.
void SetX11InputScreen(X11InputScreen* screen);

// Zeroes the pointer state, builds the keysym map, sets up the joysticks, and lets the screen
// manager re-select the events after each resolution change.
void InitLinuxInput();
// Caches the screen's display and window, zeroes the accumulated motion, selects the events on the
// window (nothing without a display) and resets the input manager's axes and keys.
void InitXInput();
// Drains the X event queue of the cached display, then hands the pass's motion, wheel and pointer
// position to the input manager; nothing until InitXInput ran with a display.
void PumpXEvents();
// Dispatches one event.
void HandleXEvent(XEvent& event);

// The player's close handler: the drain hands it the game window's close request (its
// WM_DELETE_WINDOW message) instead of dropping it (the player shell installs it; null: dropped).
void SetWindowCloseHandler(void (*onWindowCloseRequested)());
// The player's focus handler (the player shell installs it; null: focus changes only reset input).
void SetApplicationFocusHandler(void (*onApplicationFocusChanged)(bool hasFocus));
// A focus change of the game window: on loss the input is reset first (no key stays held), then the
// player's handler runs.
void OnApplicationFocusChanged(bool hasFocus);

// The joysticks: no device table yet, so set-up and polling find nothing.
void InitJoysticks();
void PollJoysticks();
int GetJoystickCount();

// "Left Mouse", "Right Mouse", "Middle Mouse" for 323 to 325, the key name otherwise.
std::string GetMouseButtonDisplayName(int keyCode);
// The desktop's fixed answers.
bool IsMousePresent();
Vector3f GetPlatformAcceleration();
int GetPlatformTouchCount();
struct Touch;
bool GetPlatformTouch(int index, Touch& touch);
bool IsTouchPressureSupported();
bool IsStylusTouchSupported();
bool IsMultiTouchEnabled();
void InputPlatformHook();

// The cached connection and window.
Display* GetXInputDisplay();
Window GetXInputWindow();
// Pointer motion summed since the last transfer (x, y).
void GetAccumulatedMotion(float& x, float& y);
// The pointer position after the last motion event.
void GetPointerPosition(float& x, float& y);
