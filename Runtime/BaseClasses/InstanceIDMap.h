#pragma once
// The object table's map from instance id to object: an open-addressing table with the Jenkins
// integer hash, empty key -1 and deleted key -2, triangular probing, growth to keep at most half of
// the buckets used and shrinking after erasures.
//
// Threads: writers (insert, erase) hold the object mutex. The main thread looks ids up and walks
// the table without the mutex while another thread may be inserting, so:
// - a rebuilt bucket array is filled completely before it is published with one atomic store;
// - a bucket is written object first, key last, and a reader checks the key again after reading
//   the object, so that it never pairs a key with another entry's object;
// - the array a rebuild replaces on another thread is retired, not freed, because the main thread
//   may still be probing it; the main thread frees retired arrays at its safe points (its own
//   writes, ReleaseRetiredBuckets). Rebuilds on the main thread free the old array at once, since
//   lookups from other threads hold the mutex.

#include "Runtime/Utilities/OpenHashMap.h"

#include <cstddef>
#include <cstdint>

class Object;

struct InstanceIDBucket
{
    int32_t key;
    Object* object;
};

class InstanceIDMap
{
public:
    enum : int32_t
    {
        kEmptyKey = -1,
        kDeletedKey = -2,
    };
    enum : uint32_t
    {
        kInitialBucketCount = 131072,
        kMinimumBucketCount = 32,
        // A slot that no bucket has: "probe from the key's hash".
        kNoSlotHint = 0xFFFFFFFFu,
    };

    // The bucket count is rounded up to a power of two of at least 32.
    explicit InstanceIDMap(uint32_t initialBucketCount = kInitialBucketCount);
    ~InstanceIDMap();
    InstanceIDMap(const InstanceIDMap&) = delete;
    InstanceIDMap& operator=(const InstanceIDMap&) = delete;

    // The object stored under the key; null when the key is absent or maps to null. Lock-free.
    Object* Find(int32_t key) const;
    // As Find, from the key's hash (HashOf), also giving the bucket that holds the key (kNoSlotHint
    // when absent): a hint for EraseEntry, valid until the table is rebuilt.
    Object* FindHashed(int32_t key, uint32_t hash, uint32_t& slot) const;
    static uint32_t HashOf(int32_t key) { return JenkinsIntHash32(static_cast<uint32_t>(key)); }

    // Asks the processor to fetch the first bucket of the key's probe (PrefetchHashed: from the key's
    // HashOf), for callers that walk long lists of ids and will look them up a little later. Changes
    // nothing; lock-free like Find. Always inlined: the compiler takes a call that only prefetches
    // for one without effect and drops it.
    __attribute__((always_inline)) void Prefetch(int32_t key) const { PrefetchHashed(HashOf(key)); }
    __attribute__((always_inline)) void PrefetchHashed(uint32_t hash) const
    {
        const BucketArray* array = __atomic_load_n(&m_Published, __ATOMIC_ACQUIRE);
        __builtin_prefetch(BucketsOf(array) + (hash & (array->bucketCount - 1)));
    }

    // Writers hold the object mutex. False when the key is present (the stored entry is kept), is
    // one of the two reserved keys, or the table cannot get memory for the entry.
    bool Insert(int32_t key, Object* object);
    // False when the key is absent.
    bool Erase(int32_t key);
    // Erases the key's entry only when it holds `object`: what Find(key) == object followed by
    // Erase(key) does, with one probe, or none when the bucket `slotHint` (from FindHashed, or
    // kNoSlotHint) still holds the entry. False, with nothing changed, when the key does not map to
    // the object.
    bool EraseEntry(int32_t key, const Object* object, uint32_t slotHint = kNoSlotHint);
    // Frees the arrays retired by rebuilds on other threads. Main thread, object mutex held.
    void ReleaseRetiredBuckets();
    // Whether ReleaseRetiredBuckets has anything to free; read with the object mutex held.
    bool HasRetiredBuckets() const { return m_Retired != nullptr; }

    // Calls visit(key, object) for every live bucket in bucket order; the object may be null. The
    // visitor must not insert. Lock-free like Find.
    template<class Visitor>
    void ForEach(Visitor&& visit) const;

    // Writer-side counts, read by the writer or while no writer runs.
    uint32_t size() const { return m_UsedCount - m_DeletedCount; }
    uint32_t bucket_count() const { return m_BucketCount; }
    uint32_t used_count() const { return m_UsedCount; }
    uint32_t deleted_count() const { return m_DeletedCount; }
    uint32_t shrink_threshold() const { return m_ShrinkThreshold; }
    uint32_t grow_threshold() const { return m_GrowThreshold; }
    size_t retired_count() const;

private:
    // The bucket count travels with the buckets, so that one atomic load gives a reader a
    // consistent pair; the header keeps the buckets 16-byte aligned.
    struct alignas(16) BucketArray
    {
        uint32_t bucketCount;
        BucketArray* nextRetired;
    };
    static_assert(sizeof(BucketArray) % alignof(InstanceIDBucket) == 0, "buckets follow the header");

    // A map whose buckets could not be allocated still answers lookups: one empty bucket ends every
    // probe. Never written and never freed.
    struct FallbackArray
    {
        BucketArray header;
        InstanceIDBucket bucket;
    };
    static FallbackArray s_FallbackArray;

    static InstanceIDBucket* BucketsOf(BucketArray* array) { return reinterpret_cast<InstanceIDBucket*>(array + 1); }
    static const InstanceIDBucket* BucketsOf(const BucketArray* array)
    {
        return reinterpret_cast<const InstanceIDBucket*>(array + 1);
    }

