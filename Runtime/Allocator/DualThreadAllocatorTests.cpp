#include "Runtime/Allocator/DualThreadAllocator.h"

#include "Runtime/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <unistd.h>

// The manager's default pair, at test scale.
class DualThreadAllocatorTest : public testing::Test
{
protected:
    DualThreadAllocatorTest()
        : m_MainHeap(256 * 1024, 1024, false, "TEST_MAIN")
        , m_ThreadHeap(64 * 1024, 1024, true, "TEST_THREAD")
        , m_Dual("TEST_DUAL", &m_MainHeap, &m_ThreadHeap)
    {
    }
    void SetUp() override { ASSERT_TRUE(CurrentThreadIsMainThread()) << "tests must run on the recorded main thread"; }
    void TearDown() override { m_Dual.FrameMaintenance(true); }

    template<class Body>
    static void OnWorker(Body body)
    {
        std::thread worker(body);
        worker.join();
    }

    DynamicHeapAllocator m_MainHeap;
    DynamicHeapAllocator m_ThreadHeap;
    DualThreadAllocator m_Dual;
};

namespace
{
bool DualTestHolds(const void* p, size_t size, unsigned char value)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != value)
            return false;
    return true;
}
}

TEST_F(DualThreadAllocatorTest, EachThreadAllocatesFromItsOwnHeap)
{
    EXPECT_EQ(&m_MainHeap, m_Dual.GetMainHeap());
    EXPECT_EQ(&m_ThreadHeap, m_Dual.GetThreadHeap());
    void* mainBlock = m_Dual.Allocate(100, 16);
    void* workerBlock = nullptr;
    bool workerSeesBoth = false;
    OnWorker([&] {
        workerBlock = m_Dual.Allocate(100, 16);
        workerSeesBoth = m_Dual.Contains(mainBlock) && m_Dual.Contains(workerBlock);
    });
    ASSERT_TRUE(mainBlock && workerBlock);
    EXPECT_TRUE(workerSeesBoth);
    EXPECT_TRUE(m_MainHeap.Contains(mainBlock));
    EXPECT_FALSE(m_ThreadHeap.Contains(mainBlock));
    EXPECT_TRUE(m_ThreadHeap.Contains(workerBlock));
    EXPECT_TRUE(m_Dual.Contains(workerBlock));
    EXPECT_EQ(112u, m_Dual.GetPtrSize(mainBlock));
    EXPECT_EQ(112u, m_Dual.GetPtrSize(workerBlock));

    // Statistics add both heaps.
    EXPECT_EQ(224u, m_Dual.GetAllocatedMemorySize());
    EXPECT_EQ(2u, m_Dual.GetNumberOfAllocations());
    EXPECT_EQ(256u * 1024 + 64u * 1024, m_Dual.GetReservedMemorySize());
    EXPECT_EQ(m_MainHeap.GetBookKeepingMemorySize() + m_ThreadHeap.GetBookKeepingMemorySize(),
              m_Dual.GetBookKeepingMemorySize());
    EXPECT_TRUE(m_Dual.CheckIntegrity());

    // The main thread frees a block of either heap.
    EXPECT_TRUE(m_Dual.TryDeallocate(workerBlock));
    EXPECT_TRUE(m_Dual.TryDeallocate(mainBlock));
    EXPECT_EQ(0u, m_Dual.GetNumberOfAllocations());
    EXPECT_EQ(0u, m_Dual.GetReservedMemorySize());
    int onStack = 0;
    EXPECT_FALSE(m_Dual.TryDeallocate(&onStack));
    EXPECT_FALSE(m_Dual.Contains(&onStack));
}

