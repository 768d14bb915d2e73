#include "Runtime/Allocator/DynamicHeapAllocator.h"

#include "Runtime/Allocator/TLSF.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

struct DynamicHeapAllocator::LargeBlockRecord
{
    LargeBlockRecord* next;
    // As the system returned it, for the free.
    void* raw;
    void* pointer;
    size_t totalBytes;
    size_t size;
};

namespace
{
// The texts this heap prints; tools match them.
const char kDynamicHeapSizeOverflowText[] = "Size overflow in allocator.";
const char kDynamicHeapProbeFailedFormat[] =
    "DynamicHeapAllocator allocation probe %d failed - Could not get memory for large allocation %llu.\n";
const char kDynamicHeapOutOfMemoryFormat[] =
    "DynamicHeapAllocator out of memory - Could not get memory for large allocation %llu!\n";
constexpr uint32_t kDynamicHeapErrorLogMode = 0x11;

// Every block from the system is 16-byte aligned, which keeps a large block's pad, when it has
// one, at least one header word long.
constexpr size_t kDynamicHeapSystemAlignment = 16;
static_assert(kDynamicHeapSystemAlignment % DynamicHeapAllocator::kLargeBlockHeaderSize == 0 &&
                  kDynamicHeapSystemAlignment >= 2 * DynamicHeapAllocator::kLargeBlockHeaderSize,
              "a large block's pad must hold its length word");

constexpr int kDynamicHeapLargeBlockAttempts = 5;
constexpr double kDynamicHeapProbeSleepSeconds = 0.05;
constexpr unsigned char kDynamicHeapPadByte = 0xAA;

void* DynamicHeapSystemAllocate(size_t size)
{
    void* p = nullptr;
    return posix_memalign(&p, kDynamicHeapSystemAlignment, size) == 0 ? p : nullptr;
}

// A large block's prefix: the pad (filled with kDynamicHeapPadByte, its length in the pad's last
// word when there is one), then the header word, twice the size plus 1 when padded.
size_t LargeBlockPad(const void* raw, size_t alignment)
{
    const uintptr_t rawAddress = reinterpret_cast<uintptr_t>(raw);
    return alignment - 1 - ((rawAddress + DynamicHeapAllocator::kLargeBlockHeaderSize - 1) % alignment);
}

unsigned char* WriteLargeBlockPrefix(void* raw, size_t pad, size_t size)
{
    const size_t headerSize = DynamicHeapAllocator::kLargeBlockHeaderSize;
    unsigned char* result = static_cast<unsigned char*>(raw) + pad + headerSize;
    memset(raw, kDynamicHeapPadByte, pad);
    if (pad != 0)
        memcpy(result - 2 * headerSize, &pad, sizeof(pad));
    const size_t header = size * 2 + (pad != 0 ? 1 : 0);
    memcpy(result - headerSize, &header, sizeof(header));
    return result;
}

inline size_t DynamicHeapNormalizeAlignment(size_t alignment)
{
    if (alignment <= 1)
        return 1;
    if ((alignment & (alignment - 1)) == 0)
        return alignment;
    // Alignments are powers of two; anything else is served at the next one.
    const int highestBit = DynamicHeapFloorLog2(alignment);
    if (highestBit + 1 >= static_cast<int>(sizeof(size_t) * 8))
        return alignment;
    return size_t(1) << (highestBit + 1);
}

// The size a request takes in a pool: aligned, then rounded to its TLSF class step so that the
// pool's class search finds it without rounding further. False when a size, or the large block
// it may become, would pass the address space.
inline bool DynamicHeapRoundRequest(size_t size, size_t alignment, size_t* rounded)
{
    if (size > SIZE_MAX - (alignment - 1) - DynamicHeapAllocator::kLargeBlockHeaderSize)
        return false;
    const size_t m = (size + alignment - 1) & ~(alignment - 1);
    const size_t step = DynamicHeapAllocator::ClassStep(m);
    if (m > SIZE_MAX - (step - 1))
        return false;
    *rounded = (m + step - 1) & ~(step - 1);
    return true;
}

// Takes the heap's mutex only when asked to, so that the unlocked main heap pays nothing.
class DynamicHeapConditionalLock
{
public:
    DynamicHeapConditionalLock(Mutex& mutex, bool lock) : m_Mutex(lock ? &mutex : nullptr)
    {
        if (m_Mutex != nullptr)
            m_Mutex->Lock();
    }
    ~DynamicHeapConditionalLock()
    {
        if (m_Mutex != nullptr)
            m_Mutex->Unlock();
    }
    DynamicHeapConditionalLock(const DynamicHeapConditionalLock&) = delete;
    DynamicHeapConditionalLock& operator=(const DynamicHeapConditionalLock&) = delete;

private:
    Mutex* m_Mutex;
};

__attribute__((noinline)) void* DynamicHeapReportSizeOverflow()
{
    EmitLogMessage(kDynamicHeapSizeOverflowText, 0, "", 0, kDynamicHeapErrorLogMode, 0, 0, 0);
    return nullptr;
}

void DynamicHeapEmptyWalker(void*, size_t, int, void*)
{
}

struct DynamicHeapBucketCount
{
    uint32_t* buckets;
    int bucketCount;
    int used;
};

void DynamicHeapBucketWalker(void*, size_t size, int used, void* user)
{
    DynamicHeapBucketCount* count = static_cast<DynamicHeapBucketCount*>(user);
    if (used != count->used || size == 0)
        return;
    int bucket = DynamicHeapFloorLog2(size);
    if (bucket >= count->bucketCount)
        bucket = count->bucketCount - 1;
    ++count->buckets[bucket];
}
}

