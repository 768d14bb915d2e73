// One pass of the main loop's X work on an idle window (the window events, the client message and
// the input pump) beside the bare XPending it is built on: the pass must stay within a few
// XPending calls and never wait for a reply from the server.
#include "Runtime/Input/X11Input.h"
#include "Runtime/Player/Linux/Screen/GLXContexts.h"
#include "Runtime/Player/Linux/Screen/MainWindowEvents.h"
#include "Runtime/Player/Linux/Screen/ScreenManagerLinux.h"
#include "Runtime/Player/Linux/X11/Testing/XvfbTestSupport.h"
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
