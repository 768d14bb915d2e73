// GoogleTest comes before Xlib, whose macros (None, Bool) would break its templates.
#include "Runtime/Platform/Linux/X11/Testing/XvfbTestEnvironment.h"

#include "Runtime/Screen/Linux/MainWindowEvents.h"

#include "Runtime/Screen/Linux/GLXContexts.h"
#include "Runtime/Screen/Linux/ScreenManagerLinux.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
std::vector<bool> g_FocusCalls;
void RecordFocus(bool hasFocus)
{
    g_FocusCalls.push_back(hasFocus);
}

void SendClientMessage(Display* from, Window window, Atom message)
{
    XEvent event;
    memset(&event, 0, sizeof(event));
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(from, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(message);
    XSendEvent(from, window, False, NoEventMask, &event);
    XSync(from, False);
}
} // namespace

class MainWindowEventsTest : public XvfbDisplayTest
{
protected:
    void SetUp() override
    {
        XvfbDisplayTest::SetUp();
        if (m_Display == nullptr)
            return;
        ResetGLXState();
        InitScreenManager();
        QuietConsole quiet;
        ASSERT_TRUE(GetScreenManagerLinux()->InitializeOnDisplay(m_Display, false, 400, 300, false, -1, -1, false));
        GetScreenManagerLinux()->SetResolutionImmediate(400, 300, false, 0);
        m_Window = GetScreenManagerLinux()->GetXWindow();
        XSync(m_Display, False);
        // Drop what mapping and resizing queued.
        XEvent event;
        while (XPending(m_Display) > 0)
            XNextEvent(m_Display, &event);
        g_FocusCalls.clear();
    }

    void TearDown() override
    {
        if (m_Display == nullptr)
            return;
        ReleaseScreenManager();
        CloseDisplay();
        ResetGLXState();
    }

    Window m_Window = 0;
};

TEST_F(MainWindowEventsTest, CloseRequestAsksToQuitAndOtherMessagesStartTheNextPass)
{
    Display* helper = SharedXvfbEnvironment::Server().Open();
    ASSERT_NE(nullptr, helper);
    SendClientMessage(helper, m_Window, XInternAtom(helper, "WM_TAKE_FOCUS", False));
    SendClientMessage(helper, m_Window, XInternAtom(helper, "WM_DELETE_WINDOW", False));
    XEvent event;
    XSync(m_Display, False);
    EXPECT_EQ(kMainWindowNextPass, ProcessMainWindowEvents(m_Display, m_Window, event, &RecordFocus));
    EXPECT_EQ(kMainWindowQuit, ProcessMainWindowEvents(m_Display, m_Window, event, &RecordFocus));
    EXPECT_EQ(kMainWindowRunFrame, ProcessMainWindowEvents(m_Display, m_Window, event, &RecordFocus));
    XCloseDisplay(helper);
}

TEST_F(MainWindowEventsTest, ConfigureReachesTheScreenManagerAndStartsTheNextPass)
{
    XResizeWindow(m_Display, m_Window, 500, 350);
    XSync(m_Display, False);
    XEvent event;
    EXPECT_EQ(kMainWindowNextPass, ProcessMainWindowEvents(m_Display, m_Window, event, &RecordFocus));
    EXPECT_EQ(500, GetScreenManagerLinux()->GetWidth());
    EXPECT_EQ(350, GetScreenManagerLinux()->GetHeight());

    // A size the window manager has not decided yet is not handed on.
    XEvent undecided;
    memset(&undecided, 0, sizeof(undecided));
    undecided.type = ConfigureNotify;
    undecided.xconfigure.width = 32767;
    undecided.xconfigure.height = 200;
    undecided.xconfigure.serial = 1u << 30;
    EXPECT_EQ(kMainWindowKeepRunning, HandleMainWindowEvent(m_Display, m_Window, undecided, &RecordFocus));
    EXPECT_EQ(500, GetScreenManagerLinux()->GetWidth());
}

TEST_F(MainWindowEventsTest, FocusOfTheGameWindowReachesThePlayer)
{
    XSetInputFocus(m_Display, m_Window, RevertToParent, CurrentTime);
    XSync(m_Display, False);
    XEvent event;
    EXPECT_EQ(kMainWindowRunFrame, ProcessMainWindowEvents(m_Display, m_Window, event, &RecordFocus));
    ASSERT_EQ(1u, g_FocusCalls.size());
    EXPECT_TRUE(g_FocusCalls[0]);

    // Another window's focus is not the player's.
    XEvent other;
    memset(&other, 0, sizeof(other));
    other.type = FocusOut;
    other.xfocus.window = m_Window + 1;
    HandleMainWindowEvent(m_Display, m_Window, other, &RecordFocus);
    EXPECT_EQ(1u, g_FocusCalls.size());
}

TEST_F(MainWindowEventsTest, CloseHelperRequestEndsTheLoop)
{
    const char* helper = getenv("ZANTH_CLOSE_WINDOW");
    if (helper == nullptr)
        GTEST_SKIP() << "ZANTH_CLOSE_WINDOW names the close helper when CTest runs this program";
    XStoreName(m_Display, m_Window, "Close Helper Target");
    XSync(m_Display, False);
    const std::string display = SharedXvfbEnvironment::Server().Name();
    const std::string program = helper;
    ChildProcessResult result = RunInChildProcess([&display, &program] {
        setenv("DISPLAY", display.c_str(), 1);
        execl(program.c_str(), "close-window", "Close Helper Target", "2", static_cast<char*>(nullptr));
    });
    ASSERT_TRUE(result.exited);
    ASSERT_EQ(0, result.exitStatus) << result.standardError;
    XSync(m_Display, False);
    XEvent event;
    MainWindowPassResult pass = kMainWindowRunFrame;
    // Events queued before the request are taken one per pass first.
    for (int i = 0; i < 8 && pass != kMainWindowQuit; ++i)
        pass = ProcessMainWindowEvents(m_Display, m_Window, event, &RecordFocus);
    EXPECT_EQ(kMainWindowQuit, pass);

    // No such window: status 1.
    result = RunInChildProcess([&display, &program] {
        setenv("DISPLAY", display.c_str(), 1);
        execl(program.c_str(), "close-window", "No Window Has This Title", "0", static_cast<char*>(nullptr));
    });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(1, result.exitStatus);
}
