// One pass of the main loop's X work on an idle window (the window events, the client message and
// the input pump) beside the bare XPending it is built on, and beside the bare Xlib calls that no
// pass can do without: the screen saver's reset, which is a request sent to the server every pass,
// one read of the connection for the window's events and the pump's XPending. The pass never waits
// for a reply from the server. And the pump over 1,000 queued pointer motions beside a bare
// XPending/XNextEvent drain of the same queue: within twice the drain.
// goal BM_MainLoopXPass <= 1.5 x BM_BareXlibMainLoopCalls
// goal BM_PumpXEvents1000 <= 2 x BM_BareXEventDrain1000

#include "Runtime/Input/Events/InputEvent.h"
#include "Runtime/Input/X11Input.h"
#include "Runtime/Screen/Linux/GLXContexts.h"
#include "Runtime/Screen/Linux/MainWindowEvents.h"
#include "Runtime/Screen/Linux/ScreenManagerLinux.h"
#include "Runtime/Platform/Linux/X11/Testing/XvfbTestSupport.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <benchmark/benchmark.h>

namespace
{
// A quiet console keeps the start-up chatter out of the figures.
struct IdleGameWindow
{
    IdleGameWindow() : server()
    {
        if (!server.Available())
            return;
        display = server.Open();
        InitScreenManager();
        QuietConsole quiet;
        GetScreenManagerLinux()->InitializeOnDisplay(display, false, 320, 240, false, -1, -1, false);
        GetScreenManagerLinux()->SetResolutionImmediate(320, 240, false, 0);
        InitLinuxInput();
        InitXInput();
        XSync(display, False);
        XEvent event;
        while (ProcessMainWindowEvents(display, GetScreenManagerLinux()->GetXWindow(), event, nullptr) !=
               kMainWindowRunFrame)
        {
        }
        PumpXEvents();
    }
    ~IdleGameWindow()
    {
        if (display == nullptr)
            return;
        ReleaseScreenManager();
        XCloseDisplay(display);
        ResetGLXState();
    }
    XvfbServer server;
    Display* display = nullptr;
};
} // namespace

static void BM_MainLoopXPass(benchmark::State& state)
{
    IdleGameWindow idle;
    if (idle.display == nullptr)
    {
        state.SkipWithError("Xvfb is not installed");
        return;
    }
    const Window window = GetScreenManagerLinux()->GetXWindow();
    XEvent event;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(ProcessMainWindowEvents(idle.display, window, event, nullptr));
        PumpXEvents();
    }
}
BENCHMARK(BM_MainLoopXPass);

static void BM_XPending(benchmark::State& state)
{
    IdleGameWindow idle;
    if (idle.display == nullptr)
    {
        state.SkipWithError("Xvfb is not installed");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(XPending(idle.display));
}
BENCHMARK(BM_XPending);

// What the pass costs in Xlib alone: the reset request is flushed to the server by the read after it.
static void BM_BareXlibMainLoopCalls(benchmark::State& state)
{
    IdleGameWindow idle;
    if (idle.display == nullptr)
    {
        state.SkipWithError("Xvfb is not installed");
        return;
    }
    for (auto _ : state)
    {
        XForceScreenSaver(idle.display, ScreenSaverReset);
        benchmark::DoNotOptimize(XEventsQueued(idle.display, QueuedAfterFlush));
        benchmark::DoNotOptimize(XPending(idle.display));
    }
}
BENCHMARK(BM_BareXlibMainLoopCalls);

namespace
{
// A 1024 x 768 game without a screen manager: the pump asks this screen instead.
class BenchInputScreen final : public X11InputScreen
{
public:
    Display* GetXDisplay() const override { return display; }
    Window GetXWindow() const override { return window; }
    int GetWidth() const override { return 1024; }
    int GetHeight() const override { return 768; }
    int GetLockCursor() const override { return 0; }
    Vector2f WindowToScreenPoint(Vector2f point) const override { return point; }
    void WarpCursorToCenter() override {}
    void WindowSizeChanged(int, int, unsigned long) override {}
    Display* display = nullptr;
    Window window = 0;
};

const int kQueuedEvents = 1000;

void QueueMotions(Display* display, Window window)
{
    XEvent event = {};
    event.xmotion.type = MotionNotify;
    event.xmotion.display = display;
    event.xmotion.window = window;
    for (int i = 0; i < kQueuedEvents; ++i)
    {
        event.xmotion.x = 100 + (i % 2) * 10;
        event.xmotion.y = 200;
        XPutBackEvent(display, &event);
    }
}
} // namespace

static void BM_PumpXEvents1000(benchmark::State& state)
{
    XvfbServer server;
    Display* display = server.Open();
    if (display == nullptr)
    {
        state.SkipWithError("Xvfb is not installed");
        return;
    }
    BenchInputScreen screen;
    screen.display = display;
    screen.window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1024, 768, 0, 0, 0);
    SetX11InputScreen(&screen);
    InitLinuxInput();
    InitXInput();
    XSync(display, False);
    PumpXEvents();
    for (auto _ : state)
    {
        state.PauseTiming();
        if (InputEventQueue* queue = GetInputEventQueue())
            queue->Clear();
        QueueMotions(display, screen.window);
        state.ResumeTiming();
        PumpXEvents();
    }
    if (InputEventQueue* queue = GetInputEventQueue())
        queue->Clear();
    screen.display = nullptr;
    InitXInput();
    SetX11InputScreen(nullptr);
    SetXInputReinitializer(nullptr);
    XCloseDisplay(display);
    state.SetItemsProcessed(state.iterations() * kQueuedEvents);
}
BENCHMARK(BM_PumpXEvents1000);

static void BM_BareXEventDrain1000(benchmark::State& state)
{
    XvfbServer server;
    Display* display = server.Open();
    if (display == nullptr)
    {
        state.SkipWithError("Xvfb is not installed");
        return;
    }
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1024, 768, 0, 0, 0);
    XSync(display, False);
    XEvent event;
    for (auto _ : state)
    {
        state.PauseTiming();
        QueueMotions(display, window);
        state.ResumeTiming();
        while (XPending(display) > 0)
        {
            XNextEvent(display, &event);
            benchmark::DoNotOptimize(event.xmotion.x);
        }
    }
    XCloseDisplay(display);
    state.SetItemsProcessed(state.iterations() * kQueuedEvents);
}
BENCHMARK(BM_BareXEventDrain1000);
