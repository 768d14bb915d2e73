#include "Runtime/Allocator/DynamicHeapAllocator.h"

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Allocator/TLSF.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Tools/Testing/LogCapture.h"

#include "Tools/Testing/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// Requests the system cannot serve must come back as null, as they do from the system allocator
// without the sanitizer.
extern "C" __attribute__((weak)) const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}
#endif

namespace
{
constexpr size_t kHeapTestMiB = 1024 * 1024;

bool HeapTestHolds(const void* p, size_t size, unsigned char value)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != value)
            return false;
    return true;
}

// A request no system can serve: past the user address space, yet clear of every size overflow.
constexpr size_t kHeapTestImpossibleSize = size_t(1) << 50;
}

TEST(DynamicHeapAllocator, FirstAllocationCreatesOnePoolThatItsFreeReleases)
{
    DynamicHeapAllocator heap(4 * kHeapTestMiB, 1024, false, "TEST_HEAP");
    EXPECT_EQ(0u, heap.GetReservedMemorySize());
    void* p = heap.Allocate(64, 16);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(4 * kHeapTestMiB, heap.GetReservedMemorySize());
    EXPECT_EQ(64u, heap.GetAllocatedMemorySize());
    EXPECT_EQ(1u, heap.GetNumberOfAllocations());
    EXPECT_TRUE(heap.Contains(p));

    heap.Deallocate(p);
    EXPECT_EQ(0u, heap.GetReservedMemorySize());
    EXPECT_EQ(0u, heap.GetAllocatedMemorySize());
    EXPECT_EQ(0u, heap.GetNumberOfAllocations());
    EXPECT_EQ(64u, heap.GetPeakAllocatedMemorySize());
}

TEST(DynamicHeapAllocator, RequestsAreCountedAtTheirRoundedClassSize)
{
    struct Case
    {
        size_t size;
        size_t alignment;
        size_t counted;
    };
    // Aligned, then (above 32 bytes) rounded to a multiple of 2^floor(log2(m / 32)).
    const Case cases[] = {
        {33, 16, 48},      // below 64 the step is 1
        {100, 16, 112},    // 112 / 32 = 3: step 2
        {1000, 16, 1008},  // 1008 / 32 = 31: step 16
        {3000, 16, 3008},  // 3008 / 32 = 94: step 64
        {5000, 16, 5120},  // 5008 / 32 = 156: step 128
        {1000, 64, 1024},  // aligned to 64 first
        {70000, 16, 71680},  // 70000 / 32 = 2187: step 2048
    };
    for (const Case& c : cases)
    {
        DynamicHeapAllocator heap(4 * kHeapTestMiB, 1024, false, "TEST_HEAP");
        void* p = heap.Allocate(c.size, c.alignment);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % c.alignment) << c.size;
        EXPECT_EQ(c.counted, heap.GetAllocatedMemorySize()) << c.size;
        EXPECT_EQ(c.counted, heap.GetPtrSize(p)) << c.size;
        heap.Deallocate(p);
    }

    // The smallest block is the pool's smallest block, whatever was asked.
    DynamicHeapAllocator heap(4 * kHeapTestMiB, 1024, false, "TEST_HEAP");
    void* tiny = heap.Allocate(1, 16);
    ASSERT_NE(nullptr, tiny);
    EXPECT_EQ(16u, heap.GetAllocatedMemorySize());
    heap.Deallocate(tiny);
}

TEST(DynamicHeapAllocator, SmallAndLargeRequestsUseSeparatePools)
{
    DynamicHeapAllocator heap(64 * 1024, 1024, false, "TEST_HEAP");
    void* small = heap.Allocate(100, 16);
    void* large = heap.Allocate(2000, 16);
    ASSERT_TRUE(small && large);
    EXPECT_EQ(2u * 64 * 1024, heap.GetReservedMemorySize());
    heap.Deallocate(small);
    EXPECT_EQ(64u * 1024, heap.GetReservedMemorySize());
    heap.Deallocate(large);
    EXPECT_EQ(0u, heap.GetReservedMemorySize());

    // Without a small-block limit every request shares one list.
    DynamicHeapAllocator single(64 * 1024, 0, false, "TEST_HEAP");
    small = single.Allocate(100, 16);
    large = single.Allocate(2000, 16);
    EXPECT_EQ(64u * 1024, single.GetReservedMemorySize());
    single.Deallocate(small);
    single.Deallocate(large);
}

TEST(DynamicHeapAllocator, QuarterPoolRequestsUseThePoolOnlyWhenTheRecentPoolHoldsThem)
{
    DynamicHeapAllocator heap(4 * kHeapTestMiB, 1024, false, "TEST_HEAP");

    // No pool yet: a quarter-pool request never creates one.
    void* first = heap.Allocate(kHeapTestMiB, 16);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(kHeapTestMiB, heap.GetReservedMemorySize());
    EXPECT_EQ(kHeapTestMiB, heap.GetPtrSize(first));
    heap.Deallocate(first);
    EXPECT_EQ(0u, heap.GetReservedMemorySize());

    // With a pool in the list, quarter-pool requests come from it while it has room.
    void* anchor = heap.Allocate(2000, 16);
    ASSERT_EQ(4 * kHeapTestMiB, heap.GetReservedMemorySize());
    std::vector<void*> quarters;
    for (int i = 0; i < 3; ++i)
    {
        quarters.push_back(heap.Allocate(kHeapTestMiB, 16));
        ASSERT_NE(nullptr, quarters.back());
        EXPECT_EQ(4 * kHeapTestMiB, heap.GetReservedMemorySize()) << i;
    }
    // The fourth no longer fits the pool: a large block, and still one pool.
    void* fourth = heap.Allocate(kHeapTestMiB, 16);
    ASSERT_NE(nullptr, fourth);
    EXPECT_EQ(5 * kHeapTestMiB, heap.GetReservedMemorySize());

    // A whole-pool request is always a large block.
    void* whole = heap.Allocate(4 * kHeapTestMiB, 16);
    ASSERT_NE(nullptr, whole);
    EXPECT_EQ(9 * kHeapTestMiB, heap.GetReservedMemorySize());
    EXPECT_EQ(4 * kHeapTestMiB, heap.GetPtrSize(whole));

    for (void* p : quarters)
        heap.Deallocate(p);
    heap.Deallocate(fourth);
    heap.Deallocate(whole);
    heap.Deallocate(anchor);
    EXPECT_EQ(0u, heap.GetReservedMemorySize());
    EXPECT_EQ(0u, heap.GetAllocatedMemorySize());
    EXPECT_EQ(0u, heap.GetBookKeepingMemorySize());
    EXPECT_EQ(0u, heap.GetNumberOfAllocations());
}

