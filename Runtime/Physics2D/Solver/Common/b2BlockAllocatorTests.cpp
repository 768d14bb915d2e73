#include "Runtime/Physics2D/Solver/Common/b2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/Common/b2Settings.h"
#include "Runtime/Physics2D/Solver/Common/b2StackAllocator.h"

#include "Runtime/Allocator/MemoryManager.h"

#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Every request of the solver's label, seen through the allocator's failure-injection seam.
std::vector<size_t>* g_physics2DRequests = nullptr;
bool g_failPhysics2D = false;

bool CountPhysics2DRequest(size_t size, MemoryLabel label)
{
    if (label != kMemPhysics2D)
        return false;
    if (g_physics2DRequests != nullptr)
        g_physics2DRequests->push_back(size);
    return g_failPhysics2D;
}

class Physics2DAllocationCount : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_physics2DRequests = &m_requests;
        SetAllocationFailureInjection(&CountPhysics2DRequest);
    }
    void TearDown() override
    {
        SetAllocationFailureInjection(nullptr);
        g_physics2DRequests = nullptr;
    }
    size_t CountRequestsOfSize(size_t size) const
    {
        size_t count = 0;
        for (size_t request : m_requests)
            count += request == size ? 1 : 0;
        return count;
    }

    std::vector<size_t> m_requests;
};

using BlockAllocatorTest = Physics2DAllocationCount;
using StackAllocatorTest = Physics2DAllocationCount;

TEST_F(BlockAllocatorTest, ConstructionTakesOnlyTheDirectoryOf128Records)
{
    b2BlockAllocator allocator;
    ASSERT_EQ(m_requests.size(), 1u);
    EXPECT_EQ(m_requests[0], 128 * sizeof(b2Chunk));
    EXPECT_EQ(allocator.GetChunkCount(), 0);
    EXPECT_EQ(allocator.GetChunkSpace(), 128);
}

TEST_F(BlockAllocatorTest, SizeLookupMapsEachRequestToTheSmallestClassThatHoldsIt)
{
    struct Case
    {
        int32_t size;
        int32_t sizeClass;
        int32_t blockSize;
    };
    const Case cases[] = {
        {1, 0, 16},    {16, 0, 16},    {17, 1, 32},    {32, 1, 32},    {33, 2, 64},   {64, 2, 64},
        {65, 3, 96},   {257, 9, 320},  {320, 9, 320},  {321, 10, 384}, {512, 12, 512}, {513, 13, 640},
        {640, 13, 640},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(b2BlockAllocator::GetSizeClass(c.size), c.sizeClass);
        EXPECT_EQ(b2BlockAllocator::GetBlockSize(c.sizeClass), c.blockSize);
    }
}

TEST_F(BlockAllocatorTest, NonPositiveSizesGiveNullAndFreeNothing)
{
    b2BlockAllocator allocator;
    m_requests.clear();
    EXPECT_EQ(allocator.Allocate(0), nullptr);
    EXPECT_EQ(allocator.Allocate(-16), nullptr);
    EXPECT_TRUE(m_requests.empty());

    void* block = allocator.Allocate(16);
    void* next = allocator.Allocate(16);
    // A release with size 0 (or less) leaves the free list alone: the block is not handed out again.
    allocator.Free(block, 0);
    allocator.Free(block, -3);
    void* third = allocator.Allocate(16);
    EXPECT_NE(third, block);
    EXPECT_NE(third, next);
}

TEST_F(BlockAllocatorTest, SixHundredFortyIsPooledAndLargerGoesToTheHeap)
{
    b2BlockAllocator allocator;
    m_requests.clear();
    void* pooled = allocator.Allocate(640);
    ASSERT_EQ(m_requests.size(), 1u);
    EXPECT_EQ(m_requests[0], static_cast<size_t>(b2_chunkSize));

    void* large = allocator.Allocate(641);
    ASSERT_EQ(m_requests.size(), 2u);
    EXPECT_EQ(m_requests[1], 641u);
    memset(large, 0x5A, 641);
    allocator.Free(large, 641);

    // A freed pooled block is the next one handed out for its class.
    allocator.Free(pooled, 640);
    EXPECT_EQ(allocator.Allocate(600), pooled);
    EXPECT_EQ(m_requests.size(), 2u);
}

