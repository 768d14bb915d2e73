#include "Runtime/Platform/Linux/X11/X11WindowServices.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Log.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/cursorfont.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/extensions/Xrandr.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

void FreeKeysymMap();

namespace
{
// Every text the window services print.
const char kXOpenIMFailedMessage[] = "XOpenIM failed - UTF input will misbehave!\n";
const char kNoFullscreenMessage[] = "Current window manager doesn't support fullscreen";
const char kWindowTypeNotImplementedFormat[] = "%s: Window type %d not implemented";
const char kXErrorFormat[] = "XError: %s (error %u, opcode %u/%u, serial %lu, XID %08lx, display %p\n";

const long kMainWindowEventMask = StructureNotifyMask | VisibilityChangeMask | FocusChangeMask;
// Keys, buttons, crossing, motion, exposure, visibility, structure and focus.
const long kTransientWindowEventMask = 0x23807F;
const unsigned long kWindowBackground = 0x33;
const unsigned long kPromptBackground = 0x292929;
const int kFontCursorCount = 154;
// Another client's clipboard property is read up to this many 32-bit units.
const long kMaxClipboardUnits = 8192;
// A server that has just lost its last client resets and refuses connections for tens of
// milliseconds; the first connection tries this many times, this far apart, before it goes without.
const int kFirstOpenAttempts = 10;
const useconds_t kFirstOpenRetryMicroseconds = 50000;

struct InputMethodState
{
    Display* display;
    XIM inputMethod;
    XIC inputContext;
};
constinit InputMethodState g_InputMethod = {nullptr, nullptr, nullptr};

struct ClipboardState
{
    char* text;
    size_t length;
};
constinit ClipboardState g_Clipboard = {nullptr, 0};

struct SizeHintsState
{
    bool saved;
    XSizeHints hints;
};
constinit SizeHintsState g_SavedSizeHints = {};

constinit Cursor g_FontCursors[kFontCursorCount] = {};
constinit bool g_FontCursorsMade = false;

Atom FindAtom(Display* display, const char* name)
{
    return XInternAtom(display, name, True);
}

void SendNetWmState(Display* display, Window window, long action, Atom first, Atom second)
{
    XEvent event;
    memset(&event, 0, sizeof(event));
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = FindAtom(display, "_NET_WM_STATE");
    event.xclient.format = 32;
    event.xclient.data.l[0] = action;
    event.xclient.data.l[1] = static_cast<long>(first);
    event.xclient.data.l[2] = static_cast<long>(second);
    // Source indication: a normal application.
    event.xclient.data.l[3] = 1;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

void AddDeleteWindowProtocol(Display* display, Window window)
{
    Atom deleteWindow = FindAtom(display, "WM_DELETE_WINDOW");
    if (deleteWindow != None)
        XSetWMProtocols(display, window, &deleteWindow, 1);
}

void MakeFontCursors(Display* display)
{
    if (g_FontCursorsMade)
        return;
    for (int i = 0; i < kFontCursorCount; ++i)
        g_FontCursors[i] = XCreateFontCursor(display, static_cast<unsigned int>(i));
    g_FontCursorsMade = true;
}

void SetWindowIcon(Display* display, Window window, XWMHints& wmHints, const char* iconPath)
{
    // A missing icon file is no error: only one that cannot be decoded is.
    if (access(iconPath, R_OK) != 0)
        return;
    uint8_t* pixels = nullptr;
    uint8_t* mask = nullptr;
    int width = 0, height = 0, rowBytes = 0;
    if (!LoadPngForX(iconPath, true, pixels, mask, width, height, rowBytes))
    {
        LogUnableToLoadImage(iconPath);
        return;
    }
    Pixmap pixmap = 0, maskBitmap = 0;
    if (CreateIconPixmaps(display, pixels, mask, width, height, rowBytes, pixmap, maskBitmap))
    {
        wmHints.flags |= IconPixmapHint | IconMaskHint;
        wmHints.icon_pixmap = pixmap;
        wmHints.icon_mask = maskBitmap;
    }
    // _NET_WM_ICON: width, height, then one word per pixel; format-32 items are longs to Xlib.
    const size_t count = 2 + static_cast<size_t>(width) * height;
    long* words = static_cast<long*>(ZANTH_MALLOC(kMemDefault, count * sizeof(long)));
    if (words != nullptr)
    {
        words[0] = width;
        words[1] = height;
        for (int y = 0; y < height; ++y)
        {
            const uint8_t* row = pixels + static_cast<size_t>(y) * rowBytes;
            for (int x = 0; x < width; ++x)
            {
                const uint8_t* p = row + x * 4;
                const uint32_t argb = (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
                words[2 + static_cast<size_t>(y) * width + x] = static_cast<long>(argb);
            }
        }
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(words), static_cast<int>(count));
        ZANTH_FREE(kMemDefault, words);
    }
    FreeIconPixels(pixels, mask);
}
} // namespace

// --- Start-up and connection ---

namespace
{
// The process's first connection, held until shutdown. While it is held, the player's later ones
// (the display scan's, which open and close, and the window's) can never leave a server started
// without -noreset without a client, which would reset it under the window's own open; so a refused
// first attempt, as a resetting server gives, is tried again for a short while.
Display* OpenFirstDisplay()
{
    const char* name = getenv("DISPLAY");
    Display* display = XOpenDisplay(nullptr);
    for (int attempt = 1; display == nullptr && name != nullptr && name[0] != '\0' && attempt < kFirstOpenAttempts;
         ++attempt)
    {
        usleep(kFirstOpenRetryMicroseconds);
        display = XOpenDisplay(nullptr);
    }
    return display;
}
} // namespace

void InitXInputMethod()
{
    if (g_InputMethod.display != nullptr)
        return;
    XInitThreads();
    g_InputMethod.display = OpenFirstDisplay();
    if (g_InputMethod.display != nullptr)
        g_InputMethod.inputMethod = XOpenIM(g_InputMethod.display, nullptr, nullptr, nullptr);
    if (g_InputMethod.inputMethod != nullptr)
        g_InputMethod.inputContext =
            XCreateIC(g_InputMethod.inputMethod, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, nullptr);
    else
        ConsolePrintf("%s", kXOpenIMFailedMessage);
}

void ShutdownXInputMethod()
{
    if (g_InputMethod.inputContext != nullptr)
        XDestroyIC(g_InputMethod.inputContext);
    if (g_InputMethod.inputMethod != nullptr)
        XCloseIM(g_InputMethod.inputMethod);
    if (g_InputMethod.display != nullptr)
        XCloseDisplay(g_InputMethod.display);
    g_InputMethod = InputMethodState{nullptr, nullptr, nullptr};
    FreeKeysymMap();
    ZANTH_FREE(kMemDefault, g_Clipboard.text);
    g_Clipboard = ClipboardState{nullptr, 0};
    g_SavedSizeHints.saved = false;
    g_FontCursorsMade = false;
}

XIC GetXInputContext()
{
    return g_InputMethod.inputContext;
}

Display* OpenXDisplay(const char* name)
{
    return XOpenDisplay(name);
}

void CloseXDisplay(Display* display)
{
    if (display != nullptr)
        XCloseDisplay(display);
}

void InstallXErrorHandler()
{
    XSetErrorHandler(&HandleXError);
}

int HandleXError(Display* display, XErrorEvent* error)
{
    char text[8192];
    text[0] = '\0';
    XGetErrorText(display, error->error_code, text, sizeof(text));
    ConsolePrintf(kXErrorFormat, text, static_cast<unsigned>(error->error_code),
                  static_cast<unsigned>(error->request_code), static_cast<unsigned>(error->minor_code), error->serial,
                  error->resourceid, static_cast<void*>(display));
    return 0;
}

// --- Windows ---

Window CreateMainWindow(Display* display, const XVisualInfo* visual, const char* title, int x, int y, int width,
                        int height, bool fullscreen, bool hidden, const char* iconPath, bool popup)
{
    if (display == nullptr || visual == nullptr)
        return 0;
    Window root = RootWindow(display, visual->screen);
    XSetWindowAttributes attributes;
    memset(&attributes, 0, sizeof(attributes));
    attributes.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    attributes.background_pixel = kWindowBackground;
    attributes.border_pixel = 0;
    attributes.event_mask = kMainWindowEventMask;
    Window window = XCreateWindow(display, root, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                  visual->depth, InputOutput, visual->visual,
                                  CWBackPixel | CWBorderPixel | CWEventMask | CWColormap, &attributes);
    if (window == 0)
        return 0;

    XWMHints* wmHints = XAllocWMHints();
    XSizeHints* sizeHints = XAllocSizeHints();
    if (wmHints != nullptr)
    {
        wmHints->flags = InputHint | StateHint;
        wmHints->input = True;
        wmHints->initial_state = NormalState;
    }
    if (sizeHints != nullptr)
    {
        sizeHints->flags = USPosition | PMinSize;
        sizeHints->min_width = 100;
        sizeHints->min_height = 100;
    }
    XTextProperty name;
    memset(&name, 0, sizeof(name));
    char* titleText = const_cast<char*>(title != nullptr ? title : "");
    XStringListToTextProperty(&titleText, 1, &name);

    if (iconPath != nullptr && iconPath[0] != '\0' && wmHints != nullptr)
        SetWindowIcon(display, window, *wmHints, iconPath);

    XSetWMProperties(display, window, &name, &name, nullptr, 0, sizeHints, wmHints, nullptr);
    if (name.value != nullptr)
        XFree(name.value);
    if (wmHints != nullptr)
        XFree(wmHints);
    if (sizeHints != nullptr)
        XFree(sizeHints);
    AddDeleteWindowProtocol(display, window);

    if (hidden)
        return window;
    if (fullscreen)
    {
        // Asked before and after mapping: some window managers only honour one of the two.
        SetWindowFullscreenState(display, window, true);
        XMapWindow(display, window);
        XFlush(display);
        SetWindowFullscreenState(display, window, true);
        return window;
    }
    if (popup)
    {
        Atom motif = FindAtom(display, "_MOTIF_WM_HINTS");
        if (motif != None)
        {
            // Flags 2: only the decorations field counts, and it is 0.
            long hints[5] = {2, 0, 0, 0, 0};
            XChangeProperty(display, window, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(hints),
                            5);
        }
        else
        {
            SetWindowType(display, window, 5);
        }
    }
    XMapWindow(display, window);
    XFlush(display);
    return window;
}

Window CreateDisplayWindow(Display* display, const XVisualInfo* visual, int screen, int x, int y, int width,
                           int height)
{
    if (display == nullptr || visual == nullptr)
        return 0;
    Window root = RootWindow(display, screen);
    XSetWindowAttributes attributes;
    memset(&attributes, 0, sizeof(attributes));
    attributes.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    attributes.background_pixel = kWindowBackground;
    attributes.border_pixel = 0;
    attributes.event_mask = kMainWindowEventMask;
    Window window = XCreateWindow(display, root, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                  visual->depth, InputOutput, visual->visual,
                                  CWBackPixel | CWBorderPixel | CWEventMask | CWColormap, &attributes);
    if (window == 0)
        return 0;
    XSizeHints* sizeHints = XAllocSizeHints();
    if (sizeHints != nullptr)
    {
        sizeHints->flags = USPosition | PMinSize;
        sizeHints->min_width = 100;
        sizeHints->min_height = 100;
        XSetWMNormalHints(display, window, sizeHints);
        XFree(sizeHints);
    }
    AddDeleteWindowProtocol(display, window);
    SetWindowFullscreenState(display, window, true);
    XMapWindow(display, window);
    XFlush(display);
    return window;
}

Window CreatePromptWindow(Display* display, const char* title)
{
    if (display == nullptr)
        return 0;
    int centreX = 0, centreY = 0;
    GetScreenCentre(display, centreX, centreY);
    const int screen = DefaultScreen(display);
    XVisualInfo visualInfo;
    Visual* visual = DefaultVisual(display, screen);
    if (XMatchVisualInfo(display, screen, 24, TrueColor, &visualInfo))
        visual = visualInfo.visual;
    XSetWindowAttributes attributes;
    memset(&attributes, 0, sizeof(attributes));
    attributes.background_pixel = kPromptBackground;
    attributes.border_pixel = 0;
    attributes.event_mask = KeyPressMask | ButtonPressMask;
    attributes.colormap = XCreateColormap(display, RootWindow(display, screen), visual, AllocNone);
    Window window = XCreateWindow(display, RootWindow(display, screen), centreX - 160, centreY - 120, 320, 240, 0, 24,
                                  InputOutput, visual, CWBackPixel | CWBorderPixel | CWEventMask | CWColormap,
                                  &attributes);
    if (window == 0)
        return 0;
    XWMHints* wmHints = XAllocWMHints();
    if (wmHints != nullptr)
    {
        wmHints->flags = InputHint | StateHint;
        wmHints->input = True;
        wmHints->initial_state = NormalState;
        XSetWMHints(display, window, wmHints);
        XFree(wmHints);
    }
    XStoreName(display, window, title != nullptr ? title : "");
    AddDeleteWindowProtocol(display, window);
    return window;
}

Window CreateSimpleWindow(Display* display, int x, int y, int width, int height)
{
    return XCreateSimpleWindow(display, GetRootWindow(display), x, y, static_cast<unsigned>(width),
                               static_cast<unsigned>(height), 0, 0, kPromptBackground);
}

Window CreateTransientWindow(Display* display, const XVisualInfo* visual, const char* title, int width, int height,
                             const char* iconPath, bool decorated)
{
    if (display == nullptr || visual == nullptr)
        return 0;
    const Window root = GetRootWindow(display);
    XSetWindowAttributes attributes;
    memset(&attributes, 0, sizeof(attributes));
    attributes.background_pixel = kPromptBackground;
    attributes.border_pixel = 0;
    attributes.backing_store = WhenMapped;
    attributes.override_redirect = decorated ? False : True;
    attributes.event_mask = kTransientWindowEventMask;
    attributes.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    const Window window = XCreateWindow(
        display, root, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0, visual->depth, InputOutput,
        visual->visual, CWBackPixel | CWBorderPixel | CWBackingStore | CWOverrideRedirect | CWEventMask | CWColormap,
        &attributes);
    if (window == 0)
        return 0;
    SetWindowNameAndClass(display, window, title != nullptr ? title : "");
    if (decorated)
    {
        XWMHints* wmHints = XAllocWMHints();
        if (wmHints != nullptr)
        {
            wmHints->flags = InputHint | StateHint;
            wmHints->input = True;
            wmHints->initial_state = NormalState;
            Pixmap pixmap = 0, mask = 0;
            int iconWidth = 0, iconHeight = 0;
            if (iconPath != nullptr && iconPath[0] != '\0' &&
                LoadIconPixmaps(display, iconPath, pixmap, mask, iconWidth, iconHeight))
            {
                wmHints->flags |= IconPixmapHint | IconMaskHint;
                wmHints->icon_pixmap = pixmap;
                wmHints->icon_mask = mask;
            }
            XSetWMHints(display, window, wmHints);
            XFree(wmHints);
        }
        XSizeHints* sizeHints = XAllocSizeHints();
        if (sizeHints != nullptr)
        {
            sizeHints->flags = USPosition;
            XSetWMNormalHints(display, window, sizeHints);
            XFree(sizeHints);
        }
        XStoreName(display, window, title != nullptr ? title : "");
        AddDeleteWindowProtocol(display, window);
    }
    XSetTransientForHint(display, window, root);
    return window;
}

void ReparentXWindow(Display* display, Window window, Window parent, int x, int y)
{
    if (parent == 0)
        XReparentWindow(display, window, GetRootWindow(display), 0, 0);
    else
        XReparentWindow(display, window, parent, x, y);
}

void SetWindowNameAndClass(Display* display, Window window, const char* name)
{
    XClassHint* hint = XAllocClassHint();
    char* text = const_cast<char*>(name);
    XTextProperty property;
    memset(&property, 0, sizeof(property));
    XStringListToTextProperty(&text, 1, &property);
    if (hint != nullptr)
    {
        hint->res_name = text;
        hint->res_class = text;
    }
    XSetWMProperties(display, window, &property, nullptr, nullptr, 0, nullptr, nullptr, hint);
    if (property.value != nullptr)
        XFree(property.value);
    if (hint != nullptr)
        XFree(hint);
}

void DestroyXWindow(Display* display, Window window)
{
    XDestroyWindow(display, window);
    XFlush(display);
}

void MapXWindow(Display* display, Window window)
{
    XMapWindow(display, window);
    XFlush(display);
}

void UnmapXWindow(Display* display, Window window)
{
    XUnmapWindow(display, window);
    XFlush(display);
}

void RaiseXWindow(Display* display, Window window)
{
    XRaiseWindow(display, window);
    XFlush(display);
}

void LowerXWindow(Display* display, Window window)
{
    XLowerWindow(display, window);
    XFlush(display);
}

void MoveXWindow(Display* display, Window window, int x, int y)
{
    XMoveWindow(display, window, x, y);
}

void MoveResizeXWindow(Display* display, Window window, int x, int y, int width, int height)
{
    XMoveResizeWindow(display, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
}

void SelectXInput(Display* display, Window window, long mask)
{
    XSelectInput(display, window, mask);
}

void SetXInputFocus(Display* display, Window window)
{
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
}

void SetWindowNetName(Display* display, Window window, const char* name)
{
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(name), static_cast<int>(strlen(name)));
}

void SetWindowFullscreenState(Display* display, Window window, bool on)
{
    Atom fullscreen = FindAtom(display, "_NET_WM_STATE_FULLSCREEN");
    if (fullscreen == None)
    {
        EmitLogMessage(kNoFullscreenMessage, 0, "", 0, kLogModeError, 0, 0, 0);
        return;
    }
    SendNetWmState(display, window, on ? 1 : 0, fullscreen, 0);
    XFlush(display);
}

void Unmaximize(Display* display, Window window)
{
    SendNetWmState(display, window, 0, FindAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ"),
                   FindAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT"));
}

void UnmaximizeAndResize(Display* display, Window window, int width, int height)
{
    Unmaximize(display, window);
    XResizeWindow(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFlush(display);
}

void SetWindowType(Display* display, Window window, int type)
{
    const char* name = "_NET_WM_WINDOW_TYPE_NORMAL";
    switch (type)
    {
    case 4: name = "_NET_WM_WINDOW_TYPE_UTILITY"; break;
    case 5: name = "_NET_WM_WINDOW_TYPE_SPLASH"; break;
    case 8: name = "_NET_WM_WINDOW_TYPE_POPUP_MENU"; break;
    case 13: break;
    default:
    {
        char message[128];
        snprintf(message, sizeof(message), kWindowTypeNotImplementedFormat, "GetAtomForXWindowType", type);
        EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
        break;
    }
    }
    Atom typeAtom = XInternAtom(display, name, False);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&typeAtom), 1);
    XFlush(display);
}

void FixWindowSize(Display* display, Window window, int width, int height)
{
    XSizeHints hints;
    memset(&hints, 0, sizeof(hints));
    long supplied = 0;
    XGetWMNormalHints(display, window, &hints, &supplied);
    if (!g_SavedSizeHints.saved)
    {
        g_SavedSizeHints.hints = hints;
        g_SavedSizeHints.saved = true;
    }
    hints.flags |= PMinSize | PMaxSize;
    hints.min_width = hints.max_width = width;
    hints.min_height = hints.max_height = height;
    XSetWMNormalHints(display, window, &hints);
    XFlush(display);
}

void RestoreWindowSizeHints(Display* display, Window window)
{
    if (!g_SavedSizeHints.saved)
        return;
    XSetWMNormalHints(display, window, &g_SavedSizeHints.hints);
    XFlush(display);
}

// --- Queries ---

Window GetRootWindow(Display* display)
{
    return RootWindow(display, DefaultScreen(display));
}

void GetScreenCentreOfSize(int width, int height, int& x, int& y)
{
    x = height > 0 && width / height < 2 ? width / 2 : width / 4;
    y = height / 2;
}

void GetScreenCentre(Display* display, int& x, int& y)
{
    const int screen = DefaultScreen(display);
    GetScreenCentreOfSize(DisplayWidth(display, screen), DisplayHeight(display, screen), x, y);
}

void GetWindowSize(Display* display, Window window, int& width, int& height)
{
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0)
        return;
    width = attributes.width;
    height = attributes.height;
}

