#include "Runtime/Serialize/SafeBinaryReader.h"

#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// ---- Stored layouts and the current layout each is read into. ----

// The current record: scalars, a string, an array and a nested struct.
struct PlanInner
{
    int32_t x = -1;
    float y = -1.0f;
    static const char* GetTypeName() { return "PlanInner"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }
};

struct PlanRecord
{
    int32_t count = -1;
    float weight = -1.0f;
    int16_t small = -1;
    uint8_t flag = 0xAB;
    InlineString name = "unread";
    dynamic_array<int32_t> numbers{kMemTest};
    PlanInner inner;
    int64_t big = -1;
    static const char* GetTypeName() { return "PlanRecord"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(count, "count");
        transfer.Transfer(weight, "weight");
        transfer.Transfer(small, "small");
        transfer.Transfer(flag, "flag");
        transfer.Align();
        transfer.Transfer(name, "name");
        transfer.Transfer(numbers, "numbers");
        transfer.Transfer(inner, "inner");
        transfer.Transfer(big, "big");
    }
};

// Stored layouts, each made from a seed: what an object of the layout holds.
struct InnerReversed
{
    float y = 0.0f;
    int32_t x = 0;
    static const char* GetTypeName() { return "PlanInner"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(y, "y");
        transfer.Transfer(x, "x");
    }
};

// Every field in another order, the fixed-size ones first.
struct StoredReordered
{
    int64_t big = 0;
    InnerReversed inner;
    uint8_t flag = 0;
    int16_t small = 0;
    float weight = 0.0f;
    int32_t count = 0;
    dynamic_array<int32_t> numbers{kMemTest};
    InlineString name;
    static const char* GetTypeName() { return "PlanRecord"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(big, "big");
        transfer.Transfer(inner, "inner");
        transfer.Transfer(flag, "flag");
        transfer.Align();
        transfer.Transfer(small, "small");
        transfer.Align();
        transfer.Transfer(weight, "weight");
        transfer.Transfer(count, "count");
        transfer.Transfer(numbers, "numbers");
        transfer.Transfer(name, "name");
    }
};

// The string first: every field after it lies where the string's length puts it.
struct StoredStringFirst
{
    InlineString name;
    int32_t count = 0;
    float weight = 0.0f;
    dynamic_array<int32_t> numbers{kMemTest};
    int64_t big = 0;
    static const char* GetTypeName() { return "PlanRecord"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(count, "count");
        transfer.Transfer(weight, "weight");
        transfer.Transfer(numbers, "numbers");
        transfer.Transfer(big, "big");
    }
};

// Other types (converted), a field under its old name, a field never asked for, and fields missing.
struct StoredOtherTypes
{
    int16_t count = 0;
    int32_t weight = 0;
    int32_t unasked = 0;
    double oldBig = 0.0;
    static const char* GetTypeName() { return "PlanRecord"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(count, "count");
        transfer.Transfer(unasked, "unasked");
        transfer.Transfer(weight, "weight");
        transfer.Transfer(oldBig, "oldBig");
    }
};

StoredReordered MakeReordered(int seed)
{
    StoredReordered stored;
    stored.big = (int64_t(seed) << 33) + 5;
    stored.inner.x = seed * 3;
    stored.inner.y = 0.5f * float(seed);
    stored.flag = uint8_t(seed + 1);
    stored.small = int16_t(-seed);
    stored.weight = 1.25f * float(seed);
    stored.count = 100 + seed;
    for (int i = 0; i < seed; ++i)
        stored.numbers.push_back(seed * 10 + i);
    stored.name = std::string(size_t(seed), 'n').c_str();
    return stored;
}

StoredStringFirst MakeStringFirst(int seed)
{
    StoredStringFirst stored;
    stored.name = std::string(size_t(seed * 2 + 1), 's').c_str();
    stored.count = 200 + seed;
    stored.weight = 2.5f * float(seed);
    for (int i = 0; i < seed % 3; ++i)
        stored.numbers.push_back(-i - seed);
    stored.big = -(int64_t(seed) << 20);
    return stored;
}

StoredOtherTypes MakeOtherTypes(int seed)
{
    StoredOtherTypes stored;
    stored.count = int16_t(-300 - seed);
    stored.weight = 7 * seed;
    stored.unasked = 999;
    stored.oldBig = 4.0 * seed;
    return stored;
}

// The record as the reader fills it from each layout, written out by hand.
PlanRecord ExpectedFromReordered(int seed)
{
    PlanRecord expected;
    expected.count = 100 + seed;
    expected.weight = 1.25f * float(seed);
    expected.small = int16_t(-seed);
    expected.flag = uint8_t(seed + 1);
    expected.name = std::string(size_t(seed), 'n').c_str();
    for (int i = 0; i < seed; ++i)
        expected.numbers.push_back(seed * 10 + i);
    expected.inner.x = seed * 3;
    expected.inner.y = 0.5f * float(seed);
    expected.big = (int64_t(seed) << 33) + 5;
    return expected;
}

PlanRecord ExpectedFromStringFirst(int seed)
{
    PlanRecord expected;
    expected.count = 200 + seed;
    expected.weight = 2.5f * float(seed);
    expected.name = std::string(size_t(seed * 2 + 1), 's').c_str();
    for (int i = 0; i < seed % 3; ++i)
        expected.numbers.push_back(-i - seed);
    expected.big = -(int64_t(seed) << 20);
    return expected;
}

