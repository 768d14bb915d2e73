// One-frame renderers and mesh nodes, each beside its anchor: 10,000 mesh intermediate renderers
// made into a camera's list and cleared beside malloc and free of as many blocks of their size
// (goal: no heap growth once the pool and the list have grown, counted; the pair also runs as one
// benchmark that alternates them and reports their ratio), and 10,000 draws of a
// mesh render node on the recording device with recording off beside as many DrawBuffers calls
// with the same streams and range (goal: within 1.2x). The draws' device answers a vertex
// declaration through the layouts' device hooks, as the player's device does: without them the
// layouts' caches stay empty, and every draw would time the miss, which the player takes once.

// goal BM_DrawMeshRenderNode <= 1.2 x BM_DrawBuffers_StreamsFoundPerDraw
// goal BM_MeshIntermediateRenderers_CreateAndClear <= 1.5 x BM_Malloc_FreeRendererSizedBlocks
// goal BM_MeshIntermediateRenderers_CreateAndClearBesideMalloc <= 1.5 x :anchorUs[us]

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/RenderQueue/IntermediateRenderer.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/SceneCulling/RendererRegistry.h"
#include "Runtime/Camera/RenderQueue/Testing/DrawRecordingDevice.h"
#include "Runtime/GfxDevice/DefaultChannelStreams.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/MeshRenderData.h"
#include "Runtime/Mesh/VertexLayout.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <malloc.h>
#include <vector>

namespace
{
const int kOneFrameRenderers = 10000;
const int kDraws = 10000;
const uint32_t kPositionChannels = 1;

// The vertex layout registry, the renderer scene and the pools come from the initialisation table.
void StartRuntimeOnce()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    ExecuteRuntimeInitializations();
}

// An unregistered mesh of one triangle, its buffers made on the current device.
// The recording device with one declaration for every layout, reached through the hooks the
// player installs. The layouts' caches are emptied and the hooks removed with it, so no later
// device is handed its declaration and later benchmarks start as the program did.
class DeclaringRecordingDevice : public DrawRecordingDevice
{
public:
    DeclaringRecordingDevice() { InstallVertexLayoutDeviceHooks(); }
    ~DeclaringRecordingDevice() override
    {
        ClearDeclarationCaches(GetVertexLayoutRegistry());
        SetVertexLayoutDeviceHooks(nullptr);
    }
    VertexDeclaration* GetVertexDeclaration(const void*) override
    {
        return reinterpret_cast<VertexDeclaration*>(&m_Declaration);
    }

private:
    int m_Declaration = 0;
};

class TriangleMesh
{
public:
    TriangleMesh() : m_Mesh(ZANTH_NEW(Mesh, kMemBaseObject)(kMemBaseObject, kCreateUnregistered))
    {
        const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
        m_Mesh->SetVertices(positions, 3);
        m_Mesh->SetSubMeshCount(1, false);
        const uint32_t triangle[3] = {0, 1, 2};
        m_Mesh->SetIndices(triangle, 3, 0, kTopologyTriangles, 0);
        m_Mesh->RecalculateBounds();
        m_Mesh->UpdateGPUBuffers();
    }
    ~TriangleMesh()
    {
        m_Mesh->PrepareForDestruction();
        ZANTH_DELETE(m_Mesh, kMemBaseObject);
    }
    TriangleMesh(const TriangleMesh&) = delete;
    TriangleMesh& operator=(const TriangleMesh&) = delete;
    Mesh& operator*() const { return *m_Mesh; }

private:
    Mesh* m_Mesh;
};

// One frame of the engine side: the renderers made into the list, then the list cleared.
void CreateAndClearFrame(IntermediateRendererList& list, Mesh& mesh)
{
    for (int i = 0; i < kOneFrameRenderers; ++i)
        CreateMeshIntermediateRenderer(Matrix4x4f::kIdentity, &mesh, 0, 0, 1, true, 0, &list);
    benchmark::DoNotOptimize(list.GetCount());
    list.Clear();
}

