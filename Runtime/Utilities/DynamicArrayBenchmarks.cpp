// goal BM_DynamicArray_PushBack/16 <= 1.5 x BM_StdVector_PushBack/16
// goal BM_DynamicArray_PushBack/1024 <= 1.5 x BM_StdVector_PushBack/1024
// goal BM_DynamicArray_PushBack/65536 <= 1.5 x BM_StdVector_PushBack/65536
// goal BM_DynamicArray_PushBackReserved/1024 <= 1.5 x BM_StdVector_PushBackReserved/1024
// goal BM_DynamicArray_PushBackReserved/65536 <= 1.5 x BM_StdVector_PushBackReserved/65536

#include "Runtime/Utilities/dynamic_array.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{
// Appending to a fresh array: growth by doubling, as callers that fill an array without knowing
// its final size see it.
void BM_DynamicArray_PushBack(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        dynamic_array<int32_t> array(kMemTempAlloc);
        for (int i = 0; i < count; ++i)
            array.push_back(i);
        benchmark::DoNotOptimize(array.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_StdVector_PushBack(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        std::vector<int32_t> array;
        for (int i = 0; i < count; ++i)
            array.push_back(i);
        benchmark::DoNotOptimize(array.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// Appending into reserved room: the bare cost of the append itself.
void BM_DynamicArray_PushBackReserved(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    dynamic_array<int32_t> array(kMemDefault);
    array.reserve(count);
    for (auto _ : state)
    {
        array.clear();
        for (int i = 0; i < count; ++i)
            array.push_back(i);
        benchmark::DoNotOptimize(array.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_StdVector_PushBackReserved(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    std::vector<int32_t> array;
    array.reserve(count);
    for (auto _ : state)
    {
        array.clear();
        for (int i = 0; i < count; ++i)
            array.push_back(i);
        benchmark::DoNotOptimize(array.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
}

BENCHMARK(BM_DynamicArray_PushBack)->Arg(16)->Arg(1024)->Arg(65536);
BENCHMARK(BM_StdVector_PushBack)->Arg(16)->Arg(1024)->Arg(65536);
BENCHMARK(BM_DynamicArray_PushBackReserved)->Arg(1024)->Arg(65536);
BENCHMARK(BM_StdVector_PushBackReserved)->Arg(1024)->Arg(65536);
