#include "Runtime/Allocator/ThreadsafeLinearAllocator.h"

#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace
{
const char* const kLinearTestInvalidPointer =
    "Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!";
const char* const kLinearTestFourFrames =
    "Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed and likely a leak";
const char* const kLinearTestRemaining =
    "Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance";

// Written out independently of the allocator: a size word and two 32-bit words.
const size_t kLinearTestHeaderSize = sizeof(size_t) + 2 * sizeof(uint32_t);
const size_t kLinearTestMiB = 1024 * 1024;

// What one allocation adds to its block's used bytes.
size_t LinearTestTotal(size_t size, size_t alignment)
{
    return size + alignment + kLinearTestHeaderSize - 1;
}

uint32_t LinearTestModeOf(const LogCapture& capture, const char* message)
{
    for (const CapturedLogEntry& entry : capture.Entries())
        if (entry.message == message)
            return entry.mode;
    return 0xFFFFFFFFu;
}
}

TEST(ThreadsafeLinearAllocator, HeaderHoldsASizeWordAndTwo32BitWords)
{
    EXPECT_EQ(ThreadsafeLinearAllocator::kHeaderSize, kLinearTestHeaderSize);

    ThreadsafeLinearAllocator allocator(kLinearTestMiB, 64, "ALLOC_TEMP_JOB");
    EXPECT_EQ(allocator.GetReservedMemorySize(), kLinearTestMiB);
    void* p = allocator.Allocate(100, 16);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    EXPECT_TRUE(allocator.Contains(p));
    EXPECT_EQ(allocator.GetPtrSize(p), 100u);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), LinearTestTotal(100, 16));

    void* wide = allocator.Allocate(10, 256);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 256, 0u);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), LinearTestTotal(100, 16) + LinearTestTotal(10, 256));
    // Below the size word's alignment, blocks are aligned as the size word is.
    const size_t word = alignof(size_t) > 4 ? alignof(size_t) : 4;
    void* narrow = allocator.Allocate(10, 4);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(narrow) % word, 0u);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(),
              LinearTestTotal(100, 16) + LinearTestTotal(10, 256) + LinearTestTotal(10, word));
    allocator.Deallocate(narrow);
    allocator.Deallocate(p);
    EXPECT_TRUE(allocator.TryDeallocate(wide));
    // A block without live allocations counts nothing.
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
}

TEST(ThreadsafeLinearAllocator, RequestWhoseTotalReachesTheBlockSizeGoesToTempOverflow)
{
    struct Case { size_t size; bool inBlock; };
    const Case cases[] = {
        {kLinearTestMiB - 32, true},  // total one byte short of the block
        {kLinearTestMiB - 16, false},
        {3 * kLinearTestMiB, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        LogCapture capture;
        ThreadsafeLinearAllocator allocator(kLinearTestMiB, 64, "ALLOC_TEMP_JOB");
        void* p = allocator.Allocate(c.size, 16);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        memset(p, 0x6B, c.size);
        // An overflow block uses none of the block's bytes and makes no new block.
        EXPECT_EQ(allocator.GetAllocatedMemorySize(), c.inBlock ? LinearTestTotal(c.size, 16) : 0u);
        EXPECT_EQ(allocator.GetReservedMemorySize(), kLinearTestMiB);
        EXPECT_EQ(allocator.GetPtrSize(p), c.size);
        allocator.Deallocate(p);
        EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
        EXPECT_TRUE(capture.Entries().empty());
    }
}

TEST(ThreadsafeLinearAllocator, AllocationAliveWhenItsFrameSlotComesBackWarnsOnce)
{
    LogCapture capture;
    ThreadsafeLinearAllocator allocator(kLinearTestMiB, 64, "ALLOC_TEMP_JOB");
    void* old = allocator.Allocate(64, 16);
    void* young = allocator.Allocate(64, 16);
    allocator.Deallocate(young);
    for (int frame = 1; frame <= 3; ++frame)
        allocator.FrameMaintenance(false);
    EXPECT_EQ(capture.Count(kLinearTestFourFrames), 0);

    allocator.FrameMaintenance(false);
    EXPECT_EQ(capture.Count(kLinearTestFourFrames), 1);
    EXPECT_EQ(LinearTestModeOf(capture, kLinearTestFourFrames), 0x200u);

    // The late free is still a valid free, and the warning does not repeat.
    allocator.Deallocate(old);
    for (int frame = 0; frame < 8; ++frame)
        allocator.FrameMaintenance(false);
    EXPECT_EQ(capture.Count(kLinearTestFourFrames), 1);
    EXPECT_EQ(capture.Count(kLinearTestInvalidPointer), 0);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
}

TEST(ThreadsafeLinearAllocator, ShutdownMaintenanceWarnsOnceAboutRemainingAllocations)
{
    LogCapture capture;
    ThreadsafeLinearAllocator allocator(4096, 8, "ALLOC_TEMP_JOB");
    // Three blocks with live allocations still give a single warning.
    std::vector<void*> live;
    for (int i = 0; i < 3; ++i)
        live.push_back(allocator.Allocate(3000, 16));
    EXPECT_EQ(allocator.GetBlockCount(), 3);
    allocator.FrameMaintenance(true);
    EXPECT_EQ(capture.Count(kLinearTestRemaining), 1);
    EXPECT_EQ(LinearTestModeOf(capture, kLinearTestRemaining), 0x200u);

    for (void* p : live)
        allocator.Deallocate(p);
    capture.Clear();
    allocator.FrameMaintenance(true);
    EXPECT_EQ(capture.Count(kLinearTestRemaining), 0);
}

TEST(ThreadsafeLinearAllocator, SecondFreeOfABlockIsReportedAndIgnored)
{
    LogCapture capture;
    ThreadsafeLinearAllocator allocator(kLinearTestMiB, 64, "ALLOC_TEMP_JOB");
    void* p = allocator.Allocate(128, 16);
    void* other = allocator.Allocate(128, 16);
    allocator.Deallocate(p);
    EXPECT_EQ(capture.Count(kLinearTestInvalidPointer), 0);
    allocator.Deallocate(p);
    EXPECT_EQ(capture.Count(kLinearTestInvalidPointer), 1);
    EXPECT_EQ(LinearTestModeOf(capture, kLinearTestInvalidPointer), 1u);
    // The ignored free did not take the other block's count down.
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 2 * LinearTestTotal(128, 16));
    // Reallocating a freed block is refused the same way.
    EXPECT_EQ(allocator.Reallocate(p, 256, 16), nullptr);
    EXPECT_EQ(capture.Count(kLinearTestInvalidPointer), 2);
    allocator.Deallocate(other);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
}

