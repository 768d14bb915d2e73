#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/Testing/SerializeTestFixtures.h"
#include "Runtime/Utilities/InternedString.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
const char kTypesDoNotMatch[] = "Source and Destination Types do not match";
const char kErrorReading[] = "Error while reading serialized data.";

struct TenBytes
{
    int32_t a = 0;
    int32_t b = 0;
    uint8_t c = 0;
    uint8_t d = 0;
    static const char* GetTypeName() { return "TenBytes"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
        transfer.Transfer(c, "c");
        transfer.Transfer(d, "d");
    }
};

TEST(MemorySerialization, WrittenArrayIsTrimmedToTheBytesWritten)
{
    TenBytes value;
    value.a = 1;
    value.d = 4;
    dynamic_array<uint8_t> data(kMemTest);
    data.resize(1000, 0xEE);
    LogCapture log;
    EXPECT_TRUE(WriteValueToVector(value, data));
    EXPECT_EQ(10u, data.size());
    EXPECT_EQ(10u, data.capacity());
    EXPECT_EQ(kMemTest, data.get_memory_label());
    const uint8_t expected[10] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 4};
    EXPECT_EQ(0, memcmp(expected, data.data(), 10));
    EXPECT_EQ(0u, log.Entries().size());

    TenBytes read;
    EXPECT_TRUE(ReadValueFromVector(read, data));
    EXPECT_EQ(1, read.a);
    EXPECT_EQ(4, read.d);
}

TEST(MemorySerialization, EveryKindOfFieldRoundTripsThroughMemory)
{
    TestRecord record = MakeFilledTestRecord();
    dynamic_array<uint8_t> data(kMemTest);
    ASSERT_TRUE(WriteValueToVector(record, data));
    TestRecord read;
    LogCapture log;
    ASSERT_TRUE(ReadValueFromVector(read, data, kTransferFlagCopyInMemory, kMemSerialization));
    EXPECT_TRUE(TestRecordsEqual(record, read));
    EXPECT_EQ(kMemSerialization, read.m_Ints.get_memory_label());
    EXPECT_EQ(0u, log.Entries().size());
}

TEST(MemorySerialization, ArrayEndingBeforeTheDataIsCompleteIsAnErrorAndReadsZeros)
{
    TenBytes value;
    value.a = 7;
    value.b = 8;
    value.c = 9;
    value.d = 10;
    dynamic_array<uint8_t> data(kMemTest);
    ASSERT_TRUE(WriteValueToVector(value, data));
    data.resize(6);
    TenBytes read;
    read.b = 55;
    read.d = 66;
    LogCapture log;
    EXPECT_FALSE(ReadValueFromVector(read, data));
    EXPECT_EQ(1, log.Count(kErrorReading));
    EXPECT_EQ(7, read.a);
    EXPECT_EQ(0, read.b);
    EXPECT_EQ(0, read.c);
    EXPECT_EQ(0, read.d);
}

// A record that counts its after-copy hooks.
struct HookedRecord
{
    int32_t value = 0;
    InlineString text;
    int consistencyChecks = 0;
    int afterLoads = 0;
    int lastAfterLoadMode = -1;

    static const char* GetTypeName() { return "HookedRecord"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "value");
        transfer.Transfer(text, "text");
    }
    void CheckConsistency() { ++consistencyChecks; }
    void AfterLoad(int mode)
    {
        ++afterLoads;
        lastAfterLoadMode = mode;
    }
};

TEST(MemorySerialization, CopyGivesTheDestinationTheSourcesStateAndRunsItsHooksOnce)
{
    HookedRecord source;
    source.value = 12;
    source.text = "copied text";
    HookedRecord destination;
    destination.value = -1;
    LogCapture log;
    EXPECT_TRUE(CopySerializedValue(source, destination));
    EXPECT_EQ(12, destination.value);
    EXPECT_EQ(InlineString("copied text"), destination.text);
    EXPECT_EQ(1, destination.consistencyChecks);
    EXPECT_EQ(1, destination.afterLoads);
    EXPECT_EQ(0, destination.lastAfterLoadMode);
    EXPECT_EQ(0, source.consistencyChecks);
    EXPECT_EQ(0u, log.Entries().size());
}

// A record whose read asks for one field more than its write stores.
struct ReadsPastItsWrite
{
    int32_t value = 0;
    int32_t extra = 0;
    static const char* GetTypeName() { return "ReadsPastItsWrite"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "value");
        if constexpr (TransferFunction::kIsReading)
            transfer.Transfer(extra, "extra");
    }
};

