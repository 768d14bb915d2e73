#include "Runtime/Allocator/MemoryManager.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
// A fixed spread of small sizes, 16 to 256 bytes, shared by the engine path and its anchor.
constexpr int kSizeCount = 64;
struct SmallSizes
{
    size_t values[kSizeCount];
    SmallSizes()
    {
        uint32_t random = 0x2545F491u;
        for (size_t& value : values)
        {
            random = random * 1664525u + 1013904223u;
            value = 16 + (random >> 8) % 241;
        }
    }
};
const SmallSizes& Sizes()
{
    static SmallSizes sizes;
    return sizes;
}

constexpr int kLiveBlocks = 256;
}

static void BM_MallocWithLabel_NewDelete_AllocateFree(benchmark::State& state)
{
    const SmallSizes& sizes = Sizes();
    int i = 0;
    for (auto _ : state)
    {
        void* p = MallocWithLabel(sizes.values[i++ & (kSizeCount - 1)], 16, kMemNewDelete, 0, nullptr, 0);
        benchmark::DoNotOptimize(p);
        FreeWithLabel(p, kMemNewDelete);
    }
}
BENCHMARK(BM_MallocWithLabel_NewDelete_AllocateFree);

static void BM_GlibcMalloc_AllocateFree(benchmark::State& state)
{
    const SmallSizes& sizes = Sizes();
    int i = 0;
    for (auto _ : state)
    {
        void* p = malloc(sizes.values[i++ & (kSizeCount - 1)]);
        benchmark::DoNotOptimize(p);
        free(p);
    }
}
BENCHMARK(BM_GlibcMalloc_AllocateFree);

// Many live blocks at once, freed in allocation order, so that the heap's free lists are exercised.
static void BM_MallocWithLabel_NewDelete_Batch(benchmark::State& state)
{
    const SmallSizes& sizes = Sizes();
    void* blocks[kLiveBlocks];
    for (auto _ : state)
    {
        for (int i = 0; i < kLiveBlocks; ++i)
            blocks[i] = MallocWithLabel(sizes.values[i & (kSizeCount - 1)], 16, kMemNewDelete, 0, nullptr, 0);
        for (int i = 0; i < kLiveBlocks; ++i)
            FreeWithLabel(blocks[i], kMemNewDelete);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kLiveBlocks);
}
BENCHMARK(BM_MallocWithLabel_NewDelete_Batch);

static void BM_GlibcMalloc_Batch(benchmark::State& state)
{
    const SmallSizes& sizes = Sizes();
    void* blocks[kLiveBlocks];
    for (auto _ : state)
    {
        for (int i = 0; i < kLiveBlocks; ++i)
            blocks[i] = malloc(sizes.values[i & (kSizeCount - 1)]);
        for (int i = 0; i < kLiveBlocks; ++i)
            free(blocks[i]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kLiveBlocks);
}
BENCHMARK(BM_GlibcMalloc_Batch);
