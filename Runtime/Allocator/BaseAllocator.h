#pragma once
// The interface every allocator of the memory manager implements. The manager routes a label to one
// of these; allocators keep their own statistics in the protected fields and are responsible for
// their own thread safety (see each allocator's header).

#include <cstddef>
#include <cstdint>

class BaseAllocator
{
public:
    explicit BaseAllocator(const char* name);
    virtual ~BaseAllocator() {}

    // Null on failure; the manager decides whether to report it.
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    // Null on failure, leaving the old block as it was.
    virtual void* Reallocate(void* p, size_t size, size_t alignment) = 0;
    virtual void Deallocate(void* p) = 0;
    // Frees the block when this allocator owns it; false when it does not.
    virtual bool TryDeallocate(void* p);
    virtual bool Contains(const void* p) const = 0;
    // The size of the block as the caller asked for it.
    virtual size_t GetPtrSize(const void* p) const = 0;
    // Whether the calling thread may use this allocator.
    virtual bool IsActiveForThread() const { return true; }
    virtual bool CheckIntegrity() { return true; }

    virtual size_t GetAllocatedMemorySize() const { return m_AllocatedBytes; }
    virtual size_t GetReservedMemorySize() const { return m_ReservedBytes; }
    virtual size_t GetPeakAllocatedMemorySize() const { return m_PeakAllocatedBytes; }
    virtual size_t GetBookKeepingMemorySize() const { return m_BookKeepingBytes; }
    virtual uint32_t GetNumberOfAllocations() const { return m_NumAllocations; }
    // Every block handed out since the allocator was made, freed or not.
    uint64_t GetAllocationsMade() const { return m_AllocationsMade; }

    // Hands a per-thread allocator to the allocator that multiplexes them (the TLS allocator).
    virtual void RegisterThreadAllocator(BaseAllocator* threadAllocator) { (void)threadAllocator; }
    // Called on a thread that is about to end.
    virtual void ThreadCleanup() {}
    // Called once per frame with cleanup false, and once at shutdown with cleanup true.
    virtual void FrameMaintenance(bool cleanup) { (void)cleanup; }

    const char* GetName() const { return m_Name; }
    uint32_t GetAllocatorIdentifier() const { return m_AllocatorIdentifier; }

protected:
    // Bookkeeping helpers for subclasses; callers hold whatever lock guards the allocator.
    void RegisterAllocation(size_t size, size_t overhead)
    {
        ++m_NumAllocations;
        ++m_AllocationsMade;
        m_AllocatedBytes += size;
        m_BookKeepingBytes += overhead;
        if (m_AllocatedBytes > m_PeakAllocatedBytes)
            m_PeakAllocatedBytes = m_AllocatedBytes;
    }
    void RegisterDeallocation(size_t size, size_t overhead)
    {
        --m_NumAllocations;
        m_AllocatedBytes -= size;
        m_BookKeepingBytes -= overhead;
    }

    const char* m_Name;
    uint32_t m_AllocatorIdentifier;
    uint32_t m_NumAllocations = 0;
    uint64_t m_AllocationsMade = 0;
    size_t m_AllocatedBytes = 0;
    size_t m_ReservedBytes = 0;
    size_t m_PeakAllocatedBytes = 0;
    size_t m_BookKeepingBytes = 0;
};