// "big" is found under its old name "oldBig" but stored as a double, for which no converter to
// SInt64 exists: it keeps its value. SInt16 reads into int and int into float by conversion.
PlanRecord ExpectedFromOtherTypes(int seed)
{
    PlanRecord expected;
    expected.count = -300 - seed;
    expected.weight = float(7 * seed);
    return expected;
}

void ExpectRecord(const PlanRecord& expected, const PlanRecord& read)
{
    EXPECT_EQ(expected.count, read.count);
    EXPECT_EQ(expected.weight, read.weight);
    EXPECT_EQ(expected.small, read.small);
    EXPECT_EQ(expected.flag, read.flag);
    EXPECT_STREQ(expected.name.c_str(), read.name.c_str());
    ASSERT_EQ(expected.numbers.size(), read.numbers.size());
    for (size_t i = 0; i < expected.numbers.size(); ++i)
        EXPECT_EQ(expected.numbers[i], read.numbers[i]);
    EXPECT_EQ(expected.inner.x, read.inner.x);
    EXPECT_EQ(expected.inner.y, read.inner.y);
    EXPECT_EQ(expected.big, read.big);
}

// Objects of one stored layout, one after another in one stream, as a file holds them.
struct StoredObjects
{
    TypeTree tree{kMemTypeTree};
    dynamic_array<uint8_t> bytes{kMemTest};
    std::vector<uint32_t> starts;
    std::vector<uint32_t> sizes;
};

template<class Stored>
void AppendObject(StoredObjects& objects, Stored& stored, bool swapped = false)
{
    StoredObject one = StoreLikeAFile(stored, swapped);
    if (objects.starts.empty())
        objects.tree = one.tree;
    // Objects start on 8-byte boundaries, as in a file, behind a few bytes of something else.
    while (objects.bytes.size() % 8 != 4)
        objects.bytes.push_back(0xCD);
    objects.starts.push_back(static_cast<uint32_t>(objects.bytes.size()));
    objects.sizes.push_back(one.size);
    objects.bytes.insert(objects.bytes.end(), one.stream.begin() + one.start, one.stream.begin() + one.start + one.size);
}

// One checked read of the second stored object, cut to `size` bytes, with or without a plan, with
// what it logged.
template<class T>
struct LoggedRead
{
    T value;
    bool read = false;
    std::vector<std::string> messages;
};

template<class T>
LoggedRead<T> ReadSecondObjectLogged(const StoredObjects& objects, CacheReaderBase& cache, uint32_t size,
                                     SafeReadPlan* plan)
{
    LoggedRead<T> result;
    LogCapture capture;
    result.read = SafeReadValue(result.value, objects.tree.Root(), cache, objects.starts[1], size, 0, kMemTest, plan);
    for (const CapturedLogEntry& entry : capture.Entries())
        result.messages.push_back(entry.message);
    return result;
}

class SafeReadPlanTest : public SafeReadConversionTest
{
protected:
    void SetUp() override
    {
        SafeReadConversionTest::SetUp();
        RegisterRenamedField("PlanRecord", "oldBig", "big");
    }
};

TEST_F(SafeReadPlanTest, PlanGivesTheValuesOfTheFieldByFieldReadOverStoredLayouts)
{
    const int kSeeds[] = {1, 4, 2, 7, 3};
    const struct
    {
        const char* name;
        void (*store)(StoredObjects&, int);
        PlanRecord (*expected)(int);
        // Whether every request outside the arrays is answered from the plan.
        bool replaysAll;
    } layouts[] = {
        {"reordered", [](StoredObjects& o, int seed) { StoredReordered s = MakeReordered(seed); AppendObject(o, s); },
         &ExpectedFromReordered, false},
        {"string first", [](StoredObjects& o, int seed) { StoredStringFirst s = MakeStringFirst(seed); AppendObject(o, s); },
         &ExpectedFromStringFirst, false},
        {"other types", [](StoredObjects& o, int seed) { StoredOtherTypes s = MakeOtherTypes(seed); AppendObject(o, s); },
         &ExpectedFromOtherTypes, true},
    };
    for (const auto& layout : layouts)
    {
        SCOPED_TRACE(layout.name);
        StoredObjects objects;
        for (int seed : kSeeds)
            layout.store(objects, seed);
        MemoryCacheReader cache(objects.bytes);
        SafeReadPlan plan(kMemTest);
        for (size_t i = 0; i < objects.starts.size(); ++i)
        {
            SCOPED_TRACE(kSeeds[i]);
            PlanRecord withPlan;
            PlanRecord withoutPlan;
            EXPECT_TRUE(SafeReadValue(withPlan, objects.tree.Root(), cache, objects.starts[i], objects.sizes[i], 0, kMemTest,
                                      &plan));
            EXPECT_TRUE(
                SafeReadValue(withoutPlan, objects.tree.Root(), cache, objects.starts[i], objects.sizes[i], 0, kMemTest));
            ExpectRecord(layout.expected(kSeeds[i]), withPlan);
            ExpectRecord(withoutPlan, withPlan);
            EXPECT_TRUE(plan.IsRecorded());
        }
        // Four objects replayed the plan the first recorded.
        EXPECT_GT(plan.GetStepCount(), 0u);
        EXPECT_EQ(4 * plan.GetReplayableStepCount(), plan.GetReplayedCount());
        EXPECT_EQ(4 * (plan.GetStepCount() - plan.GetReplayableStepCount()), plan.GetSearchedCount());
        if (layout.replaysAll)
            EXPECT_EQ(plan.GetStepCount(), plan.GetReplayableStepCount());
        else
            EXPECT_LT(plan.GetReplayableStepCount(), plan.GetStepCount());
    }
}

