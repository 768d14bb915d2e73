#include "Runtime/BaseClasses/InstanceIDMap.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"

constinit InstanceIDMap::FallbackArray InstanceIDMap::s_FallbackArray = {{1, nullptr}, {InstanceIDMap::kEmptyKey, nullptr}};

namespace
{
uint32_t RoundUpInstanceIDBucketCount(uint32_t count)
{
    uint32_t rounded = InstanceIDMap::kMinimumBucketCount;
    while (rounded < count && rounded < 0x80000000u)
        rounded *= 2;
    return rounded;
}

// The smallest power of two, at least 32, that keeps count entries below half of it; 0 when no
// 32-bit bucket count does.
uint32_t InstanceIDBucketCountFor(uint32_t count)
{
    uint64_t buckets = InstanceIDMap::kMinimumBucketCount;
    while (!(count < buckets / 2))
        buckets *= 2;
    return buckets <= 0x80000000u ? static_cast<uint32_t>(buckets) : 0;
}
}

InstanceIDMap::InstanceIDMap(uint32_t initialBucketCount)
    : m_Published(&s_FallbackArray.header), m_Retired(nullptr), m_DeletedCount(0),
      m_BucketCount(0), m_UsedCount(0), m_ShrinkThreshold(0), m_GrowThreshold(0), m_ShrinkPending(false)
{
    static_assert(offsetof(FallbackArray, bucket) == sizeof(BucketArray), "the fallback has the layout of a real array");
    Rebuild(RoundUpInstanceIDBucketCount(initialBucketCount));
}

InstanceIDMap::~InstanceIDMap()
{
    FreeBuckets(m_Published);
    ReleaseRetiredBuckets();
}

size_t InstanceIDMap::retired_count() const
{
    size_t count = 0;
    for (const BucketArray* array = m_Retired; array != nullptr; array = array->nextRetired)
        ++count;
    return count;
}

