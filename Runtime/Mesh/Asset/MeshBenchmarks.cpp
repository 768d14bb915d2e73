// The copy-on-write copy of a mesh's 65,536 vertices (position, normal, uv0: 32 bytes each) beside
// memcpy of the same bytes.
// goal BM_MeshUnshareData <= 1.5 x BM_Memcpy_MeshVertexBytes

#include "Runtime/Mesh/Asset/Testing/BenchmarkMesh.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
void BM_MeshUnshareData(benchmark::State& state)
{
    BenchmarkMesh mesh;
    for (auto _ : state)
    {
        // A holder (draw data) keeps the record, so the mesh makes its own copy.
        SharedMeshData* held = mesh->AcquireSharedData();
        mesh->UnshareData();
        held->Release();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * mesh->GetVertexData().GetDataSize());
}
BENCHMARK(BM_MeshUnshareData);

void BM_Memcpy_MeshVertexBytes(benchmark::State& state)
{
    BenchmarkMesh mesh;
    const uint32_t size = mesh->GetVertexData().GetDataSize();
    std::vector<uint8_t> destination(size);
    for (auto _ : state)
    {
        memcpy(destination.data(), mesh->GetVertexData().GetData(), size);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}
BENCHMARK(BM_Memcpy_MeshVertexBytes);
} // namespace
