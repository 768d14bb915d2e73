// The player's process entry. For now it only brings the memory manager up and down.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"

int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    SetMainThreadID();
    InitializeMainThreadAllocators();
    InstallLog();
    ConsolePrintf("Zanth player: memory manager initialised with %d allocators.\n", GetMemoryManager().GetAllocatorCount());
    GetMemoryManager().FrameMaintenance(true);
    ConsolePrintf("Zanth player: memory manager shut down.\n");
    return 0;
}
