#include "Runtime/Allocator/ThreadsafeLinearAllocator.h"

#include "Tools/Testing/AnswerWait.h"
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
    testwait::Until([&] {
        allocator.FrameMaintenance(false);
        return running.load() == 0;
    });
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

namespace
{
// Runs body on a thread of its own and waits for it.
template<class Body>
void LinearTestOnThread(Body body)
{
    std::thread thread(body);
    thread.join();
}
}

// Every thread counts its allocations and frees in a slot of its own and bumps in a stretch of
// the block it reserved: the figures must still add up across threads, wherever a block is freed.
TEST(ThreadsafeLinearAllocator, FiguresAddUpAcrossThreadsThatAllocateAndFreeEachOthersBlocks)
{
    LogCapture capture;
    ThreadsafeLinearAllocator allocator(kLinearTestMiB, 64, "ALLOC_TEMP_JOB");
    // Three threads take turns, so that each one's stretch lies between the others'.
    void* blocks[9] = {};
    size_t expected = 0;
    for (int round = 0; round < 3; ++round)
        for (int thread = 0; thread < 3; ++thread)
        {
            const size_t size = 40 + 100 * thread + 7 * round;
            LinearTestOnThread([&] { blocks[round * 3 + thread] = allocator.Allocate(size, 16); });
            ASSERT_NE(blocks[round * 3 + thread], nullptr);
            expected += LinearTestTotal(size, 16);
            EXPECT_EQ(allocator.GetAllocatedMemorySize(), expected) << "round " << round << ", thread " << thread;
        }
    for (void* p : blocks)
        EXPECT_TRUE(allocator.Contains(p));

    // Freed on other threads than the ones that allocated them; one is left.
    LinearTestOnThread([&] {
        for (int i = 0; i < 8; i += 2)
            allocator.Deallocate(blocks[i]);
    });
    LinearTestOnThread([&] {
        for (int i = 1; i < 8; i += 2)
            allocator.Deallocate(blocks[i]);
    });
    EXPECT_NE(allocator.GetAllocatedMemorySize(), 0u);
    allocator.FrameMaintenance(true);
    EXPECT_EQ(capture.Count(kLinearTestRemaining), 1);

    allocator.Deallocate(blocks[8]);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
    capture.Clear();
    allocator.FrameMaintenance(true);
    EXPECT_EQ(capture.Count(kLinearTestRemaining), 0);
    EXPECT_EQ(capture.Count(kLinearTestInvalidPointer), 0);
}

// A block's frame is counted in the slot of the thread that allocates it and taken back in the
// slot of the one that frees it: the four-frame warning still sees the one block left alive.
TEST(ThreadsafeLinearAllocator, FourFrameWarningCountsBlocksFreedOnOtherThreads)
{
    LogCapture capture;
    ThreadsafeLinearAllocator allocator(kLinearTestMiB, 64, "ALLOC_TEMP_JOB");
    void* kept = nullptr;
    void* returned = nullptr;
    LinearTestOnThread([&] {
        kept = allocator.Allocate(64, 16);
        returned = allocator.Allocate(64, 16);
    });
    allocator.Deallocate(returned);
    for (int frame = 1; frame <= 3; ++frame)
        allocator.FrameMaintenance(false);
    EXPECT_EQ(capture.Count(kLinearTestFourFrames), 0);
    allocator.FrameMaintenance(false);
    EXPECT_EQ(capture.Count(kLinearTestFourFrames), 1);
    LinearTestOnThread([&] { allocator.Deallocate(kept); });
    for (int frame = 0; frame < 8; ++frame)
        allocator.FrameMaintenance(false);
    EXPECT_EQ(capture.Count(kLinearTestFourFrames), 1);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
}

