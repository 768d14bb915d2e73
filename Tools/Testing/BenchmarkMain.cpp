// Benchmark programs start like the player: the main thread is recorded and gets its allocators
// before anything is measured, and programs of libraries that build on the log connect it first
// (ZANTH_START_LOG).

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#if ZANTH_START_LOG
#include "Runtime/Logging/Log.h"
#endif

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    SetMainThreadID();
    InitializeMainThreadAllocators();
#if ZANTH_START_LOG
    InstallLog();
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