// While the anchor runs, the C library keeps the heap it freed. Freeing a whole frame's blocks
// leaves megabytes free at the heap's top, which it may give back to the system and fault in again
// on the next frame: the anchor would then time page faults rather than malloc and free, and run
// several times slower in some runs than in others. The library's default trim threshold comes back
// after the benchmark.
class HeapKeptWhileAnchorRuns
{
public:
    HeapKeptWhileAnchorRuns() { mallopt(M_TRIM_THRESHOLD, 1 << 30); }
    ~HeapKeptWhileAnchorRuns() { mallopt(M_TRIM_THRESHOLD, kDefaultTrimThreshold); }
    HeapKeptWhileAnchorRuns(const HeapKeptWhileAnchorRuns&) = delete;
    HeapKeptWhileAnchorRuns& operator=(const HeapKeptWhileAnchorRuns&) = delete;

private:
    static constexpr int kDefaultTrimThreshold = 128 * 1024;
};

// One frame of the anchor: as many blocks of a renderer's size taken and given back.
void MallocAndFreeFrame(std::vector<void*>& blocks)
{
    for (void*& block : blocks)
    {
        block = malloc(sizeof(MeshIntermediateRenderer));
        benchmark::DoNotOptimize(block);
    }
    for (void* block : blocks)
        free(block);
    benchmark::ClobberMemory();
}

void BM_MeshIntermediateRenderers_CreateAndClear(benchmark::State& state)
{
    StartRuntimeOnce();
    DrawRecordingDevice device;
    device.recording = false;
    SetGfxDevice(&device);
    {
        TriangleMesh mesh;
        IntermediateRendererList list;
        // One frame before timing grows the pool's blocks and the list's array.
        CreateAndClearFrame(list, *mesh);
        int growingFrames = 0;
        for (auto _ : state)
        {
            const size_t before = GetMemoryManager().GetTotalAllocatedMemory();
            CreateAndClearFrame(list, *mesh);
            if (GetMemoryManager().GetTotalAllocatedMemory() > before)
                ++growingFrames;
        }
        state.counters["growingFrames"] = growingFrames;
    }
    SetGfxDevice(nullptr);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kOneFrameRenderers);
}
BENCHMARK(BM_MeshIntermediateRenderers_CreateAndClear)->Unit(benchmark::kMicrosecond);

void BM_Malloc_FreeRendererSizedBlocks(benchmark::State& state)
{
    HeapKeptWhileAnchorRuns keptHeap;
    std::vector<void*> blocks(kOneFrameRenderers);
    for (auto _ : state)
    {
        MallocAndFreeFrame(blocks);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kOneFrameRenderers);
}
BENCHMARK(BM_Malloc_FreeRendererSizedBlocks)->Unit(benchmark::kMicrosecond);

// The pair above in one loop, a frame of each in turn, with the ratio of their summed times as a
// counter: the machine's speed drifts between separate runs, and this ratio holds through it.
void BM_MeshIntermediateRenderers_CreateAndClearBesideMalloc(benchmark::State& state)
{
    HeapKeptWhileAnchorRuns keptHeap;
    using Clock = std::chrono::steady_clock;
    StartRuntimeOnce();
    DrawRecordingDevice device;
    device.recording = false;
    SetGfxDevice(&device);
    Clock::duration engine{};
    Clock::duration anchor{};
    {
        TriangleMesh mesh;
        IntermediateRendererList list;
        std::vector<void*> blocks(kOneFrameRenderers);
        CreateAndClearFrame(list, *mesh);
        for (auto _ : state)
        {
            const Clock::time_point start = Clock::now();
            CreateAndClearFrame(list, *mesh);
            const Clock::time_point middle = Clock::now();
            MallocAndFreeFrame(blocks);
            engine += middle - start;
            anchor += Clock::now() - middle;
        }
    }
    SetGfxDevice(nullptr);
    const double frames = static_cast<double>(state.iterations());
    state.counters["engineUs"] = std::chrono::duration<double, std::micro>(engine).count() / frames;
    state.counters["anchorUs"] = std::chrono::duration<double, std::micro>(anchor).count() / frames;
    state.counters["ratio"] = static_cast<double>(engine.count()) / static_cast<double>(anchor.count());
}
BENCHMARK(BM_MeshIntermediateRenderers_CreateAndClearBesideMalloc)->Unit(benchmark::kMicrosecond);

