// The bundle class's indexes beside their anchors, over a container of 100,000 entries (keys
// "assets/group<g>/asset<i>.prefab", 100 groups):
// - RebuildIndices (both name indexes, both instance-id maps and the one stored-class query of the
//   persistent manager) beside filling the same two std::multimaps from the container;
// - FindAssetRange of exact paths (folded, then looked up) beside std::multimap::equal_range of the
//   same keys.

// goal BM_AssetBundleRebuildIndices <= 1.5 x BM_AssetBundleRebuildIndicesAnchor
// goal BM_AssetBundleFindAssetRange <= 1.5 x BM_AssetBundleFindAssetRangeAnchor

#include "Runtime/AssetBundles/Manager/AssetBundle.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/Persistent/Testing/PersistentBenchSupport.h"
#include "Runtime/Utilities/PathUtilities.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
const int kBundleBenchEntries = 100000;

void RegisterBundleBenchClasses()
{
    AssetBundle::InstallClassHooks();
    RegisterCoreClasses();
    GetTypeRegistry()->InitializeAllTypes();
}

AssetBundle* MakeBenchBundle()
{
    PersistentBenchSupport::StartPersistentBenchEngine(&RegisterBundleBenchClasses);
    AssetBundle* bundle = static_cast<AssetBundle*>(
        Object::CreateByFactory(&g_AssetBundleClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    for (int i = 0; i < kBundleBenchEntries; ++i)
    {
        const std::string key = "assets/group" + std::to_string(i % 100) + "/asset" + std::to_string(i) + ".prefab";
        AssetInfo info;
        info.asset.instanceID = 2 * i + 2;
        bundle->m_Container.insert(AssetBundle::AssetMap::value_type(LabelledString(key.c_str()), info));
    }
    return bundle;
}

std::vector<std::string> BenchKeys()
{
    std::vector<std::string> keys;
    for (int i = 0; i < kBundleBenchEntries; i += 7)
        keys.push_back("assets/group" + std::to_string(i % 100) + "/asset" + std::to_string(i) + ".prefab");
    return keys;
}

void BM_AssetBundleRebuildIndices(benchmark::State& state)
{
    AssetBundle* bundle = MakeBenchBundle();
    for (auto _ : state)
    {
        bundle->RebuildIndices();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBundleBenchEntries);
    DestroyObjectNow(bundle);
}
BENCHMARK(BM_AssetBundleRebuildIndices)->Unit(benchmark::kMillisecond);

// The anchor: the two name multimaps filled from the same container, nothing else.
void BM_AssetBundleRebuildIndicesAnchor(benchmark::State& state)
{
    AssetBundle* bundle = MakeBenchBundle();
    AssetBundle::AssetMap shortNames;
    AssetBundle::AssetMap fileNames;
    for (auto _ : state)
    {
        shortNames.clear();
        fileNames.clear();
        for (const auto& entry : bundle->m_Container)
        {
            const char* key = entry.first.c_str();
            const char* last = GetPathLastComponent(key, entry.first.size());
            const size_t lastLength = entry.first.size() - static_cast<size_t>(last - key);
            const char* dot = static_cast<const char*>(memrchr(last, '.', lastLength));
            const size_t shortLength = dot != nullptr ? static_cast<size_t>(dot - last) : lastLength;
            shortNames.emplace_hint(shortNames.end(), LabelledString(last, shortLength), entry.second);
            fileNames.emplace_hint(fileNames.end(), LabelledString(last, lastLength), entry.second);
        }
        benchmark::DoNotOptimize(shortNames.size() + fileNames.size());
    }
    state.SetItemsProcessed(state.iterations() * kBundleBenchEntries);
    DestroyObjectNow(bundle);
}
BENCHMARK(BM_AssetBundleRebuildIndicesAnchor)->Unit(benchmark::kMillisecond);

void BM_AssetBundleFindAssetRange(benchmark::State& state)
{
    AssetBundle* bundle = MakeBenchBundle();
    bundle->RebuildIndices();
    const std::vector<std::string> keys = BenchKeys();
    for (auto _ : state)
    {
        size_t found = 0;
        for (const std::string& key : keys)
        {
            AssetBundle::Range range = bundle->FindAssetRange(key.c_str());
            found += range.first != range.second;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
    DestroyObjectNow(bundle);
}
BENCHMARK(BM_AssetBundleFindAssetRange)->Unit(benchmark::kMicrosecond);

void BM_AssetBundleFindAssetRangeAnchor(benchmark::State& state)
{
    AssetBundle* bundle = MakeBenchBundle();
    const std::vector<std::string> keys = BenchKeys();
    for (auto _ : state)
    {
        size_t found = 0;
        for (const std::string& key : keys)
        {
            auto range = bundle->m_Container.equal_range(LabelledString(key.c_str(), key.size()));
            found += range.first != range.second;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
    DestroyObjectNow(bundle);
}
BENCHMARK(BM_AssetBundleFindAssetRangeAnchor)->Unit(benchmark::kMicrosecond);
} // namespace
