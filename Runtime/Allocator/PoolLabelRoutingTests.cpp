// The pools, handle tables and growable buffers of this folder take their blocks under the label
// they are given. A counting allocator bound to a custom label sees each block and how it was
// asked for.

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/GrowableBuffer.h"
#include "Runtime/Allocator/HandleAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/MemoryPool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

class PoolLabelCounter : public BaseAllocator
{
public:
    PoolLabelCounter() : BaseAllocator("PoolLabelCounter") {}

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

class PoolLabelRoutingTest : public testing::Test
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

    PoolLabelCounter m_Counter;
    MemoryLabel m_Label = -1;
};

TEST_F(PoolLabelRoutingTest, PoolBlocksAndBlockListUseThePoolLabel)
{
    MemoryPool pool(false, "counted", 64, 4096, m_Label, 32);
    for (int i = 0; i < 65; ++i)
        ASSERT_NE(nullptr, pool.AllocateElement());
    EXPECT_EQ(2u, pool.GetBlockCount());
    // Two blocks of 4096 bytes at the pool's alignment, and the block list's own buffer.
    size_t blocks = 0;
    for (const std::pair<size_t, size_t>& request : m_Counter.Requests())
    {
        if (request.first == 4096)
        {
            EXPECT_EQ(32u, request.second);
            ++blocks;
        }
    }
    EXPECT_EQ(2u, blocks);
    EXPECT_EQ(3u, m_Counter.LiveBlocks());
    pool.DeallocateAll();
    EXPECT_EQ(0u, m_Counter.LiveBlocks());
}

TEST_F(PoolLabelRoutingTest, GrowableBufferAsksForAlignment64)
{
    GrowableBuffer buffer;
    ASSERT_TRUE(buffer.Init(m_Label, 256, 8192));
    ASSERT_TRUE(buffer.Grow(0, 300));
    ASSERT_EQ(2u, m_Counter.Requests().size());
    EXPECT_EQ(std::make_pair(size_t(256), size_t(64)), m_Counter.Requests()[0]);
    EXPECT_EQ(std::make_pair(size_t(8448), size_t(64)), m_Counter.Requests()[1]);
    buffer.Free();
}

TEST_F(PoolLabelRoutingTest, HandleTableLivesUnderItsLabel)
{
    {
        HandleAllocator handles(m_Label);
        for (int i = 0; i < 100; ++i)
            handles.Allocate();
        EXPECT_EQ(1u, m_Counter.LiveBlocks());
    }
    EXPECT_EQ(0u, m_Counter.LiveBlocks());
}
