// A camera's cull of 100,000 renderers (no callbacks, no lights) beside its anchor, a memcpy of the
// same scene nodes and boxes: with no workers within 2.5x of the copy; with three workers at least
// twice as fast as with none, on a machine with a core for each worker and the main thread.

// goal BM_CullScene/0 <= 2.5 x BM_Memcpy_SceneNodesAndBoxes
// goal BM_CullScene/3 <= 0.5 x BM_CullScene/0 on 4 cores

#include "Runtime/Camera/Culling/CameraCulling.h"
#include "Runtime/Camera/SceneCulling/RendererRegistry.h"
#include "Runtime/Camera/RenderQueue/Testing/CullTestRenderer.h"
#include "Runtime/Jobs/JobWorkerPool.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{
const int kCulledRenderers = 100000;

struct BenchScene
{
    std::vector<std::unique_ptr<CullTestRenderer>> renderers;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;

    BenchScene()
    {
        std::mt19937 random(100000);
        std::uniform_real_distribution<float> position(-150.0f, 150.0f);
        for (int i = 0; i < kCulledRenderers; ++i)
        {
            const AABB box(Vector3f(position(random), position(random), position(random) + 100.0f), Vector3f(1, 1, 1));
            const int layer = static_cast<int>(random() % 32);
            renderers.push_back(std::make_unique<CullTestRenderer>(kRendererTypeMesh, layer, box));
            nodes.push_back(SceneNode{renderers.back().get(), layer, -1, 0, 0, 0, 0});
            bounds.push_back(box);
        }
    }
};

BenchScene& GetBenchScene()
{
    static BenchScene scene;
    return scene;
}

void CullOnce(BenchScene& scene)
{
    const Plane planes[6] = {Plane(1, 0, 0, 100), Plane(-1, 0, 0, 100), Plane(0, 1, 0, 100),
                             Plane(0, -1, 0, 100), Plane(0, 0, 1, 0),     Plane(0, 0, -1, 200)};
    CameraCullData data;
    data.Init();
    data.parameters.renderers[kSceneListDynamic] = {scene.bounds.data(), scene.nodes.data(), kCulledRenderers};
    data.parameters.SetCullingPlanes(0xFFFFFFFFu, planes, 6);
    data.parameters.layerCullMode = kLayerCullSpherical;
    for (float& distance : data.parameters.layerCullDistances)
        distance = 180.0f;
    data.AllocateVisibleLists(data.parameters.renderers);
    CullScene(data.parameters, nullptr, data);
    benchmark::DoNotOptimize(data.visible[kSceneListDynamic].count);
    data.Release();
}

void BM_CullScene(benchmark::State& state)
{
    const int workers = static_cast<int>(state.range(0));
    BenchScene& scene = GetBenchScene();
    if (workers > 0)
        CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", workers);
    for (auto _ : state)
        CullOnce(scene);
    if (workers > 0)
        DestroyMainJobWorkerPool();
}
BENCHMARK(BM_CullScene)->Arg(0)->Arg(3)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Memcpy_SceneNodesAndBoxes(benchmark::State& state)
{
    BenchScene& scene = GetBenchScene();
    std::vector<SceneNode> nodes(kCulledRenderers);
    std::vector<AABB> bounds(kCulledRenderers);
    for (auto _ : state)
    {
        std::memcpy(static_cast<void*>(nodes.data()), scene.nodes.data(), sizeof(SceneNode) * kCulledRenderers);
        std::memcpy(static_cast<void*>(bounds.data()), scene.bounds.data(), sizeof(AABB) * kCulledRenderers);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Memcpy_SceneNodesAndBoxes)->Unit(benchmark::kMicrosecond)->UseRealTime();
}