bool DynamicHeapAllocator::TryDeallocateOlderPoolBlock(void* p)
{
    if (!m_HasFrontCache)
        return false;
    PoolRecord* pool = FindOlderPool(reinterpret_cast<uintptr_t>(p));
    if (pool == nullptr)
        return false;
    FreePoolBlock(pool, p);
    return true;
}

// The pools before the most recent one of each list, newest first.
__attribute__((noinline)) DynamicHeapAllocator::PoolRecord* DynamicHeapAllocator::FindOlderPool(uintptr_t address) const
{
    // The inline free comes here with a null pointer.
    if (address == 0)
        return nullptr;
    const PoolList* lists[] = {&m_SmallPools, &m_LargePools};
    for (const PoolList* list : lists)
    {
        const PoolLink* sentinel = &list->sentinel;
        if (sentinel->prev == sentinel)
            continue;
        for (PoolLink* link = sentinel->prev->prev; link != sentinel; link = link->prev)
        {
            if (PoolHolds(link, address))
                return static_cast<PoolRecord*>(link);
        }
    }
    return nullptr;
}

DynamicHeapAllocator::DynamicHeapAllocator(size_t poolSize, size_t smallBlockLimit, bool useLocking, const char* name)
    : BaseAllocator(name)
    , m_PoolSize(poolSize)
    , m_SmallBlockLimit(smallBlockLimit)
    , m_LargeBlocks(nullptr)
    , m_UseLocking(useLocking)
{
    m_SmallPools.sentinel.next = m_SmallPools.sentinel.prev = &m_SmallPools.sentinel;
    m_LargePools.sentinel.next = m_LargePools.sentinel.prev = &m_LargePools.sentinel;
}

DynamicHeapAllocator::~DynamicHeapAllocator()
{
    // The cached blocks go with their pools.
    for (FrontCacheClass& sizeClass : m_FrontCache)
        sizeClass = FrontCacheClass{};
    PoolList* lists[] = {&m_SmallPools, &m_LargePools};
    for (PoolList* list : lists)
    {
        PoolLink* link = list->sentinel.next;
        while (link != &list->sentinel)
        {
            PoolRecord* pool = static_cast<PoolRecord*>(link);
            link = link->next;
            tlsf_destroy(pool->tlsf);
            free(pool->memory);
            free(pool);
        }
    }
    while (m_LargeBlocks != nullptr)
    {
        LargeBlockRecord* record = m_LargeBlocks;
        m_LargeBlocks = record->next;
        free(record->raw);
        free(record);
    }
}

void DynamicHeapAllocator::EnableFrontCache()
{
    if (m_UseLocking)
        return;
    m_HasFrontCache = true;
}

