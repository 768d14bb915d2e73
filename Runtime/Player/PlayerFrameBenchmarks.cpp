// One whole frame of the player on the null device: the main loop's X pass on an idle window, then
// PlayerLoop with the engine's real hooks over 1,000 script behaviours whose Update is empty,
// beside the anchor of the same X pass and 1,000 bare runtime invokes of the same method on the same
// instances. The frames follow a clock the benchmark moves by 1/60 s per frame, so the frame pacing
// never waits and the fixed-step block runs as often as at 60 frames per second.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Input/X11Input.h"
#include "Runtime/Logging/CommandLine.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/MonoRuntimeLoader.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"
#include "Runtime/Mono/ScriptingEngineAssembly.h"
#include "Runtime/Player/Linux/Screen/MainWindowEvents.h"
#include "Runtime/Player/Linux/Screen/ScreenManagerLinux.h"
#include "Runtime/Player/Linux/X11/Testing/XvfbTestSupport.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/Testing/PlayerBenchEngine.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace PlayerFrameBench
{
constexpr int kBehaviourCount = 1000;

double g_FrameClock = 0.0;

double ReadFrameClock()
{
    return g_FrameClock;
}

class FrameBenchScriptClassRegistry : public ScriptClassRegistry
{
public:
    FrameBenchScriptClassRegistry(MemoryLabel label, ObjectCreationMode mode) : ScriptClassRegistry(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return &g_MonoManagerClassRecord; }
};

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

bool StartScripting(World& world)
{
    const std::string data = ZANTH_MONO_TEST_DATA_FOLDER;
    const char* arguments[] = {"PlayerBenchmarks"};
    if (!LoadMonoRuntimeLibrary({data + "/Managed", data + "/Mono"}, data + "/Mono/etc", data + "/Mono", 1, arguments))
        return false;
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    MonoAssembly* engine = runtime.mono_domain_assembly_open(runtime.mono_domain_get(), (data + "/Managed/ZanthEngine.dll").c_str());
    if (engine == nullptr || !BindScriptingEngineAssembly(runtime.mono_assembly_get_image(engine)))
        return false;
    MonoAssembly* scripts =
        runtime.mono_domain_assembly_open(runtime.mono_domain_get(), (data + "/Behaviours/Managed/Behaviours.dll").c_str());
    MonoClass* klass =
        scripts != nullptr ? runtime.mono_class_from_name(runtime.mono_assembly_get_image(scripts), "ZanthTests", "EmptyUpdate") : nullptr;
    if (klass == nullptr)
        return false;
    Object* registry = ObjectFactory<FrameBenchScriptClassRegistry>(kMemBaseObject, kCreateAndRegister);
    Object::AssignInstanceID(registry);
    SetupCommonScriptingClasses(static_cast<ScriptClassRegistry*>(registry)->m_CommonClasses);
    world.update = runtime.mono_class_get_method_from_name(klass, "Update", 0);
    for (int i = 0; i < kBehaviourCount; ++i)
    {
        GameObject* gameObject =
            static_cast<GameObject*>(Object::CreateByFactory(&g_GameObjectClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        MonoBehaviour* behaviour =
            static_cast<MonoBehaviour*>(Object::CreateByFactory(&g_MonoBehaviourClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        gameObject->ResetToDefaults();
        gameObject->AddComponentInternal(*behaviour);
        behaviour->RebuildInstance(klass, nullptr, nullptr);
        gameObject->Activate();
        if (behaviour->IsAddedToManager() && behaviour->GetInstance() != nullptr)
            world.behaviours.push_back(behaviour);
    }
    return world.update != nullptr && world.behaviours.size() == static_cast<size_t>(kBehaviourCount);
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
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    XEvent event;
    for (auto _ : state)
    {
        XPass(world, event);
        for (MonoBehaviour* behaviour : world.behaviours)
        {
            ScriptingObjectPtr exception = nullptr;
            benchmark::DoNotOptimize(runtime.mono_runtime_invoke(world.update, behaviour->GetInstance(), nullptr, &exception));
        }
    }
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
}
BENCHMARK(BM_XPassAndThousandRuntimeInvokes)->Unit(benchmark::kMicrosecond);
} // namespace PlayerFrameBench
