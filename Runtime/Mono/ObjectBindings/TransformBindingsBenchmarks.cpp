// 10^6 reads and writes of a transform's position from C#, beside the anchor of 10^6 calls of an
// internal call of the same shape (a transform and a vector's address) that does nothing. Goal: each
// within 1.5 times the anchor, and no managed allocation (the collector's used bytes after the loop
// minus before are reported as a counter).

// goal BM_Script_TransformGetPosition <= 1.5 x BM_Script_EmptyInternalCall
// goal BM_Script_TransformSetPosition <= 1.5 x BM_Script_EmptyInternalCall
// goal BM_Script_TransformGetAndSetPosition <= 1.5 x BM_Script_EmptyInternalCallPair

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Mono/Behaviour/Testing/BehaviourBenchEngine.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoRuntimeLoader.h"
#include "Runtime/Mono/ObjectBindings/Testing/BindingInstallersForTests.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/Wrappers/ScriptingWrappers.h"
#include "Runtime/Transform/Transform.h"

#include <benchmark/benchmark.h>

namespace TransformBench
{
constexpr int kCallsPerRun = 1000000;

// The anchor's native: the shape of a position getter, no work.
void EmptyPositionCall(ScriptingObject*, void*)
{
}

struct World
{
    bool ready = false;
    ScriptingObjectPtr transform = nullptr;
    MonoClass* calls = nullptr;
    MonoClass* anchor = nullptr;
};

MonoClass* TestClass(MonoImage* image, const char* name)
{
    return image != nullptr ? GetMonoRuntimeFunctions().mono_class_from_name(image, "ZanthTests", name) : nullptr;
}

// The program's engine with this library's bindings and the test scripts; then one root transform
// on an active game object, with its wrapper.
World& GetWorld()
{
    static World world = []() {
        World made;
        const BehaviourBenchEngine::Engine& engine = BehaviourBenchEngine::StartBehaviourBenchEngine();
        if (!engine.ready)
            return made;
        ObjectBindingTestSupport::InstallBindingsForTests();
        RegisterInternalCall("ZanthTests.TransformBenchAnchor::EmptyPosition", reinterpret_cast<const void*>(&EmptyPositionCall));
        MonoImage* image = BehaviourBenchEngine::OpenBenchAssembly(engine, "ObjectBindings/Managed/ObjectBindingTests.dll");
        made.calls = TestClass(image, "TransformCalls");
        made.anchor = TestClass(image, "TransformBenchAnchor");
        MonoClass* transformClass = GetMonoRuntimeFunctions().mono_class_from_name(engine.engineImage, "ZanthEngine", "Transform");
        if (made.calls != nullptr && made.anchor != nullptr && transformClass != nullptr)
        {
            GameObject* gameObject = CreateGameObjectWithComponents("Bench", "Transform", nullptr);
            // A new game object's first component is its Transform.
            Transform* transform = gameObject != nullptr && gameObject->GetComponentCount() > 0
                                       ? static_cast<Transform*>(gameObject->GetComponentAtIndex(0))
                                       : nullptr;
            if (transform != nullptr)
            {
                transform->SetLocalPosition(Vector3f(1, 2, 3));
                made.transform = CreateScriptingWrapperForObject(transformClass, transform);
            }
        }
        made.ready = made.transform != nullptr;
        return made;
    }();
    return world;
}

// Runs the static method (transform, count) once per iteration; the collector's used bytes around
// the runs become the "managed_bytes" counter.
void RunScriptLoop(benchmark::State& state, bool anchor, const char* method)
{
    World& world = GetWorld();
    if (!world.ready)
    {
        state.SkipWithError("the runtime or the transform could not be made");
        return;
    }
    ScriptingMethod found = ScriptingFindMethod(anchor ? world.anchor : world.calls, method, 2);
    if (found.IsNull())
    {
        state.SkipWithError(method);
        return;
    }
    auto run = [&]() {
        ManagedMethodCall call;
        call.Init(found);
        call.arguments.AddObject(world.transform);
        call.arguments.AddInt(kCallsPerRun);
        ScriptingObjectPtr exception = nullptr;
        benchmark::DoNotOptimize(call.Invoke(exception));
    };
    // Compiles the loop and what it calls before the clock starts.
    run();
    const int64_t before = ScriptingGCGetUsedSize();
    for (auto _ : state)
        run();
    const int64_t after = ScriptingGCGetUsedSize();
    state.counters["managed_bytes"] = static_cast<double>(after > before ? after - before : 0);
    state.SetItemsProcessed(state.iterations() * kCallsPerRun);
}

void BM_Script_EmptyInternalCall(benchmark::State& state)
{
    RunScriptLoop(state, true, "EmptyCalls");
}
BENCHMARK(BM_Script_EmptyInternalCall)->Unit(benchmark::kMillisecond);

void BM_Script_TransformGetPosition(benchmark::State& state)
{
    RunScriptLoop(state, false, "GetPositions");
}
BENCHMARK(BM_Script_TransformGetPosition)->Unit(benchmark::kMillisecond);

void BM_Script_TransformSetPosition(benchmark::State& state)
{
    RunScriptLoop(state, false, "SetPositions");
}
BENCHMARK(BM_Script_TransformSetPosition)->Unit(benchmark::kMillisecond);

// A get and a set per step, beside two empty calls per step.
void BM_Script_EmptyInternalCallPair(benchmark::State& state)
{
    RunScriptLoop(state, true, "EmptyCallPairs");
}
BENCHMARK(BM_Script_EmptyInternalCallPair)->Unit(benchmark::kMillisecond);

void BM_Script_TransformGetAndSetPosition(benchmark::State& state)
{
    RunScriptLoop(state, false, "GetAndSetPositions");
}
BENCHMARK(BM_Script_TransformGetAndSetPosition)->Unit(benchmark::kMillisecond);
} // namespace TransformBench
