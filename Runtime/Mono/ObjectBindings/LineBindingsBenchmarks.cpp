// Line positions from C#: SetPositions of 10,000 positions on a line of 10,000 beside an internal
// call of the same shape that only copies the array's 120,000 bytes with memcpy (goal: within 1.5
// times).

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Effects/LineRenderer.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/Behaviour/Testing/BehaviourBenchEngine.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoRuntimeLoader.h"
#include "Runtime/Mono/ObjectBindings/ObjectBindings.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/Wrappers/ScriptingWrappers.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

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
    ScriptingObjectPtr line = nullptr;
    ScriptingObjectPtr positions = nullptr;
};

// The program's engine with this library's bindings and the test scripts, one line of 10,000
// positions made directly (no game object: the bindings need none) and the array to write.
World& GetWorld()
{
    static World world = []() {
        World made;
        const BehaviourBenchEngine::Engine& engine = BehaviourBenchEngine::StartBehaviourBenchEngine();
        if (!engine.ready)
            return made;
        InstallObjectScriptingBindings();
        RegisterInternalCall("ZanthTests.LineBenchAnchor::Take", reinterpret_cast<const void*>(&AnchorTake));
        MonoImage* image = BehaviourBenchEngine::OpenBenchAssembly(engine, "ObjectBindings/Managed/ObjectBindingTests.dll");
        if (image == nullptr)
            return made;
        MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
        made.bench = runtime.mono_class_from_name(image, "ZanthTests", "LineBench");
        made.anchor = runtime.mono_class_from_name(image, "ZanthTests", "LineBenchAnchor");
        if (made.bench == nullptr || made.anchor == nullptr)
            return made;
        LineRenderer* line = static_cast<LineRenderer*>(ObjectFactory<LineRenderer>(kMemBaseObject, kCreateAndRegister));
        if (line == nullptr)
            return made;
        Object::AssignInstanceID(line);
        line->SetVertexCount(kPositions);
        MonoClass* lineClass = runtime.mono_class_from_name(engine.engineImage, "ZanthEngine", "LineRenderer");
        if (lineClass == nullptr)
            return made;
        made.line = CreateScriptingWrapperForObject(lineClass, line);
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

void RunSetPositions(benchmark::State& state, bool anchor)
{
    World& world = GetWorld();
    if (!world.ready)
    {
        state.SkipWithError("the runtime or the line could not be made");
        return;
    }
    ScriptingMethod found = ScriptingFindMethod(anchor ? world.anchor : world.bench, "SetPositions", 2);
    if (found.IsNull())
    {
        state.SkipWithError("SetPositions");
        return;
    }
    for (auto _ : state)
    {
        ManagedMethodCall call;
        call.Init(found);
        call.arguments.AddObject(world.line);
        call.arguments.AddObject(world.positions);
        ScriptingObjectPtr exception = nullptr;
        benchmark::DoNotOptimize(call.Invoke(exception));
    }
    state.SetBytesProcessed(state.iterations() * kPositions * static_cast<int64_t>(sizeof(Vector3f)));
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
