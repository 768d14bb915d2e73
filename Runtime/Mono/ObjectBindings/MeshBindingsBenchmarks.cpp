// Mesh bindings from C#: reads of the 65,536 positions of a mesh through Mesh.vertices (the
// allocating channel read) beside Array.Copy of the same 768 KiB of Vector3 elements into a new
// array (goal: within 2 times).

#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mono/Behaviour/Testing/BehaviourBenchEngine.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoRuntimeLoader.h"
#include "Runtime/Mono/ObjectBindings/ObjectBindings.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/Wrappers/ScriptingWrappers.h"

#include <benchmark/benchmark.h>

namespace MeshBench
{
constexpr uint32_t kPositions = 65536;
constexpr int kReadsPerRun = 16;

struct World
{
    bool ready = false;
    ScriptingObjectPtr mesh = nullptr;
    ScriptingObjectPtr source = nullptr;
    MonoClass* calls = nullptr;
    MonoClass* anchor = nullptr;
};

// The program's engine with this library's bindings and the test scripts, and one readable mesh
// of positions only with its wrapper.
World& GetWorld()
{
    static World world = []() {
        World made;
        const BehaviourBenchEngine::Engine& engine = BehaviourBenchEngine::StartBehaviourBenchEngine();
        if (!engine.ready)
            return made;
        InstallObjectScriptingBindings();
        MonoImage* image = BehaviourBenchEngine::OpenBenchAssembly(engine, "ObjectBindings/Managed/ObjectBindingTests.dll");
        if (image == nullptr)
            return made;
        made.calls = GetMonoRuntimeFunctions().mono_class_from_name(image, "ZanthTests", "MeshBenchCalls");
        made.anchor = GetMonoRuntimeFunctions().mono_class_from_name(image, "ZanthTests", "MeshBenchAnchor");
        // Made directly: the bench engine installs the hooks of the behaviour classes only.
        Mesh* mesh = static_cast<Mesh*>(ObjectFactory<Mesh>(kMemBaseObject, kCreateAndRegister));
        if (mesh == nullptr || made.anchor == nullptr)
            return made;
        Object::AssignInstanceID(mesh);
        mesh->ResetToDefaults();
        // Past the writers' limit: the stored form and the combine reach this many.
        mesh->ResizeVertices(kPositions, 1u << kVertexChannelVertex);
        MonoClass* meshClass = GetMonoRuntimeFunctions().mono_class_from_name(engine.engineImage, "ZanthEngine", "Mesh");
        if (meshClass != nullptr && mesh->GetVertexCount() == kPositions)
            made.mesh = CreateScriptingWrapperForObject(meshClass, mesh);
        ScriptingMethod makeSource = ScriptingFindMethod(made.anchor, "MakeSource", 1);
        if (!makeSource.IsNull())
        {
            ManagedMethodCall call;
            call.Init(makeSource);
            call.arguments.AddInt(static_cast<int>(kPositions));
            ScriptingObjectPtr exception = nullptr;
            made.source = call.Invoke(exception);
            // Kept for the program's life.
            if (made.source != nullptr)
                ScriptingGCHandleNew(made.source);
        }
        made.ready = made.mesh != nullptr && made.source != nullptr && made.calls != nullptr;
        return made;
    }();
    return world;
}

template<class AddArguments>
void RunScriptLoop(benchmark::State& state, MonoClass* World::*klass, const char* method, AddArguments add)
{
    World& world = GetWorld();
    if (!world.ready)
    {
        state.SkipWithError("the runtime or the mesh could not be made");
        return;
    }
    ScriptingMethod found = ScriptingFindMethod(world.*klass, method, 2);
    if (found.IsNull())
    {
        state.SkipWithError(method);
        return;
    }
    auto run = [&]() {
        ManagedMethodCall call;
        call.Init(found);
        add(world, call.arguments);
        call.arguments.AddInt(kReadsPerRun);
        ScriptingObjectPtr exception = nullptr;
        benchmark::DoNotOptimize(call.Invoke(exception));
    };
    // Compiles the loop and what it calls before the clock starts.
    run();
    for (auto _ : state)
        run();
    state.SetItemsProcessed(state.iterations() * kReadsPerRun);
    state.SetBytesProcessed(state.iterations() * kReadsPerRun * static_cast<int64_t>(kPositions) * 12);
}

void BM_Script_ArrayCopyOf768KiBOfVector3(benchmark::State& state)
{
    RunScriptLoop(state, &World::anchor, "Copies",
                  [](World& world, ManagedArgumentList& arguments) { arguments.AddObject(world.source); });
}
BENCHMARK(BM_Script_ArrayCopyOf768KiBOfVector3)->Unit(benchmark::kMillisecond);

void BM_Script_MeshVerticesOf65536Positions(benchmark::State& state)
{
    RunScriptLoop(state, &World::calls, "Positions",
                  [](World& world, ManagedArgumentList& arguments) { arguments.AddObject(world.mesh); });
}
BENCHMARK(BM_Script_MeshVerticesOf65536Positions)->Unit(benchmark::kMillisecond);
} // namespace MeshBench