// Two stored layouts of one class, with the same fields in the other order.
struct StoredXY
{
    int32_t x = 0;
    int32_t y = 0;
    static const char* GetTypeName() { return "PlanInner"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }
};
struct StoredYX : StoredXY
{
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(y, "y");
        transfer.Transfer(x, "x");
    }
};

// count objects of StoredXY, the i-th holding firstX + i and firstY + i.
StoredObjects StoreXYObjects(int count, int firstX, int firstY)
{
    StoredObjects objects;
    for (int i = 0; i < count; ++i)
    {
        StoredXY stored;
        stored.x = firstX + i;
        stored.y = firstY + i;
        AppendObject(objects, stored);
    }
    return objects;
}

struct ReadXY
{
    int32_t x = -1;
    int32_t y = -1;
    static const char* GetTypeName() { return "PlanInner"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }
};

TEST_F(SafeReadPlanTest, PlanIsNotReusedForAnotherStoredType)
{
    StoredObjects xy;
    StoredObjects yx;
    for (int i = 0; i < 2; ++i)
    {
        StoredXY a;
        a.x = 10 + i;
        a.y = 20 + i;
        AppendObject(xy, a);
        StoredYX b;
        b.x = 30 + i;
        b.y = 40 + i;
        AppendObject(yx, b);
    }
    MemoryCacheReader xyCache(xy.bytes);
    MemoryCacheReader yxCache(yx.bytes);
    // One plan handed the objects of both types in turn: each read of the other type records anew.
    SafeReadPlan plan(kMemTest);
    const struct
    {
        StoredObjects* objects;
        MemoryCacheReader* cache;
        int index;
        int32_t x;
        int32_t y;
    } reads[] = {{&xy, &xyCache, 0, 10, 20}, {&xy, &xyCache, 1, 11, 21}, {&yx, &yxCache, 0, 30, 40},
                 {&xy, &xyCache, 0, 10, 20}, {&yx, &yxCache, 1, 31, 41}, {&yx, &yxCache, 0, 30, 40}};
    for (const auto& r : reads)
    {
        ReadXY read;
        EXPECT_TRUE(SafeReadValue(read, r.objects->tree.Root(), *r.cache, r.objects->starts[r.index],
                                  r.objects->sizes[r.index], 0, kMemTest, &plan));
        EXPECT_EQ(r.x, read.x);
        EXPECT_EQ(r.y, read.y);
    }
    // Replayed only by the second and the last read, which followed a read of their own type.
    EXPECT_EQ(2 * plan.GetStepCount(), plan.GetReplayedCount());
}

TEST_F(SafeReadPlanTest, ChangedRegistriesMakeThePlanRecordAgain)
{
    StoredObjects objects;
    for (int seed : {1, 2})
    {
        StoredOtherTypes stored = MakeOtherTypes(seed);
        AppendObject(objects, stored);
    }
    MemoryCacheReader cache(objects.bytes);
    SafeReadPlan plan(kMemTest);
    PlanRecord first;
    EXPECT_TRUE(SafeReadValue(first, objects.tree.Root(), cache, objects.starts[0], objects.sizes[0], 0, kMemTest, &plan));
    EXPECT_EQ(-1, first.big);
    // A converter from double to SInt64 now exists: the old name's value converts, which a replay of
    // the earlier answer (no converter) would not do.
    ConversionFunction truncate = [](void* destination, SafeBinaryReader& reader) {
        double stored = 0.0;
        reader.ReadStoredValue(stored);
        *static_cast<int64_t*>(destination) = static_cast<int64_t>(stored);
        return true;
    };
    RegisterTypeConverter("double", "SInt64", truncate);
    PlanRecord second;
    EXPECT_TRUE(SafeReadValue(second, objects.tree.Root(), cache, objects.starts[1], objects.sizes[1], 0, kMemTest, &plan));
    EXPECT_EQ(8, second.big);
    EXPECT_EQ(-302, second.count);
    EXPECT_EQ(0u, plan.GetReplayedCount());
    UnregisterSafeReadConversions();
    RegisterSafeReadConversions();
}

