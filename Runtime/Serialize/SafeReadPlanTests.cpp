#include "Runtime/Serialize/SafeBinaryReader.h"

#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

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
void AppendObject(StoredObjects& objects, Stored& stored)
{
    StoredObject one = StoreLikeAFile(stored);
    if (objects.starts.empty())
        objects.tree = one.tree;
    // Objects start on 8-byte boundaries, as in a file, behind a few bytes of something else.
    while (objects.bytes.size() % 8 != 4)
        objects.bytes.push_back(0xCD);
    objects.starts.push_back(static_cast<uint32_t>(objects.bytes.size()));
    objects.sizes.push_back(one.size);
    objects.bytes.insert(objects.bytes.end(), one.stream.begin() + one.start, one.stream.begin() + one.start + one.size);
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
        PlanRecord withPlan;
        PlanRecord withoutPlan;
        bool withPlanRead = true;
        bool withoutPlanRead = true;
        std::vector<std::string> withPlanMessages;
        std::vector<std::string> withoutPlanMessages;
        {
            LogCapture capture;
            withPlanRead = SafeReadValue(withPlan, objects.tree.Root(), cache, objects.starts[1], size, 0, kMemTest, &plan);
            for (const CapturedLogEntry& entry : capture.Entries())
                withPlanMessages.push_back(entry.message);
        }
        {
            LogCapture capture;
            withoutPlanRead = SafeReadValue(withoutPlan, objects.tree.Root(), cache, objects.starts[1], size, 0, kMemTest);
            for (const CapturedLogEntry& entry : capture.Entries())
                withoutPlanMessages.push_back(entry.message);
        }
        EXPECT_FALSE(withPlanRead);
        EXPECT_EQ(withoutPlanRead, withPlanRead);
        ExpectRecord(withoutPlan, withPlan);
        EXPECT_EQ(withoutPlanMessages, withPlanMessages);
        // The reader reports the damage, and the cached reader the position left past the object.
        const std::vector<std::string> expectedMessages = {kSafeReadMemoryCorruption, kSafeReadMemoryCorruption};
        EXPECT_EQ(expectedMessages, withPlanMessages);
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
    StoredObjects objects;
    for (int i = 0; i < 2; ++i)
    {
        StoredXY stored;
        stored.x = 7 + i;
        stored.y = 9 + i;
        AppendObject(objects, stored);
    }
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
    StoredObjects objects;
    for (int i = 0; i < 2; ++i)
    {
        StoredXY stored;
        stored.x = 1 + i;
        stored.y = 5 + i;
        AppendObject(objects, stored);
    }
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
    StoredObjects objects;
    for (int i = 0; i < 3; ++i)
    {
        StoredXY stored;
        stored.x = 1 + i;
        stored.y = 5 + i;
        AppendObject(objects, stored);
    }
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
} // namespace
