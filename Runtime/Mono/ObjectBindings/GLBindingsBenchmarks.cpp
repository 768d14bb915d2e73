// GL.Vertex3 from C#: 10^5 vertices in one open primitive, beside an internal call of three floats
// that makes the same ImmediateVertex call from C++ (goal: within 1.3 times). The device keeps the
// base immediate mode over its chunked dynamic geometry; its draws go nowhere.

#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Mono/Behaviour/Testing/BehaviourBenchEngine.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoRuntimeLoader.h"
#include "Runtime/Mono/ObjectBindings/ObjectBindings.h"
#include "Runtime/Mono/ScriptingBindings.h"

#include <benchmark/benchmark.h>

namespace GLBench
{
constexpr int kVertices = 100000;

class ImmediateBenchDevice : public NullGfxDevice
{
public:
    void ImmediateVertex(float x, float y, float z) override { GfxDevice::ImmediateVertex(x, y, z); }
    void ImmediateBegin(int type, const void* channels) override { GfxDevice::ImmediateBegin(type, channels); }
    void ImmediateEnd() override { GfxDevice::ImmediateEnd(); }
};

void ImmediateVertexFromNative(float x, float y, float z)
{
    GetGfxDevice()->ImmediateVertex(x, y, z);
}

struct World
{
    bool ready = false;
    MonoClass* calls = nullptr;
    MonoClass* anchor = nullptr;
};

World& GetWorld()
{
    static World world = []() {
        World made;
        const BehaviourBenchEngine::Engine& engine = BehaviourBenchEngine::StartBehaviourBenchEngine();
        if (!engine.ready)
            return made;
        InstallObjectScriptingBindings();
        RegisterInternalCall("ZanthTests.GLBenchAnchor::ImmediateVertexFromNative",
                             reinterpret_cast<const void*>(&ImmediateVertexFromNative));
        MonoImage* image = BehaviourBenchEngine::OpenBenchAssembly(engine, "ObjectBindings/Managed/ObjectBindingTests.dll");
        if (image == nullptr)
            return made;
        made.calls = GetMonoRuntimeFunctions().mono_class_from_name(image, "ZanthTests", "GLBenchCalls");
        made.anchor = GetMonoRuntimeFunctions().mono_class_from_name(image, "ZanthTests", "GLBenchAnchor");
        made.ready = made.calls != nullptr && made.anchor != nullptr;
        return made;
    }();
    return world;
}

void RunVertexLoop(benchmark::State& state, bool anchor)
{
    World& world = GetWorld();
    if (!world.ready)
    {
        state.SkipWithError("the runtime or the bench scripts could not be loaded");
        return;
    }
    ScriptingMethod found = ScriptingFindMethod(anchor ? world.anchor : world.calls, "Vertices", 1);
    if (found.IsNull())
    {
        state.SkipWithError("Vertices");
        return;
    }
    ImmediateBenchDevice device;
    GfxDevice* saved = GetGfxDevice();
    SetGfxDevice(&device);
    auto run = [&]() {
        ManagedMethodCall call;
        call.Init(found);
        call.arguments.AddInt(kVertices);
        ScriptingObjectPtr exception = nullptr;
        benchmark::DoNotOptimize(call.Invoke(exception));
    };
    run();
    for (auto _ : state)
        run();
    SetGfxDevice(saved);
    state.SetItemsProcessed(state.iterations() * kVertices);
}

void BM_Script_ImmediateVertexFromNativeCall(benchmark::State& state)
{
    RunVertexLoop(state, true);
}
BENCHMARK(BM_Script_ImmediateVertexFromNativeCall)->Unit(benchmark::kMillisecond);

void BM_Script_GLVertex3(benchmark::State& state)
{
    RunVertexLoop(state, false);
}
BENCHMARK(BM_Script_GLVertex3)->Unit(benchmark::kMillisecond);
} // namespace GLBench