bool DynamicHeapAllocator::FlushFrontCache()
{
    // A heap without the cache (every heap with locking) never writes the classes' heads, which
    // every Allocate reads without the lock.
    if (!m_HasFrontCache)
        return false;
    bool flushed = false;
    for (FrontCacheClass& sizeClass : m_FrontCache)
    {
        for (FrontCacheBlock* block = sizeClass.head; block != nullptr;)
        {
            FrontCacheBlock* next = block->next;
            PoolRecord* pool = block->pool;
            // A pool that holds cached blocks still has a block in use, so none empties here.
            --pool->cachedCount;
            --pool->allocationCount;
            tlsf_free(pool->tlsf, block);
            block = next;
            flushed = true;
        }
        sizeClass = FrontCacheClass{};
    }
    return flushed;
}

// Before the pool's last block in use is freed: its cached blocks go back first, so that the free
// empties the pool.
void DynamicHeapAllocator::FlushFrontCacheOfPool(PoolRecord* pool)
{
    for (FrontCacheClass& sizeClass : m_FrontCache)
    {
        FrontCacheBlock** link = &sizeClass.head;
        while (*link != nullptr && pool->cachedCount != 0)
        {
            FrontCacheBlock* block = *link;
            if (block->pool != pool)
            {
                link = &block->next;
                continue;
            }
            *link = block->next;
            --sizeClass.count;
            --pool->cachedCount;
            --pool->allocationCount;
            tlsf_free(pool->tlsf, block);
        }
    }
}

// The pool's cached blocks go back first, so that the free empties the pool, which is then
// released.
__attribute__((noinline)) void DynamicHeapAllocator::FreeLastPoolBlockInUse(PoolRecord* pool, void* p)
{
    if (m_HasFrontCache && pool->cachedCount != 0 && pool->allocationCount - pool->cachedCount == 1)
        FlushFrontCacheOfPool(pool);
    --m_NumAllocations;
    m_AllocatedBytes -= tlsf_block_size(p);
    const bool emptied = --pool->allocationCount == 0;
    tlsf_free(pool->tlsf, p);
    if (emptied)
        ReleasePool(pool);
}

void* DynamicHeapAllocator::AllocateFromPools(size_t size, size_t alignment)
{
    if (size == 0)
        size = 1;
    alignment = DynamicHeapNormalizeAlignment(alignment);
    size_t rounded;
    if (!DynamicHeapRoundRequest(size, alignment, &rounded))
        return DynamicHeapReportSizeOverflow();
    if (size >= m_PoolSize)
        return AllocateLargeBlock(size, alignment);
    if (m_UseLocking)
        return AllocateLocked(size, rounded, alignment);

    // The unlocked main heaps' common case stays free of the other steps' state.
    PoolList& list = rounded < m_SmallBlockLimit ? m_SmallPools : m_LargePools;
    if (void* p = AllocateFromRecentPool(list, rounded, alignment))
        return p;
    return AllocateBeyondRecentPool(list, size, rounded, alignment);
}

// Out of line, like the other steps below, so that the common path above carries no frame for them.
__attribute__((noinline)) void* DynamicHeapAllocator::AllocateBeyondRecentPool(PoolList& list, size_t size,
                                                                             size_t roundedSize, size_t alignment)
{
    if (void* p = AllocateFromOtherPools(list, size, roundedSize, alignment))
        return p;
    return AllocateLargeBlock(size, alignment);
}

__attribute__((noinline)) void* DynamicHeapAllocator::AllocateLocked(size_t size, size_t roundedSize, size_t alignment)
{
    void* p;
    {
        Mutex::AutoLock lock(m_Mutex);
        PoolList& list = roundedSize < m_SmallBlockLimit ? m_SmallPools : m_LargePools;
        p = AllocateFromRecentPool(list, roundedSize, alignment);
        if (p == nullptr)
            p = AllocateFromOtherPools(list, size, roundedSize, alignment);
    }
    // A large block is made outside the lock: its retries sleep.
    return p != nullptr ? p : AllocateLargeBlock(size, alignment);
}

