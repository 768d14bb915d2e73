// Batched drawing of 8000 quad sprites on the recording device with writable buffers (recording
// off), beside one thread running the vertex transform over the same meshes, matrices and colours
// into one buffer: the batch's planning, job data and draw must stay within 1.25 times the bare
// transform.
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Mesh/BatchVertices.h"
#include "Runtime/Sprites/SpriteBatching.h"
#include "Runtime/Sprites/SpriteRenderNodes.h"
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

    RenderNodeQueue queue{kMemTempAlloc};
    SharedSpriteMeshData* quad;
    std::vector<SpriteNodeData> payloads;
    std::vector<RenderNodeBatchEntry> entries;
};

void BM_DrawSpriteNodeBatch(benchmark::State& state)
{
    SpriteWritableRecordingDevice device;
    device.recording = false;
    SetGfxDevice(&device);
    SpriteBenchmarkScene scene;
    const uint32_t request = 13;
    for (auto _ : state)
    {
        DrawSpriteNodeBatch(scene.queue, RenderNodeBatch{scene.entries.data(), kBenchmarkSprites}, &request);
        benchmark::ClobberMemory();
    }
    SetGfxDevice(nullptr);
}
BENCHMARK(BM_DrawSpriteNodeBatch)->Unit(benchmark::kMicrosecond);

void BM_TransformSpriteVerticesAnchor(benchmark::State& state)
{
    SpriteBenchmarkScene scene;
    std::vector<uint8_t> vertices(static_cast<size_t>(kBenchmarkSprites) * 4 * 24);
    std::vector<uint16_t> indices(static_cast<size_t>(kBenchmarkSprites) * 6);
    for (auto _ : state)
    {
        uint8_t* v = vertices.data();
        uint16_t* i = indices.data();
        for (int s = 0; s < kBenchmarkSprites; ++s)
        {
            const RenderNode& node = scene.queue.GetNode(scene.entries[static_cast<size_t>(s)].nodeIndex);
            const uint32_t color = PackSpriteVertexColor(scene.payloads[static_cast<size_t>(s)].color, false, false);
            TransformSpriteVertices(v, i, 13, node.block.worldMatrix, scene.quad->vertices.data(), 4,
                                    scene.quad->indices.data(), 6, color, static_cast<uint32_t>(s % 8129) * 4);
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TransformSpriteVerticesAnchor)->Unit(benchmark::kMicrosecond);
} // namespace