TEST(DynamicHeapAllocator, LargeBlocksHonourAlignmentAndReportTheRequestedSize)
{
    const size_t alignments[] = {16, 64, 4096};
    for (size_t alignment : alignments)
    {
        DynamicHeapAllocator heap(64 * 1024, 0, true, "TEST_HEAP");
        const size_t size = 100001;
        unsigned char* p = static_cast<unsigned char*>(heap.Allocate(size, alignment));
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % alignment) << alignment;
        EXPECT_EQ(size, heap.GetPtrSize(p));
        EXPECT_TRUE(heap.Contains(p));
        EXPECT_FALSE(heap.Contains(p + 16));
        EXPECT_EQ(size, heap.GetAllocatedMemorySize());
        EXPECT_EQ(size, heap.GetReservedMemorySize());
        // The system block holds the request, the worst pad and the header word.
        EXPECT_EQ(alignment - 1 + (sizeof(void*) == 8 ? 8u : 4u), heap.GetBookKeepingMemorySize());
        // Header word: size * 2 plus the padded flag; the pad below it is filled with 0xAA.
        size_t header;
        memcpy(&header, p - sizeof(size_t), sizeof(header));
        EXPECT_EQ(size * 2 + 1, header);
        size_t pad;
        memcpy(&pad, p - 2 * sizeof(size_t), sizeof(pad));
        ASSERT_GE(pad, sizeof(size_t));
        ASSERT_LT(pad, alignment);
        EXPECT_TRUE(HeapTestHolds(p - sizeof(size_t) - pad, pad - sizeof(size_t), 0xAA));
        memset(p, 0x3C, size);

        ASSERT_TRUE(heap.TryDeallocate(p));
        EXPECT_EQ(0u, heap.GetAllocatedMemorySize());
        EXPECT_EQ(0u, heap.GetReservedMemorySize());
        EXPECT_EQ(0u, heap.GetBookKeepingMemorySize());
        EXPECT_FALSE(heap.TryDeallocate(p));
    }
}

TEST(DynamicHeapAllocator, SizesWhoseRoundingPassesTheAddressSpaceAreRefused)
{
    const size_t sizes[] = {SIZE_MAX, SIZE_MAX - 10, SIZE_MAX - 100, SIZE_MAX / 2 * 2 - (size_t(1) << 40)};
    for (size_t size : sizes)
    {
        LogCapture log;
        ConsoleCapture console;
        DynamicHeapAllocator heap(4 * kHeapTestMiB, 1024, true, "TEST_HEAP");
        EXPECT_EQ(nullptr, heap.Allocate(size, 16)) << size;
        std::vector<CapturedLogEntry> entries = log.Entries();
        ASSERT_EQ(1u, entries.size()) << size;
        EXPECT_EQ("Size overflow in allocator.", entries[0].message);
        EXPECT_EQ(0x11u, entries[0].mode);
        EXPECT_EQ(0u, heap.GetReservedMemorySize());
    }
}

TEST(DynamicHeapAllocator, RequestTheSystemCannotServePrintsFourProbesThenOutOfMemory)
{
    DynamicHeapAllocator heap(4 * kHeapTestMiB, 1024, false, "TEST_HEAP");
    ConsoleCapture console;
    EXPECT_EQ(nullptr, heap.Allocate(kHeapTestImpossibleSize, 16));
    std::string expected;
    for (int attempt = 1; attempt <= 4; ++attempt)
        expected += "DynamicHeapAllocator allocation probe " + std::to_string(attempt) +
                    " failed - Could not get memory for large allocation 1125899906842624.\n";
    expected += "DynamicHeapAllocator out of memory - Could not get memory for large allocation 1125899906842624!\n";
    EXPECT_EQ(expected, console.Output());
    EXPECT_EQ(0u, heap.GetReservedMemorySize());
    EXPECT_EQ(0u, heap.GetNumberOfAllocations());
}

TEST(DynamicHeapAllocator, ReallocateGrowsInPlaceAndMovesBetweenPoolsAndLargeBlocks)
{
    DynamicHeapAllocator heap(64 * 1024, 0, false, "TEST_HEAP");
    unsigned char* p = static_cast<unsigned char*>(heap.Allocate(100, 16));
    ASSERT_NE(nullptr, p);
    memset(p, 0x42, 100);
    EXPECT_EQ(112u, heap.GetAllocatedMemorySize());

    // Room after it: in place, rounded to the alignment only.
    unsigned char* grown = static_cast<unsigned char*>(heap.Reallocate(p, 200, 16));
    EXPECT_EQ(p, grown);
    EXPECT_EQ(208u, heap.GetAllocatedMemorySize());
    EXPECT_EQ(208u, heap.GetPtrSize(grown));

    // Past the pool: a large block with the contents.
    unsigned char* large = static_cast<unsigned char*>(heap.Reallocate(grown, 256 * 1024, 16));
    ASSERT_NE(nullptr, large);
    EXPECT_TRUE(HeapTestHolds(large, 100, 0x42));
    EXPECT_EQ(256u * 1024, heap.GetPtrSize(large));
    EXPECT_EQ(256u * 1024, heap.GetAllocatedMemorySize());
    EXPECT_EQ(1u, heap.GetNumberOfAllocations());
    EXPECT_EQ(256u * 1024, heap.GetReservedMemorySize());

    // And back into a pool.
    unsigned char* back = static_cast<unsigned char*>(heap.Reallocate(large, 50, 16));
    ASSERT_NE(nullptr, back);
    EXPECT_TRUE(HeapTestHolds(back, 50, 0x42));
    EXPECT_EQ(64u, heap.GetAllocatedMemorySize());
    EXPECT_EQ(64u * 1024, heap.GetReservedMemorySize());

    // No memory for the new size: null, and the old block is untouched.
    {
        ConsoleCapture console;
        EXPECT_EQ(nullptr, heap.Reallocate(back, kHeapTestImpossibleSize, 16));
    }
    EXPECT_TRUE(heap.Contains(back));
    EXPECT_TRUE(HeapTestHolds(back, 50, 0x42));

    EXPECT_EQ(nullptr, heap.Reallocate(back, 0, 16));
    EXPECT_EQ(0u, heap.GetNumberOfAllocations());
    EXPECT_EQ(0u, heap.GetReservedMemorySize());
    void* fresh = heap.Reallocate(nullptr, 40, 16);
    ASSERT_NE(nullptr, fresh);
    heap.Deallocate(fresh);
}

