#include "Runtime/Utilities/AllocationLayout.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

TEST(AllocationLayout, SubBlocksArePaddedToTheirAlignment)
{
    AllocationLayoutWithEntries<4> layout;
    void* first = nullptr;
    void* second = nullptr;
    EXPECT_EQ(0, layout.Add(reinterpret_cast<uintptr_t>(&first), -1, 2, 4, 4));
    EXPECT_EQ(1, layout.Add(reinterpret_cast<uintptr_t>(&second), -1, 3, 4, 16));
    EXPECT_EQ(28u, layout.GetTotalSize());
    EXPECT_EQ(16u, layout.GetAlignment());
    EXPECT_EQ(16u, layout.GetEntry(1).offset);
    EXPECT_EQ(12u, layout.GetEntry(1).size);

    char* block = static_cast<char*>(layout.Allocate(kMemTempAlloc));
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(block, first);
    EXPECT_EQ(block + 16, second);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % 16);
    FreeWithLabel(block, kMemTempAlloc);
}

TEST(AllocationLayout, EmptyLayoutStartsAtAlignmentFour)
{
    AllocationLayoutWithEntries<1> layout;
    EXPECT_EQ(0u, layout.GetTotalSize());
    EXPECT_EQ(4u, layout.GetAlignment());
    EXPECT_EQ(0, layout.GetEntryCount());
    float* values = nullptr;
    layout.Add(&values, 3);
    EXPECT_EQ(12u, layout.GetTotalSize());
    layout.Init();
    EXPECT_EQ(0u, layout.GetTotalSize());
    EXPECT_EQ(0, layout.GetEntryCount());
}

TEST(AllocationLayout, ChildSlotsInsideAParentReceiveTheirSubBlocks)
{
    struct Header
    {
        uint32_t count;
        float* weights;
        int16_t* indices;
    };
    Header* header = nullptr;
    AllocationLayoutWithEntries<3> layout;
    int headerIndex = layout.Add(&header, 1);
    layout.Add(offsetof(Header, weights), headerIndex, 5, sizeof(float), alignof(float));
    layout.Add(offsetof(Header, indices), headerIndex, 7, sizeof(int16_t), alignof(int16_t));
    // Header, then 20 bytes of weights, then 14 bytes of indices.
    EXPECT_EQ(sizeof(Header) + 20 + 14, layout.GetTotalSize());

    char* block = static_cast<char*>(layout.Allocate(kMemDefault));
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(reinterpret_cast<Header*>(block), header);
    EXPECT_EQ(reinterpret_cast<float*>(block + sizeof(Header)), header->weights);
    EXPECT_EQ(reinterpret_cast<int16_t*>(block + sizeof(Header) + 20), header->indices);
    for (int i = 0; i < 5; ++i)
        header->weights[i] = static_cast<float>(i);
    for (int i = 0; i < 7; ++i)
        header->indices[i] = static_cast<int16_t>(i);
    FreeWithLabel(block, kMemDefault);
}

TEST(AllocationLayout, BadEntriesAreRefusedAndTheLayoutDoesNotAllocate)
{
    LogCapture capture;
    struct Case
    {
        uintptr_t slot;
        int parent;
        size_t count;
        size_t elementSize;
        size_t alignment;
    };
    void* slot = nullptr;
    const uintptr_t slotAddress = reinterpret_cast<uintptr_t>(&slot);
    const Case cases[] = {
        {slotAddress, -1, size_t(-1) / 2, 4, 4}, // size overflow
        {slotAddress, -1, 1, 4, 3},              // alignment not a power of two
        {0, 5, 1, 4, 4},                         // parent that does not precede
        {64, 0, 1, 4, 4},                        // slot outside its parent
    };
    for (const Case& c : cases)
    {
        AllocationLayoutWithEntries<2> layout;
        layout.Add(slotAddress, -1, 16, 1, 4);
        EXPECT_EQ(-1, layout.Add(c.slot, c.parent, c.count, c.elementSize, c.alignment));
        EXPECT_EQ(nullptr, layout.Allocate(kMemDefault));
    }
    AllocationLayoutWithEntries<1> full;
    full.Add(slotAddress, -1, 1, 4, 4);
    EXPECT_EQ(-1, full.Add(slotAddress, -1, 1, 4, 4));
    EXPECT_EQ(5u, capture.Entries().size());
}

TEST(AllocationLayout, SizesUpToTheLastAddressableByteAreTakenAndOneElementMoreIsRefused)
{
    LogCapture capture;
    void* slot = nullptr;
    const uintptr_t slotAddress = reinterpret_cast<uintptr_t>(&slot);
    // After a first entry of 16 bytes, this much is left before the size wraps around.
    const size_t room = size_t(-1) - 16;
    struct Case
    {
        size_t count;
        size_t elementSize;
        bool taken;
    };
    const Case cases[] = {
        {room, 1, true},
        {room + 1, 1, false},
        {room / 16, 16, true},
        {room / 16 + 1, 16, false},
        {size_t(-1) / 8 + 1, 8, false}, // the product itself wraps around
    };
    for (const Case& c : cases)
    {
        AllocationLayoutWithEntries<2> layout;
        layout.Add(slotAddress, -1, 16, 1, 16);
        EXPECT_EQ(c.taken ? 1 : -1, layout.Add(slotAddress, -1, c.count, c.elementSize, 16)) << c.count << " x " << c.elementSize;
        if (c.taken)
        {
            EXPECT_EQ(16 + c.count * c.elementSize, layout.GetTotalSize());
        }
    }
    EXPECT_EQ(3u, capture.Entries().size());
}