void BM_DrawMeshRenderNode(benchmark::State& state)
{
    StartRuntimeOnce();
    DeclaringRecordingDevice device;
    device.recording = false;
    SetGfxDevice(&device);
    {
        TriangleMesh mesh;
        MeshRenderData renderData;
        MeshRenderData::Init(renderData, *mesh, nullptr, 0, nullptr, nullptr);
        RenderNodeQueue queue(kMemTempAlloc);
        const int index = queue.AddNode();
        queue.GetNode(index).kindWords[kRenderNodeDataKindWord] = reinterpret_cast<uintptr_t>(&renderData);
        for (auto _ : state)
        {
            for (int i = 0; i < kDraws; ++i)
                DrawMeshRenderNode(queue, index, &kPositionChannels, 0);
            benchmark::ClobberMemory();
        }
        if (device.drawCount != static_cast<size_t>(state.iterations()) * kDraws)
            state.SkipWithError("the node did not reach the device's draw");
        MeshRenderData::Release(renderData);
    }
    SetGfxDevice(nullptr);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kDraws);
}
BENCHMARK(BM_DrawMeshRenderNode)->Unit(benchmark::kMicrosecond);

void BM_DrawBuffers_SameStreams(benchmark::State& state)
{
    StartRuntimeOnce();
    DeclaringRecordingDevice device;
    device.recording = false;
    SetGfxDevice(&device);
    {
        TriangleMesh mesh;
        MeshRenderData renderData;
        MeshRenderData::Init(renderData, *mesh, nullptr, 0, nullptr, nullptr);
        MeshDrawBuffers streams = {};
        DrawBuffersRange range = {};
        if (!GetVertexStreamsForDraw(renderData, kPositionChannels, 0, streams, range, false))
            state.SkipWithError("the mesh has no streams to draw");
        GfxDevice& target = device;
        for (auto _ : state)
        {
            for (int i = 0; i < kDraws; ++i)
                target.DrawBuffers(streams.indexBuffer, streams.streams, static_cast<int>(streams.streamCount), &range,
                                   1, streams.vertexDeclaration, &kPositionChannels);
            benchmark::ClobberMemory();
        }
        MeshRenderData::Release(renderData);
    }
    SetGfxDevice(nullptr);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kDraws);
}
BENCHMARK(BM_DrawBuffers_SameStreams)->Unit(benchmark::kMicrosecond);

