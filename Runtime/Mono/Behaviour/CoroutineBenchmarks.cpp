// 10,000 coroutines that yield null, all resumed by one delayed-call pass of a new frame, beside the
// anchor of three bare runtime invokes of an empty method per coroutine (a step invokes MoveNext
// through the trampoline, reads Current and schedules the next wait). Goal: within 1.3 times the
// anchor.

// goal BM_Coroutine_ResumeFromNull <= 1.3 x BM_MonoRuntimeInvoke_ThreePerCoroutine

#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Mono/Behaviour/Coroutine.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/Behaviour/Testing/BehaviourBenchEngine.h"
#include "Runtime/Mono/MonoRuntimeLoader.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int kCoroutineCount = 10000;

double FrozenClock()
{
    return 0.0;
}

struct CoroutineBenchWorld
{
    bool ready = false;
    MonoImage* scripts = nullptr;
    TimeManager* time = nullptr;
    DelayedCallManager* calls = nullptr;
    MonoBehaviour* owner = nullptr;
};

MonoMethod* FindScriptMethod(MonoImage* image, const char* className, const char* methodName)
{
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    MonoClass* klass = runtime.mono_class_from_name(image, "ZanthTests", className);
    return klass != nullptr ? runtime.mono_class_get_method_from_name(klass, methodName, 0) : nullptr;
}

// The program's engine with the behaviours' assembly, the clocks and one behaviour that owns every
// coroutine.
CoroutineBenchWorld& World()
{
    static CoroutineBenchWorld world = []() {
        CoroutineBenchWorld made;
        const BehaviourBenchEngine::Engine& engine = BehaviourBenchEngine::StartBehaviourBenchEngine();
        made.scripts = BehaviourBenchEngine::OpenBenchAssembly(engine, "Behaviours/Managed/Behaviours.dll");
        if (made.scripts == nullptr)
            return made;
        made.time = static_cast<TimeManager*>(Object::CreateByFactory(&g_TimeManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        made.calls = static_cast<DelayedCallManager*>(
            Object::CreateByFactory(&g_DelayedCallManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        made.owner = static_cast<MonoBehaviour*>(
            Object::CreateByFactory(&g_MonoBehaviourClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        SetGlobalManager(kTimeManagerSlot, made.time);
        SetGlobalManager(kDelayedCallManagerSlot, made.calls);
        made.time->Reset();
        made.time->SetRealClock(&FrozenClock);
        made.time->ResetTime(true);
        made.time->SetCaptureFramerate(60);
        made.ready = made.owner != nullptr;
        return made;
    }();
    return world;
}

// Every coroutine waits for the next frame; each pass of the frame resumes them all once.
void BM_Coroutine_ResumeFromNull(benchmark::State& state)
{
    CoroutineBenchWorld& world = World();
    if (!world.ready)
    {
        state.SkipWithError("the scripting runtime did not start");
        return;
    }
    static bool started = false;
    if (!started)
    {
        MonoMethod* loop = FindScriptMethod(world.scripts, "CoroutineBench", "Loop");
        MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
        for (int i = 0; i < kCoroutineCount; ++i)
        {
            ScriptingObjectPtr exception = nullptr;
            ScriptingObjectPtr enumerator = runtime.mono_runtime_invoke(loop, nullptr, nullptr, &exception);
            world.owner->StartCoroutineFromEnumeratorRecord(enumerator, ScriptingMethod());
        }
        started = true;
    }
    for (auto _ : state)
    {
        world.time->Update();
        world.calls->Update(DelayedCallFramePass);
    }
    state.SetItemsProcessed(state.iterations() * kCoroutineCount);
}
BENCHMARK(BM_Coroutine_ResumeFromNull)->Unit(benchmark::kMillisecond);

void BM_MonoRuntimeInvoke_ThreePerCoroutine(benchmark::State& state)
{
    CoroutineBenchWorld& world = World();
    if (!world.ready)
    {
        state.SkipWithError("the scripting runtime did not start");
        return;
    }
    MonoMethod* empty = FindScriptMethod(world.scripts, "CoroutineBench", "Empty");
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    for (auto _ : state)
    {
        for (int i = 0; i < kCoroutineCount * 3; ++i)
        {
            ScriptingObjectPtr exception = nullptr;
            benchmark::DoNotOptimize(runtime.mono_runtime_invoke(empty, nullptr, nullptr, &exception));
        }
    }
    state.SetItemsProcessed(state.iterations() * kCoroutineCount);
}
BENCHMARK(BM_MonoRuntimeInvoke_ThreePerCoroutine)->Unit(benchmark::kMillisecond);
} // namespace