// A buffer that grows past the pools is resized by the system, which moves its pages: the heap
// never holds the old bytes beside the new block, so its peak is the new size alone. A block
// aligned beyond what the system's blocks have still moves by copying, its contents kept.
TEST(DynamicHeapAllocator, ALargeBlockGrowsWithoutHoldingItsOldBytesBesideTheNew)
{
    const size_t alignments[] = {1, 8, 16, 4096};
    for (size_t alignment : alignments)
    {
        DynamicHeapAllocator heap(kHeapTestMiB, 0, true, "TEST_HEAP");
        const size_t first = 4 * kHeapTestMiB;
        unsigned char* p = static_cast<unsigned char*>(heap.Allocate(first, alignment));
        ASSERT_NE(nullptr, p);
        memset(p, 0x5A, first);
        size_t kept = first;
        for (size_t size : {16 * kHeapTestMiB, 64 * kHeapTestMiB, 2 * kHeapTestMiB})
        {
            unsigned char* q = static_cast<unsigned char*>(heap.Reallocate(p, size, alignment));
            ASSERT_NE(nullptr, q) << alignment << " " << size;
            kept = std::min(kept, size);
            EXPECT_TRUE(HeapTestHolds(q, kept, 0x5A)) << alignment << " " << size;
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(q) % alignment) << alignment << " " << size;
            EXPECT_EQ(size, heap.GetPtrSize(q));
            EXPECT_EQ(size, heap.GetAllocatedMemorySize());
            EXPECT_EQ(size, heap.GetReservedMemorySize());
            EXPECT_EQ(alignment - 1 + sizeof(size_t), heap.GetBookKeepingMemorySize()) << alignment << " " << size;
            EXPECT_EQ(1u, heap.GetNumberOfAllocations());
            p = q;
        }
        const size_t peak = heap.GetPeakAllocatedMemorySize();
        if (alignment <= 16)
            EXPECT_EQ(64 * kHeapTestMiB, peak) << alignment;
        else
            EXPECT_EQ(80 * kHeapTestMiB, peak) << "the copy holds both blocks";
        ASSERT_TRUE(heap.TryDeallocate(p));
        EXPECT_EQ(0u, heap.GetAllocatedMemorySize());
        EXPECT_EQ(0u, heap.GetReservedMemorySize());
        EXPECT_EQ(0u, heap.GetBookKeepingMemorySize());
    }
}

TEST(DynamicHeapAllocator, ForeignPointersAreNotOwned)
{
    DynamicHeapAllocator heap(64 * 1024, 0, false, "TEST_HEAP");
    void* own = heap.Allocate(64, 16);
    int onStack = 0;
    void* fromSystem = malloc(64);
    EXPECT_FALSE(heap.Contains(&onStack));
    EXPECT_FALSE(heap.Contains(fromSystem));
    EXPECT_FALSE(heap.TryDeallocate(&onStack));
    EXPECT_FALSE(heap.TryDeallocate(fromSystem));
    EXPECT_TRUE(heap.TryDeallocate(nullptr));
    EXPECT_EQ(1u, heap.GetNumberOfAllocations());
    free(fromSystem);
    heap.Deallocate(own);
}

TEST(DynamicHeapAllocator, EveryPoolIsTriedBeforeANewOneAndEmptyPoolsAreReleased)
{
    DynamicHeapAllocator heap(16 * 1024, 0, false, "TEST_HEAP");
    // Fill pools until a fourth would be needed; that block goes again, taking its pool with it,
    // so that every remaining pool is full.
    std::vector<void*> blocks;
    int pools = 0;
    for (;;)
    {
        void* p = heap.Allocate(1000, 16);
        ASSERT_NE(nullptr, p);
        const int now = static_cast<int>(heap.GetReservedMemorySize() / (16 * 1024));
        if (now > pools && pools == 3)
        {
            heap.Deallocate(p);
            break;
        }
        pools = now;
        blocks.push_back(p);
    }
    ASSERT_EQ(3u * 16 * 1024, heap.GetReservedMemorySize());
    EXPECT_EQ(blocks.size() * 1008, heap.GetAllocatedMemorySize());
    EXPECT_TRUE(heap.CheckIntegrity());

    // A hole in the oldest pool is found although the most recent pool is full.
    heap.Deallocate(blocks[0]);
    void* again = heap.Allocate(1000, 16);
    EXPECT_EQ(blocks[0], again);
    EXPECT_EQ(3u * 16 * 1024, heap.GetReservedMemorySize());
    blocks[0] = again;

    for (void* p : blocks)
        heap.Deallocate(p);
    EXPECT_EQ(0u, heap.GetReservedMemorySize());
    EXPECT_EQ(0u, heap.GetAllocatedMemorySize());
}

TEST(DynamicHeapAllocator, CheckIntegrityReportsACorruptedPool)
{
    DynamicHeapAllocator heap(64 * 1024, 0, false, "TEST_HEAP");
    void* a = heap.Allocate(64, 16);
    void* b = heap.Allocate(64, 16);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(heap.CheckIntegrity());
    size_t* sizeWord = reinterpret_cast<size_t*>(static_cast<char*>(b) - sizeof(size_t));
    const size_t saved = *sizeWord;
    *sizeWord ^= 2;
    EXPECT_FALSE(heap.CheckIntegrity());
    *sizeWord = saved;
    EXPECT_TRUE(heap.CheckIntegrity());
    heap.Deallocate(a);
    heap.Deallocate(b);
}