TEST_F(SafeReadPlanTest, DamagedObjectReadsAndReportsAsWithoutAPlan)
{
    StoredObjects objects;
    for (int seed : {3, 3})
    {
        StoredReordered stored = MakeReordered(seed);
        AppendObject(objects, stored);
    }
    MemoryCacheReader cache(objects.bytes);
    SafeReadPlan plan(kMemTest);
    PlanRecord recorded;
    EXPECT_TRUE(SafeReadValue(recorded, objects.tree.Root(), cache, objects.starts[0], objects.sizes[0], 0, kMemTest,
                              &plan));
    // The second object cut short inside its first field: every stored field lies past its end.
    for (uint32_t size : {uint32_t(4), objects.sizes[1] - 1})
    {
        SCOPED_TRACE(size);
        const LoggedRead<PlanRecord> withPlan = ReadSecondObjectLogged<PlanRecord>(objects, cache, size, &plan);
        const LoggedRead<PlanRecord> withoutPlan = ReadSecondObjectLogged<PlanRecord>(objects, cache, size, nullptr);
        EXPECT_FALSE(withPlan.read);
        EXPECT_EQ(withoutPlan.read, withPlan.read);
        ExpectRecord(withoutPlan.value, withPlan.value);
        EXPECT_EQ(withoutPlan.messages, withPlan.messages);
        // The reader reports the damage, and the cached reader the position left past the object.
        const std::vector<std::string> expectedMessages = {kSafeReadMemoryCorruption, kSafeReadMemoryCorruption};
        EXPECT_EQ(expectedMessages, withPlan.messages);
    }
    // The damaged reads did not spoil the plan.
    PlanRecord again;
    EXPECT_TRUE(SafeReadValue(again, objects.tree.Root(), cache, objects.starts[1], objects.sizes[1], 0, kMemTest, &plan));
    ExpectRecord(ExpectedFromReordered(3), again);
}

// Asks for a field the stored layout lacks before the one it has: the search for the missing one
// walks every stored field, also those past the end of a cut-short object.
struct ReadMissingFirst
{
    int32_t missing = -1;
    int32_t x = -1;
    static const char* GetTypeName() { return "PlanInner"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(missing, "missing");
        transfer.Transfer(x, "x");
    }
};

TEST_F(SafeReadPlanTest, SearchThatWouldPassTheEndOfACutObjectIsNotReplayed)
{
    StoredObjects objects = StoreXYObjects(2, 7, 9);
    MemoryCacheReader cache(objects.bytes);
    SafeReadPlan plan(kMemTest);
    ReadMissingFirst recorded;
    EXPECT_TRUE(SafeReadValue(recorded, objects.tree.Root(), cache, objects.starts[0], objects.sizes[0], 0, kMemTest,
                              &plan));
    EXPECT_EQ(7, recorded.x);
    // Only "x" lies inside: looking for "missing" passes "y", past the end, which is damage before
    // "x" is read.
    for (SafeReadPlan* used : {&plan, static_cast<SafeReadPlan*>(nullptr)})
    {
        ReadMissingFirst cut;
        LogCapture capture;
        EXPECT_FALSE(SafeReadValue(cut, objects.tree.Root(), cache, objects.starts[1], 4, 0, kMemTest, used));
        EXPECT_EQ(-1, cut.missing);
        EXPECT_EQ(-1, cut.x);
        // The reader's report and the cached reader's, for the position left past the object.
        EXPECT_EQ(2, capture.Count(kSafeReadMemoryCorruption)) << (used != nullptr ? "with plan" : "without");
    }
}

// A routine whose field names live in writable memory that changes between objects, as names made
// at run time may: the same address then stands for another name.
char g_PlanFirstName[8] = "x";
char g_PlanSecondName[8] = "y";
struct ReadByChangingNames
{
    int32_t first = -1;
    int32_t second = -1;
    static const char* GetTypeName() { return "PlanInner"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, g_PlanFirstName);
        transfer.Transfer(second, g_PlanSecondName);
    }
};

TEST_F(SafeReadPlanTest, NamesAtAnAddressWhoseTextChangedAreNotTakenForTheOldOnes)
{
    StoredObjects objects = StoreXYObjects(2, 1, 5);
    MemoryCacheReader cache(objects.bytes);
    SafeReadPlan plan(kMemTest);
    ReadByChangingNames read;
    EXPECT_TRUE(SafeReadValue(read, objects.tree.Root(), cache, objects.starts[0], objects.sizes[0], 0, kMemTest, &plan));
    EXPECT_EQ(1, read.first);
    EXPECT_EQ(5, read.second);
    // Same addresses, the names swapped.
    strcpy(g_PlanFirstName, "y");
    strcpy(g_PlanSecondName, "x");
    ReadByChangingNames swapped;
    EXPECT_TRUE(SafeReadValue(swapped, objects.tree.Root(), cache, objects.starts[1], objects.sizes[1], 0, kMemTest, &plan));
    strcpy(g_PlanFirstName, "x");
    strcpy(g_PlanSecondName, "y");
    EXPECT_EQ(6, swapped.first);
    EXPECT_EQ(2, swapped.second);
}

// The same routine whose caller vouches for the names: their text is promised to stay at their
// addresses while the lookup generation stays.
struct ReadByVouchedNames
{
    int32_t first = -1;
    int32_t second = -1;
    static const char* GetTypeName() { return "PlanInner"; }
    void Transfer(SafeBinaryReader& transfer)
    {
        transfer.TransferLastingName(first, g_PlanFirstName);
        transfer.TransferLastingName(second, g_PlanSecondName);
    }
};