void* DynamicHeapAllocator::AllocateFromOtherPools(PoolList& list, size_t size, size_t roundedSize, size_t alignment)
{
    // Requests this large would mostly fragment the pools; the system serves them.
    if (size >= m_PoolSize / 4)
        return nullptr;

    if (void* p = AllocateFromOlderPools(list, roundedSize, alignment))
        return p;
    // The blocks the front cache holds go back to their pools before the heap grows.
    if (FlushFrontCache())
    {
        if (void* p = AllocateFromRecentPool(list, roundedSize, alignment))
            return p;
        if (void* p = AllocateFromOlderPools(list, roundedSize, alignment))
            return p;
    }

    PoolRecord* pool = CreatePool(list, roundedSize);
    if (pool == nullptr)
        return nullptr;
    void* p = tlsf_memalign(pool->tlsf, alignment, roundedSize);
    if (p != nullptr)
        RegisterPoolBlock(pool, p);
    return p;
}

// Every pool of the list but the most recent, from the least recently successful; the one that
// serves the request becomes the most recent.
void* DynamicHeapAllocator::AllocateFromOlderPools(PoolList& list, size_t roundedSize, size_t alignment)
{
    PoolLink* mostRecent = list.sentinel.prev;
    for (PoolLink* link = list.sentinel.next; link != mostRecent; link = link->next)
    {
        PoolRecord* pool = static_cast<PoolRecord*>(link);
        if (void* p = tlsf_memalign(pool->tlsf, alignment, roundedSize))
        {
            {
                Mutex::AutoLock listLock(m_Mutex);
                Unlink(link);
                LinkAsMostRecent(list, link);
            }
            RegisterPoolBlock(pool, p);
            return p;
        }
    }
    return nullptr;
}

DynamicHeapAllocator::PoolRecord* DynamicHeapAllocator::CreatePool(PoolList& list, size_t roundedSize)
{
    size_t poolSize = m_PoolSize;
    void* memory = nullptr;
    for (;;)
    {
        memory = DynamicHeapSystemAllocate(poolSize);
        if (memory != nullptr)
            break;
        poolSize /= 2;
        if (poolSize <= 2 * roundedSize)
            return nullptr;
    }

    PoolRecord* pool = static_cast<PoolRecord*>(DynamicHeapSystemAllocate(sizeof(PoolRecord)));
    tlsf_pointer tlsf = pool != nullptr ? tlsf_create(memory, poolSize) : nullptr;
    if (tlsf == nullptr)
    {
        free(pool);
        free(memory);
        return nullptr;
    }
    pool->tlsf = tlsf;
    pool->memory = memory;
    pool->size = poolSize;
    pool->allocationCount = 0;
    pool->cachedCount = 0;

    Mutex::AutoLock listLock(m_Mutex);
    m_ReservedBytes += poolSize;
    LinkAsMostRecent(list, pool);
    return pool;
}

void DynamicHeapAllocator::ReleasePool(PoolRecord* pool)
{
    {
        Mutex::AutoLock listLock(m_Mutex);
        Unlink(pool);
        m_ReservedBytes -= pool->size;
    }
    tlsf_destroy(pool->tlsf);
    free(pool->memory);
    free(pool);
}

void* DynamicHeapAllocator::AllocateLargeBlock(size_t size, size_t alignment)
{
    const size_t totalBytes = size + alignment - 1 + kLargeBlockHeaderSize;
    void* raw = nullptr;
    for (int attempt = 1;; ++attempt)
    {
        raw = DynamicHeapSystemAllocate(totalBytes);
        if (raw != nullptr)
            break;
        if (attempt == kDynamicHeapLargeBlockAttempts)
        {
            ConsolePrintf(kDynamicHeapOutOfMemoryFormat, static_cast<unsigned long long>(size));
            return nullptr;
        }
        ConsolePrintf(kDynamicHeapProbeFailedFormat, attempt, static_cast<unsigned long long>(size));
        ThreadSleep(attempt * kDynamicHeapProbeSleepSeconds);
    }

    LargeBlockRecord* record = static_cast<LargeBlockRecord*>(DynamicHeapSystemAllocate(sizeof(LargeBlockRecord)));
    if (record == nullptr)
    {
        free(raw);
        return nullptr;
    }

    unsigned char* result = WriteLargeBlockPrefix(raw, LargeBlockPad(raw, alignment), size);
    record->raw = raw;
    record->pointer = result;
    record->totalBytes = totalBytes;
    record->size = size;

    Mutex::AutoLock listLock(m_Mutex);
    record->next = m_LargeBlocks;
    m_LargeBlocks = record;
    m_ReservedBytes += size;
    RegisterAllocation(size, totalBytes - size);
    return result;
}

