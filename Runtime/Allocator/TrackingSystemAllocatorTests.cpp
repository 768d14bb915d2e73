#include "Runtime/Allocator/TrackingSystemAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace
{
bool TrackingTestHolds(const void* p, size_t size, unsigned char value)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != value)
            return false;
    return true;
}

// Per-block bookkeeping: the pad and header word of a 16-byte aligned block.
constexpr size_t kTrackingTestBlockBookKeeping = 15 + sizeof(size_t);

// What the ownership tree of these blocks must weigh. On x86-64: a root of 1024 entries over
// address bits 46-37, three levels of 256 entries over bits 36-29, 28-21 and 20-13. On 32-bit:
// 128 entries over bits 31-25, 128 over 24-18 and 32 over 17-13. Leaves hold 16 words of 32 bits;
// every node also holds a 32-bit count (padded to the pointer size).
size_t TrackingTestTreeBytes(const std::vector<void*>& blocks)
{
    if (blocks.empty())
        return 0;
    const bool wide = sizeof(void*) == 8;
    const std::vector<int> childShifts = wide ? std::vector<int>{37, 29, 21} : std::vector<int>{25, 18};
    const std::vector<size_t> childNodeBytes = wide ? std::vector<size_t>{2056, 2056, 2056} : std::vector<size_t>{516, 132};
    const size_t rootBytes = wide ? 8200 : 516;
    size_t total = rootBytes;
    for (size_t level = 0; level < childShifts.size(); ++level)
    {
        std::set<uintptr_t> nodes;
        for (void* p : blocks)
            nodes.insert(reinterpret_cast<uintptr_t>(p) >> childShifts[level]);
        total += nodes.size() * childNodeBytes[level];
    }
    std::set<uintptr_t> leaves;
    for (void* p : blocks)
        leaves.insert(reinterpret_cast<uintptr_t>(p) >> 13);
    return total + leaves.size() * 68;
}
}

TEST(TrackingSystemAllocator, AddressesOutsideUserSpaceAreNeverOwned)
{
    TrackingSystemAllocator allocator("TEST_TRACKING");
    void* block = allocator.Allocate(64, 16);
    const uintptr_t outside[] = {uintptr_t(1) << 47, ~uintptr_t(0) - 15, uintptr_t(0x7FFFFFFFFFF0),
                                 reinterpret_cast<uintptr_t>(block) | (uintptr_t(1) << 47)};
    for (uintptr_t address : outside)
        EXPECT_FALSE(allocator.Contains(reinterpret_cast<void*>(address))) << address;
    EXPECT_TRUE(allocator.Contains(block));
    allocator.Deallocate(block);
}

TEST(TrackingSystemAllocator, OwnershipIsExactAndStatisticsFollowTheBlocks)
{
    TrackingSystemAllocator allocator("TEST_TRACKING");
    unsigned char* p = static_cast<unsigned char*>(allocator.Allocate(100, 16));
    ASSERT_NE(nullptr, p);
    EXPECT_TRUE(allocator.Contains(p));
    EXPECT_FALSE(allocator.Contains(p + 16));
    EXPECT_FALSE(allocator.Contains(p - 16));
    int onStack = 0;
    void* fromSystem = malloc(100);
    EXPECT_FALSE(allocator.Contains(&onStack));
    EXPECT_FALSE(allocator.Contains(fromSystem));
    EXPECT_FALSE(allocator.TryDeallocate(fromSystem));
    free(fromSystem);

    EXPECT_EQ(100u, allocator.GetPtrSize(p));
    EXPECT_EQ(1u, allocator.GetNumberOfAllocations());
    EXPECT_EQ(100u, allocator.GetAllocatedMemorySize());
    EXPECT_EQ(100u + kTrackingTestBlockBookKeeping, allocator.GetReservedMemorySize());
    // The first block builds one node per level.
    EXPECT_EQ(sizeof(void*) == 8 ? 23u + 8200u + 3 * 2056u + 68u : 19u + 516u + 516u + 132u + 68u,
              allocator.GetBookKeepingMemorySize());

    allocator.Deallocate(p);
    EXPECT_EQ(0u, allocator.GetNumberOfAllocations());
    EXPECT_EQ(0u, allocator.GetAllocatedMemorySize());
    EXPECT_EQ(0u, allocator.GetReservedMemorySize());
    // The emptied nodes are gone again.
    EXPECT_EQ(0u, allocator.GetBookKeepingMemorySize());
    EXPECT_EQ(100u, allocator.GetPeakAllocatedMemorySize());

    // A pointer it does not own is left alone.
    allocator.Deallocate(&onStack);
    EXPECT_EQ(0u, allocator.GetNumberOfAllocations());
}

TEST(TrackingSystemAllocator, BlocksHonourTheAlignmentAndCarryTheLargeBlockHeader)
{
    TrackingSystemAllocator allocator("TEST_TRACKING");
    const size_t alignments[] = {1, 8, 16, 64, 256, 4096};
    for (size_t alignment : alignments)
    {
        const size_t size = 1000 + alignment;
        unsigned char* p = static_cast<unsigned char*>(allocator.Allocate(size, alignment));
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % alignment) << alignment;
        EXPECT_EQ(size, allocator.GetPtrSize(p));
        size_t header;
        memcpy(&header, p - sizeof(size_t), sizeof(header));
        EXPECT_EQ(size, header / 2);
        if (header & 1)
        {
            size_t pad;
            memcpy(&pad, p - 2 * sizeof(size_t), sizeof(pad));
            ASSERT_GE(pad, sizeof(size_t));
            ASSERT_LT(pad, alignment);
            EXPECT_TRUE(TrackingTestHolds(p - sizeof(size_t) - pad, pad - sizeof(size_t), 0xAA));
        }
        memset(p, 0x21, size);
        allocator.Deallocate(p);
    }
    EXPECT_EQ(0u, allocator.GetBookKeepingMemorySize());
}