TEST_F(SafeReadPlanTest, VouchedNamesAreKnownByTheirAddressUntilTheGenerationAdvances)
{
    StoredObjects objects = StoreXYObjects(3, 1, 5);
    MemoryCacheReader cache(objects.bytes);
    SafeReadPlan plan(kMemTest);
    ReadByVouchedNames read;
    EXPECT_TRUE(SafeReadValue(read, objects.tree.Root(), cache, objects.starts[0], objects.sizes[0], 0, kMemTest, &plan));
    EXPECT_EQ(1, read.first);
    EXPECT_EQ(5, read.second);
    // The text changes against the promise: the plan still answers by the addresses, which shows
    // that it took them as proof.
    strcpy(g_PlanFirstName, "y");
    strcpy(g_PlanSecondName, "x");
    ReadByVouchedNames byAddress;
    EXPECT_TRUE(SafeReadValue(byAddress, objects.tree.Root(), cache, objects.starts[1], objects.sizes[1], 0, kMemTest, &plan));
    EXPECT_EQ(2, byAddress.first);
    EXPECT_EQ(6, byAddress.second);
    EXPECT_EQ(2u, plan.GetReplayedCount());
    // Whoever rewrites vouched text advances the generation first: the next read searches by the
    // new texts and records again.
    AdvanceSafeReadLookupGeneration();
    ReadByVouchedNames renamed;
    EXPECT_TRUE(SafeReadValue(renamed, objects.tree.Root(), cache, objects.starts[2], objects.sizes[2], 0, kMemTest, &plan));
    strcpy(g_PlanFirstName, "x");
    strcpy(g_PlanSecondName, "y");
    EXPECT_EQ(7, renamed.first);
    EXPECT_EQ(3, renamed.second);
    EXPECT_EQ(2u, plan.GetReplayedCount());
}

// A routine that asks for a field only when a value read before says so, so that objects of one
// stored type make different requests.
struct ReadWhenCounted
{
    int32_t count = -1;
    int32_t extra = -1;
    int32_t last = -1;
    static const char* GetTypeName() { return "PlanCounted"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(count, "count");
        if (count > 0)
            transfer.Transfer(extra, "extra");
        transfer.Transfer(last, "last");
    }
};
struct StoredCounted
{
    int32_t last = 0;
    int32_t extra = 0;
    int32_t count = 0;
    static const char* GetTypeName() { return "PlanCounted"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(last, "last");
        transfer.Transfer(extra, "extra");
        transfer.Transfer(count, "count");
    }
};

TEST_F(SafeReadPlanTest, ObjectsThatAskOtherwiseThanThePlanAreSearchedFromTheFirstDifference)
{
    const struct
    {
        int32_t count;
        int32_t extra;
        int32_t last;
        int32_t expectedExtra;
    } cases[] = {{1, 11, 21, 11}, {0, 12, 22, -1}, {2, 13, 23, 13}, {0, 14, 24, -1}};
    StoredObjects objects;
    for (const auto& c : cases)
    {
        StoredCounted stored;
        stored.count = c.count;
        stored.extra = c.extra;
        stored.last = c.last;
        AppendObject(objects, stored);
    }
    MemoryCacheReader cache(objects.bytes);
    SafeReadPlan plan(kMemTest);
    for (size_t i = 0; i < objects.starts.size(); ++i)
    {
        ReadWhenCounted read;
        EXPECT_TRUE(SafeReadValue(read, objects.tree.Root(), cache, objects.starts[i], objects.sizes[i], 0, kMemTest, &plan));
        EXPECT_EQ(cases[i].count, read.count) << i;
        EXPECT_EQ(cases[i].expectedExtra, read.extra) << i;
        EXPECT_EQ(cases[i].last, read.last) << i;
    }
    // Recorded from the first object (count, extra, last); the objects without "extra" replay
    // "count" and search "last", the other one replays all three.
    EXPECT_EQ(3u, plan.GetStepCount());
    EXPECT_EQ(1u + 1u + 3u, plan.GetReplayedCount());
    EXPECT_EQ(2u, plan.GetSearchedCount());
}

// ---- Runs of numbers whose names the caller vouches for. ----

// Numbers of two widths, in the order the run requests them.
struct StoredNumbers
{
    int32_t a = 0;
    float b = 0.0f;
    uint32_t c = 0;
    int32_t d = 0;
    float e = 0.0f;
    int32_t f = 0;
    double g = 0.0;
    int64_t h = 0;
    static const char* GetTypeName() { return "PlanNumbers"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
        transfer.Transfer(c, "c");
        transfer.Transfer(d, "d");
        transfer.Transfer(e, "e");
        transfer.Transfer(f, "f");
        transfer.Transfer(g, "g");
        transfer.Transfer(h, "h");
    }
};

StoredNumbers MakeNumbers(int seed)
{
    StoredNumbers stored;
    stored.a = 1000 + seed;
    stored.b = 0.5f + float(seed);
    stored.c = 0x80000000u + uint32_t(seed);
    stored.d = -7 * seed;
    stored.e = -2.25f * float(seed);
    stored.f = 300 + seed;
    stored.g = 1.0 / (seed + 3);
    stored.h = (int64_t(seed) << 40) - 1;
    return stored;
}

