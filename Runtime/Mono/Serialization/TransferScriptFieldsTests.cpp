#include "Runtime/Mono/Serialization/TransferScriptFields.h"
#include "Runtime/Mono/Serialization/ScriptFieldCommands.h"
#include "Runtime/Mono/Serialization/Testing/ScriptSerializationTestSupport.h"

#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptClasses/MonoScriptCache.h"
#include "Runtime/Mono/ScriptClasses/TextAsset.h"
#include "Runtime/Mono/ScriptingManagedList.h"
#include "Runtime/Mono/Testing/DeliveredLogCapture.h"
#include "Runtime/Serialize/FileReference.h"
#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/Threads/Primitives/ThreadSanitizer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace ScriptSerializationTesting;

namespace
{
const bool g_TextAssetFactory = AddCoreClassHookInstallerForTests(&TextAsset::InstallClassHooks);

const std::vector<uint8_t> kGoldenStream = {
    0x01, 0x00, 0x00, 0x00,                         // b, aligned
    0x44, 0x33, 0x22, 0x11,                         // i
    0xAB, 0x00, 0x00, 0x00,                         // y, aligned
    0x03, 0x00, 0x00, 0x00, 'a', 'b', 'c', 0x00,    // s: length, bytes, aligned
    0x01, 0x00, 0x00, 0x00,                         // b2, aligned
    0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, // l at 24: to 4, never to 8
    0xFE, 0xFF, 0x00, 0x00,                         // sh, aligned
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F, // d = 1.5
    'Z', 0x00, 0x00, 0x00,                          // c, aligned
    0x00, 0x00, 0x00, 0x40,                         // f = 2
};

ScriptingObjectPtr NewGolden()
{
    ScriptingObjectPtr golden = NewConstructed(ScriptClass("Golden"));
    SetField<uint8_t>(golden, "b", 1);
    SetField<int32_t>(golden, "i", 0x11223344);
    SetField<uint8_t>(golden, "y", 0xAB);
    SetReference(golden, "s", ScriptingStringNew("abc"));
    SetField<uint8_t>(golden, "b2", 1);
    SetField<int64_t>(golden, "l", 0x0102030405060708);
    SetField<int16_t>(golden, "sh", -2);
    SetField<double>(golden, "d", 1.5);
    SetField<uint16_t>(golden, "c", 'Z');
    SetField<float>(golden, "f", 2.0f);
    return golden;
}

// How many entries the reader gives for one read past the end of a memory stream (the corrupted-data
// report), found by reading past the end of a stream of the same size directly.
size_t EntriesOfOneOutOfBoundsRead(size_t streamSize)
{
    dynamic_array<uint8_t> bytes(streamSize, uint8_t(0), kMemTest);
    MemoryCacheReader memory(bytes);
    StreamedBinaryReader reader(0, kMemTest);
    reader.GetCachedReader().InitRead(memory, 0, static_cast<uint32_t>(bytes.size()));
    DeliveredLogCapture log;
    uint8_t sink[64];
    reader.GetCachedReader().Read(sink, static_cast<uint32_t>(streamSize + 1));
    reader.GetCachedReader().Read(sink, 4);
    reader.GetCachedReader().End();
    return log.Entries().size();
}

class TransferScriptFieldsTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_NE(nullptr, PrepareManager()); }
};

TEST_F(TransferScriptFieldsTest, WritingAlignsAfterSmallValuesAndStringsButNeverBeforeEightByteOnes)
{
    EXPECT_EQ(kGoldenStream, WriteFields(NewGolden()));
    // Cached and temporary lists write alike.
    MonoScriptCache* cache = GetOrCreateScriptCache(ScriptClass("Golden"), false, nullptr, 0);
    cache->Retain();
    EXPECT_EQ(kGoldenStream, WriteFields(NewGolden(), cache));
    cache->Release();
    // The entry of missing scripts has no class: the object's class is built for, uncached.
    MonoScriptCache* missing = GetOrCreateScriptCache(nullptr, false, nullptr, 0);
    ASSERT_NE(nullptr, missing);
    missing->Retain();
    EXPECT_EQ(kGoldenStream, WriteFields(NewGolden(), missing));
    EXPECT_EQ(nullptr, missing->serializationRecord);
    missing->Release();
}

TEST_F(TransferScriptFieldsTest, StringsAreWrittenUpToTheirFirstZeroAndNullAsEmpty)
{
    const struct
    {
        const char* text;
        size_t length;
        std::vector<uint8_t> expected;
    } cases[] = {
        {nullptr, 0, {0, 0, 0, 0}},
        {"xyz", 3, {3, 0, 0, 0, 'x', 'y', 'z', 0}},
        {"ab\0c", 4, {2, 0, 0, 0, 'a', 'b', 0, 0}},
        // The shortest text there is, and one that fills its four bytes with no padding after it.
        {"q", 1, {1, 0, 0, 0, 'q', 0, 0, 0}},
        {"wxyz", 4, {4, 0, 0, 0, 'w', 'x', 'y', 'z'}},
    };
    for (const auto& item : cases)
    {
        ScriptingObjectPtr golden = NewConstructed(ScriptClass("Golden"));
        SetReference(golden, "s", item.text != nullptr ? ScriptingStringNewLength(item.text, item.length) : nullptr);
        const std::vector<uint8_t> written = WriteFields(golden);
        ASSERT_GE(written.size(), 12u + item.expected.size());
        EXPECT_EQ(item.expected, std::vector<uint8_t>(written.begin() + 12, written.begin() + 12 + item.expected.size()))
            << (item.text != nullptr ? item.text : "null");
    }
}