// The row above looks the streams up once, before its loop; a node's draw must find them on every
// call. The same work written plainly: per draw, the node's record reached through the queue, the
// declaration of its layout and channels found by a binary search of a sorted table (as any cache
// of declarations must), its streams copied out of the mesh's record, the requested channels that
// the mesh lacks and the device has defaults for (streams to append; none here), the draw range
// filled from the submesh of the draw's subset (clamped to the last one; a quad submesh draws its
// triangle-list copy), the node's property sheet applied when it has one, then the device's draw.
void BM_DrawBuffers_StreamsFoundPerDraw(benchmark::State& state)
{
    StartRuntimeOnce();
    DeclaringRecordingDevice device;
    device.recording = false;
    SetGfxDevice(&device);
    {
        TriangleMesh mesh;
        MeshRenderData renderData;
        MeshRenderData::Init(renderData, *mesh, nullptr, 0, nullptr, nullptr);
        MeshDrawBuffers found = {};
        DrawBuffersRange range = {};
        if (!GetVertexStreamsForDraw(renderData, kPositionChannels, 0, found, range, false))
            state.SkipWithError("the mesh has no streams to draw");
        struct PlainSubMesh
        {
            int32_t topology;
            uint32_t firstByte;
            uint32_t indexCount;
            uint32_t triangleFirstByte;
            uint32_t triangleIndexCount;
            uint32_t firstVertex;
            uint32_t vertexCount;
        };
        struct PlainMeshRecord
        {
            uint32_t layoutID;
            uint32_t availableChannels;
            GfxBuffer* indexBuffer;
            uint32_t streamCount;
            VertexStream streams[kMaxMeshDrawStreams];
            const PlainSubMesh* subMeshes;
            uint32_t subMeshCount;
            const ShaderPropertySheet* properties;
        };
        const PlainSubMesh subMesh = {range.topology, range.firstIndexByte, range.indexCount, range.firstIndexByte,
                                      range.indexCount, range.firstVertex, range.vertexCount};
        PlainMeshRecord record = {1, kPositionChannels, found.indexBuffer, found.streamCount, {}, &subMesh, 1, nullptr};
        for (uint32_t s = 0; s < found.streamCount; ++s)
            record.streams[s] = found.streams[s];
        // Declarations by (layout, channel mask), sorted: a handful of layouts, as a scene has.
        struct DeclarationEntry
        {
            uint64_t key;
            VertexDeclaration* declaration;
            bool operator<(uint64_t other) const { return key < other; }
        };
        std::vector<DeclarationEntry> declarations;
        for (uint64_t layout = 0; layout < 8; ++layout)
            declarations.push_back(DeclarationEntry{(layout << 32) | kPositionChannels, found.vertexDeclaration});
        std::vector<const PlainMeshRecord*> nodes(1, &record);
        const uint32_t deviceDefaults = GetDefaultVertexChannelMask();
        const uint32_t subset = 0;
        GfxDevice& target = device;
        for (auto _ : state)
        {
            for (int i = 0; i < kDraws; ++i)
            {
                const PlainMeshRecord* node = nodes[0];
                benchmark::DoNotOptimize(node);
                const uint64_t key = (static_cast<uint64_t>(node->layoutID) << 32) | kPositionChannels;
                const auto entry = std::lower_bound(declarations.begin(), declarations.end(), key);
                if (entry == declarations.end() || entry->key != key)
                    continue;
                VertexStream streams[kMaxMeshDrawStreams];
                for (uint32_t s = 0; s < node->streamCount; ++s)
                    streams[s] = node->streams[s];
                if ((kPositionChannels & deviceDefaults & ~node->availableChannels) != 0)
                    continue;
                const PlainSubMesh& sub = node->subMeshes[std::min(subset, node->subMeshCount - 1)];
                const bool triangleForm = sub.topology == kTopologyQuads;
                DrawBuffersRange drawRange;
                drawRange.topology = triangleForm ? static_cast<int32_t>(kTopologyTriangles) : sub.topology;
                drawRange.firstIndexByte = triangleForm ? sub.triangleFirstByte : sub.firstByte;
                drawRange.indexCount = triangleForm ? sub.triangleIndexCount : sub.indexCount;
                drawRange.baseVertex = 0;
                drawRange.firstVertex = sub.firstVertex;
                drawRange.vertexCount = sub.vertexCount;
                drawRange.instanceCount = 0;
                drawRange.baseInstance = 0;
                if (node->properties != nullptr)
                    target.SetShaderPropertiesShared(*node->properties);
                target.DrawBuffers(node->indexBuffer, streams, static_cast<int>(node->streamCount), &drawRange, 1,
                                   entry->declaration, &kPositionChannels);
            }
            benchmark::ClobberMemory();
        }
        if (device.drawCount != static_cast<size_t>(state.iterations()) * kDraws)
            state.SkipWithError("a draw did not reach the device");
        MeshRenderData::Release(renderData);
    }
    SetGfxDevice(nullptr);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kDraws);
}
BENCHMARK(BM_DrawBuffers_StreamsFoundPerDraw)->Unit(benchmark::kMicrosecond);
} // namespace
