// GoogleTest comes before Xlib, whose macros (None, Bool) would break its templates.
#include <gtest/gtest.h>

#include "Runtime/Platform/Linux/X11/X11WindowServices.h"

#include "Runtime/Graphics/Image/ImageEncoder.h"
#include "Runtime/Platform/Linux/X11/Testing/XvfbTestEnvironment.h"
#include "Tools/Testing/AnswerWait.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"

#include <X11/XF86keysym.h>
#include <X11/extensions/Xfixes.h>
#include <X11/Xatom.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// The tests that need a server without window-manager atoms start their own.
class X11WindowServicesTest : public XvfbDisplayTest
{
protected:
    // A plain window of the default visual, as the game window's stand-in.
    Window MakeWindow(Display* display)
    {
        XVisualInfo info;
        EXPECT_TRUE(XMatchVisualInfo(display, DefaultScreen(display), 24, TrueColor, &info));
        return CreateMainWindow(display, &info, "Test", 0, 0, 64, 48, false, true, "", false);
    }
};

namespace
{
std::string TemporaryPath(const char* name)
{
    return std::string("/tmp/zanth-x11-") + std::to_string(getpid()) + "-" + name;
}

void WriteToFile(void* user, const void* data, uint32_t count)
{
    fwrite(data, 1, count, static_cast<FILE*>(user));
}

// Writes RGBA pixels given top row first as a PNG (the encoder writes memory rows bottom first).
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& topRowFirst)
{
    std::vector<uint8_t> memory(topRowFirst.size());
    for (int y = 0; y < height; ++y)
        memcpy(&memory[static_cast<size_t>(height - 1 - y) * width * 4], &topRowFirst[static_cast<size_t>(y) * width * 4],
               static_cast<size_t>(width) * 4);
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = EncodePNG(memory.data(), width, height, width * 4, 4, file, &WriteToFile);
    fclose(file);
    return written;
}

XKeyEvent MakeKeyEvent(Display* display, int type, KeySym keysym, unsigned int state)
{
    XKeyEvent event;
    memset(&event, 0, sizeof(event));
    event.type = type;
    event.display = display;
    event.keycode = XKeysymToKeycode(display, keysym);
    event.state = state;
    return event;
}
} // namespace

