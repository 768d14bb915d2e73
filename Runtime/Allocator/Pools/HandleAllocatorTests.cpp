#include "Runtime/Allocator/Pools/HandleAllocator.h"

#include <gtest/gtest.h>

#include <vector>

TEST(HandleAllocator, HandlesCarryTheirSlotAndGeneration)
{
    HandleAllocator handles(kMemDefault);
    EXPECT_EQ(0x01000001u, handles.Allocate());
    EXPECT_EQ(0x01000002u, handles.Allocate());
    EXPECT_EQ(0x01000003u, handles.Allocate());

    handles.Free(0x01000001u);
    EXPECT_FALSE(handles.IsValid(0x01000001u));
    EXPECT_EQ(0x02000001u, handles.Allocate());
    EXPECT_FALSE(handles.IsValid(0x01000001u)) << "a stale generation stays invalid after reuse";
    EXPECT_TRUE(handles.IsValid(0x02000001u));
    EXPECT_TRUE(handles.IsValid(0x01000002u));
    EXPECT_EQ(4u, handles.AllocateIndex());
}

TEST(HandleAllocator, HandleZeroAndForeignHandlesAreNeverValid)
{
    HandleAllocator handles(kMemDefault);
    for (int i = 0; i < 10; ++i)
        handles.Allocate();
    const uint32_t invalid[] = {0, 0x00FFFFFF, 0x01000000, 0x0100000B, 0x01FFFFFF, 0x02000001, 0xFFFFFFFF};
    for (uint32_t handle : invalid)
        EXPECT_FALSE(handles.IsValid(handle)) << std::hex << handle;
}

TEST(HandleAllocator, FreedSlotsAreReusedMostRecentFirst)
{
    HandleAllocator handles(kMemDefault);
    std::vector<uint32_t> taken;
    for (int i = 0; i < 4; ++i)
        taken.push_back(handles.Allocate());
    handles.Free(taken[1]);
    handles.FreeIndex(3);
    EXPECT_EQ(0x02000003u, handles.Allocate());
    EXPECT_EQ(0x02000002u, handles.Allocate());
    EXPECT_EQ(0x01000005u, handles.Allocate());
}

TEST(HandleAllocator, FreeAllPushesSlotsInIndexOrder)
{
    HandleAllocator handles(kMemDefault);
    for (int i = 0; i < 4; ++i)
        handles.Allocate();
    handles.Free(2);
    handles.FreeAll();
    for (uint32_t index = 1; index <= 4; ++index)
        EXPECT_FALSE(handles.IsValid(0x01000000u | index));
    // 4 was pushed last and comes first; 2 was already free and sits below the others.
    EXPECT_EQ(0x02000004u, handles.Allocate());
    EXPECT_EQ(0x02000003u, handles.Allocate());
    EXPECT_EQ(0x02000001u, handles.Allocate());
    EXPECT_EQ(0x02000002u, handles.Allocate());
    EXPECT_EQ(0x01000005u, handles.Allocate());
}

TEST(HandleAllocator, FreeingAFreeOrUnknownSlotChangesNothing)
{
    HandleAllocator handles(kMemDefault);
    uint32_t a = handles.Allocate();
    handles.Free(a);
    handles.Free(a);
    handles.Free(0);
    handles.Free(0x00000077);
    EXPECT_EQ(0x02000001u, handles.Allocate());
    EXPECT_EQ(0x01000002u, handles.Allocate()) << "a double free must not hand one slot out twice";
    EXPECT_EQ(3u, handles.GetEntryCount());
}

TEST(HandleAllocator, GenerationWrapsAfter256Reuses)
{
    HandleAllocator handles(kMemDefault);
    uint32_t handle = 0;
    for (int i = 1; i <= 256; ++i)
    {
        handle = handles.Allocate();
        EXPECT_EQ(static_cast<uint32_t>(i & 0xFF), handle >> 24);
        EXPECT_EQ(1u, handle & 0xFFFFFF);
        if (i != 256)
            handles.Free(handle);
    }
    EXPECT_EQ(0x00000001u, handle);
    EXPECT_TRUE(handles.IsValid(handle));
}
