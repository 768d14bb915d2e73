// The depth pass's sort job over 100,000 records of random keys beside the anchor: std::sort of
// the same records' 64-bit keys alone. Goal: within 1.2x of the anchor. Each iteration sorts a fresh
// copy; the copies are made outside the timing.

// goal BM_SortDepthItemsJob_HundredThousand <= 1.2 x BM_StdSort_HundredThousandKeys

#include "Runtime/Camera/Rendering/CameraDepthRenderJobs.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <random>
#include <vector>

namespace
{
const int kSortedItems = 100000;

std::vector<DepthRenderItem> RandomDepthItems()
{
    std::mt19937_64 random(86);
    std::vector<DepthRenderItem> items(kSortedItems);
    for (int i = 0; i < kSortedItems; ++i)
    {
        const uint64_t key = random();
        items[static_cast<size_t>(i)] =
            DepthRenderItem{static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32), i, 0, nullptr, 0};
    }
    return items;
}

void BM_SortDepthItemsJob_HundredThousand(benchmark::State& state)
{
    const std::vector<DepthRenderItem> source = RandomDepthItems();
    std::vector<DepthRenderItem> items;
    for (auto _ : state)
    {
        state.PauseTiming();
        items = source;
        // The job frees its record with the label it was made with.
        void* memory = MallocWithLabel(sizeof(RenderItemSortJobData), alignof(RenderItemSortJobData), kMemTempJobAlloc,
                                       0, __FILE__, __LINE__);
        RenderItemSortJobData* sort = new (memory)
            RenderItemSortJobData{items.data(), items.data() + items.size(), static_cast<std::ptrdiff_t>(items.size())};
        state.ResumeTiming();
        SortDepthItemsJob(sort);
        benchmark::DoNotOptimize(items.data());
    }
    state.SetItemsProcessed(state.iterations() * kSortedItems);
}
BENCHMARK(BM_SortDepthItemsJob_HundredThousand)->Unit(benchmark::kMillisecond);

void BM_StdSort_HundredThousandKeys(benchmark::State& state)
{
    const std::vector<DepthRenderItem> source = RandomDepthItems();
    std::vector<uint64_t> keys(source.size());
    std::vector<uint64_t> sorted;
    for (size_t i = 0; i < source.size(); ++i)
        keys[i] = (static_cast<uint64_t>(source[i].keyHigh) << 32) | source[i].keyLow;
    for (auto _ : state)
    {
        state.PauseTiming();
        sorted = keys;
        state.ResumeTiming();
        std::sort(sorted.begin(), sorted.end());
        benchmark::DoNotOptimize(sorted.data());
    }
    state.SetItemsProcessed(state.iterations() * kSortedItems);
}
BENCHMARK(BM_StdSort_HundredThousandKeys)->Unit(benchmark::kMillisecond);
} // namespace