TEST(X11Keys, KeysymMapKeepsTheFirstCodeOfEachKeysym)
{
    BuildKeysymMap();
    // 118 insertions; Up is inserted twice.
    EXPECT_EQ(117, GetKeysymMapSize());
    struct Case
    {
        uint32_t keysym;
        int code;
    };
    const Case cases[] = {
        {XK_space, 32}, {XK_Escape, 27}, {XK_F1, 282}, {XK_F15, 296}, {XK_0, 48}, {XK_9, 57},
        {XK_BackSpace, 8}, {XK_Num_Lock, 300}, {XK_Up, 273}, {XK_Down, 274}, {XK_Caps_Lock, 301},
        {XK_Shift_R, 303}, {XK_Super_R, 312}, {XK_KP_0, 256}, {XK_KP_Decimal, 266}, {XK_KP_Begin, 261},
        {XK_KP_Delete, 127}, {XK_KP_Enter, 271}, {XK_KP_Multiply, 268}, {XK_a, 97}, {XK_w, 119},
        {XK_x, 120}, {XK_y, 121}, {XK_z, 122}, {XF86XK_AudioPlay, 0}, {XK_A, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.code, LookupKeysym(c.keysym)) << std::hex << c.keysym;
}

TEST(X11Events, EventTypeNames)
{
    EXPECT_STREQ("Invalid", GetEventTypeName(0));
    EXPECT_STREQ("Invalid", GetEventTypeName(1));
    EXPECT_STREQ("KeyPress", GetEventTypeName(2));
    EXPECT_STREQ("ConfigureNotify", GetEventTypeName(22));
    EXPECT_STREQ("ClientMessage", GetEventTypeName(33));
    EXPECT_STREQ("GenericEvent", GetEventTypeName(35));
    EXPECT_STREQ("LASTEvent", GetEventTypeName(36));
    EXPECT_STREQ("Invalid event type", GetEventTypeName(37));
    EXPECT_STREQ("Invalid event type", GetEventTypeName(-1));
}

TEST(X11Events, ButtonsAndHeldStates)
{
    XEvent event;
    memset(&event, 0, sizeof(event));
    const int expected[] = {0, 0, 2, 1, 4, 5};
    for (int button = 1; button <= 5; ++button)
    {
        event.xbutton.button = static_cast<unsigned>(button);
        EXPECT_EQ(expected[button], XEventGetButton(event)) << button;
    }
    event.xbutton.state = 0x100 | 0x400;
    EXPECT_TRUE(XEventIsButtonHeld(event, 0));
    EXPECT_FALSE(XEventIsButtonHeld(event, 1));
    EXPECT_TRUE(XEventIsButtonHeld(event, 2));
    EXPECT_FALSE(XEventIsButtonHeld(event, 3));
    event.type = KeyRelease;
    event.xkey.state = 0x8;
    EXPECT_TRUE(XEventIsAltHeldOnKeyRelease(event));
    EXPECT_FALSE(XEventIsAltHeldOnKeyPress(event));
}

TEST(X11Events, EachAccessorReadsItsFieldOfTheRecord)
{
    // Xlib pads every event record to 24 longs; callers allocate that much for one.
    EXPECT_EQ(24 * sizeof(long), GetXEventSize());

    XEvent event;
    memset(&event, 0, sizeof(event));
    event.xbutton.type = ButtonPress;
    event.xbutton.window = 0x1234;
    event.xbutton.state = 0x111;
    event.xbutton.x = 12;
    event.xbutton.y = -3;
    float x = 0.0f;
    float y = 0.0f;
    XEventGetPointerPosition(event, x, y);
    EXPECT_EQ(ButtonPress, XEventGetType(event));
    EXPECT_EQ(0x1234u, XEventGetWindow(event));
    EXPECT_EQ(0x111u, XEventGetState(event));
    EXPECT_EQ(12.0f, x);
    EXPECT_EQ(-3.0f, y);

    memset(&event, 0, sizeof(event));
    event.xconfigure.type = ConfigureNotify;
    event.xconfigure.serial = 77;
    event.xconfigure.x = 5;
    event.xconfigure.y = 6;
    event.xconfigure.width = 640;
    event.xconfigure.height = 480;
    int width = 0;
    int height = 0;
    unsigned long serial = 0;
    XEventGetConfigureSize(event, width, height, serial);
    EXPECT_EQ(ConfigureNotify, XEventGetType(event));
    EXPECT_EQ(640, width);
    EXPECT_EQ(480, height);
    EXPECT_EQ(77u, serial);

    memset(&event, 0, sizeof(event));
    event.xclient.type = ClientMessage;
    event.xclient.window = 0x55;
    event.xclient.message_type = 301;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 302;
    event.xclient.data.l[1] = 303;
    EXPECT_EQ(0x55u, XEventGetWindow(event));
    EXPECT_EQ(301u, XEventGetMessageType(event));
    EXPECT_EQ(302, XEventGetFirstDataWord(event));

    memset(&event, 0, sizeof(event));
    event.xfocus.type = FocusOut;
    event.xfocus.window = 0x66;
    event.xfocus.mode = NotifyGrab;
    event.xfocus.detail = NotifyPointer;
    EXPECT_EQ(0x66u, XEventGetWindow(event));
    EXPECT_EQ(NotifyGrab, XEventGetFocusMode(event));
}

TEST(X11Queries, ScreenCentreTakesVeryWideScreensAsSeveralMonitors)
{
    struct Case
    {
        int width, height, x, y;
    };
    const Case cases[] = {{3840, 1080, 960, 540}, {1920, 1080, 960, 540}, {1280, 1024, 640, 512}, {3839, 1920, 1919, 960}};
    for (const Case& c : cases)
    {
        int x = -1, y = -1;
        GetScreenCentreOfSize(c.width, c.height, x, y);
        EXPECT_EQ(c.x, x) << c.width << "x" << c.height;
        EXPECT_EQ(c.y, y);
    }
}

TEST(X11InputMethod, NoDisplayLogsAndGoesOn)
{
    ChildProcessResult result = RunInChildProcess([] {
        unsetenv("DISPLAY");
        InitXInputMethod();
        printf("context %s\n", GetXInputContext() == nullptr ? "none" : "some");
        ShutdownXInputMethod();
    });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(0, result.exitStatus);
    EXPECT_NE(std::string::npos, result.standardOutput.find("XOpenIM failed - UTF input will misbehave!\n"));
    EXPECT_NE(std::string::npos, result.standardOutput.find("context none\n"));
}

TEST_F(X11WindowServicesTest, ShiftedKeyReleaseGivesTheKeyAndTheShiftedKeysym)
{
    BuildKeysymMap();
    char text[8] = {};
    unsigned int state = 0;
    KeySym keysym = 0;
    XKeyEvent event = MakeKeyEvent(m_Display, KeyRelease, XK_1, ShiftMask);
    ASSERT_NE(0, event.keycode);
    EXPECT_EQ(49, TranslateKeyEvent(m_Display, event, text, state, keysym));
    EXPECT_EQ(static_cast<KeySym>(XK_exclam), keysym);
    EXPECT_EQ(static_cast<unsigned>(ShiftMask), state);
    // The event is handed back as it came.
    EXPECT_EQ(KeyRelease, event.type);
    EXPECT_EQ(static_cast<unsigned>(ShiftMask), event.state);
}

TEST_F(X11WindowServicesTest, KeypadKeysReportTheCharacterTheyType)
{
    BuildKeysymMap();
    char text[8] = {};
    unsigned int state = 0;
    KeySym keysym = 0;
    // Without Num Lock (Mod2) the keypad 5 is KP_Begin; with it the keypad 0 and 9 are the first
    // and last of the keys that type a digit, and the decimal key just after them types its own.
    const struct
    {
        KeySym key;
        unsigned int state;
        int code;
        KeySym typed;
    } digits[] = {{XK_KP_5, 0, 261, '5'}, {XK_KP_0, Mod2Mask, 256, '0'}, {XK_KP_9, Mod2Mask, 265, '9'},
                  {XK_KP_Decimal, Mod2Mask, 266, '.'}};
    for (const auto& digit : digits)
    {
        XKeyEvent event = MakeKeyEvent(m_Display, KeyPress, digit.key, digit.state);
        ASSERT_NE(0, event.keycode) << digit.code;
        EXPECT_EQ(digit.code, TranslateKeyEvent(m_Display, event, text, state, keysym));
        EXPECT_EQ(digit.typed, keysym) << digit.code;
    }

    XKeyEvent event = MakeKeyEvent(m_Display, KeyPress, XK_KP_Enter, 0);
    EXPECT_EQ(271, TranslateKeyEvent(m_Display, event, text, state, keysym));
    EXPECT_EQ(static_cast<KeySym>(10), keysym);

    event = MakeKeyEvent(m_Display, KeyPress, XK_a, ShiftMask);
    EXPECT_EQ(97, TranslateKeyEvent(m_Display, event, text, state, keysym));
    EXPECT_EQ(static_cast<KeySym>(XK_A), keysym);
    EXPECT_STREQ("A", text);
}

TEST_F(X11WindowServicesTest, MediaKeyHasNoEngineKey)
{
    BuildKeysymMap();
    XKeyEvent event = MakeKeyEvent(m_Display, KeyPress, XF86XK_AudioPlay, 0);
    if (event.keycode == 0)
        GTEST_SKIP() << "the server's keymap has no media keys";
    char text[8] = {};
    unsigned int state = 0;
    KeySym keysym = 0;
    EXPECT_EQ(0, TranslateKeyEvent(m_Display, event, text, state, keysym));
    EXPECT_EQ(static_cast<KeySym>(XF86XK_AudioPlay), keysym);
}

TEST_F(X11WindowServicesTest, FullscreenRequestReachesTheWindowManager)
{
    // The test acts as the window manager: it holds the root's substructure redirect and interns
    // the state atoms, as a window manager that supports fullscreen does.
    Display* manager = SharedXvfbEnvironment::Server().Open();
    ASSERT_NE(nullptr, manager);
    XSelectInput(manager, DefaultRootWindow(manager), SubstructureRedirectMask);
    const Atom state = XInternAtom(manager, "_NET_WM_STATE", False);
    const Atom fullscreen = XInternAtom(manager, "_NET_WM_STATE_FULLSCREEN", False);
    const Atom horizontal = XInternAtom(manager, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    const Atom vertical = XInternAtom(manager, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    XSync(manager, False);

    const Window window = MakeWindow(m_Display);
    SetWindowFullscreenState(m_Display, window, true);
    SetWindowFullscreenState(m_Display, window, false);
    Unmaximize(m_Display, window);
    XSync(m_Display, False);

    struct Expected
    {
        long action;
        Atom first, second;
    };
    const Expected expected[] = {{1, fullscreen, 0}, {0, fullscreen, 0}, {0, horizontal, vertical}};
    for (const Expected& e : expected)
    {
        XEvent event;
        bool found = false;
        while (!found)
        {
            XNextEvent(manager, &event);
            found = event.type == ClientMessage;
        }
        EXPECT_EQ(window, event.xclient.window);
        EXPECT_EQ(state, event.xclient.message_type);
        EXPECT_EQ(32, event.xclient.format);
        EXPECT_EQ(e.action, event.xclient.data.l[0]);
        EXPECT_EQ(static_cast<long>(e.first), event.xclient.data.l[1]);
        EXPECT_EQ(static_cast<long>(e.second), event.xclient.data.l[2]);
        EXPECT_EQ(1, event.xclient.data.l[3]);
    }
    XDestroyWindow(m_Display, window);
    XCloseDisplay(manager);
}

TEST(X11WindowManager, WithoutWindowManagerFullscreenLogsAndSendsNothing)
{
    XvfbServer server;
    if (!server.Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    Display* display = server.Open();
    ASSERT_NE(nullptr, display);
    XVisualInfo info;
    ASSERT_TRUE(XMatchVisualInfo(display, DefaultScreen(display), 24, TrueColor, &info));
    LogCapture log;
    const Window window = CreateMainWindow(display, &info, "Fullscreen", 0, 0, 64, 48, true, false, "", false);
    EXPECT_NE(0u, window);
    // Asked before and after mapping.
    EXPECT_EQ(2, log.Count("Current window manager doesn't support fullscreen"));
    XCloseDisplay(display);
}

namespace
{
// True once the process is gone or only waits to be reaped.
bool ProcessHasEnded(pid_t pid)
{
    const std::string stat = ReadWholeFileForTest("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return stat.empty() || (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z');
}
}

TEST(XvfbTestServer, EndsWithATestProgramThatDiesWithoutCleaningUp)
{
    // The child stands for a test program that aborts: its server's destructor never runs.
    const ChildProcessResult child = RunInChildProcess([] {
        XvfbServer server;
        printf("%d\n", server.Available() ? static_cast<int>(server.ProcessID()) : -1);
        fflush(stdout);
        _exit(0);
    });
    ASSERT_TRUE(child.exited);
    const int server = atoi(child.standardOutput.c_str());
    if (server == -1)
        GTEST_SKIP() << kXvfbMissingMessage;
    ASSERT_GT(server, 0);
    // The answer time only ends a server that stays.
    const bool ended = testwait::Until([&] { return ProcessHasEnded(server); });
    EXPECT_TRUE(ended);
    if (!ended)
        kill(server, SIGKILL);
}

TEST_F(X11WindowServicesTest, MainWindowCarriesTitleProtocolHintsAndIcon)
{
    const std::string iconPath = TemporaryPath("icon.png");
    // 2 x 2: opaque red, transparent green / half blue, opaque white (top row first).
    const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 128, 255, 255, 255, 255};
    ASSERT_TRUE(WritePng(iconPath, 2, 2, rgba));

    // The protocol is added only where the atom exists, as it does once a window manager runs.
    const Atom deleteWindow = XInternAtom(m_Display, "WM_DELETE_WINDOW", False);
    XVisualInfo info;
    ASSERT_TRUE(XMatchVisualInfo(m_Display, DefaultScreen(m_Display), 24, TrueColor, &info));
    const Window window =
        CreateMainWindow(m_Display, &info, "Product Name", 10, 20, 320, 200, false, false, iconPath.c_str(), false);
    ASSERT_NE(0u, window);
    XSync(m_Display, False);

    char* name = nullptr;
    ASSERT_NE(0, XFetchName(m_Display, window, &name));
    EXPECT_STREQ("Product Name", name);
    XFree(name);

    Atom* protocols = nullptr;
    int protocolCount = 0;
    ASSERT_NE(0, XGetWMProtocols(m_Display, window, &protocols, &protocolCount));
    ASSERT_EQ(1, protocolCount);
    EXPECT_EQ(deleteWindow, protocols[0]);
    XFree(protocols);

    XSizeHints hints;
    long supplied = 0;
    ASSERT_NE(0, XGetWMNormalHints(m_Display, window, &hints, &supplied));
    EXPECT_TRUE(hints.flags & PMinSize);
    EXPECT_EQ(100, hints.min_width);
    EXPECT_EQ(100, hints.min_height);

    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(Success, XGetWindowProperty(m_Display, window, XInternAtom(m_Display, "_NET_WM_ICON", False), 0, 64,
                                          False, XA_CARDINAL, &type, &format, &items, &after, &data));
    ASSERT_EQ(6u, items);
    const long* words = reinterpret_cast<const long*>(data);
    EXPECT_EQ(2, words[0]);
    EXPECT_EQ(2, words[1]);
    // ARGB words, top row first (Xlib hands 32-bit items back as longs, sign-extended).
    EXPECT_EQ(0xFFFF0000u, static_cast<uint32_t>(words[2]));
    EXPECT_EQ(0x0000FF00u, static_cast<uint32_t>(words[3]));
    EXPECT_EQ(0x800000FFu, static_cast<uint32_t>(words[4]));
    EXPECT_EQ(0xFFFFFFFFu, static_cast<uint32_t>(words[5]));
    XFree(data);

    XWMHints* wmHints = XGetWMHints(m_Display, window);
    ASSERT_NE(nullptr, wmHints);
    EXPECT_TRUE(wmHints->flags & IconPixmapHint);
    EXPECT_TRUE(wmHints->flags & IconMaskHint);
    XFree(wmHints);
    XDestroyWindow(m_Display, window);
    unlink(iconPath.c_str());
}

TEST_F(X11WindowServicesTest, UndecodableIconLeavesNoIcon)
{
    const std::string iconPath = TemporaryPath("broken.png");
    FILE* file = fopen(iconPath.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    fputs("\x89PNG not really", file);
    fclose(file);

    LogCapture log;
    XVisualInfo info;
    ASSERT_TRUE(XMatchVisualInfo(m_Display, DefaultScreen(m_Display), 24, TrueColor, &info));
    const Window window = CreateMainWindow(m_Display, &info, "T", 0, 0, 64, 48, false, true, iconPath.c_str(), false);
    ASSERT_NE(0u, window);
    EXPECT_TRUE(log.Contains("Unable to load image " + iconPath));
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(m_Display, window, XInternAtom(m_Display, "_NET_WM_ICON", False), 0, 64, False, XA_CARDINAL,
                       &type, &format, &items, &after, &data);
    EXPECT_EQ(0u, items);
    if (data != nullptr)
        XFree(data);
    XWMHints* wmHints = XGetWMHints(m_Display, window);
    ASSERT_NE(nullptr, wmHints);
    EXPECT_FALSE(wmHints->flags & IconPixmapHint);
    XFree(wmHints);

    // A missing file is no error.
    log.Clear();
    const Window second = CreateMainWindow(m_Display, &info, "T", 0, 0, 64, 48, false, true, "/nonexistent/icon.png",
                                           false);
    EXPECT_NE(0u, second);
    EXPECT_EQ(0u, log.Entries().size());
    unlink(iconPath.c_str());
}

TEST(X11Icons, PngPixelsAndMask)
{
    const std::string path = TemporaryPath("mask.png");
    // 9 x 1: alpha 0 at x = 1 and x = 8, so the second mask byte is empty.
    std::vector<uint8_t> rgba(9 * 4, 0);
    for (int x = 0; x < 9; ++x)
    {
        rgba[x * 4 + 0] = static_cast<uint8_t>(10 + x);
        rgba[x * 4 + 1] = 100;
        rgba[x * 4 + 2] = 200;
        rgba[x * 4 + 3] = (x == 1 || x == 8) ? 0 : 255;
    }
    ASSERT_TRUE(WritePng(path, 9, 1, rgba));
    for (bool bgra : {true, false})
    {
        uint8_t* pixels = nullptr;
        uint8_t* mask = nullptr;
        int width = 0, height = 0, rowBytes = 0;
        ASSERT_TRUE(LoadPngForX(path.c_str(), bgra, pixels, mask, width, height, rowBytes));
        EXPECT_EQ(9, width);
        EXPECT_EQ(1, height);
        EXPECT_EQ(36, rowBytes);
        EXPECT_EQ(bgra ? 200 : 12, pixels[2 * 4 + 0]);
        EXPECT_EQ(100, pixels[2 * 4 + 1]);
        EXPECT_EQ(bgra ? 12 : 200, pixels[2 * 4 + 2]);
        EXPECT_EQ(0xFD, mask[0]);
        EXPECT_EQ(0x00, mask[1]);
        FreeIconPixels(pixels, mask);
    }
    unlink(path.c_str());
}

TEST(X11Icons, OversizedAndMissingFilesAreRefused)
{
    const std::string path = TemporaryPath("wide.png");
    const int width = kMaxIconSide + 1;
    ASSERT_TRUE(WritePng(path, width, 1, std::vector<uint8_t>(static_cast<size_t>(width) * 4, 255)));
    uint8_t* pixels = reinterpret_cast<uint8_t*>(1);
    uint8_t* mask = reinterpret_cast<uint8_t*>(1);
    int w = 0, h = 0, rowBytes = 0;
    EXPECT_FALSE(LoadPngForX(path.c_str(), true, pixels, mask, w, h, rowBytes));
    EXPECT_EQ(nullptr, pixels);
    EXPECT_EQ(nullptr, mask);
    EXPECT_FALSE(LoadPngForX("/nonexistent/icon.png", true, pixels, mask, w, h, rowBytes));
    EXPECT_FALSE(LoadPngForX("", true, pixels, mask, w, h, rowBytes));
    unlink(path.c_str());
}

TEST_F(X11WindowServicesTest, FixedSizeHintsAndTheirRestore)
{
    const Window window = MakeWindow(m_Display);
    FixWindowSize(m_Display, window, 300, 200);
    XSizeHints hints;
    long supplied = 0;
    ASSERT_NE(0, XGetWMNormalHints(m_Display, window, &hints, &supplied));
    EXPECT_TRUE(hints.flags & PMaxSize);
    EXPECT_EQ(300, hints.min_width);
    EXPECT_EQ(300, hints.max_width);
    EXPECT_EQ(200, hints.min_height);
    EXPECT_EQ(200, hints.max_height);

    // A second fix keeps the first saved hints.
    FixWindowSize(m_Display, window, 400, 300);
    RestoreWindowSizeHints(m_Display, window);
    ASSERT_NE(0, XGetWMNormalHints(m_Display, window, &hints, &supplied));
    EXPECT_FALSE(hints.flags & PMaxSize);
    EXPECT_EQ(100, hints.min_width);
    EXPECT_EQ(100, hints.min_height);
    XDestroyWindow(m_Display, window);
    ShutdownXInputMethod();
}

TEST_F(X11WindowServicesTest, DeleteWindowMessageIsRecognised)
{
    XEvent event;
    memset(&event, 0, sizeof(event));
    event.type = ClientMessage;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_Display, "WM_DELETE_WINDOW", False));
    EXPECT_TRUE(IsDeleteWindowMessage(m_Display, event));
    event.xclient.format = 8;
    EXPECT_FALSE(IsDeleteWindowMessage(m_Display, event));
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_Display, "WM_TAKE_FOCUS", False));
    EXPECT_FALSE(IsDeleteWindowMessage(m_Display, event));
    event.type = KeyPress;
    EXPECT_FALSE(IsDeleteWindowMessage(m_Display, event));
}

namespace
{
// Another client asks the player's connection for the clipboard in `target`; the player answers
// its selection request; the answer's property (None or the requested one) comes back.
Atom RequestClipboard(Display* player, Display* requestor, Window requestorWindow, Atom target)
{
    const Atom clipboard = XInternAtom(requestor, "CLIPBOARD", False);
    const Atom property = XInternAtom(requestor, "ZANTH_TEST_SELECTION", False);
    XConvertSelection(requestor, clipboard, target, property, requestorWindow, CurrentTime);
    XFlush(requestor);
    XEvent request;
    do
        XNextEvent(player, &request);
    while (request.type != SelectionRequest);
    AnswerSelectionRequest(request.xselectionrequest);
    XEvent notify;
    do
        XNextEvent(requestor, &notify);
    while (notify.type != SelectionNotify);
    return notify.xselection.property;
}
} // namespace

TEST_F(X11WindowServicesTest, ClipboardAnswersTargetsAndTextAndNoneWithoutText)
{
    Display* other = SharedXvfbEnvironment::Server().Open();
    ASSERT_NE(nullptr, other);
    const Window player = MakeWindow(m_Display);
    const Window requestor = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 8, 8, 0, 0, 0);
    const char text[] = "h\xC3\xA9llo clipboard";
    SetClipboardText(m_Display, player, text, strlen(text));
    XSync(m_Display, False);

    const Atom targets = XInternAtom(other, "TARGETS", False);
    const Atom utf8 = XInternAtom(other, "UTF8_STRING", False);
    Atom property = RequestClipboard(m_Display, other, requestor, targets);
    ASSERT_NE(static_cast<Atom>(None), property);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(Success, XGetWindowProperty(other, requestor, property, 0, 16, True, XA_ATOM, &type, &format, &items,
                                          &after, &data));
    ASSERT_EQ(2u, items);
    EXPECT_EQ(static_cast<Atom>(XA_STRING), reinterpret_cast<Atom*>(data)[0]);
    EXPECT_EQ(utf8, reinterpret_cast<Atom*>(data)[1]);
    XFree(data);

    property = RequestClipboard(m_Display, other, requestor, utf8);
    ASSERT_NE(static_cast<Atom>(None), property);
    ASSERT_EQ(Success, XGetWindowProperty(other, requestor, property, 0, 64, True, utf8, &type, &format, &items,
                                          &after, &data));
    EXPECT_EQ(std::string(text), std::string(reinterpret_cast<char*>(data), items));
    XFree(data);

    // The player's own window answers from the held copy.
    size_t length = 0;
    char* copy = GetClipboardText(m_Display, player, length);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(strlen(text), length);
    EXPECT_STREQ(text, copy);
    FreeClipboardText(copy);

    // Without held text every request answers None.
    ShutdownXInputMethod();
    EXPECT_EQ(static_cast<Atom>(None), RequestClipboard(m_Display, other, requestor, targets));
    XDestroyWindow(m_Display, player);
    XCloseDisplay(other);
}