TEST(ThreadsafeLinearAllocator, AllBlocksFullSpillsToTempOverflowUntilTheFirstBlockDrains)
{
    LogCapture capture;
    const int maxBlocks = 64;
    ThreadsafeLinearAllocator allocator(kLinearTestMiB, maxBlocks, "ALLOC_TEMP_JOB");
    // Two of these fill a block; the third never fits.
    const size_t half = kLinearTestMiB / 2 - 32;
    std::vector<void*> blocks;
    for (int i = 0; i < 2 * maxBlocks; ++i)
        blocks.push_back(allocator.Allocate(half, 16));
    EXPECT_EQ(allocator.GetBlockCount(), maxBlocks);
    EXPECT_EQ(allocator.GetReservedMemorySize(), maxBlocks * kLinearTestMiB);

    // The first request that finds every block full leaves its overshoot in the last block.
    std::vector<void*> spilled;
    spilled.push_back(allocator.Allocate(64, 16));
    size_t allocatedWhenFull = allocator.GetAllocatedMemorySize();
    for (int i = 0; i < 3; ++i)
    {
        spilled.push_back(allocator.Allocate(64, 16));
        ASSERT_NE(spilled.back(), nullptr);
    }
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), allocatedWhenFull);
    EXPECT_EQ(allocator.GetBlockCount(), maxBlocks);

    // Half a drained block changes nothing: requests keep spilling.
    allocator.Deallocate(blocks[0]);
    void* stillSpilled = allocator.Allocate(64, 16);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), allocatedWhenFull);
    allocator.Deallocate(stillSpilled);

    // Once the first block drains it becomes current again, from its start.
    allocator.Deallocate(blocks[1]);
    size_t allocatedAfterDrain = allocator.GetAllocatedMemorySize();
    EXPECT_LT(allocatedAfterDrain, allocatedWhenFull);
    void* reused = allocator.Allocate(half, 16);
    EXPECT_EQ(reused, blocks[0]);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), allocatedAfterDrain + LinearTestTotal(half, 16));
    EXPECT_EQ(allocator.GetBlockCount(), maxBlocks);

    allocator.Deallocate(reused);
    for (void* p : spilled)
        allocator.Deallocate(p);
    for (size_t i = 2; i < blocks.size(); ++i)
        allocator.Deallocate(blocks[i]);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
    EXPECT_TRUE(capture.Entries().empty());
}