TEST_F(BlockAllocatorTest, The1025thSixteenByteBlockStartsTheSecondChunk)
{
    b2BlockAllocator allocator;
    m_requests.clear();
    std::vector<char*> blocks;
    for (int32_t i = 0; i < 1024; ++i)
        blocks.push_back(static_cast<char*>(allocator.Allocate(16)));
    EXPECT_EQ(allocator.GetChunkCount(), 1);
    EXPECT_EQ(CountRequestsOfSize(b2_chunkSize), 1u);
    // The first chunk's blocks come in address order.
    for (int32_t i = 1; i < 1024; ++i)
        ASSERT_EQ(blocks[i], blocks[0] + 16 * i);

    char* first = static_cast<char*>(allocator.Allocate(16));
    char* second = static_cast<char*>(allocator.Allocate(16));
    EXPECT_EQ(allocator.GetChunkCount(), 2);
    EXPECT_EQ(CountRequestsOfSize(b2_chunkSize), 2u);
    EXPECT_TRUE(first < blocks[0] || first >= blocks[0] + b2_chunkSize);
    EXPECT_EQ(second, first + 16);
}

TEST_F(BlockAllocatorTest, The129thChunkGrowsTheDirectoryAndKeepsEarlierBlocks)
{
    b2BlockAllocator allocator;
    const int32_t blocksPerChunk = b2_chunkSize / 640;
    ASSERT_EQ(blocksPerChunk, 25);
    std::vector<unsigned char*> blocks;
    for (int32_t i = 0; i < 128 * blocksPerChunk; ++i)
    {
        unsigned char* block = static_cast<unsigned char*>(allocator.Allocate(640));
        memset(block, i & 0xFF, 640);
        blocks.push_back(block);
    }
    EXPECT_EQ(allocator.GetChunkCount(), 128);
    EXPECT_EQ(allocator.GetChunkSpace(), 128);

    m_requests.clear();
    void* extra = allocator.Allocate(640);
    EXPECT_NE(extra, nullptr);
    EXPECT_EQ(allocator.GetChunkCount(), 129);
    EXPECT_EQ(allocator.GetChunkSpace(), 256);
    // The grown directory, then the new chunk.
    ASSERT_EQ(m_requests.size(), 2u);
    EXPECT_EQ(m_requests[1], static_cast<size_t>(b2_chunkSize));
    EXPECT_EQ(m_requests[0], 256 * sizeof(b2Chunk));

    for (size_t i = 0; i < blocks.size(); ++i)
    {
        ASSERT_EQ(blocks[i][0], i & 0xFF);
        ASSERT_EQ(blocks[i][639], i & 0xFF);
    }
}

TEST_F(BlockAllocatorTest, ClearReturnsTheChunksAndTheNextAllocationStartsAFreshOne)
{
    b2BlockAllocator allocator;
    for (int32_t i = 0; i < 100; ++i)
        allocator.Allocate(64);
    allocator.Allocate(200);
    EXPECT_EQ(allocator.GetChunkCount(), 2);

    allocator.Clear();
    EXPECT_EQ(allocator.GetChunkCount(), 0);
    EXPECT_EQ(allocator.GetChunkSpace(), 128);

    m_requests.clear();
    allocator.Allocate(64);
    EXPECT_EQ(allocator.GetChunkCount(), 1);
    ASSERT_EQ(m_requests.size(), 1u);
    EXPECT_EQ(m_requests[0], static_cast<size_t>(b2_chunkSize));
}