void* DynamicHeapAllocator::ReallocateLargeBlock(LargeBlockRecord& record, size_t size, size_t alignment)
{
    if (size > SIZE_MAX - (alignment - 1) - kLargeBlockHeaderSize)
        return nullptr;
    unsigned char* oldRaw = static_cast<unsigned char*>(record.raw);
    const size_t oldPad = static_cast<size_t>(static_cast<unsigned char*>(record.pointer) - oldRaw) - kLargeBlockHeaderSize;
    const size_t kept = size < record.size ? size : record.size;
    // The contents stay at their old offset until they are moved, so the block must reach past
    // them even where the new pad is shorter.
    size_t totalBytes = size + alignment - 1 + kLargeBlockHeaderSize;
    if (totalBytes < oldPad + kLargeBlockHeaderSize + kept)
        totalBytes = oldPad + kLargeBlockHeaderSize + kept;
    unsigned char* raw = static_cast<unsigned char*>(realloc(oldRaw, totalBytes));
    if (raw == nullptr)
        return nullptr;
    const size_t pad = LargeBlockPad(raw, alignment);
    if (pad != oldPad)
        memmove(raw + pad + kLargeBlockHeaderSize, raw + oldPad + kLargeBlockHeaderSize, kept);
    unsigned char* result = WriteLargeBlockPrefix(raw, pad, size);

    Mutex::AutoLock listLock(m_Mutex);
    m_ReservedBytes = m_ReservedBytes - record.size + size;
    RegisterDeallocation(record.size, record.totalBytes - record.size);
    RegisterAllocation(size, totalBytes - size);
    record.raw = raw;
    record.pointer = result;
    record.totalBytes = totalBytes;
    record.size = size;
    return result;
}

void DynamicHeapAllocator::Deallocate(void* p)
{
    TryDeallocate(p);
}

bool DynamicHeapAllocator::TryDeallocate(void* p)
{
    if (p == nullptr)
        return true;
    if (m_UseLocking)
        return TryDeallocateLocked(p);
    return FreeBlock(p);
}

__attribute__((noinline)) bool DynamicHeapAllocator::TryDeallocateLocked(void* p)
{
    Mutex::AutoLock lock(m_Mutex);
    return FreeBlock(p);
}

inline bool DynamicHeapAllocator::FreeBlock(void* p)
{
    PoolRecord* pool = FindPool(p);
    if (pool == nullptr)
        return FreeLargeBlock(p);
    FreePoolBlock(pool, p);
    return true;
}

bool DynamicHeapAllocator::FreeLargeBlock(void* p)
{
    LargeBlockRecord** link = &m_LargeBlocks;
    while (*link != nullptr && (*link)->pointer != p)
        link = &(*link)->next;
    LargeBlockRecord* record = *link;
    if (record == nullptr)
        return false;
    {
        Mutex::AutoLock listLock(m_Mutex);
        *link = record->next;
        m_ReservedBytes -= record->size;
        RegisterDeallocation(record->size, record->totalBytes - record->size);
    }
    free(record->raw);
    free(record);
    return true;
}

void* DynamicHeapAllocator::Reallocate(void* p, size_t size, size_t alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);
    if (size == 0)
    {
        TryDeallocate(p);
        return nullptr;
    }
    alignment = DynamicHeapNormalizeAlignment(alignment);

    size_t oldSize;
    LargeBlockRecord* resizable = nullptr;
    {
        DynamicHeapConditionalLock lock(m_Mutex, m_UseLocking);
        if (PoolRecord* pool = FindPool(p))
        {
            oldSize = tlsf_block_size(p);
            if (size <= SIZE_MAX - (alignment - 1))
            {
                const size_t alignedSize = (size + alignment - 1) & ~(alignment - 1);
                if (void* q = tlsf_realloc_aligned(pool->tlsf, p, alignment, alignedSize))
                {
                    m_AllocatedBytes = m_AllocatedBytes - oldSize + tlsf_block_size(q);
                    if (m_AllocatedBytes > m_PeakAllocatedBytes)
                        m_PeakAllocatedBytes = m_AllocatedBytes;
                    return q;
                }
            }
        }
        else if (LargeBlockRecord* record = FindLargeBlock(p))
        {
            oldSize = record->size;
            if (size >= m_PoolSize && alignment <= kDynamicHeapSystemAlignment)
                resizable = record;
        }
        else
        {
            // Not a block of this heap: nothing to copy from.
            return nullptr;
        }
    }

    // Resized outside the lock, as large blocks are made. A system that cannot resize it leaves the
    // move below, with its retries, to try.
    if (resizable != nullptr)
    {
        if (void* q = ReallocateLargeBlock(*resizable, size, alignment))
            return q;
    }
    void* q = Allocate(size, alignment);
    if (q == nullptr)
        return nullptr;
    memcpy(q, p, size < oldSize ? size : oldSize);
    TryDeallocate(p);
    return q;
}

