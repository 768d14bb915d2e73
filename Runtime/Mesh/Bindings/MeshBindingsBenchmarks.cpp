// Mesh bindings from C#: reads of the 65,536 positions of a mesh through Mesh.vertices (the
// allocating channel read) beside Array.Copy of the same 768 KiB of Vector3 elements into a new
// array (goal: within 2 times).

// goal BM_Script_MeshVerticesOf65536Positions <= 2 x BM_Script_ArrayCopyOf768KiBOfVector3

#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mesh/Bindings/Testing/MeshBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingBench.h"
#include "Runtime/Mono/Wrappers/ScriptingWrappers.h"

#include <benchmark/benchmark.h>

// What the test support adds for this file's benchmarks: they ask for it here, as the program starts.
const bool g_TestSupportForMeshBindingsBenchmarks = (ObjectBindingTestSupport::AddMeshBindingsForTests(), true);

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
        const ObjectBindingBench::BindingBench bench =
            ObjectBindingBench::StartBindingBench("MeshBenchCalls", "MeshBenchAnchor", {});
        if (!bench.Ready())
            return made;
        made.calls = bench.calls;
        made.anchor = bench.anchor;
        // Made directly: the bench engine installs the hooks of the behaviour classes only.
        Mesh* mesh = static_cast<Mesh*>(ObjectFactory<Mesh>(kMemBaseObject, kCreateAndRegister));
        if (mesh == nullptr)
            return made;
        Object::AssignInstanceID(mesh);
        mesh->ResetToDefaults();
        // Past the writers' limit: the stored form and the combine reach this many.
        mesh->ResizeVertices(kPositions, 1u << kVertexChannelVertex);
        if (mesh->GetVertexCount() == kPositions)
            made.mesh = ObjectBindingBench::WrapEngineObject("Mesh", mesh);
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
        made.ready = made.mesh != nullptr && made.source != nullptr;
        return made;
    }();
    return world;
}

template<class AddArguments>
void RunScriptLoop(benchmark::State& state, MonoClass* World::*klass, const char* method, AddArguments add)
{
    World& world = GetWorld();
    auto arguments = [&](ManagedArgumentList& list) {
        add(world, list);
        list.AddInt(kReadsPerRun);
    };
    if (!ObjectBindingBench::RunScriptLoop(state, world.ready, "the runtime or the mesh could not be made", world.*klass,
                                           method, 2, arguments, {.warmUp = true}))
        return;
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
