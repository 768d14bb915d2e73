#include "Runtime/Utilities/OpenHashMap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
// Puts every key in one chosen first bucket, so that the probe sequence shows in the bucket order.
struct FixedBucketHash
{
    uint32_t bucket;
    uint32_t operator()(int) const { return bucket; }
};

// The string hash of the asset-bundle indexes: 5381, then (hash * 33) ^ signed byte.
struct OpenHashTestStringHash
{
    uint32_t operator()(const char* text) const
    {
        uint32_t hash = 5381;
        for (; *text != '\0'; ++text)
            hash = (hash * 33) ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*text)));
        return hash;
    }
    uint32_t operator()(const std::string& text) const { return (*this)(text.c_str()); }
};

struct OpenHashTestStringEqual
{
    bool operator()(const std::string& a, const std::string& b) const { return a == b; }
    bool operator()(const std::string& a, const char* b) const { return strcmp(a.c_str(), b) == 0; }
};

typedef OpenHashMap<int, int> OpenHashTestIntMap;

std::vector<int> KeysInBucketOrder(const OpenHashMap<int, int, FixedBucketHash>& map)
{
    std::vector<int> keys;
    for (const auto& entry : map)
        keys.push_back(entry.first);
    return keys;
}

TEST(OpenHashMap, EmptyMapFindsNothingAndOwnsNoBuckets)
{
    OpenHashTestIntMap map(0, -1);
    EXPECT_EQ(0u, map.size());
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(0u, map.bucket_count());
    EXPECT_TRUE(map.find(5) == map.end());
    EXPECT_FALSE(map.erase(5));
    EXPECT_TRUE(map.begin() == map.end());
    EXPECT_EQ(kMemSTL, map.get_memory_label());
}

TEST(OpenHashMap, InsertFindEraseAndKeepingTheFirstEntry)
{
    OpenHashTestIntMap map(0, -1, kMemUtility);
    EXPECT_EQ(kMemUtility, map.get_memory_label());
    const auto first = map.insert(7, 70);
    EXPECT_TRUE(first.second);
    EXPECT_EQ(7, first.first->first);
    EXPECT_EQ(32u, map.bucket_count());

    const auto again = map.insert(7, 71);
    EXPECT_FALSE(again.second);
    EXPECT_TRUE(again.first == first.first);
    EXPECT_EQ(70, map.find(7)->second);
    EXPECT_EQ(1u, map.size());

    map.find(7)->second = 72;
    EXPECT_EQ(72, map.find(7)->second);
    EXPECT_TRUE(map.contains(7));
    EXPECT_TRUE(map.erase(7));
    EXPECT_FALSE(map.erase(7));
    EXPECT_TRUE(map.find(7) == map.end());
    EXPECT_EQ(0u, map.size());
}

TEST(OpenHashMap, TheEmptyAndTheDeletedKeyAreNeverStored)
{
    OpenHashTestIntMap map(0, -1);
    EXPECT_TRUE(map.insert(1, 10).second);
    EXPECT_FALSE(map.insert(0, 5).second);
    EXPECT_FALSE(map.insert(-1, 5).second);
    EXPECT_EQ(1u, map.size());
    EXPECT_TRUE(map.find(0) == map.end());
    EXPECT_TRUE(map.find(-1) == map.end());
    EXPECT_TRUE(map.erase(1));
    // The erased bucket holds the deleted key now; it must still not be found.
    EXPECT_TRUE(map.find(-1) == map.end());
}

TEST(OpenHashMap, ProbingStepsByOneTwoThreeWrappingAtTheEnd)
{
    OpenHashMap<int, int, FixedBucketHash> map(0, -1, kMemSTL, 32, FixedBucketHash{30});
    for (int key = 1; key <= 5; ++key)
        ASSERT_TRUE(map.insert(key, key).second);
    // Buckets 30, 31, 1, 4 and 8.
    EXPECT_EQ((std::vector<int>{3, 4, 5, 1, 2}), KeysInBucketOrder(map));

    // An erased bucket is skipped by lookups and reused by the next insert that passes it.
    EXPECT_TRUE(map.erase(2));
    for (int key : {1, 3, 4, 5})
        EXPECT_EQ(key, map.find(key)->second) << key;
    EXPECT_TRUE(map.insert(6, 6).second);
    EXPECT_EQ((std::vector<int>{3, 4, 5, 1, 6}), KeysInBucketOrder(map));
}

TEST(OpenHashMap, GrowsPastHalfFullAndShrinksAfterErasures)
{
    OpenHashTestIntMap map(0, -1);
    for (int key = 1; key <= 16; ++key)
        map.insert(key, key);
    EXPECT_EQ(32u, map.bucket_count());
    map.insert(17, 17);
    EXPECT_EQ(64u, map.bucket_count());
    for (int key = 18; key <= 32; ++key)
        map.insert(key, key);
    EXPECT_EQ(64u, map.bucket_count());
    map.insert(33, 33);
    EXPECT_EQ(128u, map.bucket_count());
    for (int key = 34; key <= 100; ++key)
        map.insert(key, key);
    EXPECT_EQ(256u, map.bucket_count());

    for (int key = 1; key <= 90; ++key)
        ASSERT_TRUE(map.erase(key));
    // Erasing never gives memory back by itself.
    EXPECT_EQ(256u, map.bucket_count());
    map.insert(1000, 1000);
    // 10 live entries: halved while below a fifth, down to 32.
    EXPECT_EQ(32u, map.bucket_count());
    EXPECT_EQ(11u, map.size());
    for (int key = 91; key <= 100; ++key)
        EXPECT_EQ(key, map.find(key)->second);
    EXPECT_EQ(1000, map.find(1000)->second);
}

