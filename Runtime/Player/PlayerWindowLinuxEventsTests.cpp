// What reaches the player's window from the X server and the window manager: the close request and
// the drain that takes it, the manager's close, the script's cursors over the window, and a click
// on a GUI button.

#include "Runtime/Player/Testing/PlayerWindowTestSupport.h"

#include <gtest/gtest.h>

using namespace PlayerWindowTesting;

namespace
{
// Stored preferences with a side the window cannot take: the start falls back to 1024 x 768
// windowed, without an X error, and the game plays until its script quits.
// The Linux window services the player installs, and the passes the loop made through them.
const PlayerWindowFunctions* g_LinuxWindow = nullptr;

Display* g_CloseSender = nullptr;

int g_WindowPasses = 0;

int g_Drains = 0;

std::string g_WindowAnswers;

int CountWindowPass()
{
    const int answer = g_LinuxWindow->processWindowEvents();
    g_WindowAnswers += std::to_string(answer);
    // A loop that never hears of the request would run for good.
    if (++g_WindowPasses > 20)
    {
        printf("passes %s: no quit\n", g_WindowAnswers.c_str());
        fflush(stdout);
        _exit(3);
    }
    return answer;
}

// The first drain finds the close request that came after the pass's own check.
void SendCloseThenDrain()
{
    if (g_Drains++ == 0)
    {
        XEvent event;
        memset(&event, 0, sizeof(event));
        event.xclient.type = ClientMessage;
        event.xclient.window = GetScreenManagerLinux()->GetXWindow();
        event.xclient.message_type = XInternAtom(g_CloseSender, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(g_CloseSender, "WM_DELETE_WINDOW", False));
        XSendEvent(g_CloseSender, event.xclient.window, False, NoEventMask, &event);
        XSync(g_CloseSender, False);
        XSync(GetScreenManagerLinux()->GetXDisplay(), False);
    }
    g_LinuxWindow->pumpInput();
}

// The handshake's callbacks run once the loop took the quit; the engine clean-up after them needs
// an engine this process never started, so the report ends the process here.
void ReportQuitHandshake()
{
    printf("quit handshake after passes %s, drains %d\n", g_WindowAnswers.c_str(), g_Drains);
    fflush(stdout);
    _exit(0);
}

// The window pass takes one close request before the input drain runs; the window manager's close
// that arrives between the two is taken by the drain, which hands it on: the next pass answers quit,
// the quit handshake runs and the loop ends, as for a close the pass saw itself.
TEST(PlayerWindowRoad, ACloseRequestTheDrainTakesEndsTheLoopAtTheNextPass)
{
    XvfbServer& server = SharedXvfbEnvironment::Server();
    if (!server.Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    const std::string display = server.Name();
    const std::string config = MakeTemporaryFolderForTest();
    const ChildProcessResult result = RunInChildProcess([&] {
        alarm(kPlayerAlarmSeconds);
        setenv("DISPLAY", display.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        g_CloseSender = XOpenDisplay(display.c_str());
        Display* connection = XOpenDisplay(display.c_str());
        if (g_CloseSender == nullptr || connection == nullptr)
            _exit(4);
        {
            QuietConsole quiet;
            InitScreenManager();
            ScreenManagerLinux* screen = GetScreenManagerLinux();
            if (!screen->InitializeOnDisplay(connection, false, 400, 300, false, -1, -1, false) ||
                !screen->SetResolutionImmediate(400, 300, false, 0))
                _exit(5);
            InitLinuxInput();
            InitXInput();
        }
        InstallLinuxPlayerWindow();
        g_LinuxWindow = GetPlayerWindowFunctions();
        PlayerWindowFunctions counted = *g_LinuxWindow;
        counted.processWindowEvents = &CountWindowPass;
        counted.pumpInput = &SendCloseThenDrain;
        SetPlayerWindowFunctions(&counted);
        GetEngineCallbackLists().applicationQuit.Register(&ReportQuitHandshake);
        RunPlayerMainLoop(false);
        printf("the loop ended without the handshake\n");
    });
    ASSERT_TRUE(result.exited) << result.standardOutput << result.standardError;
    EXPECT_EQ(0, result.exitStatus) << result.standardOutput << result.standardError;
    // Pass 1 runs the frame whose drain takes the request; pass 2 answers quit.
    EXPECT_EQ("quit handshake after passes 02, drains 1\n", result.standardOutput) << result.standardError;
}

// The sample script's red texture cursor, (255, 0, 0, 128) with hotspot (4, 6), under the pointer
// moved into the game window: in mode 0 it is the window's X cursor, premultiplied as XFixes reads
// it (red 128, alpha 128) with its hotspot; in mode 1 the window's cursor is a blank one and the
// frame draws the texture hanging from the hotspot: 10 pixels right of and below the pointer the
// background shows through the half-transparent red, (154, 51, 76) within 3, while 10 pixels left
// of and above it the background is untouched.
TEST_F(PlayerUnderAWindowManager, TheScriptsTextureCursorIsTheWindowsXCursorOrIsDrawnAtThePointer)
{
    // The pointer moves over the game and the screen is read while it plays: it keeps its three
    // seconds, since a quit after its first frames could come before the reading.
    m_SampleFrames = 0;
    for (int mode : {0, 1})
    {
        SCOPED_TRACE(mode);
        const Playing playing = StartSample({"-force-gfx-direct", "-sampleCursor", std::to_string(mode)});
        WaitForFrames(playing);
        Display* display = XOpenDisplay(Server().Name().c_str());
        ASSERT_NE(nullptr, display);
        // Right of the cube, where the window shows the background.
        const int pointerX = 850;
        const int pointerY = 300;
        EXPECT_TRUE(MovePointerForFrames(display, playing, pointerX, pointerY));
        XFixesCursorImage* shown = XFixesGetCursorImage(display);
        ASSERT_NE(nullptr, shown);
        const unsigned width = shown->width;
        const unsigned xhot = shown->xhot;
        const unsigned yhot = shown->yhot;
        const unsigned long middle = width == 32 && shown->height == 32 ? shown->pixels[16 * 32 + 16] & 0xFFFFFFFFul : 0;
        XFree(shown);
        float below[4] = {};
        float above[4] = {};
        const bool readBelow = ReadScreenPixels(display, pointerX + 10, pointerY + 10, 1, 1, below);
        const bool readAbove = ReadScreenPixels(display, pointerX - 10, pointerY - 10, 1, 1, above);
        XCloseDisplay(display);
        const Run run = Finish(playing);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_NE(std::string::npos, run.output.find("Sample game: the cursor is red, in mode " + std::to_string(mode)))
            << run.output;
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
        const auto near = [](const float* rgba, int red, int green, int blue) {
            const auto channel = [](float value) { return static_cast<int>(std::lround(value * 255.0f)); };
            return std::abs(channel(rgba[0]) - red) <= 3 && std::abs(channel(rgba[1]) - green) <= 3 &&
                   std::abs(channel(rgba[2]) - blue) <= 3;
        };
        if (mode == 0)
        {
            EXPECT_EQ(32u, width);
            EXPECT_EQ(4u, xhot);
            EXPECT_EQ(6u, yhot);
            EXPECT_EQ(0x80800000ul, middle);
        }
        else
        {
            EXPECT_NE(32u, width) << "the window hides its X cursor";
            ASSERT_TRUE(readBelow && readAbove);
            EXPECT_TRUE(near(below, 154, 51, 76)) << below[0] * 255 << "," << below[1] * 255 << "," << below[2] * 255;
            EXPECT_TRUE(near(above, 51, 102, 153)) << above[0] * 255 << "," << above[1] * 255 << "," << above[2] * 255;
        }
    }
}

// A game that hides the cursor, in a window: once the pointer is over the window the X cursor there is
// the blank one, 1 x 1 and fully transparent, as XFixes reads it. The same game that leaves the
// cursor alone shows a cursor with visible pixels there.
TEST_F(PlayerUnderAWindowManager, AHiddenCursorIsTheBlankXCursorOverTheWindow)
{
    // The pointer moves over the game while it plays: it keeps its three seconds, one game after
    // the other, since a quit after its first frames could come before the reading.
    m_SampleFrames = 0;
    for (const bool hides : {true, false})
    {
        SCOPED_TRACE(hides ? "hidden" : "shown");
        std::vector<std::string> switches = {"-force-gfx-direct"};
        if (hides)
            switches.push_back("-sampleHideCursor");
        const Playing playing = StartSample(switches);
        WaitForFrames(playing);
        Display* display = XOpenDisplay(Server().Name().c_str());
        ASSERT_NE(nullptr, display);
        // Right of the cube, inside the window.
        EXPECT_TRUE(MovePointerForFrames(display, playing, 850, 300));
        XFixesCursorImage* shown = XFixesGetCursorImage(display);
        ASSERT_NE(nullptr, shown);
        const unsigned width = shown->width;
        const unsigned height = shown->height;
        bool anyVisiblePixel = false;
        for (unsigned p = 0; p < width * height; ++p)
            anyVisiblePixel = anyVisiblePixel || (shown->pixels[p] & 0xFF000000ul) != 0;
        XFree(shown);
        XCloseDisplay(display);
        const Run run = Finish(playing);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
        EXPECT_EQ(hides, run.output.find("Sample game: the cursor is hidden True") != std::string::npos) << run.output;
        if (hides)
        {
            EXPECT_EQ(1u, width);
            EXPECT_EQ(1u, height);
            EXPECT_FALSE(anyVisiblePixel);
        }
        else
        {
            EXPECT_TRUE(anyVisiblePixel) << width << " x " << height;
        }
    }
}

// With -sampleGUIButton the game stays open under its "Quit" button at (804, 80, 160, 40) from the
// top left: a click beside it, at (300, 100), changes nothing; a click on it, at (884, 100), says
// "Sample game: button clicked" and the player ends.
TEST_F(PlayerUnderAWindowManager, TheSampleGamesGUIButtonQuitsOnAClickOnItAndOnlyThere)
{
    const Playing playing = StartSample({"-force-gfx-direct", "-sampleGUIButton"});
    WaitForFrames(playing);
    Display* display = XOpenDisplay(Server().Name().c_str());
    ASSERT_NE(nullptr, display);
    // Each event waits for two more frames: the second of them began after the event was queued
    // for the player, so a frame has seen it.
    const auto click = [display, &playing](int x, int y) {
        XTestFakeMotionEvent(display, -1, x, y, 0);
        XSync(display, False);
        // A frame sees the pointer over the spot before it presses.
        EXPECT_TRUE(WaitForMoreFrames(playing, 2));
        XTestFakeButtonEvent(display, 1, True, 0);
        XSync(display, False);
        EXPECT_TRUE(WaitForMoreFrames(playing, 2));
        XTestFakeButtonEvent(display, 1, False, 0);
        XSync(display, False);
    };
    click(300, 100);
    // Many frames see both events.
    EXPECT_TRUE(WaitForMoreFrames(playing, 10));
    int status = 0;
    EXPECT_EQ(0, waitpid(playing.pid, &status, WNOHANG)) << "a click beside the button ended the game";
    EXPECT_EQ(std::string::npos, ReadWholeFileForTest(playing.output).find("button clicked"));
    click(884, 100);
    XCloseDisplay(display);
    const Run run = Finish(playing);
    ASSERT_TRUE(run.exited) << run.output << run.errors;
    EXPECT_EQ(0, run.status) << run.output << run.errors;
    EXPECT_NE(std::string::npos, run.output.find("Sample game: button clicked")) << run.output;
}

// The manager's close (as a task bar asks it) reaches the window as its close request: the player
// ends with 0 through the script's OnApplicationQuit, the script never having asked to quit.
TEST_F(PlayerUnderAWindowManager, TheWindowManagersCloseEndsThePlayerThroughOnApplicationQuit)
{
    const Playing playing = StartSample({"-sampleStayOpen"});
    WaitForFrames(playing);
    const ChildProcessResult closer = RunInChildProcess([&] {
        setenv("DISPLAY", Server().Name().c_str(), 1);
        execl(ZANTH_CLOSE_WINDOW_PROGRAM_PATH, "close-window", "--through-window-manager", "Sample", "100",
              static_cast<char*>(nullptr));
        _exit(91);
    });
    const Run run = Finish(playing);
    EXPECT_TRUE(closer.exited);
    EXPECT_EQ(0, closer.exitStatus) << closer.standardError;
    ASSERT_TRUE(run.exited) << run.output << run.errors;
    EXPECT_EQ(0, run.status) << run.output << run.errors;
    EXPECT_TRUE(HasLinesInOrder(run.output, {"Sample game: started; staying open", "Sample game: OnApplicationQuit"}))
        << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("Sample game: quitting")) << run.output;
    EXPECT_GE(run.swaps, 3) << run.output;
    EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
}
} // namespace