// What the routine asks of an object; the plan records the requests of the first.
enum class LaterRequests
{
    kAsRecorded,
    // "d" asked for as a float: converted from the stored int, which the recorded answer would not do.
    kOtherType,
    // The third request asks for "f" (an int read as unsigned) where the plan recorded "c".
    kOtherName,
};
LaterRequests g_LaterRequests = LaterRequests::kAsRecorded;
bool g_FirstObject = true;
// Whether the routine gives its runs an identity: one per kind of requests, as the promise asks.
bool g_RunsHaveIdentities = false;
const char g_RunIdentities[3][2] = {};

// Writable, as names made at run time are; the routine vouches that they keep their texts.
char g_NumberNames[8][2] = {"a", "b", "c", "d", "e", "f", "g", "h"};

// The requests are the routine's own table: where each value goes, its name, and its type.
struct ReadNumbersInRuns
{
    int32_t a = -1;
    float b = -1.0f;
    uint32_t c = 1;
    int32_t d = -1;
    float dAsFloat = -1.0f;
    float e = -1.0f;
    int32_t f = -1;
    double g = -1.0;
    int64_t h = -1;
    uint32_t positionAfterFirstRun = 0;
    static const char* GetTypeName() { return "PlanNumbers"; }

    enum NumberType
    {
        kInt,
        kUnsigned,
        kFloat,
        kDouble,
        kSInt64,
    };
    struct Request
    {
        void* data;
        const char* name;
        NumberType type;
    };
    static const char* TypeName(NumberType type)
    {
        switch (type)
        {
            case kInt: return SerializeTraits<int32_t>::GetTypeName();
            case kUnsigned: return SerializeTraits<uint32_t>::GetTypeName();
            case kFloat: return SerializeTraits<float>::GetTypeName();
            case kDouble: return SerializeTraits<double>::GetTypeName();
            default: return SerializeTraits<int64_t>::GetTypeName();
        }
    }
    template<uint32_t kBytes>
    static void Run(SafeBinaryReader& reader, const Request* requests, uint32_t count, const void* identity)
    {
        reader.TransferLastingNameRun<kBytes>(
            count,
            [requests](uint32_t i) {
                return SafeReadLastingRequest{requests[i].data, requests[i].name, TypeName(requests[i].type)};
            },
            [&reader, requests](uint32_t i) {
                const Request& one = requests[i];
                switch (one.type)
                {
                    case kInt: reader.TransferLastingName(*static_cast<int32_t*>(one.data), one.name); break;
                    case kUnsigned: reader.TransferLastingName(*static_cast<uint32_t*>(one.data), one.name); break;
                    case kFloat: reader.TransferLastingName(*static_cast<float*>(one.data), one.name); break;
                    case kDouble: reader.TransferLastingName(*static_cast<double*>(one.data), one.name); break;
                    default: reader.TransferLastingName(*static_cast<int64_t*>(one.data), one.name); break;
                }
            },
            identity);
    }
    void Transfer(SafeBinaryReader& reader)
    {
        const LaterRequests asked = g_FirstObject ? LaterRequests::kAsRecorded : g_LaterRequests;
        const Request four[] = {
            {&a, g_NumberNames[0], kInt},
            {&b, g_NumberNames[1], kFloat},
            {&c, g_NumberNames[asked == LaterRequests::kOtherName ? 5 : 2], kUnsigned},
            asked == LaterRequests::kOtherType ? Request{&dAsFloat, g_NumberNames[3], kFloat}
                                               : Request{&d, g_NumberNames[3], kInt},
            {&e, g_NumberNames[4], kFloat},
            {&f, g_NumberNames[5], kInt},
        };
        const int kind = static_cast<int>(asked);
        Run<4>(reader, four, 6, g_RunsHaveIdentities ? &g_RunIdentities[kind][0] : nullptr);
        positionAfterFirstRun = reader.GetCachedReader().GetPosition();
        const Request eight[] = {{&g, g_NumberNames[6], kDouble}, {&h, g_NumberNames[7], kSInt64}};
        Run<8>(reader, eight, 2, g_RunsHaveIdentities ? &g_RunIdentities[kind][1] : nullptr);
    }
};

void ExpectNumbers(const ReadNumbersInRuns& expected, const ReadNumbersInRuns& read)
{
    EXPECT_EQ(expected.a, read.a);
    EXPECT_EQ(expected.b, read.b);
    EXPECT_EQ(expected.c, read.c);
    EXPECT_EQ(expected.d, read.d);
    EXPECT_EQ(expected.dAsFloat, read.dAsFloat);
    EXPECT_EQ(expected.e, read.e);
    EXPECT_EQ(expected.f, read.f);
    EXPECT_EQ(expected.g, read.g);
    EXPECT_EQ(expected.h, read.h);
    EXPECT_EQ(expected.positionAfterFirstRun, read.positionAfterFirstRun);
}

ReadNumbersInRuns ExpectedNumbers(int seed, LaterRequests asked, uint32_t objectStart)
{
    const StoredNumbers stored = MakeNumbers(seed);
    ReadNumbersInRuns expected;
    expected.a = stored.a;
    expected.b = stored.b;
    expected.c = asked == LaterRequests::kOtherName ? uint32_t(stored.f) : stored.c;
    if (asked == LaterRequests::kOtherType)
        expected.dAsFloat = float(stored.d);
    else
        expected.d = stored.d;
    expected.e = stored.e;
    expected.f = stored.f;
    expected.g = stored.g;
    expected.h = stored.h;
    // Past "f", where its read leaves the cached reader.
    expected.positionAfterFirstRun = objectStart + 24;
    return expected;
}

