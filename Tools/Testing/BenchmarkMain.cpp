// Benchmark programs start like the player: the main thread is recorded and gets its allocators
// before anything is measured, and programs of libraries that build on the log connect it first
// (ZANTH_START_LOG). The report's context names the processors the program may run on ("cores"):
// a run pinned to fewer than the machine has skips the goals that hold on more.
//
// A thread is started and joined before the first row. The C library takes faster paths in its
// mutexes and its allocator while a process has never had a second thread, and a game's process
// always has its workers: without it the row that happens to run first in a process would time a
// state no game is in, and the same row would differ by more than twice from one run to the next.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#if ZANTH_START_LOG
#include "Runtime/Logging/Log.h"
#endif

#include <benchmark/benchmark.h>

#include <sched.h>

#include <string>
#include <thread>

int main(int argc, char** argv)
{
    SetMainThreadID();
    std::thread([] {}).join();
    InitializeMainThreadAllocators();
#if ZANTH_START_LOG
    InstallLog();
#endif
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0)
        benchmark::AddCustomContext("cores", std::to_string(CPU_COUNT(&allowed)));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
