// Batched drawing of 8000 quad sprites on the recording device with writable buffers (recording
// off), beside one thread running the vertex transform over the same meshes, matrices and colours
// into one buffer: the batch's planning, job data and draw must stay within 1.25 times the bare
// transform.
//
// The render-node preparation of 10,000 sprite renderers of one quad sprite and one material, beside
// the fill of 10,000 mesh renderers of one material, on the same workers: within 1.2 times the
// mesh renderers' fill. The row that runs both in turn within one run gives the ratio to trust on
// a shared machine.

// goal BM_DrawSpriteNodeBatch/1 <= 1.25 x BM_TransformSpriteVerticesAnchor
// goal BM_DrawSpriteNodeBatchBesideTransform/1 <= 1.25 x :anchorUs[us]
// goal BM_PrepareSpriteRenderersBesideMeshRendererFill/1 <= 1.2 x :meshUs[us]

#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Mesh/BatchVertices.h"
#include "Runtime/Mesh/DynamicGeometry.h"
#include "Runtime/Mesh/Renderers/Testing/RendererFillBenchScene.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Sprites/SpriteBatching.h"
#include "Runtime/Sprites/SpriteRenderNodes.h"
#include "Runtime/Sprites/SpriteRenderer.h"
#include "Runtime/Sprites/Testing/SpriteTestDevice.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr int kBenchmarkSprites = 8000;

struct SpriteBenchmarkScene
{
    SpriteBenchmarkScene()
    {
        quad = SharedSpriteMeshData::Create();
        for (const Vector3f& p : {Vector3f(-1, 1, 0), Vector3f(1, 1, 0), Vector3f(-1, -1, 0), Vector3f(1, -1, 0)})
            quad->vertices.push_back(SpriteVertex{p, Vector2f(0, 0)});
        quad->indices = {0, 1, 2, 2, 1, 3};
        payloads.reserve(kBenchmarkSprites);
        for (int i = 0; i < kBenchmarkSprites; ++i)
        {
            payloads.push_back(SpriteNodeData{quad, false, false, ColorRGBA(1, 1, 0, 1)});
            const int index = queue.AddNode();
            RenderNode& node = queue.GetNode(index);
            node.block.worldMatrix = TranslationMatrix(static_cast<float>(i % 100), static_cast<float>(i / 100), 0);
            node.kindWords[kRenderNodeDataKindWord] = reinterpret_cast<uintptr_t>(&payloads.back());
            entries.push_back(RenderNodeBatchEntry{index, 0});
        }
    }
    ~SpriteBenchmarkScene() { quad->Release(); }

    RenderNodeQueue queue{kMemRenderer};
    SharedSpriteMeshData* quad;
    std::vector<SpriteNodeData> payloads;
    std::vector<RenderNodeBatchEntry> entries;
};

// The batch's side: the recording device with writable buffers (recording off), current while it
// lives. Each frame ends as the player loop's frames do, so that the transient geometry reuses its
// buffers.
struct SpriteBatchBenchDevice
{
    SpriteWritableRecordingDevice device;

    SpriteBatchBenchDevice()
    {
        device.recording = false;
        SetGfxDevice(&device);
    }
    ~SpriteBatchBenchDevice() { SetGfxDevice(nullptr); }
    SpriteBatchBenchDevice(const SpriteBatchBenchDevice&) = delete;
    SpriteBatchBenchDevice& operator=(const SpriteBatchBenchDevice&) = delete;

    void DrawFrame(SpriteBenchmarkScene& scene)
    {
        const uint32_t request = 13;
        DrawSpriteNodeBatch(scene.queue, RenderNodeBatch{scene.entries.data(), kBenchmarkSprites}, &request);
        benchmark::ClobberMemory();
        device.EndDynamicGeometryFrame(static_cast<int>(AdvanceMainThreadGeometryFrame()));
    }
};

// The anchor: one thread writing every sprite's vertices and indices one after another into one
// buffer (the transform moves both pointers on), with the same meshes, matrices and colours.
struct TransformSpriteVerticesAnchor
{
    std::vector<uint8_t> vertices = std::vector<uint8_t>(static_cast<size_t>(kBenchmarkSprites) * 4 * 24);
    std::vector<uint16_t> indices = std::vector<uint16_t>(static_cast<size_t>(kBenchmarkSprites) * 6);

