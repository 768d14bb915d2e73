#include "Runtime/Allocator/Pools/HandleAllocator.h"

#include "Runtime/Logging/Log.h"

namespace
{
const char kHandleAllocatorFullText[] = "HandleAllocator: no free handle is left";
const uint32_t kReservedEntry = HandleAllocator::kIndexMask;
}

HandleAllocator::HandleAllocator(MemoryLabel label) : m_Entries(label), m_FreeListHead(1)
{
    m_Entries.push_back(kReservedEntry);
}

HandleAllocator::~HandleAllocator()
{
    m_Entries.free_memory();
    m_FreeListHead = 0xFFFFFFFFu;
}

uint32_t HandleAllocator::Allocate()
{
    uint32_t count = static_cast<uint32_t>(m_Entries.size());
    if (m_FreeListHead == count)
    {
        if (count >= kMaxEntries)
        {
            EmitLogMessage(kHandleAllocatorFullText, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
            return 0;
        }
        m_Entries.push_back(count + 1);
        if (m_Entries.size() == count)
            return 0;
    }
    uint32_t index = m_FreeListHead;
    uint32_t entry = m_Entries[index];
    m_FreeListHead = entry & kIndexMask;
    uint32_t generation = ((entry >> kGenerationShift) + 1) & 0xFF;
    uint32_t handle = index | (generation << kGenerationShift);
    m_Entries[index] = handle;
    return handle;
}

void HandleAllocator::FreeIndex(uint32_t index)
{
    if (index == 0 || index >= m_Entries.size() || !IsInUse(index))
        return;
    m_Entries[index] = (m_Entries[index] & ~kIndexMask) | m_FreeListHead;
    m_FreeListHead = index;
}

void HandleAllocator::FreeAll()
{
    uint32_t count = static_cast<uint32_t>(m_Entries.size());
    for (uint32_t index = 1; index < count; ++index)
    {
        if (IsInUse(index))
            FreeIndex(index);
    }
}
