#include "Runtime/Physics2D/Solver/Common/b2StackAllocator.h"

#include "Runtime/Physics2D/Solver/Common/b2Settings.h"

#include <cstdio>
#include <cstdlib>

b2StackAllocator::b2StackAllocator()
{
    m_index = 0;
    m_allocation = 0;
    m_maxAllocation = 0;
    m_entryCount = 0;
}

b2StackAllocator::~b2StackAllocator() {}

void* b2StackAllocator::Allocate(int32_t size)
{
    // A 33rd live entry would be written past the entry table; no caller nests that deep (a step
    // holds at most 8), so reaching it is a fault of the solver itself, in every build.
    if (m_entryCount >= b2_maxStackEntries)
    {
        fprintf(stderr, "b2StackAllocator: more than %d live entries\n", b2_maxStackEntries);
        abort();
    }
    size = RoundSize(size);
    b2StackEntry* entry = m_entries + m_entryCount;
    entry->size = size;
    if (m_index + size > b2_stackSize)
    {
        entry->data = static_cast<char*>(b2Alloc(size));
        entry->usedMalloc = true;
    }
    else
    {
        entry->data = m_data + m_index;
        entry->usedMalloc = false;
        m_index += size;
    }

    m_allocation += size;
    if (m_allocation > m_maxAllocation)
        m_maxAllocation = m_allocation;
    ++m_entryCount;
    return entry->data;
}

void b2StackAllocator::Free(void* p)
{
    b2StackEntry* entry = m_entries + m_entryCount - 1;
    if (entry->usedMalloc)
        b2Free(p);
    else
        m_index -= entry->size;
    m_allocation -= entry->size;
    --m_entryCount;
}
