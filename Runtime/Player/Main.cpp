// The player's process entry.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Player/PlayerEntry.h"
#include "Runtime/Player/PlayerWindowLinux.h"
#include "Runtime/Player/ShutdownWatch.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"

int main(int argc, char** argv)
{
    // Before any thread starts: the C library makes an arena the first time a thread allocates.
    LimitSystemHeapArenas();
    SetMainThreadID();
    InitializeMainThreadAllocators();
    InstallLog();
    InstallLinuxPlayerWindow();
    EnableShutdownWatch();
    const int exitCode = PlayerMain(argc, argv);
    // The program's static objects go next; the watch ends after them.
    EnterShutdownStep(kShutdownStepProcessExit, kShutdownStepTeardown);
    return exitCode;
}