// A cache whose blocks lie apart, each followed by bytes no object holds, so that a read past the
// end of a block sees them rather than the next block's bytes.
class ApartBlocksCache : public CacheReaderBase
{
public:
    static constexpr uint32_t kBlockSize = 16;
    static constexpr uint32_t kFence = 8;
    explicit ApartBlocksCache(const dynamic_array<uint8_t>& bytes) : m_Length(static_cast<uint32_t>(bytes.size()))
    {
        for (uint32_t start = 0; start < m_Length; start += kBlockSize)
        {
            const uint32_t length = m_Length - start < kBlockSize ? m_Length - start : kBlockSize;
            std::vector<uint8_t> block(bytes.begin() + start, bytes.begin() + start + length);
            block.resize(length + kFence, 0xA5);
            m_Blocks.push_back(std::move(block));
        }
    }
    void DirectRead(void* buffer, uint32_t position, uint32_t size) override
    {
        uint8_t* out = static_cast<uint8_t*>(buffer);
        for (uint32_t i = 0; i < size; ++i)
            out[i] = m_Blocks[(position + i) / kBlockSize][(position + i) % kBlockSize];
    }
    void LockCacheBlock(int block, const uint8_t** begin, const uint8_t** end) override
    {
        if (block < 0 || size_t(block) >= m_Blocks.size())
        {
            *begin = *end = nullptr;
            return;
        }
        const std::vector<uint8_t>& bytes = m_Blocks[size_t(block)];
        *begin = bytes.data();
        *end = bytes.data() + bytes.size() - kFence;
    }
    void UnlockCacheBlock(int) override {}
    int GetCacheBlockSize() const override { return kBlockSize; }
    std::string GetPathName() const override { return "MemoryStream"; }
    uint32_t GetFileLength() const override { return m_Length; }

private:
    std::vector<std::vector<uint8_t>> m_Blocks;
    uint32_t m_Length;
};

TEST_F(SafeReadPlanTest, RunsOfVouchedNumbersReadAsTheirFieldByFieldReads)
{
    // The first object records; the others ask as recorded or otherwise, in turn, so that runs the
    // plan knows by their identity are followed by other requests, under another identity.
    const LaterRequests kAsked[] = {LaterRequests::kAsRecorded, LaterRequests::kAsRecorded, LaterRequests::kOtherType,
                                    LaterRequests::kAsRecorded, LaterRequests::kOtherName,  LaterRequests::kOtherType,
                                    LaterRequests::kAsRecorded, LaterRequests::kAsRecorded};
    // Steps replayed: all 8 as recorded; "a" to "c" when "d" is asked as a float; "a" and "b" when
    // the third request names "f".
    const uint64_t kReplayed = 8 + 3 + 8 + 2 + 3 + 8 + 8;
    for (int configuration = 0; configuration < 8; ++configuration)
    {
        const bool apartBlocks = (configuration & 4) == 0;
        const bool identities = (configuration & 2) != 0;
        const bool swapped = (configuration & 1) != 0;
        SCOPED_TRACE(testing::Message() << (apartBlocks ? "blocks of 16" : "blocks of 256") << ", "
                                        << (identities ? "identities" : "no identities") << (swapped ? ", swapped" : ""));
        g_RunsHaveIdentities = identities;
        // 8 objects of 40 bytes. Over blocks of 16, runs begin inside a block, cross block ends
        // and begin in the block after their first request's; over blocks of 256 only the
        // seventh object crosses one.
        StoredObjects objects;
        for (int seed = 1; seed <= 8; ++seed)
        {
            StoredNumbers stored = MakeNumbers(seed);
            AppendObject(objects, stored, swapped);
        }
        const uint32_t flags = swapped ? uint32_t(kTransferFlagSwapEndian) : 0u;
        ApartBlocksCache apart(objects.bytes);
        MemoryCacheReader memory(objects.bytes);
        CacheReaderBase& cache = apartBlocks ? static_cast<CacheReaderBase&>(apart) : memory;
        SafeReadPlan plan(kMemTest);
        for (size_t i = 0; i < objects.starts.size(); ++i)
        {
            SCOPED_TRACE(i);
            g_FirstObject = i == 0;
            g_LaterRequests = kAsked[i];
            ReadNumbersInRuns withPlan;
            ReadNumbersInRuns withoutPlan;
            EXPECT_TRUE(SafeReadValue(withPlan, objects.tree.Root(), cache, objects.starts[i], objects.sizes[i], flags,
                                      kMemTest, &plan));
            EXPECT_TRUE(SafeReadValue(withoutPlan, objects.tree.Root(), cache, objects.starts[i], objects.sizes[i],
                                      flags, kMemTest));
            ExpectNumbers(ExpectedNumbers(int(i) + 1, kAsked[i], objects.starts[i]), withPlan);
            ExpectNumbers(withoutPlan, withPlan);
        }
        EXPECT_EQ(8u, plan.GetStepCount());
        EXPECT_EQ(kReplayed, plan.GetReplayedCount());
    }
    g_RunsHaveIdentities = false;
    g_LaterRequests = LaterRequests::kAsRecorded;
    g_FirstObject = true;
}