TEST_F(DualThreadAllocatorTest, WorkerFreeOfMainHeapBlockWaitsForTheMainThreadsNextAllocation)
{
    void* mainBlock = m_Dual.Allocate(100, 16);
    ASSERT_NE(nullptr, mainBlock);
    bool freed = false;
    OnWorker([&] { freed = m_Dual.TryDeallocate(mainBlock); });
    EXPECT_TRUE(freed);

    // Still allocated: only the main thread touches the main heap.
    EXPECT_TRUE(m_MainHeap.Contains(mainBlock));
    EXPECT_EQ(1u, m_MainHeap.GetNumberOfAllocations());
    EXPECT_EQ(112u, m_MainHeap.GetAllocatedMemorySize());
    // Worker allocations do not drain the queue either.
    void* workerBlock = nullptr;
    OnWorker([&] { workerBlock = m_Dual.Allocate(32, 16); });
    EXPECT_EQ(1u, m_MainHeap.GetNumberOfAllocations());

    // The main thread's next allocation frees it first.
    void* next = m_Dual.Allocate(48, 16);
    ASSERT_NE(nullptr, next);
    EXPECT_EQ(1u, m_MainHeap.GetNumberOfAllocations());
    EXPECT_EQ(48u, m_MainHeap.GetAllocatedMemorySize());
    m_Dual.Deallocate(next);
    m_Dual.Deallocate(workerBlock);
    EXPECT_EQ(0u, m_MainHeap.GetReservedMemorySize());
}

TEST_F(DualThreadAllocatorTest, FrameMaintenanceFreesQueuedBlocksAndCleanupReleasesTheQueue)
{
    std::vector<void*> blocks;
    for (int i = 0; i < 300; ++i)
        blocks.push_back(m_Dual.Allocate(64, 16));
    OnWorker([&] {
        for (void* p : blocks)
            m_Dual.Deallocate(p);
    });
    EXPECT_EQ(300u, m_MainHeap.GetNumberOfAllocations());
    // The queue's buffer grew in the other-threads heap: 128, 256, then 512 entries.
    EXPECT_EQ(1u, m_ThreadHeap.GetNumberOfAllocations());
    EXPECT_EQ(512u * sizeof(void*), m_ThreadHeap.GetAllocatedMemorySize());

    m_Dual.FrameMaintenance(false);
    EXPECT_EQ(0u, m_MainHeap.GetNumberOfAllocations());
    EXPECT_EQ(0u, m_MainHeap.GetReservedMemorySize());
    EXPECT_EQ(1u, m_ThreadHeap.GetNumberOfAllocations());

    m_Dual.FrameMaintenance(true);
    EXPECT_EQ(0u, m_ThreadHeap.GetNumberOfAllocations());
    EXPECT_EQ(0u, m_ThreadHeap.GetReservedMemorySize());

    // A queue released at cleanup is made again on demand.
    void* late = m_Dual.Allocate(64, 16);
    OnWorker([&] { m_Dual.Deallocate(late); });
    EXPECT_EQ(1u, m_MainHeap.GetNumberOfAllocations());
    m_Dual.ThreadCleanup();
    EXPECT_EQ(0u, m_MainHeap.GetNumberOfAllocations());
    EXPECT_EQ(0u, m_ThreadHeap.GetNumberOfAllocations());
}

TEST_F(DualThreadAllocatorTest, ThreadCleanupOnAWorkerKeepsTheQueue)
{
    void* mainBlock = m_Dual.Allocate(64, 16);
    OnWorker([&] {
        m_Dual.Deallocate(mainBlock);
        m_Dual.ThreadCleanup();
    });
    EXPECT_EQ(1u, m_MainHeap.GetNumberOfAllocations());
    m_Dual.FrameMaintenance(false);
    EXPECT_EQ(0u, m_MainHeap.GetNumberOfAllocations());
}

