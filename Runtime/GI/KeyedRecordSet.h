#pragma once
// A set of fixed-size records keyed by the Hash128 in their first 16 bytes, kept as an unsorted
// array that is sorted on the first lookup after a change: the GI cache appends and removes many
// hashes between lookups, and the manager compares whole sets through their digests. A set of
// Hash128 itself is the common case. Storage is never shrunk, so a set that is filled and emptied
// every frame stops allocating. Main thread.

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/SpookyHash.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

template<class R>
class KeyedRecordSet
{
    static_assert(std::is_trivially_copyable<R>::value && sizeof(R) >= 2 * sizeof(uint64_t),
                  "records are plain values that start with their Hash128 key");

public:
    KeyedRecordSet() : m_Records(kMemDefault) {}

    static Hash128 KeyOf(const R& record)
    {
        uint64_t halves[2];
        std::memcpy(halves, &record, sizeof(halves));
        return Hash128(halves[0], halves[1]);
    }

    size_t size() const { return m_Records.size(); }
    bool empty() const { return m_Records.empty(); }
    size_t capacity() const { return m_Records.capacity(); }

    void Append(const R& record)
    {
        m_Records.push_back(record);
        MarkChanged();
    }

    // The record with the key after sorting; null when none.
    const R* Find(const Hash128& key)
    {
        Normalize();
        R* end = m_Records.data() + m_Records.size();
        R* found = std::lower_bound(m_Records.data(), end, key,
                                    [](const R& record, const Hash128& k) { return KeyOf(record) < k; });
        return found != end && KeyOf(*found) == key ? found : nullptr;
    }
    bool Contains(const Hash128& key) { return Find(key) != nullptr; }

    // The last record takes the removed one's place; false when the key was not there.
    bool Remove(const Hash128& key)
    {
        const R* found = Find(key);
        if (found == nullptr)
            return false;
        const size_t index = static_cast<size_t>(found - m_Records.data());
        m_Records[index] = m_Records[m_Records.size() - 1];
        m_Records.resize_uninitialized(m_Records.size() - 1);
        MarkChanged();
        return true;
    }

    // The records in ascending key order, each key once.
    const R* begin()
    {
        Normalize();
        return m_Records.data();
    }
    const R* end()
    {
        Normalize();
        return m_Records.data() + m_Records.size();
    }

    // SpookyHash128 chained over the ascending keys from the zero seeds; zero for an empty set.
    const Hash128& GetDigest()
    {
        if (!m_DigestDirty)
            return m_Digest;
        Normalize();
        uint64_t h1 = 0, h2 = 0;
        for (const R& record : m_Records)
        {
            const Hash128 key = KeyOf(record);
            SpookyHash128(&key, sizeof(key), h1, h2);
        }
        m_Digest = Hash128(h1, h2);
        m_DigestDirty = false;
        return m_Digest;
    }
    bool SameAs(KeyedRecordSet& other) { return GetDigest() == other.GetDigest(); }

    // Moves every record of `pending` into this set and leaves `pending` empty with no storage.
    void TakeAll(KeyedRecordSet& pending)
    {
        pending.Normalize();
        const size_t needed = m_Records.size() + pending.m_Records.size();
        if (needed > m_Records.capacity())
            m_Records.reserve(std::max(needed, m_Records.capacity() * 2));
        for (const R& record : pending.m_Records)
            m_Records.push_back(record);
        MarkChanged();
        pending.m_Records.free_memory();
        pending.MarkChanged();
    }

    void Clear()
    {
        m_Records.resize_uninitialized(0);
        MarkChanged();
    }

    // Walks both sets in ascending order: records only in `b` go to onlyInB, only in `a` to
    // onlyInA (both appended in ascending order); answers how many were written.
    static size_t Difference(KeyedRecordSet& a, KeyedRecordSet& b, dynamic_array<R>& onlyInA, dynamic_array<R>& onlyInB)
    {
        a.Normalize();
        b.Normalize();
        size_t i = 0, j = 0, written = 0;
        while (i < a.m_Records.size() || j < b.m_Records.size())
        {
            if (j == b.m_Records.size() || (i < a.m_Records.size() && KeyOf(a.m_Records[i]) < KeyOf(b.m_Records[j])))
            {
                onlyInA.push_back(a.m_Records[i++]);
                ++written;
            }
            else if (i == a.m_Records.size() || KeyOf(b.m_Records[j]) < KeyOf(a.m_Records[i]))
            {
                onlyInB.push_back(b.m_Records[j++]);
                ++written;
            }
            else
            {
                ++i;
                ++j;
            }
        }
        return written;
    }

private:
    void MarkChanged()
    {
        m_SortDirty = true;
        m_DigestDirty = true;
    }

    // Ascending by key, the first record of each run of equal keys kept.
    void Normalize()
    {
        if (!m_SortDirty)
            return;
        m_SortDirty = false;
        if (m_Records.size() < 2)
            return;
        R* first = m_Records.data();
        R* last = first + m_Records.size();
        std::stable_sort(first, last, [](const R& x, const R& y) { return KeyOf(x) < KeyOf(y); });
        R* kept = std::unique(first, last, [](const R& x, const R& y) { return KeyOf(x) == KeyOf(y); });
        m_Records.resize_uninitialized(static_cast<size_t>(kept - first));
    }

    dynamic_array<R> m_Records;
    bool m_SortDirty = false;
    Hash128 m_Digest;
    bool m_DigestDirty = false;
};
