// The native read of a 64-tile, 1 MiB navigation mesh asset beside copying the same bytes into
// fresh buffers with memcpy: the read should cost little more than the copy it has to make.

// goal BM_NavMeshData_NativeRead <= 1.5 x BM_Memcpy_NativeRead

#include "Runtime/Navigation/Data/NavMeshData.h"
#include "Runtime/Navigation/Testing/NavigationBenchEngine.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Tools/NavMeshDataWriter/NavMeshDataWriter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
// 64 tiles of 16 KiB each (a 72-byte header and its quads' records, padded out with detail
// vertices), the usual parameters and one height mesh.
NavMeshDataDescription MakeMegabyteAsset()
{
    NavMeshDataDescription asset;
    asset.name = "Megabyte";
    for (int t = 0; t < 64; ++t)
    {
        NavMeshQuadGridOptions options;
        options.tileX = t % 8;
        options.tileY = t / 8;
        options.quadsX = 8;
        options.quadsZ = 8;
        NavMeshTileDescription tile = BuildNavMeshQuadGridTile(options);
        std::vector<uint8_t> blob = WriteNavMeshTile(tile);
        blob.resize(16384, 0);
        asset.tiles.push_back(blob);
    }
    asset.params[0] = 8.0f;
    NavMeshDataDescription::HeightMesh mesh;
    for (int v = 0; v < 300; ++v)
        mesh.vertices.push_back(Vector3f(float(v), 0.0f, float(v % 7)));
    for (int i = 0; i < 297 * 3; ++i)
        mesh.indices.push_back(i / 3 + i % 3);
    asset.heightMeshes.push_back(mesh);
    return asset;
}

struct ReadBenchWorld
{
    ReadBenchWorld()
    {
        NavigationBenchEngine::StartNavigationBenchEngine();
        std::vector<uint8_t> written = WriteNavMeshDataObject(MakeMegabyteAsset());
        stream.assign(written.begin(), written.end());
    }
    dynamic_array<uint8_t> stream{kMemTempAlloc};
};
} // namespace

static void BM_NavMeshData_NativeRead(benchmark::State& state)
{
    ReadBenchWorld world;
    for (auto _ : state)
    {
        NavMeshData* asset = static_cast<NavMeshData*>(
            Object::CreateByFactory(&g_NavMeshDataClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        MemoryCacheReader cache(world.stream);
        StreamedBinaryReader reader(0, kMemBaseObject);
        reader.GetCachedReader().InitRead(cache, 0, uint32_t(world.stream.size()));
        asset->SerializeRead(reader);
        reader.GetCachedReader().End();
        benchmark::DoNotOptimize(asset->GetNavMeshTiles().data());
        DestroyObjectNow(asset);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(world.stream.size()));
}
BENCHMARK(BM_NavMeshData_NativeRead)->Unit(benchmark::kMicrosecond);

static void BM_Memcpy_NativeRead(benchmark::State& state)
{
    ReadBenchWorld world;
    const NavMeshDataDescription description = MakeMegabyteAsset();
    for (auto _ : state)
    {
        // The same bytes into as many fresh buffers as the asset makes.
        std::vector<std::unique_ptr<uint8_t[]>> buffers;
        size_t offset = 0;
        for (const std::vector<uint8_t>& tile : description.tiles)
        {
            buffers.emplace_back(new uint8_t[tile.size()]);
            memcpy(buffers.back().get(), world.stream.data() + offset, tile.size());
            offset += tile.size();
        }
        const size_t rest = world.stream.size() - offset;
        buffers.emplace_back(new uint8_t[rest]);
        memcpy(buffers.back().get(), world.stream.data() + offset, rest);
        benchmark::DoNotOptimize(buffers.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(world.stream.size()));
}
BENCHMARK(BM_Memcpy_NativeRead)->Unit(benchmark::kMicrosecond);
