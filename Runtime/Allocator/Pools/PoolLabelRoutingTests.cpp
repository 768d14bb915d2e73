// The pools, handle tables and growable buffers of this folder take their blocks under the label
// they are given. A counting allocator bound to a custom label sees each block and how it was
// asked for.

#include "Runtime/Allocator/GrowableBuffer.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/Pools/HandleAllocator.h"
#include "Runtime/Allocator/Pools/MemoryPool.h"

#include "Tools/Testing/CountingLabelAllocator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

using PoolLabelRoutingTest = CountingLabelTest;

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
