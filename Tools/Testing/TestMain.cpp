// Test programs start the way the player does: the main thread is recorded and gets its
// allocators before anything else runs.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/ThreadUtility.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    SetMainThreadID();
    InitializeMainThreadAllocators();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
