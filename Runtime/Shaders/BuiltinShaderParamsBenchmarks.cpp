// goal BM_FindBuiltinVector/1 <= 1.5 x BM_StdUnorderedMap_FindVectorName/1
// goal BM_FindBuiltinVector/0 <= 1.5 x BM_StdUnorderedMap_FindVectorName/0

#include "Runtime/Shaders/BuiltinShaderParams.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace
{
// Every canonical vector name in a scattered order, with as many names that are not built in (the
// shader property code asks for every property, most of which are not built in).
std::vector<std::string> BuiltinVectorLookups(bool present)
{
    std::vector<std::string> names;
    for (int i = 0; i < kBuiltinVectorCount; ++i)
    {
        std::string name = GetBuiltinVectorName((i * 37) % kBuiltinVectorCount);
        names.push_back(present ? name : "_Main" + name);
    }
    return names;
}

void BM_FindBuiltinVector(benchmark::State& state)
{
    InitBuiltinShaderParamRegistry();
    const std::vector<std::string> names = BuiltinVectorLookups(state.range(0) != 0);
    size_t next = 0;
    for (auto _ : state)
    {
        int index = -1;
        benchmark::DoNotOptimize(FindBuiltinVector(names[next].c_str(), &index));
        benchmark::DoNotOptimize(index);
        next = next + 1 == names.size() ? 0 : next + 1;
    }
}
BENCHMARK(BM_FindBuiltinVector)->Arg(1)->Arg(0);

// The anchor: the same names in a standard hash map keyed by string, the key already a string.
void BM_StdUnorderedMap_FindVectorName(benchmark::State& state)
{
    std::unordered_map<std::string, int> map;
    for (int i = 0; i < kBuiltinVectorCount; ++i)
        map.emplace(GetBuiltinVectorName(i), i);
    const std::vector<std::string> names = BuiltinVectorLookups(state.range(0) != 0);
    size_t next = 0;
    for (auto _ : state)
    {
        auto found = map.find(names[next]);
        benchmark::DoNotOptimize(found);
        next = next + 1 == names.size() ? 0 : next + 1;
    }
}
BENCHMARK(BM_StdUnorderedMap_FindVectorName)->Arg(1)->Arg(0);
} // namespace