TEST_F(TransferScriptFieldsTest, ReadingTakesTheGoldenStreamBackAndKeepsAStoredBoolByte)
{
    std::vector<uint8_t> stream = kGoldenStream;
    stream[0] = 2;
    ScriptingObjectPtr golden = NewConstructed(ScriptClass("Golden"));
    EXPECT_EQ(stream.size(), ReadFields(golden, stream));
    EXPECT_EQ(2, GetField<uint8_t>(golden, "b"));
    EXPECT_EQ(0x11223344, GetField<int32_t>(golden, "i"));
    EXPECT_EQ(0xAB, GetField<uint8_t>(golden, "y"));
    EXPECT_EQ("abc", ScriptingStringToUtf8(GetField<ScriptingStringPtr>(golden, "s")));
    EXPECT_EQ(0x0102030405060708, GetField<int64_t>(golden, "l"));
    EXPECT_EQ(-2, GetField<int16_t>(golden, "sh"));
    EXPECT_EQ(1.5, GetField<double>(golden, "d"));
    EXPECT_EQ('Z', GetField<uint16_t>(golden, "c"));
    EXPECT_EQ(2.0f, GetField<float>(golden, "f"));
}

TEST_F(TransferScriptFieldsTest, ArraysAndListsWriteTheirCountsAndNullOnesStayNull)
{
    ScriptingObjectPtr arrays = NewConstructed(ScriptClass("Arrays"));
    CallMethod(arrays, "Fill");
    ASSERT_EQ(8, CallIntMethod(arrays, "FloatsCapacity"));
    std::vector<uint8_t> expected;
    PutInt32(expected, 0);                              // bools: null
    PutInt32(expected, 3);                              // ints
    PutInt32(expected, 1);
    PutInt32(expected, 2);
    PutInt32(expected, 3);
    PutInt32(expected, 2);                              // strings
    PutInt32(expected, 2);
    expected.insert(expected.end(), {'h', 'i', 0, 0});
    PutInt32(expected, 0);
    PutInt32(expected, 3);                              // floats: the list's size, not its capacity
    PutFloat(expected, 0.5f);
    PutFloat(expected, 1.5f);
    PutFloat(expected, 2.5f);
    PutInt32(expected, 2);                              // pairs, in place
    PutInt32(expected, 10);
    PutFloat(expected, 0.25f);
    PutInt32(expected, 11);
    PutFloat(expected, 0.75f);
    PutInt32(expected, 2);                              // plains: slot 0 null, constructed (a = 7)
    PutInt32(expected, 7);
    PutInt32(expected, 0);
    PutInt32(expected, 42);
    PutInt32(expected, 0);
    PutInt32(expected, 3);                              // shorts, aligned after the elements
    expected.insert(expected.end(), {1, 0, 2, 0, 3, 0, 0, 0});
    EXPECT_EQ(expected, WriteFields(arrays));
    EXPECT_EQ(nullptr, GetField<ScriptingObjectPtr>(arrays, "bools"));
    ScriptingArrayPtr plains = GetField<ScriptingArrayPtr>(arrays, "plains");
    ASSERT_NE(nullptr, plains);
    EXPECT_NE(nullptr, GetScriptingArrayElementRef(plains, 0));

    // Read back into a fresh object: null arrays become arrays of the stored count, equal lengths
    // keep their arrays, the list gets a new items array of exactly its count.
    ScriptingObjectPtr fresh = NewConstructed(ScriptClass("Arrays"));
    ScriptingArrayPtr ints = CreateScriptingArray(ScriptingClassFromName(ScriptingGetCorlib(), "System", "Int32"), 4, 3);
    SetReference(fresh, "ints", ints);
    EXPECT_EQ(expected.size(), ReadFields(fresh, expected));
    EXPECT_EQ(ints, GetField<ScriptingArrayPtr>(fresh, "ints"));
    EXPECT_EQ(3, GetScriptingArrayElementInt(ints, 2));
    ScriptingArrayPtr bools = GetField<ScriptingArrayPtr>(fresh, "bools");
    ASSERT_NE(nullptr, bools);
    EXPECT_EQ(0u, ScriptingArrayLength(bools));
    EXPECT_EQ(3, CallIntMethod(fresh, "FloatsCount"));
    EXPECT_EQ(3, CallIntMethod(fresh, "FloatsCapacity"));
    EXPECT_EQ(expected, WriteFields(fresh));
}

