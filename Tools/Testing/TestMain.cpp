// Test programs start the way the player does: the main thread is recorded and gets its
// allocators before anything else runs, and programs of libraries that build on the log connect
// it first (ZANTH_START_LOG).

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#if ZANTH_START_LOG
#include "Runtime/Logging/Log.h"
#endif

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    SetMainThreadID();
    InitializeMainThreadAllocators();
#if ZANTH_START_LOG
    InstallLog();
#endif
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
