#include "Runtime/Allocator/Pools/MemoryPool.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/Pools/MemoryPoolAllocator.h"
#include "Runtime/Logging/Log.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <set>
#include <vector>

namespace
{
MemoryPool* NewRegisteredPool(int elementSize)
{
    void* storage = NewWithLabel(sizeof(MemoryPool), kMemPoolAlloc, 16, __FILE__, __LINE__);
    return new (storage) MemoryPool(false, "test", elementSize, 4096, kMemPoolAlloc, 16);
}

struct PoolNodeForTest
{
    uint64_t words[5];
};
}

// Every test here starts with an empty global pool list and leaves one behind, so that the shared
// pools of the container allocator are in a known state.
class MemoryPoolListTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ReleaseMemoryPoolList();
        CreateMemoryPoolList();
    }
    void TearDown() override
    {
        ReleaseMemoryPoolList();
        CreateMemoryPoolList();
    }
};

TEST(MemoryPool, ObjectLayoutMatchesItsFields)
{
    // 44 bytes where a pointer is 4 bytes wide: three sizes, the block list, the free-list head,
    // the growth flag, the alignment and the label.
    EXPECT_EQ(sizeof(void*) == 4 ? 44u : 72u, sizeof(MemoryPool));
}

TEST(MemoryPool, SizesAreRaisedAndRoundedToWholePages)
{
    MemoryPool pool(false, "nodes", 20, 0x8000, kMemPoolAlloc, 16);
    EXPECT_EQ(20u, pool.GetElementSize());
    EXPECT_EQ(0x8000u, pool.GetBlockSize());
    EXPECT_EQ(1638u, pool.GetElementsPerBlock());

    MemoryPool tiny(false, "tiny", 2, 5000, kMemPoolAlloc, 16);
    EXPECT_EQ(sizeof(void*), tiny.GetElementSize()) << "a free element must hold the next element's address";
    EXPECT_EQ(8192u, tiny.GetBlockSize());

    MemoryPool large(false, "large", 5000, 4096, kMemPoolAlloc, 16);
    EXPECT_EQ(8192u, large.GetBlockSize()) << "a block holds at least one element";
    EXPECT_EQ(1u, large.GetElementsPerBlock());
    void* element = large.Allocate(5000);
    ASSERT_NE(nullptr, element);
    memset(element, 0xAB, 5000);
    large.Deallocate(element);
}

TEST(MemoryPool, ElementBeyondTheBlockAddsASecondBlock)
{
    MemoryPool pool(false, "nodes", 20, 0x8000, kMemPoolAlloc, 16);
    std::vector<char*> elements;
    for (int i = 0; i < 1638; ++i)
    {
        char* element = static_cast<char*>(pool.Allocate(20));
        ASSERT_NE(nullptr, element);
        memset(element, i & 0xFF, 20);
        elements.push_back(element);
    }
    EXPECT_EQ(1u, pool.GetBlockCount());
    // Elements do not overlap: each still holds its own fill once all are handed out.
    for (int i = 0; i < 1638; ++i)
    {
        for (int b = 0; b < 20; ++b)
            ASSERT_EQ(static_cast<char>(i & 0xFF), elements[i][b]) << i;
    }

    ASSERT_NE(nullptr, pool.Allocate(20));
    EXPECT_EQ(2u, pool.GetBlockCount());
}

TEST(MemoryPool, FreedElementsAreReusedLastFreedFirst)
{
    MemoryPool pool(false, "nodes", 16, 4096, kMemPoolAlloc, 16);
    void* a = pool.AllocateElement();
    void* b = pool.AllocateElement();
    void* c = pool.AllocateElement();
    pool.Deallocate(a);
    pool.Deallocate(c);
    pool.Deallocate(nullptr);
    EXPECT_EQ(c, pool.AllocateElement());
    EXPECT_EQ(a, pool.AllocateElement());
    EXPECT_NE(b, pool.AllocateElement());
    EXPECT_EQ(1u, pool.GetBlockCount());
}

TEST(MemoryPool, OversizedRequestIsAnErrorAndNull)
{
    LogCapture capture;
    MemoryPool pool(false, "nodes", 20, 4096, kMemPoolAlloc, 16);
    EXPECT_EQ(nullptr, pool.Allocate(21));
    ASSERT_EQ(1u, capture.Entries().size());
    EXPECT_EQ("requested larger amount than block size! requested: 21, blocksize: 20", capture.Entries()[0].message);
    EXPECT_EQ(kLogModeError, capture.Entries()[0].mode);
    EXPECT_EQ(0u, pool.GetBlockCount());
}