// An array of one value takes its value and goes on after it: a bool and a short padded to four
// bytes, an int, and a list of one float.
TEST_F(TransferScriptFieldsTest, ArraysOfOneValueReadItAndTheFieldsAfterThem)
{
    std::vector<uint8_t> stream;
    PutInt32(stream, 1);                                // bools
    stream.insert(stream.end(), {1, 0, 0, 0});
    PutInt32(stream, 1);                                // ints
    PutInt32(stream, -9);
    PutInt32(stream, 0);                                // strings
    PutInt32(stream, 1);                                // floats
    PutFloat(stream, 0.5f);
    PutInt32(stream, 0);                                // pairs
    PutInt32(stream, 0);                                // plains
    PutInt32(stream, 1);                                // shorts
    stream.insert(stream.end(), {5, 0, 0, 0});
    ScriptingObjectPtr arrays = NewConstructed(ScriptClass("Arrays"));
    EXPECT_EQ(stream.size(), ReadFields(arrays, stream));
    ScriptingArrayPtr bools = GetField<ScriptingArrayPtr>(arrays, "bools");
    ScriptingArrayPtr ints = GetField<ScriptingArrayPtr>(arrays, "ints");
    ScriptingArrayPtr shorts = GetField<ScriptingArrayPtr>(arrays, "shorts");
    ASSERT_NE(nullptr, bools);
    ASSERT_NE(nullptr, ints);
    ASSERT_NE(nullptr, shorts);
    ASSERT_EQ(1u, ScriptingArrayLength(bools));
    ASSERT_EQ(1u, ScriptingArrayLength(ints));
    ASSERT_EQ(1u, ScriptingArrayLength(shorts));
    EXPECT_EQ(1, *static_cast<const uint8_t*>(GetScriptingArrayElementPtr(bools, 0, 1)));
    EXPECT_EQ(-9, GetScriptingArrayElementInt(ints, 0));
    EXPECT_EQ(5, *static_cast<const int16_t*>(GetScriptingArrayElementPtr(shorts, 0, 2)));
    EXPECT_EQ(1, CallIntMethod(arrays, "FloatsCount"));
    EXPECT_EQ(stream, WriteFields(arrays));
}

TEST_F(TransferScriptFieldsTest, NullArraysAndListsAreWrittenEmptyAndStayNull)
{
    ScriptingObjectPtr arrays = NewConstructed(ScriptClass("Arrays"));
    EXPECT_EQ(std::vector<uint8_t>(7 * 4, 0), WriteFields(arrays));
    for (const char* name : {"bools", "ints", "strings", "floats", "pairs", "plains", "shorts"})
        EXPECT_EQ(nullptr, GetField<ScriptingObjectPtr>(arrays, name)) << name;
    // Read back, every one becomes an empty array (the list an empty list).
    EXPECT_EQ(7u * 4u, ReadFields(arrays, std::vector<uint8_t>(7 * 4, 0)));
    for (const char* name : {"bools", "ints", "strings", "pairs", "plains", "shorts"})
    {
        ScriptingArrayPtr array = GetField<ScriptingArrayPtr>(arrays, name);
        ASSERT_NE(nullptr, array) << name;
        EXPECT_EQ(0u, ScriptingArrayLength(array)) << name;
    }
    EXPECT_EQ(0, CallIntMethod(arrays, "FloatsCount"));
}

// Bindings read a list as its backing array and the elements in use: a list with room to spare
// reads as its own count, never as its capacity.
TEST_F(TransferScriptFieldsTest, AListWithRoomToSpareReadsAsTheElementsInUse)
{
    ScriptingObjectPtr arrays = NewConstructed(ScriptClass("Arrays"));
    CallMethod(arrays, "Fill");
    ScriptingListContents contents;
    ASSERT_TRUE(ReadScriptingList(GetField<ScriptingObjectPtr>(arrays, "floats"), contents));
    ASSERT_NE(nullptr, contents.items);
    EXPECT_EQ(8u, GetScriptingArraySize(contents.items));
    EXPECT_EQ(3, contents.count);
}

TEST_F(TransferScriptFieldsTest, AListWhoseSizeFitsKeepsItsItemsArrayAndCapacity)
{
    ScriptingObjectPtr arrays = NewConstructed(ScriptClass("Arrays"));
    CallMethod(arrays, "Fill");
    const std::vector<uint8_t> stored = WriteFields(arrays);
    // Same count: the capacity 8 stays.
    EXPECT_EQ(stored.size(), ReadFields(arrays, stored));
    EXPECT_EQ(8, CallIntMethod(arrays, "FloatsCapacity"));
    EXPECT_EQ(3, CallIntMethod(arrays, "FloatsCount"));
}

