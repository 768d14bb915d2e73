// Benchmark programs start like the player: the main thread is recorded and gets its allocators
// before anything is measured.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/ThreadUtility.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    SetMainThreadID();
    InitializeMainThreadAllocators();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
