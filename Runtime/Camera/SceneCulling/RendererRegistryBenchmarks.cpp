// The renderer scene's two per-frame paths, each beside its anchor: 100,000 adds and removes in
// random order beside three standard vectors doing push_back and swap-pop of the same records
// (goal: within 1.5x, and no allocation once the arrays have grown), and the end of a quiet
// visibility frame over 100,000 nodes beside std::transform of the byte array (goal: within 1.5x).

// goal BM_RendererRegistry_AddRemoveRandom <= 1.5 x BM_StdVectors_PushBackSwapPop
// goal BM_RendererRegistry_EndFrameVisibility_QuietNodes <= 1.5 x BM_StdTransform_AgeVisibilityBytes

#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Camera/SceneCulling/RendererRegistry.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace
{
const int kNodes = 100000;

// Renderers outside the object table: the registry only keeps them and tells them their handles.
class BenchRenderer : public Renderer
{
public:
    BenchRenderer() : Renderer(kMemRenderer, kCreateUnregistered, kRendererTypeMesh) {}
};

// Which live index each removal takes, the same for both sides.
std::vector<int> MakeRemovalOrder()
{
    std::mt19937 random(12345);
    std::vector<int> order(kNodes);
    for (int i = 0; i < kNodes; ++i)
        order[i] = static_cast<int>(random() % static_cast<uint32_t>(kNodes - i));
    return order;
}

void BM_RendererRegistry_AddRemoveRandom(benchmark::State& state)
{
    std::vector<BenchRenderer> renderers(kNodes);
    const std::vector<int> order = MakeRemovalOrder();
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    RendererRegistry registry;
    // Grown once before timing; a later reallocation would show as a moved node array.
    for (BenchRenderer& renderer : renderers)
        registry.AppendNode(&renderer, 0, box);
    for (int i = kNodes; i-- > 0;)
        registry.RemoveRenderer(i);
    const SceneNode* grown = nullptr;
    int reallocations = 0;
    for (auto _ : state)
    {
        for (BenchRenderer& renderer : renderers)
            registry.AppendNode(&renderer, 0, box);
        if (grown != nullptr && registry.GetNodes() != grown)
            ++reallocations;
        grown = registry.GetNodes();
        for (int handle : order)
            registry.RemoveRenderer(handle);
    }
    state.counters["reallocations"] = reallocations;
    state.SetItemsProcessed(state.iterations() * 2 * kNodes);
}
BENCHMARK(BM_RendererRegistry_AddRemoveRandom)->Unit(benchmark::kMicrosecond);

void BM_StdVectors_PushBackSwapPop(benchmark::State& state)
{
    std::vector<BenchRenderer> renderers(kNodes);
    const std::vector<int> order = MakeRemovalOrder();
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    std::vector<uint8_t> visibility;
    nodes.reserve(kNodes);
    bounds.reserve(kNodes);
    visibility.reserve(kNodes);
    for (auto _ : state)
    {
        for (BenchRenderer& renderer : renderers)
        {
            nodes.push_back(SceneNode{&renderer, 0, -1, 0, 0, 0, 0});
            bounds.push_back(box);
            visibility.push_back(0);
        }
        for (int handle : order)
        {
            // The registry tells a moved renderer its slot; so does the anchor.
            nodes[handle] = nodes.back();
            bounds[handle] = bounds.back();
            visibility[handle] = visibility.back();
            static_cast<BenchRenderer*>(nodes[handle].renderer)->SetSceneHandle(handle);
            nodes.pop_back();
            bounds.pop_back();
            visibility.pop_back();
        }
    }
    state.SetItemsProcessed(state.iterations() * 2 * kNodes);
}
BENCHMARK(BM_StdVectors_PushBackSwapPop)->Unit(benchmark::kMicrosecond);

void BM_RendererRegistry_EndFrameVisibility_QuietNodes(benchmark::State& state)
{
    std::vector<BenchRenderer> renderers(kNodes);
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    RendererRegistry registry;
    for (BenchRenderer& renderer : renderers)
        registry.AppendNode(&renderer, 0, box);
    for (auto _ : state)
    {
        registry.EndFrameVisibility();
        benchmark::DoNotOptimize(registry.GetVisibility());
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
    for (int i = kNodes; i-- > 0;)
        registry.RemoveRenderer(i);
}
BENCHMARK(BM_RendererRegistry_EndFrameVisibility_QuietNodes)->Unit(benchmark::kMicrosecond);

void BM_StdTransform_AgeVisibilityBytes(benchmark::State& state)
{
    std::vector<uint8_t> visibility(kNodes, 0);
    for (auto _ : state)
    {
        std::transform(visibility.begin(), visibility.end(), visibility.begin(),
                       [](uint8_t b) { return static_cast<uint8_t>((b & 1) != 0 ? 2 : 0); });
        benchmark::DoNotOptimize(visibility.data());
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_StdTransform_AgeVisibilityBytes)->Unit(benchmark::kMicrosecond);
}
