#include "Runtime/BaseClasses/InstanceIDMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace
{
// The map stores object pointers without ever following them.
Object* FakeObject(int32_t key, uint32_t generation = 0)
{
    return reinterpret_cast<Object*>((static_cast<uintptr_t>(static_cast<uint32_t>(key)) << 6) + 16 + generation * 8);
}

void InsertKeys(InstanceIDMap& map, int32_t first, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        ASSERT_TRUE(map.Insert(first + 2 * i, FakeObject(first + 2 * i)));
}

TEST(InstanceIDMap, InitialTableHoldsHalfItsBucketsBeforeItGrowsFourfold)
{
    InstanceIDMap map;
    EXPECT_EQ(131072u, map.bucket_count());
    EXPECT_EQ(26214u, map.shrink_threshold());
    EXPECT_EQ(65536u, map.grow_threshold());

    InsertKeys(map, 2, 65536);
    EXPECT_EQ(131072u, map.bucket_count());
    EXPECT_EQ(65536u, map.used_count());

    ASSERT_TRUE(map.Insert(-12, FakeObject(-12)));
    EXPECT_EQ(262144u, map.bucket_count());
    EXPECT_EQ(65537u, map.size());
    for (int32_t key : {2, 4, 65536, 131072, -12})
        EXPECT_EQ(FakeObject(key), map.Find(key)) << key;
    EXPECT_EQ(nullptr, map.Find(131074));
    EXPECT_EQ(nullptr, map.Find(-1));
    EXPECT_EQ(0u, map.retired_count());
}

TEST(InstanceIDMap, TheInsertAfterErasuresShrinksOrCleansTheTable)
{
    struct Case
    {
        const char* what;
        uint32_t initialBuckets;
        int32_t inserted;
        int32_t erased;
        uint32_t bucketsBefore;
        uint32_t bucketsAfter;
        uint32_t deletedAfter;
    };
    const Case cases[] = {
        // 10 live of 2048: halved while 10 < a fifth of the size, but never below 32.
        {"few survivors", 32, 1000, 990, 2048, 32, 0},
        // 300 live < 409: one halving, since 300 is not below a fifth of 1024.
        {"one halving", 32, 1000, 700, 2048, 1024, 0},
        // 500 live >= 409: no shrink; the deleted buckets stay and the new key may reuse one.
        {"above the shrink threshold", 32, 1000, 500, 2048, 2048, 500},
        // From the initial size down to the smallest table.
        {"initial table", 131072, 100, 99, 131072, 32, 0},
        // 16 used in 32 buckets with 10 deleted: the insert needs a rebuild, which for 7 live
        // entries is again 32 buckets, without the deleted ones.
        {"rebuild to the same size", 32, 16, 10, 32, 32, 0},
    };
    for (const Case& c : cases)
    {
        InstanceIDMap map(c.initialBuckets);
        InsertKeys(map, 2, c.inserted);
        EXPECT_EQ(c.bucketsBefore, map.bucket_count()) << c.what;
        for (int32_t i = 0; i < c.erased; ++i)
            ASSERT_TRUE(map.Erase(2 + 2 * i));
        // Erasing never gives memory back by itself.
        EXPECT_EQ(c.bucketsBefore, map.bucket_count()) << c.what;
        EXPECT_EQ(static_cast<uint32_t>(c.erased), map.deleted_count()) << c.what;

        ASSERT_TRUE(map.Insert(-100, FakeObject(-100)));
        EXPECT_EQ(c.bucketsAfter, map.bucket_count()) << c.what;
        EXPECT_EQ(static_cast<uint32_t>(c.inserted - c.erased + 1), map.size()) << c.what;
        if (c.deletedAfter == 0)
        {
            EXPECT_EQ(0u, map.deleted_count()) << c.what;
        }
        else
        {
            EXPECT_GE(c.deletedAfter, map.deleted_count()) << c.what;
        }
        for (int32_t i = 0; i < c.inserted; ++i)
        {
            const int32_t key = 2 + 2 * i;
            EXPECT_EQ(i < c.erased ? nullptr : FakeObject(key), map.Find(key)) << c.what << " " << key;
        }
        EXPECT_EQ(FakeObject(-100), map.Find(-100)) << c.what;
    }
}

TEST(InstanceIDMap, ErasedKeyInsertedAgainReusesItsDeletedBucket)
{
    InstanceIDMap map(32);
    InsertKeys(map, 2, 10);
    ASSERT_TRUE(map.Erase(10));
    EXPECT_FALSE(map.Erase(10));
    EXPECT_EQ(10u, map.used_count());
    EXPECT_EQ(1u, map.deleted_count());
    EXPECT_EQ(nullptr, map.Find(10));

    ASSERT_TRUE(map.Insert(10, FakeObject(10, 1)));
    EXPECT_EQ(10u, map.used_count());
    EXPECT_EQ(0u, map.deleted_count());
    EXPECT_EQ(FakeObject(10, 1), map.Find(10));
}

TEST(InstanceIDMap, PresentAndReservedKeysAreNotStored)
{
    InstanceIDMap map(32);
    ASSERT_TRUE(map.Insert(-12, FakeObject(-12)));
    EXPECT_FALSE(map.Insert(-12, FakeObject(-12, 1)));
    EXPECT_EQ(FakeObject(-12), map.Find(-12));
    EXPECT_FALSE(map.Insert(InstanceIDMap::kEmptyKey, FakeObject(1)));
    EXPECT_FALSE(map.Insert(InstanceIDMap::kDeletedKey, FakeObject(2)));
    EXPECT_FALSE(map.Erase(InstanceIDMap::kDeletedKey));
    EXPECT_EQ(1u, map.size());

    // Iteration sees live entries only.
    ASSERT_TRUE(map.Insert(-14, FakeObject(-14)));
    ASSERT_TRUE(map.Erase(-12));
    std::vector<int32_t> seen;
    map.ForEach([&](int32_t key, Object* object) {
        seen.push_back(key);
        EXPECT_EQ(FakeObject(key), object);
    });
    EXPECT_EQ(std::vector<int32_t>{-14}, seen);
}

TEST(InstanceIDMap, FindHashedGivesTheBucketOfThePresentKeyAndNoSlotForAnAbsentOne)
{
    InstanceIDMap map(32);
    InsertKeys(map, 2, 12);
    std::vector<uint32_t> slots;
    for (int32_t key = 2; key <= 24; key += 2)
    {
        uint32_t slot = 12345;
        ASSERT_EQ(FakeObject(key), map.FindHashed(key, InstanceIDMap::HashOf(key), slot)) << key;
        ASSERT_LT(slot, map.bucket_count()) << key;
        slots.push_back(slot);
    }
    std::sort(slots.begin(), slots.end());
    EXPECT_EQ(slots.end(), std::unique(slots.begin(), slots.end()));
    uint32_t absent = 12345;
    EXPECT_EQ(nullptr, map.FindHashed(26, InstanceIDMap::HashOf(26), absent));
    EXPECT_EQ(static_cast<uint32_t>(InstanceIDMap::kNoSlotHint), absent);
}

// EraseEntry(key, object, hint) erases exactly when Find(key) == object, whatever the hint says,
// and then counts as Erase does.
TEST(InstanceIDMap, EraseEntryErasesOnlyTheGivenObjectsEntryWhateverTheHint)
{
    enum Hint
    {
        kHintOfTheKey,
        kNoHint,
        kHintBeyondTheTable,
        kHintOfAnotherKey,
        kHintFromBeforeARebuild,
    };
    struct Case
    {
        const char* what;
        int32_t key;
        uint32_t generation;
        Hint hint;
        bool erased;
    };
    const Case cases[] = {
        {"its own bucket", 10, 0, kHintOfTheKey, true},
        {"no hint", 10, 0, kNoHint, true},
        {"a hint past the last bucket", 10, 0, kHintBeyondTheTable, true},
        {"another key's bucket", 10, 0, kHintOfAnotherKey, true},
        {"a bucket of the array before a rebuild", 10, 0, kHintFromBeforeARebuild, true},
        {"another object under the key, its bucket", 10, 1, kHintOfTheKey, false},
        {"another object under the key, no hint", 10, 1, kNoHint, false},
        {"an absent key", 11, 0, kHintOfAnotherKey, false},
    };
    for (const Case& c : cases)
    {
        InstanceIDMap map(32);
        InsertKeys(map, 2, 12);
        uint32_t slot = InstanceIDMap::kNoSlotHint;
        map.FindHashed(c.key, InstanceIDMap::HashOf(c.key), slot);
        uint32_t otherSlot = InstanceIDMap::kNoSlotHint;
        map.FindHashed(2, InstanceIDMap::HashOf(2), otherSlot);
        uint32_t hint = slot;
        switch (c.hint)
        {
        case kHintOfTheKey:
            break;
        case kNoHint:
            hint = InstanceIDMap::kNoSlotHint;
            break;
        case kHintBeyondTheTable:
            hint = map.bucket_count() + 3;
            break;
        case kHintOfAnotherKey:
            hint = otherSlot;
            break;
        case kHintFromBeforeARebuild:
            InsertKeys(map, 1000, 40);
            ASSERT_GT(map.bucket_count(), 32u) << c.what;
            break;
        }
        const uint32_t live = map.size();
        const uint32_t used = map.used_count();
        const uint32_t deleted = map.deleted_count();

        EXPECT_EQ(c.erased, map.EraseEntry(c.key, FakeObject(c.key, c.generation), hint)) << c.what;
        EXPECT_EQ(live - (c.erased ? 1u : 0u), map.size()) << c.what;
        EXPECT_EQ(used, map.used_count()) << c.what;
        EXPECT_EQ(deleted + (c.erased ? 1u : 0u), map.deleted_count()) << c.what;
        for (int32_t key = 2; key <= 24; key += 2)
            EXPECT_EQ(c.erased && key == c.key ? nullptr : FakeObject(key), map.Find(key)) << c.what << " " << key;
    }
}

TEST(InstanceIDMap, EraseEntryRefusesReservedKeysEvenWhereTheyAreStored)
{
    InstanceIDMap map(32);
    InsertKeys(map, 2, 4);
    uint32_t slot = InstanceIDMap::kNoSlotHint;
    ASSERT_NE(nullptr, map.FindHashed(4, InstanceIDMap::HashOf(4), slot));
    ASSERT_TRUE(map.Erase(4));
    // The bucket now holds the deleted entry: {deleted key, null}.
    EXPECT_FALSE(map.EraseEntry(InstanceIDMap::kDeletedKey, nullptr, slot));
    EXPECT_FALSE(map.EraseEntry(InstanceIDMap::kEmptyKey, nullptr, InstanceIDMap::kNoSlotHint));
    EXPECT_EQ(1u, map.deleted_count());
    EXPECT_EQ(3u, map.size());
}

// Like Erase, EraseEntry leaves a shrink for the next insert.
TEST(InstanceIDMap, TheInsertAfterEraseEntryShrinksTheTable)
{
    InstanceIDMap map(32);
    InsertKeys(map, 2, 1000);
    ASSERT_EQ(2048u, map.bucket_count());
    for (int32_t i = 0; i < 990; ++i)
    {
        const int32_t key = 2 + 2 * i;
        uint32_t slot = InstanceIDMap::kNoSlotHint;
        ASSERT_EQ(FakeObject(key), map.FindHashed(key, InstanceIDMap::HashOf(key), slot));
        ASSERT_TRUE(map.EraseEntry(key, FakeObject(key), slot));
    }
    EXPECT_EQ(2048u, map.bucket_count());
    EXPECT_EQ(990u, map.deleted_count());
    ASSERT_TRUE(map.Insert(-100, FakeObject(-100)));
    EXPECT_EQ(32u, map.bucket_count());
    EXPECT_EQ(0u, map.deleted_count());
    EXPECT_EQ(11u, map.size());
}

// The walk reads its buckets in groups; whatever the table's size and wherever the deleted entries
// fall, it visits exactly the live entries, in bucket order, each with its own object.
TEST(InstanceIDMap, ForEachVisitsTheLiveEntriesInBucketOrder)
{
    struct Case
    {
        const char* what;
        uint32_t initialBuckets;
        int32_t inserted;
        int32_t everyNthErased;
    };
    const Case cases[] = {
        {"the smallest table, full to half", 32, 15, 0},
        {"the smallest table with erasures", 32, 15, 3},
        {"two groups and more", 32, 40, 0},
        {"a large table, most entries erased", 32, 1500, 2},
        {"a sparse table", 4096, 70, 5},
    };
    for (const Case& c : cases)
    {
        InstanceIDMap map(c.initialBuckets);
        InsertKeys(map, -12 - 2 * (c.inserted - 1), c.inserted);
        std::vector<std::pair<uint32_t, int32_t>> expected;
        for (int32_t i = 0; i < c.inserted; ++i)
        {
            const int32_t key = -12 - 2 * i;
            if (c.everyNthErased != 0 && i % c.everyNthErased == 0)
            {
                ASSERT_TRUE(map.Erase(key)) << c.what;
                continue;
            }
            uint32_t slot = InstanceIDMap::kNoSlotHint;
            ASSERT_EQ(FakeObject(key), map.FindHashed(key, InstanceIDMap::HashOf(key), slot)) << c.what;
            expected.push_back({slot, key});
        }
        std::sort(expected.begin(), expected.end());
        std::vector<int32_t> expectedKeys;
        for (const auto& entry : expected)
            expectedKeys.push_back(entry.second);

        std::vector<int32_t> seen;
        map.ForEach([&](int32_t key, Object* object) {
            seen.push_back(key);
            EXPECT_EQ(FakeObject(key), object) << c.what << " " << key;
        });
        EXPECT_EQ(expectedKeys, seen) << c.what;
    }
}

// The main thread walks the table without a lock while another thread keeps handing one bucket
// from key to key (each key stored once, so that no key comes back to the bucket): every visited
// entry pairs a key with its own object, and the entries nobody touches are visited once per walk.
TEST(InstanceIDMap, MainThreadWalksStayCorrectWhileAnotherThreadWrites)
{
    InstanceIDMap map(64);
    const int32_t kStableCount = 20;
    InsertKeys(map, -12 - 2 * (kStableCount - 1), kStableCount);
    const uint32_t mask = map.bucket_count() - 1;
    // The first key of the chain sits in its first bucket, so every later key with that first
    // bucket takes the bucket over once its predecessor is erased.
    std::vector<int32_t> chain;
    for (int32_t key = 2; key < 4000000; key += 2)
    {
        if (chain.empty())
        {
            ASSERT_TRUE(map.Insert(key, FakeObject(key)));
            uint32_t slot = InstanceIDMap::kNoSlotHint;
            map.FindHashed(key, InstanceIDMap::HashOf(key), slot);
            if (slot == (InstanceIDMap::HashOf(key) & mask))
                chain.push_back(key);
            else
                ASSERT_TRUE(map.Erase(key));
        }
        else if ((InstanceIDMap::HashOf(key) & mask) == (InstanceIDMap::HashOf(chain[0]) & mask))
            chain.push_back(key);
    }
    ASSERT_GT(chain.size(), 1000u);

    std::atomic<bool> done{false};
    std::thread writer([&]() {
        for (size_t i = 1; i < chain.size(); ++i)
        {
            map.Erase(chain[i - 1]);
            map.Insert(chain[i], FakeObject(chain[i]));
        }
        done.store(true, std::memory_order_release);
    });

    int walks = 0;
    int mispaired = 0;
    int stableMiscounted = 0;
    while (!done.load(std::memory_order_acquire) || walks < 4)
    {
        ++walks;
        int32_t stableSeen = 0;
        bool paired = true;
        map.ForEach([&](int32_t key, Object* object) {
            paired = paired && object == FakeObject(key);
            stableSeen += key < 0 ? 1 : 0;
        });
        mispaired += paired ? 0 : 1;
        stableMiscounted += stableSeen == kStableCount ? 0 : 1;
    }
    writer.join();
    EXPECT_EQ(0, mispaired) << walks << " walks";
    EXPECT_EQ(0, stableMiscounted) << walks << " walks";
    EXPECT_EQ(FakeObject(chain.back()), map.Find(chain.back()));
    EXPECT_EQ(static_cast<uint32_t>(kStableCount + 1), map.size());
}

// The main thread looks ids up without a lock while another thread inserts through many rebuilds
// and erases and re-inserts keys; every lookup must give the current or the previous truth, never
// another key's object, and no array may be freed under the reader.
TEST(InstanceIDMap, MainThreadLookupsStayCorrectWhileAnotherThreadInserts)
{
    InstanceIDMap map(32);
    const int32_t kStableCount = 2000;
    const int32_t kInsertedCount = 150000;
    InsertKeys(map, -12 - 2 * (kStableCount - 1), kStableCount);

    std::atomic<int32_t> published{0};
    std::atomic<bool> done{false};
    std::thread writer([&]() {
        for (int32_t i = 0; i < kInsertedCount; ++i)
        {
            const int32_t key = 2 + 2 * i;
            map.Insert(key, FakeObject(key));
            published.store(i + 1, std::memory_order_release);
            // Churn on keys the reader checks loosely: erase one and give it a new object.
            if (i >= 16 && i % 4 == 0)
            {
                const int32_t churned = 2 + 2 * (i - 16);
                map.Erase(churned);
                map.Insert(churned, FakeObject(churned, 1));
            }
        }
        done.store(true, std::memory_order_release);
    });

    uint64_t checks = 0;
    uint32_t round = 0;
    while (!done.load(std::memory_order_acquire) || round < 4)
    {
        ++round;
        for (int32_t i = 0; i < kStableCount; i += 7)
        {
            const int32_t key = -12 - 2 * i;
            ASSERT_EQ(FakeObject(key), map.Find(key)) << key;
        }
        const int32_t visible = published.load(std::memory_order_acquire);
        for (int32_t i = 0; i < visible; i += 97)
        {
            const int32_t key = 2 + 2 * i;
            Object* found = map.Find(key);
            // A churned key is briefly absent between its erase and its insert.
            if (found != nullptr)
            {
                ASSERT_TRUE(found == FakeObject(key) || found == FakeObject(key, 1)) << key;
            }
            else
            {
                ASSERT_TRUE(i + 16 < kInsertedCount && i % 4 == 0) << key;
            }
        }
        for (int32_t key = -11; key > -400; key -= 2)
            ASSERT_EQ(nullptr, map.Find(key));
        checks += kStableCount / 7 + static_cast<uint64_t>(visible) / 97;
    }
    writer.join();
    EXPECT_GT(checks, 0u);

    // The writer's rebuilds ran on another thread: their old arrays waited for the main thread.
    EXPECT_GT(map.retired_count(), 0u);
    map.ReleaseRetiredBuckets();
    EXPECT_EQ(0u, map.retired_count());
    EXPECT_EQ(static_cast<uint32_t>(kStableCount + kInsertedCount), map.size());
    for (int32_t i = 0; i < kInsertedCount; ++i)
    {
        const int32_t key = 2 + 2 * i;
        const bool churned = i % 4 == 0 && i + 16 < kInsertedCount;
        Object* expected = churned ? FakeObject(key, 1) : FakeObject(key);
        ASSERT_EQ(expected, map.Find(key)) << key;
    }

    // A rebuild on the main thread frees the old array at once.
    const uint32_t before = map.bucket_count();
    InsertKeys(map, 400000, static_cast<int32_t>(before / 2 - map.size() + 1));
    EXPECT_GT(map.bucket_count(), before);
    EXPECT_EQ(0u, map.retired_count());
}
}