TEST_F(DualThreadAllocatorTest, ReallocateMovesABlockIntoTheCallersHeap)
{
    unsigned char* mainBlock = static_cast<unsigned char*>(m_Dual.Allocate(100, 16));
    memset(mainBlock, 0x7E, 100);
    unsigned char* moved = nullptr;
    OnWorker([&] { moved = static_cast<unsigned char*>(m_Dual.Reallocate(mainBlock, 3000, 16)); });
    ASSERT_NE(nullptr, moved);
    EXPECT_TRUE(m_ThreadHeap.Contains(moved));
    EXPECT_TRUE(DualTestHolds(moved, 100, 0x7E));
    // The old block went through the deferred free.
    EXPECT_EQ(1u, m_MainHeap.GetNumberOfAllocations());
    m_Dual.FrameMaintenance(false);
    EXPECT_EQ(0u, m_MainHeap.GetNumberOfAllocations());

    // And back on the main thread: out of the thread heap, freed there at once.
    unsigned char* home = static_cast<unsigned char*>(m_Dual.Reallocate(moved, 50, 16));
    ASSERT_NE(nullptr, home);
    EXPECT_TRUE(m_MainHeap.Contains(home));
    EXPECT_TRUE(DualTestHolds(home, 50, 0x7E));
    // Only the queue's buffer is left in the other-threads heap.
    EXPECT_EQ(1u, m_ThreadHeap.GetNumberOfAllocations());

    // In place within the caller's own heap.
    unsigned char* grown = static_cast<unsigned char*>(m_Dual.Reallocate(home, 80, 16));
    EXPECT_EQ(home, grown);
    EXPECT_EQ(nullptr, m_Dual.Reallocate(grown, 0, 16));
    EXPECT_EQ(0u, m_MainHeap.GetNumberOfAllocations());
}

TEST_F(DualThreadAllocatorTest, EightWorkersAllocateFreeAndReturnMainBlocksWhileTheMainThreadAllocates)
{
    constexpr int kWorkers = 8;
    constexpr int kHandedOverPerWorker = 500;
    // Blocks the main thread allocated and the workers free.
    std::vector<std::vector<void*>> handedOver(kWorkers);
    for (int t = 0; t < kWorkers; ++t)
        for (int i = 0; i < kHandedOverPerWorker; ++i)
            handedOver[t].push_back(m_Dual.Allocate(16 + (i % 200), 16));

    std::atomic<int> faults{0};
    std::atomic<int> running{kWorkers};
    std::vector<std::thread> workers;
    for (int t = 0; t < kWorkers; ++t)
    {
        workers.emplace_back([&, t] {
            std::mt19937 random(100 + t);
            std::vector<std::pair<unsigned char*, size_t>> live;
            size_t nextHandOver = 0;
            for (int step = 0; step < 20000; ++step)
            {
                const unsigned choice = random() % 8;
                if (choice == 0 && nextHandOver < handedOver[t].size())
                {
                    if (!m_Dual.TryDeallocate(handedOver[t][nextHandOver++]))
                        ++faults;
                }
                else if (choice < 5 || live.empty())
                {
                    size_t size = 1 + random() % 1500;
                    unsigned char* p = static_cast<unsigned char*>(m_Dual.Allocate(size, 16));
                    if (p == nullptr || !m_ThreadHeap.Contains(p))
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
                    if (!DualTestHolds(live[index].first, live[index].second, static_cast<unsigned char>(t)))
                        ++faults;
                    m_Dual.Deallocate(live[index].first);
                    live[index] = live.back();
                    live.pop_back();
                }
            }
            while (nextHandOver < handedOver[t].size())
                m_Dual.Deallocate(handedOver[t][nextHandOver++]);
            for (auto& block : live)
                m_Dual.Deallocate(block.first);
            --running;
        });
    }

    // Meanwhile the main thread keeps allocating, which drains whatever the workers queued.
    std::vector<void*> mainBlocks;
    while (running.load() > 0)
    {
        mainBlocks.push_back(m_Dual.Allocate(64, 16));
        if (mainBlocks.size() > 256)
        {
            for (void* p : mainBlocks)
                m_Dual.Deallocate(p);
            mainBlocks.clear();
        }
    }
    for (std::thread& worker : workers)
        worker.join();
    for (void* p : mainBlocks)
        m_Dual.Deallocate(p);

    EXPECT_EQ(0, faults.load());
    m_Dual.FrameMaintenance(false);
    EXPECT_TRUE(m_Dual.CheckIntegrity());
    EXPECT_EQ(0u, m_MainHeap.GetNumberOfAllocations());
    EXPECT_EQ(0u, m_MainHeap.GetReservedMemorySize());
    m_Dual.FrameMaintenance(true);
    EXPECT_EQ(0u, m_ThreadHeap.GetNumberOfAllocations());
    EXPECT_EQ(0u, m_Dual.GetReservedMemorySize());
}