TEST_F(X11WindowServicesTest, ClipboardOfAnotherClientIsRead)
{
    Display* other = SharedXvfbEnvironment::Server().Open();
    ASSERT_NE(nullptr, other);
    const Window owner = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 8, 8, 0, 0, 0);
    const Atom clipboard = XInternAtom(other, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(other, "UTF8_STRING", False);
    // The other client has its text in the property the reader looks at.
    const char text[] = "other text";
    XChangeProperty(other, owner, XA_SECONDARY, utf8, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(text),
                    static_cast<int>(strlen(text)));
    XSetSelectionOwner(other, clipboard, owner, CurrentTime);
    XSync(other, False);

    const Window player = MakeWindow(m_Display);
    size_t length = 0;
    char* read = GetClipboardText(m_Display, player, length);
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(strlen(text), length);
    EXPECT_STREQ(text, read);
    FreeClipboardText(read);
    XDestroyWindow(m_Display, player);
    XCloseDisplay(other);
}

TEST_F(X11WindowServicesTest, ErrorHandlerLogsAndXlibGoesOn)
{
    InstallXErrorHandler();
    ConsoleCapture console;
    XDestroyWindow(m_Display, 0x7654321);
    XSync(m_Display, False);
    const std::string output = console.Output();
    EXPECT_NE(std::string::npos, output.find("XError: BadWindow")) << output;
    EXPECT_NE(std::string::npos, output.find("XID 07654321")) << output;
    XSetErrorHandler(nullptr);
}

