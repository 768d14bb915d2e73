// The thread-local slot is process-wide and the memory manager may already own a TLS allocator
// that uses it for the main thread. These tests therefore build their own instance (tolerating the
// one-instance message) and give stacks only to threads they start themselves, never to the main
// thread, and take every stack back before those threads end.

#include "Runtime/Allocator/TLSAllocator.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstring>
#include <new>
#include <random>
#include <thread>
#include <vector>

namespace
{
const char* const kTLSTestInstanceMessage =
    "Only one instance of the TLS allocator is allowed because of TLS implementation";

// The way the memory manager makes a thread's stack: label 12, placement-constructed.
StackAllocator* TLSTestNewThreadStack(size_t blockSize)
{
    void* storage = MallocWithLabel(sizeof(StackAllocator), 16, kMemManager, 0, __FILE__, __LINE__);
    return new (storage) StackAllocator(blockSize, kMemTempOverflow, "ALLOC_TEMP_THREAD");
}

void TLSTestRunOnNewThread(void (*body)(TLSAllocator&), TLSAllocator& allocator)
{
    std::thread thread(body, std::ref(allocator));
    thread.join();
}
}

class TLSAllocatorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        LogCapture tolerateInstanceMessage;
        m_Allocator = new TLSAllocator("ALLOC_TEMP_THREAD");
    }
    void TearDown() override { delete m_Allocator; }

    TLSAllocator* m_Allocator = nullptr;
};

TEST_F(TLSAllocatorTest, EveryInstanceAfterTheFirstLogsTheInstanceErrorOnce)
{
    LogCapture capture;
    TLSAllocator second("ALLOC_TEMP_THREAD");
    ASSERT_EQ(capture.Count(kTLSTestInstanceMessage), 1);
    for (const CapturedLogEntry& entry : capture.Entries())
    {
        if (entry.message == kTLSTestInstanceMessage)
        {
            EXPECT_EQ(entry.mode, 1u);
        }
    }
}

// The manager places its instance in storage of its own: construction touches only the
// allocator's bytes, not the caller's after them.
TEST_F(TLSAllocatorTest, ConstructionLeavesTheBytesAfterTheAllocatorAlone)
{
    const size_t sentinelBytes = 64;
    alignas(TLSAllocator) unsigned char storage[sizeof(TLSAllocator) + sentinelBytes];
    memset(storage, 0xA5, sizeof(storage));
    LogCapture tolerateInstanceMessage;
    TLSAllocator* placed = new (storage) TLSAllocator("ALLOC_TEMP_THREAD");
    for (size_t i = sizeof(TLSAllocator); i < sizeof(storage); ++i)
        ASSERT_EQ(storage[i], 0xA5) << "byte " << i - sizeof(TLSAllocator) << " after the allocator";
    EXPECT_EQ(placed->GetReservedMemorySize(), 0u);
    placed->~TLSAllocator();
}

TEST_F(TLSAllocatorTest, ThreadWithoutStackAllocatorIsServedNothing)
{
    TLSTestRunOnNewThread([](TLSAllocator& tls) {
        int local = 0;
        EXPECT_EQ(tls.GetThreadAllocator(), nullptr);
        EXPECT_FALSE(tls.IsActiveForThread());
        EXPECT_EQ(tls.Allocate(64, 16), nullptr);
        EXPECT_EQ(tls.Reallocate(nullptr, 64, 16), nullptr);
        EXPECT_FALSE(tls.TryDeallocate(&local));
        EXPECT_FALSE(tls.Contains(&local));
        EXPECT_EQ(tls.GetPtrSize(&local), 0u);
        tls.Deallocate(&local);
        tls.FrameMaintenance(false);
        tls.ThreadCleanup();
    }, *m_Allocator);
}

TEST_F(TLSAllocatorTest, RegisteredStackServesOnlyItsOwnThreadUntilCleanup)
{
    // Owner, stranger and the main thread meet twice: once all blocks are live, once checked.
    std::barrier<> sync(3);
    std::thread owner([&] {
        TLSAllocator& tls = *m_Allocator;
        StackAllocator* stack = TLSTestNewThreadStack(4096);
        tls.RegisterThreadAllocator(stack);
        EXPECT_EQ(tls.GetThreadAllocator(), stack);
        EXPECT_TRUE(tls.IsActiveForThread());

        void* bottom = tls.Allocate(100, 16);
        void* top = tls.Allocate(200, 16);
        EXPECT_TRUE(stack->Contains(bottom));
        EXPECT_TRUE(tls.Contains(top));
        EXPECT_TRUE(tls.Contains(static_cast<char*>(bottom) + 50));
        EXPECT_EQ(tls.GetPtrSize(top), 200u);
        sync.arrive_and_wait();
        sync.arrive_and_wait();

        EXPECT_EQ(tls.Reallocate(top, 300, 16), top);
        EXPECT_TRUE(tls.TryDeallocate(top));
        tls.Deallocate(bottom);
        EXPECT_TRUE(stack->IsEmpty());
        EXPECT_FALSE(tls.Contains(bottom));
        tls.ThreadCleanup();
        EXPECT_EQ(tls.GetThreadAllocator(), nullptr);
        EXPECT_FALSE(tls.IsActiveForThread());
    });
    std::thread stranger([&] {
        sync.arrive_and_wait();
        EXPECT_EQ(m_Allocator->GetThreadAllocator(), nullptr);
        EXPECT_EQ(m_Allocator->Allocate(16, 16), nullptr);
        sync.arrive_and_wait();
    });

    sync.arrive_and_wait();
    EXPECT_EQ(m_Allocator->GetReservedMemorySize(), 4096u);
    EXPECT_EQ(m_Allocator->GetAllocatedMemorySize(), 300u);
    EXPECT_EQ(m_Allocator->GetBookKeepingMemorySize(), 2 * (sizeof(void*) + sizeof(size_t)));
    sync.arrive_and_wait();
    owner.join();
    stranger.join();
    EXPECT_EQ(m_Allocator->GetReservedMemorySize(), 0u);
    EXPECT_EQ(m_Allocator->GetAllocatedMemorySize(), 0u);
}

