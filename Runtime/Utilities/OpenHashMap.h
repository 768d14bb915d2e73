#pragma once
// OpenHashMap and OpenHashSet: the engine's open-addressing hash containers (the instance-id style
// tables, render-surface owners, asset-bundle indexes, contact and pair tables). Keys and values sit
// in one flat bucket array under the caller's memory label; a lookup costs one hash and a few probes
// and never allocates. Not thread-safe: callers guard a shared table themselves.
//
// The caller chooses the hash, the equality, and two key values that no real key takes: the empty key
// marks free buckets and the deleted key marks erased ones. Behaviour callers rely on:
// - bucket counts are powers of two, at least 32 (or the initial count given), allocated at the first
//   insert or reserve; a key's first bucket is hash AND (buckets - 1), and probing then moves on by
//   1, 2, 3, ... buckets;
// - an insertion that would bring the used buckets (live and deleted) above half of the table
//   rebuilds it at the smallest power of two, at least 32, that keeps the live entries plus the new
//   one below half, dropping the deleted ones;
// - erasing writes the deleted key (and a default value) into the bucket; the next insertion after an
//   erasure first halves the table, repeatedly but not below 32, while fewer than a fifth of its
//   buckets would hold live entries;
// - inserting a key that is present keeps the stored entry;
// - iteration visits buckets in index order. Insertion may rebuild and so invalidates iterators;
//   erasure does not.

#include "Runtime/Allocator/MemoryManager.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

// Robert Jenkins' 32-bit integer hash, which fixes the bucket order of the instance-id tables; those
// tables pass JenkinsIntHash.
inline uint32_t JenkinsIntHash32(uint32_t a)
{
    a = (a + 0x7ED55D16u) + (a << 12);
    a = (a ^ 0xC761C23Cu) ^ (a >> 19);
    a = (a + 0x165667B1u) + (a << 5);
    a = (a + 0xD3A2646Cu) ^ (a << 9);
    a = (a + 0xFD7046C5u) + (a << 3);
    a = (a ^ 0xB55A4F09u) ^ (a >> 16);
    return a;
}

// Default hash of integer and enum keys: a 64-bit golden-ratio product folded to 32 bits. Cheap, and
// every key bit reaches the low bits that pick the first bucket. Tables whose layout is fixed to the
// Jenkins hash pass JenkinsIntHash instead.
template<class Key>
struct OpenHashIntHash
{
    uint32_t operator()(Key key) const
    {
        const uint64_t product = static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15ull;
        return static_cast<uint32_t>(product ^ (product >> 32));
    }
};

struct JenkinsIntHash
{
    uint32_t operator()(uint32_t key) const { return JenkinsIntHash32(key); }
};

// Default hash of pointer keys: the address times 0x5497FDB5, as a 32-bit product.
struct OpenHashPointerHash
{
    uint32_t operator()(const void* key) const
    {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key)) * 0x5497FDB5u;
    }
};

template<class Key, class Enable = void>
struct OpenHashDefaultHash;
template<class Key>
struct OpenHashDefaultHash<Key, std::enable_if_t<std::is_integral_v<Key> || std::is_enum_v<Key>>>
    : OpenHashIntHash<Key>
{
};
template<class Key>
struct OpenHashDefaultHash<Key, std::enable_if_t<std::is_pointer_v<Key>>> : OpenHashPointerHash
{
};

struct OpenHashEqual
{
    template<class A, class B>
    bool operator()(const A& a, const B& b) const
    {
        return a == b;
    }
};

template<class Key, class Value>
struct OpenHashMapEntry
{
    Key first;
    Value second;
};

namespace OpenHashDetail
{
template<class Key, class Value>
struct MapTraits
{
    typedef OpenHashMapEntry<Key, Value> Bucket;
    typedef Bucket Element;
    static const Key& KeyOf(const Bucket& bucket) { return bucket.first; }
    static Bucket Sentinel(const Key& key) { return Bucket{key, Value()}; }
};

template<class Key>
struct SetTraits
{
    typedef Key Bucket;
    // Set elements are read-only: changing one in place would break its bucket.
    typedef const Key Element;
    static const Key& KeyOf(const Bucket& bucket) { return bucket; }
    static Bucket Sentinel(const Key& key) { return key; }
};

// The table both containers share; Traits says what a bucket holds and where its key is.
template<class Key, class Traits, class Hash, class Equal>
class Table
{
public:
    typedef typename Traits::Bucket Bucket;
    typedef typename Traits::Element Element;

    enum : size_t { kMinimumBuckets = 32 };