TEST_F(X11WindowServicesTest, OutputPositionOutOfRangeIsFalse)
{
    int x = 7, y = 9;
    EXPECT_FALSE(GetOutputPosition(m_Display, 1000, x, y));
    EXPECT_FALSE(GetOutputPosition(m_Display, -1, x, y));
    EXPECT_EQ(7, x);
    EXPECT_EQ(9, y);
}

TEST_F(X11WindowServicesTest, ScreenPixelsAreReadBottomRowFirst)
{
    // Two stacked windows of known colours at the root's top-left corner.
    const Window top = XCreateSimpleWindow(m_Display, DefaultRootWindow(m_Display), 0, 0, 4, 1, 0, 0, 0x336699);
    const Window bottom = XCreateSimpleWindow(m_Display, DefaultRootWindow(m_Display), 0, 1, 4, 1, 0, 0, 0xFF0000);
    XMapWindow(m_Display, top);
    XMapWindow(m_Display, bottom);
    XSync(m_Display, False);
    float colours[2 * 2 * 4] = {};
    ASSERT_TRUE(ReadScreenPixels(m_Display, 0, 0, 2, 2, colours));
    // Row 0 of the result is the screen's lower row (red).
    EXPECT_FLOAT_EQ(1.0f, colours[0]);
    EXPECT_FLOAT_EQ(0.0f, colours[1]);
    EXPECT_FLOAT_EQ(0.0f, colours[2]);
    EXPECT_FLOAT_EQ(1.0f, colours[3]);
    EXPECT_FLOAT_EQ(0x33 / 255.0f, colours[8]);
    EXPECT_FLOAT_EQ(0x66 / 255.0f, colours[9]);
    EXPECT_FLOAT_EQ(0x99 / 255.0f, colours[10]);
    EXPECT_FLOAT_EQ(1.0f, colours[11]);

    // Outside the screen nothing can be read: every colour becomes white.
    InstallXErrorHandler();
    QuietConsole quiet;
    float outside[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    EXPECT_FALSE(ReadScreenPixels(m_Display, 5000, 5000, 1, 1, outside));
    XSetErrorHandler(nullptr);
    for (float value : outside)
        EXPECT_EQ(1.0f, value);
    XDestroyWindow(m_Display, top);
    XDestroyWindow(m_Display, bottom);
}

TEST_F(X11WindowServicesTest, TransientWindowsAndWindowQueries)
{
    XVisualInfo info;
    ASSERT_TRUE(XMatchVisualInfo(m_Display, DefaultScreen(m_Display), 24, TrueColor, &info));
    const Window plain = CreateTransientWindow(m_Display, &info, "Splash", 200, 100, "", false);
    const Window decorated = CreateTransientWindow(m_Display, &info, "Dialog", 300, 150, "", true);
    ASSERT_NE(0u, plain);
    ASSERT_NE(0u, decorated);
    XWindowAttributes attributes;
    ASSERT_NE(0, XGetWindowAttributes(m_Display, plain, &attributes));
    EXPECT_TRUE(attributes.override_redirect);
    EXPECT_EQ(0x23807FL, attributes.your_event_mask);
    ASSERT_NE(0, XGetWindowAttributes(m_Display, decorated, &attributes));
    EXPECT_FALSE(attributes.override_redirect);
    Window transientFor = 0;
    ASSERT_NE(0, XGetTransientForHint(m_Display, plain, &transientFor));
    EXPECT_EQ(DefaultRootWindow(m_Display), transientFor);
    XClassHint hint;
    ASSERT_NE(0, XGetClassHint(m_Display, plain, &hint));
    EXPECT_STREQ("Splash", hint.res_name);
    EXPECT_STREQ("Splash", hint.res_class);
    XFree(hint.res_name);
    XFree(hint.res_class);

    int x = -1, y = -1, width = 0, height = 0;
    ASSERT_TRUE(GetWindowGeometry(m_Display, decorated, x, y, width, height));
    EXPECT_EQ(300, width);
    EXPECT_EQ(150, height);
    EXPECT_EQ(DefaultRootWindow(m_Display), GetParentWindow(m_Display, decorated));
    MoveXWindow(m_Display, decorated, 40, 30);
    int rootX = 0, rootY = 0;
    ASSERT_TRUE(TranslateToRoot(m_Display, decorated, 5, 6, rootX, rootY));
    EXPECT_EQ(45, rootX);
    EXPECT_EQ(36, rootY);
    ASSERT_TRUE(TranslateFromRoot(m_Display, decorated, 45, 36, x, y));
    EXPECT_EQ(5, x);
    EXPECT_EQ(6, y);

    // The pointer warped into the window is found there.
    MapXWindow(m_Display, decorated);
    XSync(m_Display, False);
    WarpPointerToCentre(m_Display, decorated, 300, 150);
    ASSERT_TRUE(GetPointerPosition(m_Display, decorated, x, y));
    EXPECT_EQ(150, x);
    EXPECT_EQ(75, y);
    SetXInputFocus(m_Display, decorated);
    XSync(m_Display, False);
    EXPECT_EQ(decorated, GetInputFocusWindow(m_Display));
    XDestroyWindow(m_Display, plain);
    XDestroyWindow(m_Display, decorated);
}

namespace
{
std::vector<long> ReadLongProperty(Display* display, Window window, const char* name, Atom type)
{
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 64, False, type, &actualType, &format,
                           &items, &after, &data) == Success &&
        data != nullptr)
    {
        const long* words = reinterpret_cast<const long*>(data);
        values.assign(words, words + items);
    }
    if (data != nullptr)
        XFree(data);
    return values;
}
} // namespace