TEST_F(TLSAllocatorTest, SumsCoverRegisteredStacksAndStopAtTheRegistryLimit)
{
    // One thread more than the registry holds; the last to register still works, uncounted.
    const int threadCount = TLSAllocator::kMaxThreadAllocators + 1;
    const size_t blockSize = 4096;
    std::barrier<> registered(threadCount + 1);
    std::barrier<> checked(threadCount + 1);
    std::atomic<int> working{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i)
    {
        threads.emplace_back([&] {
            TLSAllocator& tls = *m_Allocator;
            tls.RegisterThreadAllocator(TLSTestNewThreadStack(blockSize));
            void* p = tls.Allocate(100, 16);
            if (p != nullptr && tls.GetThreadAllocator() != nullptr && tls.GetThreadAllocator()->Contains(p))
                ++working;
            registered.arrive_and_wait();
            checked.arrive_and_wait();
            tls.Deallocate(p);
            tls.ThreadCleanup();
        });
    }
    registered.arrive_and_wait();
    EXPECT_EQ(working.load(), threadCount);
    EXPECT_EQ(m_Allocator->GetReservedMemorySize(), TLSAllocator::kMaxThreadAllocators * blockSize);
    EXPECT_EQ(m_Allocator->GetAllocatedMemorySize(), TLSAllocator::kMaxThreadAllocators * 100u);
    EXPECT_EQ(m_Allocator->GetBookKeepingMemorySize(),
              TLSAllocator::kMaxThreadAllocators * (sizeof(void*) + sizeof(size_t)));
    checked.arrive_and_wait();
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(m_Allocator->GetReservedMemorySize(), 0u);
}

TEST_F(TLSAllocatorTest, FrameMaintenanceAppliesTheCallingThreadsRequestedSize)
{
    TLSTestRunOnNewThread([](TLSAllocator& tls) {
        tls.RegisterThreadAllocator(TLSTestNewThreadStack(4096));
        StackAllocator* stack = tls.GetThreadAllocator();
        ASSERT_NE(stack, nullptr);
        void* live = tls.Allocate(64, 16);
        stack->SetRequestedSize(16384);
        tls.FrameMaintenance(false);
        EXPECT_EQ(stack->GetBlockSize(), 4096u);
        tls.Deallocate(live);
        tls.FrameMaintenance(false);
        EXPECT_EQ(stack->GetBlockSize(), 16384u);
        tls.ThreadCleanup();
    }, *m_Allocator);
}

TEST_F(TLSAllocatorTest, EightThreadsAllocateAndFreeOnTheirOwnStacks)
{
    const int threadCount = 8;
    std::atomic<int> corrupted{0};
    std::atomic<int> leftOver{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
    {
        threads.emplace_back([&, t] {
            TLSAllocator& tls = *m_Allocator;
            tls.RegisterThreadAllocator(TLSTestNewThreadStack(64 * 1024));
            std::mt19937 random(1234 + t);
            struct Live { unsigned char* p; size_t size; unsigned char value; };
            std::vector<Live> live;
            for (int step = 0; step < 6000; ++step)
            {
                unsigned action = random() % 8;
                if (action < 4 || live.empty())
                {
                    // Mostly small, now and then more than the stack holds.
                    size_t size = random() % 50 == 0 ? 70000 + random() % 1000 : 1 + random() % 2000;
                    size_t alignment = size_t(16) << (random() % 3);
                    unsigned char* p = static_cast<unsigned char*>(tls.Allocate(size, alignment));
                    if (p == nullptr || reinterpret_cast<uintptr_t>(p) % alignment != 0)
                    {
                        ++corrupted;
                        continue;
                    }
                    unsigned char value = static_cast<unsigned char>(t * 31 + step);
                    memset(p, value, size);
                    live.push_back({p, size, value});
                }
                else
                {
                    // The top most of the time, any block otherwise.
                    size_t index = action < 7 ? live.size() - 1 : random() % live.size();
                    Live block = live[index];
                    for (size_t i = 0; i < block.size; ++i)
                    {
                        if (block.p[i] != block.value)
                        {
                            ++corrupted;
                            break;
                        }
                    }
                    if (action == 6)
                    {
                        size_t size = 1 + random() % 3000;
                        unsigned char* moved = static_cast<unsigned char*>(tls.Reallocate(block.p, size, 16));
                        if (moved == nullptr)
                        {
                            ++corrupted;
                            continue;
                        }
                        memset(moved, block.value, size);
                        live[index] = {moved, size, block.value};
                        continue;
                    }
                    tls.Deallocate(block.p);
                    live.erase(live.begin() + static_cast<std::ptrdiff_t>(index));
                }
            }
            while (!live.empty())
            {
                tls.Deallocate(live.back().p);
                live.pop_back();
            }
            StackAllocator* stack = tls.GetThreadAllocator();
            if (!stack->IsEmpty() || stack->GetAllocatedMemorySize() != 0 || stack->GetNumberOfAllocations() != 0)
                ++leftOver;
            tls.ThreadCleanup();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(corrupted.load(), 0);
    EXPECT_EQ(leftOver.load(), 0);
    EXPECT_EQ(m_Allocator->GetReservedMemorySize(), 0u);
}
