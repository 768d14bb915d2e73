// Name lookup: the interned strings' common-string index beside a standard hash set holding the same
// names, over the same mix of queries (type-tree and field names, most of them common).

// goal BM_InternedString_FindCommonString <= 1.5 x BM_StdUnorderedSet_Find
// goal BM_InternedString_Set <= 1.5 x BM_StdUnorderedSet_Insert

#include "Runtime/Utilities/InternedString.h"
#include "Runtime/Utilities/SerializedFileCommonStrings.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace
{
std::vector<std::string> MakeInternedStringQueries()
{
    std::vector<std::string> queries;
    const char* end = GetSerializedFileCommonStringsEnd();
    for (const char* p = GetSerializedFileCommonStringsBegin(); p < end; p += strlen(p) + 1)
        queries.emplace_back(p);
    // One in four queries is a name that is not common.
    const char* const misses[] = {"m_LocalPosition", "m_Materials", "m_Mesh", "m_Children", "m_Father",
                                  "m_LocalRotation", "m_LocalScale", "m_Center", "m_Size", "m_Radius",
                                  "m_Height", "m_Direction", "m_Layer", "m_TagString", "m_Icon",
                                  "m_NavMeshLayer", "m_CastShadows", "m_ReceiveShadows", "m_LightmapIndex",
                                  "m_StaticBatchRoot", "m_SortingOrder", "m_Keys", "m_Values", "m_Colors",
                                  "m_Vertices"};
    for (const char* miss : misses)
        queries.emplace_back(miss);
    return queries;
}

void BM_InternedString_FindCommonString(benchmark::State& state)
{
    InitializeCommonStringIndex(nullptr);
    const CommonStringIndex& index = *GetCommonStringIndex();
    std::vector<std::string> queries = MakeInternedStringQueries();
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(FindCommonString(index, queries[i].c_str()));
        if (++i == queries.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InternedString_FindCommonString);

void BM_StdUnorderedSet_Find(benchmark::State& state)
{
    std::unordered_set<std::string> names;
    const char* end = GetSerializedFileCommonStringsEnd();
    for (const char* p = GetSerializedFileCommonStringsBegin(); p < end; p += strlen(p) + 1)
        names.emplace(p);
    std::vector<std::string> queries = MakeInternedStringQueries();
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(names.find(queries[i]));
        if (++i == queries.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StdUnorderedSet_Find);

// Interning a name: the handle's Set (no allocation for common names) beside inserting into a set.
void BM_InternedString_Set(benchmark::State& state)
{
    InitializeCommonStringIndex(nullptr);
    std::vector<std::string> queries = MakeInternedStringQueries();
    InternedString handle;
    size_t i = 0;
    for (auto _ : state)
    {
        handle.Set(queries[i].c_str());
        benchmark::DoNotOptimize(handle.c_str());
        if (++i == queries.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InternedString_Set);

void BM_StdUnorderedSet_Insert(benchmark::State& state)
{
    std::unordered_set<std::string> names;
    std::vector<std::string> queries = MakeInternedStringQueries();
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(names.insert(queries[i]).first->c_str());
        if (++i == queries.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StdUnorderedSet_Insert);
} // namespace