bool GetOutputPosition(Display* display, int index, int& x, int& y)
{
    XRRScreenResources* resources = XRRGetScreenResources(display, GetRootWindow(display));
    if (resources == nullptr)
        return false;
    bool found = false;
    if (index >= 0 && index < resources->ncrtc)
    {
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, resources->crtcs[index]);
        if (crtc != nullptr)
        {
            x = crtc->x;
            y = crtc->y;
            found = true;
            XRRFreeCrtcInfo(crtc);
        }
    }
    XRRFreeScreenResources(resources);
    return found;
}

bool HasCompositingManager(Display* display)
{
    Atom atom = FindAtom(display, "_NET_WM_CM_S0");
    return atom != None && XGetSelectionOwner(display, atom) != None;
}

bool GetWindowGeometry(Display* display, Window window, int& x, int& y, int& width, int& height)
{
    Window root = 0;
    int gx = 0, gy = 0;
    unsigned int w = 0, h = 0, border = 0, depth = 0;
    if (XGetGeometry(display, window, &root, &gx, &gy, &w, &h, &border, &depth) == 0)
        return false;
    x = gx;
    y = gy;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

Window GetParentWindow(Display* display, Window window)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0)
        return 0;
    if (children != nullptr)
        XFree(children);
    return parent;
}