InstanceIDMap::BucketArray* InstanceIDMap::AllocateBuckets(uint32_t bucketCount)
{
    const size_t bytes = sizeof(BucketArray) + static_cast<size_t>(bucketCount) * sizeof(InstanceIDBucket);
    void* memory = MallocWithLabel(bytes, 16, kMemSTL, kAllocateOptionNone, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    BucketArray* array = static_cast<BucketArray*>(memory);
    array->bucketCount = bucketCount;
    array->nextRetired = nullptr;
    InstanceIDBucket* buckets = BucketsOf(array);
    for (uint32_t i = 0; i < bucketCount; ++i)
        buckets[i] = InstanceIDBucket{kEmptyKey, nullptr};
    return array;
}

void InstanceIDMap::FreeBuckets(BucketArray* array)
{
    if (array != nullptr && array != &s_FallbackArray.header)
        FreeWithLabel(array, kMemSTL);
}

void InstanceIDMap::RetireOrFree(BucketArray* array)
{
    if (array == &s_FallbackArray.header)
        return;
    if (CurrentThreadIsMainThread())
    {
        FreeBuckets(array);
        ReleaseRetiredBuckets();
        return;
    }
    array->nextRetired = m_Retired;
    m_Retired = array;
}

void InstanceIDMap::ReleaseRetiredBuckets()
{
    while (m_Retired != nullptr)
    {
        BucketArray* next = m_Retired->nextRetired;
        FreeBuckets(m_Retired);
        m_Retired = next;
    }
}

bool InstanceIDMap::Rebuild(uint32_t bucketCount)
{
    BucketArray* array = AllocateBuckets(bucketCount);
    if (array == nullptr)
        return false;

    // Live entries move to the first empty bucket of their probe path; no key compares equal in a
    // fresh array, so none is compared.
    InstanceIDBucket* target = BucketsOf(array);
    const uint32_t mask = bucketCount - 1;
    BucketArray* old = m_Published;
    const InstanceIDBucket* source = BucketsOf(old);
    for (uint32_t i = 0; i < old->bucketCount; ++i)
    {
        const int32_t key = source[i].key;
        if (key == kEmptyKey || key == kDeletedKey)
            continue;
        uint32_t index = JenkinsIntHash32(static_cast<uint32_t>(key)) & mask;
        for (uint32_t step = 1; target[index].key != kEmptyKey; ++step)
            index = (index + step) & mask;
        target[index] = source[i];
    }

    const uint32_t live = size();
    __atomic_store_n(&m_Published, array, __ATOMIC_RELEASE);
    m_BucketCount = bucketCount;
    m_UsedCount = live;
    m_DeletedCount = 0;
    m_ShrinkThreshold = static_cast<uint32_t>(static_cast<float>(bucketCount) * 0.2f);
    m_GrowThreshold = static_cast<uint32_t>(static_cast<float>(bucketCount) * 0.5f);
    m_ShrinkPending = false;
    RetireOrFree(old);
    return true;
}

void InstanceIDMap::ShrinkAfterErasures()
{
    const uint32_t live = size();
    if (live >= m_ShrinkThreshold || m_BucketCount <= kMinimumBucketCount)
        return;
    uint32_t buckets = m_BucketCount / 2;
    while (buckets > kMinimumBucketCount && static_cast<float>(live) < static_cast<float>(buckets) * 0.2f)
        buckets /= 2;
    Rebuild(buckets);
}

bool InstanceIDMap::Insert(int32_t key, Object* object)
{
    if (key == kEmptyKey || key == kDeletedKey)
        return false;

    if (m_ShrinkPending)
        ShrinkAfterErasures();
    m_ShrinkPending = false;

    if (!(m_BucketCount != 0 && m_UsedCount + 1 <= m_GrowThreshold))
    {
        const uint32_t needed = InstanceIDBucketCountFor(m_UsedCount + 1);
        if (needed == 0 || needed > m_BucketCount)
        {
            const uint32_t wanted = InstanceIDBucketCountFor(size() + 1);
            if (wanted != 0)
                Rebuild(wanted);
        }
    }
    // Without a rebuild the table stays usable as long as one empty bucket remains to end probes.
    if (m_BucketCount == 0 || m_UsedCount + 1 >= m_BucketCount)
        return false;

    InstanceIDBucket* buckets = BucketsOf(m_Published);
    const uint32_t mask = m_BucketCount - 1;
    uint32_t index = JenkinsIntHash32(static_cast<uint32_t>(key)) & mask;
    InstanceIDBucket* firstDeleted = nullptr;
    for (uint32_t step = 1;; ++step)
    {
        const int32_t held = buckets[index].key;
        if (held == kEmptyKey)
            break;
        if (m_DeletedCount != 0 && held == kDeletedKey)
        {
            if (firstDeleted == nullptr)
                firstDeleted = &buckets[index];
        }
        else if (held == key)
            return false;
        index = (index + step) & mask;
    }

    InstanceIDBucket* bucket = &buckets[index];
    if (firstDeleted != nullptr)
    {
        bucket = firstDeleted;
        --m_DeletedCount;
    }
    else
        ++m_UsedCount;
    // Object first, key last: a reader that sees the key sees its object.
    __atomic_store_n(&bucket->object, object, __ATOMIC_RELEASE);
    __atomic_store_n(&bucket->key, key, __ATOMIC_RELEASE);
    return true;
}

bool InstanceIDMap::Erase(int32_t key)
{
    const uint32_t index = ProbeForWriter(key);
    if (index == kNoSlotHint)
        return false;
    EraseAt(index);
    return true;
}

uint32_t InstanceIDMap::ProbeForWriter(int32_t key) const
{
    if (IsReservedKey(key) || m_BucketCount == 0)
        return kNoSlotHint;
    const InstanceIDBucket* buckets = BucketsOf(m_Published);
    const uint32_t mask = m_BucketCount - 1;
    uint32_t index = HashOf(key) & mask;
    for (uint32_t step = 1;; ++step)
    {
        const int32_t held = buckets[index].key;
        if (held == kEmptyKey)
            return kNoSlotHint;
        if (held == key)
            return index;
        index = (index + step) & mask;
    }
}