TEST(DynamicHeapAllocator, BlockWalkersCountPoolBlocksByPowerOfTwoSize)
{
    DynamicHeapAllocator heap(4 * kHeapTestMiB, 0, false, "TEST_HEAP");
    // Alignments up to the 16-byte granularity need no alignment gaps, so the pool holds exactly
    // these blocks and its tail.
    std::vector<void*> blocks;
    for (int i = 0; i < 3; ++i)
        blocks.push_back(heap.Allocate(100, 8));  // 104, then 112 bytes at the granularity: bucket 6
    blocks.push_back(heap.Allocate(1000, 8));     // 1008 bytes: bucket 9
    blocks.push_back(heap.Allocate(20000, 8));    // 20480 bytes: bucket 14

    uint32_t used[16] = {};
    heap.CountUsedBlocksBySize(used, 16);
    uint32_t expectedUsed[16] = {};
    expectedUsed[6] = 3;
    expectedUsed[9] = 1;
    expectedUsed[14] = 1;
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(expectedUsed[i], used[i]) << i;

    // Clamped into the last bucket, and added to what the caller's array holds.
    uint32_t clamped[8] = {0, 0, 0, 0, 0, 0, 0, 5};
    heap.CountUsedBlocksBySize(clamped, 8);
    EXPECT_EQ(3u, clamped[6]);
    EXPECT_EQ(5u + 2u, clamped[7]);

    // One free block: the tail of a 4 MiB pool, bucket 21.
    uint32_t free[32] = {};
    heap.CountFreeBlocksBySize(free, 32);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(i == 21 ? 1u : 0u, free[i]) << i;

    heap.Deallocate(blocks[1]);
    uint32_t freeAfter[32] = {};
    heap.CountFreeBlocksBySize(freeAfter, 32);
    EXPECT_EQ(1u, freeAfter[6]);
    for (void* p : blocks)
        heap.Deallocate(p);
}

TEST(DynamicHeapAllocator, ContainsAndGetPtrSizeAnswerOtherThreadsOnAnUnlockedHeap)
{
    DynamicHeapAllocator heap(64 * 1024, 0, false, "TEST_HEAP");
    void* pooled = heap.Allocate(1000, 16);
    void* large = heap.Allocate(100000, 16);
    bool containsPooled = false, containsLarge = false, containsForeign = true;
    size_t pooledSize = 0, largeSize = 0;
    int onStack = 0;
    std::thread worker([&] {
        containsPooled = heap.Contains(pooled);
        containsLarge = heap.Contains(large);
        containsForeign = heap.Contains(&onStack);
        pooledSize = heap.GetPtrSize(pooled);
        largeSize = heap.GetPtrSize(large);
    });
    worker.join();
    EXPECT_TRUE(containsPooled);
    EXPECT_TRUE(containsLarge);
    EXPECT_FALSE(containsForeign);
    EXPECT_EQ(1008u, pooledSize);
    EXPECT_EQ(100000u, largeSize);
    heap.Deallocate(pooled);
    heap.Deallocate(large);
}

