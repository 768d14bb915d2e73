// Line positions from C#: SetPositions of 10,000 positions on a line of 10,000 beside an internal
// call of the same shape that only copies the array's 120,000 bytes with memcpy (goal: within 1.5
// times).

// goal BM_Script_LineRendererSetPositions <= 1.5 x BM_Script_MemcpyPositionsInEmptyCall

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Effects/LineRenderer.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Camera/Bindings/Testing/CameraBindingsTestSupport.h"
#include "Runtime/Graphics/Bindings/Testing/TextureBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingBench.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

// What the test support adds for this file's benchmarks: they ask for it here, as the program starts.
const bool g_TestSupportForLineBindingsBenchmarks =
    (ObjectBindingTestSupport::AddCameraBindingsForTests(),
     ObjectBindingTestSupport::AddMeshBindingsForTests(),
     ObjectBindingTestSupport::AddShaderBindingsForTests(),
     ObjectBindingTestSupport::AddTextureBindingsForTests(), true);

namespace LineBench
{
constexpr int kPositions = 10000;

std::vector<Vector3f> g_AnchorTarget(kPositions);

void AnchorTake(ScriptingObject*, ScriptingObject* positions)
{
    const uintptr_t count = GetScriptingArraySize(positions);
    memcpy(g_AnchorTarget.data(), GetScriptingArrayElementPtr(positions, 0, sizeof(Vector3f)), count * sizeof(Vector3f));
}

struct World
{
    bool ready = false;
    MonoClass* bench = nullptr;
    MonoClass* anchor = nullptr;
    LineRenderer* native = nullptr;
    ScriptingObjectPtr line = nullptr;
    ScriptingObjectPtr positions = nullptr;
};

// The program's engine with this library's bindings and the test scripts, one line of 10,000
// positions made directly (no game object: the bindings need none) and the array to write.
World& GetWorld()
{
    static World world = []() {
        World made;
        const ObjectBindingBench::BindingBench bench = ObjectBindingBench::StartBindingBench(
            "LineBench", "LineBenchAnchor", {{"ZanthTests.LineBenchAnchor::Take", reinterpret_cast<const void*>(&AnchorTake)}});
        if (!bench.Ready())
            return made;
        made.bench = bench.calls;
        made.anchor = bench.anchor;
        LineRenderer* line = static_cast<LineRenderer*>(ObjectFactory<LineRenderer>(kMemBaseObject, kCreateAndRegister));
        if (line == nullptr)
            return made;
        Object::AssignInstanceID(line);
        line->SetVertexCount(kPositions);
        made.native = line;
        made.line = ObjectBindingBench::WrapEngineObject("LineRenderer", line);
        if (made.line == nullptr)
            return made;
        ManagedMethodCall make;
        make.Init(ScriptingFindMethod(made.bench, "MakePositions", 1));
        make.arguments.AddInt(kPositions);
        ScriptingObjectPtr exception = nullptr;
        made.positions = make.Invoke(exception);
        if (made.line == nullptr || made.positions == nullptr || exception != nullptr)
            return made;
        ScriptingGCHandleNew(made.line);
        ScriptingGCHandleNew(made.positions);
        made.ready = true;
        return made;
    }();
    return world;
}

// Where the row's copies land: the line's positions, or the anchor's target.
Vector3f LastWritten(const World& world, bool anchor)
{
    return anchor ? g_AnchorTarget.back() : world.native->GetPosition(kPositions - 1);
}

void RunSetPositions(benchmark::State& state, bool anchor)
{
    World& world = GetWorld();
    // The last of the script's positions is (kPositions - 1, 0, 0): a copy that never happened leaves
    // this mark instead.
    const Vector3f mark(-1.0f, 0.0f, 0.0f);
    if (world.ready)
    {
        if (anchor)
            g_AnchorTarget.back() = mark;
        else
            world.native->SetPosition(kPositions - 1, mark);
    }
    if (!ObjectBindingBench::RunScriptLoop(state, world.ready, "the runtime or the line could not be made",
                                           anchor ? world.anchor : world.bench, "SetPositions", 2,
                                           [&](ManagedArgumentList& arguments) {
                                               arguments.AddObject(world.line);
                                               arguments.AddObject(world.positions);
                                           }))
        return;
    state.SetBytesProcessed(state.iterations() * kPositions * static_cast<int64_t>(sizeof(Vector3f)));
    if (LastWritten(world, anchor).x != static_cast<float>(kPositions - 1))
        state.SkipWithError("the positions did not reach their destination");
}

void BM_Script_MemcpyPositionsInEmptyCall(benchmark::State& state)
{
    RunSetPositions(state, true);
}
BENCHMARK(BM_Script_MemcpyPositionsInEmptyCall)->Unit(benchmark::kMicrosecond);

void BM_Script_LineRendererSetPositions(benchmark::State& state)
{
    RunSetPositions(state, false);
}
BENCHMARK(BM_Script_LineRendererSetPositions)->Unit(benchmark::kMicrosecond);
} // namespace LineBench
