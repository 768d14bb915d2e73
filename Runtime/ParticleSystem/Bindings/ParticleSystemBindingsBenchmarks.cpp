// The module structs from C#: 10^6 ShapeModule.radius sets through the engine's natives with no job
// in flight, beside an internal call of the same signature that does nothing (goal: within 1.3
// times).

#include "Runtime/BaseClasses/Testing/BenchObjectModule.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/ParticleSystem/Bindings/Testing/ParticleBindingTestSupport.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

#include <benchmark/benchmark.h>

namespace particle_binding_bench
{
constexpr int kRadiusCalls = 1000000;

void EmptySetRadius(ScriptingObject*, float) {}

struct Bench
{
    bool ready = false;
    ScriptingObjectPtr system = nullptr;
    ScriptingClassPtr calls = nullptr;
};

Bench& GetBench()
{
    static Bench bench = [] {
        Bench made;
        // The update benchmarks' file adds the particle classes to the object module.
        BenchObjectModule::StartObjectModuleOnce();
        if (!PrepareParticleBindingScripts())
            return made;
        RegisterInternalCall("ZanthTests.ParticleBenchCalls::EmptySetRadius", reinterpret_cast<const void*>(&EmptySetRadius));
        Object* system = Object::CreateByFactory(&g_ParticleSystemClassRecord, 0, kMemBaseObject, kCreateAndRegister);
        if (system == nullptr)
            return made;
        made.system = GetManagedWrapper(system);
        made.calls = ScriptingFindClass("ParticleScripts.dll", "ZanthTests", "ParticleBenchCalls");
        made.ready = made.system != nullptr && made.calls != nullptr;
        return made;
    }();
    return bench;
}

// Calls the loop once per iteration, after one call that warms the runtime's code up.
void RunLoop(benchmark::State& state, const char* method)
{
    Bench& bench = GetBench();
    if (!bench.ready)
    {
        state.SkipWithError("the runtime or the system could not be made");
        return;
    }
    ManagedMethodCall call;
    call.Init(ScriptingFindMethod(bench.calls, method, 2));
    call.arguments.AddObject(bench.system);
    call.arguments.AddInt(kRadiusCalls);
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr first = call.Check() ? call.Invoke(exception) : nullptr;
    if (exception != nullptr || first == nullptr || *static_cast<uint8_t*>(GetMonoRuntimeFunctions().mono_object_unbox(first)) == 0)
    {
        state.SkipWithError("the first call failed");
        return;
    }
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(call.Invoke(exception));
        if (exception != nullptr)
        {
            state.SkipWithError("the loop raised");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRadiusCalls);
}
} // namespace particle_binding_bench

static void BM_Script_AnchorEmptySetRadius(benchmark::State& state)
{
    particle_binding_bench::RunLoop(state, "EmptyCalls");
}
BENCHMARK(BM_Script_AnchorEmptySetRadius)->Unit(benchmark::kMillisecond);

static void BM_Script_ShapeModuleSetRadius(benchmark::State& state)
{
    particle_binding_bench::RunLoop(state, "Radii");
}
BENCHMARK(BM_Script_ShapeModuleSetRadius)->Unit(benchmark::kMillisecond);
