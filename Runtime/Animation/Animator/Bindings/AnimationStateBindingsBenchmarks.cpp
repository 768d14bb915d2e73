// 10^6 reads of AnimationState.time from C# through the area's generated entry, beside the anchor
// of 10^6 calls of a test internal call that takes the same state and does nothing (goal: within
// 1.5 times).

// goal BM_Script_AnimationStateGetTime <= 1.5 x BM_Script_EmptyInternalCallWithState

#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/Animator/Testing/AnimatorBenchScripting.h"
#include "Runtime/Animation/Animator/ClipBindings/Testing/AnimatorBenchStartup.h"
#include "Runtime/BaseClasses/Testing/BenchObjectModule.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindings.h"

#include <benchmark/benchmark.h>

// What the test support adds for this file's benchmarks: they ask for it here, as the program starts.
const bool g_TestSupportForAnimationStateBindingsBenchmarks =
    (ControllerBenchClasses::AddControllerBenchClasses(), true);

namespace AnimationStateBindingsBench
{
constexpr int kCallsPerRun = 1000000;

float EmptyCall(ScriptingObject* state)
{
    (void)state;
    return 0.0f;
}

struct Scripts
{
    bool ready = false;
    AnimationState* state = nullptr;
    ScriptingObjectPtr wrapper = nullptr;
    ScriptingClassPtr loops = nullptr;
};

// The runtime with the tests' scripts and area 73 (the program's shared start), and one state (no clip) at time 0.5 with its
// tracked wrapper.
Scripts& GetScripts()
{
    static Scripts scripts = []() {
        Scripts made;
        AnimatorBenchStartup::StartObjectModuleOnce();
        // The program's one runtime: a second load in the same process is fatal.
        if (!AnimatorBenchScripting::Start())
            return made;
        RegisterInternalCall("ZanthTests.LegacyAnimationNatives::EmptyCall", reinterpret_cast<const void*>(&EmptyCall));
        ScriptingClassPtr stateClass = ScriptingFindClass("ZanthEngine.dll", "ZanthEngine", "AnimationState");
        made.loops = ScriptingFindClass("AnimatorScripts.dll", "ZanthTests", "LegacyAnimationNatives");
        if (stateClass == nullptr || made.loops == nullptr)
            return made;
        // Kept for the program's life: the wrapper holds the state's address.
        made.state = new AnimationState();
        made.state->SetTime(0.5f);
        made.wrapper = GetOrCreateTrackedManagedWrapper(made.state, stateClass);
        made.ready = made.wrapper != nullptr;
        return made;
    }();
    return scripts;
}

void RunLoop(benchmark::State& state, const char* loop)
{
    Scripts& scripts = GetScripts();
    ScriptingMethod method = scripts.ready ? ScriptingFindMethod(scripts.loops, loop, 2) : ScriptingMethod();
    if (method.IsNull())
    {
        state.SkipWithError("the runtime, the state or the script loop could not be made");
        return;
    }
    auto run = [&]() {
        ManagedMethodCall call;
        call.Init(method);
        call.arguments.AddObject(scripts.wrapper);
        call.arguments.AddInt(kCallsPerRun);
        ScriptingObjectPtr exception = nullptr;
        benchmark::DoNotOptimize(call.Invoke(exception));
    };
    // Compiles the loop and what it calls before the clock starts.
    run();
    for (auto _ : state)
        run();
    state.SetItemsProcessed(state.iterations() * kCallsPerRun);
}

void BM_Script_AnimationStateGetTime(benchmark::State& state) { RunLoop(state, "TimeLoop"); }
BENCHMARK(BM_Script_AnimationStateGetTime)->Unit(benchmark::kMillisecond);

void BM_Script_EmptyInternalCallWithState(benchmark::State& state) { RunLoop(state, "EmptyLoop"); }
BENCHMARK(BM_Script_EmptyInternalCallWithState)->Unit(benchmark::kMillisecond);
} // namespace AnimationStateBindingsBench