TEST_F(TransferScriptFieldsTest, MatricesGoRowByRowAndColor32KeepsItsBytes)
{
    ScriptingObjectPtr math = NewConstructed(ScriptClass("MathFields"));
    CallMethod(math, "Fill");
    const std::vector<uint8_t> written = WriteFields(math);
    // v3 12, v2 8, q 16, r 16, bounds 24, color 16, color32 4, mask 4: the matrix starts at 100.
    ASSERT_EQ(100u + 64u + 4u, written.size());
    EXPECT_EQ((std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}), std::vector<uint8_t>(written.begin() + 92, written.begin() + 96));
    float rows[16];
    memcpy(rows, written.data() + 100, sizeof(rows));
    const float expected[16] = {1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(expected[i], rows[i]) << i;

    // Stream index 1 (row 0, column 1) lands in memory slot 4.
    std::vector<uint8_t> stream(written.begin(), written.begin() + 100);
    for (int i = 0; i < 16; ++i)
        PutFloat(stream, static_cast<float>(i));
    PutInt32(stream, 0);
    ScriptingObjectPtr fresh = NewConstructed(ScriptClass("MathFields"));
    EXPECT_EQ(stream.size(), ReadFields(fresh, stream));
    float slots[16];
    memcpy(slots, FieldAddress(fresh, "m"), sizeof(slots));
    const float expectedSlots[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(expectedSlots[i], slots[i]) << i;
    EXPECT_EQ(0x44332211u, GetField<uint32_t>(fresh, "color32"));
}

TEST_F(TransferScriptFieldsTest, TheSwappedReadReversesNumbersButNotBytesStringsOrColor32)
{
    std::vector<uint8_t> stream = {
        0x01, 0, 0, 0,                                  // b
        0x00, 0x00, 0x00, 0x2A,                         // i = 42
        0x07, 0, 0, 0,                                  // y
        0x00, 0x00, 0x00, 0x02, 'o', 'k', 0, 0,         // s
        0x00, 0, 0, 0,                                  // b2
        0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, // l
        0xFF, 0xFE, 0, 0,                               // sh = -2
        0x3F, 0xF8, 0, 0, 0, 0, 0, 0,                   // d = 1.5
        0x00, 'Z', 0, 0,                                // c
        0x40, 0x00, 0x00, 0x00,                         // f = 2
    };
    ScriptingObjectPtr golden = NewConstructed(ScriptClass("Golden"));
    MonoScriptCache* cache = GetOrCreateScriptCache(ScriptClass("Golden"), false, nullptr, 0);
    cache->Retain();
    EXPECT_EQ(stream.size(), ReadFields(golden, stream, true, cache));
    EXPECT_EQ(42, GetField<int32_t>(golden, "i"));
    EXPECT_EQ(7, GetField<uint8_t>(golden, "y"));
    EXPECT_EQ("ok", ScriptingStringToUtf8(GetField<ScriptingStringPtr>(golden, "s")));
    EXPECT_EQ(0x0102030405060708, GetField<int64_t>(golden, "l"));
    EXPECT_EQ(-2, GetField<int16_t>(golden, "sh"));
    EXPECT_EQ(1.5, GetField<double>(golden, "d"));
    EXPECT_EQ('Z', GetField<uint16_t>(golden, "c"));
    EXPECT_EQ(2.0f, GetField<float>(golden, "f"));
    // The lookup built the cache of the other kinds, without a swapped entry.
    ASSERT_NE(nullptr, cache->serializationRecord);
    const ScriptSerializationCache& built = *static_cast<ScriptSerializationCache*>(cache->serializationRecord);
    for (uint32_t i = 0; i < built.count; ++i)
        EXPECT_NE(kScriptTransferReadSwapped, built.entries[i].key.kind);
    cache->Release();

    ScriptingObjectPtr math = NewConstructed(ScriptClass("MathFields"));
    std::vector<uint8_t> mathStream(92, 0);
    mathStream.insert(mathStream.end(), {0x11, 0x22, 0x33, 0x44, 0x00, 0x00, 0x01, 0x00});
    mathStream.resize(mathStream.size() + 64 + 4, 0);
    EXPECT_EQ(mathStream.size(), ReadFields(math, mathStream, true));
    EXPECT_EQ(0x44332211u, GetField<uint32_t>(math, "color32"));
    EXPECT_EQ(256, GetField<int32_t>(math, "mask"));
}

TEST_F(TransferScriptFieldsTest, NestedClassesAreConstructedWhenNullAndStructsFilledInPlace)
{
    ScriptingObjectPtr nested = NewConstructed(ScriptClass("Nested"));
    ASSERT_EQ(nullptr, GetField<ScriptingObjectPtr>(nested, "plain"));
    std::vector<uint8_t> expected;
    PutInt32(expected, 7);  // the constructed plain's a
    PutInt32(expected, 0);  // notStored
    PutInt32(expected, 0);  // pair.x
    PutFloat(expected, 0);  // pair.y
    PutInt32(expected, 0);  // after
    EXPECT_EQ(expected, WriteFields(nested));
    // Writing stored the new object in the field.
    ScriptingObjectPtr plain = GetField<ScriptingObjectPtr>(nested, "plain");
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(7, GetField<int32_t>(plain, "a"));

    std::vector<uint8_t> stream;
    PutInt32(stream, 5);
    PutInt32(stream, 6);
    PutInt32(stream, 8);
    PutFloat(stream, 0.5f);
    PutInt32(stream, 9);
    ScriptingObjectPtr fresh = NewConstructed(ScriptClass("Nested"));
    EXPECT_EQ(stream.size(), ReadFields(fresh, stream));
    ScriptingObjectPtr read = GetField<ScriptingObjectPtr>(fresh, "plain");
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(5, GetField<int32_t>(read, "a"));
    EXPECT_EQ(6, GetField<int32_t>(read, "notStored"));
    EXPECT_EQ(8, GetField<int32_t>(fresh, "pair"));
    EXPECT_EQ(9, GetField<int32_t>(fresh, "after"));
}

// A behaviour's events are fields of serializable classes that store no fields of their own, as any
// such class: the stored form holds the numbers around them alone, whatever listeners were added at
// run time, and a read makes the events of a class type that were null (the engine's and a derived
// one), keeps the one the declaration made, and leaves a field of a generic type as it stands, as it
// does every generic class but a list.
TEST_F(TransferScriptFieldsTest, EventFieldsStoreNothingAndAReadMakesThoseOfAClassType)
{
    ScriptingObjectPtr holder = NewConstructed(ScriptClass("EventHolder"));
    SetField<int32_t>(holder, "before", 3);
    SetField<int32_t>(holder, "after", 4);
    std::vector<uint8_t> expected;
    PutInt32(expected, 3);
    PutInt32(expected, 4);
    EXPECT_EQ(expected, WriteFields(holder));
    ASSERT_NE(nullptr, GetField<ScriptingObjectPtr>(holder, "onOpened"));
    ASSERT_NE(nullptr, GetField<ScriptingObjectPtr>(holder, "onScored"));
    CallMethod(holder, "Listen");
    EXPECT_EQ(expected, WriteFields(holder));

    std::vector<uint8_t> stream;
    PutInt32(stream, 5);
    PutInt32(stream, 9);
    ScriptingObjectPtr fresh = NewConstructed(ScriptClass("EventHolder"));
    ScriptingObjectPtr made = GetField<ScriptingObjectPtr>(fresh, "onMade");
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(stream.size(), ReadFields(fresh, stream));
    EXPECT_EQ(5, GetField<int32_t>(fresh, "before"));
    EXPECT_EQ(9, GetField<int32_t>(fresh, "after"));
    EXPECT_NE(nullptr, GetField<ScriptingObjectPtr>(fresh, "onOpened"));
    EXPECT_NE(nullptr, GetField<ScriptingObjectPtr>(fresh, "onScored"));
    EXPECT_EQ(made, GetField<ScriptingObjectPtr>(fresh, "onMade"));
    EXPECT_EQ(nullptr, GetField<ScriptingObjectPtr>(fresh, "onHit"));
}

TEST_F(TransferScriptFieldsTest, WritingCallsOnBeforeSerializeFirstAndReadingOnAfterDeserializeInnerFirst)
{
    ScriptingClassPtr callLog = ScriptClass("CallLog");
    ASSERT_NE(nullptr, callLog);
    ScriptingObjectPtr receiver = NewConstructed(ScriptClass("Receiver"));
    SetField<int32_t>(receiver, "baseValue", 1);
    CallStaticMethod(callLog, "Clear", nullptr);
    const std::vector<uint8_t> written = WriteFields(receiver);
    ScriptingObjectPtr joined = CallStaticMethod(callLog, "Joined", nullptr);
    // OnBeforeSerialize ran before the base field was written: it wrote 5 over the 1.
    EXPECT_EQ("outer.before:1,inner.before", ScriptingStringToUtf8(joined));
    std::vector<uint8_t> expected;
    PutInt32(expected, 5);
    PutInt32(expected, 0);
    PutInt32(expected, 0);
    EXPECT_EQ(expected, written);

    std::vector<uint8_t> stream;
    PutInt32(stream, 1);
    PutInt32(stream, 2);
    PutInt32(stream, 3);
    CallStaticMethod(callLog, "Clear", nullptr);
    ScriptingObjectPtr fresh = NewConstructed(ScriptClass("Receiver"));
    EXPECT_EQ(stream.size(), ReadFields(fresh, stream));
    EXPECT_EQ("inner.after:2,outer.after:3", ScriptingStringToUtf8(CallStaticMethod(callLog, "Joined", nullptr)));
}

TEST_F(TransferScriptFieldsTest, TheSwappedReadCallsOnlyOnAfterDeserializeAfterTheFields)
{
    ScriptingClassPtr callLog = ScriptClass("CallLog");
    ASSERT_NE(nullptr, callLog);
    // baseValue, inner.value, own; each reversed as a big-endian file stores it.
    const std::vector<uint8_t> stream = {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3};
    CallStaticMethod(callLog, "Clear", nullptr);
    ScriptingObjectPtr fresh = NewConstructed(ScriptClass("Receiver"));
    EXPECT_EQ(stream.size(), ReadFields(fresh, stream, true));
    EXPECT_EQ("inner.after:2,outer.after:3", ScriptingStringToUtf8(CallStaticMethod(callLog, "Joined", nullptr)));
    EXPECT_EQ(1, GetField<int32_t>(fresh, "baseValue"));
}

TEST_F(TransferScriptFieldsTest, TruncatedDataIsReportedOnceAndReadsZerosAfter)
{
    std::vector<uint8_t> stream(kGoldenStream.begin(), kGoldenStream.begin() + 6);
    ScriptingObjectPtr golden = NewGolden();
    const size_t oneReport = EntriesOfOneOutOfBoundsRead(stream.size());
    ASSERT_GT(oneReport, 0u);
    DeliveredLogCapture log;
    ReadFields(golden, stream);
    EXPECT_EQ(oneReport, log.Entries().size());
    EXPECT_EQ(0, GetField<int32_t>(golden, "i"));
    EXPECT_EQ("", ScriptingStringToUtf8(GetField<ScriptingStringPtr>(golden, "s")));
    EXPECT_NE(nullptr, GetField<ScriptingStringPtr>(golden, "s"));
    EXPECT_EQ(0, GetField<int64_t>(golden, "l"));
    EXPECT_EQ(0.0f, GetField<float>(golden, "f"));
}

TEST_F(TransferScriptFieldsTest, CountsThatCannotFitAreCorruptDataAndLeaveTheFieldEmpty)
{
    const struct
    {
        const char* name;
        uint32_t count;
    } cases[] = {
        {"negative", 0xFFFFFFFFu},
        {"above the string limit", 0x3FFFFFFDu},
        {"one more than remains", 9u},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.name);
        // Golden up to its string, whose length is the case's count, then 8 more bytes.
        std::vector<uint8_t> stream(kGoldenStream.begin(), kGoldenStream.begin() + 12);
        PutInt32(stream, item.count);
        stream.resize(stream.size() + 8, 0x55);
        ScriptingObjectPtr golden = NewGolden();
        const size_t oneReport = EntriesOfOneOutOfBoundsRead(stream.size());
        ASSERT_GT(oneReport, 0u);
        DeliveredLogCapture log;
        ReadFields(golden, stream);
        EXPECT_EQ(oneReport, log.Entries().size());
        EXPECT_EQ("", ScriptingStringToUtf8(GetField<ScriptingStringPtr>(golden, "s")));
        EXPECT_EQ(0, GetField<uint8_t>(golden, "b2"));
        EXPECT_EQ(0, GetField<int64_t>(golden, "l"));

        // The same count on an int array.
        std::vector<uint8_t> arrayStream;
        PutInt32(arrayStream, 0);
        PutInt32(arrayStream, item.count);
        arrayStream.resize(arrayStream.size() + 32, 0x55);
        ScriptingObjectPtr arrays = NewConstructed(ScriptClass("Arrays"));
        const size_t oneArrayReport = EntriesOfOneOutOfBoundsRead(arrayStream.size());
        DeliveredLogCapture arrayLog;
        ReadFields(arrays, arrayStream);
        EXPECT_EQ(oneArrayReport, arrayLog.Entries().size());
        ScriptingArrayPtr ints = GetField<ScriptingArrayPtr>(arrays, "ints");
        ASSERT_NE(nullptr, ints);
        EXPECT_EQ(0u, ScriptingArrayLength(ints));
    }

    // An array of class elements: counts beyond any element the data could hold.
    for (uint32_t count : {0xFFFFFFFFu, 0x7FFFFFFFu})
    {
        std::vector<uint8_t> stream(5 * 4, 0);
        PutInt32(stream, count);
        stream.resize(stream.size() + 32, 0x55);
        ScriptingObjectPtr arrays = NewConstructed(ScriptClass("Arrays"));
        const size_t oneReport = EntriesOfOneOutOfBoundsRead(stream.size());
        DeliveredLogCapture log;
        ReadFields(arrays, stream);
        EXPECT_EQ(oneReport, log.Entries().size()) << count;
        ScriptingArrayPtr plains = GetField<ScriptingArrayPtr>(arrays, "plains");
        ASSERT_NE(nullptr, plains);
        EXPECT_EQ(0u, ScriptingArrayLength(plains)) << count;
    }

    // Elements whose class reads nothing still count a byte each, so a stored count needs data behind it.
    std::vector<uint8_t> empties;
    PutInt32(empties, 0x7FFFFFFFu);
    ScriptingObjectPtr holder = NewConstructed(ScriptClass("Empties"));
    const size_t oneReport = EntriesOfOneOutOfBoundsRead(empties.size());
    DeliveredLogCapture log;
    ReadFields(holder, empties);
    EXPECT_EQ(oneReport, log.Entries().size());
    ScriptingArrayPtr read = GetField<ScriptingArrayPtr>(holder, "empties");
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(0u, ScriptingArrayLength(read));
}