TEST(MemorySerialization, ACopyWhoseReadRunsOutOfBytesFailsAfterWritingWhatItRead)
{
    ReadsPastItsWrite source;
    source.value = 31;
    source.extra = 9;
    ReadsPastItsWrite destination;
    destination.extra = 77;
    LogCapture log;
    EXPECT_FALSE(CopySerializedValue(source, destination));
    EXPECT_EQ(1, log.Count(kErrorReading));
    EXPECT_EQ(31, destination.value);
    EXPECT_EQ(0, destination.extra);
}

TEST(MemorySerialization, CopyBetweenDifferentClassesIsRefusedAndChangesNothing)
{
    HookedRecord source;
    source.value = 12;
    TenBytes destination;
    destination.a = 3;
    LogCapture log;
    EXPECT_FALSE(CopySerializedValue(source, destination));
    EXPECT_EQ(3, destination.a);
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ(kTypesDoNotMatch, log.Entries()[0].message);
    EXPECT_EQ(1u, log.Entries()[0].mode);
}

// A record whose stored fields depend on the value, as a script behaviour's depend on its script.
struct ScriptLikeRecord
{
    int32_t fieldCount = 0;
    int32_t fields[4] = {};
    int afterLoads = 0;

    static const char* GetTypeName() { return "ScriptLikeRecord"; }
    bool HasVariableSerializedLayout() const { return true; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[4] = {"f0", "f1", "f2", "f3"};
        for (int32_t i = 0; i < fieldCount && i < 4; ++i)
            transfer.Transfer(fields[i], kNames[i]);
    }
    void AfterLoad(int) { ++afterLoads; }
};

TEST(MemorySerialization, CopyBetweenVariableLayoutsComparesTheirTypeTrees)
{
    InitializeCommonStringIndex(nullptr);
    ScriptLikeRecord source;
    source.fieldCount = 2;
    source.fields[0] = 10;
    source.fields[1] = 20;

    ScriptLikeRecord different;
    different.fieldCount = 3;
    LogCapture log;
    EXPECT_FALSE(CopySerializedValue(source, different));
    EXPECT_EQ(1, log.Count(kTypesDoNotMatch));
    EXPECT_EQ(0, different.fields[0]);
    EXPECT_EQ(0, different.afterLoads);

    ScriptLikeRecord same;
    same.fieldCount = 2;
    log.Clear();
    EXPECT_TRUE(CopySerializedValue(source, same));
    EXPECT_EQ(0u, log.Entries().size());
    EXPECT_EQ(10, same.fields[0]);
    EXPECT_EQ(20, same.fields[1]);
    EXPECT_EQ(1, same.afterLoads);
}

TEST(MemorySerialization, CopyIfChangedCopiesOnlyWhenTheStoredBytesDiffer)
{
    HookedRecord source;
    source.value = 5;
    source.text = "same";
    HookedRecord destination;
    destination.value = 5;
    destination.text = "same";
    EXPECT_FALSE(CopySerializedValueIfChanged(source, destination));
    EXPECT_EQ(0, destination.afterLoads);

    destination.text = "other";
    EXPECT_TRUE(CopySerializedValueIfChanged(source, destination));
    EXPECT_EQ(InlineString("same"), destination.text);
    EXPECT_EQ(1, destination.afterLoads);
}

TEST(MemorySerialization, CoreEntryPointsTakeTheObjectsRoutines)
{
    // The object model passes its serialization slots this way.
    TenBytes value;
    value.b = 0x01020304;
    dynamic_array<uint8_t> data(kMemTest);
    ASSERT_TRUE(WriteSerializedDataToVector(
        &value, [](StreamedBinaryWriter& writer, void* object) { static_cast<TenBytes*>(object)->Transfer(writer); }, data,
        kTransferFlagCopyInMemory));
    ASSERT_EQ(10u, data.size());
    EXPECT_EQ(0x04, data[4]);
    TenBytes read;
    EXPECT_TRUE(ReadSerializedDataFromVector(
        &read, [](StreamedBinaryReader& reader, void* object) { static_cast<TenBytes*>(object)->Transfer(reader); }, data,
        kTransferFlagCopyInMemory, kMemTest));
    EXPECT_EQ(0x01020304, read.b);
}
} // namespace
