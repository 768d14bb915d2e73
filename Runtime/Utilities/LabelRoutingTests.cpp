// The containers and strings of this folder allocate and free every block under their own label.
// A counting allocator bound to a custom label sees each block, so these tests tell which label a
// block went to and how it was asked for.

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/AllocationLayout.h"
#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/UTF16Buffer.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

class UtilitiesLabelCounter : public BaseAllocator
{
public:
    UtilitiesLabelCounter() : BaseAllocator("UtilitiesLabelCounter") {}

    void* Allocate(size_t size, size_t alignment) override
    {
        void* p = nullptr;
        if (posix_memalign(&p, alignment < sizeof(void*) ? sizeof(void*) : alignment, size) != 0)
            return nullptr;
        m_Blocks[p] = size;
        m_Requests.push_back(std::make_pair(size, alignment));
        return p;
    }
    void* Reallocate(void* p, size_t size, size_t alignment) override
    {
        void* q = Allocate(size, alignment);
        if (q != nullptr && p != nullptr)
        {
            size_t old = m_Blocks[p];
            memcpy(q, p, old < size ? old : size);
            Deallocate(p);
        }
        return q;
    }
    void Deallocate(void* p) override
    {
        m_Blocks.erase(p);
        free(p);
    }
    bool Contains(const void* p) const override { return m_Blocks.count(const_cast<void*>(p)) != 0; }
    size_t GetPtrSize(const void* p) const override { return m_Blocks.at(const_cast<void*>(p)); }

    size_t LiveBlocks() const { return m_Blocks.size(); }
    const std::vector<std::pair<size_t, size_t>>& Requests() const { return m_Requests; }

private:
    std::map<void*, size_t> m_Blocks;
    std::vector<std::pair<size_t, size_t>> m_Requests;
};

class LabelRoutingTest : public testing::Test
{
protected:
    void SetUp() override
    {
#if ZANTH_SYSTEM_ALLOCATOR
        GTEST_SKIP() << "every label is served by the system allocator in this build";
#endif
        m_Label = GetMemoryManager().AddCustomAllocator(&m_Counter);
        ASSERT_GE(m_Label, kMemFirstCustomLabel);
    }
    void TearDown() override
    {
        if (m_Label >= kMemFirstCustomLabel)
        {
            EXPECT_EQ(0u, m_Counter.LiveBlocks()) << "a block was not returned under its label";
            GetMemoryManager().RemoveCustomAllocator(m_Label);
        }
    }

    UtilitiesLabelCounter m_Counter;
    MemoryLabel m_Label = -1;
};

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
