// A launcher dialog library for the screen selector's tests: it keeps the callbacks it is given
// and, in place of a window, drives them the way a user would and prints what it saw. With
// ZANTH_SELECTOR_TEST_INPUT set it drives the input rows instead: "read" prints the first rows,
// "capture:<keysym>" also rebinds row 0 by pressing that key in the capture prompt, which it finds
// on its own connection by the prompt's title, "close" prints that title and asks the prompt to
// close as a window manager does, and "configure" rebinds row 0 from what the test's devices do
// meanwhile.
#include "Runtime/Screen/Linux/ScreenSelectorCallbacks.h"
#include "Tools/Testing/AnswerWait.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace
{
struct Callbacks
{
    GetInputRowTextFunction getInputRowText;
    ConfigureInputRowFunction configureInputRow;
    GetResolutionListFunction getResolutionList;
    GetResolutionSettingsFunction getResolutionSettings;
    SetResolutionSettingsFunction setResolutionSettings;
    GetQualityNamesFunction getQualityNames;
    GetQualityLevelFunction getQualityLevel;
    SetQualityLevelFunction setQualityLevel;
    GetDisplayNamesFunction getDisplayNames;
    GetSelectedMonitorFunction getSelectedMonitor;
    SetSelectedMonitorFunction setSelectedMonitor;
};
Callbacks g_Callbacks = {};
int g_SetupCalls = 0;
} // namespace

namespace
{
// The prompt: a top-level window whose name starts with the capture text.
Window FindPrompt(Display* display)
{
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, root, &root, &parent, &children, &count))
    {
        for (unsigned int i = 0; i < count && found == 0; ++i)
        {
            char* name = nullptr;
            if (XFetchName(display, children[i], &name) && name != nullptr)
            {
                if (strncmp(name, "Press a button or key for ", 26) == 0)
                    found = children[i];
                XFree(name);
            }
        }
        if (children != nullptr)
            XFree(children);
    }
    return found;
}

// Presses the key in the prompt once it shows, however long a loaded machine takes to show it (up
// to the tree's answer time).
void PressInPrompt(std::string keysymName)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return;
    const KeySym keysym = XStringToKeysym(keysymName.c_str());
    testwait::Until([&] {
        const Window prompt = FindPrompt(display);
        if (prompt == 0)
            return false;
        XEvent event;
        memset(&event, 0, sizeof(event));
        event.xkey.type = KeyPress;
        event.xkey.display = display;
        event.xkey.window = prompt;
        event.xkey.root = DefaultRootWindow(display);
        event.xkey.keycode = XKeysymToKeycode(display, keysym);
        event.xkey.same_screen = True;
        XSendEvent(display, prompt, True, KeyPressMask, &event);
        XFlush(display);
        return true;
    });
    XCloseDisplay(display);
}

// Prints the prompt's title and sends it the window manager's close request once it shows (up to
// the tree's answer time).
void CloseThePrompt()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return;
    testwait::Until([&] {
        const Window prompt = FindPrompt(display);
        if (prompt == 0)
            return false;
        char* title = nullptr;
        if (XFetchName(display, prompt, &title) && title != nullptr)
        {
            printf("prompt [%s]\n", title);
            XFree(title);
        }
        XEvent event;
        memset(&event, 0, sizeof(event));
        event.xclient.type = ClientMessage;
        event.xclient.display = display;
        event.xclient.window = prompt;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        // No mask: the event goes to the client that made the window, as a window manager's does.
        XSendEvent(display, prompt, False, NoEventMask, &event);
        XFlush(display);
        return true;
    });
    XCloseDisplay(display);
}

void PrintRows(const char* label, int count)
{
    for (int row = 0; row < count; ++row)
    {
        char name[kScreenSelectorTextCapacity] = "x";
        char primary[kScreenSelectorTextCapacity] = "x";
        char secondary[kScreenSelectorTextCapacity] = "x";
        g_Callbacks.getInputRowText(row, name, primary, secondary);
        printf("%s row %d [%s] [%s] [%s]\n", label, row, name, primary, secondary);
    }
}