TEST_F(X11WindowServicesTest, DisplayWindowNeedsBothADisplayAndAVisual)
{
    XVisualInfo info;
    ASSERT_TRUE(XMatchVisualInfo(m_Display, DefaultScreen(m_Display), 24, TrueColor, &info));
    EXPECT_EQ(0u, CreateDisplayWindow(m_Display, nullptr, DefaultScreen(m_Display), 0, 0, 64, 64));
    EXPECT_EQ(0u, CreateDisplayWindow(nullptr, &info, 0, 0, 0, 64, 64));
    const Window window = CreateDisplayWindow(m_Display, &info, DefaultScreen(m_Display), 0, 0, 64, 64);
    EXPECT_NE(0u, window);
    if (window != 0)
        XDestroyWindow(m_Display, window);
}

TEST_F(X11WindowServicesTest, WindowTypesAndUndecoratedPopups)
{
    const Window window = MakeWindow(m_Display);
    struct Case
    {
        int type;
        const char* atom;
    };
    const Case cases[] = {{4, "_NET_WM_WINDOW_TYPE_UTILITY"},
                          {5, "_NET_WM_WINDOW_TYPE_SPLASH"},
                          {8, "_NET_WM_WINDOW_TYPE_POPUP_MENU"},
                          {13, "_NET_WM_WINDOW_TYPE_NORMAL"}};
    for (const Case& c : cases)
    {
        SetWindowType(m_Display, window, c.type);
        const std::vector<long> type = ReadLongProperty(m_Display, window, "_NET_WM_WINDOW_TYPE", XA_ATOM);
        ASSERT_EQ(1u, type.size()) << c.type;
        EXPECT_EQ(static_cast<long>(XInternAtom(m_Display, c.atom, False)), type[0]) << c.type;
    }
    LogCapture log;
    SetWindowType(m_Display, window, 7);
    EXPECT_TRUE(log.Contains("GetAtomForXWindowType: Window type 7 not implemented"));
    EXPECT_EQ((std::vector<long>{static_cast<long>(XInternAtom(m_Display, "_NET_WM_WINDOW_TYPE_NORMAL", False))}),
              ReadLongProperty(m_Display, window, "_NET_WM_WINDOW_TYPE", XA_ATOM));

    // A popup loses its decorations through the Motif hints where the atom exists.
    const Atom motif = XInternAtom(m_Display, "_MOTIF_WM_HINTS", False);
    XVisualInfo info;
    ASSERT_TRUE(XMatchVisualInfo(m_Display, DefaultScreen(m_Display), 24, TrueColor, &info));
    const Window popup = CreateMainWindow(m_Display, &info, "Popup", 0, 0, 64, 48, false, false, "", true);
    ASSERT_NE(0u, popup);
    EXPECT_EQ((std::vector<long>{2, 0, 0, 0, 0}), ReadLongProperty(m_Display, popup, "_MOTIF_WM_HINTS", motif));
    XDestroyWindow(m_Display, popup);
    XDestroyWindow(m_Display, window);
}

