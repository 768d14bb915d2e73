#pragma once
// Test support: input a drawn game receives as a user's would, through the shared server. The
// games share one server and their windows may overlap, so the pointer's events go straight to
// the game's own window (found by its title, the writer's --product-name) as synthetic events,
// rather than through the server's one pointer. Included after the suite (Xlib's macros break
// GoogleTest otherwise).

#include "Runtime/Player/Games/Testing/GameSuite.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

namespace gametest
{
// The top-level window titled `title`, searched depth first below the root; 0 when none is.
inline Window FindWindowTitled(Display* display, Window parent, const std::string& title)
{
    Window root = 0;
    Window up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, parent, &root, &up, &children, &count) == 0)
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) != 0 && name != nullptr)
        {
            if (title == name)
                found = children[i];
            XFree(name);
        }
        if (found == 0)
            found = FindWindowTitled(display, children[i], title);
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

// The pointer's move to (x, y) of the window, from its top left, with the buttons of `state` held
// (none: a move; Button1Mask: a drag); queued, not yet flushed. False when the event could not be
// sent.
inline bool SendPointerMotion(Display* display, Window window, int x, int y, unsigned int state = 0)
{
    XEvent event;
    memset(&event, 0, sizeof(event));
    event.xmotion.type = MotionNotify;
    event.xmotion.display = display;
    event.xmotion.window = window;
    event.xmotion.root = DefaultRootWindow(display);
    event.xmotion.x = x;
    event.xmotion.y = y;
    event.xmotion.state = state;
    event.xmotion.same_screen = True;
    return XSendEvent(display, window, True, PointerMotionMask, &event) != 0;
}

// The first button going down (or up) at (x, y) of the window; queued, not yet flushed.
inline bool SendFirstButton(Display* display, Window window, int x, int y, bool press)
{
    XEvent event;
    memset(&event, 0, sizeof(event));
    event.xbutton.type = press ? ButtonPress : ButtonRelease;
    event.xbutton.display = display;
    event.xbutton.window = window;
    event.xbutton.root = DefaultRootWindow(display);
    event.xbutton.x = x;
    event.xbutton.y = y;
    event.xbutton.button = Button1;
    event.xbutton.state = press ? 0 : Button1Mask;
    event.xbutton.same_screen = True;
    return XSendEvent(display, window, True, press ? ButtonPressMask : ButtonReleaseMask, &event) != 0;
}

// The pointer moves to (x, y) of the window and rests there. False when the event could not be sent.
inline bool MovePointerInWindow(Display* display, Window window, int x, int y)
{
    const bool sent = SendPointerMotion(display, window, x, y);
    XSync(display, False);
    return sent;
}

// A click of the first button at (x, y) of the window, from its top left: the pointer moves there,
// the button goes down and up. False when an event could not be sent.
inline bool ClickInWindow(Display* display, Window window, int x, int y)
{
    bool sent = SendPointerMotion(display, window, x, y);
    sent = SendFirstButton(display, window, x, y, true) && sent;
    sent = SendFirstButton(display, window, x, y, false) && sent;
    XSync(display, False);
    return sent;
}

// A drag with the first button: the pointer moves to the first point and the button goes down,
// then the pointer moves through the other points with the button held, and the button goes up at
// the last. False when an event could not be sent.
inline bool DragInWindow(Display* display, Window window, std::initializer_list<std::pair<int, int>> points)
{
    bool sent = points.size() > 0;
    bool first = true;
    for (const std::pair<int, int>& point : points)
    {
        if (first)
        {
            sent = SendPointerMotion(display, window, point.first, point.second) && sent;
            sent = SendFirstButton(display, window, point.first, point.second, true) && sent;
            first = false;
        }
        else
            sent = SendPointerMotion(display, window, point.first, point.second, Button1Mask) && sent;
    }
    if (!first)
    {
        const std::pair<int, int>& last = *(points.end() - 1);
        sent = SendFirstButton(display, window, last.first, last.second, false) && sent;
    }
    XSync(display, False);
    return sent;
}

// A key pressed and released in the window with the modifiers of `state` (ShiftMask, ControlMask)
// held: the server's key for the key symbol (XK_a, XK_Left, ...). False when the server has no key
// for it or an event could not be sent.
inline bool TypeKeyInWindow(Display* display, Window window, KeySym symbol, unsigned int state = 0)
{
    const KeyCode code = XKeysymToKeycode(display, symbol);
    if (code == 0)
        return false;
    bool sent = true;
    XEvent event;
    for (const bool press : {true, false})
    {
        memset(&event, 0, sizeof(event));
        event.xkey.type = press ? KeyPress : KeyRelease;
        event.xkey.display = display;
        event.xkey.window = window;
        event.xkey.root = DefaultRootWindow(display);
        event.xkey.keycode = code;
        event.xkey.state = state;
        event.xkey.same_screen = True;
        sent = XSendEvent(display, window, True, press ? KeyPressMask : KeyReleaseMask, &event) != 0 && sent;
    }
    XSync(display, False);
    return sent;
}
} // namespace gametest