    template<class TableType, class ElementType>
    class IteratorBase
    {
    public:
        IteratorBase() : m_Table(nullptr), m_Index(0) {}
        // At a live bucket or at the end.
        IteratorBase(TableType* table, size_t index) : m_Table(table), m_Index(index) {}
        // A const iterator from a mutable one.
        template<class OtherTable, class OtherElement>
        IteratorBase(const IteratorBase<OtherTable, OtherElement>& other)
            : m_Table(other.m_Table), m_Index(other.m_Index)
        {
        }

        ElementType& operator*() const { return m_Table->m_Buckets[m_Index]; }
        ElementType* operator->() const { return &m_Table->m_Buckets[m_Index]; }
        IteratorBase& operator++()
        {
            m_Index = m_Table->FirstLiveFrom(m_Index + 1);
            return *this;
        }
        IteratorBase operator++(int)
        {
            IteratorBase previous = *this;
            ++*this;
            return previous;
        }
        template<class OtherTable, class OtherElement>
        bool operator==(const IteratorBase<OtherTable, OtherElement>& other) const
        {
            return m_Index == other.m_Index && m_Table == other.m_Table;
        }
        template<class OtherTable, class OtherElement>
        bool operator!=(const IteratorBase<OtherTable, OtherElement>& other) const
        {
            return !(*this == other);
        }

    private:
        template<class, class>
        friend class IteratorBase;
        friend class Table;

        TableType* m_Table;
        size_t m_Index;
    };

    typedef IteratorBase<Table, Element> iterator;
    typedef IteratorBase<const Table, const Element> const_iterator;

    Table(const Key& emptyKey, const Key& deletedKey, MemoryLabel label, size_t initialBucketCount, const Hash& hash,
          const Equal& equal)
        : m_Buckets(nullptr), m_BucketCount(0), m_UsedCount(0), m_DeletedCount(0), m_ShrinkThreshold(0),
          m_GrowThreshold(0), m_InitialBucketCount(RoundUpBucketCount(initialBucketCount)), m_Label(label),
          m_ConsiderShrink(false), m_EmptyBucket(Traits::Sentinel(emptyKey)),
          m_DeletedBucket(Traits::Sentinel(deletedKey)), m_Hash(hash), m_Equal(equal)
    {
    }

    Table(const Table& other)
        : m_Buckets(nullptr), m_BucketCount(0), m_UsedCount(0), m_DeletedCount(0), m_ShrinkThreshold(0),
          m_GrowThreshold(0), m_InitialBucketCount(other.m_InitialBucketCount), m_Label(other.m_Label),
          m_ConsiderShrink(false), m_EmptyBucket(other.m_EmptyBucket), m_DeletedBucket(other.m_DeletedBucket),
          m_Hash(other.m_Hash), m_Equal(other.m_Equal)
    {
        CopyBucketsFrom(other);
    }

    Table(Table&& other) noexcept
        : m_Buckets(other.m_Buckets), m_BucketCount(other.m_BucketCount), m_UsedCount(other.m_UsedCount),
          m_DeletedCount(other.m_DeletedCount), m_ShrinkThreshold(other.m_ShrinkThreshold),
          m_GrowThreshold(other.m_GrowThreshold), m_InitialBucketCount(other.m_InitialBucketCount),
          m_Label(other.m_Label), m_ConsiderShrink(other.m_ConsiderShrink), m_EmptyBucket(other.m_EmptyBucket),
          m_DeletedBucket(other.m_DeletedBucket), m_Hash(other.m_Hash), m_Equal(other.m_Equal)
    {
        other.ForgetBuckets();
    }

    Table& operator=(const Table& other)
    {
        if (this != &other)
        {
            ReleaseBuckets();
            CopySettingsFrom(other);
            CopyBucketsFrom(other);
        }
        return *this;
    }

    Table& operator=(Table&& other) noexcept
    {
        if (this != &other)
        {
            ReleaseBuckets();
            CopySettingsFrom(other);
            m_Buckets = other.m_Buckets;
            m_BucketCount = other.m_BucketCount;
            m_UsedCount = other.m_UsedCount;
            m_DeletedCount = other.m_DeletedCount;
            m_ShrinkThreshold = other.m_ShrinkThreshold;
            m_GrowThreshold = other.m_GrowThreshold;
            m_ConsiderShrink = other.m_ConsiderShrink;
            other.ForgetBuckets();
        }
        return *this;
    }

    ~Table() { ReleaseBuckets(); }

    iterator begin() { return iterator(this, FirstLiveFrom(0)); }
    iterator end() { return iterator(this, m_BucketCount); }
    const_iterator begin() const { return const_iterator(this, FirstLiveFrom(0)); }
    const_iterator end() const { return const_iterator(this, m_BucketCount); }