// Runs in a child process: it changes which thread the process has recorded as the main thread.
TEST(DualThreadAllocatorMainThread, AllocatorBuiltBeforeAMainThreadIsRecordedTakesItUpLater)
{
    EXPECT_EXIT(
        {
            DynamicHeapAllocator mainHeap(256 * 1024, 1024, false, "TEST_MAIN");
            DynamicHeapAllocator threadHeap(64 * 1024, 1024, true, "TEST_THREAD");
            SetMainThreadID(0);
            DualThreadAllocator dual("TEST_DUAL", &mainHeap, &threadHeap);
            // No main thread yet: every thread counts as another thread.
            void* before = dual.Allocate(64, 16);
            const bool beforeFromThreadHeap = threadHeap.Contains(before) && !mainHeap.Contains(before);
            SetMainThreadID();
            void* after = dual.Allocate(64, 16);
            const bool afterFromMainHeap = mainHeap.Contains(after) && !threadHeap.Contains(after);
            dual.Deallocate(before);
            dual.Deallocate(after);
            const bool bothFreed =
                mainHeap.GetNumberOfAllocations() == 0 && threadHeap.GetNumberOfAllocations() == 0;
            _exit(beforeFromThreadHeap && afterFromMainHeap && bothFreed ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// With the main heap's front cache, a main-heap block freed by a worker still waits for the main
// thread: the main heap's inline paths are closed while the free waits, the main thread's next
// allocation frees it first, into the cache, and a request of its class then gets it back, each
// step counted exactly.
TEST_F(DualThreadAllocatorTest, WorkerFreeThroughTheFrontCacheWaitsForTheMainThreadAndIsCountedOnce)
{
    m_MainHeap.EnableFrontCache();
    void* anchor = m_Dual.Allocate(500, 16);
    void* small = m_Dual.Allocate(60, 16);
    void* other = m_Dual.Allocate(60, 16);
    ASSERT_TRUE(anchor && small && other);
    const size_t withBlocks = m_MainHeap.GetAllocatedMemorySize();
    ASSERT_EQ(512u + 64u + 64u, withBlocks);

    OnWorker([&] { EXPECT_TRUE(m_Dual.TryDeallocate(small)); });
    EXPECT_EQ(withBlocks, m_MainHeap.GetAllocatedMemorySize());
    EXPECT_EQ(3u, m_MainHeap.GetNumberOfAllocations());
    // While the free waits, no inline path may act on the main heap ahead of it.
    EXPECT_FALSE(m_Dual.MayUseMainHeapInline());
    EXPECT_EQ(withBlocks, m_MainHeap.GetAllocatedMemorySize());

    // The next allocation frees the waiting block first; its class then hands it out again.
    void* again = m_Dual.Allocate(50, 16);
    EXPECT_EQ(small, again);
    EXPECT_EQ(withBlocks, m_MainHeap.GetAllocatedMemorySize());
    EXPECT_EQ(3u, m_MainHeap.GetNumberOfAllocations());

    // Nothing waits any more: the inline paths serve the main thread.
    ASSERT_TRUE(m_Dual.MayUseMainHeapInline());
    EXPECT_TRUE(m_MainHeap.TryDeallocateRecentPoolBlock(other));
    EXPECT_EQ(withBlocks - 64, m_MainHeap.GetAllocatedMemorySize());
    EXPECT_EQ(other, m_MainHeap.TakeFromFrontCache(64, 16));
    EXPECT_EQ(withBlocks, m_MainHeap.GetAllocatedMemorySize());
    // A worker never uses the main heap's inline paths.
    bool workerMay = true;
    OnWorker([&] { workerMay = m_Dual.MayUseMainHeapInline(); });
    EXPECT_FALSE(workerMay);

    for (void* p : {anchor, again, other})
        m_Dual.Deallocate(p);
    EXPECT_EQ(0u, m_MainHeap.GetAllocatedMemorySize());
    EXPECT_EQ(0u, m_MainHeap.GetNumberOfAllocations());
    EXPECT_EQ(0u, m_MainHeap.GetReservedMemorySize());
}
