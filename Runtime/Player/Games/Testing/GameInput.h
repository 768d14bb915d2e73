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
#include <string>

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

// The pointer's move to (x, y) of the window, from its top left, with no button held; queued, not
// yet flushed. False when the event could not be sent.
inline bool SendPointerMotion(Display* display, Window window, int x, int y)
{
    XEvent event;
    memset(&event, 0, sizeof(event));
    event.xmotion.type = MotionNotify;
    event.xmotion.display = display;
    event.xmotion.window = window;
    event.xmotion.root = DefaultRootWindow(display);
    event.xmotion.x = x;
    event.xmotion.y = y;
    event.xmotion.same_screen = True;
    return XSendEvent(display, window, True, PointerMotionMask, &event) != 0;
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
    XEvent event;
    for (const bool press : {true, false})
    {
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
        sent = XSendEvent(display, window, True, press ? ButtonPressMask : ButtonReleaseMask, &event) != 0 && sent;
    }
    XSync(display, False);
    return sent;
}
} // namespace gametest
