// GL.Vertex3 from C#: 10^5 vertices in one open primitive, beside an internal call of three floats
// that makes the same ImmediateVertex call from C++ (goal: within 1.3 times). The device keeps the
// base immediate mode over its chunked dynamic geometry, in buffers of memory, so that each vertex
// is written; its draws go nowhere but are counted, and a row whose calls drew other than the
// vertices they gave fails: vertices the immediate mode dropped cost nothing.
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
#include "Runtime/GfxDevice/Testing/WritableBuffersDevice.h"
#include "Runtime/Mesh/DrawBuffersRange.h"
#include "Runtime/Mesh/DynamicGeometry.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Camera/Bindings/Testing/CameraBindingsTestSupport.h"
#include "Runtime/Graphics/Bindings/Testing/TextureBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingBench.h"

#include <benchmark/benchmark.h>

#include <string>

// What the test support adds for this file's benchmarks: they ask for it here, as the program starts.
const bool g_TestSupportForGLBindingsBenchmarks =
    (ObjectBindingTestSupport::AddCameraBindingsForTests(),
     ObjectBindingTestSupport::AddMeshBindingsForTests(),
     ObjectBindingTestSupport::AddShaderBindingsForTests(),
     ObjectBindingTestSupport::AddTextureBindingsForTests(), true);

namespace GLBench
{
constexpr int kVertices = 100000;

// The null device's buffers take no writes, and the immediate mode drops every vertex of a chunk it
// could not open: these buffers are memory.
class ImmediateBenchDevice : public WritableBuffersDeviceOf<NullGfxDevice>
{
public:
    void ImmediateVertex(float x, float y, float z) override { GfxDevice::ImmediateVertex(x, y, z); }
    void ImmediateBegin(int type, const void* channels) override { GfxDevice::ImmediateBegin(type, channels); }
    // Each call draws one frame's primitive, and the frame ends as the player loop ends it: without
    // the end, every chunk of every call would be a new buffer.
    void ImmediateEnd() override
    {
        GfxDevice::ImmediateEnd();
        EndDynamicGeometryFrame(static_cast<int>(AdvanceMainThreadGeometryFrame()));
    }
    void DrawBuffers(GfxBuffer*, const VertexStream*, int, const DrawBuffersRange* ranges, int rangeCount,
                     VertexDeclaration*, const void*) override
    {
        for (int i = 0; i < rangeCount; ++i)
            drawnVertices += ranges[i].vertexCount;
    }
    int64_t drawnVertices = 0;
};
// What one call of the loops draws: every vertex it gave, over the chunks they filled.
constexpr int64_t kDrawnVerticesPerCall = kVertices;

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
    if (!ran)
        return;
    state.SetItemsProcessed(state.iterations() * kVertices);
    // The warm-up call draws too.
    const int64_t calls = static_cast<int64_t>(state.iterations()) + 1;
    state.counters["drawn_per_call"] = static_cast<double>(device.drawnVertices) / static_cast<double>(calls);
    if (device.drawnVertices != calls * kDrawnVerticesPerCall)
    {
        const std::string message = "the immediate mode drew " + std::to_string(device.drawnVertices / calls) +
                                    " vertices a call, not the " + std::to_string(kDrawnVerticesPerCall);
        state.SkipWithError(message.c_str());
    }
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
    if (registry == nullptr)
    {
        state.SkipWithError("no renderer scene to queue the draws in");
        return;
    }
    // Counted rather than tested in the loop, so that the loop times the draws alone: a frame that
    // raised or queued fewer renderers than it drew did not do the row's work.
    int64_t queued = 0;
    int64_t raised = 0;
    auto run = [&]() {
        ManagedMethodCall call;
        call.Init(found);
        call.arguments.AddInt(kDraws);
        ScriptingObjectPtr exception = nullptr;
        benchmark::DoNotOptimize(call.Invoke(exception));
        raised += exception != nullptr ? 1 : 0;
        // The frame ends: its one-frame renderers go.
        IntermediateRendererList& renderers = registry->GetIntermediateRenderers();
        queued += static_cast<int64_t>(renderers.GetCount());
        renderers.Clear();
    };
    run();
    for (auto _ : state)
        run();
    state.SetItemsProcessed(state.iterations() * kDraws);
    const int64_t frames = static_cast<int64_t>(state.iterations()) + 1;
    state.counters["queued_per_frame"] = static_cast<double>(queued) / static_cast<double>(frames);
    if (raised != 0)
        state.SkipWithError("the draws raised an exception");
    else if (queued != frames * kDraws)
    {
        const std::string message = "a frame queued " + std::to_string(queued / frames) + " renderers, not the " +
                                    std::to_string(kDraws) + " it drew";
        state.SkipWithError(message.c_str());
    }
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
