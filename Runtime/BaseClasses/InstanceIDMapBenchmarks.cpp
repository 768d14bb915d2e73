// goal BM_InstanceIDMap_Find/10000 <= 1.5 x BM_StdUnorderedMap_Find/10000
// goal BM_InstanceIDMap_Find/100000 <= 1.5 x BM_StdUnorderedMap_Find/100000
// goal BM_InstanceIDMap_Find/1000000 <= 1.5 x BM_StdUnorderedMap_Find/1000000
// goal BM_InstanceIDMap_FindChained/10000 <= 1.5 x BM_StdUnorderedMap_FindChained/10000
// goal BM_InstanceIDMap_FindChained/100000 <= 1.5 x BM_StdUnorderedMap_FindChained/100000
// goal BM_InstanceIDMap_FindChained/1000000 <= 1.5 x BM_StdUnorderedMap_FindChained/1000000
// goal BM_InstanceIDMap_ForEach/10000 <= 1.5 x BM_StdUnorderedMap_ForEach/10000
// goal BM_InstanceIDMap_ForEach/100000 <= 1.5 x BM_StdUnorderedMap_ForEach/100000

#include "Runtime/BaseClasses/InstanceIDMap.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

namespace
{
// Run-time ids as the object table hands them out (inserted in that order), and the order in which
// they are looked up: shuffled, as references are followed in no particular order.
struct LiveIDs
{
    std::vector<int32_t> ids;
    std::vector<int32_t> lookupOrder;

    explicit LiveIDs(int64_t count)
    {
        ids.reserve(static_cast<size_t>(count));
        for (int64_t i = 0; i < count; ++i)
            ids.push_back(static_cast<int32_t>(-12 - 2 * i));
        lookupOrder = ids;
        std::mt19937 random(12345);
        std::shuffle(lookupOrder.begin(), lookupOrder.end(), random);
    }

    // The value stored under each id for the chained lookups: the id that follows it in the lookup
    // order, disguised as an object pointer.
    std::vector<Object*> NextInLookupOrder() const
    {
        std::vector<Object*> next(ids.size());
        for (size_t i = 0; i < lookupOrder.size(); ++i)
        {
            const int32_t id = lookupOrder[i];
            const int32_t following = lookupOrder[(i + 1) % lookupOrder.size()];
            next[static_cast<size_t>((-12 - id) / 2)] = ToObject(following);
        }
        return next;
    }

    // The anchor's map: every id under its own disguised object.
    std::unordered_map<int, Object*> MakeStdMap() const
    {
        std::unordered_map<int, Object*> map;
        map.reserve(ids.size());
        for (int32_t id : ids)
            map.emplace(id, ToObject(id));
        return map;
    }

    static Object* ToObject(int32_t id)
    {
        return reinterpret_cast<Object*>(static_cast<uintptr_t>(static_cast<uint32_t>(id)) << 4);
    }
    static int32_t ToID(Object* object)
    {
        return static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object) >> 4));
    }
};

// Independent lookups: many in flight at once, so the machine's memory parallelism hides part of
// every miss.
void BM_InstanceIDMap_Find(benchmark::State& state)
{
    LiveIDs live(state.range(0));
    InstanceIDMap map;
    for (int32_t id : live.ids)
        map.Insert(id, LiveIDs::ToObject(id));
    size_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(map.Find(live.lookupOrder[next]));
        if (++next == live.lookupOrder.size())
            next = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_StdUnorderedMap_Find(benchmark::State& state)
{
    LiveIDs live(state.range(0));
    std::unordered_map<int, Object*> map = live.MakeStdMap();
    size_t next = 0;
    for (auto _ : state)
    {
        auto found = map.find(live.lookupOrder[next]);
        benchmark::DoNotOptimize(found != map.end() ? found->second : nullptr);
        if (++next == live.lookupOrder.size())
            next = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

// Dependent lookups: each id comes out of the previous lookup, as when code follows a reference and
// then uses the object it found; every miss is paid in full.
void BM_InstanceIDMap_FindChained(benchmark::State& state)
{
    LiveIDs live(state.range(0));
    const std::vector<Object*> next = live.NextInLookupOrder();
    InstanceIDMap map;
    for (size_t i = 0; i < live.ids.size(); ++i)
        map.Insert(live.ids[i], next[i]);
    int32_t id = live.lookupOrder[0];
    for (auto _ : state)
        id = LiveIDs::ToID(map.Find(id));
    benchmark::DoNotOptimize(id);
    state.SetItemsProcessed(state.iterations());
}

void BM_StdUnorderedMap_FindChained(benchmark::State& state)
{
    LiveIDs live(state.range(0));
    const std::vector<Object*> next = live.NextInLookupOrder();
    std::unordered_map<int, Object*> map;
    map.reserve(live.ids.size());
    for (size_t i = 0; i < live.ids.size(); ++i)
        map.emplace(live.ids[i], next[i]);
    int32_t id = live.lookupOrder[0];
    for (auto _ : state)
    {
        auto found = map.find(id);
        id = LiveIDs::ToID(found != map.end() ? found->second : nullptr);
    }
    benchmark::DoNotOptimize(id);
    state.SetItemsProcessed(state.iterations());
}

// A walk over every entry, as the unused-asset pass and the collections by class make: at 100,000
// entries the table has 262,144 buckets, about two in five of them live.
void BM_InstanceIDMap_ForEach(benchmark::State& state)
{
    LiveIDs live(state.range(0));
    InstanceIDMap map;
    for (int32_t id : live.ids)
        map.Insert(id, LiveIDs::ToObject(id));
    for (auto _ : state)
    {
        uintptr_t sum = 0;
        map.ForEach([&](int32_t, Object* object) { sum += reinterpret_cast<uintptr_t>(object); });
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StdUnorderedMap_ForEach(benchmark::State& state)
{
    LiveIDs live(state.range(0));
    std::unordered_map<int, Object*> map = live.MakeStdMap();
    for (auto _ : state)
    {
        uintptr_t sum = 0;
        for (const auto& entry : map)
            sum += reinterpret_cast<uintptr_t>(entry.second);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_InstanceIDMap_Find)->Arg(10000)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_StdUnorderedMap_Find)->Arg(10000)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_InstanceIDMap_FindChained)->Arg(10000)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_StdUnorderedMap_FindChained)->Arg(10000)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_InstanceIDMap_ForEach)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdUnorderedMap_ForEach)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
}