    size_t size() const { return m_UsedCount - m_DeletedCount; }
    bool empty() const { return size() == 0; }
    size_t bucket_count() const { return m_BucketCount; }
    MemoryLabel get_memory_label() const { return m_Label; }

    // Any type the hash and the equality accept serves as the key: lookups by a text pointer need no
    // string to be made.
    template<class LookupKey>
    iterator find(const LookupKey& key)
    {
        const size_t index = FindIndex(key);
        return index == kNotFound ? end() : iterator(this, index);
    }
    template<class LookupKey>
    const_iterator find(const LookupKey& key) const
    {
        const size_t index = FindIndex(key);
        return index == kNotFound ? end() : const_iterator(this, index);
    }
    template<class LookupKey>
    bool contains(const LookupKey& key) const
    {
        return FindIndex(key) != kNotFound;
    }

    // {the entry of the key, whether it was inserted}. A key that is present keeps its entry. The
    // empty and the deleted key are never stored, and a table that cannot get memory for its buckets
    // stores nothing: both give {end(), false}.
    template<class BucketValue>
    std::pair<iterator, bool> InsertBucket(BucketValue&& bucket)
    {
        const Key& key = Traits::KeyOf(bucket);
        if (IsSentinel(key))
            return std::pair<iterator, bool>(end(), false);

        if (m_ConsiderShrink)
            ShrinkAfterErasures();
        if (m_BucketCount == 0 || m_UsedCount + 1 > m_GrowThreshold)
        {
            const size_t wanted = BucketCountFor(size() + 1);
            if (wanted == 0 || !Rebuild(m_BucketCount == 0 && wanted < m_InitialBucketCount ? m_InitialBucketCount : wanted))
                return std::pair<iterator, bool>(end(), false);
        }

        const size_t mask = m_BucketCount - 1;
        size_t index = m_Hash(key) & mask;
        size_t firstDeleted = kNotFound;
        for (size_t step = 1;; ++step)
        {
            const Key& held = Traits::KeyOf(m_Buckets[index]);
            if (m_Equal(held, EmptyKey()))
                break;
            if (m_DeletedCount != 0 && m_Equal(held, DeletedKey()))
            {
                if (firstDeleted == kNotFound)
                    firstDeleted = index;
            }
            else if (m_Equal(held, key))
                return std::pair<iterator, bool>(iterator(this, index), false);
            index = (index + step) & mask;
        }

        if (firstDeleted != kNotFound)
        {
            index = firstDeleted;
            --m_DeletedCount;
        }
        else
            ++m_UsedCount;
        m_Buckets[index] = std::forward<BucketValue>(bucket);
        return std::pair<iterator, bool>(iterator(this, index), true);
    }

    // False when the key is absent.
    template<class LookupKey>
    bool erase(const LookupKey& key)
    {
        const size_t index = FindIndex(key);
        if (index == kNotFound)
            return false;
        EraseAt(index);
        return true;
    }

    // Erases the entry the iterator points at; iterators stay valid.
    void erase(const_iterator position)
    {
        if (position.m_Table == this && position.m_Index < m_BucketCount && IsLive(m_Buckets[position.m_Index]))
            EraseAt(position.m_Index);
    }
    void erase(iterator position) { erase(const_iterator(position)); }

    // Drops every entry and frees the buckets; the next insert starts a fresh table.
    void clear()
    {
        ReleaseBuckets();
        m_ConsiderShrink = false;
    }

    // Makes room for count live entries without a rebuild on the way; false when the memory for that
    // many buckets cannot be had (the table is then unchanged).
    bool reserve(size_t count)
    {
        const size_t wanted = BucketCountFor(count);
        if (wanted == 0)
            return false;
        if (wanted <= m_BucketCount)
            return true;
        return Rebuild(wanted);
    }

    void swap(Table& other)
    {
        Table held(std::move(other));
        other = std::move(*this);
        *this = std::move(held);
    }

private:
    static constexpr size_t kNotFound = ~static_cast<size_t>(0);
    // The largest power-of-two bucket count whose bytes still fit a size_t.
    static constexpr size_t kMaximumBuckets = []() {
        size_t count = kMinimumBuckets;
        while (count <= (~static_cast<size_t>(0) / sizeof(Bucket)) / 2)
            count *= 2;
        return count;
    }();

    const Key& EmptyKey() const { return Traits::KeyOf(m_EmptyBucket); }
    const Key& DeletedKey() const { return Traits::KeyOf(m_DeletedBucket); }