TEST_F(BlockAllocatorTest, EveryHeapRequestOfTheSolverIsSixteenAlignedUnderItsLabel)
{
    b2BlockAllocator allocator;
    void* pooled = allocator.Allocate(24);
    void* large = allocator.Allocate(1000);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pooled) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(large) % 16, 0u);
    allocator.Free(large, 1000);
    for (size_t request : m_requests)
        EXPECT_GT(request, 0u);
    EXPECT_EQ(m_requests.size(), 3u);
}

TEST_F(BlockAllocatorTest, AnExhaustedEngineAllocatorEndsTheProcessInsteadOfReturningNull)
{
    ChildProcessResult result = RunInChildProcess([] {
        g_failPhysics2D = true;
        // A null block handed back would reach this print.
        void* block = b2Alloc(64);
        printf("survived %p\n", block);
    });
    EXPECT_FALSE(result.exited);
    std::string report = result.standardOutput + result.standardError;
    EXPECT_NE(report.find("MemoryLabel: Physics2D"), std::string::npos) << report;
    EXPECT_EQ(report.find("survived"), std::string::npos);
}

TEST_F(StackAllocatorTest, RequestsAreRoundedToSixteenAndServedFromTheAlignedBuffer)
{
    b2StackAllocator stack;
    char* a = static_cast<char*>(stack.Allocate(12));
    char* b = static_cast<char*>(stack.Allocate(8));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    EXPECT_EQ(b, a + 16);
    EXPECT_EQ(stack.GetIndex(), 32);
    EXPECT_EQ(stack.GetAllocation(), 32);
    EXPECT_FALSE(stack.TopUsedMalloc());
    EXPECT_TRUE(m_requests.empty());
    stack.Free(b);
    stack.Free(a);
    EXPECT_EQ(stack.GetIndex(), 0);
    EXPECT_EQ(stack.GetEntryCount(), 0);
}

TEST_F(StackAllocatorTest, ARequestThatDoesNotFitComesFromTheHeapAndLeavesTheIndex)
{
    b2StackAllocator stack;
    void* filled = stack.Allocate(100000);
    EXPECT_EQ(stack.GetIndex(), 100000);
    EXPECT_TRUE(m_requests.empty());

    void* overflow = stack.Allocate(4000);
    EXPECT_TRUE(stack.TopUsedMalloc());
    EXPECT_EQ(stack.GetIndex(), 100000);
    EXPECT_EQ(stack.GetAllocation(), 104000);
    ASSERT_EQ(m_requests.size(), 1u);
    EXPECT_EQ(m_requests[0], 4000u);
    memset(overflow, 1, 4000);

    stack.Free(overflow);
    EXPECT_EQ(stack.GetAllocation(), 100000);
    EXPECT_EQ(stack.GetIndex(), 100000);
    stack.Free(filled);
    EXPECT_EQ(stack.GetAllocation(), 0);
    EXPECT_EQ(stack.GetIndex(), 0);
    // The peak stays after everything is freed.
    EXPECT_EQ(stack.GetMaxAllocation(), 104000);
}

TEST_F(StackAllocatorTest, AnEightEntryNestingLikeTheStepsFitsInTheBuffer)
{
    b2StackAllocator stack;
    // The island's body stack and five arrays and the contact solver's two arrays, in LIFO order.
    const int32_t sizes[] = {400, 800, 1200, 1200, 240, 160, 2600, 1800};
    void* blocks[8];
    for (int32_t i = 0; i < 8; ++i)
        blocks[i] = stack.Allocate(sizes[i]);
    EXPECT_EQ(stack.GetEntryCount(), 8);
    EXPECT_TRUE(m_requests.empty());
    for (int32_t i = 7; i >= 0; --i)
        stack.Free(blocks[i]);
    EXPECT_EQ(stack.GetIndex(), 0);
    EXPECT_EQ(stack.GetMaxAllocation(), 400 + 800 + 1200 + 1200 + 240 + 160 + 2608 + 1808);
}
} // namespace