TEST(MemoryPool, DeallocateAllEmptiesThePoolAndItGrowsAgain)
{
    MemoryPool pool(false, "nodes", 32, 4096, kMemPoolAlloc, 16);
    for (int i = 0; i < 300; ++i)
        pool.AllocateElement();
    EXPECT_EQ(3u, pool.GetBlockCount());
    pool.DeallocateAll();
    EXPECT_EQ(0u, pool.GetBlockCount());
    EXPECT_NE(nullptr, pool.AllocateElement());
    EXPECT_EQ(1u, pool.GetBlockCount());

    pool.ForgetFreeList();
    EXPECT_NE(nullptr, pool.AllocateElement());
    EXPECT_EQ(2u, pool.GetBlockCount()) << "a forgotten free list is not walked again";
}

TEST(MemoryPool, ReserveAddsWholeBlocksPlusOne)
{
    MemoryPool pool(false, "nodes", 32, 4096, kMemPoolAlloc, 16);
    pool.Reserve(0);
    EXPECT_EQ(1u, pool.GetBlockCount());
    pool.Reserve(4096);
    EXPECT_EQ(3u, pool.GetBlockCount());
    pool.Reserve(4095);
    EXPECT_EQ(4u, pool.GetBlockCount());
    EXPECT_TRUE(pool.GetAllowGrowth());
    for (int i = 0; i < 4 * 128; ++i)
        ASSERT_NE(nullptr, pool.AllocateElement());
    EXPECT_EQ(4u, pool.GetBlockCount());
}

TEST_F(MemoryPoolListTest, CleanupFreesEveryRegisteredPool)
{
    MemoryPool* first = NewRegisteredPool(16);
    MemoryPool* second = NewRegisteredPool(64);
    first->AllocateElement();
    second->AllocateElement();
    RegisterMemoryPool(first);
    RegisterMemoryPool(second);
    EXPECT_EQ(2u, GetRegisteredMemoryPoolCount());
    // The sanitizer build reports a leak or a double free if the clean-up gets this wrong.
    ReleaseMemoryPoolList();
    EXPECT_EQ(0u, GetRegisteredMemoryPoolCount());

    MemoryPool* late = NewRegisteredPool(16);
    RegisterMemoryPool(late);
    EXPECT_EQ(0u, GetRegisteredMemoryPoolCount()) << "no list, no registration";
    ZANTH_DELETE(late, kMemPoolAlloc);
}

TEST_F(MemoryPoolListTest, ContainerAllocatorSharesOnePoolPerNodeSize)
{
    typedef MemoryPoolAllocator<PoolNodeForTest> NodeAllocator;
    NodeAllocator allocator;
    PoolNodeForTest* a = allocator.allocate(1);
    PoolNodeForTest* b = NodeAllocator().allocate(1);
    ASSERT_NE(nullptr, NodeAllocator::GetPool());
    EXPECT_EQ(sizeof(PoolNodeForTest), NodeAllocator::GetPool()->GetElementSize());
    EXPECT_EQ(0x8000u, NodeAllocator::GetPool()->GetBlockSize());
    EXPECT_EQ(kMemPoolAlloc, NodeAllocator::GetPool()->GetLabel());
    EXPECT_EQ(1u, GetRegisteredMemoryPoolCount());
    allocator.deallocate(a, 1);
    EXPECT_EQ(a, allocator.allocate(1)) << "nodes come back from the shared free list";

    PoolNodeForTest* several = allocator.allocate(3);
    ASSERT_NE(nullptr, several);
    allocator.deallocate(several, 3);

    // After the list's clean-up the pool is gone and late frees must not touch it.
    ReleaseMemoryPoolList();
    EXPECT_EQ(nullptr, NodeAllocator::GetPool());
    allocator.deallocate(b, 1);
    allocator.deallocate(a, 1);
}

TEST_F(MemoryPoolListTest, OrderedSetWorksOnTheSharedPool)
{
    std::set<int, std::less<int>, MemoryPoolAllocator<int>> values;
    for (int i = 0; i < 3000; ++i)
        values.insert((i * 7919) % 3000);
    for (int i = 0; i < 3000; i += 2)
        values.erase(i);
    ASSERT_EQ(1500u, values.size());
    int expected = 1;
    for (int value : values)
    {
        EXPECT_EQ(expected, value);
        expected += 2;
    }
    EXPECT_EQ(1u, GetRegisteredMemoryPoolCount());
}
