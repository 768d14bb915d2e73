#pragma once
// "ALLOC_TEMP_THREAD": the allocator behind label 1 (`TempAlloc`). Every engine thread owns one
// `StackAllocator`, found through a thread-specific slot, so that temporary memory never takes a
// lock; every operation acts on the calling thread's stack. A registry of the live stacks, under a
// process-wide lock, serves the statistics sums.
//
// The thread-specific slot is process-wide, so only one instance may exist; a second one logs an
// error (it still works, sharing the slot with the first).

#include "Runtime/Allocator/BaseAllocator.h"

class StackAllocator;

class TLSAllocator : public BaseAllocator
{
public:
    enum { kMaxThreadAllocators = 128 };

    explicit TLSAllocator(const char* name);
    ~TLSAllocator() override;

    // Null when the calling thread has no stack allocator.
    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override;
    // False when the calling thread has no stack allocator.
    bool TryDeallocate(void* p) override;
    // The calling thread's live stack memory, else whatever its overflow allocator owns.
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    // Whether the calling thread has a stack allocator.
    bool IsActiveForThread() const override;

    // Sums over the registered stacks; they read other threads' counters without stopping them, so
    // they are a snapshot, not exact while those threads allocate.
    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetBookKeepingMemorySize() const override;

    // Takes a `StackAllocator` (allocated with label 12 `Manager` and placement-constructed) as the
    // calling thread's own. When all registry entries are taken it is still used, only not counted.
    void RegisterThreadAllocator(BaseAllocator* threadAllocator) override;
    // Destroys the calling thread's stack allocator and frees its object with label 12.
    void ThreadCleanup() override;
    // The calling thread's stack allocator's frame maintenance.
    void FrameMaintenance(bool cleanup) override;

    // The calling thread's stack allocator, or null.
    StackAllocator* GetThreadAllocator() const;

private:
    StackAllocator* m_ThreadAllocators[kMaxThreadAllocators];
};
