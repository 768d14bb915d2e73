#pragma once
// 32-bit handles of a 24-bit slot index and an 8-bit generation, so that a handle kept after its
// slot was freed (and perhaps reused) is recognised as stale. Slot 0 is reserved, so handle 0 is
// never valid. Freed slots are reused most recently freed first; the slot table only grows.
//
// Belongs to one thread at a time; owners that share one lock around it.

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class HandleAllocator
{
public:
    static constexpr uint32_t kIndexMask = 0xFFFFFF;
    static constexpr uint32_t kGenerationShift = 24;
    // Slot indices must fit the 24-bit field; index 0 is the reserved slot.
    static constexpr uint32_t kMaxEntries = kIndexMask;

    explicit HandleAllocator(MemoryLabel label);
    ~HandleAllocator();
    HandleAllocator(const HandleAllocator&) = delete;
    HandleAllocator& operator=(const HandleAllocator&) = delete;

    // A new handle; 0 (after an error) when all 16777214 slots are in use or the table cannot grow.
    uint32_t Allocate();
    // The index part of a new handle.
    uint32_t AllocateIndex() { return Allocate() & kIndexMask; }
    // Frees the slot of a handle or of a bare index; the generation stays. A slot that is out of
    // range or already free is left alone.
    void Free(uint32_t handle) { FreeIndex(handle & kIndexMask); }
    void FreeIndex(uint32_t index);
    // True when the handle's slot is in use with the handle's generation.
    bool IsValid(uint32_t handle) const
    {
        uint32_t index = handle & kIndexMask;
        return index < m_Entries.size() && m_Entries[index] == handle;
    }
    // Frees every slot in use, in index order, so the highest index is reused first.
    void FreeAll();

    uint32_t GetEntryCount() const { return static_cast<uint32_t>(m_Entries.size()); }

private:
    bool IsInUse(uint32_t index) const { return (m_Entries[index] & kIndexMask) == index; }

    // Bits 0-23: the next free slot for a free entry, the entry's own index for one in use;
    // bits 24-31: the generation.
    dynamic_array<uint32_t> m_Entries;
    // The entry count when no slot is free.
    uint32_t m_FreeListHead;
};
