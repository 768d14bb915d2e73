#include "Runtime/Shaders/FastPropertyName.h"

#include <benchmark/benchmark.h>

#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace
{
constexpr int kKnownNames = 1000;

const std::vector<std::string>& KnownNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (int i = 0; i < kKnownNames; ++i)
            list.push_back("_BenchProperty" + std::to_string(i));
        return list;
    }();
    return names;
}

// Properties reach the registry when assets load on any thread: every name here is known already,
// so each Init is a lookup under the read side of the spin lock.
void BM_FastPropertyName_InitKnownNames(benchmark::State& state)
{
    if (state.thread_index() == 0)
    {
        InitializeFastPropertyNames();
        for (const std::string& name : KnownNames())
            PropertyNameToIndex(name.c_str());
    }
    const std::vector<std::string>& names = KnownNames();
    for (auto _ : state)
    {
        for (const std::string& name : names)
        {
            FastPropertyName property;
            property.Init(name.c_str());
            benchmark::DoNotOptimize(property.index);
        }
    }
    state.SetItemsProcessed(state.iterations() * kKnownNames);
}
BENCHMARK(BM_FastPropertyName_InitKnownNames)->Threads(8)->UseRealTime();

// The anchor: the same registry made of a standard shared mutex and an ordered map of strings,
// looked up by the text without building a string.
struct StdNameRegistry
{
    std::shared_mutex lock;
    std::map<std::string, int, std::less<>> names;

    int IndexOf(const char* name)
    {
        {
            std::shared_lock<std::shared_mutex> shared(lock);
            auto found = names.find(std::string_view(name));
            if (found != names.end())
                return found->second;
        }
        std::unique_lock<std::shared_mutex> exclusive(lock);
        return names.emplace(name, static_cast<int>(names.size())).first->second;
    }
};

StdNameRegistry& GetStdNameRegistry()
{
    static StdNameRegistry* registry = new StdNameRegistry();
    return *registry;
}

void BM_StdSharedMutexMap_InitKnownNames(benchmark::State& state)
{
    StdNameRegistry& registry = GetStdNameRegistry();
    if (state.thread_index() == 0)
    {
        for (const std::string& name : KnownNames())
            registry.IndexOf(name.c_str());
    }
    const std::vector<std::string>& names = KnownNames();
    for (auto _ : state)
    {
        for (const std::string& name : names)
            benchmark::DoNotOptimize(registry.IndexOf(name.c_str()));
    }
    state.SetItemsProcessed(state.iterations() * kKnownNames);
}
BENCHMARK(BM_StdSharedMutexMap_InitKnownNames)->Threads(8)->UseRealTime();
} // namespace