    static BucketArray* AllocateBuckets(uint32_t bucketCount);
    static void FreeBuckets(BucketArray* array);
    // False, with the table unchanged, when the new array cannot be had.
    bool Rebuild(uint32_t bucketCount);
    void RetireOrFree(BucketArray* array);
    void ShrinkAfterErasures();
    static bool IsReservedKey(int32_t key) { return key == kEmptyKey || key == kDeletedKey; }
    // The bucket holding the key, kNoSlotHint when absent; for the writer, which needs no re-reads.
    uint32_t ProbeForWriter(int32_t key) const;
    void EraseAt(uint32_t index);

    // Read by lock-free readers through atomic loads; written only by the writer.
    BucketArray* m_Published;
    // Arrays replaced by rebuilds on other threads, waiting for the main thread's safe point.
    BucketArray* m_Retired;

    uint32_t m_DeletedCount;
    uint32_t m_BucketCount;
    // Buckets holding a live or a deleted entry.
    uint32_t m_UsedCount;
    uint32_t m_ShrinkThreshold;
    uint32_t m_GrowThreshold;
    // Set by every erase, consumed by the next insert.
    bool m_ShrinkPending;
};

inline Object* InstanceIDMap::Find(int32_t key) const
{
    uint32_t slot;
    return FindHashed(key, HashOf(key), slot);
}

inline Object* InstanceIDMap::FindHashed(int32_t key, uint32_t hash, uint32_t& slot) const
{
    for (;;)
    {
        const BucketArray* array = __atomic_load_n(&m_Published, __ATOMIC_ACQUIRE);
        const uint32_t mask = array->bucketCount - 1;
        const InstanceIDBucket* buckets = BucketsOf(array);
        uint32_t index = hash & mask;
        for (uint32_t step = 1;; ++step)
        {
            const InstanceIDBucket& bucket = buckets[index];
            const int32_t held = __atomic_load_n(&bucket.key, __ATOMIC_ACQUIRE);
            if (held == kEmptyKey)
            {
                slot = kNoSlotHint;
                return nullptr;
            }
            if (held == key)
            {
                Object* object = __atomic_load_n(&bucket.object, __ATOMIC_ACQUIRE);
                if (__atomic_load_n(&bucket.key, __ATOMIC_ACQUIRE) == key)
                {
                    slot = index;
                    return object;
                }
                // The bucket was erased and reused while it was read: look again.
                break;
            }
            // A deleted bucket never holds a live key, so it needs no test of its own.
            index = (index + step) & mask;
        }
    }
}

// Inline: teardown erases every destroyed object's entry, mostly through a hint just taken.
inline bool InstanceIDMap::EraseEntry(int32_t key, const Object* object, uint32_t slotHint)
{
    if (IsReservedKey(key))
        return false;
    // A key is held by one bucket at most, so a bucket that holds it is the one a probe would
    // find, whichever array the hint was taken from.
    const InstanceIDBucket* buckets = BucketsOf(m_Published);
    uint32_t index = slotHint;
    if (index >= m_BucketCount || buckets[index].key != key)
        index = ProbeForWriter(key);
    if (index == kNoSlotHint || buckets[index].object != object)
        return false;
    EraseAt(index);
    return true;
}

inline void InstanceIDMap::EraseAt(uint32_t index)
{
    InstanceIDBucket* buckets = BucketsOf(m_Published);
    __atomic_store_n(&buckets[index].key, static_cast<int32_t>(kDeletedKey), __ATOMIC_RELEASE);
    __atomic_store_n(&buckets[index].object, static_cast<Object*>(nullptr), __ATOMIC_RELEASE);
    ++m_DeletedCount;
    m_ShrinkPending = true;
}

template<class Visitor>
void InstanceIDMap::ForEach(Visitor&& visit) const
{
    const BucketArray* array = __atomic_load_n(&m_Published, __ATOMIC_ACQUIRE);
    const InstanceIDBucket* buckets = BucketsOf(array);
    const uint32_t bucketCount = array->bucketCount;
    // In a table about half full, whether the next bucket is live is a coin toss, and a branch per
    // bucket guesses wrong half the time. The keys of a group are read first and turned into a bit
    // set without branches; each bucket found live is then read as a lone bucket would be, its key
    // again, its object, its key once more, so that the pair visited is as consistent as ever.
    // A bucket that turns live after the first read is passed over, as it would be a moment later.
    enum : uint32_t { kGroup = 32 };
    for (uint32_t first = 0; first < bucketCount; first += kGroup)
    {
        const InstanceIDBucket* group = buckets + first;
        const uint32_t count = bucketCount - first < kGroup ? bucketCount - first : kGroup;
        uint32_t live = 0;
        for (uint32_t i = 0; i < count; ++i)
        {
            // The two reserved keys, -1 and -2, are the two largest as unsigned numbers.
            const uint32_t key = static_cast<uint32_t>(__atomic_load_n(&group[i].key, __ATOMIC_ACQUIRE));
            live |= static_cast<uint32_t>(key < static_cast<uint32_t>(kDeletedKey)) << i;
        }
        while (live != 0)
        {
            const InstanceIDBucket& bucket = group[__builtin_ctz(live)];
            live &= live - 1;
            const int32_t key = __atomic_load_n(&bucket.key, __ATOMIC_ACQUIRE);
            if (key == kEmptyKey || key == kDeletedKey)
                continue;
            Object* object = __atomic_load_n(&bucket.object, __ATOMIC_ACQUIRE);
            if (__atomic_load_n(&bucket.key, __ATOMIC_ACQUIRE) == key)
                visit(key, object);
        }
    }
}

// The lookup every instance-id map shares; the object or null.
inline Object* IntHashMapFind(const InstanceIDMap& map, int32_t key)
{
    return map.Find(key);
}