    bool IsSentinel(const Key& key) const { return m_Equal(key, EmptyKey()) || m_Equal(key, DeletedKey()); }
    bool IsLive(const Bucket& bucket) const
    {
        const Key& key = Traits::KeyOf(bucket);
        return !m_Equal(key, EmptyKey()) && !(m_DeletedCount != 0 && m_Equal(key, DeletedKey()));
    }

    size_t FirstLiveFrom(size_t index) const
    {
        while (index < m_BucketCount && !IsLive(m_Buckets[index]))
            ++index;
        return index;
    }

    template<class LookupKey>
    size_t FindIndex(const LookupKey& key) const
    {
        if (m_UsedCount == m_DeletedCount)
            return kNotFound;
        const size_t mask = m_BucketCount - 1;
        size_t index = m_Hash(key) & mask;
        // At most half of the buckets are used, so an empty one ends every probe.
        for (size_t step = 1;; ++step)
        {
            const Key& held = Traits::KeyOf(m_Buckets[index]);
            if (m_Equal(held, EmptyKey()))
                return kNotFound;
            if (!(m_DeletedCount != 0 && m_Equal(held, DeletedKey())) && m_Equal(held, key))
                return index;
            index = (index + step) & mask;
        }
    }

    void EraseAt(size_t index)
    {
        m_Buckets[index] = m_DeletedBucket;
        ++m_DeletedCount;
        m_ConsiderShrink = true;
    }

    static size_t RoundUpBucketCount(size_t count)
    {
        size_t rounded = kMinimumBuckets;
        while (rounded < count && rounded < kMaximumBuckets)
            rounded *= 2;
        return rounded;
    }

    // The smallest power of two, at least 32, that keeps count entries below half of it; 0 when no
    // such table fits the address space.
    static size_t BucketCountFor(size_t count)
    {
        size_t buckets = kMinimumBuckets;
        while (!(count < buckets / 2))
        {
            if (buckets >= kMaximumBuckets)
                return 0;
            buckets *= 2;
        }
        return buckets;
    }

    void ShrinkAfterErasures()
    {
        m_ConsiderShrink = false;
        const size_t live = size();
        if (live >= m_ShrinkThreshold || m_BucketCount <= kMinimumBuckets)
            return;
        size_t buckets = m_BucketCount / 2;
        while (buckets > kMinimumBuckets && static_cast<float>(live) < static_cast<float>(buckets) * 0.2f)
            buckets /= 2;
        Rebuild(buckets);
    }

    // Moves the live entries into a fresh array of bucketCount buckets; false, with the table
    // unchanged, when the array cannot be allocated.
    bool Rebuild(size_t bucketCount)
    {
        Bucket* buckets = AllocateEmptyBuckets(bucketCount);
        if (buckets == nullptr)
            return false;
        const size_t mask = bucketCount - 1;
        for (size_t i = 0; i < m_BucketCount; ++i)
        {
            if (!IsLive(m_Buckets[i]))
                continue;
            size_t index = m_Hash(Traits::KeyOf(m_Buckets[i])) & mask;
            for (size_t step = 1; !m_Equal(Traits::KeyOf(buckets[index]), EmptyKey()); ++step)
                index = (index + step) & mask;
            buckets[index] = std::move(m_Buckets[i]);
        }
        const size_t live = size();
        DestroyBuckets(m_Buckets, m_BucketCount);
        m_Buckets = buckets;
        m_BucketCount = bucketCount;
        m_UsedCount = live;
        m_DeletedCount = 0;
        m_ShrinkThreshold = static_cast<size_t>(static_cast<float>(bucketCount) * 0.2f);
        m_GrowThreshold = static_cast<size_t>(static_cast<float>(bucketCount) * 0.5f);
        m_ConsiderShrink = false;
        return true;
    }

    Bucket* AllocateEmptyBuckets(size_t count)
    {
        void* memory = MallocWithLabel(count * sizeof(Bucket), alignof(Bucket) > 16 ? alignof(Bucket) : 16, m_Label,
                                       kAllocateOptionNone, __FILE__, __LINE__);
        if (memory == nullptr)
            return nullptr;
        Bucket* buckets = static_cast<Bucket*>(memory);
        for (size_t i = 0; i < count; ++i)
            new (&buckets[i]) Bucket(m_EmptyBucket);
        return buckets;
    }

    void DestroyBuckets(Bucket* buckets, size_t count)
    {
        if (buckets == nullptr)
            return;
        if constexpr (!std::is_trivially_destructible_v<Bucket>)
        {
            for (size_t i = 0; i < count; ++i)
                buckets[i].~Bucket();
        }
        FreeWithLabel(buckets, m_Label);
    }