// A thread's reservation belongs to the block as it was: once the block drains and starts over
// from its start for other allocations, the thread's next request must not land in the stretch it
// held before.
TEST(ThreadsafeLinearAllocator, ReservationOfABlockThatStartedOverIsNotUsedAgain)
{
    LogCapture capture;
    const size_t blockSize = 64 * 1024;
    ThreadsafeLinearAllocator allocator(blockSize, 2, "ALLOC_TEMP_JOB");
    std::atomic<int> step{0};
    unsigned char* early = nullptr;
    unsigned char* late = nullptr;
    std::thread worker([&] {
        early = static_cast<unsigned char*>(allocator.Allocate(64, 16));
        allocator.Deallocate(early);
        step = 1;
        while (step.load() != 2)
            std::this_thread::yield();
        late = static_cast<unsigned char*>(allocator.Allocate(64, 16));
        if (late != nullptr)
            memset(late, 0xEE, 64);
        step = 3;
        while (step.load() != 4)
            std::this_thread::yield();
        allocator.Deallocate(late);
    });
    while (step.load() != 1)
        std::this_thread::yield();

    // Fill block 0 and block 1, freeing as we go, until block 0 starts over.
    std::vector<unsigned char*> mine;
    unsigned char* restarted = nullptr;
    for (int i = 0; i < 200 && restarted == nullptr; ++i)
    {
        unsigned char* p = static_cast<unsigned char*>(allocator.Allocate(1000, 16));
        ASSERT_NE(p, nullptr);
        if (i > 0 && p < early + 1000 && p + 1000 > early)
            restarted = p;
        else
            allocator.Deallocate(p);
    }
    ASSERT_NE(restarted, nullptr) << "block 0 never started over";
    memset(restarted, 0x11, 1000);
    step = 2;
    while (step.load() != 3)
        std::this_thread::yield();
    ASSERT_NE(late, nullptr);
    EXPECT_TRUE(late + 64 <= restarted || late >= restarted + 1000) << "the old reservation was used again";
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(restarted[i], 0x11) << "byte " << i;
    step = 4;
    worker.join();
    allocator.Deallocate(restarted);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(capture.Count(kLinearTestInvalidPointer), 0);
}

// More threads at once than there are slots: the ones beyond share a further slot and take the
// block's bytes one request at a time, and every figure still comes out right.
TEST(ThreadsafeLinearAllocator, ThreadsBeyondTheSlotsShareOneAndCountAlike)
{
    LogCapture capture;
    ThreadsafeLinearAllocator allocator(kLinearTestMiB, 64, "ALLOC_TEMP_JOB");
    const int threadCount = ThreadsafeLinearAllocator::kThreadSlotCount + 6;
    std::vector<void*> blocks(threadCount, nullptr);
    std::atomic<int> allocated{0};
    std::atomic<bool> release{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            blocks[t] = allocator.Allocate(100, 16);
            if (blocks[t] != nullptr)
                memset(blocks[t], t, 100);
            ++allocated;
            while (!release.load())
                std::this_thread::yield();
            // The first half frees its own block; the rest are freed by the main thread.
            if (t % 2 == 0)
                allocator.Deallocate(blocks[t]);
        });
    while (allocated.load() != threadCount)
        std::this_thread::yield();
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), threadCount * LinearTestTotal(100, 16));
    release = true;
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < threadCount; ++t)
    {
        ASSERT_NE(blocks[t], nullptr);
        if (t % 2 == 1)
        {
            EXPECT_EQ(static_cast<unsigned char*>(blocks[t])[99], t);
            allocator.Deallocate(blocks[t]);
        }
    }
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
    allocator.FrameMaintenance(true);
    EXPECT_EQ(capture.Count(kLinearTestRemaining), 0);
    EXPECT_EQ(capture.Count(kLinearTestInvalidPointer), 0);
}