bool DynamicHeapAllocator::Contains(const void* p) const
{
    DynamicHeapConditionalLock lock(m_Mutex, m_UseLocking || !CurrentThreadIsMainThread());
    return FindPool(p) != nullptr || FindLargeBlock(p) != nullptr;
}

size_t DynamicHeapAllocator::GetPtrSize(const void* p) const
{
    DynamicHeapConditionalLock lock(m_Mutex, m_UseLocking || !CurrentThreadIsMainThread());
    if (FindPool(p) != nullptr)
        return tlsf_block_size(p);
    size_t header;
    memcpy(&header, static_cast<const unsigned char*>(p) - kLargeBlockHeaderSize, sizeof(header));
    return header / 2;
}

bool DynamicHeapAllocator::CheckIntegrity()
{
    Mutex::AutoLock lock(m_Mutex);
    // The pools are checked as they would be without the cache, with its blocks free and merged.
    FlushFrontCache();
    bool consistent = true;
    const PoolList* lists[] = {&m_SmallPools, &m_LargePools};
    for (const PoolList* list : lists)
    {
        for (const PoolLink* link = list->sentinel.next; link != &list->sentinel; link = link->next)
        {
            const PoolRecord* pool = static_cast<const PoolRecord*>(link);
            if (tlsf_check_heap(pool->tlsf) != 0)
                consistent = false;
            tlsf_walk_heap(pool->tlsf, DynamicHeapEmptyWalker, nullptr);
        }
    }
    return consistent;
}

void DynamicHeapAllocator::CountFreeBlocksBySize(uint32_t* buckets, int bucketCount)
{
    CountBlocksBySize(buckets, bucketCount, false);
}

void DynamicHeapAllocator::CountUsedBlocksBySize(uint32_t* buckets, int bucketCount)
{
    CountBlocksBySize(buckets, bucketCount, true);
}

void DynamicHeapAllocator::CountBlocksBySize(uint32_t* buckets, int bucketCount, bool used)
{
    if (buckets == nullptr || bucketCount <= 0)
        return;
    Mutex::AutoLock lock(m_Mutex);
    // Cached blocks count as the free blocks they are, merged with their free neighbours.
    FlushFrontCache();
    DynamicHeapBucketCount count = {buckets, bucketCount, used ? 1 : 0};
    const PoolList* lists[] = {&m_SmallPools, &m_LargePools};
    for (const PoolList* list : lists)
        for (const PoolLink* link = list->sentinel.next; link != &list->sentinel; link = link->next)
            tlsf_walk_heap(static_cast<const PoolRecord*>(link)->tlsf, DynamicHeapBucketWalker, &count);
}

DynamicHeapAllocator::LargeBlockRecord* DynamicHeapAllocator::FindLargeBlock(const void* p) const
{
    for (LargeBlockRecord* record = m_LargeBlocks; record != nullptr; record = record->next)
        if (record->pointer == p)
            return record;
    return nullptr;
}

void DynamicHeapAllocator::LinkAsMostRecent(PoolList& list, PoolLink* link)
{
    link->next = &list.sentinel;
    link->prev = list.sentinel.prev;
    list.sentinel.prev->next = link;
    list.sentinel.prev = link;
}

void DynamicHeapAllocator::Unlink(PoolLink* link)
{
    link->prev->next = link->next;
    link->next->prev = link->prev;
}
