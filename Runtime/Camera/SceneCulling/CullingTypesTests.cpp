// A cull's index lists: storage for their capacity from the job label, all of it given back by Free,
// and the empty lists that a cull of nothing makes.
#include "Runtime/Camera/SceneCulling/CullingTypes.h"

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
// Two lists of 2 MiB each, more than a 1 MiB block of the job allocator holds, so that they come from
// its overflow label, whose heap counts every byte; the second list is allocated after the first is
// freed, as the next frame's cull does. A list is freed again after that, and emptied lists stay so.
TEST(IndexList, EachListGivesBackAllItTookAndAFreedListStaysEmpty)
{
    constexpr int32_t kCapacity = 1 << 19;
    [[maybe_unused]] BaseAllocator* overflow = GetMemoryManager().GetAllocatorForLabel(kMemTempOverflow);
    [[maybe_unused]] const size_t before = overflow->GetAllocatedMemorySize();
    IndexList list;
    for (int frame = 1; frame <= 2; ++frame)
    {
        list.Allocate(kCapacity);
        ASSERT_NE(nullptr, list.indices) << "frame " << frame;
        EXPECT_EQ(kCapacity, list.capacity) << "frame " << frame;
        EXPECT_EQ(0, list.count) << "frame " << frame;
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(list.indices) % 16) << "frame " << frame;
        list.indices[kCapacity - 1] = frame;
        list.count = 1;
#if !ZANTH_SYSTEM_ALLOCATOR
        // The system allocator serves every label in the sanitizer build and keeps no counts: its
        // leak check holds the rule there.
        EXPECT_GE(overflow->GetAllocatedMemorySize(), before + sizeof(int32_t) * kCapacity) << "frame " << frame;
#endif
        list.Free();
        EXPECT_EQ(nullptr, list.indices) << "frame " << frame;
        EXPECT_EQ(0, list.count) << "frame " << frame;
        EXPECT_EQ(0, list.capacity) << "frame " << frame;
#if !ZANTH_SYSTEM_ALLOCATOR
        EXPECT_EQ(before, overflow->GetAllocatedMemorySize()) << "frame " << frame;
#endif
    }
    list.Free();
    EXPECT_EQ(nullptr, list.indices);
    for (int32_t capacity : {0, -3})
    {
        list.Allocate(capacity);
        EXPECT_EQ(nullptr, list.indices) << capacity;
        EXPECT_EQ(0, list.capacity) << capacity;
        list.Free();
        EXPECT_EQ(nullptr, list.indices) << capacity;
    }
}
} // namespace
