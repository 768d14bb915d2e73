// The lazily sorted keyed set: order and duplicates after a change, swap removal, the digest chain
// and its independence of insertion order, the difference walk and taking over a pending set.
#include "Runtime/GI/KeyedRecordSet.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct TaggedRecord
{
    Hash128 key;
    int32_t tag;
    int32_t pad;
};

std::vector<uint64_t> FirstHalves(KeyedRecordSet<Hash128>& set)
{
    std::vector<uint64_t> halves;
    for (const Hash128& h : set)
        halves.push_back(h.hashData.u64[0]);
    return halves;
}

TEST(KeyedRecordSetTest, LookupsSortAndKeepTheFirstRecordOfEachKey)
{
    KeyedRecordSet<TaggedRecord> set;
    set.Append({Hash128(5, 0), 1, 0});
    set.Append({Hash128(2, 9), 2, 0});
    set.Append({Hash128(5, 0), 3, 0});
    set.Append({Hash128(2, 1), 4, 0});
    // The first half decides before the second.
    set.Append({Hash128(1, ~0ull), 5, 0});
    ASSERT_NE(nullptr, set.Find(Hash128(5, 0)));
    EXPECT_EQ(1, set.Find(Hash128(5, 0))->tag);
    EXPECT_EQ(nullptr, set.Find(Hash128(5, 1)));
    ASSERT_EQ(4u, set.size());
    std::vector<int32_t> tags;
    for (const TaggedRecord& r : set)
        tags.push_back(r.tag);
    EXPECT_EQ((std::vector<int32_t>{5, 4, 2, 1}), tags);
}

TEST(KeyedRecordSetTest, RemovalSwapsInTheLastAndStorageIsKept)
{
    KeyedRecordSet<Hash128> set;
    for (uint64_t k : {4u, 1u, 3u, 2u})
        set.Append(Hash128(k, 0));
    const size_t capacity = set.capacity();
    EXPECT_TRUE(set.Remove(Hash128(2, 0)));
    EXPECT_FALSE(set.Remove(Hash128(2, 0)));
    EXPECT_FALSE(set.Contains(Hash128(2, 0)));
    EXPECT_EQ((std::vector<uint64_t>{1, 3, 4}), FirstHalves(set));
    set.Clear();
    EXPECT_TRUE(set.empty());
    EXPECT_EQ(capacity, set.capacity());
    EXPECT_EQ(nullptr, set.Find(Hash128()));
}

TEST(KeyedRecordSetTest, TheDigestChainsTheSortedKeysWhateverTheOrder)
{
    KeyedRecordSet<Hash128> a, b, empty;
    EXPECT_EQ(Hash128(), empty.GetDigest());
    for (uint64_t k : {7u, 3u, 9u, 3u})
        a.Append(Hash128(k, k * 2));
    for (uint64_t k : {9u, 7u, 3u})
        b.Append(Hash128(k, k * 2));
    uint64_t h1 = 0, h2 = 0;
    for (uint64_t k : {3u, 7u, 9u})
    {
        const Hash128 key(k, k * 2);
        SpookyHash128(&key, sizeof(key), h1, h2);
    }
    EXPECT_EQ(Hash128(h1, h2), a.GetDigest());
    EXPECT_TRUE(a.SameAs(b));
    // A removal makes the cached digest stale.
    b.Remove(Hash128(7, 14));
    EXPECT_FALSE(a.SameAs(b));
    b.Append(Hash128(7, 14));
    EXPECT_TRUE(a.SameAs(b));
}

TEST(KeyedRecordSetTest, TheDifferenceSplitsBothSidesInAscendingOrder)
{
    KeyedRecordSet<Hash128> loaded, wanted;
    for (uint64_t k : {5u, 1u, 3u, 8u})
        loaded.Append(Hash128(k, 0));
    for (uint64_t k : {9u, 3u, 2u, 5u})
        wanted.Append(Hash128(k, 0));
    dynamic_array<Hash128> onlyLoaded, onlyWanted;
    EXPECT_EQ(4u, KeyedRecordSet<Hash128>::Difference(loaded, wanted, onlyLoaded, onlyWanted));
    ASSERT_EQ(2u, onlyLoaded.size());
    EXPECT_EQ(1u, onlyLoaded[0].hashData.u64[0]);
    EXPECT_EQ(8u, onlyLoaded[1].hashData.u64[0]);
    ASSERT_EQ(2u, onlyWanted.size());
    EXPECT_EQ(2u, onlyWanted[0].hashData.u64[0]);
    EXPECT_EQ(9u, onlyWanted[1].hashData.u64[0]);
}

TEST(KeyedRecordSetTest, TakingAllMovesPendingKeysAndFreesThePendingStorage)
{
    KeyedRecordSet<Hash128> loaded, pending;
    loaded.Append(Hash128(4, 0));
    (void)loaded.GetDigest();
    for (uint64_t k : {6u, 2u, 6u})
        pending.Append(Hash128(k, 0));
    loaded.TakeAll(pending);
    EXPECT_TRUE(pending.empty());
    EXPECT_EQ(0u, pending.capacity());
    EXPECT_EQ(Hash128(), pending.GetDigest());
    EXPECT_EQ((std::vector<uint64_t>{2, 4, 6}), FirstHalves(loaded));
    KeyedRecordSet<Hash128> expected;
    for (uint64_t k : {2u, 4u, 6u})
        expected.Append(Hash128(k, 0));
    EXPECT_TRUE(loaded.SameAs(expected));
}
} // namespace
