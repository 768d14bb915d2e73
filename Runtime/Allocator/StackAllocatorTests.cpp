#include "Runtime/Allocator/StackAllocator.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace
{
// Written out independently of the allocator: the previous-top pointer and the size word.
const size_t kStackTestHeaderSize = sizeof(void*) + sizeof(size_t);
const size_t kStackTestBlockSize = 4096;

uintptr_t StackTestAddress(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

void StackTestFill(void* p, size_t size, unsigned char value)
{
    memset(p, value, size);
}

bool StackTestHolds(const void* p, size_t size, unsigned char value)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != value)
            return false;
    return true;
}
}

TEST(StackAllocator, HeaderIsOnePointerAndOneSizeWordBelowEachBlock)
{
    EXPECT_EQ(StackAllocator::kHeaderSize, kStackTestHeaderSize);

    StackAllocator stack(kStackTestBlockSize, kMemTempOverflow, "ALLOC_TEMP_THREAD");
    char* first = static_cast<char*>(stack.Allocate(1, 16));
    char* second = static_cast<char*>(stack.Allocate(1, 16));
    // At alignment 16 the header advance is 16 bytes, so the bottom block starts 16 bytes into
    // the block and each 1-byte block takes 32 bytes.
    EXPECT_TRUE(stack.Contains(first - 16));
    EXPECT_FALSE(stack.Contains(first - 17));
    EXPECT_EQ(StackTestAddress(second) - StackTestAddress(first), 32u);
    EXPECT_EQ(stack.GetBookKeepingMemorySize(), 2 * kStackTestHeaderSize);
    EXPECT_EQ(stack.GetNumberOfAllocations(), 2u);
    EXPECT_EQ(stack.GetReservedMemorySize(), kStackTestBlockSize);

    // Below the header's own alignment (a pointer's) blocks are laid out at that alignment, with
    // the header as the advance: a 1-byte block then takes one word plus the header.
    const size_t word = alignof(void*) > 4 ? alignof(void*) : 4;
    StackAllocator narrow(kStackTestBlockSize, kMemTempOverflow, "ALLOC_TEMP_THREAD");
    char* a = static_cast<char*>(narrow.Allocate(1, 4));
    char* b = static_cast<char*>(narrow.Allocate(1, 4));
    EXPECT_EQ(StackTestAddress(b) - StackTestAddress(a), word + kStackTestHeaderSize);
    EXPECT_EQ(StackTestAddress(b) % word, 0u);
}

TEST(StackAllocator, BlocksFreedBelowTheTopComeBackWhenTheTopGoes)
{
    StackAllocator stack(kStackTestBlockSize, kMemTempOverflow, "ALLOC_TEMP_THREAD");
    void* first = stack.Allocate(100, 16);
    void* second = stack.Allocate(200, 16);
    void* third = stack.Allocate(300, 16);
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 600u);

    stack.Deallocate(second);
    EXPECT_EQ(stack.GetNumberOfAllocations(), 2u);
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 400u);
    EXPECT_EQ(stack.GetBookKeepingMemorySize(), 2 * kStackTestHeaderSize);
    // The top is still the third block: new memory goes above it.
    void* probe = stack.Allocate(8, 16);
    EXPECT_GT(StackTestAddress(probe), StackTestAddress(third));
    stack.Deallocate(probe);

    stack.Deallocate(third);
    EXPECT_FALSE(stack.IsEmpty());
    // The top is now the first block (the freed second one was skipped), so a block of the second
    // one's size lands where the second one was.
    probe = stack.Allocate(200, 16);
    EXPECT_EQ(probe, second);
    stack.Deallocate(probe);

    stack.Deallocate(first);
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.GetNumberOfAllocations(), 0u);
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(stack.GetBookKeepingMemorySize(), 0u);
    EXPECT_EQ(stack.GetPeakAllocatedMemorySize(), 600u);
    EXPECT_EQ(stack.Allocate(100, 16), first);
}

