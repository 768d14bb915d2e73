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

// The position of the highest set bit of a non-zero value.
inline int DynamicHeapFloorLog2(size_t value)
{
    return static_cast<int>(sizeof(unsigned long long) * 8 - 1) - __builtin_clzll(value);
}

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
    bool HasFrontCache() const { return m_HasFrontCache; }

    // Null on failure; a size whose rounding passes the address space logs "Size overflow in
    // allocator.". A request the system cannot serve is retried with growing sleeps first.
    void* Allocate(size_t size, size_t alignment) override
    {
        if (void* p = TakeFromFrontCache(size, alignment))
            return p;
        return AllocateFromPools(size, alignment);
    }
    // Grows in place when the pool allows, else moves; null leaves the old block as it was. A large
    // block that stays large, at an alignment the system's blocks have, is resized by the system,
    // which moves its pages rather than copying its bytes: a growing buffer is never held twice.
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

    // Gives every block of the front cache back to its pool; false when it held none.
    bool FlushFrontCache();
    // The front cache's common case, which Allocate takes first: a block of the request's class
    // (null when the class is empty or the request is not small). Inline, for the callers that
    // reach this heap on every request.
    void* TakeFromFrontCache(size_t size, size_t alignment);

    // The other common cases of a heap with a front cache (which has no locking), for the callers
    // that reach it on every request of its thread: exactly what Allocate does with a request of
    // alignment 1 to 16 that the front cache has no block for and the most recent pool of its
    // list serves, and what TryDeallocate does with a block of one of the pools, those most
    // recently successful (inline) and the others (out of line). Null and false, having done
    // nothing, for every other request and block (one that needs another pool or a large block, a
    // large block, a block of another pool or heap, null) and on a heap without a front cache.
    void* AllocateWithoutGrowth(size_t size);
    bool TryDeallocateRecentPoolBlock(void* p);
    bool TryDeallocateOlderPoolBlock(void* p);
    // The alignment AllocateWithoutGrowth serves: what the memory manager's rounding makes of any
    // alignment from 1 to 16.
    static constexpr size_t kInlineAlignment = 16;

    // The TLSF class step of a request's aligned size, to which the size is rounded up so that
    // the pool's class search finds it without rounding further.
    static size_t ClassStep(size_t alignedSize);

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
    bool CacheFreedBlock(PoolRecord* pool, void* p, size_t blockSize);
    void FreePoolBlock(PoolRecord* pool, void* p);
    void FreeLastPoolBlockInUse(PoolRecord* pool, void* p);
    void FlushFrontCacheOfPool(PoolRecord* pool);
    void* AllocateFromPools(size_t size, size_t alignment);
    void* AllocateLocked(size_t size, size_t roundedSize, size_t alignment);
    void* AllocateFromRecentPool(PoolList& list, size_t roundedSize, size_t alignment);
    void* AllocateBeyondRecentPool(PoolList& list, size_t size, size_t roundedSize, size_t alignment);
    void* AllocateFromOtherPools(PoolList& list, size_t size, size_t roundedSize, size_t alignment);
    void* AllocateFromOlderPools(PoolList& list, size_t roundedSize, size_t alignment);
    void* AllocateLargeBlock(size_t size, size_t alignment);
    void* ReallocateLargeBlock(LargeBlockRecord& record, size_t size, size_t alignment);
    bool TryDeallocateLocked(void* p);
    bool FreeBlock(void* p);
    PoolRecord* CreatePool(PoolList& list, size_t roundedSize);
    void ReleasePool(PoolRecord* pool);
    PoolRecord* FindRecentPool(const void* p) const;
    PoolRecord* FindPool(const void* p) const;
    PoolRecord* FindOlderPool(uintptr_t address) const;
    static bool PoolHolds(const PoolLink* link, uintptr_t address);
    LargeBlockRecord* FindLargeBlock(const void* p) const;
    bool FreeLargeBlock(void* p);
    void RegisterPoolBlock(PoolRecord* pool, void* p);
    void CountBlocksBySize(uint32_t* buckets, int bucketCount, bool used);
    void CountCachedBlockTaken(size_t blockSize);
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

    // The front cache, by size class; its classes stay empty while it is off.
    FrontCacheClass m_FrontCache[kFrontCacheClassCount] = {};
    bool m_HasFrontCache = false;
};

// A small request whose class holds a block: the block, counted as the pool would count it (its
// class size is its pool block size). Null otherwise, and always while the cache is off.
// Every heap takes this path first, without the lock. A heap with locking has the cache off: its
// classes stay empty and nothing writes them (its flush before growing does nothing), so the read
// needs no lock, which would cost every allocation.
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
    CountCachedBlockTaken((classIndex + 1) * kFrontCacheClassSize);
    return block;
}

// The figures of a block handed out again by the front cache. The byte count and its peak come
// first and the two counts after the peak's branch: written side by side, the compiler packs the
// byte count and the count of blocks made into one wide load and store, and that wide load
// overlaps the narrow store of the byte count by the free just before, which the processor cannot
// forward to it: it waits for the store to finish, on every block freed and taken again.
inline void DynamicHeapAllocator::CountCachedBlockTaken(size_t blockSize)
{
    const size_t allocatedBytes = m_AllocatedBytes + blockSize;
    m_AllocatedBytes = allocatedBytes;
    if (allocatedBytes > m_PeakAllocatedBytes)
        m_PeakAllocatedBytes = allocatedBytes;
    ++m_NumAllocations;
    ++m_AllocationsMade;
}

