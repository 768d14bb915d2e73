#pragma once
// The last-in first-out scratch memory of a world: the island solver's and contact solver's
// per-step arrays come from its 100 KiB buffer without heap traffic; a request that does not fit
// is served by b2Alloc as a whole. Main thread only, no lock.
//
// Every request is rounded up to 16 bytes and the buffer is 16-aligned, so that arrays of pointers
// that follow arrays of 12-byte records stay aligned on 64-bit machines.

#include <cstdint>

constexpr int32_t b2_stackSize = 100 * 1024;
constexpr int32_t b2_maxStackEntries = 32;

struct b2StackEntry
{
    char* data;
    int32_t size;
    // The entry's memory came from b2Alloc rather than from the buffer.
    bool usedMalloc;
};

class b2StackAllocator
{
public:
    b2StackAllocator();
    // Does nothing: every entry is freed by then.
    ~b2StackAllocator();
    b2StackAllocator(const b2StackAllocator&) = delete;
    b2StackAllocator& operator=(const b2StackAllocator&) = delete;

    // Never null while the engine allocator succeeds. At most 32 entries may be live: a 33rd ends
    // the process.
    void* Allocate(int32_t size);
    // Frees the most recent live entry; the pointer is not compared with it.
    void Free(void* p);

    // The peak of live bytes over the allocator's life.
    int32_t GetMaxAllocation() const { return m_maxAllocation; }
    int32_t GetAllocation() const { return m_allocation; }
    // Bytes of the buffer in use.
    int32_t GetIndex() const { return m_index; }
    int32_t GetEntryCount() const { return m_entryCount; }
    // Whether the most recent live entry came from the heap.
    bool TopUsedMalloc() const { return m_entryCount > 0 && m_entries[m_entryCount - 1].usedMalloc; }

    // Request sizes as the buffer counts them.
    static int32_t RoundSize(int32_t size) { return (size + 15) & ~15; }

private:
    alignas(16) char m_data[b2_stackSize];
    int32_t m_index;
    int32_t m_allocation;
    int32_t m_maxAllocation;
    b2StackEntry m_entries[b2_maxStackEntries];
    int32_t m_entryCount;
};