TEST(StackAllocator, RequestThatDoesNotFitGoesToTheOverflowAllocatorAndFreesThere)
{
    // With alignment 16 an empty 4096-byte stack holds at most 4096 - 16 bytes.
    struct Case { size_t size; bool inStack; };
    const Case cases[] = { {4080, true}, {4081, false}, {100000, false} };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        StackAllocator stack(kStackTestBlockSize, kMemTempOverflow, "ALLOC_TEMP_THREAD");
        void* p = stack.Allocate(c.size, 16);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(StackTestAddress(p) % 16, 0u);
        EXPECT_EQ(stack.Contains(p), c.inStack);
        EXPECT_EQ(stack.GetNumberOfAllocations(), c.inStack ? 1u : 0u);
        StackTestFill(p, c.size, 0x5A);
        if (!c.inStack)
        {
            BaseAllocator* overflow = GetMemoryManager().GetAllocatorForLabel(kMemTempOverflow);
            EXPECT_GE(overflow->GetPtrSize(p), c.size);
            EXPECT_GE(stack.GetPtrSize(p), c.size);
        }
        EXPECT_TRUE(stack.TryDeallocate(p));
        EXPECT_TRUE(stack.IsEmpty());
        EXPECT_EQ(stack.GetAllocatedMemorySize(), 0u);
    }

    // A partly used stack overflows on what no longer fits above the top.
    StackAllocator stack(kStackTestBlockSize, kMemTempOverflow, "ALLOC_TEMP_THREAD");
    void* bottom = stack.Allocate(2000, 16);
    void* spilled = stack.Allocate(2500, 16);
    ASSERT_NE(spilled, nullptr);
    EXPECT_FALSE(stack.Contains(spilled));
    EXPECT_EQ(stack.GetNumberOfAllocations(), 1u);
    StackTestFill(spilled, 2500, 0xA5);
    stack.Deallocate(spilled);
    EXPECT_EQ(stack.GetNumberOfAllocations(), 1u);
    stack.Deallocate(bottom);
    EXPECT_TRUE(stack.IsEmpty());
}

TEST(StackAllocator, TopGrowsInPlaceWhileOtherBlocksMove)
{
    StackAllocator stack(kStackTestBlockSize, kMemTempOverflow, "ALLOC_TEMP_THREAD");
    char* lower = static_cast<char*>(stack.Allocate(100, 16));
    char* top = static_cast<char*>(stack.Allocate(100, 16));
    StackTestFill(lower, 100, 0x11);
    StackTestFill(top, 100, 0x22);

    // The top grows where it is.
    EXPECT_EQ(stack.Reallocate(top, 1000, 16), top);
    EXPECT_EQ(stack.GetPtrSize(top), 1000u);
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 1100u);
    EXPECT_EQ(stack.GetPeakAllocatedMemorySize(), 1100u);
    EXPECT_TRUE(StackTestHolds(top, 100, 0x22));
    // New memory starts beyond the grown top.
    void* probe = stack.Allocate(1, 16);
    EXPECT_GE(StackTestAddress(probe), StackTestAddress(top) + 1000);
    stack.Deallocate(probe);

    // A block below the top shrinks in place but moves to grow.
    EXPECT_EQ(stack.Reallocate(lower, 50, 16), lower);
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 1050u);
    char* moved = static_cast<char*>(stack.Reallocate(lower, 300, 16));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, lower);
    EXPECT_GT(StackTestAddress(moved), StackTestAddress(top));
    EXPECT_TRUE(StackTestHolds(moved, 50, 0x11));
    EXPECT_EQ(stack.GetNumberOfAllocations(), 2u);
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 1300u);

    // The top that cannot grow in the block moves to the overflow allocator with its contents.
    StackTestFill(moved, 300, 0x33);
    char* spilled = static_cast<char*>(stack.Reallocate(moved, 8000, 16));
    ASSERT_NE(spilled, nullptr);
    EXPECT_FALSE(stack.Contains(spilled));
    EXPECT_TRUE(StackTestHolds(spilled, 300, 0x33));
    EXPECT_EQ(stack.GetNumberOfAllocations(), 1u);
    // An overflow block reallocates through its own allocator.
    spilled = static_cast<char*>(stack.Reallocate(spilled, 16000, 16));
    ASSERT_NE(spilled, nullptr);
    EXPECT_TRUE(StackTestHolds(spilled, 300, 0x33));
    stack.Deallocate(spilled);

    stack.Deallocate(top);
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 0u);

    void* fresh = stack.Reallocate(nullptr, 64, 16);
    EXPECT_TRUE(stack.Contains(fresh));
    stack.Deallocate(fresh);
}

