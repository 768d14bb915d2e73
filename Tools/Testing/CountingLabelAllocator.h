#pragma once
// A counting allocator bound to a custom label, and a test fixture that binds one for each test:
// tests of containers and pools see each block that went to the label and how it was asked for,
// and every block must be back when the test ends.

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

class CountingLabelAllocator : public BaseAllocator
{
public:
    CountingLabelAllocator() : BaseAllocator("CountingLabelAllocator") {}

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

class CountingLabelTest : public testing::Test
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

    CountingLabelAllocator m_Counter;
    MemoryLabel m_Label = MemoryLabelFromIndex(-1);
};
