// close-window: asks the player's window to close, as a window manager's close button does: it
// finds the top-level window titled TITLE on the DISPLAY of its environment and sends it the
// WM_DELETE_WINDOW message of the WM_PROTOCOLS protocol. It waits up to SECONDS (default 10) for
// the window to appear. With --through-window-manager it asks the running window manager instead
// (_NET_CLOSE_WINDOW to the root window, as a pager or a task bar does), and the manager sends
// the window its close request.
//
//   close-window [--through-window-manager] TITLE [SECONDS]
//
// Exit status: 0 when the message was sent, 1 when no such window appeared, 2 on bad arguments or
// without a display.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace
{
// Depth-first over the window tree: window managers reparent top-level windows into frames.
Window FindTitledWindow(Display* display, Window window, const char* title, int depth)
{
    char* name = nullptr;
    if (XFetchName(display, window, &name) != 0 && name != nullptr)
    {
        const bool match = strcmp(name, title) == 0;
        XFree(name);
        if (match)
            return window;
    }
    if (depth >= 3)
        return 0;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0)
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i)
        found = FindTitledWindow(display, children[i], title, depth + 1);
    if (children != nullptr)
        XFree(children);
    return found;
}

void SleepTenthOfASecond()
{
    timespec pause = {0, 100000000};
    nanosleep(&pause, nullptr);
}
} // namespace

int main(int argc, char** argv)
{
    const bool throughWindowManager = argc > 1 && strcmp(argv[1], "--through-window-manager") == 0;
    if (throughWindowManager)
    {
        --argc;
        ++argv;
    }
    if (argc < 2 || argc > 3)
    {
        fprintf(stderr, "usage: close-window [--through-window-manager] TITLE [SECONDS]\n");
        return 2;
    }
    const char* title = argv[1];
    const int seconds = argc == 3 ? atoi(argv[2]) : 10;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        fprintf(stderr, "close-window: no display\n");
        return 2;
    }
    Window window = 0;
    for (int attempt = 0; attempt <= seconds * 10 && window == 0; ++attempt)
    {
        window = FindTitledWindow(display, DefaultRootWindow(display), title, 0);
        if (window == 0)
            SleepTenthOfASecond();
    }
    if (window == 0)
    {
        fprintf(stderr, "close-window: no window titled \"%s\"\n", title);
        XCloseDisplay(display);
        return 1;
    }
    XEvent event;
    memset(&event, 0, sizeof(event));
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.format = 32;
    if (throughWindowManager)
    {
        // The source indication 2: a pager, whose requests managers always follow.
        event.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
        event.xclient.data.l[0] = CurrentTime;
        event.xclient.data.l[1] = 2;
        XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
    }
    else
    {
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
    }
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
