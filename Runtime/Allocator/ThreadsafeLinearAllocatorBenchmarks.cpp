// Job-temporary allocate/free pairs on 1, 2, 4 and 8 threads sharing one allocator. Read the
// scaling from items_per_second (real time): the goal is at least 0.7 of N times the one-thread
// rate on N threads.

#include "Runtime/Allocator/ThreadsafeLinearAllocator.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
ThreadsafeLinearAllocator* g_LinearBenchAllocator = nullptr;

void BM_ThreadsafeLinearAllocator_AllocateFree(benchmark::State& state)
{
    if (state.thread_index() == 0)
        g_LinearBenchAllocator = new ThreadsafeLinearAllocator(1024 * 1024, 64, "ALLOC_TEMP_JOB");
    // The loop's start and end are barriers for every thread of the run.
    for (auto _ : state)
    {
        void* p = g_LinearBenchAllocator->Allocate(64, 16);
        benchmark::DoNotOptimize(p);
        g_LinearBenchAllocator->Deallocate(p);
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0)
    {
        delete g_LinearBenchAllocator;
        g_LinearBenchAllocator = nullptr;
    }
}
BENCHMARK(BM_ThreadsafeLinearAllocator_AllocateFree)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();

// Each job keeps a handful of blocks alive before freeing them, as jobs do within a frame.
void BM_ThreadsafeLinearAllocator_BatchOfEight(benchmark::State& state)
{
    if (state.thread_index() == 0)
        g_LinearBenchAllocator = new ThreadsafeLinearAllocator(1024 * 1024, 64, "ALLOC_TEMP_JOB");
    void* live[8];
    for (auto _ : state)
    {
        for (void*& p : live)
            p = g_LinearBenchAllocator->Allocate(128, 16);
        benchmark::DoNotOptimize(live);
        for (void* p : live)
            g_LinearBenchAllocator->Deallocate(p);
    }
    state.SetItemsProcessed(state.iterations() * 8);
    if (state.thread_index() == 0)
    {
        delete g_LinearBenchAllocator;
        g_LinearBenchAllocator = nullptr;
    }
}
BENCHMARK(BM_ThreadsafeLinearAllocator_BatchOfEight)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();
}
