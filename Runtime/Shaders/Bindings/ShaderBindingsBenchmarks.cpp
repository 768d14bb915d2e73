// Shader and material bindings from C#: 10^6 Material.SetFloat(int, float) beside 10^6 calls of an
// internal call of the same shape that does nothing (goal: within 1.5 times), and likewise 10^6
// Shader.SetGlobalVector(int, Vector4) beside an empty (int, ref Vector4) internal call.

// goal BM_Script_MaterialSetFloat <= 1.5 x BM_Script_EmptyMaterialSetFloatCall
// goal BM_Script_ShaderSetGlobalVector <= 1.5 x BM_Script_EmptySetGlobalVectorCall

#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Shaders/Bindings/Testing/ShaderBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingBench.h"
#include "Runtime/Mono/Wrappers/ScriptingWrappers.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <benchmark/benchmark.h>

// What the test support adds for this file's benchmarks: they ask for it here, as the program starts.
const bool g_TestSupportForShaderBindingsBenchmarks = (ObjectBindingTestSupport::AddShaderBindingsForTests(), true);

namespace ShaderBench
{
constexpr int kCallsPerRun = 1000000;
// Plain property names (top bits 00), so that both writes go to a property sheet; registered with
// the engine.
int32_t g_FloatName = -1;
int32_t g_VectorName = -1;

void EmptySetFloat(ScriptingObject*, int32_t, float)
{
}

void EmptySetVector(int32_t, const float*)
{
}

struct World
{
    bool ready = false;
    ScriptingObjectPtr material = nullptr;
    MonoClass* calls = nullptr;
    MonoClass* anchor = nullptr;
};

// The program's engine with this library's bindings and the test scripts, the global pass state on
// a null device, and one material with its wrapper.
World& GetWorld()
{
    static World world = []() {
        World made;
        const BehaviourBenchEngine::Engine& engine = BehaviourBenchEngine::StartBehaviourBenchEngine();
        if (!engine.ready)
            return made;
        static NullGfxDevice device;
        SetGfxDevice(&device);
        if (GetDefaultShaderPassContext() == nullptr)
            CreateShaderPassContext(false);
        g_FloatName = PropertyNameToIndex("_BenchFloat");
        g_VectorName = PropertyNameToIndex("_BenchVector");
        const ObjectBindingBench::BindingBench bench = ObjectBindingBench::StartBindingBench(
            "ShaderBenchCalls", "ShaderBenchAnchor",
            {{"ZanthTests.ShaderBenchAnchor::EmptySetFloat", reinterpret_cast<const void*>(&EmptySetFloat)},
             {"ZanthTests.ShaderBenchAnchor::EmptySetVector", reinterpret_cast<const void*>(&EmptySetVector)}});
        if (!bench.Ready())
            return made;
        made.calls = bench.calls;
        made.anchor = bench.anchor;
        // Made directly: the bench engine installs the hooks of the behaviour classes only.
        Material* material = static_cast<Material*>(ObjectFactory<Material>(kMemBaseObject, kCreateAndRegister));
        if (material == nullptr)
            return made;
        Object::AssignInstanceID(material);
        material->ResetToDefaults();
        material->AfterLoad(kAfterLoadCreatedByCode);
        // The float exists before the clock starts, as in a material whose shader declares it.
        material->SetFloat(g_FloatName, 0.0f);
        made.material = ObjectBindingBench::WrapEngineObject("Material", material);
        if (made.material == nullptr)
            return made;
        // Every loop compiled here, in one order, so that each row's code lies where it lies
        // whichever row runs first.
        const auto floats = [&](ManagedArgumentList& arguments) {
            arguments.AddObject(made.material);
            arguments.AddInt(g_FloatName);
            arguments.AddInt(1);
        };
        const auto vectors = [](ManagedArgumentList& arguments) {
            arguments.AddInt(g_VectorName);
            arguments.AddInt(1);
        };
        made.ready = ObjectBindingBench::InvokeOnce(made.anchor, "Floats", 3, floats) &&
                     ObjectBindingBench::InvokeOnce(made.calls, "Floats", 3, floats) &&
                     ObjectBindingBench::InvokeOnce(made.anchor, "GlobalVectors", 2, vectors) &&
                     ObjectBindingBench::InvokeOnce(made.calls, "GlobalVectors", 2, vectors);
        return made;
    }();
    return world;
}

template<class AddArguments>
void RunScriptLoop(benchmark::State& state, MonoClass* World::*klass, const char* method, int parameters, AddArguments add)
{
    World& world = GetWorld();
    if (ObjectBindingBench::RunScriptLoop(state, world.ready, "the runtime or the material could not be made",
                                          world.*klass, method, parameters,
                                          [&](ManagedArgumentList& arguments) { add(world, arguments); },
                                          {.warmUp = true}))
        state.SetItemsProcessed(state.iterations() * kCallsPerRun);
}

void BM_Script_EmptyMaterialSetFloatCall(benchmark::State& state)
{
    RunScriptLoop(state, &World::anchor, "Floats", 3, [](World& world, ManagedArgumentList& arguments) {
        arguments.AddObject(world.material);
        arguments.AddInt(g_FloatName);
        arguments.AddInt(kCallsPerRun);
    });
}
BENCHMARK(BM_Script_EmptyMaterialSetFloatCall)->Unit(benchmark::kMillisecond);

void BM_Script_MaterialSetFloat(benchmark::State& state)
{
    RunScriptLoop(state, &World::calls, "Floats", 3, [](World& world, ManagedArgumentList& arguments) {
        arguments.AddObject(world.material);
        arguments.AddInt(g_FloatName);
        arguments.AddInt(kCallsPerRun);
    });
}
BENCHMARK(BM_Script_MaterialSetFloat)->Unit(benchmark::kMillisecond);

void BM_Script_EmptySetGlobalVectorCall(benchmark::State& state)
{
    RunScriptLoop(state, &World::anchor, "GlobalVectors", 2, [](World&, ManagedArgumentList& arguments) {
        arguments.AddInt(g_VectorName);
        arguments.AddInt(kCallsPerRun);
    });
}
BENCHMARK(BM_Script_EmptySetGlobalVectorCall)->Unit(benchmark::kMillisecond);

void BM_Script_ShaderSetGlobalVector(benchmark::State& state)
{
    RunScriptLoop(state, &World::calls, "GlobalVectors", 2, [](World&, ManagedArgumentList& arguments) {
        arguments.AddInt(g_VectorName);
        arguments.AddInt(kCallsPerRun);
    });
}
BENCHMARK(BM_Script_ShaderSetGlobalVector)->Unit(benchmark::kMillisecond);
} // namespace ShaderBench
