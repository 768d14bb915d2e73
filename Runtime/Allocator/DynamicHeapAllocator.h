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
//
// A heap without locking may keep a front cache (EnableFrontCache): freed blocks of up to
// kFrontCacheLimit bytes are held by size class and handed out again without a pass through the
// pool's free lists. A held block counts as freed in every statistic (allocated bytes, count, peak)
// and is given back to its pool before the heap would take more memory from the system, before a
// pool walk or check, and before its pool's last live block is freed, so that the pool is still
// released as soon as nothing in it is in use.

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/TLSF.h"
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

    // Only a heap without locking keeps one; on a locked heap this does nothing.
    void EnableFrontCache();
    bool HasFrontCache() const { return m_FrontCachePools != nullptr; }

    // Null on failure; a size whose rounding passes the address space logs "Size overflow in
    // allocator.". A request the system cannot serve is retried with growing sleeps first.
    void* Allocate(size_t size, size_t alignment) override
    {
        if (void* p = TakeFromFrontCache(size, alignment))
            return p;
        return AllocateFromPools(size, alignment);
    }
    // Grows in place when the pool allows, else moves; null leaves the old block as it was.
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override;
    // False when the block is neither in a pool nor a large block of this heap; null is true.
    bool TryDeallocate(void* p) override;
    // The same, with the front cache's common case inline, for the caller that reaches this heap
    // on every free of its thread (the dual-thread allocator).
    bool TryDeallocateInline(void* p)
    {
        if (PutIntoFrontCache(p))
            return true;
        return TryDeallocateFromPools(p);
    }
    bool Contains(const void* p) const override;
    // The pool block's rounded size, or a large block's requested size. The block must be ours.
    size_t GetPtrSize(const void* p) const override;
    // False when a pool's blocks, free lists and bitmaps disagree.
    bool CheckIntegrity() override;

    // Diagnostics: add each free (or used) pool block to buckets[floor(log2(size))], the last
    // bucket taking every larger block.
    void CountFreeBlocksBySize(uint32_t* buckets, int bucketCount);
    void CountUsedBlocksBySize(uint32_t* buckets, int bucketCount);

    // Gives every block of the front cache back to its pool; false when it held none.
    bool FlushFrontCache();
    // The front cache's common cases, which Allocate and TryDeallocate take first: a block of the
    // request's class (null when the class is empty or the request is not small), and the free of
    // a small block of the pool small blocks come from most recently (false, having done nothing,
    // for any other block). Inline for the callers that reach this heap on every request.
    void* TakeFromFrontCache(size_t size, size_t alignment);
    bool PutIntoFrontCache(void* p);

    // Bytes below a large block's returned pointer that hold its header word (size * 2 + padded
    // flag); when padded, the word below it holds the pad length.
    static constexpr size_t kLargeBlockHeaderSize = sizeof(size_t);

    // The front cache's size classes: one per 16 bytes of pool block up to the limit, each holding
    // at most kFrontCacheBlocksPerClass blocks (so a heap holds back at most about 70 KiB).
    static constexpr size_t kFrontCacheLimit = 256;
    static constexpr size_t kFrontCacheClassSize = 16;
    static constexpr size_t kFrontCacheClassCount = kFrontCacheLimit / kFrontCacheClassSize;
    static constexpr uint32_t kFrontCacheBlocksPerClass = 32;