// A stored reference: the instance id as file id, then the ignored path id.
void PutReference(std::vector<uint8_t>& bytes, int32_t instanceID)
{
    PutInt32(bytes, static_cast<uint32_t>(instanceID));
    PutInt32(bytes, 0x12345678);
    PutInt32(bytes, 0x9ABCDEF0u);
}

TEST_F(TransferScriptFieldsTest, ReferencesTravelAsInstanceIDsAndResolveOnlyToWrappersOfTheFieldsClass)
{
    Object* asset = Object::CreateByFactory(&g_TextAssetClassRecord, 0, kMemBaseObject, kCreateAndRegister);
    Object* plain = Object::CreateByFactory(&ObjectTestFixtures::g_TestObjectClassRecord, 0, kMemBaseObject, kCreateAndRegister);
    ASSERT_NE(nullptr, asset);
    ASSERT_NE(nullptr, plain);
    ScriptingObjectPtr assetWrapper = GetManagedWrapper(asset);
    ASSERT_NE(nullptr, assetWrapper);
    ASSERT_NE(nullptr, GetManagedWrapper(plain));

    ScriptingObjectPtr references = NewConstructed(ScriptClass("References"));
    SetReference(references, "text", assetWrapper);
    ScriptingObjectPtr pair[2] = {nullptr, assetWrapper};
    SetReference(references, "texts", CreateScriptingArrayFromObjects(pair, 2, ScriptingObjectGetClass(assetWrapper)));
    std::vector<uint8_t> expected;
    PutInt32(expected, static_cast<uint32_t>(asset->GetInstanceID()));
    PutInt32(expected, 0);
    PutInt32(expected, 0);
    PutInt32(expected, 2);
    PutInt32(expected, 0);
    PutInt32(expected, 0);
    PutInt32(expected, 0);
    PutInt32(expected, static_cast<uint32_t>(asset->GetInstanceID()));
    PutInt32(expected, 0);
    PutInt32(expected, 0);
    EXPECT_EQ(expected, WriteFields(references));

    const struct
    {
        const char* name;
        int32_t stored;
        ScriptingObjectPtr expected;
    } cases[] = {
        {"the asset", asset->GetInstanceID(), assetWrapper},
        {"none", 0, nullptr},
        {"an object of an unrelated class", plain->GetInstanceID(), nullptr},
        {"an id no object has", 0x7FFFFFF0, nullptr},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.name);
        std::vector<uint8_t> stream;
        PutReference(stream, item.stored);
        PutInt32(stream, 2);
        PutReference(stream, item.stored);
        PutReference(stream, asset->GetInstanceID());
        // The field held something else before: it is replaced, also by null.
        ScriptingObjectPtr fresh = NewConstructed(ScriptClass("References"));
        SetReference(fresh, "text", GetManagedWrapper(plain));
        ScriptingArrayPtr held = CreateScriptingArray(ScriptingObjectGetClass(assetWrapper), 8, 2);
        SetReference(fresh, "texts", held);
        EXPECT_EQ(stream.size(), ReadFields(fresh, stream));
        EXPECT_EQ(item.expected, GetField<ScriptingObjectPtr>(fresh, "text"));
        ScriptingArrayPtr texts = GetField<ScriptingArrayPtr>(fresh, "texts");
        EXPECT_EQ(held, texts);
        EXPECT_EQ(item.expected, GetScriptingArrayElementRef(texts, 0));
        EXPECT_EQ(assetWrapper, GetScriptingArrayElementRef(texts, 1));
    }

    // The other byte order: the file id and the path id reversed.
    std::vector<uint8_t> swapped;
    const uint32_t id = static_cast<uint32_t>(asset->GetInstanceID());
    for (int shift = 24; shift >= 0; shift -= 8)
        swapped.push_back(static_cast<uint8_t>(id >> shift));
    swapped.resize(swapped.size() + 8, 0x77);
    swapped.insert(swapped.end(), {0, 0, 0, 0});
    ScriptingObjectPtr fresh = NewConstructed(ScriptClass("References"));
    EXPECT_EQ(swapped.size(), ReadFields(fresh, swapped, true));
    EXPECT_EQ(assetWrapper, GetField<ScriptingObjectPtr>(fresh, "text"));
    DestroyObjectNow(asset);
    DestroyObjectNow(plain);
}

