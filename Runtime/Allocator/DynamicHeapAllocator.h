#pragma once
// The heap behind all long-lived engine memory. It keeps pools taken from the system allocator and
// carves each with a TLSF allocator; requests too large for a pool are served straight from the
// system as large blocks. Pools are created on demand and returned to the system as soon as their
// last block is freed, so the reserved memory follows use.
//
// Threads: with use-locking every operation runs under the heap's recursive mutex. Without it the
// heap belongs to the main thread (the dual-thread allocator routes other threads elsewhere);
// only `Contains` and `GetPtrSize` may then be asked from another thread, and they lock.
//
// The object takes no memory from the memory manager: pool and large-block records come from the
// system allocator, so that the manager can build its heaps inside its own static arena.

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Threads/Primitives/Mutex.h"

// Final, so that the dual-thread allocator's calls into its heaps are direct.
class DynamicHeapAllocator final : public BaseAllocator
{
public:
    // Requests whose aligned size is below smallBlockLimit use pools of their own (0: one list).
    DynamicHeapAllocator(size_t poolSize, size_t smallBlockLimit, bool useLocking, const char* name);
    // Returns every pool and large block to the system.
    ~DynamicHeapAllocator() override;
    DynamicHeapAllocator(const DynamicHeapAllocator&) = delete;
    DynamicHeapAllocator& operator=(const DynamicHeapAllocator&) = delete;

    // Null on failure; a size whose rounding passes the address space logs "Size overflow in
    // allocator.". A request the system cannot serve is retried with growing sleeps first.
    void* Allocate(size_t size, size_t alignment) override;
    // Grows in place when the pool allows, else moves; null leaves the old block as it was.
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override;
    // False when the block is neither in a pool nor a large block of this heap; null is true.
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    // The pool block's rounded size, or a large block's requested size. The block must be ours.
    size_t GetPtrSize(const void* p) const override;
    // False when a pool's blocks, free lists and bitmaps disagree.
    bool CheckIntegrity() override;

    // Diagnostics: add each free (or used) pool block to buckets[floor(log2(size))], the last
    // bucket taking every larger block.
    void CountFreeBlocksBySize(uint32_t* buckets, int bucketCount);
    void CountUsedBlocksBySize(uint32_t* buckets, int bucketCount);

    // Bytes below a large block's returned pointer that hold its header word (size * 2 + padded
    // flag); when padded, the word below it holds the pad length.
    static constexpr size_t kLargeBlockHeaderSize = sizeof(size_t);

private:
    struct PoolLink
    {
        PoolLink* next;
        PoolLink* prev;
    };
    struct PoolRecord;
    struct LargeBlockRecord;

    // A circular list with a sentinel; the most recently successful pool is at the sentinel's
    // previous end.
    struct PoolList
    {
        PoolLink sentinel;
        bool IsEmpty() const { return sentinel.next == &sentinel; }
    };

    // The steps of an allocation and a free. Those that touch the pools run under the lock when
    // use-locking is set; the large-block steps take it themselves.
    void* AllocateLocked(size_t size, size_t roundedSize, size_t alignment);
    void* AllocateFromRecentPool(PoolList& list, size_t roundedSize, size_t alignment);
    void* AllocateBeyondRecentPool(PoolList& list, size_t size, size_t roundedSize, size_t alignment);
    void* AllocateFromOtherPools(PoolList& list, size_t size, size_t roundedSize, size_t alignment);
    void* AllocateLargeBlock(size_t size, size_t alignment);
    bool TryDeallocateLocked(void* p);
    bool FreeBlock(void* p);
    PoolRecord* CreatePool(PoolList& list, size_t roundedSize);
    void ReleasePool(PoolRecord* pool);
    PoolRecord* FindPool(const void* p) const;
    PoolRecord* FindOlderPool(uintptr_t address) const;
    static bool PoolHolds(const PoolLink* link, uintptr_t address);
    LargeBlockRecord* FindLargeBlock(const void* p) const;
    bool FreeLargeBlock(void* p);
    void RegisterPoolBlock(PoolRecord* pool, void* p);
    void CountBlocksBySize(uint32_t* buckets, int bucketCount, bool used);
    void LinkAsMostRecent(PoolList& list, PoolLink* link);
    static void Unlink(PoolLink* link);

    // The size of each new pool; smaller ones are tried only when the system refuses it.
    size_t m_PoolSize;
    size_t m_SmallBlockLimit;

    PoolList m_SmallPools;
    PoolList m_LargePools;
    // Newest first.
    LargeBlockRecord* m_LargeBlocks;

    // Guards everything when use-locking is set; otherwise only the lists, which other threads may
    // read through Contains and GetPtrSize.
    mutable Mutex m_Mutex;
    bool m_UseLocking;
};
