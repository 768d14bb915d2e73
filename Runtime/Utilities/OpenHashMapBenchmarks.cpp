// goal BM_OpenHashMap_Insert/1000 <= 1.5 x BM_StdUnorderedMap_Insert/1000
// goal BM_OpenHashMap_Insert/100000 <= 1.5 x BM_StdUnorderedMap_Insert/100000
// goal BM_OpenHashMap_Insert/1000000 <= 1.5 x BM_StdUnorderedMap_Insert/1000000

#include "Runtime/Utilities/OpenHashMap.h"

#include <benchmark/benchmark.h>

#include <random>
#include <unordered_map>
#include <vector>

namespace
{
// Distinct random positive keys, so that neither table benefits from sequential keys.
std::vector<int> OpenHashBenchmarkKeys(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<int> keys;
    keys.reserve(count);
    std::unordered_map<int, bool> seen;
    while (keys.size() < count)
    {
        const int key = static_cast<int>(random() & 0x7FFFFFFEu) + 1;
        if (seen.emplace(key, true).second)
            keys.push_back(key);
    }
    return keys;
}

// Lookups in a scattered order: the stored keys themselves, or as many keys that are absent.
std::vector<int> OpenHashBenchmarkLookups(const std::vector<int>& keys, bool present)
{
    // Stored keys are positive; negated keys are never stored.
    std::vector<int> lookups;
    lookups.reserve(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
    {
        const int key = keys[(i * 7919) % keys.size()];
        lookups.push_back(present ? key : -key);
    }
    return lookups;
}

template<bool Present>
void BM_OpenHashMap_Find(benchmark::State& state)
{
    const std::vector<int> keys = OpenHashBenchmarkKeys(static_cast<size_t>(state.range(0)), 1);
    const std::vector<int> lookups = OpenHashBenchmarkLookups(keys, Present);
    OpenHashMap<int, int> map(0, -1);
    for (int key : keys)
        map.insert(key, key);
    size_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(map.find(lookups[next]) != map.end());
        next = next + 1 == lookups.size() ? 0 : next + 1;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

template<bool Present>
void BM_StdUnorderedMap_Find(benchmark::State& state)
{
    const std::vector<int> keys = OpenHashBenchmarkKeys(static_cast<size_t>(state.range(0)), 1);
    const std::vector<int> lookups = OpenHashBenchmarkLookups(keys, Present);
    std::unordered_map<int, int> map;
    for (int key : keys)
        map.emplace(key, key);
    size_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(map.find(lookups[next]) != map.end());
        next = next + 1 == lookups.size() ? 0 : next + 1;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// Fills a fresh table with all keys per iteration, growth included.
void BM_OpenHashMap_Insert(benchmark::State& state)
{
    const std::vector<int> keys = OpenHashBenchmarkKeys(static_cast<size_t>(state.range(0)), 2);
    for (auto _ : state)
    {
        OpenHashMap<int, int> map(0, -1);
        for (int key : keys)
            map.insert(key, key);
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(keys.size()));
}

void BM_StdUnorderedMap_Insert(benchmark::State& state)
{
    const std::vector<int> keys = OpenHashBenchmarkKeys(static_cast<size_t>(state.range(0)), 2);
    for (auto _ : state)
    {
        std::unordered_map<int, int> map;
        for (int key : keys)
            map.emplace(key, key);
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(keys.size()));
}
}

// Each engine path beside its anchor, at a size inside the caches, one beside the last-level cache and
// one far beyond it.
BENCHMARK_TEMPLATE(BM_OpenHashMap_Find, true)->Name("BM_OpenHashMap_Find")->Arg(1000)->Arg(100000)->Arg(1000000);
BENCHMARK_TEMPLATE(BM_StdUnorderedMap_Find, true)->Name("BM_StdUnorderedMap_Find")->Arg(1000)->Arg(100000)->Arg(1000000);
BENCHMARK_TEMPLATE(BM_OpenHashMap_Find, false)->Name("BM_OpenHashMap_FindMissing")->Arg(1000)->Arg(100000)->Arg(1000000);
BENCHMARK_TEMPLATE(BM_StdUnorderedMap_Find, false)->Name("BM_StdUnorderedMap_FindMissing")->Arg(1000)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_OpenHashMap_Insert)->Arg(1000)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_StdUnorderedMap_Insert)->Arg(1000)->Arg(100000)->Arg(1000000);