bool TranslateToRoot(Display* display, Window window, int x, int y, int& rootX, int& rootY)
{
    Window child = 0;
    return XTranslateCoordinates(display, window, GetRootWindow(display), x, y, &rootX, &rootY, &child) != 0;
}

bool TranslateFromRoot(Display* display, Window window, int rootX, int rootY, int& x, int& y)
{
    Window child = 0;
    return XTranslateCoordinates(display, GetRootWindow(display), window, rootX, rootY, &x, &y, &child) != 0;
}

bool GetPointerPosition(Display* display, Window window, int& x, int& y)
{
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0;
    unsigned int mask = 0;
    return XQueryPointer(display, window, &root, &child, &rootX, &rootY, &x, &y, &mask) != 0;
}

Window GetInputFocusWindow(Display* display)
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus;
}

bool ReadScreenPixels(Display* display, int x, int y, int width, int height, float* rgbaColours)
{
    const size_t count = static_cast<size_t>(width > 0 ? width : 0) * static_cast<size_t>(height > 0 ? height : 0);
    XImage* image = width > 0 && height > 0 ? XGetImage(display, GetRootWindow(display), x, y,
                                                        static_cast<unsigned>(width), static_cast<unsigned>(height),
                                                        AllPlanes, ZPixmap)
                                            : nullptr;
    if (image == nullptr)
    {
        for (size_t i = 0; i < count * 4; ++i)
            rgbaColours[i] = 1.0f;
        return false;
    }
    const Colormap colormap = DefaultColormap(display, DefaultScreen(display));
    XColor* colours = static_cast<XColor*>(ZANTH_MALLOC(kMemDefault, sizeof(XColor) * static_cast<size_t>(width)));
    for (int row = 0; row < height; ++row)
    {
        // Bottom row first, as images are stored.
        float* out = rgbaColours + static_cast<size_t>(height - 1 - row) * width * 4;
        for (int column = 0; column < width; ++column)
        {
            if (colours != nullptr)
                colours[column].pixel = XGetPixel(image, column, row);
        }
        if (colours != nullptr)
            XQueryColors(display, colormap, colours, width);
        for (int column = 0; column < width; ++column)
        {
            out[column * 4 + 0] = colours != nullptr ? colours[column].red / 65535.0f : 1.0f;
            out[column * 4 + 1] = colours != nullptr ? colours[column].green / 65535.0f : 1.0f;
            out[column * 4 + 2] = colours != nullptr ? colours[column].blue / 65535.0f : 1.0f;
            out[column * 4 + 3] = 1.0f;
        }
    }
    ZANTH_FREE(kMemDefault, colours);
    XDestroyImage(image);
    return true;
}