TEST(TrackingSystemAllocator, ReallocateKeepsContentsAlignmentAndOwnership)
{
    TrackingSystemAllocator allocator("TEST_TRACKING");
    struct Step
    {
        size_t size;
        size_t alignment;
    };
    // Growing, shrinking, and changing the alignment both ways (the payload then moves inside the
    // system block).
    const Step steps[] = {{200000, 64}, {40, 64}, {5000, 4096}, {3000, 16}, {100000, 256}, {24, 1}};
    unsigned char* p = static_cast<unsigned char*>(allocator.Allocate(16, 64));
    ASSERT_NE(nullptr, p);
    size_t size = 16;
    memset(p, 0x5A, size);
    for (const Step& step : steps)
    {
        unsigned char* q = static_cast<unsigned char*>(allocator.Reallocate(p, step.size, step.alignment));
        ASSERT_NE(nullptr, q) << step.size;
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(q) % step.alignment) << step.size;
        EXPECT_TRUE(TrackingTestHolds(q, std::min(size, step.size), 0x5A)) << step.size;
        EXPECT_TRUE(allocator.Contains(q));
        if (q != p)
        {
            EXPECT_FALSE(allocator.Contains(p));
        }
        EXPECT_EQ(step.size, allocator.GetPtrSize(q));
        EXPECT_EQ(step.size, allocator.GetAllocatedMemorySize());
        EXPECT_EQ(1u, allocator.GetNumberOfAllocations());
        memset(q, 0x5A, step.size);
        p = q;
        size = step.size;
    }

    // The system cannot grow it: null, and the old block is still owned and intact.
    EXPECT_EQ(nullptr, allocator.Reallocate(p, size_t(1) << 50, 16));
    EXPECT_EQ(nullptr, allocator.Reallocate(p, SIZE_MAX - 8, 16));
    EXPECT_TRUE(allocator.Contains(p));
    EXPECT_TRUE(TrackingTestHolds(p, size, 0x5A));
    EXPECT_EQ(size, allocator.GetAllocatedMemorySize());

    EXPECT_EQ(nullptr, allocator.Reallocate(p, 0, 16));
    EXPECT_FALSE(allocator.Contains(p));
    EXPECT_EQ(0u, allocator.GetNumberOfAllocations());
    EXPECT_EQ(0u, allocator.GetBookKeepingMemorySize());

    void* fresh = allocator.Reallocate(nullptr, 10, 16);
    EXPECT_TRUE(allocator.Contains(fresh));
    allocator.Deallocate(fresh);
}

TEST(TrackingSystemAllocator, TreeNodesFollowTheLiveBlocksAndNeighboursKeepTheirBits)
{
    TrackingSystemAllocator allocator("TEST_TRACKING");
    std::vector<void*> blocks;
    // Small blocks packed into shared leaves, and large ones elsewhere in the address space.
    for (int i = 0; i < 2000; ++i)
        blocks.push_back(allocator.Allocate(i % 100 == 0 ? 300000 : 8 + i % 64, 16));
    auto expectedBookKeeping = [&] { return blocks.size() * kTrackingTestBlockBookKeeping + TrackingTestTreeBytes(blocks); };
    EXPECT_EQ(expectedBookKeeping(), allocator.GetBookKeepingMemorySize());

    std::mt19937 random(7);
    std::shuffle(blocks.begin(), blocks.end(), random);
    while (!blocks.empty())
    {
        void* freed = blocks.back();
        allocator.Deallocate(freed);
        blocks.pop_back();
        EXPECT_FALSE(allocator.Contains(freed));
        if (blocks.size() % 50 == 0)
        {
            ASSERT_EQ(expectedBookKeeping(), allocator.GetBookKeepingMemorySize()) << blocks.size();
            for (void* p : blocks)
                ASSERT_TRUE(allocator.Contains(p)) << blocks.size();
        }
    }
    EXPECT_EQ(0u, allocator.GetBookKeepingMemorySize());
    EXPECT_EQ(0u, allocator.GetReservedMemorySize());
}

TEST(TrackingSystemAllocator, EightThreadsShareOneAllocator)
{
    TrackingSystemAllocator allocator("TEST_TRACKING");
    std::atomic<int> faults{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back([&, t] {
            std::mt19937 random(t);
            std::vector<std::pair<unsigned char*, size_t>> live;
            for (int step = 0; step < 5000; ++step)
            {
                if (live.empty() || random() % 2 == 0)
                {
                    size_t size = 1 + random() % 3000;
                    unsigned char* p = static_cast<unsigned char*>(allocator.Allocate(size, 16));
                    if (p == nullptr)
                    {
                        ++faults;
                        continue;
                    }
                    memset(p, static_cast<unsigned char>(t), size);
                    live.push_back({p, size});
                }
                else
                {
                    size_t index = random() % live.size();
                    auto block = live[index];
                    live[index] = live.back();
                    live.pop_back();
                    if (!allocator.Contains(block.first) || !TrackingTestHolds(block.first, block.second, static_cast<unsigned char>(t)))
                        ++faults;
                    allocator.Deallocate(block.first);
                }
            }
            for (auto& block : live)
                allocator.Deallocate(block.first);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, faults.load());
    EXPECT_EQ(0u, allocator.GetNumberOfAllocations());
    EXPECT_EQ(0u, allocator.GetBookKeepingMemorySize());
}
