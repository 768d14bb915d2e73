#pragma once
// Packs several arrays that belong together into one allocation: the caller adds each sub-block
// (count, element size, alignment) with the slot that is to receive its address, allocates once
// and later frees the one block with the same label. A slot is either a pointer variable
// (parent -1) or a pointer field at a byte offset inside an earlier entry's sub-block, so that a
// block can hold a header whose pointers lead into the rest of the block.
//
// The entries live in a caller-sized array: declare an `AllocationLayoutWithEntries<N>`. A layout
// that has been given a bad entry (too many, a size that overflows, a parent that does not precede
// it, a slot outside its parent) logs the error and refuses to allocate.

#include "Runtime/Allocator/MemoryLabels.h"

#include <cstddef>
#include <cstdint>

struct AllocationLayoutEntry
{
    // -1 when ownerSlot is the address of a pointer variable; otherwise the index of the entry
    // whose sub-block holds the pointer, at byte offset ownerSlot.
    int32_t parentIndex;
    size_t offset;
    size_t size;
    uintptr_t ownerSlot;
};

class AllocationLayout
{
public:
    AllocationLayout(AllocationLayoutEntry* entries, int entryCapacity)
        : m_Entries(entries), m_EntryCapacity(entryCapacity)
    {
        Init();
    }

    // Total 0, no entries, largest alignment 4.
    void Init();
    // Returns the new entry's index (for later children), or -1 when the entry is refused.
    // alignment must be a power of two.
    int Add(uintptr_t ownerSlot, int parentIndex, size_t count, size_t elementSize, size_t alignment);
    template<class T>
    int Add(T** ownerSlot, size_t count, size_t alignment = alignof(T))
    {
        return Add(reinterpret_cast<uintptr_t>(ownerSlot), -1, count, sizeof(T), alignment);
    }
    // One block of the total size at the largest alignment; every owner slot then holds its
    // sub-block's address, parents before children. Null when the allocation fails or the layout
    // was refused an entry.
    void* Allocate(MemoryLabel label);

    size_t GetTotalSize() const { return m_TotalSize; }
    size_t GetAlignment() const { return m_LargestAlignment; }
    int GetEntryCount() const { return m_EntryCount; }
    const AllocationLayoutEntry& GetEntry(int index) const { return m_Entries[index]; }

private:
    size_t m_TotalSize;
    int m_EntryCount;
    size_t m_LargestAlignment;
    bool m_Refused;
    AllocationLayoutEntry* m_Entries;
    int m_EntryCapacity;
};

template<int N>
class AllocationLayoutWithEntries : public AllocationLayout
{
public:
    AllocationLayoutWithEntries() : AllocationLayout(m_Storage, N) {}
    AllocationLayoutWithEntries(const AllocationLayoutWithEntries&) = delete;
    AllocationLayoutWithEntries& operator=(const AllocationLayoutWithEntries&) = delete;

private:
    AllocationLayoutEntry m_Storage[N];
};
