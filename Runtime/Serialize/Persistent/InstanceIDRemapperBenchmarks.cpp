// 1,000,000 GetOrCreateInstanceID calls per iteration, each beside its anchor: the same algorithm
// over two std::map tables (key to id, id to key). Three loads: keys met for the first time (ten
// files read one after another), keys already known (asked in scattered order), and one scene file
// inside a preallocation window.

// goal BM_InstanceIdRemapper_GetOrCreate_Window <= 1.5 x BM_StdMap_GetOrCreate_SceneKeys

#include "Runtime/Serialize/Persistent/InstanceIDRemapper.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <vector>

namespace
{
enum : int32_t
{
    kRemapperBenchCalls = 1000000,
    kRemapperBenchFiles = 10,
    kRemapperBenchKnownKeys = 100000,
};

// The ordered-map remapper the anchor measures.
class StdMapRemapper
{
public:
    int32_t GetOrCreateInstanceID(const SerializedObjectKey& key)
    {
        if (key.serializedFileIndex == -1)
            return 0;
        auto inserted = m_KeyToID.insert(std::make_pair(key, 0));
        if (!inserted.second)
            return inserted.first->second;
        m_Counter += 2;
        inserted.first->second = m_Counter;
        m_IDToKey.insert(std::make_pair(m_Counter, key));
        return m_Counter;
    }

private:
    std::map<SerializedObjectKey, int32_t> m_KeyToID;
    std::map<int32_t, SerializedObjectKey> m_IDToKey;
    int32_t m_Counter = 0;
};

// Ten files of 100,000 objects, file after file, local ids in stored order.
std::vector<SerializedObjectKey> MakeNewKeys()
{
    std::vector<SerializedObjectKey> keys;
    keys.reserve(kRemapperBenchCalls);
    const int32_t perFile = kRemapperBenchCalls / kRemapperBenchFiles;
    for (int32_t file = 0; file < kRemapperBenchFiles; ++file)
    {
        for (int32_t local = 1; local <= perFile; ++local)
            keys.push_back(SerializedObjectKey(file, local));
    }
    return keys;
}

// 100,000 known keys spread over the ten files, asked ten times each in a scattered order, as
// references between objects are.
std::vector<SerializedObjectKey> MakeKnownKeyQueries()
{
    std::vector<SerializedObjectKey> queries;
    queries.reserve(kRemapperBenchCalls);
    uint32_t state = 12345u;
    for (int32_t i = 0; i < kRemapperBenchCalls; ++i)
    {
        state = state * 1664525u + 1013904223u;
        const int32_t index = static_cast<int32_t>((state >> 8) % kRemapperBenchKnownKeys);
        queries.push_back(SerializedObjectKey(index % kRemapperBenchFiles, index / kRemapperBenchFiles + 1));
    }
    return queries;
}

template<class Remapper>
void PopulateKnownKeys(Remapper& remapper)
{
    for (int32_t index = 0; index < kRemapperBenchKnownKeys; ++index)
        remapper.GetOrCreateInstanceID(SerializedObjectKey(index % kRemapperBenchFiles, index / kRemapperBenchFiles + 1));
}

template<class Remapper>
int64_t SumOfInstanceIDs(Remapper& remapper, const std::vector<SerializedObjectKey>& keys)
{
    int64_t sum = 0;
    for (const SerializedObjectKey& key : keys)
        sum += remapper.GetOrCreateInstanceID(key);
    return sum;
}

// 1,000,000 keys of a scene file, local ids 0 .. 999,999.
std::vector<SerializedObjectKey> MakeSceneKeys(int32_t scene)
{
    std::vector<SerializedObjectKey> keys;
    keys.reserve(kRemapperBenchCalls);
    for (int32_t local = 0; local < kRemapperBenchCalls; ++local)
        keys.push_back(SerializedObjectKey(scene, local));
    return keys;
}

// Every key new: a fresh remapper per round.
template<class Remapper>
void BM_GetOrCreate_NewKeys(benchmark::State& state)
{
    const std::vector<SerializedObjectKey> keys = MakeNewKeys();
    for (auto _ : state)
    {
        Remapper remapper;
        benchmark::DoNotOptimize(SumOfInstanceIDs(remapper, keys));
    }
    state.SetItemsProcessed(state.iterations() * kRemapperBenchCalls);
}
BENCHMARK(BM_GetOrCreate_NewKeys<InstanceIdRemapper>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetOrCreate_NewKeys<StdMapRemapper>)->Unit(benchmark::kMillisecond);

template<class Remapper>
void BM_GetOrCreate_KnownKeys(benchmark::State& state)
{
    const std::vector<SerializedObjectKey> queries = MakeKnownKeyQueries();
    Remapper remapper;
    PopulateKnownKeys(remapper);
    for (auto _ : state)
        benchmark::DoNotOptimize(SumOfInstanceIDs(remapper, queries));
    state.SetItemsProcessed(state.iterations() * kRemapperBenchCalls);
}
BENCHMARK(BM_GetOrCreate_KnownKeys<InstanceIdRemapper>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetOrCreate_KnownKeys<StdMapRemapper>)->Unit(benchmark::kMillisecond);

// A scene of 1,000,000 objects read inside its window; the anchor has to insert every one of them.
void BM_InstanceIdRemapper_GetOrCreate_Window(benchmark::State& state)
{
    const int32_t scene = 4;
    const std::vector<SerializedObjectKey> keys = MakeSceneKeys(scene);
    for (auto _ : state)
    {
        InstanceIdRemapper remapper;
        int32_t first = 0;
        int32_t last = 0;
        remapper.PreallocateIDs(kRemapperBenchCalls - 1, scene, first, last);
        benchmark::DoNotOptimize(SumOfInstanceIDs(remapper, keys));
        remapper.ClearPreallocatedIDs();
    }
    state.SetItemsProcessed(state.iterations() * kRemapperBenchCalls);
}
BENCHMARK(BM_InstanceIdRemapper_GetOrCreate_Window)->Unit(benchmark::kMillisecond);

void BM_StdMap_GetOrCreate_SceneKeys(benchmark::State& state)
{
    const std::vector<SerializedObjectKey> keys = MakeSceneKeys(4);
    for (auto _ : state)
    {
        StdMapRemapper remapper;
        benchmark::DoNotOptimize(SumOfInstanceIDs(remapper, keys));
    }
    state.SetItemsProcessed(state.iterations() * kRemapperBenchCalls);
}
BENCHMARK(BM_StdMap_GetOrCreate_SceneKeys)->Unit(benchmark::kMillisecond);
}