// --- Cursors, pointer, keyboard ---

void ShowDefaultCursor(Display* display, Window window, bool show)
{
    if (show)
    {
        XUndefineCursor(display, window);
    }
    else
    {
        static const char kBlankBits[1] = {0};
        Pixmap blank = XCreateBitmapFromData(display, window, kBlankBits, 1, 1);
        XColor black;
        memset(&black, 0, sizeof(black));
        Cursor cursor = XCreatePixmapCursor(display, blank, blank, &black, &black, 0, 0);
        XDefineCursor(display, window, cursor);
        XFreePixmap(display, blank);
        XFreeCursor(display, cursor);
    }
    XFlush(display);
}

void DefineCursor(Display* display, Window window, Cursor cursor)
{
    XDefineCursor(display, window, cursor);
    XFlush(display);
}

Cursor MakeImageCursor(Display* display, int width, int height, const uint8_t* bgra, unsigned hotspotX, unsigned hotspotY)
{
    if (display == nullptr || width <= 0 || height <= 0 || bgra == nullptr)
        return 0;
    XcursorImage* image = XcursorImageCreate(width, height);
    if (image == nullptr)
        return 0;
    image->xhot = hotspotX;
    image->yhot = hotspotY;
    const size_t count = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t* pixel = bgra + i * 4;
        const uint32_t alpha = pixel[3];
        // c * a / 255 rounded exactly.
        const auto premultiply = [alpha](uint32_t channel) {
            const uint32_t t = channel * alpha + 128;
            return (t + (t >> 8)) >> 8;
        };
        image->pixels[i] = (alpha << 24) | (premultiply(pixel[2]) << 16) | (premultiply(pixel[1]) << 8) | premultiply(pixel[0]);
    }
    const Cursor cursor = XcursorImageLoadCursor(display, image);
    XcursorImageDestroy(image);
    return cursor;
}

