// goal BM_MallocWithLabel_NewDelete_AllocateFree <= 1.5 x BM_GlibcMalloc_AllocateFree
// goal BM_MallocWithLabel_NewDelete_Batch <= 1.5 x BM_GlibcMalloc_Batch
// goal BM_FreeWithLabel_BaseObject_Shuffled <= 1.5 x BM_GlibcFree_Shuffled
// goal BM_MallocWithLabel_BaseObject_AfterShuffledFrees <= 1.5 x BM_GlibcMalloc_AfterShuffledFrees

#include "Runtime/Allocator/MemoryManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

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

// The unused-asset pass frees its garbage objects' storage on the main thread: blocks of one small
// size under label BaseObject, allocated as objects are made (NewWithLabel, alignment 16) and freed
// in hash order, scattered over the heap. A block allocated before the loop keeps the pools alive,
// as the engine's other live objects do.
namespace
{
constexpr int kObjectBlocks = 20000;
constexpr size_t kObjectBlockSize = 56;

// A fixed random order over the blocks.
std::vector<int> ObjectFreeOrder()
{
    std::vector<int> order(kObjectBlocks);
    for (int i = 0; i < kObjectBlocks; ++i)
        order[i] = i;
    std::mt19937 random(20000);
    std::shuffle(order.begin(), order.end(), random);
    return order;
}

benchmark::Counter PerBlock()
{
    return benchmark::Counter(kObjectBlocks, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
}

static void BM_FreeWithLabel_BaseObject_Shuffled(benchmark::State& state)
{
    const std::vector<int> order = ObjectFreeOrder();
    std::vector<void*> blocks(kObjectBlocks);
    void* keepAlive = NewWithLabel(kObjectBlockSize, kMemBaseObject, 16, __FILE__, __LINE__);
    for (auto _ : state)
    {
        state.PauseTiming();
        for (void*& block : blocks)
            block = NewWithLabel(kObjectBlockSize, kMemBaseObject, 16, __FILE__, __LINE__);
        state.ResumeTiming();
        for (int i : order)
            FreeWithLabel(blocks[i], kMemBaseObject);
        benchmark::ClobberMemory();
    }
    FreeWithLabel(keepAlive, kMemBaseObject);
    state.counters["perFree"] = PerBlock();
}
BENCHMARK(BM_FreeWithLabel_BaseObject_Shuffled);

static void BM_GlibcFree_Shuffled(benchmark::State& state)
{
    const std::vector<int> order = ObjectFreeOrder();
    std::vector<void*> blocks(kObjectBlocks);
    void* keepAlive = malloc(kObjectBlockSize);
    for (auto _ : state)
    {
        state.PauseTiming();
        for (void*& block : blocks)
            block = malloc(kObjectBlockSize);
        state.ResumeTiming();
        for (int i : order)
            free(blocks[i]);
        benchmark::ClobberMemory();
    }
    free(keepAlive);
    state.counters["perFree"] = PerBlock();
}
BENCHMARK(BM_GlibcFree_Shuffled);

// The allocations of the same load: each round allocates into the holes the previous round's
// shuffled frees left.
static void BM_MallocWithLabel_BaseObject_AfterShuffledFrees(benchmark::State& state)
{
    const std::vector<int> order = ObjectFreeOrder();
    std::vector<void*> blocks(kObjectBlocks);
    void* keepAlive = NewWithLabel(kObjectBlockSize, kMemBaseObject, 16, __FILE__, __LINE__);
    for (auto _ : state)
    {
        for (void*& block : blocks)
            block = NewWithLabel(kObjectBlockSize, kMemBaseObject, 16, __FILE__, __LINE__);
        benchmark::ClobberMemory();
        state.PauseTiming();
        for (int i : order)
            FreeWithLabel(blocks[i], kMemBaseObject);
        state.ResumeTiming();
    }
    FreeWithLabel(keepAlive, kMemBaseObject);
    state.counters["perAllocation"] = PerBlock();
}
BENCHMARK(BM_MallocWithLabel_BaseObject_AfterShuffledFrees);

static void BM_GlibcMalloc_AfterShuffledFrees(benchmark::State& state)
{
    const std::vector<int> order = ObjectFreeOrder();
    std::vector<void*> blocks(kObjectBlocks);
    void* keepAlive = malloc(kObjectBlockSize);
    for (auto _ : state)
    {
        for (void*& block : blocks)
        {
            block = malloc(kObjectBlockSize);
            benchmark::DoNotOptimize(block);
        }
        benchmark::ClobberMemory();
        state.PauseTiming();
        for (int i : order)
            free(blocks[i]);
        state.ResumeTiming();
    }
    free(keepAlive);
    state.counters["perAllocation"] = PerBlock();
}
BENCHMARK(BM_GlibcMalloc_AfterShuffledFrees);
