// goal BM_DynamicHeapAllocator_AllocFree/16 <= 1.5 x BM_Malloc_AllocFree/16
// goal BM_DynamicHeapAllocator_AllocFree/64 <= 1.5 x BM_Malloc_AllocFree/64
// goal BM_DynamicHeapAllocator_AllocFree/256 <= 1.5 x BM_Malloc_AllocFree/256
// goal BM_DualThreadAllocator_AllocFree/16 <= 1.5 x BM_Malloc_AllocFree/16
// goal BM_DualThreadAllocator_AllocFree/64 <= 1.5 x BM_Malloc_AllocFree/64
// goal BM_DualThreadAllocator_AllocFree/256 <= 1.5 x BM_Malloc_AllocFree/256
// goal BM_DynamicHeapAllocator_MixedBatch <= 1.5 x BM_Malloc_MixedBatch

#include "Runtime/Allocator/DualThreadAllocator.h"
#include "Runtime/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace
{
constexpr size_t kHeapBenchPoolSize = 4 * 1024 * 1024;
constexpr size_t kHeapBenchSmallBlockLimit = 1024;
constexpr int kHeapBenchBatch = 1000;

// Sizes of 16 to 256 bytes in a fixed random order, and a fixed random free order.
struct HeapBenchPattern
{
    std::vector<size_t> sizes;
    std::vector<int> freeOrder;
    HeapBenchPattern()
    {
        std::mt19937 random(42);
        for (int i = 0; i < kHeapBenchBatch; ++i)
        {
            sizes.push_back(16 + random() % 241);
            freeOrder.push_back(i);
        }
        for (int i = kHeapBenchBatch - 1; i > 0; --i)
            std::swap(freeOrder[i], freeOrder[random() % (i + 1)]);
    }
};

// A live block keeps the pool, as the engine's many live blocks do; otherwise every free of the
// last block would return the pool to the system.
void BM_DynamicHeapAllocator_AllocFree(benchmark::State& state)
{
    DynamicHeapAllocator heap(kHeapBenchPoolSize, kHeapBenchSmallBlockLimit, false, "BENCH_MAIN");
    void* anchor = heap.Allocate(64, 16);
    const size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state)
    {
        void* p = heap.Allocate(size, 16);
        benchmark::DoNotOptimize(p);
        heap.Deallocate(p);
    }
    heap.Deallocate(anchor);
}
BENCHMARK(BM_DynamicHeapAllocator_AllocFree)->Arg(16)->Arg(64)->Arg(256);

void BM_Malloc_AllocFree(benchmark::State& state)
{
    void* anchor = malloc(64);
    const size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state)
    {
        void* p = malloc(size);
        benchmark::DoNotOptimize(p);
        free(p);
    }
    free(anchor);
}
BENCHMARK(BM_Malloc_AllocFree)->Arg(16)->Arg(64)->Arg(256);

void BM_DualThreadAllocator_AllocFree(benchmark::State& state)
{
    if (!CurrentThreadIsMainThread())
        SetMainThreadID();
    DynamicHeapAllocator mainHeap(kHeapBenchPoolSize, kHeapBenchSmallBlockLimit, false, "BENCH_MAIN");
    DynamicHeapAllocator threadHeap(1024 * 1024, kHeapBenchSmallBlockLimit, true, "BENCH_THREAD");
    DualThreadAllocator dual("BENCH_DUAL", &mainHeap, &threadHeap);
    void* anchor = dual.Allocate(64, 16);
    const size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state)
    {
        void* p = dual.Allocate(size, 16);
        benchmark::DoNotOptimize(p);
        dual.Deallocate(p);
    }
    dual.Deallocate(anchor);
}
BENCHMARK(BM_DualThreadAllocator_AllocFree)->Arg(16)->Arg(64)->Arg(256);

// A thousand blocks of mixed sizes, freed in random order: splits and merges on every free.
void BM_DynamicHeapAllocator_MixedBatch(benchmark::State& state)
{
    HeapBenchPattern pattern;
    DynamicHeapAllocator heap(kHeapBenchPoolSize, kHeapBenchSmallBlockLimit, false, "BENCH_MAIN");
    void* anchor = heap.Allocate(64, 16);
    std::vector<void*> blocks(kHeapBenchBatch);
    for (auto _ : state)
    {
        for (int i = 0; i < kHeapBenchBatch; ++i)
            blocks[i] = heap.Allocate(pattern.sizes[i], 16);
        for (int i : pattern.freeOrder)
            heap.Deallocate(blocks[i]);
        benchmark::ClobberMemory();
    }
    heap.Deallocate(anchor);
    state.SetItemsProcessed(state.iterations() * kHeapBenchBatch);
}
BENCHMARK(BM_DynamicHeapAllocator_MixedBatch);

void BM_Malloc_MixedBatch(benchmark::State& state)
{
    HeapBenchPattern pattern;
    void* anchor = malloc(64);
    std::vector<void*> blocks(kHeapBenchBatch);
    for (auto _ : state)
    {
        for (int i = 0; i < kHeapBenchBatch; ++i)
            blocks[i] = malloc(pattern.sizes[i]);
        for (int i : pattern.freeOrder)
            free(blocks[i]);
        benchmark::ClobberMemory();
    }
    free(anchor);
    state.SetItemsProcessed(state.iterations() * kHeapBenchBatch);
}
BENCHMARK(BM_Malloc_MixedBatch);
}