// One object stored as (2, 0x1122334455667788); nothing else has a file reference.
class OneFileReference : public FileReferenceTranslator
{
public:
    explicit OneFileReference(int32_t instanceID) : m_InstanceID(instanceID) {}
    FileReference InstanceIDToFileReference(int32_t instanceID) override
    {
        return instanceID == m_InstanceID ? FileReference{2, 0x1122334455667788} : FileReference{0, 0};
    }
    int32_t FileReferenceToInstanceID(const FileReference& reference) override
    {
        return reference.fileID == 2 && reference.localID == 0x1122334455667788 ? m_InstanceID : 0;
    }

private:
    int32_t m_InstanceID;
};

TEST_F(TransferScriptFieldsTest, InFileReferenceModeReferencesAreStoredAsFileAndLocalIDs)
{
    Object* asset = Object::CreateByFactory(&g_TextAssetClassRecord, 0, kMemBaseObject, kCreateAndRegister);
    ASSERT_NE(nullptr, asset);
    ScriptingObjectPtr assetWrapper = GetManagedWrapper(asset);
    OneFileReference translator(asset->GetInstanceID());
    FileReferenceTranslator* previous = GetFileReferenceTranslator();
    SetFileReferenceTranslator(&translator);

    ScriptingObjectPtr references = NewConstructed(ScriptClass("References"));
    SetReference(references, "text", assetWrapper);
    ScriptingObjectPtr elements[2] = {assetWrapper, nullptr};
    SetReference(references, "texts", CreateScriptingArrayFromObjects(elements, 2, ScriptingObjectGetClass(assetWrapper)));
    const std::vector<uint8_t> expected = {
        2, 0, 0, 0, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, // text
        2, 0, 0, 0,                                                 // texts: count
        2, 0, 0, 0, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, // the asset
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                         // null
    };
    EXPECT_EQ(expected, WriteFields(references, nullptr, kTransferFlagFileReferences));

    ScriptingObjectPtr fresh = NewConstructed(ScriptClass("References"));
    EXPECT_EQ(expected.size(), ReadFields(fresh, expected, false, nullptr, kTransferFlagFileReferences));
    EXPECT_EQ(assetWrapper, GetField<ScriptingObjectPtr>(fresh, "text"));
    ScriptingArrayPtr texts = GetField<ScriptingArrayPtr>(fresh, "texts");
    ASSERT_NE(nullptr, texts);
    ASSERT_EQ(2u, ScriptingArrayLength(texts));
    EXPECT_EQ(assetWrapper, GetScriptingArrayElementRef(texts, 0));
    EXPECT_EQ(nullptr, GetScriptingArrayElementRef(texts, 1));

    SetFileReferenceTranslator(previous);
    DestroyObjectNow(asset);
}

