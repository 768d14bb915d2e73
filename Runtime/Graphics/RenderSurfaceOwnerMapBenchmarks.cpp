// Finding the render texture that owns a surface among 1000 registered surfaces, beside the same
// lookups in a standard unordered map without a lock: the goal is to be faster than the standard map.

// goal BM_FindRenderTextureBySurface_1000 <= 1.5 x BM_UnorderedMapFind_1000

#include "Runtime/Graphics/RenderSurfaceOwnerMap.h"

#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

namespace
{
const int kSurfaces = 1000;

// Surface records as the device allocates them: separate blocks spread over the heap.
std::vector<const RenderSurfaceBase*> MakeSurfaceKeys(std::vector<std::vector<char>>& blocks)
{
    std::vector<const RenderSurfaceBase*> keys;
    blocks.resize(kSurfaces);
    for (int i = 0; i < kSurfaces; ++i)
    {
        blocks[i].resize(96);
        keys.push_back(reinterpret_cast<const RenderSurfaceBase*>(blocks[i].data()));
    }
    return keys;
}

void BM_FindRenderTextureBySurface_1000(benchmark::State& state)
{
    std::vector<std::vector<char>> blocks;
    const std::vector<const RenderSurfaceBase*> keys = MakeSurfaceKeys(blocks);
    InitRenderSurfaceOwnerMap();
    for (int i = 0; i < kSurfaces; ++i)
        RegisterRenderSurfaceOwner(keys[i], reinterpret_cast<RenderTexture*>(blocks[i].data() + 1));
    for (auto _ : state)
        for (const RenderSurfaceBase* key : keys)
            benchmark::DoNotOptimize(FindRenderTextureBySurface(key));
    state.SetItemsProcessed(state.iterations() * kSurfaces);
    CleanupRenderSurfaceOwnerMap();
}
BENCHMARK(BM_FindRenderTextureBySurface_1000);

void BM_UnorderedMapFind_1000(benchmark::State& state)
{
    std::vector<std::vector<char>> blocks;
    const std::vector<const RenderSurfaceBase*> keys = MakeSurfaceKeys(blocks);
    std::unordered_map<const void*, RenderTexture*> owners;
    for (int i = 0; i < kSurfaces; ++i)
        owners[keys[i]] = reinterpret_cast<RenderTexture*>(blocks[i].data() + 1);
    for (auto _ : state)
        for (const RenderSurfaceBase* key : keys)
        {
            const auto found = owners.find(key);
            benchmark::DoNotOptimize(found != owners.end() ? found->second : nullptr);
        }
    state.SetItemsProcessed(state.iterations() * kSurfaces);
}
BENCHMARK(BM_UnorderedMapFind_1000);
} // namespace
