// One whole frame of the player on the null device: the main loop's X pass on an idle window, then
// PlayerLoop with the engine's real hooks over 1,000 script behaviours whose Update is empty,
// beside the anchor of the same X pass and 1,000 bare runtime invokes of the same method on the same
// instances. The frames follow a clock the benchmark moves by 1/60 s per frame, so the frame pacing
// never waits and the fixed-step block runs as often as at 60 frames per second.

// goal BM_PlayerFrame_RealHooksThousandBehaviours <= 1.5 x BM_XPassAndThousandRuntimeInvokes

#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Input/X11Input.h"
#include "Runtime/Logging/CommandLine.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/Behaviour/Testing/BehaviourBenchEngine.h"
#include "Runtime/Mono/MonoRuntimeLoader.h"
#include "Runtime/Screen/Linux/MainWindowEvents.h"
#include "Runtime/Screen/Linux/ScreenManagerLinux.h"
#include "Runtime/Platform/Linux/X11/Testing/XvfbTestSupport.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/Testing/PlayerBenchEngine.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace PlayerFrameBench
{
constexpr int kBehaviourCount = 1000;

double g_FrameClock = 0.0;

double ReadFrameClock()
{
    return g_FrameClock;
}

// The program's engine, the game window on an Xvfb server, the scripting runtime with the
// behaviours' assembly and 1,000 enabled behaviours on active game objects: once for the program.
struct World
{
    bool ready = false;
    const char* failure = "Xvfb is not installed";
    XvfbServer* server = nullptr;
    Display* display = nullptr;
    Window window = 0;
    std::vector<MonoBehaviour*> behaviours;
    MonoMethod* update = nullptr;
};

// Waits until the new window's start-up events have been taken, so that the timed passes find an
// idle window.
void DrainStartupEvents(Display* display, Window window)
{
    XSync(display, False);
    XEvent event;
    while (ProcessMainWindowEvents(display, window, event, nullptr) != kMainWindowRunFrame)
    {
    }
    PumpXEvents();
}

// The behaviours' assembly over the program's engine and 1,000 behaviours of its EmptyUpdate class.
bool StartScripting(World& world)
{
    const BehaviourBenchEngine::Engine scripting = BehaviourBenchEngine::StartBenchScripting();
    MonoImage* scripts = BehaviourBenchEngine::OpenBenchAssembly(scripting, "Behaviours/Managed/Behaviours.dll");
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    MonoClass* klass = scripts != nullptr ? runtime.mono_class_from_name(scripts, "ZanthTests", "EmptyUpdate") : nullptr;
    if (klass == nullptr)
        return false;
    world.update = runtime.mono_class_get_method_from_name(klass, "Update", 0);
    return BehaviourBenchEngine::MakeActiveBehaviours(klass, kBehaviourCount, world.behaviours) && world.update != nullptr;
}

World& GetWorld()
{
    static World world = []() {
        World made;
        PlayerBenchEngine::StartPlayerBenchEngine();
        // Lives as long as the program: the window and the input layer keep its display.
        made.server = new XvfbServer();
        made.display = made.server->Open();
        if (made.display == nullptr)
            return made;
        ConsolePrintfOverride previous = GetConsolePrintfOverride();
        SetConsolePrintfOverride(&PlayerBenchEngine::QuietBenchConsole);
        ScreenManagerLinux* screen = GetScreenManagerLinux();
        if (screen != nullptr && screen->InitializeOnDisplay(made.display, false, 320, 240, false, -1, -1, false))
        {
            screen->SetResolutionImmediate(320, 240, false, 0);
            made.window = screen->GetXWindow();
            InitXInput();
            DrainStartupEvents(made.display, made.window);
            made.failure = "the scripting runtime or the behaviours could not be made";
            made.ready = StartScripting(made);
        }
        else
            made.failure = "the game window could not be made";
        SetConsolePrintfOverride(previous);
        return made;
    }();
    return world;
}

// The main loop's pass over the window's events and the input pump, with nothing pending.
inline void XPass(const World& world, XEvent& event)
{
    benchmark::DoNotOptimize(ProcessMainWindowEvents(world.display, world.window, event, nullptr));
    PumpXEvents();
}

void BM_PlayerFrame_RealHooksThousandBehaviours(benchmark::State& state)
{
    World& world = GetWorld();
    if (!world.ready)
    {
        state.SkipWithError(world.failure);
        return;
    }
    PlayerBenchEngine::Engine& engine = PlayerBenchEngine::StartPlayerBenchEngine();
    PlayerBenchEngine::RestoreRealHooks(engine);
    // The player's loop sets it before every frame; the pacing benchmarks read it too.
    const bool batchmode = IsBatchmode();
    SetBatchmode(false);
    g_FrameClock = 1000.0;
    engine.time->SetRealClock(&ReadFrameClock);
    engine.time->ResetTime(true);
    // Unlimited once, so that the limiter's last frame is on this clock.
    engine.time->LimitFrameRate(0.0f);
    XEvent event;
    // The first frame moves the new behaviours from their pending list.
    g_FrameClock += 1.0 / 60.0;
    XPass(world, event);
    PlayerLoop();
    for (auto _ : state)
    {
        g_FrameClock += 1.0 / 60.0;
        XPass(world, event);
        PlayerLoop();
    }
    engine.time->SetRealClock(nullptr);
    SetBatchmode(batchmode);
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
}
BENCHMARK(BM_PlayerFrame_RealHooksThousandBehaviours)->Unit(benchmark::kMicrosecond);

void BM_XPassAndThousandRuntimeInvokes(benchmark::State& state)
{
    World& world = GetWorld();
    if (!world.ready)
    {
        state.SkipWithError(world.failure);
        return;
    }
    XEvent event;
    for (auto _ : state)
    {
        XPass(world, event);
        BehaviourBenchEngine::InvokeOnEachBare(world.update, world.behaviours);
    }
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
}
BENCHMARK(BM_XPassAndThousandRuntimeInvokes)->Unit(benchmark::kMicrosecond);
} // namespace PlayerFrameBench