TEST_F(TransferScriptFieldsTest, ObjectsReadWhileTheCollectorRunsKeepEveryField)
{
#if ZANTH_THREAD_SANITIZER
    // The runtime stops its threads for a collection by a signal each, which the thread sanitizer
    // holds back while the thread waits on a lock: the runtime's finalizer thread, waiting on the
    // collector's lock as collections follow each other here, then never stops, and the collection
    // waits for it for good.
    GTEST_SKIP() << "collections back to back stall under the thread sanitizer's signal handling";
#endif
    ScriptingClassPtr golden = ScriptClass("Golden");
    constexpr int kCount = 10000;
    ScriptingArrayPtr objects = CreateScriptingArray(golden, 8, kCount);
    for (int i = 0; i < kCount; ++i)
        SetScriptingArrayElementRef(objects, static_cast<uintptr_t>(i), NewConstructed(golden));
    MonoScriptCache* cache = GetOrCreateScriptCache(golden, false, nullptr, 0);
    cache->Retain();
    std::atomic<bool> stop{false};
    ScriptingDomainPtr domain = ScriptingDomainGet();
    std::thread collector([&] {
        AttachCurrentThreadToScripting(domain);
        while (!stop.load())
            ScriptingGCCollect(ScriptingGCMaxGeneration());
        DetachCurrentThreadFromScripting();
    });
    for (int i = 0; i < kCount; ++i)
    {
        std::vector<uint8_t> stream = kGoldenStream;
        stream[4] = static_cast<uint8_t>(i);
        stream[5] = static_cast<uint8_t>(i >> 8);
        stream[16] = static_cast<uint8_t>('a' + i % 26);
        ReadFields(GetScriptingArrayElementRef(objects, static_cast<uintptr_t>(i)), stream, false, cache);
    }
    stop.store(true);
    collector.join();
    cache->Release();
    int wrong = 0;
    for (int i = 0; i < kCount; ++i)
    {
        ScriptingObjectPtr object = GetScriptingArrayElementRef(objects, static_cast<uintptr_t>(i));
        const std::string text = {static_cast<char>('a' + i % 26), 'b', 'c'};
        if (GetField<int32_t>(object, "i") != (0x11220000 | i) ||
            ScriptingStringToUtf8(GetField<ScriptingStringPtr>(object, "s")) != text ||
            GetField<int64_t>(object, "l") != 0x0102030405060708 || GetField<float>(object, "f") != 2.0f)
            ++wrong;
    }
    EXPECT_EQ(0, wrong);
}

