// Batched mesh runs, each beside its anchor: 1,000 small cubes (24 vertices, 36 indices, position,
// normal and one texture coordinate) through RenderMeshNodeBatch with dynamic batching on the
// no-op device, beside a loop that transforms the same vertices into one buffer and copies their
// indices with the offsets (goal: within 1.5x); and 1,000 instanced nodes through
// RenderNodesInstanced beside a loop filling a matrix array from the same nodes' matrices with one
// DrawBuffers of it (goal: within 2x), and beside the same loop reading each node's mesh key too.
// The device maps its buffers into memory of its own, so the batch's jobs write as they would into
// a mapped buffer. Both engine paths report the main thread's heap blocks per frame once warmed up
// (goal: none).

// goal BM_RenderMeshNodeBatch_DynamicCubes <= 1.5 x BM_PlainLoop_TransformCubesIntoOneBuffer
// goal BM_RenderNodesInstanced_ThousandNodes <= 2 x BM_PlainLoop_FillMatrixArrayAndDrawOnce

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Camera/RenderQueue/InstancedNodeDrawing.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/RenderQueue/Testing/BatchedRunFixtures.h"
#include "Runtime/Camera/RenderQueue/Testing/DrawRecordingDevice.h"
#include "Runtime/GfxDevice/DefaultChannelStreams.h"
#include "Runtime/GfxDevice/InstancingLayout.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/MeshRenderData.h"
#include "Runtime/Mesh/BatchVertices.h"
#include "Runtime/Mesh/DynamicGeometry.h"
#include "Runtime/Mesh/VertexLayout.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <vector>

