// goal BM_ShaderProgram_FindVariantCacheHit <= 1.5 x BM_StdUnorderedMap_FindKeywordSet

#include "Runtime/Shaders/GraphicsHelper/ShaderProgram.h"

#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Shaders/GpuProgram.h"

#include <benchmark/benchmark.h>
#include <xxhash.h>

#include <cstring>
#include <unordered_map>
#include <vector>

namespace
{
constexpr int kRequestCount = 16;

// Sixteen distinct requests of two or three keywords each, as a frame's passes ask for them.
std::vector<ShaderKeywordSet> Requests()
{
    std::vector<ShaderKeywordSet> requests(kRequestCount);
    for (int i = 0; i < kRequestCount; ++i)
    {
        requests[i].Enable(i % 8);
        requests[i].Enable(28 + i);
        if (i % 3 == 0)
            requests[i].Enable(100 + i);
    }
    return requests;
}

// A pass's set of eight variants after every request was answered once: each later request is a
// cache hit.
void BM_ShaderProgram_FindVariantCacheHit(benchmark::State& state)
{
    NullGfxDevice device;
    SetGfxDevice(&device);
    ShaderProgram* program = ShaderProgram::Create(8, 1);
    for (int v = 0; v < 8; ++v)
    {
        ShaderKeywordSet keywords;
        keywords.Enable(v);
        ShaderSubProgram* variant = ShaderSubProgram::Create(nullptr, 6, nullptr, 0, nullptr, keywords);
        GpuProgramCreateOutput output;
        variant->SetGpuProgram(device.CreateGpuProgram(6, nullptr, 0, output));
        program->AddVariant(variant);
    }
    const std::vector<ShaderKeywordSet> requests = Requests();
    int status = 0;
    for (const ShaderKeywordSet& request : requests)
        program->FindVariant(request, nullptr, status);
    for (auto _ : state)
    {
        for (const ShaderKeywordSet& request : requests)
            benchmark::DoNotOptimize(program->FindVariant(request, nullptr, status));
    }
    state.SetItemsProcessed(state.iterations() * kRequestCount);
    program->Release();
    SetGfxDevice(nullptr);
}
BENCHMARK(BM_ShaderProgram_FindVariantCacheHit);

struct KeywordSetHash
{
    size_t operator()(const ShaderKeywordSet& keywords) const
    {
        return XXH32(keywords.words, sizeof(keywords.words), 0x9747b287u);
    }
};

// The anchor: the standard unordered map over the same keys with the same hash, without a lock.
void BM_StdUnorderedMap_FindKeywordSet(benchmark::State& state)
{
    std::unordered_map<ShaderKeywordSet, void*, KeywordSetHash> cache;
    const std::vector<ShaderKeywordSet> requests = Requests();
    for (const ShaderKeywordSet& request : requests)
        cache.emplace(request, &cache);
    for (auto _ : state)
    {
        for (const ShaderKeywordSet& request : requests)
            benchmark::DoNotOptimize(cache.find(request)->second);
    }
    state.SetItemsProcessed(state.iterations() * kRequestCount);
}
BENCHMARK(BM_StdUnorderedMap_FindKeywordSet);
} // namespace