void FreeImageCursors(Display* display, const Cursor* cursors, int count)
{
    if (display == nullptr || cursors == nullptr || count <= 0)
        return;
    XcursorCursors* list = XcursorCursorsCreate(display, count);
    if (list == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        list->cursors[i] = cursors[i];
    list->ncursor = count;
    XcursorCursorsDestroy(list);
}

void SetFontCursor(Display* display, Window window, int index)
{
    MakeFontCursors(display);
    if (index >= 0 && index < kFontCursorCount)
        DefineCursor(display, window, g_FontCursors[index]);
}

void SetBusyCursor(Display* display, Window window, bool busy)
{
    SetFontCursor(display, window, busy ? XC_watch : XC_arrow);
}

void WarpPointerToCentre(Display* display, Window window, int width, int height)
{
    WarpPointer(display, window, width >> 1, height >> 1);
}

void WarpPointer(Display* display, Window window, int x, int y)
{
    XWarpPointer(display, None, window, 0, 0, 0, 0, x, y);
    XFlush(display);
}

bool GrabPointerConfined(Display* display, Window window)
{
    return XGrabPointer(display, window, True, 0, GrabModeAsync, GrabModeAsync, window, None, CurrentTime) ==
           GrabSuccess;
}

void UngrabPointer(Display* display)
{
    XUngrabPointer(display, CurrentTime);
}

void SetPointerGrabbed(Display* display, Window window, bool grab)
{
    if (grab)
        XGrabPointer(display, window, True, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    else
        XUngrabPointer(display, CurrentTime);
    XFlush(display);
}

void ResetScreenSaver(Display* display)
{
    XForceScreenSaver(display, ScreenSaverReset);
}

void ActivateScreenSaver(Display* display)
{
    XForceScreenSaver(display, ScreenSaverActive);
}

void SetDetectableAutoRepeat(Display* display, bool off)
{
    XkbSetDetectableAutoRepeat(display, !off, nullptr);
}

void Bell(Display* display, int percent)
{
    XBell(display, percent);
}

// --- Clipboard ---

void SetClipboardText(Display* display, Window window, const char* text, size_t length)
{
    ZANTH_FREE(kMemDefault, g_Clipboard.text);
    g_Clipboard = ClipboardState{nullptr, 0};
    const size_t available = text != nullptr ? strnlen(text, length) : 0;
    g_Clipboard.text = static_cast<char*>(ZANTH_MALLOC(kMemDefault, available + 1));
    if (g_Clipboard.text != nullptr)
    {
        memcpy(g_Clipboard.text, text, available);
        g_Clipboard.text[available] = '\0';
        g_Clipboard.length = available;
    }
    Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    XChangeProperty(display, window, clipboard, XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(g_Clipboard.text != nullptr ? g_Clipboard.text : ""),
                    static_cast<int>(g_Clipboard.length));
    XSetSelectionOwner(display, clipboard, window, CurrentTime);
}

namespace
{
char* CopyClipboardBytes(const void* bytes, size_t length)
{
    char* copy = static_cast<char*>(ZANTH_MALLOC(kMemDefault, length + 1));
    if (copy == nullptr)
        return nullptr;
    memcpy(copy, bytes, length);
    copy[length] = '\0';
    return copy;
}

// Asks the owner to convert the selection into its SECONDARY property and reads it at once.
bool ReadOwnerProperty(Display* display, Window owner, Atom clipboard, Atom type, unsigned char*& data,
                       unsigned long& items)
{
    Atom secondary = XA_SECONDARY;
    XConvertSelection(display, clipboard, type, secondary, owner, CurrentTime);
    XFlush(display);
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long after = 0;
    data = nullptr;
    items = 0;
    if (XGetWindowProperty(display, owner, secondary, 0, kMaxClipboardUnits, False, type, &actualType, &actualFormat,
                           &items, &after, &data) != Success)
        return false;
    if (actualType != type)
    {
        if (data != nullptr)
            XFree(data);
        data = nullptr;
        items = 0;
        return false;
    }
    return true;
}
} // namespace

char* GetClipboardText(Display* display, Window window, size_t& length)
{
    length = 0;
    Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Window owner = XGetSelectionOwner(display, clipboard);
    if (owner == None)
        return nullptr;
    if (owner == window)
    {
        if (g_Clipboard.text == nullptr)
            return nullptr;
        length = g_Clipboard.length;
        return CopyClipboardBytes(g_Clipboard.text, g_Clipboard.length);
    }
    unsigned char* data = nullptr;
    unsigned long items = 0;
    if (!ReadOwnerProperty(display, owner, clipboard, utf8, data, items) &&
        !ReadOwnerProperty(display, owner, clipboard, XA_STRING, data, items))
        return nullptr;
    char* copy = nullptr;
    if (data != nullptr && items > 0)
    {
        copy = CopyClipboardBytes(data, items);
        length = copy != nullptr ? items : 0;
    }
    if (data != nullptr)
        XFree(data);
    return copy;
}

void FreeClipboardText(char* text)
{
    ZANTH_FREE(kMemDefault, text);
}

void AnswerSelectionRequest(const XSelectionRequestEvent& request)
{
    XEvent reply;
    memset(&reply, 0, sizeof(reply));
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = request.display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;

    Display* display = request.display;
    if (request.selection == XInternAtom(display, "CLIPBOARD", False) && g_Clipboard.text != nullptr &&
        request.property != None)
    {
        reply.xselection.property = request.property;
        if (request.target == XInternAtom(display, "TARGETS", False))
        {
            Atom targets[2] = {XA_STRING, XInternAtom(display, "UTF8_STRING", False)};
            XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(targets), 2);
        }
        else
        {
            XChangeProperty(display, request.requestor, request.property, request.target, 8, PropModeReplace,
                            reinterpret_cast<unsigned char*>(g_Clipboard.text), static_cast<int>(g_Clipboard.length));
        }
    }
    XSendEvent(display, request.requestor, False, 0, &reply);
    XFlush(display);
}

// --- Events ---

size_t GetXEventSize()
{
    return sizeof(XEvent);
}

int GetPendingXEventCount(Display* display)
{
    return XPending(display);
}

void NextXEvent(Display* display, XEvent& event)
{
    XNextEvent(display, &event);
}

bool CheckWindowEvent(Display* display, Window window, long mask, XEvent& event)
{
    return XCheckWindowEvent(display, window, mask, &event) != 0;
}

bool CheckTypedWindowEvent(Display* display, Window window, int type, XEvent& event)
{
    return XCheckTypedWindowEvent(display, window, type, &event) != 0;
}

int GetQueuedXEventCount(Display* display, int mode)
{
    return XEventsQueued(display, mode);
}

int XEventGetType(const XEvent& event)
{
    return event.type;
}

unsigned int XEventGetState(const XEvent& event)
{
    return event.xkey.state;
}

void XEventGetPointerPosition(const XEvent& event, float& x, float& y)
{
    x = static_cast<float>(event.xbutton.x);
    y = static_cast<float>(event.xbutton.y);
}

int XEventGetButton(const XEvent& event)
{
    const int button = static_cast<int>(event.xbutton.button);
    if (button == 1)
        return 0;
    if (button == 3)
        return 1;
    return button;
}

bool XEventIsButtonHeld(const XEvent& event, int index)
{
    static const unsigned int kMasks[3] = {Button1Mask, Button2Mask, Button3Mask};
    if (index < 0 || index > 2)
        return false;
    return (event.xbutton.state & kMasks[index]) != 0;
}

void XEventGetConfigureSize(const XEvent& event, int& width, int& height, unsigned long& serial)
{
    width = event.xconfigure.width;
    height = event.xconfigure.height;
    serial = event.xconfigure.serial;
}

Window XEventGetWindow(const XEvent& event)
{
    return event.xany.window;
}

int XEventGetFocusMode(const XEvent& event)
{
    return event.xfocus.mode;
}

Atom XEventGetMessageType(const XEvent& event)
{
    return event.xclient.message_type;
}

long XEventGetFirstDataWord(const XEvent& event)
{
    return event.xclient.data.l[0];
}

bool XEventIsAltHeldOnKeyPress(const XEvent& event)
{
    return event.type == KeyPress && (event.xkey.state & Mod1Mask) != 0;
}

bool XEventIsAltHeldOnKeyRelease(const XEvent& event)
{
    return event.type == KeyRelease && (event.xkey.state & Mod1Mask) != 0;
}

bool IsDeleteWindowMessage(Display* display, const XEvent& event)
{
    if (event.type != ClientMessage || event.xclient.format != 32)
        return false;
    Atom deleteWindow = FindAtom(display, "WM_DELETE_WINDOW");
    return deleteWindow != None && static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow;
}

const char* GetEventTypeName(int type)
{
    static const char* const kNames[37] = {
        "Invalid",       "Invalid",          "KeyPress",         "KeyRelease",       "ButtonPress",
        "ButtonRelease", "MotionNotify",     "EnterNotify",      "LeaveNotify",      "FocusIn",
        "FocusOut",      "KeymapNotify",     "Expose",           "GraphicsExpose",   "NoExpose",
        "VisibilityNotify", "CreateNotify",  "DestroyNotify",    "UnmapNotify",      "MapNotify",
        "MapRequest",    "ReparentNotify",   "ConfigureNotify",  "ConfigureRequest", "GravityNotify",
        "ResizeRequest", "CirculateNotify",  "CirculateRequest", "PropertyNotify",   "SelectionClear",
        "SelectionRequest", "SelectionNotify", "ColormapNotify", "ClientMessage",    "MappingNotify",
        "GenericEvent",  "LASTEvent",
    };
    if (type < 0 || type > 36)
        return "Invalid event type";
    return kNames[type];
}
