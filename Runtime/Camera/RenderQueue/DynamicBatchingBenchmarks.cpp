// Batched mesh runs, each beside its anchor: 1,000 small cubes (24 vertices, 36 indices, position,
// normal and one texture coordinate) through RenderMeshNodeBatch with dynamic batching on the
// no-op device, beside a loop that transforms the same vertices into one buffer and copies their
// indices with the offsets (goal: within 1.5x); and 1,000 instanced nodes through
// RenderNodesInstanced beside a loop filling a matrix array from the same nodes' matrices with one
// DrawBuffers of it (goal: within 2x). The device maps its buffers into memory of its own, so the
// batch's jobs write as they would into a mapped buffer.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Camera/RenderQueue/InstancedNodeDrawing.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/RenderQueue/Testing/DrawRecordingDevice.h"
#include "Runtime/GfxDevice/DefaultChannelStreams.h"
#include "Runtime/GfxDevice/InstancingLayout.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/MeshRenderData.h"
#include "Runtime/Mesh/BatchVertices.h"
#include "Runtime/Mesh/VertexLayout.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <vector>

namespace
{
const int kNodes = 1000;
const uint32_t kCubeChannels = 1u | 2u | 8u; // position, normal, texture coordinate 0
const uint32_t kCubeVertices = 24;
const uint32_t kCubeIndices = 36;
const uint32_t kCubeStride = 32;

void StartBatchingRuntimeOnce()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    ExecuteRuntimeInitializations();
}

// The no-op device with one declaration for every layout and buffers mapped into its own memory.
class MappingDevice : public DrawRecordingDevice
{
public:
    MappingDevice()
    {
        recording = false;
        InstallVertexLayoutDeviceHooks();
    }
    ~MappingDevice() override
    {
        ClearDeclarationCaches(GetVertexLayoutRegistry());
        SetVertexLayoutDeviceHooks(nullptr);
    }
    VertexDeclaration* GetVertexDeclaration(const void*) override
    {
        return reinterpret_cast<VertexDeclaration*>(&m_Declaration);
    }
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
    {
        std::vector<uint8_t>& memory = m_Memory[buffer];
        if (memory.size() < offset + size)
            memory.resize(offset + size);
        return memory.data() + offset;
    }

private:
    int m_Declaration = 0;
    std::map<GfxBuffer*, std::vector<uint8_t>> m_Memory;
};

// An unregistered cube-sized mesh: 24 vertices, 12 triangles, normals and texture coordinates.
class CubeMesh
{
public:
    CubeMesh() : m_Mesh(ZANTH_NEW(Mesh, kMemBaseObject)(kMemBaseObject, kCreateUnregistered))
    {
        std::vector<Vector3f> positions(kCubeVertices), normals(kCubeVertices, Vector3f(0, 0, 1));
        std::vector<float> uvs(2 * kCubeVertices, 0.5f);
        for (uint32_t i = 0; i < kCubeVertices; ++i)
            positions[i] = Vector3f(float(i % 2), float((i / 2) % 2), float(i / 4));
        m_Mesh->SetVertices(positions.data(), kCubeVertices);
        m_Mesh->SetNormals(normals.data(), kCubeVertices);
        m_Mesh->SetUVs(0, uvs.data(), 2, kCubeVertices);
        std::vector<uint32_t> indices(kCubeIndices);
        for (uint32_t i = 0; i < kCubeIndices; ++i)
            indices[i] = (i / 6) * 4 + (i % 3) + (i % 6 >= 3 ? 1 : 0);
        m_Mesh->SetIndices(indices.data(), kCubeIndices, 0, kTopologyTriangles, 0);
        m_Mesh->RecalculateBounds();
        m_Mesh->UpdateGPUBuffers();
    }
    ~CubeMesh()
    {
        m_Mesh->PrepareForDestruction();
        ZANTH_DELETE(m_Mesh, kMemBaseObject);
    }
    Mesh& operator*() const { return *m_Mesh; }

private:
    Mesh* m_Mesh;
};

// 1,000 mesh-renderer nodes of the cube in a row.
struct CubeRun
{
    explicit CubeRun(Mesh& mesh)
    {
        renderData.resize(kNodes);
        for (int i = 0; i < kNodes; ++i)
        {
            const int index = queue.AddNode();
            RenderNode& node = queue.GetNode(index);
            MeshRenderData::Init(renderData[i], mesh, nullptr, 0, nullptr, nullptr);
            node.kindWords[kRenderNodeDataKindWord] = reinterpret_cast<uintptr_t>(&renderData[i]);
            node.kindWords[kRenderNodeDrawKindWord] = reinterpret_cast<uintptr_t>(&DrawMeshRenderNode);
            node.kindWords[kRenderNodeCleanupKindWord] = reinterpret_cast<uintptr_t>(&ReleaseMeshRenderNode);
            node.kindData = mesh.GetMeshId();
            node.block.rendererType = 1;
            node.block.worldMatrix = TranslationMatrix(float(i % 40), float(i / 40), 0);
            entries.push_back({index, 0});
        }
    }
    ~CubeRun() { queue.Cleanup(); }

    RenderNodeQueue queue{kMemTempAlloc};
    std::vector<MeshRenderData> renderData;
    std::vector<RenderNodeBatchEntry> entries;
};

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
        for (auto _ : state)
        {
            RenderMeshNodeBatch(run.queue, batch, &kCubeChannels);
            benchmark::ClobberMemory();
        }
        state.counters["chunkDraws"] = double(device.chunkDraws.size()) / double(state.iterations());
        state.counters["ordinaryDraws"] = double(device.drawCount) / double(state.iterations());
        device.chunkDraws.clear();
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

InstancingLayout MatrixOnlyLayout()
{
    InstancingLayout layout;
    layout.maxInstanceCount = kNodes;
    layout.usesObjectToWorldArray = true;
    layout.perInstancePropertyCount = 1;
    layout.bytesPerInstance = 64;
    return layout;
}

void BM_RenderNodesInstanced_ThousandNodes(benchmark::State& state)
{
    StartBatchingRuntimeOnce();
    MappingDevice device;
    SetGfxDevice(&device);
    {
        CubeMesh cube;
        CubeRun run(*cube);
        const InstancingLayout layout = MatrixOnlyLayout();
        for (auto _ : state)
        {
            RenderNodesInstanced(layout, run.queue, run.entries.data(), kNodes, &kCubeChannels);
            benchmark::ClobberMemory();
        }
        state.counters["draws"] = double(device.drawCount) / double(state.iterations());
    }
    device.DestroyDynamicGeometry();
    SetGfxDevice(nullptr);
}
BENCHMARK(BM_RenderNodesInstanced_ThousandNodes)->Unit(benchmark::kMicrosecond);

// The anchor: the nodes' matrices copied into one array, then one DrawBuffers of the cube.
void BM_PlainLoop_FillMatrixArrayAndDrawOnce(benchmark::State& state)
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
            for (int n = 0; n < kNodes; ++n)
                matrices[n] = run.queue.GetNode(run.entries[n].nodeIndex).block.worldMatrix;
            range.instanceCount = kNodes;
            device.DrawBuffers(streams.indexBuffer, streams.streams, int(streams.streamCount), &range, 1,
                               streams.vertexDeclaration, &kCubeChannels);
            benchmark::DoNotOptimize(matrices.data());
            benchmark::ClobberMemory();
        }
    }
    device.DestroyDynamicGeometry();
    SetGfxDevice(nullptr);
}
BENCHMARK(BM_PlainLoop_FillMatrixArrayAndDrawOnce)->Unit(benchmark::kMicrosecond);
} // namespace
