#include "Runtime/Animation/Runtime/FixedBlockAllocator.h"

void* FixedBlockAllocator::Allocate(size_t size, size_t alignment)
{
    // The alignment is of the address, not of the offset from the base.
    const uintptr_t address = reinterpret_cast<uintptr_t>(m_Base) + m_Cursor;
    const uintptr_t aligned = (address + alignment - 1) & ~uintptr_t(alignment - 1);
    const size_t start = m_Cursor + (aligned - address);
    if (start > m_Size || size > m_Size - start)
        return nullptr;
    m_Cursor = start + size;
    return m_Base + start;
}

void FixedBlockAllocator::Deallocate(void* block)
{
    (void)block;
}