private:
    struct PoolLink
    {
        PoolLink* next;
        PoolLink* prev;
    };
    struct PoolRecord : PoolLink
    {
        tlsf_pointer tlsf;
        void* memory;
        size_t size;
        // Blocks the pool's TLSF has handed out, those held by the front cache included.
        uint32_t allocationCount;
        uint32_t cachedCount;
    };
    struct LargeBlockRecord;

    // A block held by the front cache; the block's own bytes hold the link and its pool.
    struct FrontCacheBlock
    {
        FrontCacheBlock* next;
        PoolRecord* pool;
    };
    struct FrontCacheClass
    {
        FrontCacheBlock* head;
        uint32_t count;
    };

    // A circular list with a sentinel; the most recently successful pool is at the sentinel's
    // previous end.
    struct PoolList
    {
        PoolLink sentinel;
        bool IsEmpty() const { return sentinel.next == &sentinel; }
    };

    // The steps of an allocation and a free. Those that touch the pools run under the lock when
    // use-locking is set; the large-block steps take it themselves.
    bool CacheFreedBlock(PoolRecord* pool, void* p);
    void FlushFrontCacheOfPool(PoolRecord* pool);
    void* AllocateFromPools(size_t size, size_t alignment);
    bool TryDeallocateFromPools(void* p);
    void* AllocateLocked(size_t size, size_t roundedSize, size_t alignment);
    void* AllocateFromRecentPool(PoolList& list, size_t roundedSize, size_t alignment);
    void* AllocateBeyondRecentPool(PoolList& list, size_t size, size_t roundedSize, size_t alignment);
    void* AllocateFromOtherPools(PoolList& list, size_t size, size_t roundedSize, size_t alignment);
    void* AllocateFromOlderPools(PoolList& list, size_t roundedSize, size_t alignment);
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

    // The front cache, by size class; m_FrontCachePools is the list small blocks come from, null
    // while the cache is off (its classes then stay empty).
    FrontCacheClass m_FrontCache[kFrontCacheClassCount] = {};
    PoolList* m_FrontCachePools = nullptr;
};

// A small request whose class holds a block: the block, counted as the pool would count it (its
// class size is its pool block size). Null otherwise, and always while the cache is off.
inline void* DynamicHeapAllocator::TakeFromFrontCache(size_t size, size_t alignment)
{
    const size_t classIndex = (size - 1) / kFrontCacheClassSize;
    if (classIndex >= kFrontCacheClassCount || alignment > kFrontCacheClassSize)
        return nullptr;
    FrontCacheClass& sizeClass = m_FrontCache[classIndex];
    FrontCacheBlock* block = sizeClass.head;
    if (block == nullptr)
        return nullptr;
    sizeClass.head = block->next;
    --sizeClass.count;
    --block->pool->cachedCount;
    ++m_NumAllocations;
    m_AllocatedBytes += (classIndex + 1) * kFrontCacheClassSize;
    if (m_AllocatedBytes > m_PeakAllocatedBytes)
        m_PeakAllocatedBytes = m_AllocatedBytes;
    return block;
}

// The common free of a heap with a front cache: a small block of the pool small blocks come from
// most recently. False, having done nothing, for any other block.
inline bool DynamicHeapAllocator::PutIntoFrontCache(void* p)
{
    if (m_FrontCachePools == nullptr)
        return false;
    PoolLink* recent = m_FrontCachePools->sentinel.prev;
    if (recent == &m_FrontCachePools->sentinel || !PoolHolds(recent, reinterpret_cast<uintptr_t>(p)))
        return false;
    return CacheFreedBlock(static_cast<PoolRecord*>(recent), p);
}

// Holds the freed block p of the pool when it is small, its class has room and it is not the
// pool's last block in use (that one empties the pool, which is then released).
inline bool DynamicHeapAllocator::CacheFreedBlock(PoolRecord* pool, void* p)
{
    const size_t size = tlsf_block_size(p);
    const size_t classIndex = size / kFrontCacheClassSize - 1;
    if (classIndex >= kFrontCacheClassCount)
        return false;
    FrontCacheClass& sizeClass = m_FrontCache[classIndex];
    if (sizeClass.count >= kFrontCacheBlocksPerClass || pool->allocationCount - pool->cachedCount <= 1)
        return false;
    FrontCacheBlock* block = static_cast<FrontCacheBlock*>(p);
    block->next = sizeClass.head;
    block->pool = pool;
    sizeClass.head = block;
    ++sizeClass.count;
    ++pool->cachedCount;
    --m_NumAllocations;
    m_AllocatedBytes -= size;
    return true;
}

inline bool DynamicHeapAllocator::PoolHolds(const PoolLink* link, uintptr_t address)
{
    const PoolRecord* pool = static_cast<const PoolRecord*>(link);
    return address - reinterpret_cast<uintptr_t>(pool->memory) < pool->size;
}