TEST(DynamicHeapAllocator, EightThreadsShareALockedHeap)
{
    DynamicHeapAllocator heap(256 * 1024, 1024, true, "TEST_HEAP_THREAD");
    std::atomic<int> faults{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back([&heap, &faults, t] {
            std::mt19937 random(t + 1);
            struct Block
            {
                unsigned char* p;
                size_t size;
                unsigned char fill;
            };
            std::vector<Block> live;
            for (int step = 0; step < 20000; ++step)
            {
                if (live.size() < 64 && (live.empty() || random() % 2 == 0))
                {
                    size_t size = 1 + random() % (random() % 16 == 0 ? 100000 : 2000);
                    unsigned char* p = static_cast<unsigned char*>(heap.Allocate(size, 16));
                    if (p == nullptr || reinterpret_cast<uintptr_t>(p) % 16 != 0)
                    {
                        ++faults;
                        continue;
                    }
                    unsigned char fill = static_cast<unsigned char>(t * 16 + step);
                    memset(p, fill, size);
                    live.push_back({p, size, fill});
                }
                else
                {
                    size_t index = random() % live.size();
                    Block block = live[index];
                    live[index] = live.back();
                    live.pop_back();
                    if (!HeapTestHolds(block.p, block.size, block.fill))
                        ++faults;
                    if (random() % 4 == 0)
                    {
                        size_t size = 1 + random() % 4000;
                        unsigned char* q = static_cast<unsigned char*>(heap.Reallocate(block.p, size, 16));
                        if (q == nullptr || !HeapTestHolds(q, std::min(size, block.size), block.fill))
                        {
                            ++faults;
                            continue;
                        }
                        memset(q, block.fill, size);
                        live.push_back({q, size, block.fill});
                    }
                    else if (!heap.TryDeallocate(block.p))
                    {
                        ++faults;
                    }
                }
            }
            for (const Block& block : live)
            {
                if (!HeapTestHolds(block.p, block.size, block.fill))
                    ++faults;
                heap.Deallocate(block.p);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, faults.load());
    EXPECT_TRUE(heap.CheckIntegrity());
    EXPECT_EQ(0u, heap.GetNumberOfAllocations());
    EXPECT_EQ(0u, heap.GetAllocatedMemorySize());
    EXPECT_EQ(0u, heap.GetReservedMemorySize());
    EXPECT_EQ(0u, heap.GetBookKeepingMemorySize());
}

// ---------------------------------------------------------------------------------------------
// The front cache

TEST(DynamicHeapAllocatorFrontCache, HeldBlocksCountAsFreedAndComeBackForTheirClass)
{
    DynamicHeapAllocator heap(4 * kHeapTestMiB, 1024, false, "TEST_HEAP");
    heap.EnableFrontCache();
    ASSERT_TRUE(heap.HasFrontCache());
    void* anchor = heap.Allocate(500, 16);
    void* block = heap.Allocate(40, 16);  // a 48-byte pool block
    ASSERT_TRUE(anchor && block);
    EXPECT_EQ(512u + 48u, heap.GetAllocatedMemorySize());
    EXPECT_EQ(2u, heap.GetNumberOfAllocations());

    heap.Deallocate(block);
    EXPECT_EQ(512u, heap.GetAllocatedMemorySize());
    EXPECT_EQ(1u, heap.GetNumberOfAllocations());
    EXPECT_EQ(512u + 48u, heap.GetPeakAllocatedMemorySize());
    EXPECT_EQ(4 * kHeapTestMiB, heap.GetReservedMemorySize());

    // Any request of the same class gets the block back, counted at its pool size.
    void* again = heap.Allocate(33, 4);
    EXPECT_EQ(block, again);
    EXPECT_EQ(48u, heap.GetPtrSize(again));
    EXPECT_EQ(512u + 48u, heap.GetAllocatedMemorySize());
    EXPECT_EQ(2u, heap.GetNumberOfAllocations());

    // Neither another class nor a stricter alignment takes a held block.
    heap.Deallocate(again);
    void* otherClass = heap.Allocate(64, 16);
    void* wide = heap.Allocate(40, 64);
    EXPECT_NE(block, otherClass);
    EXPECT_NE(block, wide);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(wide) % 64);
    // The 64-byte alignment rounds the 40 bytes to 64.
    EXPECT_EQ(512u + 64u + 64u, heap.GetAllocatedMemorySize());
    EXPECT_EQ(3u, heap.GetNumberOfAllocations());

    for (void* p : {anchor, otherClass, wide})
        heap.Deallocate(p);
    EXPECT_EQ(0u, heap.GetAllocatedMemorySize());
    EXPECT_EQ(0u, heap.GetNumberOfAllocations());
    EXPECT_EQ(0u, heap.GetReservedMemorySize());
}

// A held block handed out again is a block made like any other, and it can set a new peak: here a
// block of another class raised the figures while the held block waited.
TEST(DynamicHeapAllocatorFrontCache, TakingAHeldBlockCountsItAsMadeAndCanRaiseThePeak)
{
    DynamicHeapAllocator heap(4 * kHeapTestMiB, 1024, false, "TEST_HEAP");
    heap.EnableFrontCache();
    void* anchor = heap.Allocate(500, 16);
    void* block = heap.Allocate(40, 16);
    ASSERT_TRUE(anchor && block);
    heap.Deallocate(block);
    void* wide = heap.Allocate(40, 64);
    ASSERT_NE(block, wide);
    EXPECT_EQ(512u + 64u, heap.GetPeakAllocatedMemorySize());
    EXPECT_EQ(3u, heap.GetAllocationsMade());

    void* again = heap.Allocate(40, 16);
    EXPECT_EQ(block, again);
    EXPECT_EQ(512u + 64u + 48u, heap.GetAllocatedMemorySize());
    EXPECT_EQ(512u + 64u + 48u, heap.GetPeakAllocatedMemorySize());
    EXPECT_EQ(4u, heap.GetAllocationsMade());
    EXPECT_EQ(3u, heap.GetNumberOfAllocations());

    // Freed and taken again below the peak, it leaves the peak where it was.
    heap.Deallocate(wide);
    heap.Deallocate(again);
    EXPECT_EQ(block, heap.Allocate(33, 8));
    EXPECT_EQ(512u + 48u, heap.GetAllocatedMemorySize());
    EXPECT_EQ(512u + 64u + 48u, heap.GetPeakAllocatedMemorySize());
    EXPECT_EQ(5u, heap.GetAllocationsMade());
    EXPECT_EQ(2u, heap.GetNumberOfAllocations());

    heap.Deallocate(block);
    heap.Deallocate(anchor);
    EXPECT_EQ(0u, heap.GetAllocatedMemorySize());
    EXPECT_EQ(0u, heap.GetNumberOfAllocations());
}

// A pool is released as soon as nothing in it is in use, whatever the cache holds of it, and the
// cache keeps nothing of a released pool: the next blocks come from a new pool and are whole.
TEST(DynamicHeapAllocatorFrontCache, PoolIsReleasedWhenItsLastBlockInUseIsFreed)
{
    for (size_t lastSize : {size_t(64), size_t(2000)})
    {
        DynamicHeapAllocator heap(64 * 1024, 1024, false, "TEST_HEAP");
        heap.EnableFrontCache();
        void* a = heap.Allocate(64, 16);
        void* b = heap.Allocate(64, 16);
        void* c = heap.Allocate(32, 16);
        void* last = heap.Allocate(lastSize, 16);
        ASSERT_TRUE(a && b && c && last);
        heap.Deallocate(a);
        heap.Deallocate(c);
        heap.Deallocate(b);
        EXPECT_EQ(64u * 1024, heap.GetReservedMemorySize()) << lastSize;
        heap.Deallocate(last);
        EXPECT_EQ(0u, heap.GetReservedMemorySize()) << lastSize;
        EXPECT_EQ(0u, heap.GetAllocatedMemorySize()) << lastSize;
        EXPECT_EQ(0u, heap.GetNumberOfAllocations()) << lastSize;

        void* fresh = heap.Allocate(64, 16);
        ASSERT_NE(nullptr, fresh);
        EXPECT_EQ(64u * 1024, heap.GetReservedMemorySize());
        memset(fresh, 0x5A, 64);
        EXPECT_TRUE(heap.CheckIntegrity());
        heap.Deallocate(fresh);
        EXPECT_EQ(0u, heap.GetReservedMemorySize());
    }
}

// Held blocks go back to their pool before the heap takes more memory from the system: a request
// that fits only once they are merged with their free neighbours comes from the same pool.
TEST(DynamicHeapAllocatorFrontCache, HeldBlocksReturnToTheirPoolBeforeTheHeapGrows)
{
    DynamicHeapAllocator heap(16 * 1024, 0, false, "TEST_HEAP");
    heap.EnableFrontCache();
    std::vector<void*> blocks;
    while (heap.GetReservedMemorySize() <= 16 * 1024)
    {
        void* p = heap.Allocate(240, 16);
        ASSERT_NE(nullptr, p);
        blocks.push_back(p);
    }
    // The last block opened a second pool; it goes, and with it that pool.
    heap.Deallocate(blocks.back());
    blocks.pop_back();
    ASSERT_EQ(16u * 1024, heap.GetReservedMemorySize());
    // Sixteen neighbours held by the cache: 4 KiB that no pool block is free for.
    for (size_t i = 10; i < 26; ++i)
        heap.Deallocate(blocks[i]);
    EXPECT_EQ((blocks.size() - 16) * 240, heap.GetAllocatedMemorySize());

    void* wide = heap.Allocate(3000, 16);
    ASSERT_NE(nullptr, wide);
    EXPECT_EQ(16u * 1024, heap.GetReservedMemorySize());
    EXPECT_TRUE(static_cast<char*>(wide) >= static_cast<char*>(blocks[10]) &&
                static_cast<char*>(wide) < static_cast<char*>(blocks[26]));
    heap.Deallocate(wide);
    for (size_t i = 0; i < blocks.size(); ++i)
        if (i < 10 || i >= 26)
            heap.Deallocate(blocks[i]);
    EXPECT_EQ(0u, heap.GetReservedMemorySize());
    EXPECT_EQ(0u, heap.GetAllocatedMemorySize());
}

// The walkers and the integrity check see the pools as a heap without the cache would: the held
// blocks free and merged.
TEST(DynamicHeapAllocatorFrontCache, WalkersSeeHeldBlocksAsTheFreeBlocksTheyAre)
{
    DynamicHeapAllocator cached(4 * kHeapTestMiB, 0, false, "TEST_HEAP");
    DynamicHeapAllocator plain(4 * kHeapTestMiB, 0, false, "TEST_HEAP");
    cached.EnableFrontCache();
    std::vector<void*> cachedBlocks, plainBlocks;
    for (int i = 0; i < 40; ++i)
    {
        const size_t size = 16 + (i * 37) % 240;
        cachedBlocks.push_back(cached.Allocate(size, 16));
        plainBlocks.push_back(plain.Allocate(size, 16));
    }
    for (int i = 0; i < 40; i += 3)
    {
        cached.Deallocate(cachedBlocks[i]);
        plain.Deallocate(plainBlocks[i]);
    }
    uint32_t cachedFree[32] = {}, plainFree[32] = {}, cachedUsed[32] = {}, plainUsed[32] = {};
    cached.CountFreeBlocksBySize(cachedFree, 32);
    plain.CountFreeBlocksBySize(plainFree, 32);
    cached.CountUsedBlocksBySize(cachedUsed, 32);
    plain.CountUsedBlocksBySize(plainUsed, 32);
    for (int i = 0; i < 32; ++i)
    {
        EXPECT_EQ(plainFree[i], cachedFree[i]) << "free bucket " << i;
        EXPECT_EQ(plainUsed[i], cachedUsed[i]) << "used bucket " << i;
    }
    EXPECT_TRUE(cached.CheckIntegrity());
    for (int i = 0; i < 40; ++i)
        if (i % 3 != 0)
        {
            cached.Deallocate(cachedBlocks[i]);
            plain.Deallocate(plainBlocks[i]);
        }
    EXPECT_EQ(0u, cached.GetReservedMemorySize());
}

// Under a long mix of small and large requests, frees in any order and reallocations, the
// statistics always say what the callers hold: the sum of the blocks' sizes, their number, and a
// peak that never falls; once everything is freed nothing stays reserved.
TEST(DynamicHeapAllocatorFrontCache, StatisticsFollowTheBlocksInUseUnderAMixedLoad)
{
    DynamicHeapAllocator heap(64 * 1024, 1024, false, "TEST_HEAP");
    heap.EnableFrontCache();
    std::mt19937 random(4242);
    std::vector<void*> live;
    size_t peak = 0;
    for (int step = 0; step < 20000; ++step)
    {
        const uint32_t action = random() % 10;
        if (action < 5 || live.empty())
        {
            const size_t size = random() % 8 == 0 ? 300 + random() % 20000 : 1 + random() % 256;
            const size_t alignment = random() % 6 == 0 ? 64 : 16;
            void* p = heap.Allocate(size, alignment);
            ASSERT_NE(nullptr, p);
            ASSERT_EQ(0u, reinterpret_cast<uintptr_t>(p) % alignment);
            memset(p, 0x33, size);
            live.push_back(p);
        }
        else if (action < 9)
        {
            const size_t index = random() % live.size();
            heap.Deallocate(live[index]);
            live[index] = live.back();
            live.pop_back();
        }
        else
        {
            const size_t index = random() % live.size();
            void* p = heap.Reallocate(live[index], 1 + random() % 600, 16);
            ASSERT_NE(nullptr, p);
            live[index] = p;
        }
        size_t held = 0;
        for (void* p : live)
            held += heap.GetPtrSize(p);
        ASSERT_EQ(held, heap.GetAllocatedMemorySize()) << "step " << step;
        ASSERT_EQ(live.size(), heap.GetNumberOfAllocations()) << "step " << step;
        ASSERT_GE(heap.GetPeakAllocatedMemorySize(), peak);
        peak = heap.GetPeakAllocatedMemorySize();
        ASSERT_GE(peak, held);
    }
    EXPECT_TRUE(heap.CheckIntegrity());
    for (void* p : live)
        heap.Deallocate(p);
    EXPECT_EQ(0u, heap.GetAllocatedMemorySize());
    EXPECT_EQ(0u, heap.GetNumberOfAllocations());
    EXPECT_EQ(0u, heap.GetReservedMemorySize());
}

TEST(DynamicHeapAllocatorFrontCache, LockedHeapsKeepNoCache)
{
    DynamicHeapAllocator heap(64 * 1024, 1024, true, "TEST_HEAP_THREAD");
    heap.EnableFrontCache();
    EXPECT_FALSE(heap.HasFrontCache());
    void* a = heap.Allocate(64, 16);
    void* anchor = heap.Allocate(64, 16);
    heap.Deallocate(a);
    EXPECT_EQ(nullptr, heap.TakeFromFrontCache(64, 16));
    heap.Deallocate(anchor);
    EXPECT_EQ(0u, heap.GetReservedMemorySize());
}

// ---------------------------------------------------------------------------------------------
// The inline paths of a heap with a front cache

namespace
{
struct HeapFigures
{
    size_t allocated;
    size_t peak;
    size_t reserved;
    uint32_t count;
    bool operator==(const HeapFigures&) const = default;
};

HeapFigures FiguresOf(const DynamicHeapAllocator& heap)
{
    return {heap.GetAllocatedMemorySize(), heap.GetPeakAllocatedMemorySize(), heap.GetReservedMemorySize(),
            heap.GetNumberOfAllocations()};
}

std::string Describe(const HeapFigures& figures)
{
    return "allocated " + std::to_string(figures.allocated) + ", peak " + std::to_string(figures.peak) +
           ", reserved " + std::to_string(figures.reserved) + ", count " + std::to_string(figures.count);
}
}

// Two heaps take the same long load, one through Allocate and TryDeallocate as the dual-thread
// allocator's general path calls them (alignment already rounded), the other through the inline
// paths in the entry points' order (the front cache with the caller's alignment, then the most
// recent pool; the recent pools' free, then the others'), falling back to the general ones only
// when they decline.
// Both must count the same after every step, release and reuse pools alike and end with the same
// blocks. Alignments above 16 are left out: where their gaps fall depends on the pools' addresses,
// which differ between the two heaps.
TEST(DynamicHeapAllocatorInlinePaths, ServeAndFreeExactlyAsTheGeneralPathsDo)
{
    DynamicHeapAllocator general(64 * 1024, 1024, false, "TEST_HEAP_GENERAL");
    DynamicHeapAllocator inlined(64 * 1024, 1024, false, "TEST_HEAP_INLINE");
    general.EnableFrontCache();
    inlined.EnableFrontCache();
    struct Pair
    {
        void* general;
        void* inlined;
        size_t size;
        unsigned char fill;
    };
    std::vector<Pair> live;
    std::mt19937 random(3030);
    const size_t alignments[] = {1, 4, 8, 16, 16, 16, 16, 16};
    int inlineAllocations = 0, declinedAllocations = 0, inlineFrees = 0, declinedFrees = 0;
    for (int step = 0; step < 30000; ++step)
    {
        if (random() % 100 < 52 || live.empty())
        {
            const uint32_t kind = random() % 20;
            const size_t size = kind == 0 ? 20000 + random() % 60000 : kind < 4 ? 257 + random() % 3000 : random() % 257;
            const size_t alignment = alignments[random() % 8];
            void* a = general.Allocate(size, AlignmentForAllocator(alignment));
            void* b = inlined.TakeFromFrontCache(size, alignment);
            if (b == nullptr)
                b = inlined.AllocateWithoutGrowth(size);
            if (b != nullptr)
                ++inlineAllocations;
            else
            {
                ++declinedAllocations;
                b = inlined.Allocate(size, AlignmentForAllocator(alignment));
            }
            ASSERT_TRUE(a && b) << "step " << step;
            ASSERT_EQ(general.GetPtrSize(a), inlined.GetPtrSize(b)) << "step " << step << " size " << size << " alignment " << alignment;
            ASSERT_EQ(0u, reinterpret_cast<uintptr_t>(b) % 16);
            const unsigned char fill = static_cast<unsigned char>(step);
            memset(b, fill, size);
            live.push_back({a, b, size, fill});
        }
        else
        {
            const size_t index = random() % live.size();
            const Pair pair = live[index];
            live[index] = live.back();
            live.pop_back();
            ASSERT_TRUE(HeapTestHolds(pair.inlined, pair.size, pair.fill)) << "step " << step;
            EXPECT_TRUE(general.TryDeallocate(pair.general));
            if (inlined.TryDeallocateRecentPoolBlock(pair.inlined) || inlined.TryDeallocateOlderPoolBlock(pair.inlined))
                ++inlineFrees;
            else
            {
                ++declinedFrees;
                EXPECT_TRUE(inlined.TryDeallocate(pair.inlined));
            }
        }
        ASSERT_EQ(FiguresOf(general), FiguresOf(inlined))
            << "step " << step << ": general " << Describe(FiguresOf(general)) << "; inline " << Describe(FiguresOf(inlined));
    }
    // Both kinds of step were taken on each side.
    EXPECT_GT(inlineAllocations, 1000);
    EXPECT_GT(declinedAllocations, 500);
    EXPECT_GT(inlineFrees, 1000);
    EXPECT_GT(declinedFrees, 300);

    uint32_t generalFree[32] = {}, inlinedFree[32] = {}, generalUsed[32] = {}, inlinedUsed[32] = {};
    general.CountFreeBlocksBySize(generalFree, 32);
    inlined.CountFreeBlocksBySize(inlinedFree, 32);
    general.CountUsedBlocksBySize(generalUsed, 32);
    inlined.CountUsedBlocksBySize(inlinedUsed, 32);
    for (int i = 0; i < 32; ++i)
    {
        EXPECT_EQ(generalFree[i], inlinedFree[i]) << "free bucket " << i;
        EXPECT_EQ(generalUsed[i], inlinedUsed[i]) << "used bucket " << i;
    }
    EXPECT_TRUE(inlined.CheckIntegrity());
    for (const Pair& pair : live)
    {
        general.Deallocate(pair.general);
        EXPECT_TRUE(inlined.TryDeallocateRecentPoolBlock(pair.inlined) ||
                    inlined.TryDeallocateOlderPoolBlock(pair.inlined) || inlined.TryDeallocate(pair.inlined));
    }
    EXPECT_EQ(0u, inlined.GetAllocatedMemorySize());
    EXPECT_EQ(0u, inlined.GetNumberOfAllocations());
    EXPECT_EQ(0u, inlined.GetReservedMemorySize());
}

// Every request the inline allocation does not serve leaves the heap as it was, so that the
// general path that follows serves it as if the inline path had not been asked.
TEST(DynamicHeapAllocatorInlinePaths, AllocationDeclinesWithoutChangingAnything)
{
    constexpr size_t kPoolSize = 64 * 1024;
    DynamicHeapAllocator heap(kPoolSize, 1024, false, "TEST_HEAP");
    heap.EnableFrontCache();
    // Before the first pool exists, nothing is served inline: the pool comes from the general path.
    EXPECT_EQ(nullptr, heap.AllocateWithoutGrowth(64));
    EXPECT_EQ(0u, heap.GetReservedMemorySize());

    void* small = heap.Allocate(64, 16);
    void* cached = heap.Allocate(64, 16);
    // Three quarters of the large-block pool, so that the next such request needs another pool.
    void* bulk[3];
    for (void*& p : bulk)
        p = heap.Allocate(15 * 1024, 16);
    ASSERT_TRUE(small && cached && bulk[0] && bulk[1] && bulk[2]);
    heap.Deallocate(cached);
    ASSERT_EQ(2 * kPoolSize, heap.GetReservedMemorySize());

    struct Case
    {
        const char* what;
        size_t size;
    };
    const Case cases[] = {
        {"zero size", 0},
        {"a pool's size", kPoolSize},
        {"more than a pool", kPoolSize + 1},
        {"more than the recent pool holds", 20 * 1024},
    };
    for (const Case& request : cases)
    {
        const HeapFigures before = FiguresOf(heap);
        EXPECT_EQ(nullptr, heap.AllocateWithoutGrowth(request.size)) << request.what;
        EXPECT_EQ(before, FiguresOf(heap)) << request.what;
    }
    // The held block is still there for its class, and a request the recent pool holds is served
    // at its class size.
    EXPECT_EQ(cached, heap.TakeFromFrontCache(60, 8));
    void* served = heap.AllocateWithoutGrowth(1000);
    ASSERT_NE(nullptr, served);
    EXPECT_EQ(1008u, heap.GetPtrSize(served));
    EXPECT_EQ(64u + 64u + 3 * 15u * 1024 + 1008u, heap.GetAllocatedMemorySize());

    DynamicHeapAllocator withoutCache(kPoolSize, 1024, false, "TEST_HEAP_PLAIN");
    void* plain = withoutCache.Allocate(64, 16);
    EXPECT_EQ(nullptr, withoutCache.AllocateWithoutGrowth(64));
    EXPECT_EQ(64u, withoutCache.GetAllocatedMemorySize());
    EXPECT_FALSE(withoutCache.TryDeallocateRecentPoolBlock(plain));
    EXPECT_FALSE(withoutCache.TryDeallocateOlderPoolBlock(plain));
    EXPECT_EQ(1u, withoutCache.GetNumberOfAllocations());
    withoutCache.Deallocate(plain);

    for (void* p : {small, cached, served, bulk[0], bulk[1], bulk[2]})
        heap.Deallocate(p);
    EXPECT_EQ(0u, heap.GetReservedMemorySize());
    EXPECT_EQ(0u, heap.GetNumberOfAllocations());
}

// The two pool-block frees take, between them, a block of any of the heap's pools: the most recent
// pool of either list inline, every other pool out of line, each leaving the other's blocks as
// they were. Neither takes anything else: a large block, another heap's block, memory of the
// system, null.
TEST(DynamicHeapAllocatorInlinePaths, PoolBlockFreesTakeEveryPoolBlockAndNothingElse)
{
    constexpr size_t kPoolSize = 64 * 1024;
    DynamicHeapAllocator heap(kPoolSize, 1024, false, "TEST_HEAP");
    DynamicHeapAllocator other(kPoolSize, 1024, false, "TEST_HEAP_OTHER");
    heap.EnableFrontCache();
    other.EnableFrontCache();

    // Small blocks over three pools, so that the first lies in an older pool and the last in the
    // most recent one; a block of the large-block list in a pool of its own.
    std::vector<void*> smalls;
    while (heap.GetReservedMemorySize() < 3 * kPoolSize)
        smalls.push_back(heap.Allocate(200, 16));
    void* mid = heap.Allocate(2000, 16);
    void* large = heap.Allocate(kPoolSize, 16);
    void* othersBlock = other.Allocate(64, 16);
    void* systemBlock = malloc(64);
    ASSERT_TRUE(mid && large && othersBlock && systemBlock);

    struct Refusal
    {
        const char* what;
        void* block;
        bool recentRefuses;
        bool olderRefuses;
    };
    const Refusal refusals[] = {
        {"a block of an older pool", smalls.front(), true, false},
        {"a block of the most recent small-block pool", smalls.back(), false, true},
        {"a block of the most recent large-block pool", mid, false, true},
        {"a large block", large, true, true},
        {"another heap's block", othersBlock, true, true},
        {"memory of the system", systemBlock, true, true},
        {"null", nullptr, true, true},
    };
    for (const Refusal& refusal : refusals)
    {
        const HeapFigures before = FiguresOf(heap);
        if (refusal.recentRefuses)
        {
            EXPECT_FALSE(heap.TryDeallocateRecentPoolBlock(refusal.block)) << refusal.what;
        }
        if (refusal.olderRefuses)
        {
            EXPECT_FALSE(heap.TryDeallocateOlderPoolBlock(refusal.block)) << refusal.what;
        }
        EXPECT_EQ(before, FiguresOf(heap)) << refusal.what;
    }
    EXPECT_EQ(kPoolSize, heap.GetPtrSize(large));
    EXPECT_TRUE(heap.TryDeallocate(large));
    EXPECT_EQ(1u, other.GetNumberOfAllocations());
    other.Deallocate(othersBlock);
    free(systemBlock);

    // The large-block list's pool goes with its block (2000 bytes are counted as 2016); then the
    // small blocks from the oldest pool on: each pool goes as soon as its last block does,
    // whatever the cache holds of it.
    size_t allocated = heap.GetAllocatedMemorySize();
    EXPECT_TRUE(heap.TryDeallocateRecentPoolBlock(mid));
    EXPECT_EQ(allocated - 2016, heap.GetAllocatedMemorySize());
    EXPECT_EQ(3 * kPoolSize, heap.GetReservedMemorySize());
    int recentFrees = 0, olderFrees = 0;
    for (void* p : smalls)
    {
        allocated = heap.GetAllocatedMemorySize();
        if (heap.TryDeallocateRecentPoolBlock(p))
            ++recentFrees;
        else
        {
            ASSERT_EQ(allocated, heap.GetAllocatedMemorySize());
            ASSERT_TRUE(heap.TryDeallocateOlderPoolBlock(p));
            ++olderFrees;
        }
        ASSERT_EQ(allocated - 208, heap.GetAllocatedMemorySize());
    }
    EXPECT_GT(recentFrees, 0);
    EXPECT_GT(olderFrees, recentFrees);
    EXPECT_EQ(0u, heap.GetNumberOfAllocations());
    EXPECT_EQ(0u, heap.GetAllocatedMemorySize());
    EXPECT_EQ(0u, heap.GetReservedMemorySize());
}