    void ReleaseBuckets()
    {
        DestroyBuckets(m_Buckets, m_BucketCount);
        ForgetBuckets();
    }

    void ForgetBuckets()
    {
        m_Buckets = nullptr;
        m_BucketCount = 0;
        m_UsedCount = 0;
        m_DeletedCount = 0;
        m_ShrinkThreshold = 0;
        m_GrowThreshold = 0;
        m_ConsiderShrink = false;
    }

    void CopySettingsFrom(const Table& other)
    {
        m_InitialBucketCount = other.m_InitialBucketCount;
        m_Label = other.m_Label;
        m_EmptyBucket = other.m_EmptyBucket;
        m_DeletedBucket = other.m_DeletedBucket;
        m_Hash = other.m_Hash;
        m_Equal = other.m_Equal;
    }

    // Same bucket count and layout as the other table; a copy that cannot get memory is empty.
    void CopyBucketsFrom(const Table& other)
    {
        if (other.m_BucketCount == 0)
            return;
        void* memory = MallocWithLabel(other.m_BucketCount * sizeof(Bucket),
                                       alignof(Bucket) > 16 ? alignof(Bucket) : 16, m_Label, kAllocateOptionNone,
                                       __FILE__, __LINE__);
        if (memory == nullptr)
            return;
        m_Buckets = static_cast<Bucket*>(memory);
        for (size_t i = 0; i < other.m_BucketCount; ++i)
            new (&m_Buckets[i]) Bucket(other.m_Buckets[i]);
        m_BucketCount = other.m_BucketCount;
        m_UsedCount = other.m_UsedCount;
        m_DeletedCount = other.m_DeletedCount;
        m_ShrinkThreshold = other.m_ShrinkThreshold;
        m_GrowThreshold = other.m_GrowThreshold;
        m_ConsiderShrink = other.m_ConsiderShrink;
    }

    Bucket* m_Buckets;
    size_t m_BucketCount;
    // Buckets holding a live or a deleted entry; live entries are m_UsedCount - m_DeletedCount.
    size_t m_UsedCount;
    size_t m_DeletedCount;
    size_t m_ShrinkThreshold;
    size_t m_GrowThreshold;
    size_t m_InitialBucketCount;
    MemoryLabel m_Label;
    // Set by every erasure, consumed by the next insertion.
    bool m_ConsiderShrink;
    // What free and erased buckets hold.
    Bucket m_EmptyBucket;
    Bucket m_DeletedBucket;
    Hash m_Hash;
    Equal m_Equal;
};
}

template<class Key, class Value, class Hash = OpenHashDefaultHash<Key>, class Equal = OpenHashEqual>
class OpenHashMap : public OpenHashDetail::Table<Key, OpenHashDetail::MapTraits<Key, Value>, Hash, Equal>
{
    typedef OpenHashDetail::Table<Key, OpenHashDetail::MapTraits<Key, Value>, Hash, Equal> Base;

public:
    typedef OpenHashMapEntry<Key, Value> value_type;
    typedef typename Base::iterator iterator;
    typedef typename Base::const_iterator const_iterator;

    // The empty and the deleted key must differ from each other and from every real key.
    OpenHashMap(const Key& emptyKey, const Key& deletedKey, MemoryLabel label = kMemSTL,
                size_t initialBucketCount = Base::kMinimumBuckets, const Hash& hash = Hash(),
                const Equal& equal = Equal())
        : Base(emptyKey, deletedKey, label, initialBucketCount, hash, equal)
    {
    }

    std::pair<iterator, bool> insert(const Key& key, const Value& value)
    {
        return this->InsertBucket(value_type{key, value});
    }
    std::pair<iterator, bool> insert(const value_type& entry) { return this->InsertBucket(entry); }
};

template<class Key, class Hash = OpenHashDefaultHash<Key>, class Equal = OpenHashEqual>
class OpenHashSet : public OpenHashDetail::Table<Key, OpenHashDetail::SetTraits<Key>, Hash, Equal>
{
    typedef OpenHashDetail::Table<Key, OpenHashDetail::SetTraits<Key>, Hash, Equal> Base;

public:
    typedef Key value_type;
    typedef typename Base::iterator iterator;
    typedef typename Base::const_iterator const_iterator;

    OpenHashSet(const Key& emptyKey, const Key& deletedKey, MemoryLabel label = kMemSTL,
                size_t initialBucketCount = Base::kMinimumBuckets, const Hash& hash = Hash(),
                const Equal& equal = Equal())
        : Base(emptyKey, deletedKey, label, initialBucketCount, hash, equal)
    {
    }

    std::pair<iterator, bool> insert(const Key& key) { return this->InsertBucket(key); }
};