TEST(OpenHashMap, ShrinkStopsWhereAFifthWouldBeLive)
{
    OpenHashTestIntMap map(0, -1);
    for (int key = 1; key <= 500; ++key)
        map.insert(key, key);
    EXPECT_EQ(1024u, map.bucket_count());
    // 60 live of 1024: 512 (60 < 102.4), 256 (60 < 51.2 fails), so the table stops at 256.
    for (int key = 61; key <= 500; ++key)
        map.erase(key);
    map.insert(7000, 1);
    EXPECT_EQ(256u, map.bucket_count());
}

TEST(OpenHashMap, ErasedBucketsAreDroppedWithoutGrowingTheTable)
{
    OpenHashTestIntMap map(0, -1);
    for (int key = 1; key <= 10000; ++key)
    {
        ASSERT_TRUE(map.insert(key, key).second);
        ASSERT_EQ(key, map.find(key)->second);
        ASSERT_TRUE(map.erase(key));
    }
    EXPECT_EQ(32u, map.bucket_count());
    EXPECT_TRUE(map.empty());
}

TEST(OpenHashMap, CollidingKeysStayReachableThroughErasures)
{
    OpenHashMap<int, int, FixedBucketHash> map(0, -1, kMemSTL, 32, FixedBucketHash{0});
    for (int key = 1; key <= 200; ++key)
        ASSERT_TRUE(map.insert(key, -key).second);
    for (int key = 1; key <= 200; key += 2)
        ASSERT_TRUE(map.erase(key));
    for (int key = 1; key <= 200; ++key)
    {
        if (key % 2 == 0)
        {
            ASSERT_EQ(-key, map.find(key)->second) << key;
        }
        else
        {
            ASSERT_TRUE(map.find(key) == map.end()) << key;
        }
    }
    EXPECT_EQ(100u, map.size());
}

TEST(OpenHashMap, RandomOperationsMatchAStandardMap)
{
    OpenHashTestIntMap map(0, -1);
    std::unordered_map<int, int> model;
    std::mt19937 random(42);
    for (int step = 0; step < 200000; ++step)
    {
        const int key = 1 + static_cast<int>(random() % 3000);
        const int value = static_cast<int>(random());
        switch (random() % 3)
        {
            case 0:
                ASSERT_EQ(model.emplace(key, value).second, map.insert(key, value).second);
                break;
            case 1:
                ASSERT_EQ(model.erase(key) == 1, map.erase(key));
                break;
            default:
            {
                const auto found = map.find(key);
                const auto expected = model.find(key);
                ASSERT_EQ(expected == model.end(), found == map.end()) << key;
                if (expected != model.end())
                {
                    ASSERT_EQ(expected->second, found->second);
                }
            }
        }
        ASSERT_EQ(model.size(), map.size());
        // At most half of the buckets are in use after any insertion.
        ASSERT_LE(map.size() * 2, map.bucket_count());
    }

    std::map<int, int> iterated;
    for (const auto& entry : map)
        ASSERT_TRUE(iterated.emplace(entry.first, entry.second).second);
    const std::map<int, int> expected(model.begin(), model.end());
    EXPECT_EQ(expected, iterated);
}

TEST(OpenHashMap, ErasingDuringIterationKeepsTheIteratorValid)
{
    OpenHashTestIntMap map(0, -1);
    for (int key = 1; key <= 300; ++key)
        map.insert(key, key);
    for (auto it = map.begin(); it != map.end(); ++it)
    {
        if (it->first % 3 != 0)
            map.erase(it);
    }
    EXPECT_EQ(100u, map.size());
    for (const auto& entry : map)
        EXPECT_EQ(0, entry.first % 3);
}

TEST(OpenHashMap, ReserveMakesRoomAndRefusesImpossibleSizes)
{
    OpenHashTestIntMap map(0, -1);
    ASSERT_TRUE(map.reserve(1000));
    EXPECT_EQ(2048u, map.bucket_count());
    for (int key = 1; key <= 1000; ++key)
        map.insert(key, key);
    EXPECT_EQ(2048u, map.bucket_count());
    EXPECT_TRUE(map.reserve(10));
    EXPECT_EQ(2048u, map.bucket_count());

    EXPECT_FALSE(map.reserve(~static_cast<size_t>(0) / 2));
    EXPECT_EQ(2048u, map.bucket_count());
    EXPECT_EQ(1000u, map.size());
}