    void RunFrame(const SpriteBenchmarkScene& scene)
    {
        uint8_t* v = vertices.data();
        uint16_t* i = indices.data();
        for (int s = 0; s < kBenchmarkSprites; ++s)
        {
            const RenderNode& node = scene.queue.GetNode(scene.entries[static_cast<size_t>(s)].nodeIndex);
            const uint32_t color = PackSpriteVertexColor(scene.payloads[static_cast<size_t>(s)].color, false, false);
            TransformSpriteVertices(v, i, 13, node.block.worldMatrix, scene.quad->vertices.data(), 4,
                                    scene.quad->indices.data(), 6, color, static_cast<uint32_t>(s) * 4);
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
};

void BM_DrawSpriteNodeBatch(benchmark::State& state)
{
    SpriteBatchBenchDevice device;
    SpriteBenchmarkScene scene;
    FillBenchWorkers workers(static_cast<int>(state.range(0)));
    for (auto _ : state)
        device.DrawFrame(scene);
}
BENCHMARK(BM_DrawSpriteNodeBatch)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_TransformSpriteVerticesAnchor(benchmark::State& state)
{
    SpriteBenchmarkScene scene;
    TransformSpriteVerticesAnchor anchor;
    for (auto _ : state)
        anchor.RunFrame(scene);
}
BENCHMARK(BM_TransformSpriteVerticesAnchor)->Unit(benchmark::kMicrosecond);

// Both in one run (TimeBesideAnchor): the iteration's time is the batch's; "anchorUs" is the
// anchor's mean and "ratio" the batch's total over the anchor's.
void BM_DrawSpriteNodeBatchBesideTransform(benchmark::State& state)
{
    SpriteBatchBenchDevice device;
    SpriteBenchmarkScene scene;
    TransformSpriteVerticesAnchor anchor;
    FillBenchWorkers workers(static_cast<int>(state.range(0)));
    // One untimed frame of each: the first buffers belong to no frame measured.
    device.DrawFrame(scene);
    anchor.RunFrame(scene);
    TimeBesideAnchor(state, [&] { device.DrawFrame(scene); }, [&] { anchor.RunFrame(scene); }, "anchorUs");
}
BENCHMARK(BM_DrawSpriteNodeBatchBesideTransform)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseManualTime();

// The fill scene with the sprite classes, and 10,000 current sprite renderers of one 100 x 50 quad
// sprite (its texture coordinates computed) with the scene's material; made once per program.
struct SpritePreparationScene
{
    RendererFillBenchScene fill{&InstallSpritesClassHooks};
    Sprite* sprite = nullptr;
    FillBenchList spriteList;

    SpritePreparationScene()
    {
        sprite = static_cast<Sprite*>(Object::CreateByFactory(&g_SpriteClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        sprite->SetRect(Rectf(0, 0, 100, 50));
        sprite->SetPivot(Vector2f(0.5f, 0.5f));
        sprite->GetRenderData().GenerateQuadMesh(sprite->GetRect(), sprite->GetOffset(), 100.0f);
        sprite->GetRenderData().uvsDirty = false;
        for (int i = 0; i < kFillBenchRenderers; ++i)
        {
            SpriteRenderer* renderer = NewFillBenchRenderer<SpriteRenderer>(g_SpriteRendererClassRecord, i);
            renderer->SetMaterialCount(1);
            renderer->SetMaterialAt(fill.material->GetInstanceID(), 0);
            renderer->SetSprite(sprite->GetInstanceID());
            renderer->RefreshTransformInfoIfDirty();
            spriteList.Add(*renderer);
        }
        spriteList.Finish();
    }
};

// The scene, or null with the benchmark skipped when its material could not be built.
SpritePreparationScene* BuiltSpritePreparationScene(benchmark::State& state)
{
    static SpritePreparationScene* scene = new SpritePreparationScene();
    if (scene->fill.materialBuilt)
        return scene;
    state.SkipWithError("the material's shared data could not be built");
    return nullptr;
}

void BM_PrepareSpriteRenderers(benchmark::State& state)
{
    SpritePreparationScene* scene = BuiltSpritePreparationScene(state);
    if (scene == nullptr)
        return;
    FillBenchWorkers workers(static_cast<int>(state.range(0)));
    RenderNodeQueue queue(kMemTempJobAlloc);
    int wrongFrames = 0;
    for (auto _ : state)
        wrongFrames += FillAndReleaseFrame(queue, scene->spriteList, *scene->fill.material) ? 0 : 1;
    if (wrongFrames != 0)
        state.SkipWithError("a frame did not give one filled node per renderer");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFillBenchRenderers);
}
BENCHMARK(BM_PrepareSpriteRenderers)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Both fills in one run (TimeBesideAnchor): the iteration's time is the sprites'; "meshUs" is the
// mesh renderers' mean and "ratio" the sprites' total over theirs.
void BM_PrepareSpriteRenderersBesideMeshRendererFill(benchmark::State& state)
{
    SpritePreparationScene* scene = BuiltSpritePreparationScene(state);
    if (scene == nullptr)
        return;
    FillBenchWorkers workers(static_cast<int>(state.range(0)));
    RenderNodeQueue queue(kMemTempJobAlloc);
    const Material& material = *scene->fill.material;
    // One untimed frame of each: the first pages belong to no frame measured.
    if (!FillAndReleaseFrame(queue, scene->spriteList, material) ||
        !FillAndReleaseFrame(queue, scene->fill.meshList, material))
    {
        state.SkipWithError("a frame did not give one filled node per renderer");
        return;
    }
    int wrongFrames = 0;
    TimeBesideAnchor(
        state, [&] { wrongFrames += FillAndReleaseFrame(queue, scene->spriteList, material) ? 0 : 1; },
        [&] { wrongFrames += FillAndReleaseFrame(queue, scene->fill.meshList, material) ? 0 : 1; }, "meshUs");
    if (wrongFrames != 0)
    {
        state.SkipWithError("a frame did not give one filled node per renderer");
        return;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFillBenchRenderers);
}
BENCHMARK(BM_PrepareSpriteRenderersBesideMeshRendererFill)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();
} // namespace
