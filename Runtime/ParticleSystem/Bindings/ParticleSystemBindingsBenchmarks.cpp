// The particle classes from C#: 10^6 ShapeModule.radius sets through the engine's natives with no
// job in flight, beside an internal call of the same signature that does nothing (goal: within 1.3
// times); and GetParticles of 10^4 particles into a script array, beside a native loop that writes
// the same 1.2 MB of 120-byte records straight from the streams (goal: within 1.5 times).

// goal BM_Script_ShapeModuleSetRadius <= 1.3 x BM_Script_AnchorEmptySetRadius
// goal BM_Script_ParticleSystemGetParticles <= 1.5 x BM_Script_AnchorParticleRecordsFromStreams

#include "Runtime/BaseClasses/Testing/BenchObjectModule.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/ParticleSystem/Bindings/Testing/ParticleBindingTestSupport.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/Mono/Wrappers/ScriptingWrappers.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace particle_binding_bench
{
constexpr int kRadiusCalls = 1000000;
constexpr uint32_t kReadParticles = 10000;

const bool g_ParticleBindingBenchClassesRegistered =
    BenchObjectModule::AddBenchClassRegistration(&RegisterParticleSystemClasses);

void EmptySetRadius(ScriptingObject*, float) {}

// The records of every particle from the core streams, fields in record order, optional streams as
// their defaults.
int32_t AnchorReadParticles(ScriptingObject* self, ScriptingObject* particles)
{
    ParticleStreams& s = static_cast<ParticleSystem*>(GetScriptingObjectNativePointer(self))->GetStreams();
    const uint32_t count = std::min<uint32_t>(s.GetParticleCount(), uint32_t(GetScriptingArraySize(particles)));
    ParticleSystemParticle* out = static_cast<ParticleSystemParticle*>(GetScriptingArrayFirstElementPtr(particles));
    for (uint32_t i = 0; i < count; ++i)
    {
        ParticleSystemParticle& p = out[i];
        p.position[0] = s.position.x[i];
        p.position[1] = s.position.y[i];
        p.position[2] = s.position.z[i];
        p.velocity[0] = s.velocity.x[i];
        p.velocity[1] = s.velocity.y[i];
        p.velocity[2] = s.velocity.z[i];
        p.animatedVelocity[0] = s.animatedVelocity.x[i];
        p.animatedVelocity[1] = s.animatedVelocity.y[i];
        p.animatedVelocity[2] = s.animatedVelocity.z[i];
        p.initialVelocity[0] = p.initialVelocity[1] = p.initialVelocity[2] = 0.0f;
        p.axisOfRotation[0] = 0.0f;
        p.axisOfRotation[1] = 1.0f;
        p.axisOfRotation[2] = 0.0f;
        p.rotation[0] = p.rotation[1] = 0.0f;
        p.rotation[2] = s.rotation.z[i];
        p.angularVelocity[0] = p.angularVelocity[1] = 0.0f;
        p.angularVelocity[2] = 0.0f;
        p.size[0] = p.size[1] = p.size[2] = s.size.x[i];
        p.color = s.color[i];
        p.randomSeed = s.randomSeed[i];
        const float inverse = s.invStartLifetime[i];
        p.remainingLifetime = (1.0f - s.agePercent[i] * 0.01f) / inverse;
        p.startLifetime = 1.0f / inverse;
        p.emitAccumulator[0] = p.emitAccumulator[1] = 0.0f;
    }
    return int32_t(count);
}

struct Bench
{
    bool ready = false;
    ScriptingObjectPtr system = nullptr;
    ScriptingClassPtr calls = nullptr;
    ScriptingObjectPtr records = nullptr;
};

Bench& GetBench()
{
    static Bench bench = [] {
        Bench made;
        BenchObjectModule::StartObjectModuleOnce();
        if (!PrepareParticleBindingScripts())
            return made;
        RegisterInternalCall("ZanthTests.ParticleBenchCalls::EmptySetRadius", reinterpret_cast<const void*>(&EmptySetRadius));
        RegisterInternalCall("ZanthTests.ParticleBenchCalls::AnchorReadParticles",
                             reinterpret_cast<const void*>(&AnchorReadParticles));
        Object* system = Object::CreateByFactory(&g_ParticleSystemClassRecord, 0, kMemBaseObject, kCreateAndRegister);
        if (system == nullptr)
            return made;
        made.system = GetManagedWrapper(system);
        // Particles with every core stream set and none of the optional ones.
        ParticleSystem& particles = *static_cast<ParticleSystem*>(system);
        ParticleStreams& s = particles.GetStreams();
        s.Reserve((kReadParticles + 31u) & ~31u);
        s.Resize(kReadParticles);
        for (uint32_t i = 0; i < kReadParticles; ++i)
        {
            s.position.x[i] = float(i);
            s.position.y[i] = s.position.z[i] = 0.5f;
            s.velocity.x[i] = s.velocity.y[i] = s.velocity.z[i] = 1.0f;
            s.animatedVelocity.x[i] = s.animatedVelocity.y[i] = s.animatedVelocity.z[i] = 0.0f;
            s.rotation.z[i] = 0.25f;
            s.size.x[i] = 1.0f;
            s.color[i] = 0xffffffffu;
            s.randomSeed[i] = i;
            s.agePercent[i] = 50.0f;
            s.invStartLifetime[i] = 0.5f;
        }
        ScriptingClassPtr record = ScriptingFindClass("ZanthEngine.dll", "ZanthEngine", "ParticleSystem/Particle");
        made.records = record != nullptr ? CreateScriptingArray(record, sizeof(ParticleSystemParticle), kReadParticles) : nullptr;
        if (made.records != nullptr)
            ScriptingGCHandleNew(made.records);
        made.calls = ScriptingFindClass("ParticleScripts.dll", "ZanthTests", "ParticleBenchCalls");
        made.ready = made.system != nullptr && made.calls != nullptr && made.records != nullptr;
        return made;
    }();
    return bench;
}

// Calls the loop once per iteration, after one call that warms the runtime's code up.
template<class AddArguments>
void RunLoop(benchmark::State& state, const char* method, AddArguments add)
{
    Bench& bench = GetBench();
    if (!bench.ready)
    {
        state.SkipWithError("the runtime or the system could not be made");
        return;
    }
    ManagedMethodCall call;
    call.Init(ScriptingFindMethod(bench.calls, method, 2));
    add(bench, call.arguments);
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
}

void AddRadiusArguments(Bench& bench, ManagedArgumentList& arguments)
{
    arguments.AddObject(bench.system);
    arguments.AddInt(kRadiusCalls);
}

void AddReadArguments(Bench& bench, ManagedArgumentList& arguments)
{
    arguments.AddObject(bench.system);
    arguments.AddObject(bench.records);
}
} // namespace particle_binding_bench

