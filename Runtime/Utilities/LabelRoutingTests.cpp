// The containers and strings of this folder allocate and free every block under their own label.
// A counting allocator bound to a custom label sees each block, so these tests tell which label a
// block went to and how it was asked for.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/AllocationLayout.h"
#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/UTF16Buffer.h"
#include "Runtime/Utilities/dynamic_array.h"

#include "Tools/Testing/CountingLabelAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

using LabelRoutingTest = CountingLabelTest;

TEST_F(LabelRoutingTest, DynamicArrayGrowsAndFreesUnderItsLabel)
{
    {
        dynamic_array<double> array(m_Label);
        for (int i = 0; i < 5; ++i)
            array.push_back(i);
        EXPECT_EQ(1u, m_Counter.LiveBlocks());
        // Capacities 1, 2, 4, 8, with the element's own alignment asked for.
        ASSERT_EQ(4u, m_Counter.Requests().size());
        EXPECT_EQ(8 * sizeof(double), m_Counter.Requests().back().first);

        dynamic_array<double> copy(array);
        EXPECT_EQ(2u, m_Counter.LiveBlocks()) << "a copy allocates under the source's label";
        dynamic_array<double> assigned;
        assigned = array;
        EXPECT_EQ(2u, m_Counter.LiveBlocks()) << "an assignment allocates under the destination's label";

        assigned.set_memory_label(m_Label);
        EXPECT_EQ(3u, m_Counter.LiveBlocks());
        array.set_memory_label(kMemDefault);
        EXPECT_EQ(2u, m_Counter.LiveBlocks());
        EXPECT_EQ(4.0, array[4]);

        double external[2] = {1, 2};
        dynamic_array<double> wrapped(m_Label);
        wrapped.assign_external(external, external + 2);
        wrapped.push_back(3);
        EXPECT_EQ(3u, m_Counter.LiveBlocks());
        EXPECT_EQ(4 * sizeof(double), m_Counter.Requests().back().first);
    }
    EXPECT_EQ(0u, m_Counter.LiveBlocks());
}

TEST_F(LabelRoutingTest, InlineStringHeapTextIsLengthPlusOneBytesAlignedTo16)
{
    {
        InlineString shortText("fifteen chars!!", m_Label);
        EXPECT_EQ(0u, m_Counter.Requests().size());
        InlineString text("sixteen chars!!!", m_Label);
        ASSERT_EQ(1u, m_Counter.Requests().size());
        EXPECT_EQ(17u, m_Counter.Requests()[0].first);
        EXPECT_EQ(16u, m_Counter.Requests()[0].second);

        text.append("+");
        // Growth to twice the capacity: a block for 32 characters.
        EXPECT_EQ(33u, m_Counter.Requests().back().first);
        EXPECT_EQ(1u, m_Counter.LiveBlocks());

        InlineString copy(text);
        EXPECT_EQ(2u, m_Counter.LiveBlocks());
        copy.set_memory_label(kMemString);
        EXPECT_EQ(1u, m_Counter.LiveBlocks());
    }
    EXPECT_EQ(0u, m_Counter.LiveBlocks());
}

TEST_F(LabelRoutingTest, UTF16BufferAndLayoutAllocateUnderTheGivenLabel)
{
    {
        UTF16Buffer buffer;
        UTF8ToUTF16Buffer(buffer, "h\xC3\xA9llo", m_Label);
        ASSERT_EQ(1u, m_Counter.Requests().size());
        EXPECT_EQ(12u, m_Counter.Requests()[0].first) << "two bytes per input byte";
        EXPECT_EQ(16u, m_Counter.Requests()[0].second);
    }
    EXPECT_EQ(0u, m_Counter.LiveBlocks());

    AllocationLayoutWithEntries<2> layout;
    void* a = nullptr;
    void* b = nullptr;
    layout.Add(reinterpret_cast<uintptr_t>(&a), -1, 3, 4, 4);
    layout.Add(reinterpret_cast<uintptr_t>(&b), -1, 1, 64, 64);
    void* block = layout.Allocate(m_Label);
    ASSERT_NE(nullptr, block);
    ASSERT_EQ(2u, m_Counter.Requests().size());
    EXPECT_EQ(128u, m_Counter.Requests()[1].first);
    EXPECT_EQ(64u, m_Counter.Requests()[1].second);
    FreeWithLabel(block, m_Label);
}