TEST(OpenHashMap, InitialBucketCountIsUsedAtTheFirstInsert)
{
    OpenHashTestIntMap map(0, -1, kMemSTL, 100000);
    EXPECT_EQ(0u, map.bucket_count());
    map.insert(3, 3);
    EXPECT_EQ(131072u, map.bucket_count());
}

TEST(OpenHashMap, ClearFreesTheBucketsAndTheMapStaysUsable)
{
    OpenHashTestIntMap map(0, -1);
    for (int key = 1; key <= 50; ++key)
        map.insert(key, key);
    map.clear();
    EXPECT_EQ(0u, map.size());
    EXPECT_EQ(0u, map.bucket_count());
    EXPECT_TRUE(map.find(3) == map.end());
    EXPECT_TRUE(map.insert(3, 30).second);
    EXPECT_EQ(30, map.find(3)->second);
}

TEST(OpenHashMap, CopiesAreIndependentAndMovesEmptyTheSource)
{
    OpenHashMap<int, std::string> map(0, -1);
    for (int key = 1; key <= 40; ++key)
        map.insert(key, std::string(30, static_cast<char>('a' + key % 26)));
    map.erase(5);

    OpenHashMap<int, std::string> copy(map);
    EXPECT_EQ(39u, copy.size());
    copy.find(1)->second = "changed";
    EXPECT_EQ(std::string(30, 'b'), map.find(1)->second);
    EXPECT_TRUE(copy.find(5) == copy.end());

    OpenHashMap<int, std::string> moved(std::move(copy));
    EXPECT_EQ(39u, moved.size());
    EXPECT_EQ("changed", moved.find(1)->second);
    EXPECT_EQ(0u, copy.size());
    EXPECT_TRUE(copy.insert(2, "again").second);

    copy = map;
    EXPECT_EQ(39u, copy.size());
    moved = std::move(copy);
    EXPECT_EQ(std::string(30, 'b'), moved.find(1)->second);

    moved.swap(map);
    EXPECT_EQ(39u, map.size());
    EXPECT_EQ(39u, moved.size());
}

TEST(OpenHashMap, StringKeysAreFoundByTextPointer)
{
    OpenHashMap<std::string, int, OpenHashTestStringHash, OpenHashTestStringEqual> map(
        std::string(), std::string("/\\?%*:|\"<>"));
    const char* names[] = {"Assets/Scenes/Main.zanth", "Assets/Scenes/Level 2.zanth", "Main", "level"};
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(map.insert(names[i], i).second);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(i, map.find(names[i])->second) << names[i];
    EXPECT_TRUE(map.find("main") == map.end());
    EXPECT_TRUE(map.erase("Main"));
    EXPECT_TRUE(map.find("Main") == map.end());
    EXPECT_EQ(3, map.find("level")->second);
    EXPECT_FALSE(map.insert("", 9).second);
}

TEST(OpenHashSet, InsertContainsEraseOfPointers)
{
    int objects[100];
    OpenHashSet<int*> set(nullptr, reinterpret_cast<int*>(~static_cast<uintptr_t>(0)));
    for (int& object : objects)
        ASSERT_TRUE(set.insert(&object).second);
    EXPECT_FALSE(set.insert(&objects[3]).second);
    EXPECT_EQ(100u, set.size());
    for (int i = 0; i < 100; i += 2)
        EXPECT_TRUE(set.erase(&objects[i]));
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(i % 2 == 1, set.contains(&objects[i])) << i;

    std::set<int*> visited;
    for (int* pointer : set)
        visited.insert(pointer);
    EXPECT_EQ(50u, visited.size());
    EXPECT_FALSE(set.insert(nullptr).second);
}

TEST(OpenHashSet, PointerHashIsTheThirtyTwoBitProduct)
{
    const OpenHashPointerHash hash;
    EXPECT_EQ(0x5497FDB5u, hash(reinterpret_cast<const void*>(1)));
    EXPECT_EQ(static_cast<uint32_t>(0x10ull * 0x5497FDB5ull), hash(reinterpret_cast<const void*>(0x10)));
}

TEST(OpenHashMap, JenkinsHashOfKnownKeys)
{
    // Computed apart from the engine from the six published steps in unsigned 32-bit arithmetic.
    EXPECT_EQ(0x6B4ED927u, JenkinsIntHash32(0));
    EXPECT_EQ(0xB48681B6u, JenkinsIntHash32(1));
    EXPECT_EQ(JenkinsIntHash32(12345), JenkinsIntHash()(12345));
}

TEST(OpenHashMap, DefaultIntHashSpreadsKeysThatDifferOnlyInHighBits)
{
    // Keys that share their low 16 bits must still fall into many first buckets of a small table.
    const OpenHashIntHash<int> hash;
    std::set<uint32_t> firstBuckets;
    for (int i = 0; i < 64; ++i)
        firstBuckets.insert(hash(i << 16) & 63u);
    EXPECT_GT(firstBuckets.size(), 30u);
    EXPECT_EQ(static_cast<uint32_t>(0x9E3779B97F4A7C15ull ^ (0x9E3779B97F4A7C15ull >> 32)), hash(1));
}
}