// The input rows' half of the dialog; false when the test asked for none of it.
bool DriveInputRows()
{
    const char* mode = getenv("ZANTH_SELECTOR_TEST_INPUT");
    if (mode == nullptr)
        return false;
    PrintRows("shown", 3);
    if (strncmp(mode, "capture:", 8) == 0)
    {
        std::thread presser(&PressInPrompt, std::string(mode + 8));
        const bool configured = g_Callbacks.configureInputRow(0, false);
        presser.join();
        printf("configured %d\n", configured ? 1 : 0);
        PrintRows("after", 1);
    }
    else if (strcmp(mode, "close") == 0)
    {
        std::thread closer(&CloseThePrompt);
        const bool configured = g_Callbacks.configureInputRow(0, false);
        closer.join();
        printf("configured %d\n", configured ? 1 : 0);
        PrintRows("after", 1);
    }
    else if (strcmp(mode, "configure") == 0)
    {
        printf("configured %d\n", g_Callbacks.configureInputRow(0, false) ? 1 : 0);
        PrintRows("after", 1);
    }
    return true;
}
} // namespace

extern "C" __attribute__((visibility("default"))) void SetupZanthCallbacks(
    GetInputRowTextFunction a, ConfigureInputRowFunction b, GetResolutionListFunction c, GetResolutionSettingsFunction d,
    SetResolutionSettingsFunction e, GetQualityNamesFunction f, GetQualityLevelFunction g, SetQualityLevelFunction h,
    GetDisplayNamesFunction i, GetSelectedMonitorFunction j, SetSelectedMonitorFunction k)
{
    g_Callbacks = Callbacks{a, b, c, d, e, f, g, h, i, j, k};
    ++g_SetupCalls;
}

extern "C" __attribute__((visibility("default"))) void LoadScreenSelectorWindow(void* handle, std::string title,
                                                                                 std::string iconPath,
                                                                                 std::string bannerPath)
{
    const void* const all[] = {
        reinterpret_cast<const void*>(g_Callbacks.getInputRowText),
        reinterpret_cast<const void*>(g_Callbacks.configureInputRow),
        reinterpret_cast<const void*>(g_Callbacks.getResolutionList),
        reinterpret_cast<const void*>(g_Callbacks.getResolutionSettings),
        reinterpret_cast<const void*>(g_Callbacks.setResolutionSettings),
        reinterpret_cast<const void*>(g_Callbacks.getQualityNames),
        reinterpret_cast<const void*>(g_Callbacks.getQualityLevel),
        reinterpret_cast<const void*>(g_Callbacks.setQualityLevel),
        reinterpret_cast<const void*>(g_Callbacks.getDisplayNames),
        reinterpret_cast<const void*>(g_Callbacks.getSelectedMonitor),
        reinterpret_cast<const void*>(g_Callbacks.setSelectedMonitor),
    };
    int given = 0;
    for (const void* callback : all)
        given += callback != nullptr ? 1 : 0;
    printf("setup %d callbacks %d handle %d\n", g_SetupCalls, given, handle != nullptr ? 1 : 0);
    printf("title [%s]\nicon [%s]\nbanner [%s]\n", title.c_str(), iconPath.c_str(), bannerPath.c_str());
    if (given != 11 || DriveInputRows())
        return;

    const std::vector<ScreenSelectorResolution>& list = *g_Callbacks.getResolutionList();
    printf("resolutions %zu last %d x %d\n", list.size(), list.empty() ? 0 : list.back().width,
           list.empty() ? 0 : list.back().height);

    int width = 0, height = 0;
    bool windowed = false;
    g_Callbacks.getResolutionSettings(&width, &height, &windowed);
    printf("stored %d x %d windowed %d\n", width, height, windowed ? 1 : 0);
    g_Callbacks.setResolutionSettings(1280, 720, true);
    g_Callbacks.getResolutionSettings(&width, &height, &windowed);
    printf("chosen %d x %d windowed %d\n", width, height, windowed ? 1 : 0);

    printf("quality names %zu level %d\n", g_Callbacks.getQualityNames()->size(), g_Callbacks.getQualityLevel());
    g_Callbacks.setQualityLevel(3);
    printf("quality level %d\n", g_Callbacks.getQualityLevel());
    printf("displays %zu monitor %d\n", g_Callbacks.getDisplayNames()->size(), g_Callbacks.getSelectedMonitor());
    // Asked again, as a dialog that refreshes its list does.
    std::string names;
    for (const std::string& name : *g_Callbacks.getDisplayNames())
        names += " [" + name + "]";
    printf("display names%s\n", names.c_str());
    g_Callbacks.setSelectedMonitor(1);
    printf("monitor %d\n", g_Callbacks.getSelectedMonitor());

    char name[kScreenSelectorTextCapacity] = "x";
    char primary[kScreenSelectorTextCapacity] = "x";
    char secondary[kScreenSelectorTextCapacity] = "x";
    g_Callbacks.getInputRowText(0, name, primary, secondary);
    printf("row 0 [%s] [%s] [%s] configured %d\n", name, primary, secondary,
           g_Callbacks.configureInputRow(0, false) ? 1 : 0);
}