namespace
{
using namespace BatchedRunFixtures;

void BM_RenderMeshNodeBatch_DynamicCubes(benchmark::State& state)
{
    StartBatchingRuntimeOnce();
    MappingDevice device;
    SetGfxDevice(&device);
    {
        CubeMesh cube;
        CubeRun run(*cube);
        RenderNodeBatch batch{run.entries.data(), kNodes};
        batch.allowDynamicBatching = true;
        // Each frame ends as the player's does, so the transient buffers are reused; the first two
        // frames grow them, and heap blocks made after those are counted.
        const auto frame = [&] {
            RenderMeshNodeBatch(run.queue, batch, &kCubeChannels);
            device.EndDynamicGeometryFrame(static_cast<int>(AdvanceMainThreadGeometryFrame()));
        };
        frame();
        frame();
        const uint64_t heapBefore = GetMemoryManager().GetMainThreadHeapAllocationsMade();
        for (auto _ : state)
        {
            frame();
            benchmark::ClobberMemory();
        }
        state.counters["heapBlocksPerFrame"] =
            double(GetMemoryManager().GetMainThreadHeapAllocationsMade() - heapBefore) / double(state.iterations());
        state.counters["chunkDraws"] = double(device.chunkDrawCount) / double(state.iterations());
        state.counters["ordinaryDraws"] = double(device.drawCount) / double(state.iterations());
        // A batch that refused the cubes would draw them one by one, or not at all, at a speed
        // that reads well: one recorded frame must draw every cube's vertices and indices in
        // chunks and nothing else.
        const size_t drawsBefore = device.drawCount;
        device.recording = true;
        frame();
        device.recording = false;
        int64_t vertices = 0;
        int64_t indices = 0;
        for (const RecordedChunkDraw& draw : device.chunkDraws)
            for (const DynamicGeometryRange& range : draw.ranges)
            {
                vertices += range.vertexCount;
                indices += range.indexCount;
            }
        if (device.drawCount != drawsBefore || vertices != int64_t(kNodes) * kCubeVertices ||
            indices != int64_t(kNodes) * kCubeIndices)
            state.SkipWithError("the frame did not batch every cube into its chunks");
    }
    device.DestroyDynamicGeometry();
    SetGfxDevice(nullptr);
}
BENCHMARK(BM_RenderMeshNodeBatch_DynamicCubes)->Unit(benchmark::kMicrosecond);

// The anchor: the same nodes' vertices transformed into one buffer and their indices copied with
// the offsets, as one loop on the calling thread.
void BM_PlainLoop_TransformCubesIntoOneBuffer(benchmark::State& state)
{
    StartBatchingRuntimeOnce();
    MappingDevice device;
    SetGfxDevice(&device);
    {
        CubeMesh cube;
        CubeRun run(*cube);
        const SharedMeshData& data = (*cube).GetSharedData();
        const uint8_t* source = data.vertexData.GetData();
        const uint32_t sourceStride = data.vertexData.GetChannelStride(0);
        const int normalOffset = data.vertexData.GetChannel(1).offset;
        const uint8_t* uvs = data.vertexData.GetChannelPointer(3, 0);
        const uint16_t* indices = reinterpret_cast<const uint16_t*>(data.m_IndexBuffer.data());
        std::vector<uint8_t> vertices(kNodes * kCubeVertices * kCubeStride);
        std::vector<uint16_t> out(kNodes * kCubeIndices);
        for (auto _ : state)
        {
            uint8_t* v = vertices.data();
            uint16_t* i = out.data();
            for (int n = 0; n < kNodes; ++n)
            {
                const RenderNode& node = run.queue.GetNode(run.entries[n].nodeIndex);
                v += TransformVerticesInterleaved(v, node.block.worldMatrix, kCubeVertices, source, normalOffset, -1,
                                                  sourceStride, uvs, sourceStride, 8, 0);
                i += CopyIndicesWithOffset(i, indices, kCubeIndices, 0, n * kCubeVertices, false);
            }
            benchmark::DoNotOptimize(vertices.data());
            benchmark::ClobberMemory();
        }
    }
    device.DestroyDynamicGeometry();
    SetGfxDevice(nullptr);
}
BENCHMARK(BM_PlainLoop_TransformCubesIntoOneBuffer)->Unit(benchmark::kMicrosecond);

void BM_RenderNodesInstanced_ThousandNodes(benchmark::State& state)
{
    StartBatchingRuntimeOnce();
    MappingDevice device;
    SetGfxDevice(&device);
    {
        CubeMesh cube;
        CubeRun run(*cube);
        const InstancingLayout layout = MatrixOnlyLayout();
        RenderNodesInstanced(layout, run.queue, run.entries.data(), kNodes, &kCubeChannels);
        const uint64_t heapBefore = GetMemoryManager().GetMainThreadHeapAllocationsMade();
        for (auto _ : state)
        {
            RenderNodesInstanced(layout, run.queue, run.entries.data(), kNodes, &kCubeChannels);
            benchmark::ClobberMemory();
        }
        state.counters["heapBlocksPerFrame"] =
            double(GetMemoryManager().GetMainThreadHeapAllocationsMade() - heapBefore) / double(state.iterations());
        state.counters["draws"] = double(device.drawCount) / double(state.iterations());
    }
    device.DestroyDynamicGeometry();
    SetGfxDevice(nullptr);
}
BENCHMARK(BM_RenderNodesInstanced_ThousandNodes)->Unit(benchmark::kMicrosecond);

// The anchor: the nodes' matrices copied into one array, then one DrawBuffers of the cube; as a
// second anchor the same loop reads, as any instanced path must, each node's mesh key and sub-mesh
// beside its matrix (the key lies in another memory line of the node than the matrix).
template<bool kReadsMeshKeys>
void FillMatrixArrayAndDrawOnce(benchmark::State& state)
{
    StartBatchingRuntimeOnce();
    MappingDevice device;
    SetGfxDevice(&device);
    {
        CubeMesh cube;
        CubeRun run(*cube);
        std::vector<Matrix4x4f> matrices(kNodes);
        MeshDrawBuffers streams;
        DrawBuffersRange range = {};
        GetVertexStreamsForDraw(run.renderData[0], kCubeChannels, 0, streams, range, false);
        for (auto _ : state)
        {
            uint32_t otherMeshes = 0;
            [[maybe_unused]] const uint32_t firstMesh = run.queue.GetNode(run.entries[0].nodeIndex).kindData;
            for (int n = 0; n < kNodes; ++n)
            {
                const RenderNode& node = run.queue.GetNode(run.entries[n].nodeIndex);
                if constexpr (kReadsMeshKeys)
                    otherMeshes |= (node.kindData ^ firstMesh) | uint32_t(run.entries[n].subsetIndex);
                matrices[n] = node.block.worldMatrix;
            }
            range.instanceCount = kNodes;
            device.DrawBuffers(streams.indexBuffer, streams.streams, int(streams.streamCount), &range, 1,
                               streams.vertexDeclaration, &kCubeChannels);
            benchmark::DoNotOptimize(otherMeshes);
            benchmark::DoNotOptimize(matrices.data());
            benchmark::ClobberMemory();
        }
    }
    device.DestroyDynamicGeometry();
    SetGfxDevice(nullptr);
}

void BM_PlainLoop_FillMatrixArrayAndDrawOnce(benchmark::State& state)
{
    FillMatrixArrayAndDrawOnce<false>(state);
}
BENCHMARK(BM_PlainLoop_FillMatrixArrayAndDrawOnce)->Unit(benchmark::kMicrosecond);

void BM_PlainLoop_FillMatrixArrayReadingMeshKeysAndDrawOnce(benchmark::State& state)
{
    FillMatrixArrayAndDrawOnce<true>(state);
}
BENCHMARK(BM_PlainLoop_FillMatrixArrayReadingMeshKeysAndDrawOnce)->Unit(benchmark::kMicrosecond);
} // namespace