TEST(ThreadsafeLinearAllocator, DrainedBlocksAreReusedSoSteadyFramesTakeNothingFromTheSystem)
{
    ThreadsafeLinearAllocator allocator(64 * 1024, 64, "ALLOC_TEMP_JOB");
    for (int i = 0; i < 10000; ++i)
    {
        void* p = allocator.Allocate(1000, 16);
        ASSERT_TRUE(allocator.Contains(p));
        allocator.Deallocate(p);
    }
    // Some 150 blocks' worth went through; the block that filled up and one drained block serve it.
    EXPECT_EQ(allocator.GetBlockCount(), 2);
}

TEST(ThreadsafeLinearAllocator, BlockCountAboveTheIndexFieldIsLoweredTo256)
{
    LogCapture capture;
    ThreadsafeLinearAllocator allocator(4096, 1000, "web socket allocator");
    std::vector<void*> live;
    for (int i = 0; i < 300; ++i)
    {
        live.push_back(allocator.Allocate(3000, 16));
        ASSERT_NE(live.back(), nullptr);
        memset(live.back(), i & 0xFF, 3000);
    }
    EXPECT_EQ(allocator.GetBlockCount(), 256);
    // Every block is freed against the block it came from: no other block's count goes wrong.
    for (size_t i = live.size(); i-- > 0;)
        allocator.Deallocate(live[i]);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
    EXPECT_TRUE(capture.Entries().empty());
    void* again = allocator.Allocate(3000, 16);
    EXPECT_TRUE(allocator.Contains(again));
    allocator.Deallocate(again);
}

TEST(ThreadsafeLinearAllocator, ReallocateKeepsLargeEnoughBlocksAndMovesOthers)
{
    LogCapture capture;
    ThreadsafeLinearAllocator allocator(kLinearTestMiB, 64, "ALLOC_TEMP_JOB");
    char* p = static_cast<char*>(allocator.Reallocate(nullptr, 200, 16));
    ASSERT_NE(p, nullptr);
    memset(p, 0x42, 200);
    EXPECT_EQ(allocator.Reallocate(p, 150, 16), p);
    // The stored size stays as first asked.
    EXPECT_EQ(allocator.GetPtrSize(p), 200u);

    char* moved = static_cast<char*>(allocator.Reallocate(p, 500, 16));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, p);
    EXPECT_EQ(allocator.GetPtrSize(moved), 500u);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(moved[i], 0x42);
    char* aligned = static_cast<char*>(allocator.Reallocate(moved, 100, 4096));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 4096, 0u);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(aligned[i], 0x42);
    allocator.Deallocate(aligned);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
    EXPECT_TRUE(capture.Entries().empty());
}

TEST(ThreadsafeLinearAllocator, EightThreadsAllocateAndFreeWhileFramesAdvance)
{
    LogCapture capture;
    // Small blocks, so that threads race past block ends, switch blocks and fill them all.
    ThreadsafeLinearAllocator allocator(64 * 1024, 8, "ALLOC_TEMP_JOB");
    const int threadCount = 8;
    std::atomic<int> corrupted{0};
    std::atomic<int> running{threadCount};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
    {
        threads.emplace_back([&, t] {
            std::mt19937 random(77 + t);
            struct Live { unsigned char* p; size_t size; unsigned char value; };
            std::vector<Live> live;
            for (int step = 0; step < 15000; ++step)
            {
                if (live.size() < 48 && (live.empty() || random() % 2 == 0))
                {
                    size_t size = random() % 200 == 0 ? 70000 : 1 + random() % 3000;
                    size_t alignment = size_t(16) << (random() % 3);
                    unsigned char* p = static_cast<unsigned char*>(allocator.Allocate(size, alignment));
                    if (p == nullptr || reinterpret_cast<uintptr_t>(p) % alignment != 0)
                    {
                        ++corrupted;
                        continue;
                    }
                    unsigned char value = static_cast<unsigned char>(t * 29 + step);
                    memset(p, value, size);
                    live.push_back({p, size, value});
                }
                else
                {
                    size_t index = random() % live.size();
                    Live block = live[index];
                    for (size_t i = 0; i < block.size; ++i)
                    {
                        if (block.p[i] != block.value)
                        {
                            ++corrupted;
                            break;
                        }
                    }
                    allocator.Deallocate(block.p);
                    live[index] = live.back();
                    live.pop_back();
                }
            }
            for (const Live& block : live)
                allocator.Deallocate(block.p);
            --running;
        });
    }
    // The main thread's frames go on while jobs run.
    while (running.load() > 0)
    {
        allocator.FrameMaintenance(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(corrupted.load(), 0);
    EXPECT_EQ(capture.Count(kLinearTestInvalidPointer), 0);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
    EXPECT_LE(allocator.GetBlockCount(), 8);
    capture.Clear();
    allocator.FrameMaintenance(true);
    EXPECT_EQ(capture.Count(kLinearTestRemaining), 0);
}
