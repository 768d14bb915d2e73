#pragma once
// Serves every request from the system allocator and records which addresses it handed out, so
// that `Contains` is exact rather than a range test. Ownership is one bit per 16-byte granule of
// the user address space, kept in a radix tree whose nodes exist only where blocks live.
//
// Every operation runs under the allocator's mutex; any thread may use it. The object takes no
// memory from the memory manager: blocks and tree nodes come from the system allocator.

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Threads/Primitives/Mutex.h"

class TrackingSystemAllocator : public BaseAllocator
{
public:
    explicit TrackingSystemAllocator(const char* name);
    // Returns the tree to the system; blocks still allocated stay with their callers.
    ~TrackingSystemAllocator() override;
    TrackingSystemAllocator(const TrackingSystemAllocator&) = delete;
    TrackingSystemAllocator& operator=(const TrackingSystemAllocator&) = delete;

    void* Allocate(size_t size, size_t alignment) override;
    // Null when the system cannot grow the block; the old block then stays valid and owned.
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    // A pointer this allocator does not own is left alone.
    void Deallocate(void* p) override;
    bool Contains(const void* p) const override;
    // The requested size. The block must be ours.
    size_t GetPtrSize(const void* p) const override;

private:
    bool SetOwned(const void* p);
    void ClearOwned(const void* p);
    bool IsOwned(const void* p) const;
    // Statistics of one block; callers hold the mutex.
    void RecordBlock(size_t size);
    void ForgetBlock(size_t size);

    // The root node, null while no block is tracked.
    void* m_Root;
    mutable Mutex m_Mutex;
};