TEST_F(X11WindowServicesTest, CompositingManagerIsTheOwnerOfItsSelection)
{
    EXPECT_FALSE(HasCompositingManager(m_Display));
    Display* compositor = SharedXvfbEnvironment::Server().Open();
    ASSERT_NE(nullptr, compositor);
    const Window owner = XCreateSimpleWindow(compositor, DefaultRootWindow(compositor), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(compositor, XInternAtom(compositor, "_NET_WM_CM_S0", False), owner, CurrentTime);
    XSync(compositor, False);
    EXPECT_TRUE(HasCompositingManager(m_Display));
    XCloseDisplay(compositor);
    XSync(m_Display, False);
    EXPECT_FALSE(HasCompositingManager(m_Display));
}

// A 32 x 32 cursor of (255, 0, 0, 128) with hotspot (4, 6), defined on a window the pointer stands
// in: the server shows it premultiplied (red 128, alpha 128), with its hotspot. Freed through the
// list, the window falls back to the system cursor.
TEST_F(X11WindowServicesTest, AnImageCursorIsShownPremultipliedWithItsHotspot)
{
    int eventBase = 0;
    int errorBase = 0;
    ASSERT_TRUE(XFixesQueryExtension(m_Display, &eventBase, &errorBase));
    const Window window = MakeWindow(m_Display);
    ASSERT_NE(0u, window);
    XMapWindow(m_Display, window);
    XSync(m_Display, False);
    XWarpPointer(m_Display, 0, window, 0, 0, 0, 0, 10, 10);

    std::vector<uint8_t> bgra(32 * 32 * 4);
    for (size_t i = 0; i < bgra.size(); i += 4)
    {
        bgra[i + 0] = 0;
        bgra[i + 1] = 0;
        bgra[i + 2] = 255;
        bgra[i + 3] = 128;
    }
    // The top-left pixel fully transparent: every channel premultiplies to 0.
    bgra[2] = 255;
    bgra[3] = 0;
    const Cursor cursor = MakeImageCursor(m_Display, 32, 32, bgra.data(), 4, 6);
    ASSERT_NE(0u, cursor);
    DefineCursor(m_Display, window, cursor);
    XSync(m_Display, False);

    XFixesCursorImage* shown = XFixesGetCursorImage(m_Display);
    ASSERT_NE(nullptr, shown);
    EXPECT_EQ(32, shown->width);
    EXPECT_EQ(32, shown->height);
    EXPECT_EQ(4, shown->xhot);
    EXPECT_EQ(6, shown->yhot);
    // XFixes hands the ARGB words out as longs.
    EXPECT_EQ(0x80800000ul, static_cast<unsigned long>(shown->pixels[40]) & 0xFFFFFFFFul);
    EXPECT_EQ(0ul, static_cast<unsigned long>(shown->pixels[0]) & 0xFFFFFFFFul);
    XFree(shown);

    FreeImageCursors(m_Display, &cursor, 1);
    DefineCursor(m_Display, window, 0);
    XSync(m_Display, False);
    shown = XFixesGetCursorImage(m_Display);
    ASSERT_NE(nullptr, shown);
    EXPECT_FALSE(shown->width == 32 && shown->xhot == 4 && shown->yhot == 6) << "the image cursor is gone";
    XFree(shown);
    XDestroyWindow(m_Display, window);

    // A single pixel is the smallest image a cursor may have, in either direction.
    const struct
    {
        int width;
        int height;
        bool made;
    } sizes[] = {{0, 32, false}, {32, 0, false}, {1, 32, true}, {32, 1, true}, {1, 1, true}};
    for (const auto& size : sizes)
    {
        const Cursor sized = MakeImageCursor(m_Display, size.width, size.height, bgra.data(), 0, 0);
        EXPECT_EQ(size.made, sized != 0) << size.width << "x" << size.height;
        if (sized != 0)
            FreeImageCursors(m_Display, &sized, 1);
    }
}

namespace
{
// The windows directly under a parent, bottom of the stack first, and the parent itself.
std::vector<Window> ChildrenOf(Display* display, Window window, Window* parent = nullptr)
{
    Window root = 0;
    Window up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> list;
    if (XQueryTree(display, window, &root, &up, &children, &count) == 0)
        return list;
    list.assign(children, children + count);
    if (children != nullptr)
        XFree(children);
    if (parent != nullptr)
        *parent = up;
    return list;
}

Window ParentOf(Display* display, Window window)
{
    Window parent = 0;
    ChildrenOf(display, window, &parent);
    return parent;
}

// Where a window stands in its parent's stack: a higher place is nearer the top.
ptrdiff_t StackPlace(Display* display, Window window)
{
    const std::vector<Window> siblings = ChildrenOf(display, ParentOf(display, window));
    return std::find(siblings.begin(), siblings.end(), window) - siblings.begin();
}

// The picture the server shows for the pointer now.
struct ShownCursor
{
    int width = 0;
    int height = 0;
    int xhot = 0;
    int yhot = 0;
    std::vector<unsigned long> pixels;
    bool operator==(const ShownCursor& other) const = default;
};

ShownCursor ReadShownCursor(Display* display)
{
    ShownCursor shown;
    if (XFixesCursorImage* image = XFixesGetCursorImage(display))
    {
        shown.width = image->width;
        shown.height = image->height;
        shown.xhot = image->xhot;
        shown.yhot = image->yhot;
        shown.pixels.assign(image->pixels, image->pixels + static_cast<size_t>(image->width) * image->height);
        XFree(image);
    }
    return shown;
}
} // namespace

TEST_F(X11WindowServicesTest, RaiseAndLowerMoveAWindowToEitherEndOfItsStack)
{
    const Window below = MakeWindow(m_Display);
    const Window middle = MakeWindow(m_Display);
    const Window above = MakeWindow(m_Display);
    XSync(m_Display, False);
    ASSERT_LT(StackPlace(m_Display, below), StackPlace(m_Display, middle));
    ASSERT_LT(StackPlace(m_Display, middle), StackPlace(m_Display, above));

    RaiseXWindow(m_Display, below);
    XSync(m_Display, False);
    EXPECT_GT(StackPlace(m_Display, below), StackPlace(m_Display, above));
    LowerXWindow(m_Display, above);
    XSync(m_Display, False);
    EXPECT_LT(StackPlace(m_Display, above), StackPlace(m_Display, middle));
    EXPECT_LT(StackPlace(m_Display, middle), StackPlace(m_Display, below));
    for (Window window : {below, middle, above})
        XDestroyWindow(m_Display, window);
}

TEST_F(X11WindowServicesTest, MoveResizeSetsTheGeometryTheSizeQueryAnswers)
{
    const Window window = MakeWindow(m_Display);
    MoveResizeXWindow(m_Display, window, 30, 40, 200, 150);
    XSync(m_Display, False);
    Window root = 0;
    int x = 0;
    int y = 0;
    unsigned int width = 0;
    unsigned int height = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    ASSERT_NE(0, XGetGeometry(m_Display, window, &root, &x, &y, &width, &height, &border, &depth));
    EXPECT_EQ(30, x);
    EXPECT_EQ(40, y);
    int queriedWidth = 0;
    int queriedHeight = 0;
    GetWindowSize(m_Display, window, queriedWidth, queriedHeight);
    EXPECT_EQ(200, queriedWidth);
    EXPECT_EQ(150, queriedHeight);
    EXPECT_EQ(200u, width);
    EXPECT_EQ(150u, height);
    XDestroyWindow(m_Display, window);
}

TEST_F(X11WindowServicesTest, ReparentingToNoParentPutsTheWindowAtTheRootsCorner)
{
    const Window parent = MakeWindow(m_Display);
    const Window window = CreateSimpleWindow(m_Display, 7, 8, 20, 10);
    ASSERT_NE(0u, window);
    XSync(m_Display, False);
    EXPECT_EQ(GetRootWindow(m_Display), ParentOf(m_Display, window));

    ReparentXWindow(m_Display, window, parent, 5, 6);
    XSync(m_Display, False);
    EXPECT_EQ(parent, ParentOf(m_Display, window));
    XWindowAttributes attributes;
    ASSERT_NE(0, XGetWindowAttributes(m_Display, window, &attributes));
    EXPECT_EQ(5, attributes.x);
    EXPECT_EQ(6, attributes.y);
    EXPECT_EQ(20, attributes.width);
    EXPECT_EQ(10, attributes.height);
    EXPECT_EQ(0, attributes.border_width);

    // The position given beside no parent is not used.
    ReparentXWindow(m_Display, window, 0, 9, 9);
    XSync(m_Display, False);
    EXPECT_EQ(GetRootWindow(m_Display), ParentOf(m_Display, window));
    ASSERT_NE(0, XGetWindowAttributes(m_Display, window, &attributes));
    EXPECT_EQ(0, attributes.x);
    EXPECT_EQ(0, attributes.y);
    XDestroyWindow(m_Display, window);
    XDestroyWindow(m_Display, parent);
}

TEST_F(X11WindowServicesTest, AGrabbedPointerRefusesAnotherClientsGrabUntilItIsLetGo)
{
    const Window window = MakeWindow(m_Display);
    XMapWindow(m_Display, window);
    XSync(m_Display, False);
    Display* other = SharedXvfbEnvironment::Server().Open();
    ASSERT_NE(nullptr, other);
    const Window otherWindow = MakeWindow(other);
    XMapWindow(other, otherWindow);
    XSync(other, False);
    auto otherGrab = [&]() {
        const int answer =
            XGrabPointer(other, otherWindow, False, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
        if (answer == GrabSuccess)
            XUngrabPointer(other, CurrentTime);
        XSync(other, False);
        return answer;
    };

    SetPointerGrabbed(m_Display, window, true);
    XSync(m_Display, False);
    EXPECT_EQ(AlreadyGrabbed, otherGrab());
    SetPointerGrabbed(m_Display, window, false);
    XSync(m_Display, False);
    EXPECT_EQ(GrabSuccess, otherGrab());
    XDestroyWindow(other, otherWindow);
    XCloseDisplay(other);
    XDestroyWindow(m_Display, window);
}

// The font cursors are the server's own pictures of the glyphs: the test makes each glyph's cursor
// itself to read the picture it must see.
TEST_F(X11WindowServicesTest, FontCursorsShowTheGlyphAskedForAndTheBusyOneIsTheWatch)
{
    int eventBase = 0;
    int errorBase = 0;
    ASSERT_TRUE(XFixesQueryExtension(m_Display, &eventBase, &errorBase));
    const Window window = MakeWindow(m_Display);
    XMapWindow(m_Display, window);
    XSync(m_Display, False);
    XWarpPointer(m_Display, 0, window, 0, 0, 0, 0, 10, 10);
    auto pictureOf = [&](unsigned int glyph) {
        const Cursor cursor = XCreateFontCursor(m_Display, glyph);
        XDefineCursor(m_Display, window, cursor);
        XSync(m_Display, False);
        ShownCursor shown = ReadShownCursor(m_Display);
        XUndefineCursor(m_Display, window);
        XFreeCursor(m_Display, cursor);
        return shown;
    };
    const ShownCursor watch = pictureOf(XC_watch);
    const ShownCursor arrow = pictureOf(XC_arrow);
    const ShownCursor hand = pictureOf(XC_hand2);
    ASSERT_FALSE(watch == arrow);
    ASSERT_FALSE(hand == arrow);

    SetBusyCursor(m_Display, window, true);
    XSync(m_Display, False);
    EXPECT_TRUE(ReadShownCursor(m_Display) == watch);
    SetBusyCursor(m_Display, window, false);
    XSync(m_Display, False);
    EXPECT_TRUE(ReadShownCursor(m_Display) == arrow);
    SetFontCursor(m_Display, window, XC_hand2);
    XSync(m_Display, False);
    EXPECT_TRUE(ReadShownCursor(m_Display) == hand);
    // No glyph: the cursor stays.
    for (int index : {-1, 154})
    {
        SetFontCursor(m_Display, window, index);
        XSync(m_Display, False);
        EXPECT_TRUE(ReadShownCursor(m_Display) == hand) << index;
    }
    XDestroyWindow(m_Display, window);
    // The font cursors belong to this connection: the next test's are made on its own.
    ShutdownXInputMethod();
}