// Holds the freed block p of the pool when it is small, its class has room and it is not the
// pool's last block in use (that one empties the pool, which is then released).
inline bool DynamicHeapAllocator::CacheFreedBlock(PoolRecord* pool, void* p, size_t blockSize)
{
    const size_t classIndex = blockSize / kFrontCacheClassSize - 1;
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
    m_AllocatedBytes -= blockSize;
    return true;
}

// The free of a block of the pool, into the front cache when it takes the block, else back into
// the pool, which is released when that was its last block. The common case ends in the TLSF
// free, so that the inline callers need no frame of their own for it.
inline void DynamicHeapAllocator::FreePoolBlock(PoolRecord* pool, void* p)
{
    const size_t blockSize = tlsf_block_size(p);
    if (m_HasFrontCache && CacheFreedBlock(pool, p, blockSize))
        return;
    if (pool->allocationCount - pool->cachedCount <= 1)
        return FreeLastPoolBlockInUse(pool, p);
    --m_NumAllocations;
    m_AllocatedBytes -= blockSize;
    --pool->allocationCount;
    tlsf_free(pool->tlsf, p);
}

inline void DynamicHeapAllocator::RegisterPoolBlock(PoolRecord* pool, void* p)
{
    ++pool->allocationCount;
    // Pool blocks cost no bookkeeping of their own: the pool's overhead is part of its reserve.
    ++m_NumAllocations;
    ++m_AllocationsMade;
    m_AllocatedBytes += tlsf_block_size(p);
    if (m_AllocatedBytes > m_PeakAllocatedBytes)
        m_PeakAllocatedBytes = m_AllocatedBytes;
}

inline size_t DynamicHeapAllocator::ClassStep(size_t alignedSize)
{
    // The small classes are linear up to 32 bytes; above, each class step is 1/32 of the size's
    // power of two.
    if (alignedSize <= 32)
        return 1;
    return size_t(1) << (DynamicHeapFloorLog2(alignedSize) - 5);
}

inline void* DynamicHeapAllocator::AllocateFromRecentPool(PoolList& list, size_t roundedSize, size_t alignment)
{
    PoolLink* mostRecent = list.sentinel.prev;
    if (mostRecent == &list.sentinel)
        return nullptr;
    PoolRecord* pool = static_cast<PoolRecord*>(mostRecent);
    void* p = tlsf_memalign(pool->tlsf, alignment, roundedSize);
    if (p != nullptr)
        RegisterPoolBlock(pool, p);
    return p;
}

inline void* DynamicHeapAllocator::AllocateWithoutGrowth(size_t size)
{
    // A zero size and a request of a pool's size or more take the general path.
    if (!m_HasFrontCache || size - 1 >= m_PoolSize - 1)
        return nullptr;
    const size_t aligned = (size + kInlineAlignment - 1) & ~(kInlineAlignment - 1);
    const size_t step = ClassStep(aligned);
    const size_t rounded = (aligned + step - 1) & ~(step - 1);
    PoolList& list = rounded < m_SmallBlockLimit ? m_SmallPools : m_LargePools;
    return AllocateFromRecentPool(list, rounded, kInlineAlignment);
}

inline bool DynamicHeapAllocator::PoolHolds(const PoolLink* link, uintptr_t address)
{
    const PoolRecord* pool = static_cast<const PoolRecord*>(link);
    return address - reinterpret_cast<uintptr_t>(pool->memory) < pool->size;
}

// The most recent pool of each list: new blocks come from there, and most blocks are freed soon
// after they were allocated. Null when neither holds the block.
inline DynamicHeapAllocator::PoolRecord* DynamicHeapAllocator::FindRecentPool(const void* p) const
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    PoolLink* recentSmall = m_SmallPools.sentinel.prev;
    if (recentSmall != &m_SmallPools.sentinel && PoolHolds(recentSmall, address))
        return static_cast<PoolRecord*>(recentSmall);
    PoolLink* recentLarge = m_LargePools.sentinel.prev;
    if (recentLarge != &m_LargePools.sentinel && PoolHolds(recentLarge, address))
        return static_cast<PoolRecord*>(recentLarge);
    return nullptr;
}

inline DynamicHeapAllocator::PoolRecord* DynamicHeapAllocator::FindPool(const void* p) const
{
    if (PoolRecord* pool = FindRecentPool(p))
        return pool;
    return FindOlderPool(reinterpret_cast<uintptr_t>(p));
}

// The other pools are searched out of line, so that the common case ends in the TLSF free with no
// frame kept for the search.
inline bool DynamicHeapAllocator::TryDeallocateRecentPoolBlock(void* p)
{
    if (!m_HasFrontCache)
        return false;
    PoolRecord* pool = FindRecentPool(p);
    if (pool == nullptr)
        return false;
    FreePoolBlock(pool, p);
    return true;
}