TEST_F(SafeReadPlanTest, RunOfNumbersPastTheEndOfACutObjectReadsAndReportsAsWithoutAPlan)
{
    StoredObjects objects;
    for (int seed : {1, 2})
    {
        StoredNumbers stored = MakeNumbers(seed);
        AppendObject(objects, stored);
    }
    ApartBlocksCache cache(objects.bytes);
    SafeReadPlan plan(kMemTest);
    g_LaterRequests = LaterRequests::kAsRecorded;
    g_FirstObject = true;
    ReadNumbersInRuns recorded;
    EXPECT_TRUE(SafeReadValue(recorded, objects.tree.Root(), cache, objects.starts[0], objects.sizes[0], 0, kMemTest, &plan));
    g_FirstObject = false;
    // Cut inside "d", at the end of "f" and inside "h".
    for (uint32_t size : {14u, 24u, 36u})
    {
        SCOPED_TRACE(size);
        const LoggedRead<ReadNumbersInRuns> withPlan = ReadSecondObjectLogged<ReadNumbersInRuns>(objects, cache, size, &plan);
        const LoggedRead<ReadNumbersInRuns> withoutPlan =
            ReadSecondObjectLogged<ReadNumbersInRuns>(objects, cache, size, nullptr);
        EXPECT_FALSE(withPlan.read);
        EXPECT_FALSE(withoutPlan.read);
        ExpectNumbers(withoutPlan.value, withPlan.value);
        EXPECT_EQ(withoutPlan.messages, withPlan.messages);
        EXPECT_FALSE(withPlan.messages.empty());
        // What lies inside the object was read.
        const StoredNumbers stored = MakeNumbers(2);
        EXPECT_EQ(stored.a, withPlan.value.a);
        EXPECT_EQ(stored.b, withPlan.value.b);
        EXPECT_EQ(-1, withPlan.value.h);
    }
    g_FirstObject = true;
}

// A record of many scalar fields whose names are made at run time, as a script's field names are.
constexpr int kWideFieldCount = 300;
char g_WideFieldNames[kWideFieldCount][8];

void MakeWideFieldNames()
{
    for (int i = 0; i < kWideFieldCount; ++i)
        snprintf(g_WideFieldNames[i], sizeof(g_WideFieldNames[i]), "f%03d", i);
}

struct WideRecord
{
    int32_t values[kWideFieldCount] = {};
    static const char* GetTypeName() { return "WideRecord"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        for (int i = 0; i < kWideFieldCount; ++i)
            transfer.Transfer(values[i], g_WideFieldNames[i]);
    }
};

// The plan's own blocks carry a label nothing else in the read uses, so that its growth is counted
// alone.
constexpr MemoryLabel kPlanCountedLabel = kMemUndo;
std::atomic<int> g_PlanBlockRequests{0};

bool CountPlanBlockRequests(size_t, MemoryLabel label)
{
    if (label == kPlanCountedLabel)
        g_PlanBlockRequests.fetch_add(1, std::memory_order_relaxed);
    return false;
}

TEST_F(SafeReadPlanTest, RecordingAPlanOfManyFieldsGrowsItsBuffersAFewTimes)
{
    MakeWideFieldNames();
    StoredObjects objects;
    for (int seed : {1, 2})
    {
        WideRecord stored;
        for (int i = 0; i < kWideFieldCount; ++i)
            stored.values[i] = seed * 1000 + i;
        AppendObject(objects, stored);
    }
    MemoryCacheReader cache(objects.bytes);
    SafeReadPlan plan(kPlanCountedLabel);

    g_PlanBlockRequests.store(0);
    SetAllocationFailureInjection(&CountPlanBlockRequests);
    WideRecord first;
    const bool firstRead = SafeReadValue(first, objects.tree.Root(), cache, objects.starts[0], objects.sizes[0], 0, kMemTest, &plan);
    SetAllocationFailureInjection(nullptr);
    ASSERT_TRUE(firstRead);
    ASSERT_TRUE(plan.IsRecorded());
    EXPECT_EQ(static_cast<size_t>(kWideFieldCount), plan.GetStepCount());
    // 300 steps of two texts each ("f000" and "int", 9 bytes with their ends): 2,700 bytes. Doubling
    // from 256 bytes takes 5 blocks (256, 512, 1,024, 2,048, 4,096); the 301 steps, with the closing
    // one, take 10 doublings of the step array (1 to 512). Growing the texts to exactly each new size
    // would take a block per text, 600 of them.
    EXPECT_LE(g_PlanBlockRequests.load(), 5 + 10);

    // The grown texts still prove the second object's requests: every answer comes from the plan.
    WideRecord second;
    ASSERT_TRUE(SafeReadValue(second, objects.tree.Root(), cache, objects.starts[1], objects.sizes[1], 0, kMemTest, &plan));
    for (int i = 0; i < kWideFieldCount; ++i)
        ASSERT_EQ(2000 + i, second.values[i]) << g_WideFieldNames[i];
    EXPECT_EQ(plan.GetReplayableStepCount(), plan.GetReplayedCount());
    EXPECT_EQ(0u, plan.GetSearchedCount());
}
} // namespace
