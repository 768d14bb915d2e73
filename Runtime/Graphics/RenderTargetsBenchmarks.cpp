// Binding render targets through SetRenderTargets on a device that does nothing, beside binding the
// same surfaces with a setup built by hand (the setup, the viewport and the projection flip): the
// goal is at most 1.5 times the hand-built binding, with no allocation.

// goal BM_SetRenderTargets_AlternatingTargets <= 1.5 x BM_HandBuiltSetRenderTargetSetup_AlternatingTargets

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/RenderSurfaceOwnerMap.h"
#include "Runtime/Graphics/RenderTargets.h"

#include <benchmark/benchmark.h>

namespace
{
// Two targets bound in turn, so that every binding replaces the previous one: a 256 x 256 pair of
// render surfaces and the back buffer.
struct BindingScene
{
    BindingScene()
    {
        SetGfxDevice(&device);
        InitRenderSurfaceOwnerMap();
        color = device.CreateRenderColorSurface(0, 256, 256, 1, 1, 2, 0, 0);
        depth = device.CreateRenderDepthSurface(0, 256, 256, 1, 2, 2, 0);
    }
    ~BindingScene()
    {
        device.DestroyRenderSurface(color);
        device.DestroyRenderSurface(depth);
        CleanupRenderSurfaceOwnerMap();
        SetGfxDevice(nullptr);
    }
    NullGfxDevice device;
    RenderSurfaceHandle color = nullptr;
    RenderSurfaceHandle depth = nullptr;
};

void BM_SetRenderTargets_AlternatingTargets(benchmark::State& state)
{
    BindingScene scene;
    RenderSurfaceBase* colors[2] = {scene.color, nullptr};
    RenderSurfaceBase* depths[2] = {scene.depth, nullptr};
    int which = 0;
    const size_t allocatedBefore = GetMemoryManager().GetTotalAllocatedMemory();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(SetRenderTargets(1, &colors[which], depths[which], nullptr, 0, -1, 0, 0));
        which ^= 1;
    }
    const size_t allocatedAfter = GetMemoryManager().GetTotalAllocatedMemory();
    state.counters["allocatedBytes"] = static_cast<double>(allocatedAfter) - static_cast<double>(allocatedBefore);
}
BENCHMARK(BM_SetRenderTargets_AlternatingTargets);

void BM_HandBuiltSetRenderTargetSetup_AlternatingTargets(benchmark::State& state)
{
    BindingScene scene;
    GfxDevice& device = scene.device;
    RenderSurfaceHandle colors[2] = {scene.color, device.GetBackBufferColorSurface()};
    RenderSurfaceHandle depths[2] = {scene.depth, device.GetBackBufferDepthSurface()};
    int which = 0;
    for (auto _ : state)
    {
        RenderTargetSetup setup = BuildRenderTargetSetup(1, &colors[which], depths[which], 0, -1, 0, false);
        device.SetRenderTargetSetup(setup);
        device.SetViewport(GfxRectInt{0, 0, colors[which]->width, colors[which]->height});
        device.SetInvertProjectionMatrix(false);
        which ^= 1;
    }
}
BENCHMARK(BM_HandBuiltSetRenderTargetSetup_AlternatingTargets);
} // namespace
