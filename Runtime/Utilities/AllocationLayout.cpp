#include "Runtime/Utilities/AllocationLayout.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Core/LogCore.h"

#include <cstring>

namespace
{
const char kLayoutTooManyEntriesText[] = "AllocationLayout: more entries than the layout holds";
const char kLayoutSizeOverflowText[] = "AllocationLayout: the combined size overflows";
const char kLayoutBadAlignmentText[] = "AllocationLayout: alignment is not a power of two";
const char kLayoutBadParentText[] = "AllocationLayout: the parent entry does not precede the entry or cannot hold its slot";

void ReportLayoutError(const char* message)
{
    EmitLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
}
}

void AllocationLayout::Init()
{
    m_TotalSize = 0;
    m_EntryCount = 0;
    m_LargestAlignment = 4;
    m_Refused = false;
}

int AllocationLayout::Add(uintptr_t ownerSlot, int parentIndex, size_t count, size_t elementSize, size_t alignment)
{
    if (m_EntryCount >= m_EntryCapacity)
    {
        ReportLayoutError(kLayoutTooManyEntriesText);
        m_Refused = true;
        return -1;
    }
    if (alignment == 0 || (alignment & (alignment - 1)) != 0)
    {
        ReportLayoutError(kLayoutBadAlignmentText);
        m_Refused = true;
        return -1;
    }
    if (parentIndex != -1 &&
        (parentIndex < 0 || parentIndex >= m_EntryCount || m_Entries[parentIndex].size < sizeof(void*) ||
         ownerSlot > m_Entries[parentIndex].size - sizeof(void*)))
    {
        ReportLayoutError(kLayoutBadParentText);
        m_Refused = true;
        return -1;
    }
    size_t offset = (m_TotalSize + alignment - 1) & ~(alignment - 1);
    // The product's overflow is tested by the multiplication itself: a division per entry would
    // cost more than the rest of the entry (hierarchies add a dozen entries each).
    size_t size = 0;
    if (offset < m_TotalSize || __builtin_mul_overflow(count, elementSize, &size) || size > size_t(-1) - offset)
    {
        ReportLayoutError(kLayoutSizeOverflowText);
        m_Refused = true;
        return -1;
    }

    AllocationLayoutEntry& entry = m_Entries[m_EntryCount];
    entry.parentIndex = parentIndex;
    entry.offset = offset;
    entry.size = size;
    entry.ownerSlot = ownerSlot;
    m_TotalSize = offset + size;
    m_LargestAlignment = ((m_LargestAlignment - 1) | (alignment - 1)) + 1;
    return m_EntryCount++;
}

void* AllocationLayout::Allocate(MemoryLabel label)
{
    if (m_Refused)
        return nullptr;
    char* block = static_cast<char*>(MallocWithLabel(m_TotalSize, m_LargestAlignment, label, 0, __FILE__, __LINE__));
    if (block == nullptr)
        return nullptr;
    for (int i = 0; i < m_EntryCount; ++i)
    {
        const AllocationLayoutEntry& entry = m_Entries[i];
        void* subBlock = block + entry.offset;
        void* slot = entry.parentIndex == -1 ? reinterpret_cast<void*>(entry.ownerSlot)
                                             : block + m_Entries[entry.parentIndex].offset + entry.ownerSlot;
        // A slot inside a parent's sub-block need not be pointer-aligned.
        memcpy(slot, &subBlock, sizeof(subBlock));
    }
    return block;
}