static void BM_Script_AnchorEmptySetRadius(benchmark::State& state)
{
    particle_binding_bench::RunLoop(state, "EmptyCalls", &particle_binding_bench::AddRadiusArguments);
    state.SetItemsProcessed(state.iterations() * particle_binding_bench::kRadiusCalls);
}
BENCHMARK(BM_Script_AnchorEmptySetRadius)->Unit(benchmark::kMillisecond);

static void BM_Script_ShapeModuleSetRadius(benchmark::State& state)
{
    particle_binding_bench::RunLoop(state, "Radii", &particle_binding_bench::AddRadiusArguments);
    state.SetItemsProcessed(state.iterations() * particle_binding_bench::kRadiusCalls);
}
BENCHMARK(BM_Script_ShapeModuleSetRadius)->Unit(benchmark::kMillisecond);

static void BM_Script_AnchorParticleRecordsFromStreams(benchmark::State& state)
{
    particle_binding_bench::RunLoop(state, "AnchorRead", &particle_binding_bench::AddReadArguments);
    state.SetItemsProcessed(state.iterations() * particle_binding_bench::kReadParticles);
}
BENCHMARK(BM_Script_AnchorParticleRecordsFromStreams)->Unit(benchmark::kMicrosecond);

static void BM_Script_ParticleSystemGetParticles(benchmark::State& state)
{
    particle_binding_bench::RunLoop(state, "ReadParticles", &particle_binding_bench::AddReadArguments);
    state.SetItemsProcessed(state.iterations() * particle_binding_bench::kReadParticles);
}
BENCHMARK(BM_Script_ParticleSystemGetParticles)->Unit(benchmark::kMicrosecond);