// A thread that gives its slot up keeps its counts there: a block it left alive still counts, and
// the thread that takes the slot next counts on from there.
TEST(ThreadsafeLinearAllocator, SlotGivenUpAtThreadEndKeepsItsCounts)
{
    LogCapture capture;
    ThreadsafeLinearAllocator allocator(kLinearTestMiB, 64, "ALLOC_TEMP_JOB");
    void* left = nullptr;
    LinearTestOnThread([&] {
        left = allocator.Allocate(200, 16);
        allocator.ThreadCleanup();
    });
    void* next = nullptr;
    LinearTestOnThread([&] {
        next = allocator.Allocate(300, 16);
        allocator.Deallocate(next);
        allocator.ThreadCleanup();
    });
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), LinearTestTotal(200, 16) + LinearTestTotal(300, 16));
    allocator.FrameMaintenance(true);
    EXPECT_EQ(capture.Count(kLinearTestRemaining), 1);
    allocator.Deallocate(left);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
    capture.Clear();
    allocator.FrameMaintenance(true);
    EXPECT_EQ(capture.Count(kLinearTestRemaining), 0);
}

// Blocks 0 and 1 filled, block 2 current. Block 1 drains first, while block 2 is almost empty;
// block 0 drains once a quarter of block 2 is used, or never. Whichever block the allocator readied meanwhile, the switch
// out of block 2 takes the first drained block in index order, from its start: the address the
// block's first request got.
TEST(ThreadsafeLinearAllocator, SwitchTakesTheFirstDrainedBlockWhicheverDrainedFirst)
{
    const size_t blockSize = 64 * 1024;
    const size_t size = 1000;
    struct Case
    {
        bool blockZeroDrainsBeforeTheSwitch;
        int expectedBlock;
    };
    const Case cases[] = {{true, 0}, {false, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.blockZeroDrainsBeforeTheSwitch ? "block 0 drains too" : "block 0 stays in use");
        LogCapture capture;
        ThreadsafeLinearAllocator allocator(blockSize, 3, "ALLOC_TEMP_JOB");
        std::vector<void*> blocks[3];
        // A request lies in block k when it lies within the block from the first request there on
        // (that one sits at most an alignment plus a header past the block's start).
        auto inBlock = [&](const void* p, int k) {
            const uintptr_t first = reinterpret_cast<uintptr_t>(blocks[k].front());
            const uintptr_t start = first - (16 + kLinearTestHeaderSize);
            return reinterpret_cast<uintptr_t>(p) - start < blockSize;
        };
        blocks[0].push_back(allocator.Allocate(size, 16));
        for (int k = 0; k < 3; ++k)
        {
            // Fill block k until a request lands in a new block (the last block: until it is
            // a quarter full, past the point where the next block is looked for).
            for (;;)
            {
                void* p = allocator.Allocate(size, 16);
                ASSERT_NE(p, nullptr);
                if (k < 2 && allocator.GetBlockCount() == k + 2)
                {
                    blocks[k + 1].push_back(p);
                    break;
                }
                ASSERT_TRUE(inBlock(p, k));
                blocks[k].push_back(p);
                if (k == 2 && blocks[2].size() * LinearTestTotal(size, 16) > blockSize / 4)
                    break;
            }
            if (k == 1)
            {
                // Block 1 drains while block 2 is almost empty.
                for (size_t i = 1; i < blocks[1].size(); ++i)
                    allocator.Deallocate(blocks[1][i]);
                allocator.Deallocate(blocks[1][0]);
                blocks[1].resize(1);
            }
        }
        if (c.blockZeroDrainsBeforeTheSwitch)
            for (void* p : blocks[0])
                allocator.Deallocate(p);

        void* next = nullptr;
        std::vector<void*> rest;
        for (;;)
        {
            next = allocator.Allocate(size, 16);
            ASSERT_NE(next, nullptr);
            if (!inBlock(next, 2))
                break;
            rest.push_back(next);
        }
        EXPECT_EQ(next, blocks[c.expectedBlock].front());
        EXPECT_EQ(allocator.GetBlockCount(), 3);

        allocator.Deallocate(next);
        for (void* p : rest)
            allocator.Deallocate(p);
        for (void* p : blocks[2])
            allocator.Deallocate(p);
        if (!c.blockZeroDrainsBeforeTheSwitch)
            for (void* p : blocks[0])
                allocator.Deallocate(p);
        EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
        EXPECT_TRUE(capture.Entries().empty());
    }
}
