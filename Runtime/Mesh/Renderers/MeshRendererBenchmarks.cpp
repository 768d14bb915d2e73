// The render-node fill of 10,000 mesh renderers with one material, on one worker, beside its
// anchor: a loop that copies the same renderers' blocks into an array of nodes and takes the same
// references (the material's shared data, the mesh's shared data and buffers), then drops them as
// the queue's release does. Goal: the fill with one worker within 1.5x of the loop. The machine is
// shared, and the two sides' separate rows can each catch a different load: the row that runs both
// in turn within one run gives the ratio to trust. With one worker the main thread fills batches
// too; the rows without workers show what the second thread changes (the fill counts each job's
// run of nodes on the one material and mesh in one step, while the loop keeps taking every
// reference on its own).

#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Mesh/Asset/MeshRenderData.h"
#include "Runtime/Mesh/Renderers/Testing/RendererFillBenchScene.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
const int kFilledRenderers = kFillBenchRenderers;

RendererFillBenchScene& GetFillBenchScene()
{
    static RendererFillBenchScene* scene = new RendererFillBenchScene(nullptr);
    return *scene;
}

bool FillAndReleaseFrame(RenderNodeQueue& queue, const RendererFillBenchScene& scene)
{
    return FillAndReleaseFrame(queue, scene.meshList, *scene.material);
}

// The anchor: each renderer's block copied into a node, the material's and the mesh's references
// taken one by one, then dropped one by one. Its arrays are made once, as the queue's pages outlive
// its frames.
struct BlockCopyAnchor
{
    std::vector<RenderNode> nodes;
    std::vector<RenderNodeMaterial> materials;
    std::vector<MeshRenderData> meshData;

    BlockCopyAnchor() : nodes(kFilledRenderers), materials(kFilledRenderers), meshData(kFilledRenderers) {}

    void RunFrame(const RendererFillBenchScene& scene)
    {
        Mesh& cube = *scene.cube;
        for (int i = 0; i < kFilledRenderers; ++i)
        {
            MeshRenderer& renderer = *scene.renderers[static_cast<size_t>(i)];
            RenderNode& node = nodes[static_cast<size_t>(i)];
            memcpy(static_cast<void*>(&node.block), &renderer.GetRendererData(), kRendererBlockCopySize);
            materials[static_cast<size_t>(i)] = RenderNodeMaterial{scene.material->TryAcquireBuiltSharedData(), -1};
            node.materials = &materials[static_cast<size_t>(i)];
            node.materialCount = 1;
            MeshRenderData::Init(meshData[static_cast<size_t>(i)], cube, nullptr, renderer.GetInstanceID(), nullptr,
                                 nullptr);
            node.kindWords[kRenderNodeDataKindWord] = reinterpret_cast<uintptr_t>(&meshData[static_cast<size_t>(i)]);
            node.renderer = &renderer;
        }
        benchmark::ClobberMemory();
        for (int i = 0; i < kFilledRenderers; ++i)
        {
            MeshRenderData::Release(meshData[static_cast<size_t>(i)]);
            materials[static_cast<size_t>(i)].sharedMaterialData->Release();
        }
    }
};

// The scene, or null with the benchmark skipped when its material could not be built.
RendererFillBenchScene* BuiltFillBenchScene(benchmark::State& state)
{
    RendererFillBenchScene& scene = GetFillBenchScene();
    if (scene.materialBuilt)
        return &scene;
    state.SkipWithError("the material's shared data could not be built");
    return nullptr;
}

void BM_RenderNodeQueue_FillMeshRenderers(benchmark::State& state)
{
    RendererFillBenchScene* built = BuiltFillBenchScene(state);
    if (built == nullptr)
        return;
    RendererFillBenchScene& scene = *built;
    FillBenchWorkers workers(static_cast<int>(state.range(0)));
    RenderNodeQueue queue(kMemTempJobAlloc);
    int wrongFrames = 0;
    for (auto _ : state)
        wrongFrames += FillAndReleaseFrame(queue, scene) ? 0 : 1;
    if (wrongFrames != 0)
        state.SkipWithError("a frame did not give one filled node per renderer");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFilledRenderers);
}
BENCHMARK(BM_RenderNodeQueue_FillMeshRenderers)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BlockCopy_SameReferences(benchmark::State& state)
{
    RendererFillBenchScene* built = BuiltFillBenchScene(state);
    if (built == nullptr)
        return;
    RendererFillBenchScene& scene = *built;
    BlockCopyAnchor anchor;
    for (auto _ : state)
        anchor.RunFrame(scene);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFilledRenderers);
}
BENCHMARK(BM_BlockCopy_SameReferences)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The two above in one run (TimeBesideAnchor): the iteration's time is the fill's; "anchorUs" is
// the loop's mean and "ratio" the fill's total over the loop's.
void BM_RenderNodeQueue_FillMeshRenderersBesideBlockCopy(benchmark::State& state)
{
    RendererFillBenchScene* built = BuiltFillBenchScene(state);
    if (built == nullptr)
        return;
    RendererFillBenchScene& scene = *built;
    FillBenchWorkers workers(static_cast<int>(state.range(0)));
    RenderNodeQueue queue(kMemTempJobAlloc);
    BlockCopyAnchor anchor;
    // One untimed frame of each: the first fill's pages and the anchor's first writes to its arrays
    // belong to no frame measured.
    if (!FillAndReleaseFrame(queue, scene))
    {
        state.SkipWithError("a frame did not give one filled node per renderer");
        return;
    }
    anchor.RunFrame(scene);
    int wrongFrames = 0;
    TimeBesideAnchor(
        state, [&] { wrongFrames += FillAndReleaseFrame(queue, scene) ? 0 : 1; }, [&] { anchor.RunFrame(scene); },
        "anchorUs");
    if (wrongFrames != 0)
    {
        state.SkipWithError("a frame did not give one filled node per renderer");
        return;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFilledRenderers);
}
BENCHMARK(BM_RenderNodeQueue_FillMeshRenderersBesideBlockCopy)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();
} // namespace