TEST(StackAllocator, RequestedSizeWaitsForAnEmptyStackAndFrameMaintenance)
{
    StackAllocator stack(kStackTestBlockSize, kMemTempOverflow, "ALLOC_TEMP_THREAD");
    void* live = stack.Allocate(100, 16);
    stack.SetRequestedSize(8192);
    EXPECT_EQ(stack.GetBlockSize(), kStackTestBlockSize);
    EXPECT_EQ(stack.GetRequestedSize(), 8192u);
    stack.FrameMaintenance(false);
    EXPECT_EQ(stack.GetBlockSize(), kStackTestBlockSize);
    EXPECT_EQ(stack.GetReservedMemorySize(), kStackTestBlockSize);
    EXPECT_FALSE(stack.Resize(8192));
    EXPECT_TRUE(stack.Contains(live));

    // Emptying alone changes nothing; the next frame maintenance applies the size.
    stack.Deallocate(live);
    EXPECT_EQ(stack.GetBlockSize(), kStackTestBlockSize);
    stack.FrameMaintenance(false);
    EXPECT_EQ(stack.GetBlockSize(), 8192u);
    EXPECT_EQ(stack.GetReservedMemorySize(), 8192u);
    EXPECT_EQ(stack.GetRequestedSize(), 8192u);
    void* large = stack.Allocate(6000, 16);
    EXPECT_TRUE(stack.Contains(large));
    stack.Deallocate(large);

    // On an empty stack the size applies at once.
    stack.SetRequestedSize(2048);
    EXPECT_EQ(stack.GetBlockSize(), 2048u);
    EXPECT_EQ(stack.GetReservedMemorySize(), 2048u);
    void* spilled = stack.Allocate(3000, 16);
    EXPECT_FALSE(stack.Contains(spilled));
    stack.Deallocate(spilled);
}

TEST(StackAllocator, FreeAllEmptiesTheStackAndItsStatistics)
{
    StackAllocator stack(kStackTestBlockSize, kMemTempOverflow, "ALLOC_TEMP_THREAD");
    void* first = stack.Allocate(64, 16);
    void* second = stack.Allocate(128, 16);
    stack.Allocate(256, 64);
    stack.Deallocate(second);
    stack.FreeAll();
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.GetNumberOfAllocations(), 0u);
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(stack.GetBookKeepingMemorySize(), 0u);
    EXPECT_EQ(stack.Allocate(64, 16), first);
}

TEST(StackAllocator, LargeAlignmentIsHonouredInsideTheBlock)
{
    StackAllocator stack(kStackTestBlockSize, kMemTempOverflow, "ALLOC_TEMP_THREAD");
    const size_t alignments[] = {16, 32, 64, 128, 256};
    void* blocks[5];
    for (int i = 0; i < 5; ++i)
    {
        blocks[i] = stack.Allocate(24, alignments[i]);
        EXPECT_TRUE(stack.Contains(blocks[i]));
        EXPECT_EQ(StackTestAddress(blocks[i]) % alignments[i], 0u) << alignments[i];
    }
    for (int i = 4; i >= 0; --i)
        stack.Deallocate(blocks[i]);
    EXPECT_TRUE(stack.IsEmpty());
}
