// GL.Vertex3 from C#: 10^5 vertices in one open primitive, beside an internal call of three floats
// that makes the same ImmediateVertex call from C++ (goal: within 1.3 times). The device keeps the
// base immediate mode over its chunked dynamic geometry; its draws go nowhere.
//
// Graphics.DrawMesh from C#: 10^4 queued draws a frame, beside an internal call that queues the same
// one-frame renderer with CreateMeshIntermediateRenderer (goal: within 1.5 times). The queued
// renderers are dropped after each frame.

// goal BM_Script_GraphicsDrawMesh <= 1.5 x BM_Script_QueueMeshRendererFromNativeCall
// goal BM_Script_GLVertex3 <= 1.3 x BM_Script_ImmediateVertexFromNativeCall

#include "Runtime/Camera/RenderQueue/IntermediateRenderer.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Camera/SceneCulling/RendererRegistry.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Camera/Bindings/Testing/CameraBindingsTestSupport.h"
#include "Runtime/Graphics/Bindings/Testing/TextureBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingBench.h"

#include <benchmark/benchmark.h>

// What the test support adds for this file's benchmarks: they ask for it here, as the program starts.
const bool g_TestSupportForGLBindingsBenchmarks =
    (ObjectBindingTestSupport::AddCameraBindingsForTests(),
     ObjectBindingTestSupport::AddMeshBindingsForTests(),
     ObjectBindingTestSupport::AddShaderBindingsForTests(),
     ObjectBindingTestSupport::AddTextureBindingsForTests(), true);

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

constexpr int kDraws = 10000;

void QueueFromNative(const Matrix4x4f* matrix, int32_t layer)
{
    CreateMeshIntermediateRenderer(*matrix, nullptr, 0, layer, 1, true, 0, nullptr);
}

struct World
{
    bool ready = false;
    MonoClass* calls = nullptr;
    MonoClass* anchor = nullptr;
    MonoClass* drawCalls = nullptr;
    MonoClass* drawAnchor = nullptr;
};

World& GetWorld()
{
    static World world = []() {
        World made;
        const ObjectBindingBench::BindingBench bench = ObjectBindingBench::StartBindingBench(
            "GLBenchCalls", "GLBenchAnchor",
            {{"ZanthTests.GLBenchAnchor::ImmediateVertexFromNative", reinterpret_cast<const void*>(&ImmediateVertexFromNative)},
             {"ZanthTests.DrawMeshBenchAnchor::QueueFromNative", reinterpret_cast<const void*>(&QueueFromNative)}});
        if (bench.image == nullptr)
            return made;
        made.calls = bench.calls;
        made.anchor = bench.anchor;
        // The one-frame renderers come from their pools and join the scene's list, as in a player.
        if (!IntermediateRendererPoolsExist())
            CreateIntermediateRendererPools(nullptr);
        if (GetRendererRegistry() == nullptr)
            Renderer::InitializeClass();
        made.drawCalls = ObjectBindingBench::BenchClass(bench, "DrawMeshBenchCalls");
        made.drawAnchor = ObjectBindingBench::BenchClass(bench, "DrawMeshBenchAnchor");
        made.ready = bench.Ready() && made.drawCalls != nullptr && made.drawAnchor != nullptr;
        return made;
    }();
    return world;
}

void RunVertexLoop(benchmark::State& state, bool anchor)
{
    World& world = GetWorld();
    ImmediateBenchDevice device;
    GfxDevice* saved = GetGfxDevice();
    SetGfxDevice(&device);
    const bool ran = ObjectBindingBench::RunScriptLoop(
        state, world.ready, "the runtime or the bench scripts could not be loaded", anchor ? world.anchor : world.calls,
        "Vertices", 1, [](ManagedArgumentList& arguments) { arguments.AddInt(kVertices); }, {.warmUp = true});
    SetGfxDevice(saved);
    if (ran)
        state.SetItemsProcessed(state.iterations() * kVertices);
}

void RunDrawLoop(benchmark::State& state, bool anchor)
{
    World& world = GetWorld();
    if (!world.ready)
    {
        state.SkipWithError("the runtime or the bench scripts could not be loaded");
        return;
    }
    ScriptingMethod found = ScriptingFindMethod(anchor ? world.drawAnchor : world.drawCalls, "Draws", 1);
    if (found.IsNull())
    {
        state.SkipWithError("Draws");
        return;
    }
    RendererRegistry* registry = GetRendererRegistry();
    auto run = [&]() {
        ManagedMethodCall call;
        call.Init(found);
        call.arguments.AddInt(kDraws);
        ScriptingObjectPtr exception = nullptr;
        benchmark::DoNotOptimize(call.Invoke(exception));
        // The frame ends: its one-frame renderers go.
        if (registry != nullptr)
            registry->GetIntermediateRenderers().Clear();
    };
    run();
    for (auto _ : state)
        run();
    state.SetItemsProcessed(state.iterations() * kDraws);
}

void BM_Script_QueueMeshRendererFromNativeCall(benchmark::State& state)
{
    RunDrawLoop(state, true);
}
BENCHMARK(BM_Script_QueueMeshRendererFromNativeCall)->Unit(benchmark::kMillisecond);

void BM_Script_GraphicsDrawMesh(benchmark::State& state)
{
    RunDrawLoop(state, false);
}
BENCHMARK(BM_Script_GraphicsDrawMesh)->Unit(benchmark::kMillisecond);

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