TEST_F(TransferScriptFieldsTest, ARunOfScalarFieldsMovesEachFieldAtItsOwnOffset)
{
    // Twenty 4-byte fields in a row: one call covers them, each field still goes to its own place.
    const char* const names[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j",
                                 "k", "l", "m", "n", "o", "p", "q", "r", "s", "t"};
    ScriptingObjectPtr scalars = NewConstructed(ScriptClass("Scalars"));
    std::vector<uint8_t> expected;
    for (uint32_t i = 0; i < 20; ++i)
    {
        const uint32_t value = 0x01010101u * (i + 1);
        SetField<uint32_t>(scalars, names[i], value);
        PutInt32(expected, value);
    }
    EXPECT_EQ(expected, WriteFields(scalars));
    std::vector<uint8_t> stream;
    for (uint32_t i = 0; i < 20; ++i)
        PutInt32(stream, 1000 + i);
    ScriptingObjectPtr fresh = NewConstructed(ScriptClass("Scalars"));
    EXPECT_EQ(stream.size(), ReadFields(fresh, stream));
    for (uint32_t i = 0; i < 20; ++i)
        EXPECT_EQ(1000 + i, GetField<uint32_t>(fresh, names[i])) << names[i];
}

TEST_F(TransferScriptFieldsTest, ResolvePPtrGivesNullForNoObjectInBothModes)
{
    for (uint32_t flags : {0u, static_cast<uint32_t>(kTransferFlagThreadedLoad)})
    {
        EXPECT_EQ(nullptr, ResolvePPtr(0, nullptr, 0, flags));
        EXPECT_EQ(nullptr, ResolvePPtr(-987654, nullptr, 0, flags));
    }
}
} // namespace
